/*
 * Opens an object as a form in a window or pane, fills the form with the data that arrives, and
 * saves or flushes what the user entered. RequestMatch takes the open reply, creates the view and
 * has LoadLayout build the form. When the template must first be fetched, a placeholder form
 * stands in and replies are held until FormRetrieverCompleted loads the real layout and replays
 * them. HandleObjData sorts records by type, and HandleFieldData puts a single value into the
 * form. Replacing a layout deletes the form, so fForm may be null or a different object after
 * calls that load one.
 */
#include "objects/formdoc.h"

#include <algorithm>
#include <cstring>

#include "client/clientconn.h"
#include "client/registries.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/enclosingpane.h"
#include "client/enclosingwind.h"
#include "client/openrequest.h"
#include "client/qvapp.h"
#include "client/settingsfile.h"
#include "client/rezretriever.h"
#include "foundation/debug_out.h"
#include "foundation/formatting.h"
#include "foundation/reslookup.h"
#include "framework/forms/datefield.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/editor.h"
#include "framework/windows/splitbar.h"
#include "objects/addrbookform.h"
#include "objects/caleventform.h"
#include "objects/envelope.h"
#include "objects/blobfield.h"
#include "objects/extension.h"
#include "framework/forms/fixedlist.h"
#include "objects/searchform.h"
#include "objects/voicepane.h"
#include "platform/winuser.h"

namespace {

constexpr int kFormdocReplyOpen = 7;
constexpr int kReplyAlreadyOpen = 62;
constexpr int kFormdocReplyOpenSpecial = 63;
constexpr int kRecordBytes = 10;  // object data: the bytes start here
constexpr int32_t kStatusBarPlain = 758;
constexpr int32_t kStatusBarMessage = 759;

// A number of a converted field value (kinds 6 and 7 16-bit, 14, 113 and
// 114 32-bit); 0 for other kinds.
int32_t NumberOf(int16_t kind, const uint8_t* bytes, int32_t length) {
    // A value shorter than its kind needs also gives 0, so a kind 14 value of only 2 bytes is not
    // read past its end.
    if ((kind == 6 || kind == 7) && length >= 2) return HostGet16(bytes);
    if ((kind == 14 || kind == 113 || kind == 114) && length >= 4) return HostGet32(bytes);
    return 0;
}

// An inverted rectangle counts as empty too, not just one without area.
bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The status record: its date (seconds, first), a 32-bit value at 32, the
// options word at 36; request 9 sets it as attribute 3.
constexpr int kStatusValueAt = 32;
constexpr int kStatusOptionsAt = 36;
constexpr int16_t kAttrStatus = 3;
constexpr int kAttrDataAt = 6;
// String list 151: "Unsent", then the priority words; list 250 the object
// type names (type + 1).
constexpr int16_t kStatusWordsList = 151;
constexpr int16_t kTypeNamesList = 250;
enum : int16_t {
    kFieldSentLabel = 14,
    kFieldSensitivity = 34,
    kFieldPriority = 36,
    kFieldStatusValue = 44,
};
constexpr uint16_t kItemOutgoing = 0x08;
constexpr uint16_t kItemSent = 0x20;


}  // namespace

// A missing item gives an empty string, so callers can append the result without testing it.
std::string ListString(int16_t list, int16_t item) {
    Str255 s = {0};
    if (!TQGetIndString(s, list, item, 255, 0)) return {};
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Both limits belong to the server's range: 128 and 7899 are server forms, 127 and 7900 program
// forms. An id of 0 therefore counts as a program form until RequestMatch replaces it.
uint32_t FormIDtoFormKind(int16_t formId) {
    return formId >= 128 && formId <= 7899 ? kServerFormKind : kProgramFormKind;
}

// The reply must hold at least 30 bytes from the pointer passed in. Numbers are converted to host
// order here, while the last four bytes are copied as they came.
tOpenRecord ReadOpenRecord(const uint8_t* reply) {
    tOpenRecord r;
    r.nameCount = HostGet16(reply + 8);
    r.formId = HostGet16(reply + 10);
    r.dataLength = HostGet32(reply + 12);
    r.attachCount = HostGet16(reply + 16);
    // The words at 18, 20, 22 and 24 are top, left, bottom and right; RequestMatch swaps them into
    // the order RECT wants.
    for (int i = 0; i < 4; ++i) r.rect[i] = HostGet16(reply + 18 + 2 * i);
    std::memcpy(r.more, reply + 26, 4);
    return r;
}

CFormDoc::CFormDoc(CQVConnObject* conn) : CQVObject(conn) {}

CFormDoc::~CFormDoc() {
    // Set before anything is torn down: LastListenerRemoved does nothing from here on, so losing a
    // listener during destruction cannot start the base class's handling. Clearing *fSelf tells a
    // retriever callback that still holds the shared pointer that the document is gone.
    fDeleting = true;
    *fSelf = nullptr;
    // A directory list still open to pick names for this document lets go
    // of it: a pick there afterwards must not reach it.
    if (tChooserForgetter forget = ClientRegistries().forgetChooser.Find(0)) forget(this);
    ReleaseViewPointers();
    // Named with its class, so the base version runs directly; the pointers it would leave
    // dangling were cleared just above.
    CViewDirector::ReleaseDirectedView();
    RemoveMeFromList();
}

void CFormDoc::LastListenerRemoved() {
    if (fDeleting) return;
    CQVObject::LastListenerRemoved();
}

void CFormDoc::ReceiveNameFromDirList(int kind, const tMLItem& item) {
    if (fForm) fForm->ReceiveNameFromDirList(kind, item);
}

// ---------------------------------------------------------------------------
// Opening.

int CFormDoc::RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) {
    // These two codes with a zero first word end here as success, and the base class does not see
    // them.
    if ((code == 10 || code == 11) && HostGet16(reply->bytes) == 0) return 0;
    if (int e = CQVObject::RequestMatch(code, reply, openRequest)) return e;
    if (code == kReplyAlreadyOpen) return 0;
    if (code != kFormdocReplyOpen && code != kFormdocReplyOpenSpecial) return 0;
    auto* open = dynamic_cast<CQVOpenSendReply*>(openRequest);
    AddListener(this, this);
    // The special reply carries 8 more bytes ahead of the same record, so its name count is at 16
    // instead of 8.
    fOpenRecord = ReadOpenRecord(reply->bytes + (code == kFormdocReplyOpenSpecial ? 8 : 0));
    // A form id set in the open request wins over the one in the reply; 0 in the request means the
    // reply decides.
    fFormID = open && open->GetFormID() != 0 ? open->GetFormID() : fOpenRecord.formId;
    fStyle = 0;
    long statusBar = kStatusBarPlain;
    const int type = GetObjType();
    if (type == 5 || type == 22) {
        statusBar = kStatusBarMessage;
        if (fFormID == 0) fFormID = kDocumentFormID;
    } else if (type == 3 || type == 4 || (type == 12 && fFormID >= 128)) {
        fObjFlags &= ~kObjFlagPlacement;
        statusBar = kStatusBarMessage;
    } else if (type != 11 && type != 15 && type != 16 && type != 17) {
        TQprintf("IFormDoc unknown windowstyle - treated as a FormDoc\n");
    }
    fFormKind = FormIDtoFormKind(fFormID);
    // Still no form: 141 is used. The kind has to be set by hand, because it was worked out from
    // id 0 above and came out as a program form.
    if (fFormID == 0) {
        fFormKind = kServerFormKind;
        fFormID = 141;
    }
    // The id is replaced here, so fLegacyForm is what remembers the old form. HandleFieldData uses
    // it later to wrap bare pictures for blob fields.
    if (fFormKind == kServerFormKind && fFormID == kLegacyFormID) {
        fFormID = kLegacyReplacementFormID;
        fLegacyForm = 1;
    }
    if (auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj())) client->MakeSettingsFileCurrent();
    // Null means no template is on its way and the layout can be loaded at once. The retriever
    // starts before the window exists, so the window is handed to it further down.
    CQVFormRetriever* retriever = StartFormRetriever(true);
    RECT rect{fOpenRecord.rect[1], fOpenRecord.rect[0], fOpenRecord.rect[3], fOpenRecord.rect[2]};
    TQMapRectFrom72(&rect);
    if (fOpenRecord.dataLength != 0) fOpenState |= kOpenDataExpected;
    // While a template comes, the window takes the size of the form that
    // shows when none comes, not the placeholder's one line.
    bool haveInfo = CForm::GetFormInfoRec(fFormKind, fFormID, &fFormInfo) == 0 ||
                    CForm::GetFormInfoRec(kSettingsFormKind, fFormID, &fFormInfo) == 0 ||
                    CForm::GetFormInfoRec(kProgramFormKind, kFallbackFormID, &fFormInfo) == 0;
    if (haveInfo) {
        const RECT& t = fFormInfo.bounds;
        // Without a usable rectangle from the server the form is centred on the screen. A 640 by
        // 480 form on a 1920 by 1080 screen gets left 640, top 300, right 1280 and bottom 780.
        if (RectEmpty(rect)) {
            const int w = t.right - t.left, h = t.bottom - t.top;
            const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
            rect = RECT{(sw - w) / 2, (sh - h) / 2, (sw - w) / 2 + w, (sh - h) / 2 + h};
        }
        fStyle = fFormInfo.frameAttrs ? fFormInfo.frameAttrs : kDefaultFormStyle;
        // With style bit 0x1 clear, the rectangle decides only the position; the size comes from
        // the form's own bounds.
        if (!(fStyle & 0x1)) {
            rect.right = rect.left + (t.right - t.left);
            rect.bottom = rect.top + (t.bottom - t.top);
        }
    }
    if (RectEmpty(rect)) rect = RECT{60, 60, 620, 480};
    // An estimate of the work for the progress display: a name counts as 20 and an attachment as
    // 50. Two names, 1000 data bytes and three attachments make 40 + 1000 + 150 = 1190.
    fFillTotal = fOpenRecord.nameCount * 20 + fOpenRecord.dataLength + fOpenRecord.attachCount * 50;
    const long toolbar = CalculateToolbarID();
    // A status bar needs at least one of the 0x300 style bits; otherwise its id is dropped to 0
    // whatever the object type chose.
    if (!(fStyle & 0x300)) statusBar = 0;
    unsigned char title[256] = {0};
    fWindowStyle = static_cast<int16_t>(fStyle ? fStyle : kDefaultFormStyle);
    if (int e = CreateView(static_cast<uint16_t>(fWindowStyle), &rect, gApp, static_cast<int16_t>(fFormID + 10000),
                           open, title, 0, toolbar, statusBar))
        return e;
    if (open) open->SetOpenedDirector(static_cast<CViewDirector*>(this));
    if (retriever) {
        retriever->SetInterestedWind(GetDirectedWind());
        // LoadLayout overwrites fFormID and fFormKind with the placeholder's. The wanted pair is
        // saved and put back because FormRetrieverCompleted reads fFormID to know which template
        // to load.
        const int16_t formId = fFormID;
        const uint32_t kind = fFormKind;
        if (int e = LoadLayout(kProgramFormKind, kPlaceholderFormID, true)) return e;
        fFormID = formId;
        fFormKind = kind;
    } else if (int e = LoadLayout(fFormKind, fFormID, true)) {
        return e;
    }
    ReTitleWindow(nullptr);
    WindowCreated();
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->Show();
    return 0;
}

// ---------------------------------------------------------------------------
// The status record.

uint16_t CFormDoc::GetStatusOptions() const {
    // Copied bytewise because the record is a byte array with no alignment promise for a 16-bit
    // read.
    uint16_t options;
    std::memcpy(&options, fStatusRecord + kStatusOptionsAt, 2);
    return options;
}

// Setting the value already held sends nothing and returns false. A change is stored first, since
// both the message to the server and the form's status line are built from fStatusRecord.
bool CFormDoc::SetStatusOptions(uint16_t options) {
    if (options == GetStatusOptions()) return false;
    std::memcpy(fStatusRecord + kStatusOptionsAt, &options, 2);
    SendStatusRecord();
    MessageFormStatus();
    return true;
}

void CFormDoc::SendStatusRecord() {
    CQVConnObject* conn = GetCQVConnObj();
    // Outside a logged-in session nothing is sent, though SetStatusOptions has already changed the
    // local record.
    if (!conn || conn->GetSessionState() != kStateLoggedIn) return;
    // The record goes as the object keeps it: the link converts only the
    // request's own words.
    tReqData record{};
    // The request holds the object id at 0, the attribute number at 2 and the whole status record
    // from 6 on.
    HostPut16(record.bytes, GetObjID());
    HostPut16(record.bytes + 2, kAttrStatus);
    std::memcpy(record.bytes + kAttrDataAt, fStatusRecord, sizeof fStatusRecord);
    conn->SendZOV(kReqFieldData, &record, false);
}

void CFormDoc::TakeStatus(tReplyData* reply) {
    // The base class must take the reply first: the record copied next comes from the header
    // information it keeps. Without a form the copy is still made, so the options remain readable.
    CQVObject::HandleObjData(reply);
    std::memcpy(fStatusRecord, GetHeaderInfo(), sizeof fStatusRecord);
    if (!fForm) return;
    MessageFormStatus();
    int32_t value;
    std::memcpy(&value, fStatusRecord + kStatusValueAt, 4);
    fForm->SetLong(kFieldStatusValue, value);
    uint32_t date;
    std::memcpy(&date, fStatusRecord, 4);
    // A date of 0 leaves the box as it is. A date field takes the seconds as a number, while
    // another kind of box gets them formatted as text.
    if (date != 0) {
        CBox* box = fForm->GetBoxPtr(kEnvDate);
        if (box && box->IsA(CDateField::kClassID)) {
            fForm->SetLong(box, static_cast<int32_t>(date));
        } else if (box) {
            Str255 text = {0};
            TQMakeDateTimeString(date, 0, 0, text, 255);
            fForm->SetText(box, text + 1, text[0]);
        }
    }
    AdjustFormBounds();
}

void CFormDoc::MessageFormStatus() {
    if (!fForm) return;
    const uint16_t status = fOwnItem.Status();
    // Outgoing without sent means unsent: status 0x08 qualifies, 0x28 does not. The status line is
    // then put together as "Unsent", the priority word and the type name, where the first two may
    // be absent.
    const bool unsent = (status & kItemOutgoing) && !(status & kItemSent);
    std::string line = unsent ? ListString(kStatusWordsList, 1) + " " : std::string();
    fForm->ShowHideField(kFieldSentLabel, unsent ? 0 : 1);
    if (fFormID == 131) fForm->ShowHideField(kEnvAttachLabel, unsent ? 1 : 0);
    const uint16_t options = GetStatusOptions();
    // Priority sits in bits 5 to 7 of the options and sensitivity in bits 2 to 4. Options 0x48
    // give priority 2, which is item 3 of the word list as item 1 is "Unsent", and sensitivity 2.
    const int priority = (options >> 5) & 7;
    if (priority != 0) line += ListString(kStatusWordsList, static_cast<int16_t>(priority + 1));
    // Type 12 is named like type 4. List items count from 1, so type 4 reads item 5.
    const int type = GetObjType() == 12 ? 4 : GetObjType();
    line += ListString(kTypeNamesList, static_cast<int16_t>(type + 1));
    fForm->SetText(kEnvStatusLine, line.data(), static_cast<int32_t>(line.size()));
    fForm->SetLong(kFieldSensitivity, (options >> 2) & 7);
    fForm->SetLong(kFieldPriority, priority);
}

// ---------------------------------------------------------------------------
// Template retrieval.

CQVFormRetriever* CFormDoc::StartFormRetriever(bool abortFilling) {
    // Returns null both when the form is already at hand and when it cannot be requested; in
    // either case the caller loads a layout itself. A non-null result means a request is running
    // and FormRetrieverCompleted is expected to finish the job.
    tFormInfo info{};
    if (CForm::GetFormInfoRec(fFormKind, fFormID, &info) == 0 ||
        CForm::GetFormInfoRec(kSettingsFormKind, fFormID, &info) == 0)
        return nullptr;
    auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    // One retrieval at a time: a second request while fRetrieving is set is refused.
    if (!client || client->GetServerVersion() < kServerFormsVersion || fRetrieving) return nullptr;
    // The retriever can finish after the document has been deleted. The callback therefore holds
    // only a weak reference and checks twice: that the shared pointer still exists, and that the
    // destructor has not cleared what it points to.
    std::weak_ptr<CFormDoc*> self = fSelf;
    auto* retriever = new CQVFormRetriever(client, [self](int error, TQOSType kind) {
        if (auto doc = self.lock())
            if (*doc) (*doc)->FormRetrieverCompleted(error != 0, kind);
    });
    fRetriever = retriever;
    fRetrieving = true;
    // Replies are held only when both fRetrieving and this flag are set. With abortFilling false,
    // data arriving during the retrieval goes straight into whatever form is loaded.
    fFillingStopped = abortFilling;
    if (abortFilling) AbortFilling();
    if (retriever->GetResourceByID(fFormID, fFormKind, 0) != 0) {
        // Nothing was asked: the fallback form is used at once.
        fRetriever = nullptr;
        delete retriever;
        // Cleared before filling resumes, so that replies arriving from then on are handled and
        // not held.
        fRetrieving = false;
        if (fFillingStopped) ResumeFilling(1, 0, kODEndOfData, 0);
        fFillingStopped = false;
        return nullptr;
    }
    return retriever;
}

bool CFormDoc::HoldWhileRetrieving(tReplyData* reply) {
    if (!fRetrieving || !fFillingStopped) return false;
    // Stored by value, so the reply can be replayed after the caller's own record is gone.
    fHeld.push_back(*reply);
    return true;
}

void CFormDoc::FormRetrieverCompleted(bool failed, uint32_t kind) {
    // The retriever goes on a later idle pass; it no longer shows progress
    // in this window, which may be gone by then.
    if (!fRetrieving) return;
    // The retriever outlives this call, so its link to the window is cut before the pointer to it
    // is forgotten.
    if (fRetriever) fRetriever->SetInterestedWind(nullptr);
    fRetriever = nullptr;
    fRetrieving = false;
    int16_t formId = fFormID;
    auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    // The template went into the settings document or the connection's memory.
    if (client) client->MakeSettingsFileCurrent();
    if (failed) {
        kind = kProgramFormKind;
        formId = kFallbackFormID;
    } else if (client) {
        client->RebuildVariableMenus();
    }
    // A window or a pane (the preview of a folder or the explorer) shows the
    // form that came, or the fallback form: never the placeholder for good.
    CQVEnclosingWind* wind = GetDirectedWind();
    if (wind || GetDirectedPane()) {
        tFormInfo info{};
        // The form is looked up under the kind the retriever reported, then in the settings kind,
        // and last as the program's fallback form, so kind and formId may both have changed when
        // the layout is loaded.
        if (CForm::GetFormInfoRec(kind, formId, &info) != 0) {
            kind = kSettingsFormKind;
            if (CForm::GetFormInfoRec(kind, formId, &info) != 0) {
                // The template that came cannot be read: the fallback form
                // takes the data rather than the placeholder.
                kind = kProgramFormKind;
                formId = kFallbackFormID;
                CForm::GetFormInfoRec(kind, formId, &info);
            }
        }
        // A window sized for the fallback form takes the template's size: it
        // grows or shrinks by the difference between the two.
        const RECT was = fFormInfo.bounds;
        fFormInfo = info;
        const RECT& t = info.bounds;
        if (wind && !(fStyle & 0x1) && t.right > t.left && t.bottom > t.top && was.right > was.left && was.bottom > was.top) {
            RECT r{};
            wind->GetExteriorRect(&r);
            // The difference is applied to the outer rectangle, which keeps the frame and bars out
            // of the sum. From a 400 by 350 form to a 500 by 300 one, the window becomes 100 wider
            // and 50 lower in height.
            r.right += (t.right - t.left) - (was.right - was.left);
            r.bottom += (t.bottom - t.top) - (was.bottom - was.top);
            wind->SetExteriorRect(&r);
        }
        // Read now because loading the new layout deletes the form that holds them; they are set
        // again on its successor.
        const uint32_t options = fForm ? fForm->GetFormOptions() : 0;
        const auto style = static_cast<int16_t>(info.frameAttrs ? info.frameAttrs : kDefaultFormStyle);
        // The window's style is fixed when it is created, so a differing style needs a new window.
        // A document shown in a pane has no window of its own to remake and just gets the new
        // layout.
        if (style != fWindowStyle && !GetDirectedPane()) {
            // The template needs another kind of window: it is made again.
            fStyle = style;
            fFormID = formId;
            fFormKind = kind;
            ReCreateWindow();
            if (fForm) {
                fForm->SetFormOptions(options);
                AdjustFormBounds();
                ReTitleWindow(nullptr);
            }
        } else if (LoadLayout(kind, formId, true) == 0 && fForm) {
            fForm->SetFormOptions(options);
            AdjustFormBounds();
            ReTitleWindow(nullptr);
        }
        // The new layout's current pane takes the keys the old one had.
        if (CQVEnclosingWind* now = GetDirectedWind()) {
            if (CView* current = now->GetCurrentSubView()) current->BecomeFocus();
            now->Inval();
        } else if (CView* view = GetDirectedView()) {
            view->Inval();
        }
    }
    // The data that came while the template was on its way fill the form.
    std::vector<tReplyData> held;
    // The list is emptied into a local one before the replay. As fRetrieving is already false,
    // HandleObjData processes these replies instead of holding them again, in the order they
    // arrived.
    held.swap(fHeld);
    for (tReplyData& r : held) HandleObjData(&r);
    // Filling resumes after the replay, so the held data goes into the form ahead of what is still
    // to come.
    if (fFillingStopped) ResumeFilling(1, 0, kODEndOfData, 0);
    fFillingStopped = false;
    FormArrived();
}

// Depends on the form id as well as the object type, so fFormID must be settled before the call.
// For type 3 with an ordinary form, status 0x08 gives 657 and 0x28 gives 658; 0 means no toolbar.
long CFormDoc::CalculateToolbarID() {
    const int type = GetObjType();
    const uint16_t status = fOwnItem.Status();
    const bool unsent = (status & 0x08) && !(status & 0x20);
    if (type == 3 || type == 4) {
        if (fFormID == 161 || fFormID == 163) return IsEditable() ? 676 : 677;
        return unsent ? 657 : 658;
    }
    if (type == 5 || type == 22) return IsEditable() ? 668 : 669;
    if ((type == 12 || type == 17) && fFormID == 71) return 674;
    return 0;
}

// A pane takes precedence over a window. With neither, the result is null and the rectangle stays
// empty, which LoadLayout turns into error 6001.
CView* CFormDoc::HostView(RECT* usable) const {
    *usable = RECT{};
    if (CQVEnclosingPane* pane = GetDirectedPane()) {
        GetClientRect(pane->GetWindHnd(), usable);
        return pane;
    }
    CQVEnclosingWind* wind = GetDirectedWind();
    if (wind) wind->GetUseableRect(usable);
    return wind;
}

// Builds the form object for an id inside the current window or pane, replacing the one there. On
// success fFormID and fFormKind name the loaded form, so a caller showing a placeholder must
// restore them. On failure fForm is null, and callers have to test it before use.
int CFormDoc::LoadLayout(uint32_t kind, int16_t formId, bool keepWindow) {
    RECT r{};
    CView* host = HostView(&r);
    if (!host) return 6001;
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!keepWindow || fForm) {
        // The voice pane and its bar sit against the form: they go with it.
        delete fVoiceSplitBar;
        delete fVoicePane;
        delete fForm;
        ReleaseViewPointers();
    }
    int printType = 7;
    if (formId == 11200 || formId == 11201)
        printType = 1;
    else if (GetObjType() == 4)
        printType = 6;
    else if (GetObjType() == 22)
        printType = 7;
    else
        printType = formId == 141 ? 6 : 7;
    // The form id picks the class, since these forms need behaviour of their own; other ids get
    // the plain envelope.
    if (formId == kFormVoiceGreeting)
        fForm = new CVoiceForm(this);
    else if (IsCalEventFormID(formId))
        fForm = new CCalEventForm(this);
    else if (formId == kFormAddressEntry)
        fForm = new CAddrBookForm(this);
    else if (formId == kFormSearch)
        fForm = new CSearchForm;
    else
        fForm = NewEnvelope();
    fFormID = formId;
    fFormKind = kind;
    const int e = fForm->IEnvelope(1, &r, host, this, this, kind, formId, IsEditable(), &fOwnItem, printType);
    if (e) {
        delete fForm;
        fForm = nullptr;
        return e;
    }
    // The object's own icon wins; the form's icon is used when the object has none. A document in
    // a pane has no window to give an icon to.
    const int16_t icon = fOwnItem.fIconID;
    tFormInfo info{};
    if (!wind)
        ;
    else if (icon)
        wind->SetWindowIcon(icon);
    else if (CForm::GetFormInfoRec(fForm->GetLoadedKind(), fForm->GetLoadedFormID(), &info) == 0)
        wind->SetWindowIcon(info.formValue88);
    CalculateSplit();
    return 0;
}

CEnvelope* CFormDoc::NewEnvelope() { return new CEnvelope; }

// Only forgets the panes and deletes nothing: the caller has deleted them already or is about to
// release the view that contains them.
void CFormDoc::ReleaseViewPointers() {
    fForm = nullptr;
    fVoicePane = nullptr;
    fVoiceSplitBar = nullptr;
}

void CFormDoc::ReleaseDirectedView() {
    CQVConnObject* conn = GetCQVConnObj();
    // The connection is asked whether the retriever still exists before it is called, as the
    // pointer alone does not prove that.
    if (fRetriever && conn && conn->IsValidCQVServObject(fRetriever)) fRetriever->SetInterestedWind(nullptr);
    fForm = nullptr;
    fVoicePane = nullptr;
    fVoiceSplitBar = nullptr;
    CViewDirector::ReleaseDirectedView();
}

int CFormDoc::GetStdRect(RECT* r) {
    *r = RECT{};
    // Without a form the rectangle starts out empty.
    if (fForm) fForm->GetDocBounds(r);
    if (fVoicePane) r->bottom += CVoicePane::GetHeight() + 4;
    return 1;
}

// The title is the name given, or else the subject, the object's name and finally the form's own
// title. A form with a name field skips the subject, so that title and field agree. The field is
// updated even without a window, and if no title is found the window keeps its old one.
void CFormDoc::ReTitleWindow(ConstStringPtr name) {
    CQVEnclosingWind* wind = GetDirectedWind();
    ConstStringPtr objName = fOwnItem.GetObjName();
    if (fForm && objName) fForm->SetText(kFieldObjName, objName + 1, objName[0]);
    const bool hasNameField = fForm && fForm->GetBoxPtr(kFieldObjName);
    std::string title;
    auto text = [](ConstStringPtr s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(); };
    if (name) {
        title = text(name);
    } else {
        const std::string subject = text(fOwnItem.GetSubject());
        title = subject.empty() || hasNameField ? text(objName) : subject;
    }
    if (title.empty()) title = text(fFormInfo.title);
    if (title.empty() || !wind) return;
    // The length must fit the one-byte prefix, so a longer title is cut at 255 bytes.
    unsigned char p[256] = {static_cast<unsigned char>(std::min<size_t>(title.size(), 255))};
    std::memcpy(p + 1, title.data(), p[0]);
    wind->SetTitle(p);
}

// ---------------------------------------------------------------------------
// Object data.

void CFormDoc::ShowFill() {
    // Once all data is in, the indicator is left alone. Both values are divided by 16 to fit 16
    // bits and capped: a total of 100000 shows as 6250, and the cap is reached at 524272.
    if (fAllDataIn) return;
    if (CQVEnclosingWind* wind = GetDirectedWind())
        wind->SetFillIndicator(static_cast<int16_t>(std::min(fFillCounter / 16, 32767)),
                               static_cast<int16_t>(std::min(fFillTotal / 16, 32767)));
}

void CFormDoc::AdjustFormBounds() {
    if (fForm) fForm->AdjustBounds();
}

void CFormDoc::HandleObjData(tReplyData* reply) {
    if (HoldWhileRetrieving(reply)) return;
    const uint8_t* r = reply->bytes;
    const int16_t type = HostGet16(r + 2);
    const uint16_t word = static_cast<uint16_t>(HostGet16(r + 8));
    // The top bit is not part of the count: 0x8010 means 16 bytes. The count is also limited to
    // what the reply can hold after its 10 leading bytes, whatever the server claims.
    const int32_t length = std::min<int32_t>(word & 0x7FFF, static_cast<int32_t>(sizeof reply->bytes) - kRecordBytes);
    if (!fForm) {
        CQVObject::HandleObjData(reply);
        return;
    }
    switch (type) {
        case kODSubject:
            // The subject is length-prefixed; its record's count word is not
            // converted to host order.
            TakeSubject(r + kRecordBytes, static_cast<int32_t>(sizeof reply->bytes) - kRecordBytes);
            return;
        case kODFieldData: {
            // The fields take their values: an extension showing one must
            // not poll meanwhile.
            const CCopyingRecords copying;
            CQVObject::HandleObjData(reply);
        }
            fFillCounter += length;
            ShowFill();
            AdjustFormBounds();
            return;
        case kODEndOfData:
            // The base class handles the end record first, so its part is done before EndOfData
            // finishes the form.
            CQVObject::HandleObjData(reply);
            EndOfData();
            return;
        case kODAttachment:
            TakeAttachment(reply);
            return;
        case kODStatus:
            TakeStatus(reply);
            return;
        default: {
            const CCopyingRecords copying;
            CQVObject::HandleObjData(reply);
        }
    }
}

void CFormDoc::TakeSubject(const uint8_t* bytes, int32_t length) {
    if (!fForm || !GetDirectedView() || length <= 0) return;
    // A length-prefixed subject of at most 81 bytes.
    const int32_t n = std::min<int32_t>({static_cast<int32_t>(bytes[0]), length - 1, kSubjectMax});
    // Twice the maximum, because translating to another character set can lengthen the text; the
    // result is cut back to the maximum before it is stored.
    char out[2 * kSubjectMax + 2] = {};
    int32_t outLen = sizeof out - 1;
    outLen = Translate(bytes + 1, n, fServerCharset, out, &outLen, fLocalCharset);
    outLen = std::clamp<int32_t>(outLen, 0, kSubjectMax);
    unsigned char subject[kSubjectMax + 1] = {static_cast<unsigned char>(outLen)};
    std::memcpy(subject + 1, out, static_cast<size_t>(outLen));
    fOwnItem.SetSubject(subject);
    fForm->SetText(kEnvSubject, out, outLen);
    if (GetObjType() != 22) ReTitleWindow(subject);
}

void CFormDoc::EndOfData() {
    // The indicator is cleared only the first time; a later end record leaves it untouched.
    if (!fAllDataIn)
        if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillIndicator(0, 0);
    fOpenState &= ~kOpenDataExpected;
    fAllDataIn = 1;
    fFillCounter = fFillTotal;
    if (!fForm) return;
    if (!IsEditable() && !fForm->GetBoxPtr(kEnvTo)) {
        fForm->ShowHideField(kEnvTo, 0);
        fForm->ShowHideField(8, 0);
    }
    DoSpecialCaseFormInitialize();
    AddDynamicButtons();
    // Tested again because the two calls above may have replaced or dropped the form.
    if (!fForm) return;
    if (IsEditable()) fForm->SendPrefilledFieldsToServer();
    fForm->AllFieldDataIn();
}

void CFormDoc::HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) {
    // A value begins with a 16-bit kind, so fewer than 2 bytes cannot be interpreted here and go
    // to the base class, as does a value for a document without a form.
    if (!fForm || length < 2) {
        CQVObject::HandleFieldData(fieldID, index, value, length, last);
        return;
    }
    if (index > kMaxFieldIndex) {
        unsigned char empty[1] = {0};
        ReportAnError(0, kErrTooManyItems, empty);
        return;
    }
    const int16_t kind = HostGet16(value);
    const uint8_t* bytes = value + 2;
    const int32_t n = length - 2;
    const auto field = static_cast<int16_t>(fieldID);
    const auto line = static_cast<int16_t>(index);
    enum { kText, kNumber, kRaw } as = kRaw;
    // This first switch settles how the bytes are read. Kinds that are instructions to the form,
    // such as line counts, attributes, selection or deletion, are carried out here and return
    // without reaching the field switch or the storing code below.
    switch (kind) {
        case 0:
        case 100:
            as = kText;
            break;
        case 6:
        case 7:
        case 14:
            as = kNumber;
            break;
        case 80:
        case 118:
        case 101:
        case 122:
            as = kRaw;
            break;
        case 110:
            return;
        case 113: {
            // The number of lines of a fixed list.
            const int32_t count = NumberOf(kind, bytes, n);
            CGroup* list = fForm->GetGroupPtr(field);
            if (count >= 0 && list && list->IsA(CFixedList::kClassID)) static_cast<CFixedList*>(list)->SetListCount(count);
            return;
        }
        case 114: {
            CBox* box = fForm->GetBoxPtr(field, line);
            if (!box) return;
            const auto attrs = static_cast<uint32_t>(NumberOf(kind, bytes, n));
            const bool hiding = (attrs & kBoxHidden) && !(box->GetAttrs() & kBoxHidden);
            // A box about to be hidden is invalidated while it still counts as visible, so that
            // its area is repainted; the second call covers the box in its new state.
            if (hiding) box->Inval(0);
            box->SetAttrs(attrs);
            box->Inval(0);
            return;
        }
        case 115:
        case 124:
            fForm->SelectField(field, line);
            if (CEditor* edit = fForm->GetEditor()) {
                // The whole text, or the range the two numbers give.
                if (kind == 124 && n >= 8)
                    edit->SetSelection(HostGet32(bytes), HostGet32(bytes + 4));
                else
                    edit->SetSelection(0, -1);
            }
            return;
        case 123:
            // For the template field this kind asks for the form's contents to be sent to the
            // server; for other fields it is ordinary text.
            if (fieldID == kFieldTemplate) {
                SendPropStreamToServer();
                return;
            }
            as = kText;
            break;
        case 127:
            fForm->DelSubField(field, line);
            return;
        default:
            TQprintf("Form data type %d not handled\n", static_cast<int>(kind));
            as = kRaw;
            break;
    }
    // These field numbers address the document or its window instead of a box, so they are dealt
    // with before a box is looked up.
    switch (fieldID) {
        case kFieldObjectData:
        case kFieldSound:
        case kFieldMessageBox:
        case kFieldObjectData2:
        case kFieldURL:
            CQVObject::HandleFieldData(fieldID, index, value, length, last);
            return;
        case kFieldProgress:
            if (CQVEnclosingWind* wind = GetDirectedWind()) {
                const int32_t v = NumberOf(kind, bytes, n);
                // Progress runs out of 1000: a value of 250 shows a quarter. Zero or less passes 0
                // for both numbers, the same call EndOfData makes to clear the indicator.
                wind->SetFillIndicator(static_cast<int16_t>(v > 0 ? v : 0), v > 0 ? 1000 : 0);
            }
            return;
        case kFieldReloadLayout:
            LoadLayout(fFormKind, fFormID, true);
            if (fForm) fForm->Inval();
            return;
        case kFieldTemplate:
            // The template field comes in two shapes: kind 118 carries the form itself, while a
            // number is the id of a form to load, from the program or the server. Both need a
            // window.
            if (kind == 118 && GetDirectedWind()) {
                RebuildFormFromStream(bytes, n);
            } else if (as == kNumber && GetDirectedWind()) {
                const auto id = static_cast<int16_t>(NumberOf(kind, bytes, n));
                fOpenRecord.formId = id;
                fFormID = id;
                fFormKind = FormIDtoFormKind(id);
                if (CQVFormRetriever* retriever = StartFormRetriever(false)) {
                    retriever->SetInterestedWind(GetDirectedWind());
                    const uint32_t formKind = fFormKind;
                    // As on opening, the placeholder changes the id and kind, so the wanted ones
                    // are set again for the retriever's completion.
                    LoadLayout(kProgramFormKind, kPlaceholderFormID, true);
                    fFormID = id;
                    fFormKind = formKind;
                } else {
                    LoadLayout(fFormKind, id, true);
                }
                if (fForm) fForm->Inval();
            }
            return;
        case kFieldFormOptions: {
            const auto options = static_cast<uint32_t>(NumberOf(kind, bytes, n));
            fForm->SetFormOptions(options);
            // Bit 0x200 makes the document read-only, and its absence makes it editable again, so
            // an options value always decides the state.
            if (options & 0x200)
                fObjFlags &= ~kObjFlagEditable;
            else
                fObjFlags |= kObjFlagEditable;
            return;
        }
        case kFieldInternetHeader:
            if (n > 0) fInternetHeader.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
            return;
        default:
            break;
    }
    if (last) GotAllFieldData();
    if (as == kNumber) {
        const int32_t v = NumberOf(kind, bytes, n);
        CBox* box = fForm->GetBoxPtr(field, line);
        if (line == 0 && box && (box->IsA(63) || box->IsA(67))) {
            fForm->SetLong(box, v);
        } else if (line == 0 && box && box->IsA(68)) {
            // a radio button takes its value from its group
        } else if (!fForm->SetLongFromServer(field, line, v)) {
            fForm->InsertSubField(field, line, v);
        }
    } else if (as == kText) {
        if (CBox* box = fForm->GetBoxPtr(field, line))
            fForm->SetText(box, bytes, n);
        else
            fForm->InsertSubField(field, line, bytes, n);
    } else {
        CBox* box = fForm->GetBoxPtr(field, line);
        if (!box && line != 0) box = fForm->InsertSubField(field, line, bytes, n);
        if (!box) return;
        // The old picture forms send a bare picture: their blob fields take
        // it as a picture file.
        if ((kind == 101 || kind == 122) && fLegacyForm && box->IsA(CBlobField::kClassID)) {
            const std::vector<uint8_t> blob = PictureFileBlob(bytes, static_cast<size_t>(n));
            box->SetExtraData(kind, blob.data(), static_cast<int32_t>(blob.size()));
            return;
        }
        box->SetExtraData(kind, bytes, n);
    }
}

void CFormDoc::RebuildFormFromStream(const uint8_t* bytes, int32_t length) {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!fForm || !wind || length <= 0) return;
    // IByHandle reads from a handle, so the stream is copied into one; it is disposed of below
    // whether or not the form could be built.
    TQHandle handle = TQNewHandle(static_cast<uint32_t>(length));
    if (!handle) return;
    if (void* p = TQLock(handle, nullptr)) {
        std::memcpy(p, bytes, static_cast<size_t>(length));
        TQUnLock(handle, 0);
        RECT r{};
        fForm->GetExteriorRect(&r);
        // A template from the server: its boxes may not act on the program.
        fForm->SetServerTemplate(1);
        // The server mark is set before this call so that it already applies while the boxes are
        // built.
        if (fForm->IByHandle(fForm->GetID(), kWFChildPane, &r, wind, wind, handle, fFormID) != 0)
            TQprintf("The form the server sent cannot be read\n");
        fForm->Inval();
    }
    TQDispose(&handle);
}

// ---------------------------------------------------------------------------
// The account form.

void CFormDoc::AccountFields(Str255 userID, unsigned char* password) const {
    // Both results start as length 0, so a missing form, box or text leaves valid empty strings.
    userID[0] = 0;
    password[0] = 0;
    if (!fForm) return;
    // One buffer size for the password in both paths: the field's maximum
    // and its end, so a password of the full length is kept whole.
    char text[256] = {};
    int32_t length = kAccountUserMax;
    if (CBox* box = fForm->GetBoxPtr(kAccountUserField); box && fForm->GetText(box, text, &length)) {
        userID[0] = static_cast<unsigned char>(std::clamp<int32_t>(length, 0, kAccountUserMax));
        std::memcpy(userID + 1, text, userID[0]);
    }
    length = kAccountPasswordMax;
    if (CBox* box = fForm->GetBoxPtr(kAccountPasswordField); box && fForm->GetText(box, text, &length)) {
        password[0] = static_cast<unsigned char>(std::clamp<int32_t>(length, 0, kAccountPasswordMax));
        std::memcpy(password + 1, text, password[0]);
    }
    // A plain memset of a buffer that is not read again may be optimised away; explicit_bzero is
    // not, so the password does not linger on the stack.
    explicit_bzero(text, sizeof text);
}

long CFormDoc::DoCommand(long command) {
    // The handlers are asked in turn, and the first nonzero answer ends the search.
    if (long handled = DoVoiceCommand(command)) return handled;
    if (long handled = DoAttachmentCommand(command)) return handled;
    if (long handled = DoURLCommand(command)) return handled;
    if (long handled = DoDocumentCommand(command)) return handled;
    if (command == kCmdSaveAs && fFormID == kAccountFormID) {
        Str255 user = {0};
        unsigned char password[kAccountPasswordMax + 1] = {0};
        AccountFields(user, password);
        auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
        if (CSettingsFile* doc = client ? client->GetSettingsDoc() : nullptr) {
            // An empty password is passed as null and not as a zero-length string.
            const int e = SaveUserInfoInSetttings(doc, client->GetSettingsText().c_str(), user,
                                                  password[0] ? password : nullptr, 0);
            if (e) CQVApp::CheckFileResult(e);
        }
        explicit_bzero(password, sizeof password);
        // Comes last, after the password is wiped, since no member may be used once the document
        // has asked to be disposed of.
        SafeDisposeMe();
        return 1;
    }
    return CViewDirector::DoCommand(command);
}

// False only while the focused field is a name field with typed text not yet taken over. A clean
// editor, or none, counts as validated.
bool CFormDoc::AreNamesValidated() const {
    if (!fForm || !fForm->GetEditor() || !fForm->GetEditor()->IsDirty()) return true;
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(fForm->GetFocus(), &field, &line);
    return !CEnvelope::IsNameField(field);
}

int CFormDoc::CanClose() {
    if (fForm) {
        // A name being typed is looked up first; the user may keep the
        // window open to finish it.
        if (AreNamesValidated())
            fForm->FldComplete();
        else if (!fForm->ValidateNamesForClosing())
            return 0;
        if (!fForm->CanClose()) return 0;
    }
    if (fFormID == kAccountFormID) DoSpecialCaseFormClose();
    // The connecting form closes without asking the base class, so nothing there can refuse.
    if (fFormID == kConnectingFormID) {
        FlushToServerEar(1);
        SetCloseOptions(1);
        return 1;
    }
    if (!CViewDirector::CanClose()) return 0;
    // What the user typed last and the body's styles go to the server before
    // the window and its panes go, and before the object's close.
    FlushToServerEar(1);
    // With no transfer running the close goes ahead. Otherwise 0 is returned although the window
    // is hidden, which keeps the document alive for the transfers.
    if (GetUploads() == 0 && GetDownloads() == 0) return 1;
    // Transfers of the object are running: the window goes out of sight and
    // the object goes once the last of them ends.
    fCloseWhenTransfersEnd = true;
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->Hide();
    return 0;
}

// ---------------------------------------------------------------------------
// Flushing.

void CFormDoc::FlushToServerEar(int) {
    // Completing the field being edited is what hands over the last typing; the argument has no
    // effect here.
    if (fForm) fForm->FldComplete();
}
