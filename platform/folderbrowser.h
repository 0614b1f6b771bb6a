// The folder browser, drawn by the program through its dialog manager (template
// 1640): the caller's title, a folder tree (the chosen folder's parents from
// the root down, then its subfolders, indented by depth), the status text the
// caller's callback sets, and a folder field that follows the selection and
// also takes a typed path (absolute, "~/...", a program path, or a name in the
// selected folder; a folder that does not exist yet is made when its parent
// exists).
//
// Keys: arrows move through the tree; Right (or a double click) opens the
// selected folder's subfolders, Left goes to its parent, Backspace too; Return
// chooses; Escape cancels. With nobody to answer (no display) the browser takes
// its Cancel path and the display driver says so on standard error.
#pragma once

#include "platform/paths.h"
#include "platform/wintypes.h"

// An item of the browser: here always a folder of the file system.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND browser, UINT message, LPARAM lParam, LPARAM data);

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
inline constexpr UINT BIF_STATUSTEXT = 0x0004;
inline constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
inline constexpr UINT BIF_EDITBOX = 0x0010;

// Messages to the callback.
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;  // lParam: the new selection (an item list)
// Messages the callback sends to the browser.
inline constexpr UINT BFFM_SETSTATUSTEXTA = 0x0400 + 100;  // lParam: the text
inline constexpr UINT BFFM_ENABLEOK = 0x0400 + 101;        // lParam: enabled
inline constexpr UINT BFFM_SETSELECTIONA = 0x0400 + 102;   // wParam TRUE: lParam is a program path

struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;  // ignored: the tree starts at the file system's root
    LPSTR pszDisplayName;    // out (MAX_PATH bytes): the chosen folder's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

// The chosen folder (free it with CoTaskMemFree), or null when cancelled.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);
// The item's program path (at most MAX_PATH bytes with the terminator).
BOOL SHGetPathFromIDListA(LPCITEMIDLIST item, LPSTR path);
void CoTaskMemFree(void* memory);

inline constexpr int kQvFolderBrowserID = 1640;
enum : int {
    kQvFolderTitleID = 1641,
    kQvFolderTreeID = 1642,
    kQvFolderStatusID = 1643,
    kQvFolderFieldID = 1644,
};
