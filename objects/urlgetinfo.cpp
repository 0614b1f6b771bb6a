/*
 * Shows a URL item in a form supplied by the server and sends the user's edits back. Opening the
 * document sends two requests, one for the item and one for the form; the item's text can arrive
 * first, so the document holds it until the form's data has ended. From then on the envelope keeps
 * the full text and the part fields in step: a new text is split into parts, an edited part is
 * composed into a new text. Document and item point at each other, and whichever goes first clears
 * the other's pointer.
 */
#include "objects/urlgetinfo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/qvurl.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"
#include "framework/windows/app.h"

namespace {

constexpr int kReqURLInfoForm = 19;
constexpr int kReplyURLInfoForm = 60;
constexpr int kReplyOpen = 7;
constexpr int16_t kDataEnd = 24;
constexpr int32_t kNoMemory = 6001;
// The URL page of the tab group.
constexpr int32_t kURLPage = 1;
// Capacities of the parts the form shows.
constexpr int32_t kServerMax = 31;
constexpr int32_t kPathMax = 2047;
constexpr char kNewWebURL[] = "http://";

// A text counts as a server URL only when it decomposes and also passes IsQVURL; the presence of a
// user ID then picks between the two server kinds.
int16_t KindOf(const std::string& text, const tQVURLComponents& parts, bool decomposed) {
    if (!decomposed || !IsQVURL(text.c_str())) return kURLKindOther;
    return parts.userID.empty() ? kURLKindServer : kURLKindServerUser;
}

}  // namespace

// ---------------------------------------------------------------------------
// The item.

CQVGetInfoURL::CQVGetInfoURL(CQVConnObject* conn, int16_t objectID, int16_t subID, CURLGetInfoFormDoc* doc)
    : CQVURL(conn, std::string(), std::string()), fDoc(doc) {
    // Zeroed first, because bytes 4 and 5, the reserved word, are not written below and go out as
    // they stand here.
    tReqData record{};
    HostPut16(record.bytes, objectID);
    HostPut16(record.bytes + 2, subID);
    // The option word follows a reserved word; it travels in this client's
    // byte order.
    const uint16_t options = kOpenForInformation;
    std::memcpy(record.bytes + 6, &options, 2);
    // A constructor cannot return the result, so it is kept for IURLGetInfoFormDoc, which checks
    // it before asking for the form.
    fSendError = SendRequest(kReqObjOpenSpecial, &record, kReplyOpen, 0);
}

CQVGetInfoURL::~CQVGetInfoURL() {
    // fDoc is already null when the form went first, since its destructor calls FormGone before
    // disposing of the item.
    if (fDoc) fDoc->GetInfoGone();
}

void CQVGetInfoURL::SendURL(const std::string& text) {
    SendFieldDataToServer(kURLInfoItemText, 0, text.c_str(), static_cast<int32_t>(text.size() + 1), kFDRaw122);
    SetChanged(true);
}

void CQVGetInfoURL::HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) {
    std::string text;
    // Other fields, and a value URLItemText does not accept, go to the base class and skip the
    // form update below.
    if (fieldID != kURLInfoItemText || !URLItemText(value, length, &text)) {
        CQVObject::HandleFieldData(fieldID, index, value, length, last);
        return;
    }
    fURL = text;
    if (!fDoc) return;
    // This only tightens the form: a missing modify right makes it read-only, but a right that is
    // present does not enable it again. HandleObjData sets the state both ways when the form
    // becomes ready.
    if (!MayModify() && fDoc->GetInfoEnvelope()) fDoc->GetInfoEnvelope()->ToggleSomewhatReadOnly(true);
    fDoc->SetURL(text);
}

// ---------------------------------------------------------------------------
// The form document.

CURLGetInfoFormDoc::~CURLGetInfoFormDoc() {
    if (fGetInfo) {
        // The order matters: the item must forget the document before it is disposed of, or its
        // destructor would call back into a document that is being destroyed.
        CQVGetInfoURL* item = fGetInfo;
        fGetInfo = nullptr;
        item->FormGone();
        item->CloseObjectOnServer();
        item->SafeDisposeMe();
    }
}

int CURLGetInfoFormDoc::IURLGetInfoFormDoc(int16_t objectID, int16_t subID) {
    fGetInfo = new (std::nothrow) CQVGetInfoURL(GetCQVConnObj(), objectID, subID, this);
    if (!fGetInfo) return kNoMemory;
    // The document still holds the item after this error; Open deletes the document, whose
    // destructor then disposes of the item.
    if (int e = fGetInfo->GetSendError()) return e;
    tReqData record{};
    HostPut16(record.bytes, objectID);
    HostPut16(record.bytes + 2, subID);
    return SendRequest(kReqURLInfoForm, &record, kReplyURLInfoForm, 0);
}

// Success returns just 0 and not the document, so the caller has nothing to free.
int CURLGetInfoFormDoc::Open(CQVConnObject* conn, int16_t objectID, int16_t subID) {
    auto* doc = new (std::nothrow) CURLGetInfoFormDoc(conn);
    if (!doc) return kNoMemory;
    const int e = doc->IURLGetInfoFormDoc(objectID, subID);
    if (e) delete doc;
    return e;
}

// Null while there is no form, or when the form is of another class, so callers must test the
// result.
CURLGetInfoEnvelope* CURLGetInfoFormDoc::GetInfoEnvelope() const { return dynamic_cast<CURLGetInfoEnvelope*>(fForm); }

CEnvelope* CURLGetInfoFormDoc::NewEnvelope() {
    auto* envelope = new CURLGetInfoEnvelope(this);
    envelope->SetGetInfoURL(fGetInfo);
    return envelope;
}

int CURLGetInfoFormDoc::RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) {
    // Reply 60 is passed on as an ordinary open reply, code 7, with its type byte overwritten, so
    // the base class handles the form like any opened object.
    if (code != kReplyURLInfoForm) return CFormDoc::RequestMatch(code, reply, openRequest);
    // The form's open record has the layout of an open reply.
    reply->bytes[2] = kURLInfoObjectType;
    return CFormDoc::RequestMatch(kReplyOpen, reply, openRequest);
}

void CURLGetInfoFormDoc::HandleObjData(tReplyData* reply) {
    CFormDoc::HandleObjData(reply);
    // The base class has handled the packet before this test. The rest runs once, at the first
    // packet of type 24; later ones stop here.
    if (HostGet16(reply->bytes + kObjDataType) != kDataEnd || fFormReady) return;
    fFormReady = true;
    CURLGetInfoEnvelope* envelope = GetInfoEnvelope();
    if (!envelope) return;
    // A form whose item is already gone is read-only too, since there is nothing to send edits to.
    envelope->ToggleSomewhatReadOnly(!fGetInfo || !fGetInfo->MayModify());
    if (fHavePendingURL) {
        fHavePendingURL = false;
        envelope->SetURL(fPendingURL, true);
        fPendingURL.clear();
    }
}

// Only the newest early text is kept: if two arrive before the form is ready, the second replaces
// the first.
void CURLGetInfoFormDoc::SetURL(const std::string& text) {
    CURLGetInfoEnvelope* envelope = GetInfoEnvelope();
    if (!fFormReady || !envelope) {
        fPendingURL = text;
        fHavePendingURL = true;
        return;
    }
    envelope->SetURL(text, true);
}

// ---------------------------------------------------------------------------
// The envelope.

std::string CURLGetInfoEnvelope::FieldText(int16_t field) {
    CBox* box = GetBoxPtr(field);
    if (!box) return std::string();
    // The buffer has 2049 bytes while GetText is offered 2048, which leaves a byte for a
    // terminator.
    std::vector<char> text(kURLTextMax + 1);
    int32_t length = kURLTextMax;
    if (!GetText(box, text.data(), &length)) return std::string();
    // The length comes back from GetText, so it is held to 0..2048 before it sizes the string.
    return std::string(text.data(), static_cast<size_t>(std::clamp<int32_t>(length, 0, kURLTextMax)));
}

void CURLGetInfoEnvelope::SetFieldText(int16_t field, const std::string& text) {
    if (CBox* box = GetBoxPtr(field)) SetText(box, text.data(), static_cast<int32_t>(text.size()));
}

// Fills fields and sends nothing; callers that want the item changed call SendToItem themselves.
void CURLGetInfoEnvelope::SetURL(const std::string& text, bool updateParts) {
    SetFieldText(kURLInfoItemText, text);
    SetFieldText(kURLInfoText, text);
    if (!updateParts) return;
    tQVURLComponents parts;
    parts.serverMax = kServerMax;
    parts.pathMax = kPathMax;
    const bool decomposed = TQDecomposeQVURL(text.c_str(), &parts) != 0;
    const int16_t kind = KindOf(text, parts, decomposed);
    SetFieldText(kURLInfoServer, parts.server);
    SetLong(kURLInfoNumber, parts.serverNumber);
    SetFieldText(kURLInfoUserID, parts.userID);
    SetFieldText(kURLInfoPassword, parts.password);
    SetFieldText(kURLInfoPath, parts.path);
    // fKind starts at 0, which KindOf does not return, so the first text shown with its parts sets
    // the kind field and the visible fields. Later texts of the same kind leave them alone.
    if (kind != fKind) {
        fKind = kind;
        SetLong(kURLInfoKind, kind);
        ShowKindFields(kind);
    }
}

// The two groups nest: kind 1502 hides all ten fields, 1503 shows the six server fields, and 1504
// shows the four user fields as well.
void CURLGetInfoEnvelope::ShowKindFields(int16_t kind) {
    const bool server = kind != kURLKindOther;
    for (int16_t field : {kURLInfoServerLabel, kURLInfoNumberLabel, kURLInfoPathLabel, kURLInfoServer, kURLInfoNumber,
                          kURLInfoPath})
        ShowHideField(field, server);
    const bool user = kind == kURLKindServerUser;
    for (int16_t field : {kURLInfoUserLabel, kURLInfoPasswordLabel, kURLInfoUserID, kURLInfoPassword})
        ShowHideField(field, user);
}

void CURLGetInfoEnvelope::ToggleSomewhatReadOnly(bool readOnly) {
    fReadOnly = readOnly;
    if (readOnly) {
        DisableTabGroup(kURLInfoTabs, kURLPage, 1);
        DisableField(kURLInfoItemText);
    } else {
        EnableTabGroup(kURLInfoTabs, kURLPage, 1);
        EnableField(kURLInfoItemText);
    }
}

void CURLGetInfoEnvelope::SendToItem(const std::string& text) {
    if (fGetInfo) fGetInfo->SendURL(text);
}

void CURLGetInfoEnvelope::Rebuild() {
    if (fKind == kURLKindOther) return;
    tQVURLComponents parts;
    parts.pathMax = kURLTextMax;
    // Starting from the text on show lets components that are not overwritten below carry over
    // into the new URL.
    TQDecomposeQVURL(FieldText(kURLInfoText).c_str(), &parts);
    parts.server = FieldText(kURLInfoServer);
    parts.serverNumber = GetLong(kURLInfoNumber);
    parts.path = FieldText(kURLInfoPath);
    parts.userID = fKind == kURLKindServerUser ? FieldText(kURLInfoUserID) : std::string();
    // Must follow the choice of userID: kind 1503 forces it empty, and the composed URL is then
    // marked as having no user part.
    parts.noUserPart = parts.userID.empty() ? 1 : 0;
    // The URL item is readable by others: a password never goes into it.
    parts.password.clear();
    parts.ticket.clear();
    parts.emptyUserID = parts.emptyPassword = 0;
    const std::string text = TQComposeQVURL(parts, kURLTextMax);
    // The part fields are the source here, so they are not refilled. Refilling them from this text
    // would wipe the password field, because the text carries no password.
    SetURL(text, false);
    SendToItem(text);
}

void CURLGetInfoEnvelope::SwitchKind(int16_t kind) {
    // Also stops a value such as 0, should the kind field hold none of the three choices.
    if (kind != kURLKindOther && kind != kURLKindServer && kind != kURLKindServerUser) return;
    const std::string current = FieldText(kURLInfoText);
    const bool server = IsQVURL(current.c_str());
    if (server) {
        fLastServerURL = current;
        // Leaving the user kind keeps the ID and password in memory. Going from 1504 to 1503 and
        // back to 1504 puts them into their fields again, and Rebuild then writes the ID, but not
        // the password, into the URL.
        if (kind == kURLKindServer) {
            fKeptUserID = FieldText(kURLInfoUserID);
            fKeptPassword = FieldText(kURLInfoPassword);
        }
    }
    if (kind == kURLKindOther) {
        // A text that is not a server URL is left as it is; only a server URL is replaced by the
        // bare web prefix.
        if (server) {
            SetURL(kNewWebURL, true);
            SendToItem(kNewWebURL);
        }
        fKind = kind;
        ShowKindFields(kind);
        return;
    }
    // Coming back from another kind restores the last server URL seen, or the bare scheme when
    // there was none.
    if (!server) SetURL(fLastServerURL.empty() ? std::string(kQVURLScheme) : fLastServerURL, true);
    // Set after SetURL, which derives fKind from the text. A bare scheme has no user ID, so
    // without this line the user's choice of 1504 would be lost before Rebuild reads it.
    fKind = kind;
    SetLong(kURLInfoKind, kind);
    ShowKindFields(kind);
    if (kind == kURLKindServerUser) {
        SetFieldText(kURLInfoUserID, fKeptUserID);
        SetFieldText(kURLInfoPassword, fKeptPassword);
    }
    Rebuild();
}

int CURLGetInfoEnvelope::Validate(CBox* box) {
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(box, &field, &line);
    // A box that belongs to no known field is matched by its own id.
    if (field < 0 && box) field = box->GetID();
    switch (field) {
        case kURLInfoText: {
            // Only a text the user changed goes to the item.
            if (fReadOnly || !IsDirty()) return CForm::Validate(box);
            const std::string text = FieldText(kURLInfoText);
            SendToItem(text);
            SetURL(text, true);
            return CForm::Validate(box);
        }
        case kURLInfoKind:
        case kURLKindOther:
        case kURLKindServer:
        case kURLKindServerUser:
            // The kind field and its three choices all end here, and the value is read from the
            // kind field, whichever box was given.
            if (!fReadOnly) SwitchKind(static_cast<int16_t>(GetLong(kURLInfoKind)));
            return CForm::Validate(box);
        case kURLInfoServer:
        case kURLInfoNumber:
        case kURLInfoPath:
        case kURLInfoUserID:
        case kURLInfoPassword:
            if (!fReadOnly) {
                // A cleared user ID drops the user part.
                if (field == kURLInfoUserID && fKind == kURLKindServerUser && FieldText(kURLInfoUserID).empty()) {
                    fKind = kURLKindServer;
                    SetLong(kURLInfoKind, fKind);
                    ShowKindFields(fKind);
                }
                Rebuild();
            }
            return CForm::Validate(box);
        default:
            // A read-only form skips CEnvelope's validation and uses only that of CForm, as the
            // URL fields above do.
            if (fReadOnly) return CForm::Validate(box);
            return CEnvelope::Validate(box);
    }
}

long CURLGetInfoEnvelope::DoCommand(long cmd) {
    if (cmd != kCmdApply) return CEnvelope::DoCommand(cmd);
    if (fReadOnly) return 1;
    // Unlike Validate, this sends the text whether or not the user changed it.
    SendToItem(FieldText(kURLInfoText));
    if (CBox* title = GetBoxPtr(kURLInfoTitle)) SendBoxDataToServer(title, kURLInfoTitle, 0);
    if (fDoc) {
        fDoc->SetChanged(true);
        fDoc->MarkChanged();
    }
    return 1;
}

// kDragEnter decides once whether the drop is welcome and keeps the answer in fDragState.
// kDragOver repeats it, while leaving and dropping undo the highlight only if entering had set it,
// then return the state to 5.
long CURLGetInfoEnvelope::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    auto offersURL = [parcel] {
        if (!parcel) return false;
        // GetData is called without a handle, so this asks only whether the data is there.
        for (int32_t i = 0; i < parcel->GetItemCount(); ++i)
            if (parcel->GetData(i, 0, dtURL) == 0) return true;
        return false;
    };
    switch (action) {
        case kDragEnter:
            fDragState = !fReadOnly && offersURL() ? kDragResultCopy : 5;
            if (fDragState != 5) HiliteDropArea(1);
            return fDragState;
        case kDragOver:
            return fDragState;
        case kDragLeave:
            if (fDragState != 5) HiliteDropArea(0);
            fDragState = 5;
            return 0;
        case kDragDrop: {
            if (fDragState != 5) HiliteDropArea(0);
            const bool accepted = fDragState != 5;
            fDragState = 5;
            if (!accepted || !parcel) return 0;
            // Copies at most max bytes and stops at the first zero byte. The handle is disposed of
            // whether or not the parcel had the data.
            auto read = [parcel](int32_t item, int32_t type, size_t max, std::string* out) {
                TQHandle h = TQNewHandle(0);
                if (!h) return false;
                bool ok = parcel->GetData(item, h, type) == 0;
                if (ok) {
                    const auto* bytes = static_cast<const char*>(TQLock(h, nullptr));
                    const size_t n = bytes ? std::min<size_t>(TQGetHandleSize(h), max) : 0;
                    *out = std::string(bytes ? bytes : "", strnlen(bytes ? bytes : "", n));
                    TQUnLock(h, 0);
                }
                TQDispose(&h);
                return ok;
            };
            // Each item with a URL overwrites the one before, so the last one stays. An item
            // without a name leaves the title alone.
            for (int32_t i = 0; i < parcel->GetItemCount(); ++i) {
                std::string url, name;
                if (!read(i, dtURL, kURLTextMax, &url)) continue;
                SetURL(url, true);
                if (read(i, dtURLName, kURLTextMax, &name)) SetFieldText(kURLInfoTitle, name);
            }
            // The drop has only filled fields so far; the posted Apply command sends the text and
            // title.
            if (gApp) gApp->PostCommandToView(this, kCmdApply, 0);
            return kDragResultCopy;
        }
    }
    return 0;
}
