#include "client/macfileinfo.h"

#include <algorithm>
#include <cstring>

#include "client/hostorder.h"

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

tReqData MakeUploadRequest(int serverVersion, int16_t options, int16_t containerID, int16_t index,
                           const tMacFileInfo& info) {
    constexpr int kOldRecordInfoBytes = 50;
    tReqData record{};
    uint8_t bytes[kMacFileInfoSize];
    WriteMacFileInfo(info, bytes);
    if (serverVersion >= kUploadRecordVersion) {
        HostPut16(record.bytes, options);
        HostPut16(record.bytes + 2, containerID);
        HostPut16(record.bytes + 4, index);
        std::memcpy(record.bytes + 6, bytes, kMacFileInfoSize);
    } else {
        std::memcpy(record.bytes + 2, bytes, kOldRecordInfoBytes);
        HostPut16(record.bytes + 52, containerID);
        HostPut16(record.bytes + 54, -1);
    }
    return record;
}
