// AppleDouble sidecars: the Mac type, creator and resource fork of a file kept
// beside it, read and written with plain POSIX calls. The resource files of the
// foundation and the disk files of the file library share them.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/cfile.h"

// The sidecar of "dir/name" is "dir/._name". Layout written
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
// True when the file at sidePath is an AppleDouble sidecar (a valid header); a
// "._name" file that is not one belongs to someone else and is left alone.
bool QvIsSidecarFile(const std::string& sidePath);
// Removes the sidecar of nativeFile when there is one (see QvIsSidecarFile).
void QvRemoveSidecar(const std::string& nativeFile);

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
// Starts a new sidecar for nativeFile in the empty file fd, for a resource fork
// written anew: every other entry of the existing sidecar is kept (a fresh header
// when there is none or it is not AppleDouble) and the fork, empty, is the last
// entry. *forkOffset is where the fork starts, *lengthField where its length is.
tFileErrors QvBeginSidecarRewrite(int fd, const std::string& nativeFile, uint32_t* forkOffset, uint32_t* lengthField);
// Sets the Mac type and creator of a native file (making the sidecar when needed).
tFileErrors QvSetTypeCreator(const std::string& nativeFile, TQOSType type, TQOSType creator);

// Used by the disk-file modules on an open sidecar descriptor.
tFileErrors QvParseSidecarFd(int fd, QvSidecarInfo& info);
bool QvWriteFreshSidecar(int fd, TQOSType type, TQOSType creator, const uint8_t* fork, uint32_t forkLen);
bool QvSetSidecarForkLength(int fd, uint32_t length);
// Moves the resource fork to the end of a sidecar (it can then grow in place),
// keeping every other entry; fills info with the result.
tFileErrors QvCanonicalizeSidecarFd(int fd, QvSidecarInfo& info);
