// The clipboard in the shape of the Windows calls: one owner at a time opens it,
// EmptyClipboard takes ownership and frees what was there, SetClipboardData hands
// a global memory block (platform/globalmem.h) to the clipboard, which frees it
// when it is emptied again. Text formats hold bytes in the system charset.
//
// CF_TEXT is shared with the desktop through the display driver: closing the
// clipboard after writing it puts the text on the desktop, and opening it (or
// asking IsClipboardFormatAvailable) takes in text another program put there.
//
// Formats may be registered by name (numbers from 0xC000; one name, compared
// without regard to case, always gives the same number). A format may be
// promised with a null block and rendered only when somebody asks for it:
// GetClipboardData then calls the store's renderer when one was installed with
// the promise, else sends WM_RENDERFORMAT to the clipboard's owner, which answers
// with SetClipboardData.
#pragma once

#include "platform/globalmem.h"
#include "platform/wintypes.h"

enum : UINT {
    CF_TEXT = 1,
    CF_BITMAP = 2,
    CF_METAFILEPICT = 3,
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
// The formats held or promised, in the order they were first set: 0 gives the
// first, a format the one after it; 0 after the last (or while not open).
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();

// A registered format's number (0 for an empty or null name).
UINT RegisterClipboardFormatA(LPCSTR name);
// Copies a registered format's name into the buffer (cut to max - 1 and
// terminated); the length copied, 0 for a predefined or unknown format.
int GetClipboardFormatNameA(UINT format, LPSTR buffer, int max);

// Promised formats rendered by code rather than by a window: while the clipboard
// holds what the last EmptyClipboard call made after QvSetClipboardRenderer, the
// renderer is asked for every promised format that somebody reads; it answers a
// new block (taken by the store) or null. Emptying the clipboard again drops it
// (the `dropped` call lets its installer let go of what it rendered from).
struct QvClipboardRenderer {
    HANDLE (*render)(UINT format, void* ctx);
    void (*dropped)(void* ctx);
    void* ctx;
};
// Only while open and after EmptyClipboard.
BOOL QvSetClipboardRenderer(const QvClipboardRenderer& renderer);
// Renders every promised format at once (the renderer is dropped afterwards).
void QvRenderAllClipboardFormats();
HWND GetOpenClipboardWindow();

// Tests: closes the clipboard and frees its contents.
void QvResetClipboard();
