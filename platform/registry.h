// The registry: the Win32 calls on the root keys HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. The whole tree is kept per user in one
// text file, "QVREG.TXT" in the Windows folder, read lazily at the first call and
// rewritten atomically after every change, or once at the end of a change set
// (QvRegistryBeginChanges below). Setting a value to what it already holds
// writes nothing. Key and value names compare
// case-insensitively (system charset). A fresh registry holds the keys Windows
// always has: HKEY_LOCAL_MACHINE\SOFTWARE and HKEY_CURRENT_USER\Software.
//
// Calls return ERROR_SUCCESS or a Win32 error code (platform/errors.h). Sub-key
// paths may hold several components separated by backslashes. Access rights are
// checked: values are read with KEY_QUERY_VALUE, written and deleted with
// KEY_SET_VALUE, sub-keys made with KEY_CREATE_SUB_KEY and listed with
// KEY_ENUMERATE_SUB_KEYS (the root keys have all rights). A handle to a key that
// was deleted answers ERROR_KEY_DELETED.
//
// File format (text, one item per line, names in the system charset with the
// bytes '%', '"', '[', ']', control characters and 0x7F written as %XX):
//     QVREG 1
//     [HKEY_CLASSES_ROOT\zov\shell]
//     @=sz:"default value text"
//     "EditFlags"=hex(3):02,00,01,00
//     "Count"=dword:0000002a
// "@" is the default (unnamed) value. REG_SZ data that is text ending in one zero
// is written sz:"...", a 4-byte REG_DWORD dword:xxxxxxxx, anything else
// hex(type):bytes. Keys appear parent before child.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "platform/wintypes.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using PLONG = LONG*;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000002u))))

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                     LPVOID securityAttributes, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Older forms: full access; RegCreateKeyA/RegOpenKeyA with a null or empty sub-key
// give a new handle to `key` itself.
LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LONG RegCloseKey(HKEY key);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
// With null data the size is reported; with a buffer too small ERROR_MORE_DATA and
// the needed size. Type and size pointers may be null.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// The default value of a sub-key as a string (the sub-key is created by RegSetValueA).
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD dataSize);
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG dataSize);
// Deletes a sub-key that has no sub-keys of its own (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
// Sub-keys are listed in case-insensitive name order, values in the order made.
// ERROR_NO_MORE_ITEMS past the end. `lastWriteTime` (a FILETIME) is left untouched.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD classSize, LPVOID lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize);

// Forgets the in-memory tree; the next call reads the file again (tests; a change of
// the Windows folder is noticed by itself).
void QvRegistryReload();
// The native path of the registry file.
std::string QvRegistryPath();

// A change set: the changes made between QvRegistryBeginChanges and the matching
// QvRegistryEndChanges (sets nest; the outermost end counts) change the tree in
// memory, and the end writes the file once, atomically. The calls inside answer
// as if written; a failed write at the end returns ERROR_CANTWRITE, and the tree
// goes back to what the file holds.
void QvRegistryBeginChanges();
LONG QvRegistryEndChanges();

// A change set for a scope: begun when made, ended by End() or when it goes.
class QvRegistryChangeSet {
public:
    QvRegistryChangeSet();
    ~QvRegistryChangeSet();
    QvRegistryChangeSet(const QvRegistryChangeSet&) = delete;
    QvRegistryChangeSet& operator=(const QvRegistryChangeSet&) = delete;
    // Ends the set (once): ERROR_SUCCESS, or the error of its write.
    LONG End();

private:
    bool mEnded = false;
};
