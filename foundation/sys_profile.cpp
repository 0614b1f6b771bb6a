// The program's INI file, and the library's last initialisation hook.
#include <cstring>

#include "foundation/startup.h"  // gpInifile
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "platform/profile.h"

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

// The library's last initialisation step; nothing is left to do here.
void TQInitMisc() {}
