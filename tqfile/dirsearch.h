// Directory search, the Mac file information (type, creator, resource-fork size)
// kept in AppleDouble sidecars, and the translation of system error codes into
// file-library codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"
#include "tqfile/cfile.h"

struct WIN32_FIND_DATAA;

// Search handles are the worker's search handles; -1 when none is open.
tFileErrors TQFindFirst(const char* pattern, int async, HANDLE* handleOut, tFindResultsC* record,
                        unsigned long flags);
tFileErrors TQFindNext(HANDLE* handle, tFindResultsC* record, int async);
tFileErrors TQFindClose(HANDLE* handle, int async);
tFileErrors TQFindOneOnly(const char* path, tFindResultsC* record, int async);
tFileErrors TQFindEx(const char* path, tFindResultsC* record, int async);
tFileErrors TQFindEx(ConstStringPtr path, tFindResults* record, int async);
DWORD TQGetFileTime(const char* path, int async);
void ConvertFindData(const WIN32_FIND_DATAA* data, tFindResultsC* record);
unsigned long ConvertFlags(unsigned long attributes);

// Type, creator and resource size of a file (0 each and no error when it has none).
tFileErrors _TQGetAFPInfo(const char* path, unsigned long* resSize, long* type, long* creator);
tFileErrors ReadAFPInfo(const char* path, long* type, long* creator);
tFileErrors GetResSize(const char* path, unsigned long* size);
tFileErrors TQGetAFPInfo(const char* path, unsigned long* resSize, long* type, long* creator, int async);

tFileErrors TranslateNativeError(unsigned long code);

// ---------------------------------------------------------------------------
// AppleDouble sidecars. The sidecar of "dir/name" is "dir/._name". Layout written
// here (all big-endian): magic 0x00051607, version 0x00020000, 16 filler bytes,
// entry count 2; entries {id, offset, length}: 9 Finder information (32 bytes:
// type, creator, Finder flags ...), then 2 resource fork, which is last so that it
// can grow in place. Sidecars written by others are read with their own entries.

inline constexpr uint32_t kAppleDoubleMagic = 0x00051607;
inline constexpr uint32_t kAppleDoubleVersion = 0x00020000;
inline constexpr uint32_t kADEntryResourceFork = 2;
inline constexpr uint32_t kADEntryFinderInfo = 9;
inline constexpr uint32_t kADHeaderSize = 26;
inline constexpr uint32_t kADFinderInfoOffset = 50;  // 26 + 2 * 12
inline constexpr uint32_t kADFinderInfoSize = 32;
inline constexpr uint32_t kADResForkOffset = 82;

// The native sidecar path of a native file path ("" for a path ending in '/').
std::string QvSidecarPath(const std::string& nativeFile);
// True for a native name that is itself a sidecar ("._" prefix).
bool QvIsSidecarName(const char* name);

struct QvSidecarInfo {
    bool present = false;
    TQOSType type = 0;
    TQOSType creator = 0;
    uint32_t resOffset = 0;
    uint32_t resLength = 0;
    bool resLast = false;  // the fork runs to the end of the sidecar (can grow in place)
};
// Reads the header of the sidecar of a native file. 0 with present=false when there
// is none; 4118 when the file is not a valid AppleDouble file.
tFileErrors QvReadSidecar(const std::string& nativeFile, QvSidecarInfo& info);
// Sets the Mac type and creator of a native file (making the sidecar when needed).
tFileErrors QvSetTypeCreator(const std::string& nativeFile, TQOSType type, TQOSType creator);
