#include "objects/message.h"

#include <algorithm>
#include <cstring>

#include "client/enclosingwind.h"
#include "editor/doceditpane.h"
#include "framework/forms/box.h"
#include "framework/forms/form.h"
#include "framework/windows/splitbar.h"
#include "framework/windows/statusbar.h"
#include "objects/envelope.h"
#include "objects/voicepane.h"

namespace {

constexpr int kSplitBarID = 2001;
constexpr int kSplitBarHeight = 4;
constexpr int kNameLineHeight = 18;
constexpr int kAttachLineHeight = 18;
constexpr int kTextType = 5;
constexpr int kDocumentType = 22;
// The largest value of the window's fill gauge.
constexpr int32_t kGaugeRoom = 32767;

}  // namespace

CMessage::CMessage(CQVConnObject* conn) : CFormDoc(conn) {}

CMessage::~CMessage() {
    // The window goes, and the body with it.
    ReleaseDirectedView();
}

void CMessage::ReleaseViewPointers() {
    fSplitBar = nullptr;
    fHeaderPane = nullptr;
    fHeaderBar = nullptr;
    CFormDoc::ReleaseViewPointers();
}

void CMessage::ReleaseDirectedView() {
    if (fBody) fBody->MessageGone();
    fBody = nullptr;
    fSplitBar = nullptr;
    fHeaderPane = nullptr;
    fHeaderBar = nullptr;
    CFormDoc::ReleaseDirectedView();
}

int32_t CMessage::CalculateSplit() {
    RECT usable{};
    if (!HostView(&usable) || !fForm) return 0;
    // A document of the plain document forms, and a text, is all body.
    const int type = GetObjType();
    if ((type == kDocumentType && (fFormID == kDocumentFormID || fFormID == 902 || fFormID == 903)) ||
        type == kTextType)
        return 0;
    const int32_t height = usable.bottom - usable.top;
    int32_t split = fFormInfo.split;
    if (split < 0)
        split = height;
    else if (split >= fFormInfo.bounds.bottom)
        split = height - 1;
    if (fOpenRecord.attachCount > 0) {
        fForm->ShowHideField(kEnvAttachLabel, 1);
        fForm->ShowHideField(kEnvAttachments, 1);
    }
    RECT doc{};
    fForm->GetDocBounds(&doc);
    const bool isNew = IsEditable();
    int32_t needed = doc.bottom + 4 + (isNew ? 2 : 0);
    needed += std::max(0, fOpenRecord.nameCount - (isNew ? 1 : 0)) * kNameLineHeight;
    needed += fOpenRecord.attachCount * kAttachLineHeight;
    needed -= doc.top;
    if (needed / 3 < height / 4 || needed < split) split = needed;
    return std::clamp(split, 0, std::max(height, 0));
}

int CMessage::LoadLayout(uint32_t kind, int16_t formId, bool keepWindow) {
    // The split bar joins the old form to the body: it goes with the form.
    delete fSplitBar;
    fSplitBar = nullptr;
    // So do the header pane and its bar.
    delete fHeaderBar;
    fHeaderBar = nullptr;
    if (fHeaderPane) fHeaderPane->Dispose();
    fHeaderPane = nullptr;
    if (!keepWindow && fBody) {
        // A new layout replaces the window's panes, the body's too, and the
        // pictures it waited for with it.
        fBody->MessageGone();
        fBody->Dispose();
        fBody = nullptr;
    }
    if (int e = CFormDoc::LoadLayout(kind, formId, keepWindow)) return e;
    // A message written here stays outgoing after it is sent.
    if (IsEditable()) fWrittenHere = true;
    RECT usable{};
    CView* host = HostView(&usable);
    if (!host || !fForm) return 6001;
    const int32_t split = CalculateSplit();
    RECT upper = usable, bar = usable, lower = usable;
    upper.bottom = usable.top + split;
    bar.top = upper.bottom;
    bar.bottom = bar.top + kSplitBarHeight;
    lower.top = std::min<LONG>(bar.bottom, usable.bottom);
    fForm->SetExteriorRect(&upper);
    fForm->SetSizing(0, 3);
    if (fBody) {
        // The form above changed; the body keeps its place and its text.
        fBody->SetExteriorRect(&lower);
    } else {
        auto* body = new CBody;
        // A user who does not want pictures shown gets the message without them.
        if (PicturesOffByPreference(GetCQVConnObj())) SetImagesOff();
        if (int e = body->IBody(&lower, host, host, this, IsEditable())) {
            body->Dispose();
            return e;
        }
        fBody = body;
    }
    fBody->SetSizing(0, 0);
    auto* splitBar = new CSplitBar;
    if (splitBar->ISplitBar(kSplitBarID, &bar, host, fForm, fBody, 0) != 0)
        delete splitBar;
    else
        fSplitBar = splitBar;
    // A new message starts in its header, unless it already has a subject;
    // with no room for the header (a document) the body has the keys.
    ConstStringPtr subject = fOwnItem.GetSubject();
    const bool header = split > 0 && IsEditable() && !IsChangedLocally() && (!subject || subject[0] == 0);
    // In a pane the keys stay where the user is: the folder's list.
    if (CQVEnclosingWind* wind = GetDirectedWind())
        wind->SetCurrentSubView(header ? static_cast<CView*>(fForm) : static_cast<CView*>(fBody));
    return 0;
}

void CMessage::HandleObjData(tReplyData* reply) {
    // Short of memory the message takes nothing more (and says so once):
    // neither the body nor the form grows.
    if (ObjectIsInLowMemState()) return;
    if (HoldWhileRetrieving(reply)) return;
    int16_t type;
    std::memcpy(&type, reply->bytes + 2, 2);
    switch (type) {
        case kODBodyText:
        case kODOldStyles:
        case kODNewStyles: {
            uint16_t word;
            std::memcpy(&word, reply->bytes + 8, 2);
            fFillCounter += word & 0x7FFF;
            ShowBodyFill();
            if (fBody) fBody->HandleObjData(reply);
            return;
        }
        case kODEndOfData: {
            const int32_t filled = fFillCounter;
            CFormDoc::HandleObjData(reply);
            if (fBody) fBody->HandleObjData(reply);
            // A new message with an empty body starts with the user's
            // signature, the cursor before it.
            if (fBody && IsEditable() && fBody->HowMuchData() == 0 && TakesSignature()) {
                fBody->InsertSignature(true);
                fBody->SetSelection(0, 0);
            }
            if (fQuotation) InsertQuotation();
            AllDataArrived(filled);
            return;
        }
        case kODAttachment: {
            const size_t before = fAttachments.size();
            CFormDoc::HandleObjData(reply);
            // A picture of the body that waited for its attachment asks for it.
            if (fAttachments.size() > before && fBody) fBody->EmbeddedAttachmentArrived(fAttachments.back());
            return;
        }
        default:
            CFormDoc::HandleObjData(reply);
    }
}

void CMessage::ShowBodyFill() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (fAllDataIn || !wind) return;
    // The gauge counts in 16 bits: a larger body is shown in steps of the
    // same size for what came and for the whole.
    int32_t counter = fFillCounter, total = fFillTotal;
    if (total >= kGaugeRoom + 1) {
        counter /= total / kGaugeRoom + 1;
        total = kGaugeRoom;
    }
    wind->SetFillIndicator(static_cast<int16_t>(std::min(counter, kGaugeRoom)), static_cast<int16_t>(total));
}

bool CMessage::TakesSignature() const {
    const int type = fOwnItem.fEntry.objType;
    return type == 4 || (type == 12 && fFormID != 161 && fFormID != 163);
}

void CMessage::FlushToServerEar(int reason) {
    if (fBody) fBody->FlushToServerEar(reason);
    CFormDoc::FlushToServerEar(reason);
}

int CMessage::AddVoicePane() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!VoiceAllowed() || !wind || !fForm || fVoicePane) return -1;
    RECT usable{};
    wind->GetUseableRect(&usable);
    RECT rect{usable.left, usable.top, usable.right, usable.top + CVoicePane::GetHeight()};
    auto* pane = new CVoicePane;
    if (int e = pane->IVoicePane(&rect, this, wind)) {
        delete pane;
        return e;
    }
    CWin* below = fBody;
    fVoiceSplitBar = InsertPaneBetween(pane, fForm, below, fSplitBar);
    fVoicePane = pane;
    fOwnItem.SetStatus(fOwnItem.Status() | kStateVoicePane);
    return 0;
}

// ---------------------------------------------------------------------------
// The window's bars.

namespace {

// The command of the view-scale box of the message status bar.
constexpr long kViewScaleCommand = 1024;
constexpr int32_t kDefaultScale = 100;

}  // namespace

CBox* CMessage::GetTBControl(long id) const {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind) return nullptr;
    if (CBox* box = wind->GetTBControl(id)) return box;
    return GetSBControl(id);
}

CBox* CMessage::GetSBControl(long id) const {
    CQVEnclosingWind* wind = GetDirectedWind();
    CStatusBar* status = wind ? wind->GetStatusBar() : nullptr;
    CForm* form = status ? status->GetForm() : nullptr;
    return form ? form->GetBoxPtr(static_cast<int16_t>(id)) : nullptr;
}

bool CMessage::ValidateTBControl(CBox* box) {
    if (!box || box->GetCommand() != kViewScaleCommand) return CFormDoc::ValidateTBControl(box);
    CDocEditPane* pane = fBody ? fBody->GetPane() : nullptr;
    if (!pane) return CFormDoc::ValidateTBControl(box);
    int32_t percent = 0;
    CForm* form = box->GetForm();
    if (!form || !form->GetLong(box, &percent) || percent <= 0) percent = kDefaultScale;
    pane->SetViewScaling(static_cast<int16_t>(std::clamp<int32_t>(percent, 20, 500)));
    pane->BecomeFocus();
    return true;
}
