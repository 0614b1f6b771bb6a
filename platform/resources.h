// The program module's own resources, served as the Windows resource calls give
// them. Resource scripts in resources/ are compiled at build time (tools/qvrc) into
// a table linked into the program; tests may register further modules of their own.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

QV_DECLARE_HANDLE(HRSRC);
using HGLOBAL = void*;
using LONG_PTR = intptr_t;

// Integer resource names and types travel as small pointer values, as on Windows.
inline constexpr bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
inline LPCSTR MAKEINTRESOURCEA(unsigned id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id & 0xFFFF)); }

// Predefined resource types.
enum : unsigned {
    QV_RT_CURSOR = 1, QV_RT_BITMAP = 2, QV_RT_ICON = 3, QV_RT_MENU = 4, QV_RT_DIALOG = 5,
    QV_RT_STRING = 6, QV_RT_FONTDIR = 7, QV_RT_FONT = 8, QV_RT_ACCELERATOR = 9, QV_RT_RCDATA = 10,
    QV_RT_MESSAGETABLE = 11, QV_RT_GROUP_CURSOR = 12, QV_RT_GROUP_ICON = 14, QV_RT_VERSION = 16
};
#define RT_CURSOR MAKEINTRESOURCEA(QV_RT_CURSOR)
#define RT_BITMAP MAKEINTRESOURCEA(QV_RT_BITMAP)
#define RT_ICON MAKEINTRESOURCEA(QV_RT_ICON)
#define RT_MENU MAKEINTRESOURCEA(QV_RT_MENU)
#define RT_DIALOG MAKEINTRESOURCEA(QV_RT_DIALOG)
#define RT_STRING MAKEINTRESOURCEA(QV_RT_STRING)
#define RT_ACCELERATOR MAKEINTRESOURCEA(QV_RT_ACCELERATOR)
#define RT_RCDATA MAKEINTRESOURCEA(QV_RT_RCDATA)

// One compiled resource. A type or name is either an integer (name == nullptr) or
// an upper-case string (ids compare case-insensitively, as on Windows).
struct QvResourceEntry {
    const char* typeName;  // nullptr: integer type typeId
    unsigned typeId;
    const char* name;      // nullptr: integer name id
    unsigned id;
    const unsigned char* data;
    uint32_t size;
};

struct QvResourceTable {
    const QvResourceEntry* entries;
    uint32_t count;
};

// The program's own module (its resources are the compiled resources/ scripts).
HINSTANCE QvProgramInstance();
HMODULE GetModuleHandleA(LPCSTR moduleName);  // nullptr: the program

// Registers a further module (tests); returns its instance handle.
HINSTANCE QvRegisterResourceModule(const QvResourceTable* table);
void QvUnregisterResourceModule(HINSTANCE instance);

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Copies string `id` of the string table into `buffer` (system charset), bounded by
// `bufferMax` including the terminator; returns the characters copied, 0 if none.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);

using ENUMRESTYPEPROCA = BOOL (*)(HMODULE module, LPSTR type, LONG_PTR param);
using ENUMRESNAMEPROCA = BOOL (*)(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);
BOOL EnumResourceTypesA(HMODULE module, ENUMRESTYPEPROCA proc, LONG_PTR param);
BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param);

// Compiled layouts (written by tools/qvrc, read by the loaders):
// - RT_STRING block b (id b+1) holds strings 16*b .. 16*b+15, each a 16-bit
//   little-endian length followed by that many bytes in the system charset.
// - RT_MENU: a 4-byte header (version 0, offset 0), then items: 16-bit flags
//   (MF_POPUP 0x10, MF_END 0x80, MF_GRAYED 1, MF_CHECKED 8, MF_MENUBARBREAK 0x20,
//   MF_MENUBREAK 0x40, MF_HELP 0x4000), a 16-bit id for non-pop-up items, then a
//   zero-terminated label in the system charset; a separator is flags 0, id 0, "".
// - RT_ACCELERATOR: entries of 8 bytes (16-bit flags, key, command, padding), the
//   last with flag 0x80; flags FVIRTKEY 1, FNOINVERT 2, FSHIFT 4, FCONTROL 8, FALT 16.
// - RT_DIALOG (little-endian): 32-bit style, extended style and help id; 16-bit
//   x, y, cx, cy (dialog units), control count, font point size (0: no font),
//   font weight; a byte italic and a byte charset; then four zero-terminated
//   strings: menu ("" none, "#n" for an id), window class ("" the dialog class),
//   caption and font face. Then each control: 32-bit style, extended style and
//   help id; 16-bit x, y, cx, cy and id; its class name zero-terminated; a byte 0
//   followed by its zero-terminated text, or a byte 1 followed by a 16-bit
//   resource id (an icon's). Strings are in the system charset.
