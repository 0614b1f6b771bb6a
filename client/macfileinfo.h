// The file information that travels with a transferred file (58 bytes: type,
// creator, flags, a name of at most 31 characters in the server's charset, the
// two fork lengths and the two dates), and the upload requests that carry it.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "link/records.h"

inline constexpr int kMacFileInfoSize = 58;
inline constexpr int kMacFileNameMax = 31;

// In memory the record is kept as the link leaves it: host byte order, the
// fields at their wire offsets.
struct tMacFileInfo {
    TQOSType type = 0;
    TQOSType creator = 0;
    uint16_t flags = 0;
    unsigned char name[32] = {};  // length-prefixed, at most 31 characters
    uint32_t dataLength = 0;
    uint32_t resourceLength = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
};

// Reads the record from its 58 bytes (host order); the name is cut to 31.
void ReadMacFileInfo(const uint8_t* bytes, tMacFileInfo* info);
// Writes the record's 58 bytes (host order).
void WriteMacFileInfo(const tMacFileInfo& info, uint8_t* bytes);

// Servers from this version on take the newer upload record.
inline constexpr int kUploadRecordVersion = 1627;
// Servers above this version answer an upload with where to resume it.
inline constexpr int kUploadResumeVersion = 1900;

// The record of request 21 (a file into a container) or 27 (an attachment):
// for servers of kUploadRecordVersion and above, 0 the options, 2 the
// container, 4 the row or attachment index (-1 a new attachment), 6 the file's
// information; older servers take the information's first 50 bytes at 2, the
// container at 52 and -1 at 54.
tReqData MakeUploadRequest(int serverVersion, int16_t options, int16_t containerID, int16_t index,
                           const tMacFileInfo& info);
