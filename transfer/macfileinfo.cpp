#include "transfer/macfileinfo.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/sidecar.h"
#include "platform/paths.h"
#include "transfer/xfrnames.h"

namespace {

template <class T>
T Take(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void Put(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

void ReadMacFileInfo(const uint8_t* b, tMacFileInfo* info) {
    info->type = Take<uint32_t>(b);
    info->creator = Take<uint32_t>(b + 4);
    info->flags = Take<uint16_t>(b + 8);
    const int n = std::min<int>(b[10], kMacFileNameMax);
    std::memset(info->name, 0, sizeof info->name);
    info->name[0] = static_cast<unsigned char>(n);
    std::memcpy(info->name + 1, b + 11, static_cast<size_t>(n));
    info->dataLength = Take<uint32_t>(b + 42);
    info->resourceLength = Take<uint32_t>(b + 46);
    info->created = Take<uint32_t>(b + 50);
    info->modified = Take<uint32_t>(b + 54);
}

void WriteMacFileInfo(const tMacFileInfo& info, uint8_t* b) {
    std::memset(b, 0, kMacFileInfoSize);
    Put(b, info.type);
    Put(b + 4, info.creator);
    Put(b + 8, info.flags);
    const int n = std::min<int>(info.name[0], kMacFileNameMax);
    b[10] = static_cast<uint8_t>(n);
    std::memcpy(b + 11, info.name + 1, static_cast<size_t>(n));
    Put(b + 42, info.dataLength);
    Put(b + 46, info.resourceLength);
    Put(b + 50, info.created);
    Put(b + 54, info.modified);
}

void MacFileInfoToGenericFileInfo(const tMacFileInfo& mac, tGenericFileInfo* g) {
    std::memset(g, 0, sizeof *g);
    g->type = mac.type;
    g->creator = mac.creator;
    g->flags = mac.flags;
    const int n = std::min<int>(mac.name[0], 63);
    g->name[0] = static_cast<unsigned char>(n);
    std::memcpy(g->name + 1, mac.name + 1, static_cast<size_t>(n));
    g->dataLength = mac.dataLength;
    g->resourceLength = mac.resourceLength;
    g->created = mac.created;
    g->modified = mac.modified;
}

void GenericFileInfoToMacFileInfo(const tGenericFileInfo& g, tMacFileInfo* mac) {
    *mac = tMacFileInfo{};
    mac->type = g.type;
    mac->creator = g.creator;
    mac->flags = g.flags;
    TruncateFileNameWithSuffixPreserve(mac->name, g.name, kMacFileNameMax);
    mac->dataLength = g.dataLength;
    mac->resourceLength = g.resourceLength;
    mac->created = g.created;
    mac->modified = g.modified;
}

bool IsPartialFileInfo(const tGenericFileInfo& info) {
    return info.type == kPartialFileType || info.modified == kPartialFileDate;
}

tFileErrors ReadFullFileInfo(CFile* file, tGenericFileInfo* info) {
    if (!file) return kFileNotFound;
    return file->GetFileInfo(info, kFindWithAFPInfo);
}

tFileErrors WriteTypeCreatorAndDates(CFile* file, const tGenericFileInfo& info) {
    if (!file) return kFileNotFound;
    if (file->ObjType() & kFileKindDisk) {
        char winPath[300];
        std::string native;
        if (tFileErrors e = file->GetPath(winPath, sizeof winPath - 1)) return e;
        if (!QvPathToNative(winPath, native)) return kFileBadPath;
        if (tFileErrors e = QvSetTypeCreator(native, info.type, info.creator)) return e;
    }
    return file->SetFileInfo(&info);
}

tFileErrors MarkFileAsPartial(CFile* file) {
    if (!file) return kFileNotFound;
    tGenericFileInfo info{};
    if (tFileErrors e = ReadFullFileInfo(file, &info)) return e;
    info.type = kPartialFileType;
    info.creator = kPartialFileCreator;
    info.created = kPartialFileDate;
    info.modified = kPartialFileDate;
    return WriteTypeCreatorAndDates(file, info);
}
