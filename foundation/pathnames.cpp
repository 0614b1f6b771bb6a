#include "foundation/pathnames.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "foundation/charsets.h"

namespace {
bool IsDrivePrefix(const char* p) { return p[0] && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])); }

// True when the last byte of the text is a character of its own, not the trail
// byte of a double-byte character of the system charset (where 0x5C, the
// backslash, is a common trail byte).
bool EndsInSingleByte(const char* text, size_t len) {
    const uint16_t charset = GetSystemCharset();
    if (!IsMultiByte(charset)) return true;
    size_t i = 0;
    while (i + 1 < len) i += IsDoubleByteChar(text + i, charset) ? 2 : 1;
    return i == len - 1;
}

}  // namespace

char* TQPathCat(char* path, const char* component) {
    if (!path || !component) return path;
    size_t plen = std::strlen(path);
    if (plen == 0) {
        if (std::strlen(component) > static_cast<size_t>(kMaxJoinedPath)) return nullptr;
        std::strcpy(path, component);
        TQCorrectPath(path);
        return path;
    }
    if (path[plen - 1] != '\\' && path[plen - 1] != ':') {
        if (plen + 1 > static_cast<size_t>(kMaxFolderPath)) return nullptr;
        path[plen++] = '\\';
        path[plen] = 0;
    }
    if (component[0] == '\\' && path[plen - 1] == '\\') ++component;
    size_t clen = std::strlen(component);
    if (plen + clen + 1 > 255) return nullptr;
    std::memcpy(path + plen, component, clen + 1);
    TQCorrectPath(path);
    return path;
}

void TQCorrectRoot(char* path) {
    if (path && std::strlen(path) == 2 && path[1] == ':') {
        path[2] = '\\';
        path[3] = 0;
    }
}

void TQCorrectPath(char* path) {
    if (!path) return;
    size_t len = std::strlen(path);
    if (len > 4 && path[len - 1] == '\\' && EndsInSingleByte(path, len)) path[len - 1] = 0;
    TQCorrectRoot(path);
}

void TQTruncateToRoot(char* path) {
    if (path && IsDrivePrefix(path)) {
        path[2] = '\\';
        path[3] = 0;
    }
}
