// A string value of the registry as a test reads it back.
#pragma once

#include <string>

#include "platform/registry.h"

namespace qvtest {

// The value's text; "<no key>" or "<no value>" when either is missing.
inline std::string RegString(HKEY root, const char* key, const char* value) {
    HKEY k = nullptr;
    if (RegOpenKeyA(root, key, &k) != ERROR_SUCCESS) return "<no key>";
    char buf[512] = {};
    DWORD size = sizeof buf, type = 0;
    LONG rc = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

}  // namespace qvtest
