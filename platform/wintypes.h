// Basic Win32-shaped types used throughout the program. Widths follow the 32-bit
// Windows data model where records are stored or sent (LONG and DWORD are 32 bits);
// handles and message parameters are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using UINT = unsigned int;
using INT = int;
using CHAR = char;
using UCHAR = unsigned char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = WORD;
using COLORREF = DWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handle types: distinct pointer types so that they cannot be mixed up.
#define QV_DECLARE_HANDLE(name) \
    struct name##__ {           \
        int unused;             \
    };                          \
    using name = name##__*
QV_DECLARE_HANDLE(HWND);
QV_DECLARE_HANDLE(HMENU);
QV_DECLARE_HANDLE(HINSTANCE);
QV_DECLARE_HANDLE(HACCEL);
QV_DECLARE_HANDLE(HKEY);
using HMODULE = HINSTANCE;
using HANDLE = void*;

struct POINT {
    LONG x;
    LONG y;
};

// The Windows rectangle: right and bottom are exclusive.
struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using RECT = tagRECT;

struct SIZE {
    LONG cx;
    LONG cy;
};

inline constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
