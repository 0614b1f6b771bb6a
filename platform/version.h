// The operating-system version as programs of the Windows family ask for it.
// This platform reports itself as an NT-family system (platform id 2), whose
// window coordinates take the full 32-bit range.
#pragma once

#include "platform/wintypes.h"

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

// Fills the record; FALSE when it is null or its size field is not the record's size.
BOOL GetVersionExA(OSVERSIONINFOA* info);
