// The clipboard in the shape of the Windows calls: one owner at a time opens it,
// EmptyClipboard takes ownership and frees what was there, SetClipboardData hands
// a global memory block (platform/globalmem.h) to the clipboard, which frees it
// when it is emptied again. Text formats hold bytes in the system charset.
//
// CF_TEXT is shared with the desktop through the display driver: closing the
// clipboard after writing it puts the text on the desktop, and opening it (or
// asking IsClipboardFormatAvailable) takes in text another program put there.
#pragma once

#include "platform/globalmem.h"
#include "platform/wintypes.h"

enum : UINT {
    CF_TEXT = 1,
    CF_BITMAP = 2,
    CF_OEMTEXT = 7,
    CF_DIB = 8,
    CF_UNICODETEXT = 13,
    CF_HDROP = 15,
};

// Fails while another window has the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees every block held and makes the opener the owner; only while open.
BOOL EmptyClipboard();
// Stores the block under the format (replacing and freeing an older one); only
// while open. Returns the block, null on failure (the caller still owns it then).
HANDLE SetClipboardData(UINT format, HANDLE data);
// The block stored under the format (still owned by the clipboard); only while open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

// Tests: closes the clipboard and frees its contents.
void QvResetClipboard();
