/*
 * Links a picture in a body to the message's attachment of the same name, looked up anew at each
 * call. Viewing and saving use the picture's own data first and fall back on a download by the
 * message. An upload runs through a transfer hook that reports to fUploadSite; the site is owned
 * here, and its link tells whether the upload is still running, which is also the way to stop it.
 */
#include "objects/attachedimage.h"

#include <string>

#include "client/connobject.h"
#include "client/qvapp.h"
#include "client/transferhooks.h"

#include "foundation/handles.h"
#include "objects/body.h"
#include "objects/imageuploadsite.h"
#include "objects/message.h"

namespace {

// An image without a name gives an empty string, which GetAttachIndex and AttachImage treat as
// having no attachment name.
std::string NameOf(const CDocImage& image) { return image.AttachName().value_or(std::string()); }

}  // namespace

CDocAttachedImage::CDocAttachedImage(CBody* body) : fBody(body) {}

// The site tells a running upload that the picture is gone.
CDocAttachedImage::~CDocAttachedImage() = default;

int32_t CDocAttachedImage::GetAttachIndex() const {
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    const std::string name = NameOf(*this);
    if (!message || name.empty()) return -1;
    return message->GetEmbeddedAttachmentIndexByName(name, false, nullptr, nullptr);
}

uint32_t CDocAttachedImage::GetAttachedImageLen() const {
    const uint32_t stored = CDocImage::GetAttachedImageLen();
    if (stored > 0) return stored;
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    int32_t size = 0;
    if (message && message->GetEmbeddedAttachmentIndexByName(NameOf(*this), false, nullptr, &size) >= 0 && size > 0)
        return static_cast<uint32_t>(size);
    // "None" comes back as 0xFFFFFFFF, so a caller must test for it before using the result as a
    // length.
    return static_cast<uint32_t>(-1);
}

int32_t CDocAttachedImage::GetIconID() const {
    const int32_t own = CDocImage::GetIconID();
    if (GetViewState() == kViewDownloading) return own;
    const int32_t index = GetAttachIndex();
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    if (index < 0 || !message) return own;
    // The index found by name counts in the same list that GetAttachments returns; the negative
    // "not found" was sorted out above.
    const int16_t icon = message->GetAttachments()[static_cast<size_t>(index)].fEntry.icon;
    return icon > 0 ? icon : own;
}

int CDocAttachedImage::View() {
    if (HasDecodedImage()) return CDocImage::View();
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    if (message) message->SaveEmbeddedAttachmentByName(NameOf(*this), true);
    return 0;
}

int CDocAttachedImage::Save(CFile* file, int launch) {
    TQHandle data = 0;
    // GetData only tests here whether data are at hand, and its handle is disposed before the base
    // class saves. With a decoded picture it is not called at all and the handle stays 0.
    if (HasDecodedImage() || GetData(&data, nullptr, nullptr) == 0) {
        if (data) TQDispose(&data);
        return CDocImage::Save(file, launch);
    }
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    if (message) message->SaveEmbeddedAttachmentByName(NameOf(*this), launch != 0);
    return 0;
}

int CDocAttachedImage::AttachImage() {
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    const std::string name = NameOf(*this);
    auto upload = TransferHooks().uploadAttachmentFromMemory;
    // A running upload refuses a second one, because setting a new fUploadSite would destroy the
    // site the first still reports to.
    if (!message || !message->IsEditable() || name.empty() || !upload || IsUploading()) return -1;
    TQHandle data = 0;
    if (GetData(&data, nullptr, nullptr) != 0 || !data) return -1;
    // An empty block counts as no data; nothing has taken the handle over yet, so it is disposed
    // here.
    if (TQGetHandleSize(data) == 0) {
        TQDispose(&data);
        return -1;
    }
    fUploadSite = std::make_unique<CBodyImageUploadSite>(fBody, this);
    const int e = upload(message->GetCQVConnObj(), message->GetObjID(), name, &data, fUploadSite.get());
    // The transfer took the bytes over when it started.
    if (data) TQDispose(&data);
    // A failed start leaves no site behind, so IsUploading is false and a later attempt is
    // possible.
    if (e) fUploadSite.reset();
    return e;
}

void CDocAttachedImage::AbortAttachImage() {
    if (IsUploading()) fUploadSite->Link()->StopUpload();
}

bool CDocAttachedImage::IsUploading() const { return fUploadSite && fUploadSite->Link(); }
