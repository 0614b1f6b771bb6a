#include "objects/imageuploadsite.h"

#include <algorithm>
#include <cstring>

#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/viewdirector.h"
#include "foundation/tqstrings.h"
#include "objects/body.h"
#include "objects/message.h"

namespace {

constexpr int kStatusUpload = 4;

}  // namespace

bool CBodyImageUploadSite::BodyHoldsImage() { return fBody && fBody->IsValidImage(fImage); }

// The message window, while the message is still one of its connection's
// objects and directs a window.
CQVEnclosingWind* CBodyImageUploadSite::MessageWindow() const {
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    CQVConnObject* conn = message ? message->GetCQVConnObj() : nullptr;
    if (!conn || !CQVConnObject::IsValidConObj(conn) || !conn->IsValidCQVServObject(message)) return nullptr;
    return message->GetDirectedWind();
}

bool CBodyImageUploadSite::SetFillEnable(bool on) {
    CQVEnclosingWind* wind = MessageWindow();
    if (!wind) return false;
    if (!on) wind->SetFillIndicator(0, 0);
    wind->SetFillEnable(on ? 1 : 0);
    return true;
}

void CBodyImageUploadSite::SetFillPercent(int percent) {
    if (CQVEnclosingWind* wind = MessageWindow())
        wind->SetFillIndicator(static_cast<int16_t>(std::clamp(percent, 0, 100)), 100);
}

void CBodyImageUploadSite::SetStatusLine(const std::string& text) {
    if (!BodyHoldsImage()) return;
    if (text.empty()) {
        fBody->ClearStatusMsg();
        return;
    }
    Str255 status = {0};
    CtoPstrncpy(status, text.c_str(), 255);
    fBody->SetStatusString(status, kStatusUpload);
}

void CBodyImageUploadSite::UploadStopped() {
    if (!BodyHoldsImage()) return;
    fImage->SetViewState(kViewUnviewable);
    if (MessageWindow()) {
        CMessage* message = fBody->GetMessage();
        const int32_t index =
            message->GetEmbeddedAttachmentIndexByName(fImage->AttachName().value_or(std::string()), false, nullptr,
                                                      nullptr);
        if (index >= 0) message->DeleteAttachment(index);
    }
    // A picture still in the text leaves the body; one already taken out of
    // it (the reason the upload stopped) goes with the text. Deleting the
    // picture deletes this site: nothing follows.
    if (fImage->GetRefCount() > 0 && fBody->GetPane()) fBody->GetPane()->DeleteImage(fImage);
}
