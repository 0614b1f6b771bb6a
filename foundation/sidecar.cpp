// AppleDouble sidecars: the resource fork and the Finder information of a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/byteorder.h"
#include "foundation/sidecar.h"

namespace {


bool PReadAll(int fd, void* buf, size_t n, off_t pos) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n) {
        ssize_t r = pread(fd, p, n, pos);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        pos += r;
    }
    return true;
}
bool PWriteAll(int fd, const void* buf, size_t n, off_t pos) {
    auto* p = static_cast<const uint8_t*>(buf);
    while (n) {
        ssize_t r = pwrite(fd, p, n, pos);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        pos += r;
    }
    return true;
}

}  // namespace

std::string QvSidecarPath(const std::string& nativeFile) {
    if (nativeFile.empty() || nativeFile.back() == '/') return {};
    size_t cut = nativeFile.rfind('/');
    if (cut == std::string::npos) return "._" + nativeFile;
    return nativeFile.substr(0, cut + 1) + "._" + nativeFile.substr(cut + 1);
}

bool QvIsSidecarName(const char* name) { return name && name[0] == '.' && name[1] == '_'; }

tFileErrors QvParseSidecarFd(int fd, QvSidecarInfo& info) {
    info = QvSidecarInfo{};
    struct stat st {};
    if (fstat(fd, &st) != 0) return kFileReadError;
    uint8_t head[kADHeaderSize];
    if (st.st_size < static_cast<off_t>(kADHeaderSize) || !PReadAll(fd, head, sizeof head, 0)) return kFileBadData;
    if (GetBE32(head) != kAppleDoubleMagic) return kFileBadData;
    uint16_t n = GetBE16(head + 24);
    if (n > 64 || st.st_size < static_cast<off_t>(kADHeaderSize + 12u * n)) return kFileBadData;
    uint8_t entries[64 * 12];
    if (n && !PReadAll(fd, entries, 12u * n, kADHeaderSize)) return kFileBadData;
    info.present = true;
    bool haveFork = false;
    uint64_t maxEnd = 0;
    for (uint16_t i = 0; i < n; ++i) {
        uint32_t id = GetBE32(entries + 12 * i), off = GetBE32(entries + 12 * i + 4), len = GetBE32(entries + 12 * i + 8);
        uint64_t end = static_cast<uint64_t>(off) + len;
        if (end > static_cast<uint64_t>(st.st_size)) return kFileBadData;
        if (end > maxEnd && id != kADEntryResourceFork) maxEnd = end;
        if (id == kADEntryFinderInfo && len >= 8) {
            uint8_t fi[8];
            if (!PReadAll(fd, fi, 8, off)) return kFileBadData;
            info.type = GetBE32(fi);
            info.creator = GetBE32(fi + 4);
        } else if (id == kADEntryResourceFork) {
            haveFork = true;
            info.resOffset = off;
            info.resLength = len;
        }
    }
    if (haveFork) {
        // The fork can grow in place only when nothing follows it.
        info.resLast = maxEnd <= info.resOffset && static_cast<uint64_t>(info.resOffset) + info.resLength ==
                                                       static_cast<uint64_t>(st.st_size);
    }
    return kFileNoErr;
}

tFileErrors QvReadSidecar(const std::string& nativeFile, QvSidecarInfo& info) {
    info = QvSidecarInfo{};
    std::string side = QvSidecarPath(nativeFile);
    if (side.empty()) return kFileNoErr;
    int fd = ::open(side.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kFileNoErr : kFileReadError;
    tFileErrors e = QvParseSidecarFd(fd, info);
    ::close(fd);
    return e;
}

// Writes a fresh canonical sidecar header into fd (Finder info, empty resource fork).
bool QvWriteFreshSidecar(int fd, TQOSType type, TQOSType creator, const uint8_t* fork, uint32_t forkLen) {
    uint8_t buf[kADResForkOffset] = {};
    PutBE32(buf, kAppleDoubleMagic);
    PutBE32(buf + 4, kAppleDoubleVersion);
    buf[24] = 0;
    buf[25] = 2;
    PutBE32(buf + 26, kADEntryFinderInfo);
    PutBE32(buf + 30, kADFinderInfoOffset);
    PutBE32(buf + 34, kADFinderInfoSize);
    PutBE32(buf + 38, kADEntryResourceFork);
    PutBE32(buf + 42, kADResForkOffset);
    PutBE32(buf + 46, forkLen);
    PutBE32(buf + kADFinderInfoOffset, type);
    PutBE32(buf + kADFinderInfoOffset + 4, creator);
    if (ftruncate(fd, 0) != 0) return false;
    if (!PWriteAll(fd, buf, sizeof buf, 0)) return false;
    if (forkLen && !PWriteAll(fd, fork, forkLen, kADResForkOffset)) return false;
    return true;
}

bool QvSetSidecarForkLength(int fd, uint32_t length) {
    uint8_t b[4];
    PutBE32(b, length);
    return PWriteAll(fd, b, 4, kADHeaderSize + 12 + 8);
}

tFileErrors QvCanonicalizeSidecarFd(int fd, QvSidecarInfo& info) {
    // Rewrites a sidecar in the layout written here, keeping type, creator and fork.
    tFileErrors e = QvParseSidecarFd(fd, info);
    if (e) return e;
    if (info.resOffset == kADResForkOffset && info.resLast) {
        // Already canonical when the fork descriptor is the second entry.
        uint8_t d[12];
        if (PReadAll(fd, d, 12, kADHeaderSize + 12) && GetBE32(d) == kADEntryResourceFork &&
            GetBE32(d + 4) == kADResForkOffset)
            return kFileNoErr;
    }
    std::string fork(info.resLength, '\0');
    if (info.resLength && !PReadAll(fd, fork.data(), info.resLength, info.resOffset)) return kFileReadError;
    if (!QvWriteFreshSidecar(fd, info.type, info.creator, reinterpret_cast<const uint8_t*>(fork.data()),
                             info.resLength))
        return kFileWriteError;
    return QvParseSidecarFd(fd, info);
}

tFileErrors QvSetTypeCreator(const std::string& nativeFile, TQOSType type, TQOSType creator) {
    std::string side = QvSidecarPath(nativeFile);
    if (side.empty()) return kFileBadPath;
    struct stat st {};
    if (stat(nativeFile.c_str(), &st) != 0) return kFileNotFound;
    int fd = ::open(side.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return kFileWriteError;
    QvSidecarInfo info;
    tFileErrors e = kFileNoErr;
    struct stat sst {};
    fstat(fd, &sst);
    if (sst.st_size == 0) {
        if (!QvWriteFreshSidecar(fd, type, creator, nullptr, 0)) e = kFileWriteError;
    } else {
        e = QvCanonicalizeSidecarFd(fd, info);
        if (!e) {
            uint8_t b[8];
            PutBE32(b, type);
            PutBE32(b + 4, creator);
            if (!PWriteAll(fd, b, 8, kADFinderInfoOffset)) e = kFileWriteError;
        }
    }
    ::close(fd);
    return e;
}
