// The open and save common dialogs, drawn by the program through its dialog
// manager (template 1610): a folder line with the folder and its parents, Up and
// Home, the folder's subfolders and files (name, size, date) filtered by the
// chosen pattern, a name field that also takes a typed path (absolute, "~/...",
// a program path, or relative to the folder shown), and the file type list.
//
// Keys: typing goes to the name field; Tab and Shift+Tab move between the parts;
// arrows move in the lists; Return opens the selected folder or takes the name;
// Backspace in the file list goes to the parent folder; Escape cancels.
//
// With nobody to answer (no display), the dialog takes its Cancel path and the
// display driver says so on standard error.
#pragma once

#include "platform/wintypes.h"

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

// CommDlgExtendedError after a FALSE answer with the buffer too small for the
// chosen names (the buffer's first two bytes then hold the size needed).
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // "label\0pattern\0label\0pattern\0\0"; patterns separated by ';'
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based; 0 takes the first
    LPSTR lpstrFile;     // in: the name offered (may be empty); out: the choice
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;  // out: the chosen name without its folder (may be null)
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;  // a program path; null or empty: the current folder
    LPCSTR lpstrTitle;       // null: "Open" or "Save As"
    DWORD Flags;
    WORD nFileOffset;     // out: where the name starts in lpstrFile
    WORD nFileExtension;  // out: where its extension starts (0: none)
    LPCSTR lpstrDefExt;   // added to a saved name without an extension
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};

// TRUE with the choice in lpstrFile: one program path; with OFN_ALLOWMULTISELECT
// and several names chosen, the folder, then each name, each ended by a zero
// and the list by a second zero. FALSE when cancelled (CommDlgExtendedError 0)
// or when the choice does not fit (FNERR_BUFFERTOOSMALL).
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
// As above for a name to write: the folder must exist, a name without an
// extension gets lpstrDefExt, and with OFN_OVERWRITEPROMPT an existing file is
// replaced only when the user says so.
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);

// The dialog's template and the ids of its parts.
inline constexpr int kQvFileDialogID = 1610;
enum : int {
    kQvFileFolderLineID = 1611,
    kQvFileUpID = 1612,
    kQvFileHomeID = 1613,
    kQvFileListID = 1614,
    kQvFileNameID = 1615,
    kQvFileTypesID = 1616,
};
