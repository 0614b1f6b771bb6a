#include "objects/attachedimage.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/connobject.h"
#include "client/qvapp.h"
#include "client/transferhooks.h"
#include "platform/locations.h"

#include "foundation/handles.h"
#include "objects/body.h"
#include "objects/message.h"

namespace {

std::string NameOf(const CDocImage& image) { return image.AttachName().value_or(std::string()); }

}  // namespace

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
    return static_cast<uint32_t>(-1);
}

int32_t CDocAttachedImage::GetIconID() const {
    const int32_t own = CDocImage::GetIconID();
    if (GetViewState() == kViewDownloading) return own;
    const int32_t index = GetAttachIndex();
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    if (index < 0 || !message) return own;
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
    if (HasDecodedImage() || GetData(&data, nullptr, nullptr) == 0) {
        if (data) TQDispose(&data);
        return CDocImage::Save(file, launch);
    }
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    if (message) message->SaveEmbeddedAttachmentByName(NameOf(*this), launch != 0);
    return 0;
}

std::string CDocAttachedImage::StagingFolder() {
    const std::string temp = QvTempFolder();
    if (temp.empty()) return {};
    std::error_code e;
    const std::filesystem::path folder = std::filesystem::path(temp) / kClientTempFolder;
    std::filesystem::create_directories(folder, e);
    // Folders of uploads that ended are empty by now.
    for (const auto& entry : std::filesystem::directory_iterator(folder, e))
        if (entry.is_directory(e) && entry.path().filename().string().rfind("picture-", 0) == 0)
            std::filesystem::remove(entry.path(), e);
    std::string made = (folder / "picture-XXXXXX").string();
    if (!mkdtemp(made.data())) return {};
    return made;
}

int CDocAttachedImage::AttachImage() {
    CMessage* message = fBody ? fBody->GetMessage() : nullptr;
    const std::string name = NameOf(*this);
    auto upload = TransferHooks().uploadAttachment;
    if (!message || !message->IsEditable() || name.empty() || !upload) return -1;
    TQHandle data = 0;
    if (GetData(&data, nullptr, nullptr) != 0 || !data) return -1;
    const auto* bytes = static_cast<const char*>(TQLock(data, nullptr));
    const std::string content(bytes, TQGetHandleSize(data));
    TQUnLock(data, 0);
    TQDispose(&data);
    if (content.empty()) return -1;
    // The name is one path component: it cannot leave the staging folder.
    const std::filesystem::path leaf = std::filesystem::path(name).filename();
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.string() != name) return -1;
    const std::string folder = StagingFolder();
    if (folder.empty()) return -1;
    const std::string path = (std::filesystem::path(folder) / leaf).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) return -1;
    }
    const int e = upload(message->GetCQVConnObj(), message->GetObjID(), path, true);
    if (e) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return e;
}
