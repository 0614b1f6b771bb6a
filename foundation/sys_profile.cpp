// The program's INI file, and the library's last initialisation hook.
#include <cstring>

#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "platform/profile.h"

// The start-up code owns the INI file name; this weak definition only lets the
// library link (and read defaults) where the start-up code is not part of the
// program, such as in unit tests.
__attribute__((weak)) char* gpInifile = nullptr;

namespace {
bool HaveIniFile() { return gpInifile && *gpInifile; }
}  // namespace

DWORD TQGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* dst,
                                DWORD size) {
    if (!HaveIniFile()) {
        if (size == 0) return 0;
        cstrncpy(dst, defaultValue ? defaultValue : "", static_cast<long>(size) - 1);
        return static_cast<DWORD>(std::strlen(dst));
    }
    return GetPrivateProfileStringA(section, key, defaultValue, dst, size, gpInifile);
}

int TQGetPrivateProfileInt(const char* section, const char* key, int defaultValue) {
    if (!HaveIniFile()) return defaultValue;
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, gpInifile));
}

bool TQWritePrivateProfileString(const char* section, const char* key, const char* value) {
    if (!HaveIniFile()) return false;
    return WritePrivateProfileStringA(section, key, value, gpInifile) != 0;
}

// Weak for the same reason: the start-up code may carry its own empty hook.
__attribute__((weak)) void TQInitMisc() {}
