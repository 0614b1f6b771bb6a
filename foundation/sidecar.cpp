// AppleDouble sidecars: the resource fork and the Finder information of a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byteorder.h"
#include "foundation/sidecar.h"

namespace {

// Succeeds only when all n bytes were read; reaching the end of the file early is a failure. pread
// takes the position as an argument, so the descriptor's own file offset stays as it was.
bool PReadAll(int fd, void* buf, size_t n, off_t pos) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n) {
        ssize_t r = pread(fd, p, n, pos);
        // A signal interrupted the call before any data moved, so the same piece is tried again.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        pos += r;
    }
    return true;
}
// The counterpart of PReadAll: a short write goes on with the rest, and false may leave part of
// the data written.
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

// "/a/b.txt" gives "/a/._b.txt" and "b.txt" gives "._b.txt". An empty path or one ending in a
// slash names no file and gives an empty string, which callers must test for.
std::string QvSidecarPath(const std::string& nativeFile) {
    if (nativeFile.empty() || nativeFile.back() == '/') return {};
    size_t cut = nativeFile.rfind('/');
    if (cut == std::string::npos) return "._" + nativeFile;
    return nativeFile.substr(0, cut + 1) + "._" + nativeFile.substr(cut + 1);
}

// Expects the last path component alone, and judges by the prefix only; QvIsSidecarFile looks at
// the content.
bool QvIsSidecarName(const char* name) { return name && name[0] == '.' && name[1] == '_'; }

tFileErrors QvParseSidecarFd(int fd, QvSidecarInfo& info) {
    info = QvSidecarInfo{};
    struct stat st {};
    if (fstat(fd, &st) != 0) return kFileReadError;
    uint8_t head[kADHeaderSize];
    if (st.st_size < static_cast<off_t>(kADHeaderSize) || !PReadAll(fd, head, sizeof head, 0)) return kFileBadData;
    if (GetBE32(head) != kAppleDoubleMagic) return kFileBadData;
    uint16_t n = GetBE16(head + 24);
    // The limit of 64 matches the entries buffer below, and the file must be long enough for the
    // whole table at 12 bytes an entry.
    if (n > 64 || st.st_size < static_cast<off_t>(kADHeaderSize + 12u * n)) return kFileBadData;
    uint8_t entries[64 * 12];
    if (n && !PReadAll(fd, entries, 12u * n, kADHeaderSize)) return kFileBadData;
    // Set before the entries are checked, so on an error info may be partly filled and callers
    // must go by the result.
    info.present = true;
    bool haveFork = false;
    uint64_t maxEnd = 0;
    for (uint16_t i = 0; i < n; ++i) {
        uint32_t id = GetBE32(entries + 12 * i), off = GetBE32(entries + 12 * i + 4), len = GetBE32(entries + 12 * i + 8);
        // Added in 64 bits, since two 32-bit values could wrap around and slip past the size
        // check.
        uint64_t end = static_cast<uint64_t>(off) + len;
        if (end > static_cast<uint64_t>(st.st_size)) return kFileBadData;
        if (end > maxEnd && id != kADEntryResourceFork) maxEnd = end;
        // Type and creator are the first 8 bytes of the Finder information; a shorter entry is
        // passed over.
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
    // A missing sidecar is the normal case of a file without a resource fork, so it is no error
    // and info keeps its defaults. Other failures, such as a symbolic link refused by O_NOFOLLOW,
    // are reported.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kFileNoErr : kFileReadError;
    tFileErrors e = QvParseSidecarFd(fd, info);
    ::close(fd);
    return e;
}

// Writes a fresh canonical sidecar header into fd (Finder info, empty resource fork).
bool QvWriteFreshSidecar(int fd, TQOSType type, TQOSType creator, const uint8_t* fork, uint32_t forkLen) {
    // Starts zeroed, so the header's filler and the Finder information after the creator need no
    // writing.
    uint8_t buf[kADResForkOffset] = {};
    PutBE32(buf, kAppleDoubleMagic);
    PutBE32(buf + 4, kAppleDoubleVersion);
    buf[24] = 0;
    // The big-endian entry count in bytes 24 and 25. The two 12-byte table slots follow at 26 and
    // 38, each holding id, offset and length.
    buf[25] = 2;
    PutBE32(buf + 26, kADEntryFinderInfo);
    PutBE32(buf + 30, kADFinderInfoOffset);
    PutBE32(buf + 34, kADFinderInfoSize);
    PutBE32(buf + 38, kADEntryResourceFork);
    PutBE32(buf + 42, kADResForkOffset);
    PutBE32(buf + 46, forkLen);
    PutBE32(buf + kADFinderInfoOffset, type);
    PutBE32(buf + kADFinderInfoOffset + 4, creator);
    // The old content goes first, so a fork taken from this same file must already be in memory.
    if (ftruncate(fd, 0) != 0) return false;
    if (!PWriteAll(fd, buf, sizeof buf, 0)) return false;
    if (forkLen && !PWriteAll(fd, fork, forkLen, kADResForkOffset)) return false;
    return true;
}

namespace {

bool ForkLastPrefix(int in, std::string& out, uint32_t* forkOffset, uint32_t* lengthField);

// Where entry `id` of the sidecar in fd is described (its table slot), 0 when absent.
off_t EntrySlot(int fd, uint32_t id) {
    uint8_t head[kADHeaderSize];
    uint8_t entries[64 * 12];
    if (!PReadAll(fd, head, sizeof head, 0)) return 0;
    // Zero can stand for an absent entry because table slots start behind the header. A failed
    // read gives zero too, so callers can't tell the two apart.
    const uint16_t n = GetBE16(head + 24);
    if (n > 64 || (n && !PReadAll(fd, entries, 12u * n, kADHeaderSize))) return 0;
    for (uint16_t i = 0; i < n; ++i)
        if (GetBE32(entries + 12 * i) == id) return kADHeaderSize + 12 * i;
    return 0;
}

}  // namespace

bool QvSetSidecarForkLength(int fd, uint32_t length) {
    const off_t slot = EntrySlot(fd, kADEntryResourceFork);
    if (!slot) return false;
    uint8_t b[4];
    PutBE32(b, length);
    // The length is the third field of the slot, 8 bytes in. The fork's data and offset are not
    // touched here.
    return PWriteAll(fd, b, 4, slot + 8);
}

tFileErrors QvCanonicalizeSidecarFd(int fd, QvSidecarInfo& info) {
    // Puts the resource fork last, keeping every other entry (type, creator and
    // whatever another program stored).
    tFileErrors e = QvParseSidecarFd(fd, info);
    if (e) return e;
    // Nothing follows the fork, so the file is left as it is.
    if (info.resLast) return kFileNoErr;
    // The fork and the prefix are both read completely before the file is truncated below, as they
    // come from the same descriptor.
    std::string fork(info.resLength, '\0');
    if (info.resLength && !PReadAll(fd, fork.data(), info.resLength, info.resOffset)) return kFileReadError;
    std::string prefix;
    uint32_t forkOffset = 0, lengthField = 0;
    if (!ForkLastPrefix(fd, prefix, &forkOffset, &lengthField)) return kFileReadError;
    // ForkLastPrefix leaves the fork's length at zero, so the real one is filled in before the
    // fork is appended.
    PutBE32(reinterpret_cast<uint8_t*>(prefix.data()) + lengthField, info.resLength);
    prefix += fork;
    if (ftruncate(fd, 0) != 0 || !PWriteAll(fd, prefix.data(), prefix.size(), 0)) return kFileWriteError;
    // Parsed again because the entries have moved and the caller needs the new offsets.
    return QvParseSidecarFd(fd, info);
}

tFileErrors QvSetTypeCreator(const std::string& nativeFile, TQOSType type, TQOSType creator) {
    std::string side = QvSidecarPath(nativeFile);
    if (side.empty()) return kFileBadPath;
    struct stat st {};
    // The file itself must exist; otherwise the open below would create a sidecar that belongs to
    // nothing.
    if (stat(nativeFile.c_str(), &st) != 0) return kFileNotFound;
    int fd = ::open(side.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return kFileWriteError;
    QvSidecarInfo info;
    tFileErrors e = kFileNoErr;
    struct stat sst {};
    fstat(fd, &sst);
    // An empty file is what O_CREAT has just made, or one with nothing in it to keep.
    if (sst.st_size == 0) {
        if (!QvWriteFreshSidecar(fd, type, creator, nullptr, 0)) e = kFileWriteError;
    } else {
        e = QvParseSidecarFd(fd, info);
        uint8_t slot[12];
        const off_t at = e ? 0 : EntrySlot(fd, kADEntryFinderInfo);
        // At least 8 bytes must belong to the entry, or the write would run into whatever comes
        // after it. Only type and creator are replaced; the rest of the Finder information stays.
        if (at && PReadAll(fd, slot, sizeof slot, at) && GetBE32(slot + 8) >= 8) {
            uint8_t b[8];
            PutBE32(b, type);
            PutBE32(b + 4, creator);
            if (!PWriteAll(fd, b, 8, GetBE32(slot + 4))) e = kFileWriteError;
        } else if (!e) {
            // No Finder information to change: a fresh sidecar with the same fork.
            std::string fork(info.resLength, '\0');
            // Read now, because QvWriteFreshSidecar truncates the file before it writes the fork
            // back.
            if (info.resLength && !PReadAll(fd, fork.data(), info.resLength, info.resOffset)) e = kFileReadError;
            if (!e && !QvWriteFreshSidecar(fd, type, creator, reinterpret_cast<const uint8_t*>(fork.data()),
                                           info.resLength))
                e = kFileWriteError;
        }
    }
    ::close(fd);
    return e;
}

namespace {

// The start of a sidecar read from `in` laid out again with its resource fork as
// the last entry (empty, at *forkOffset; its length field at *lengthField): the
// header and every other entry, in their order. False when `in` cannot be read.
bool ForkLastPrefix(int in, std::string& out, uint32_t* forkOffset, uint32_t* lengthField) {
    uint8_t head[kADHeaderSize];
    uint8_t entries[64 * 12];
    if (!PReadAll(in, head, sizeof head, 0)) return false;
    const uint16_t n = GetBE16(head + 24);
    if (n > 64 || (n && !PReadAll(in, entries, 12u * n, kADHeaderSize))) return false;
    std::vector<uint8_t> table;
    std::vector<std::pair<uint32_t, uint32_t>> copies;  // old offset, length
    for (uint16_t i = 0; i < n; ++i) {
        // The old fork entry is left out here, and a new one is added behind the others further
        // down.
        if (GetBE32(entries + 12 * i) == kADEntryResourceFork) continue;
        table.insert(table.end(), entries + 12 * i, entries + 12 * i + 12);
        copies.emplace_back(GetBE32(entries + 12 * i + 4), GetBE32(entries + 12 * i + 8));
    }
    const uint32_t count = static_cast<uint32_t>(copies.size()) + 1;
    // Data starts right behind the table. One kept entry of 32 bytes gives count 2 and data at 26
    // + 24 = 50; the fork then starts at 82, and its length field is at 26 + 12 + 8 = 46.
    uint32_t at = kADHeaderSize + 12 * count;
    std::string data;
    for (size_t k = 0; k < copies.size(); ++k) {
        std::string piece(copies[k].second, '\0');
        if (!piece.empty() && !PReadAll(in, piece.data(), piece.size(), copies[k].first)) return false;
        data += piece;
        // Slot k of the table belongs to copies[k], as both were filled in the same loop. The
        // pieces are packed without gaps, so each offset is rewritten.
        PutBE32(table.data() + 12 * k + 4, at);
        at += copies[k].second;
    }
    uint8_t fork[12];
    PutBE32(fork, kADEntryResourceFork);
    PutBE32(fork + 4, at);
    // The length stays zero until the caller writes the fork and fills in the field at
    // *lengthField.
    PutBE32(fork + 8, 0);
    table.insert(table.end(), fork, fork + 12);
    head[24] = static_cast<uint8_t>(count >> 8);
    head[25] = static_cast<uint8_t>(count);
    out.assign(reinterpret_cast<const char*>(head), sizeof head);
    out.append(reinterpret_cast<const char*>(table.data()), table.size());
    out += data;
    *forkOffset = at;
    *lengthField = kADHeaderSize + 12 * (count - 1) + 8;
    return true;
}

}  // namespace

// Starts a new sidecar in fd from the one nativeFile has now. The caller still has to write the
// fork at *forkOffset and its length at *lengthField. The values set first fit the layout of
// QvWriteFreshSidecar, whose fork entry is the second slot.
tFileErrors QvBeginSidecarRewrite(int fd, const std::string& nativeFile, uint32_t* forkOffset, uint32_t* lengthField) {
    *forkOffset = kADResForkOffset;
    *lengthField = kADHeaderSize + 12 + 8;
    std::string side = QvSidecarPath(nativeFile);
    int in = side.empty() ? -1 : ::open(side.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    QvSidecarInfo info;
    if (in < 0 || QvParseSidecarFd(in, info) != kFileNoErr) {
        // No sidecar, or one that is not AppleDouble: a fresh one.
        if (in >= 0) ::close(in);
        return QvWriteFreshSidecar(fd, 0, 0, nullptr, 0) ? kFileNoErr : kFileWriteError;
    }
    std::string prefix;
    // Replaces both preset positions, since the kept entries decide where the fork begins.
    const bool ok = ForkLastPrefix(in, prefix, forkOffset, lengthField);
    ::close(in);
    if (!ok) return kFileReadError;
    return PWriteAll(fd, prefix.data(), prefix.size(), 0) ? kFileNoErr : kFileWriteError;
}

bool QvIsSidecarFile(const std::string& sidePath) {
    // O_NONBLOCK keeps the open from waiting if the path is a pipe without a writer; S_ISREG then
    // rejects anything but a regular file.
    int fd = ::open(sidePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    QvSidecarInfo info;
    const bool valid = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && QvParseSidecarFd(fd, info) == kFileNoErr;
    ::close(fd);
    return valid;
}

void QvRemoveSidecar(const std::string& nativeFile) {
    std::string side = QvSidecarPath(nativeFile);
    // The content is checked before deleting, so a file that merely has a name starting with "._"
    // is kept.
    if (!side.empty() && QvIsSidecarFile(side)) ::unlink(side.c_str());
}
