// The path edge. The program uses Windows-form paths ("C:\Dir\File.txt", in the
// system charset); the file system uses native UTF-8 paths. Conversion happens here.
//
// Drive map: C: is "/". More letters (or another root for C:) are mapped in the
// section [Drives] of the INI file "QVIC.INI" in the Windows folder, one key per
// letter, the key being the letter with or without its colon and the value an
// absolute native folder (UTF-8, as written in the file):
//     [Drives]
//     D=/media/data
//     E:=/home/ann/shared
// Entries whose value is not an absolute path, or whose key is not a single letter
// A-Z, are ignored. The map is re-read when the INI file changes.
//
// Windows -> native: the drive letter selects the root; "\" and "/" separate
// components; "." and ".." are applied lexically and never climb above the drive
// root; names are converted from the system charset to UTF-8; each component is
// resolved case-insensitively (letters folded as in the system charset) when the
// exact name does not exist, the first match in name order winning. Components below
// one that does not exist are taken as written (a path to a file about to be made).
// A path without a drive ("dir\file", "\dir\file") is relative to the current folder
// (its drive, for a rooted path). Refused (false): empty paths, UNC paths ("\\server"),
// unmapped drives, names with control characters or any of < > " | or a colon other
// than the drive's, and bytes the system charset does not define.
//
// Native -> Windows: the path is made absolute, the drive whose root is the longest
// prefix (at a component boundary) is chosen, names are converted to the system
// charset; false when a name has no form there or holds a character Windows names
// cannot hold ( \ : * ? " < > | or a control character).
#pragma once

#include <string>
#include <vector>

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

bool QvPathToNative(const char* winPath, std::string& native);
bool QvPathFromNative(const std::string& native, std::string& winPath);

struct QvDrive {
    char letter;       // 'A'..'Z'
    std::string root;  // native folder, no trailing slash except for "/"
};
// The mapped drives in letter order (always holds C).
std::vector<QvDrive> QvDriveMap();

// The native entry of `folder` (a native path) whose name equals `utf8Name`
// case-insensitively; the exact name is preferred. Empty when there is none.
std::string QvFindNameNoCase(const std::string& folder, const std::string& utf8Name);
