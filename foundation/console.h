// The debug console window. Debug output goes to a window of fixed size that
// behaves like a small terminal: the last lines are kept in a ring buffer and the
// view scrolls as text arrives. A block of text can be marked with keys or the
// mouse and copied to the clipboard, and code that waits for a key reads it from
// here. Where the window sits and whether it is shown is remembered in the INI
// file under [Console].
//
// There is a single console in a process and its state is kept at namespace
// scope in its files (foundation/console_internal.h lists them).
// Closing the window only closes the console, never the program; a quit message
// that its own message loop meets is posted again so the main loop sees it.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/tqtypes.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

// ---- Configuration (start values as documented beside each) ----
extern int __cmdShow;            // SW_SHOW: show command at creation
extern int bWindowIsVisible;     // 1: shown and not minimized (the size is held)
extern POINT _WindowOrg;         // (10, 10)
extern POINT _WindowSize;        // outer size, recomputed from the cell size
extern int _WindowState;         // 0 minimized, 1 normal, 2 maximized
extern POINT _ScreenSize;        // (80, 25) columns and rows the window is sized for
extern POINT _BufferSize;        // (80, 400) columns per line, lines kept
extern int _EasyWinActive;       // cleared when the console becomes inactive
extern const char* _InactiveTitle;  // "(Inactive %s)"
extern int _AutoTracking;        // scroll to the cursor after each write
extern char _WindowTitle[80];    // "TQConsole", then the program's file name

// ---- Run-time state (read by tests and tools; change through the calls) ----
extern char* ScreenBuffer;   // buffer width x buffer length cells, a ring of lines
extern int FirstLine;        // ring row of logical line 0
extern int LastLine;         // highest logical line written so far
extern POINT _Cursor;        // (column, logical line) of the next character
extern POINT _Origin;        // top-left visible cell
extern POINT ClientSize;     // visible columns and lines
extern POINT Range;          // largest origin column and line
extern POINT CharSize;       // cell width and height in pixels
extern int CharAscent;
extern char KeyBuffer[64];
extern int KeyCount;
extern int MarkMode, MouseMarkMode, MouseCapture;
extern POINT BlockStart, BlockEnd;
extern int Created, Focused, Reading, Painting;
extern HWND CrtWindow;
extern UINT_PTR TimerID;     // 666 while the console timer runs
extern DWORD TimerStart;     // last sign of life; 0 while the console's pump runs
extern DWORD idleTime;       // ms blocked waiting for messages
extern int bFriendly;

inline constexpr UINT_PTR kConsoleTimerId = 666;
inline constexpr int kConsoleKeyBufferSize = 64;
inline constexpr int kConsoleFormatBuffer = 300;

// Console commands (WM_COMMAND ids the console handles itself).
enum : int {
    kConCmdClose = 1,        // WM_CLOSE arrives as this command
    kConCmdCopy = 19,        // end marking with a copy
    kConCmdSelectAll = 23,
    kConCmdFont = 70,        // the font dialog
    kConCmdMark = 136,       // start keyboard marking
};

// The window procedure of class "TQConsole".
LRESULT _EasyWinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The debug console's writer (installed by __InitEasyWin as the console writer of
// foundation/debug_out.h): formats into a 300-byte buffer and writes it with
// WriteBuf; a longer text is formatted apart and written whole. Without a display
// (headless) the text also goes to standard output. Returns the length.
int EasyWinVPrintf(const char* format, va_list args);
int EasyWinPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes text at the cursor, creating the window when needed; dropped without one.
void WriteBuf(const char* text, uint16_t count);
void WriteChar(char c);

void __InitEasyWin();
void __ExitEasyWin();
void TQConInit(int unused1, int unused2, const char* title, int startMinimized);
void TQConExit();
void TQConTimer(long intervalMs);
void TQConIdle();
DWORD TQConIdleTime(int reset);
void TQConFriendly(int flag);
HWND TQConGetWindow();
HWND GetEasyWinWindow();
void TQConSetFont(ConstStringPtr faceName, int16_t height);
void TQShowConsole();
void TQHideConsole();
void TQOpenConsoleHidden();

int KeyPressed();
int ReadKey();
int ReadBuf(char* buffer, uint16_t size);

void gotoxy(int x, int y);
int wherex();
int wherey();
void clrscr();
void clreol();
void CursorTo(int x, int y);
void ScrollTo(int x, int y);
void TrackCursor();

// The new origin on one scroll bar for a scroll code (see the scroll-bar codes of
// platform/scrollbar.h); not clamped.
int GetNewPos(int pos, int page, int maxPos, int action, int thumb);
// Scrolls the view on bar 0 (horizontal) or 1 (vertical) with a scroll code.
void WindowScroll(int bar, int action, int thumb);

// The font dialog of command 70: fills `font` with the choice and returns true,
// or false when cancelled. There is no font dialog by default (the command then
// changes nothing); the UI installs one. Returns the previous chooser.
using TQConFontChooser = bool (*)(HWND owner, LOGFONTA* font);
TQConFontChooser TQConSetFontChooser(TQConFontChooser chooser);

// The text of a logical line of the buffer (buffer width bytes, not terminated),
// or null outside the buffer or without one.
const char* TQConLine(int logicalLine);

// Destroys the console and writes "*** _DoneEasyWin - exit. ***" to the debugger
// output; the program's end is left to the main loop (a quit message is posted).
void DoneEasyWin();
