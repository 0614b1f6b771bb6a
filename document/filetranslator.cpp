/*
 * Exports the exchange's sole picture in one of three forms: a file information record, the plain
 * file contents, or a file the caller has already prepared. Each export first gathers the picture,
 * its bytes as a file would hold them, and its Mac type and creator, and only then branches on the
 * requested form. A prepared file is taken over before any of that, so every later way out has to
 * dispose of it.
 */
#include "document/filetranslator.h"

#include <cstring>
#include <vector>

#include "document/docexchange.h"
#include "document/doctypes.h"
#include "document/picturetranslator.h"
#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "framework/exchange/parcel.h"
#include "framework/graphics/graphicsconv.h"

namespace {

constexpr TQOSType kCreatorOgle = 0x6F676C65;  // 'ogle'
constexpr size_t kNameField = 64;               // length byte and 63 bytes

// The picture's bytes as a file holds them: PICT and DIB data get their file
// header.
bool FileBytes(const tSolePicture& picture, std::vector<uint8_t>* out) {
    const int32_t type = picture.object.dataType;
    if (type != dtMacPICT && type != dtMSWDIB) {
        *out = picture.data;
        return true;
    }
    TQHandle h = 0;
    // The header is generated on a handle copy, so the picture's own data stays as it was.
    if (TQPtrToHandle(picture.data.data(), &h, uint32_t(picture.data.size())) != 0) return false;
    bool ok = GenerateOrStripPlatformNativeImageHeader(h, type, 1) == 0;
    if (ok) {
        uint8_t state = 0;
        const auto* p = static_cast<const uint8_t*>(TQLock(h, &state));
        ok = p != nullptr;
        // The size is asked for after the header call, because the handle may no longer have the
        // length of the picture data.
        if (ok) out->assign(p, p + TQGetHandleSize(h));
        TQUnLock(h, state);
    }
    TQDispose(&h);
    return ok;
}

// Mac type and creator of the picture's file: pictures of the four picture types
// by their data type, anything else by the name's suffix.
void TypeAndCreator(const tSolePicture& picture, TQOSType* type, TQOSType* creator) {
    if (IsPictureDropType(picture.object.dataType)) {
        *type = DocDropTypeCode(picture.object.dataType);
        *creator = kCreatorOgle;
        return;
    }
    *type = 0;
    *creator = 0;
    TQGetCreatorAndFileType(picture.attachName.c_str(), creator, type);
}

int PutBytes(TQHandle handle, const void* bytes, size_t length) {
    if (TQSetHandleSize(handle, uint32_t(length)) != 0) return 0;
    // Empty content counts as written once the handle is resized, without needing a pointer to
    // lock.
    if (length == 0) return 1;
    uint8_t state = 0;
    void* p = TQLock(handle, &state);
    if (!p) return 0;
    std::memcpy(p, bytes, length);
    TQUnLock(handle, state);
    return 1;
}

template <class T>
void Append(std::vector<uint8_t>& out, T value) {
    // Copies the value as it lies in memory, so 0x1234 becomes 34 12 on a little-endian processor.
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

}  // namespace

int CFileTranslator::CanExport(int32_t type) {
    return type == dtGenericFileInfo || type == dtCreateCFile || type == dtFileContents;
}

int CFileTranslator::Export(TQHandle handle, int32_t type, uint16_t) {
    if (!handle || !CanExport(type)) return 0;
    // The handle names the caller's file by its 4-byte token; the file is ours
    // to dispose of from here on.
    CFile* file = nullptr;
    if (type == dtCreateCFile) {
        file = TakeParcelFile(ParcelFileRefOf(handle));
        if (!file) return 0;
    }
    tSolePicture picture;
    std::vector<uint8_t> bytes;
    // The order matters: without an exchange no picture is looked up, and without a picture no
    // bytes are made.
    const bool have = exchange && GetSolePicture(exchange, true, &picture) && FileBytes(picture, &bytes);
    if (!have) {
        if (file) file->Dispose();
        return 0;
    }
    TQOSType fileType = 0, creator = 0;
    TypeAndCreator(picture, &fileType, &creator);

    switch (type) {
    case dtGenericFileInfo: {
        std::vector<uint8_t> info;
        Append(info, fileType);
        Append(info, creator);
        Append(info, uint16_t(0));
        uint8_t name[kNameField] = {};
        // Leaves room for the length byte: a name of 70 bytes is cut to 63, a shorter one is
        // padded with zeros.
        const size_t n = std::min(picture.attachName.size(), kNameField - 1);
        name[0] = uint8_t(n);
        std::memcpy(name + 1, picture.attachName.data(), n);
        info.insert(info.end(), name, name + kNameField);
        // The record comes to 90 bytes: 10 for type, creator and flags, 64 for the name and 16 for
        // these four values.
        Append(info, uint32_t(bytes.size()));
        Append(info, uint32_t(0));
        Append(info, uint32_t(0));
        Append(info, uint32_t(0));
        return PutBytes(handle, info.data(), info.size());
    }
    case dtFileContents: return PutBytes(handle, bytes.data(), bytes.size());
    case dtCreateCFile: {
        bool ok = file->Open(fsWrite, shareDenyAll) == 0;
        if (ok) {
            ok = file->Write(bytes.data(), LONG(bytes.size())) == 0;
            file->Close();
        }
        // The type and creator are set only after the data is written and the file closed. Failing
        // to read or set them does not fail the export.
        if (ok) {
            tGenericFileInfo info{};
            if (file->GetFileInfo(&info, 0) == 0) {
                info.type = fileType;
                info.creator = creator;
                file->SetFileInfo(&info);
            }
        }
        file->Dispose();
        return ok ? 1 : 0;
    }
    default: return 0;
    }
}
