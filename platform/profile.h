// The Windows profile (INI file) functions. A bare file name ("QVIC.INI") names a
// file in the Windows folder (platform/locations.h); any other name is a Windows-form
// path resolved through the path edge (platform/paths.h). Contents are bytes in the
// system charset, returned as they are in the file.
//
// Reading: lines "[section]" open a section; "key=value" lines belong to the last
// section; lines starting with ';' are comments. Section and key names are compared
// case-insensitively and the first match wins. Names and values are trimmed of
// surrounding blanks, and a value enclosed in a pair of matching quotes (" or ')
// loses them. A missing file, section or key gives the default.
//
// Writing keeps every other line and their order, creates the file or the section
// when needed, ends lines with CRLF, and replaces the file atomically (a temporary
// file in the same folder renamed over it). A new file gets mode 0600.
#pragma once

#include <cstddef>
#include <string>

#include "platform/wintypes.h"

// Copies the value (or the default; a null default is "") into `buffer`. When it
// does not fit, size-1 characters are copied and size-1 is returned. A null section
// lists the section names, a null key the key names of the section: each name ends
// with a zero and the list with a second zero; when the list does not fit it is cut
// to whole-or-partial names ending in two zeros and size-2 is returned.
// Returns the number of characters copied, not counting the final zero.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// The value read as an integer: leading blanks, an optional sign, then decimal
// digits, or 0x hexadecimal, up to the first other character; a value with no digits
// is 0; a missing or empty value gives `defaultValue`. Negative values wrap to UINT.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Sets key=value in the section. A null key deletes the section, a null value the
// key (no file is made for a deletion). False when the section is null or the file
// cannot be written (GetLastError tells why).
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// The "key=value" lines of a section (as stored, trimmed, comments left out), each
// ending with a zero, the list with a second zero; same truncation as the name lists.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);

// Settings files larger than this are not read: reads give the defaults, writes
// fail with ERROR_FILE_TOO_LARGE, so nothing in the file is lost.
inline constexpr size_t kQvProfileMaxSize = 1u << 20;

// The native path a profile file name stands for (false when it has no native form).
bool QvProfilePath(LPCSTR fileName, std::string& nativePath);
// Bumped on every successful profile write (readers that cache derived data use it).
unsigned QvProfileGeneration();
