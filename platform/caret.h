// The caret in the shape of the Windows calls: one caret per program thread,
// owned by the window that created it. It is created hidden; ShowCaret and
// HideCaret count like Windows (it shows when every HideCaret has been undone).
// The caret's state is kept, not drawn: a display backend or a test reads it
// with QvGetCaretState.
#pragma once

#include "platform/wintypes.h"

// `bitmap` is accepted for the Windows signature and ignored (a solid caret).
BOOL CreateCaret(HWND owner, void* bitmap, int width, int height);
BOOL DestroyCaret();
// Only the owner (or a null window, meaning the owner) may show or hide it.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);

struct QvCaretState {
    HWND owner;    // null when there is no caret (or its window is gone)
    RECT rect;     // client coordinates of the owner
    bool visible;  // created, shown as often as hidden, owner alive
};
QvCaretState QvGetCaretState();
