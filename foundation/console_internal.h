// What the files of the debug console share (foundation/console.h is its
// interface): the private state of its window and the steps one file takes for
// another. console_window.cpp holds the window and its life cycle,
// console_text.cpp the text ring and writing, console_view.cpp cell sizes,
// scrolling, the caret and painting, console_marking.cpp marking and copying,
// console_keys.cpp keyboard input and the console's own message pump, and
// console_font.cpp its font.
#pragma once

#include "foundation/console.h"

namespace qvcon {

// The buffer width and length actually allocated (the INI may change the sizes
// between windows; the ring is always addressed with the values it was made with).
inline int BufW() { return _BufferSize.x; }
inline int BufH() { return _BufferSize.y; }

// The ring row of a logical line; null outside the buffer.
inline char* Row(int line) {
    if (!ScreenBuffer || line < 0 || line >= BufH()) return nullptr;
    return ScreenBuffer + static_cast<size_t>((FirstLine + line) % BufH()) * BufW();
}

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

extern HFONT StdFont;
extern HFONT CustomFont;
extern LOGFONTA lf;
extern HDC PaintDC;      // the paint context while painting
extern bool CaretShown;  // the console wants its caret visible
extern bool QuitSeen;    // the pump met (and handed back) a quit message

// console_font.cpp
HFONT CurrentFont();
void ResizeToFit();
void ChooseConsoleFont();

// console_view.cpp
void UpdateCharSizes(bool force);
void UpdateSizes(bool force);
void ComputeRanges();
void SetScrollBars();
void PlaceCaret();
void ShowConCaret();
void HideConCaret();
void DrawCells(int line, int from, int to);
void RepaintAll();
void RepaintBlock(POINT a, POINT b);
void Paint();

// console_text.cpp
// Makes the window (and its buffer) when there is none; false without one.
bool EnsureWindow();

// console_marking.cpp
bool BlockEmpty();
void EndMarking(bool copy);
void MarkScroll(int bar, int action, POINT growth, bool shift);
void StartKeyboardMarking();
void MouseDown(WPARAM keys, LPARAM lParam);
void MouseMove(LPARAM lParam);

// console_keys.cpp
bool KeyDown(int vkey);
void CharTyped(int c);

// console_window.cpp
// Hands a quit message back to the main loop.
void HandBackQuit(const MSG& m);

}  // namespace qvcon
