/*
 * Converts file information between the transfer record and the file library's record, and reads
 * and writes the marker of an incomplete download. MarkFileAsPartial reads the full information,
 * changes four items and hands it to WriteTypeCreatorAndDates, while IsPartialFileInfo recognises
 * the result later.
 */
#include "transfer/macfileinfo.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/sidecar.h"
#include "platform/paths.h"
#include "transfer/xfrnames.h"

void MacFileInfoToGenericFileInfo(const tMacFileInfo& mac, tGenericFileInfo* g) {
    std::memset(g, 0, sizeof *g);
    g->type = mac.type;
    g->creator = mac.creator;
    g->flags = mac.flags;
    // The length byte is rewritten with the limited count, so it matches the bytes copied.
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
    // The round trip can lose part of a name: one of 50 characters fits the generic record but
    // comes back as 31.
    TruncateFileNameWithSuffixPreserve(mac->name, g.name, kMacFileNameMax);
    mac->dataLength = g.dataLength;
    mac->resourceLength = g.resourceLength;
    mac->created = g.created;
    mac->modified = g.modified;
}

bool IsPartialFileInfo(const tGenericFileInfo& info) {
    // Either sign is enough, so a file whose type has changed still counts as partial while its
    // modification date is the marker's. The creator and creation date are not looked at.
    return info.type == kPartialFileType || info.modified == kPartialFileDate;
}

tFileErrors ReadFullFileInfo(CFile* file, tGenericFileInfo* info) {
    if (!file) return kFileNotFound;
    return file->GetFileInfo(info, kFindWithAFPInfo);
}

tFileErrors WriteTypeCreatorAndDates(CFile* file, const tGenericFileInfo& info) {
    if (!file) return kFileNotFound;
    // For a disk file, type and creator are stored separately under its native path; other kinds
    // go straight to SetFileInfo. An error here returns early, leaving the dates unwritten.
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
