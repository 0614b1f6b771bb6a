/*
 * Works on backslash-separated path strings: tests whether they exist or name folders, splits
 * them, picks out components and strips characters that a file name may not hold. Folder tests
 * settle drives and roots from the drive map and the text alone, and leave the rest to the
 * directory search. Name cleaning and the search for the last separator step by whole characters
 * of the system charset, so that the second byte of a double-byte character is not mistaken for a
 * separator.
 */
#include "tqfile/paths.h"

#include <cctype>
#include <cstring>
#include <string>

#include "foundation/charsets.h"
#include "platform/paths.h"
#include "tqfile/dirsearch.h"

namespace {

bool IsDrivePrefix(const char* p) { return p[0] && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])); }

bool DriveMapped(char letter) {
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const QvDrive& d : QvDriveMap())
        if (d.letter == up) return true;
    return false;
}

}  // namespace

tFileErrors TQAdjustPath4Fork(char* path, tForkType fork) {
    if (fork != forkResource) return kFileNoErr;
    // The length is tested before the append, so a refused path stays unchanged. The caller's
    // buffer needs room for kMaxForkedPath characters and the terminator.
    if (std::strlen(path) + std::strlen(kResForkSuffix) > static_cast<size_t>(kMaxForkedPath)) return kFileNotFound;
    std::strcat(path, kResForkSuffix);
    return kFileNoErr;
}

int TQPathExists(const char* path, int async) {
    tFindResultsC r;
    return TQFindOneOnly(path, &r, async) == kFileNoErr;
}

int _TQIsDirectory(const char* path, int async) {
    tFindResultsC r;
    return TQFindOneOnly(path, &r, async) == kFileNoErr && (r.flags & kFindDirectory) != 0;
}

int TQIsDir(const char* folder, const char* subPath, int async) {
    if (!folder) return 0;
    char buf[512];
    if (std::strlen(folder) > static_cast<size_t>(kMaxFolderPath)) return 0;
    std::strcpy(buf, folder);
    TQCorrectRoot(buf);
    if (subPath && *subPath && !TQPathCat(buf, subPath)) return 0;
    if (IsDrivePrefix(buf)) {
        // A drive that is not mapped is no folder; a bare drive that is needs no search.
        if (!DriveMapped(buf[0])) return 0;
        // Matches "C:" and "C:\"; a longer path such as "C:\a" goes on to the search.
        if (buf[2] == 0 || (buf[2] == '\\' && buf[3] == 0)) return 1;
    }
    // The root of a rooted path without a drive: "\" alone.
    if (buf[0] == '\\' && buf[1] == 0) return 1;
    return _TQIsDirectory(buf, async);
}

int TQIsDirectory(const char* path, int async) { return TQIsDir(path, nullptr, async); }

int TQIsDirectory(ConstStringPtr path, int async) {
    if (!path) return 0;
    char buf[256];
    // The first byte is the length and no terminator follows the text. At most 255 bytes plus the
    // added zero fill buf exactly.
    std::memcpy(buf, path + 1, path[0]);
    buf[path[0]] = 0;
    return TQIsDir(buf, nullptr, async);
}

int ValidChar(char c) {
    switch (c) {
        case ':': case '/': case '\\': case '<': case '>': case '|': case '"': case '*': case '?':
            return 0;
        default:
            return 1;
    }
}

namespace {
// The length of the character at p in the system charset: 2 for a double-byte
// character (whose trail byte may equal '\' or another special character), else 1.
size_t SystemCharLength(const char* p, uint16_t charset) { return IsDoubleByteChar(p, charset) ? 2 : 1; }
}  // namespace

void TQConformNative(char* text, int fullPath) {
    if (!text) return;
    const uint16_t charset = GetSystemCharset();
    const size_t limit = fullPath ? 255 : 63;
    size_t read = 0, out = 0;
    for (const char* p = text; *p;) {
        const size_t n = SystemCharLength(p, charset);
        // The limit counts bytes read, not bytes kept, so dropped characters use it up too. A
        // double-byte character that would cross it is left out whole: after 62 bytes of a name,
        // 62 + 2 exceeds 63.
        if (read + n > limit) break;
        read += n;
        const char c = *p;
        if (n == 2) {
            // Both bytes are kept without a ValidChar test. Writing into the text being read works
            // because out never passes the read position.
            text[out++] = p[0];
            text[out++] = p[1];
        } else if (ValidChar(c) || (fullPath && (c == ':' || c == '/' || c == '\\'))) {
            text[out++] = c;
        }
        p += n;
    }
    text[out] = 0;
}

const char* MBstrrchr(const char* text, char c) {
    if (!text) return nullptr;
    const uint16_t charset = GetSystemCharset();
    if (!IsMultiByte(charset)) return std::strrchr(text, c);
    const char* last = nullptr;
    for (const char* p = text; *p;) {
        const size_t n = SystemCharLength(p, charset);
        if (n == 1 && *p == c) last = p;
        p += n;
    }
    return last;
}

void TQSplitPathEx(const char* path, char* folderOut, char* nameOut, int) {
    if (!path) {
        if (folderOut) *folderOut = 0;
        if (nameOut) *nameOut = 0;
        return;
    }
    // Working from a copy lets folderOut or nameOut be the same buffer as path, since both parts
    // are complete before either is written.
    std::string copy = path;
    // Long names have no short form on this system, so the long name always stays.
    const char* base = copy.c_str();
    const char* colon = std::strchr(base, ':');
    const char* from = colon ? colon + 1 : base;
    const char* sep = MBstrrchr(from, '\\');
    std::string folder, name;
    if (sep) {
        // "C:\a\b.txt" gives the folder "C:\a" and the name "b.txt"; the separator between them
        // goes to neither.
        folder.assign(base, static_cast<size_t>(sep - base));
        name = sep + 1;
    } else {
        name = copy;
    }
    if (folderOut) {
        if (folder.size() > 255) folder.resize(255);
        char buf[260];
        std::memcpy(buf, folder.c_str(), folder.size() + 1);
        // "C:" before the separator is the root "C:\".
        if (sep && folder.size() == 2 && folder[1] == ':') TQCorrectRoot(buf);
        TQCorrectPath(buf);
        std::strcpy(folderOut, buf);
    }
    if (nameOut) {
        if (name.size() > static_cast<size_t>(kMaxFileName)) name.resize(kMaxFileName);
        std::strcpy(nameOut, name.c_str());
    }
}

void TQSplitPath(const char* path, char* folderOut, char* nameOut) { TQSplitPathEx(path, folderOut, nameOut, 0); }

void TQTruncateToPath(char* path) {
    if (!path) return;
    // The test comes before the decrement, so the unsigned index ends cleanly at 0. A backslash is
    // cut off but a colon is kept: "C:\a\b" becomes "C:\a", "C:a" becomes "C:", and "a" becomes
    // empty.
    for (size_t i = std::strlen(path); i-- > 0;) {
        if (path[i] == '\\') {
            path[i] = 0;
            return;
        }
        if (path[i] == ':') {
            path[i + 1] = 0;
            return;
        }
    }
    path[0] = 0;
}

// For "C:\a\b", index 0 gives "a", 1 gives "b" and 2 gives kFileEOF. A separator at the very end
// adds no empty component. out is emptied first, so it is an empty string after an error.
tFileErrors TQGetComponent(const char* path, int index, char* out) {
    if (out) *out = 0;
    if (!path || !out || index < 0 || std::strlen(path) >= 256) return kFileProgramError;
    const char* p = path;
    if (IsDrivePrefix(p)) p += 2;
    if (*p == '\\') ++p;
    // Components after the drive and the root, counted from 0; empty ones count.
    for (int i = 0;; ++i) {
        if (!*p) return kFileEOF;
        const char* end = std::strchr(p, '\\');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (i == index) {
            if (len > static_cast<size_t>(kMaxFileName)) len = kMaxFileName;
            std::memcpy(out, p, len);
            out[len] = 0;
            return kFileNoErr;
        }
        if (!end) return kFileEOF;
        p = end + 1;
    }
}

// out needs room for 64 bytes, because TQConformNative keeps at most 63.
bool TQSafeComponent(const char* name, char* out) {
    if (!name || !out) return false;
    char buf[256];
    std::strncpy(buf, name, 255);
    buf[255] = 0;
    TQConformNative(buf, 0);
    // Control characters are no part of a name either.
    size_t o = 0;
    for (size_t i = 0; buf[i]; ++i)
        if (static_cast<unsigned char>(buf[i]) >= 0x20) buf[o++] = buf[i];
    buf[o] = 0;
    // This test has to follow the cleaning, which can itself produce a dot name: ".:." loses its
    // colon and becomes "..".
    if (buf[0] == 0 || std::strcmp(buf, ".") == 0 || std::strcmp(buf, "..") == 0) {
        *out = 0;
        return false;
    }
    std::strcpy(out, buf);
    return true;
}
