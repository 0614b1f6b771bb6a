// The debug console window: its state, creation and destruction, the window
// procedure, commands, the watchdog timer and the calls that open, show, hide
// and close it.
#include "foundation/console_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/errors.h"
#include "foundation/startup.h"
#include "foundation/sysservices.h"
#include "platform/caret.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/scrollbar.h"

// Holds the console's state and runs its window from creation to destruction. Creating the window
// calls back into _EasyWinProc, where WM_CREATE sets CrtWindow and CreateStep allocates the buffer
// and measures the font; WM_DESTROY undoes this in DestroyStep, and Created tells the two states
// apart. __InitEasyWin opens the console on demand, TQConInit with stored settings and a timer.
// That timer drives Watchdog, which compares the clock with TimerStart, so code that shows
// progress sets TimerStart anew. Menu commands and closing pass through Command.
int __cmdShow = SW_SHOW;
// Also gates the forced window size and the storing of the position, so it is cleared when the
// window is minimized.
int bWindowIsVisible = 1;
POINT _WindowOrg = {10, 10};
POINT _WindowSize = {0, 0};
// 0 is minimized, 1 normal and 2 maximized; the same numbers are stored under State.
int _WindowState = 1;
// The wanted visible size in cells; the window's pixel size is computed from it.
POINT _ScreenSize = {80, 25};
// Must not change while ScreenBuffer exists, because the ring is addressed with these values.
POINT _BufferSize = {80, 400};
int _EasyWinActive = 1;
// Used as a format string with the title as its one argument, so it may hold a single %s and no
// other conversion.
const char* _InactiveTitle = "(Inactive %s)";
int _AutoTracking = 1;
char _WindowTitle[80] = "TQConsole";

// Width times length characters without terminators, allocated in CreateStep and freed in
// DestroyStep.
char* ScreenBuffer = nullptr;
int FirstLine = 0;
int LastLine = 0;
POINT _Cursor = {0, 0};
POINT _Origin = {0, 0};
POINT ClientSize = {0, 0};
POINT Range = {0, 0};
// Zero means not measured yet.
POINT CharSize = {0, 0};
int CharAscent = 0;
char KeyBuffer[64];
int KeyCount = 0;
int MarkMode = 0, MouseMarkMode = 0, MouseCapture = 0;
POINT BlockStart = {0, 0}, BlockEnd = {0, 0};
// Reading is set while ReadKey waits, so that the caret comes back with the focus.
int Created = 0, Focused = 0, Reading = 0, Painting = 0;
HWND CrtWindow = nullptr;
UINT_PTR TimerID = 0;
// The tick count of the last sign of progress; zero switches the watchdog's limit off.
DWORD TimerStart = 0;
DWORD idleTime = 0;
int bFriendly = 0;

namespace qvcon {

namespace {

const char kClassName[] = "TQConsole";

bool Registered = false;

LRESULT Command(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_CLOSE carries no command number, so it is given the one for closing and takes the same
    // path as the menu.
    int cmd = msg == WM_CLOSE ? static_cast<int>(kConCmdClose) : static_cast<int>(LOWORD(wParam));
    switch (cmd) {
        case kConCmdCopy:
            EndMarking(true);
            return 1;
        case kConCmdSelectAll:
            BlockStart = POINT{0, 0};
            BlockEnd = POINT{BufW(), LastLine};
            RepaintAll();
            // A marking already under way keeps its mode; only the block changes.
            if (!MarkMode) {
                MarkMode = 1;
                MouseMarkMode = 0;
                ShowConCaret();
            }
            return 1;
        case kConCmdFont:
            ChooseConsoleFont();
            return 1;
        case kConCmdMark:
            StartKeyboardMarking();
            return 1;
        default:
            break;
    }
    // Set before the command, so that it gets the full time limit, and again after one that was
    // not handled.
    TimerStart = GetTickCount();
    if (TQCommand(static_cast<int16_t>(cmd), 0, reinterpret_cast<void*>(msg == WM_CLOSE ? 0 : lParam))) return 1;
    TimerStart = GetTickCount();
    // A refused close destroys the console window only (WM_DESTROY posts no quit).
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void Watchdog() {
    // An assertion on display waits for the user, so that time does not count as being stuck.
    if (gInsideAssert) {
        TimerStart = GetTickCount();
        return;
    }
    // A minute without progress triggers this. The unsigned difference also works across a wrap of
    // the tick count.
    if (TimerStart != 0 && GetTickCount() - TimerStart > 60000) {
        // The program looks stuck in a modal loop: close what is in front.
        HWND active = GetActiveWindow();
        HWND target = active;
        if (!active || active == ghLastDLog || active == CrtWindow) {
            // The dialog is cancelled by its own message below, and the console is not closed.
            // With no target, PostMessageA puts the Escape keys in this thread's queue without a
            // window.
            target = nullptr;
        } else {
            PostMessageA(active, WM_CLOSE, 0, 0);
        }
        if (ghLastDLog) PostMessageA(ghLastDLog, WM_COMMAND, IDCANCEL, 0);
        for (int i = 0; i < 3; ++i) {
            PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x1001B);
            PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0x1001B);
        }
        // Restarting the count gives the program another minute before the next attempt.
        TimerStart = GetTickCount();
    }
    TQAppIdle();
}

bool CreateStep(CREATESTRUCTA* cs) {
    // The default 1 lies outside the ranges accepted below, so a missing key leaves the present
    // size alone, as an unsuitable value does.
    int buffer = TQGetPrivateProfileInt("Console", "Buffer", 1);
    int width = TQGetPrivateProfileInt("Console", "Width", 1);
    int height = TQGetPrivateProfileInt("Console", "Height", 1);
    if (buffer >= 25 && buffer <= 10000) _BufferSize.y = buffer;
    if (width >= 40 && width <= 256) _BufferSize.x = _ScreenSize.x = width;
    if (height >= 10 && height <= 256) _ScreenSize.y = height;
    // The sizes are settled before this point, because the allocation and later row addressing
    // must agree.
    size_t cells = static_cast<size_t>(_BufferSize.x) * static_cast<size_t>(_BufferSize.y);
    ScreenBuffer = static_cast<char*>(std::malloc(cells));
    // Failure makes WM_CREATE return -1, which cancels the window; Created is still zero then.
    if (!ScreenBuffer) return false;
    std::memset(ScreenBuffer, ' ', cells);
    FirstLine = LastLine = 0;
    _Cursor = _Origin = Range = POINT{0, 0};
    KeyCount = 0;
    // Must be set before TQConSetFont below: that calls KeyPressed, which opens a console when
    // Created is zero.
    Created = 1;
    StdFont = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
    CharSize = POINT{0, 0};
    if (GetSystemMetrics(SM_CXSCREEN) > 640) {
        UpdateCharSizes(true);
    } else {
        // The first byte is the length of the name, 11. The literal is split because the C that
        // follows is a hex digit and would be read as part of the escape.
        unsigned char face[] = "\x0B"
                               "Courier New";
        TQConSetFont(face, -12);
    }
    UpdateSizes(false);
    if (cs) {
        cs->x = _WindowOrg.x;
        cs->y = _WindowOrg.y;
        cs->cx = _WindowSize.x;
        cs->cy = _WindowSize.y;
    }
    bWindowIsVisible = 1;
    return true;
}

void DestroyStep() {
    // The caret goes while CrtWindow is still set, since HideConCaret compares it with the caret's
    // owner.
    HideConCaret();
    std::free(ScreenBuffer);
    ScreenBuffer = nullptr;
    _Cursor = _Origin = POINT{0, 0};
    FirstLine = LastLine = 0;
    // TRUE discards the window's changed copy of the system menu and restores the standard one.
    GetSystemMenu(CrtWindow, TRUE);
    // A custom font lasts as long as the window; lf then describes nothing until another is made.
    if (CustomFont) {
        DeleteObject(CustomFont);
        CustomFont = nullptr;
    }
    if (TimerID) {
        KillTimer(CrtWindow, TimerID);
        TimerID = 0;
    }
    MarkMode = MouseMarkMode = MouseCapture = 0;
    Focused = Reading = 0;
    KeyCount = 0;
    bWindowIsVisible = 0;
    // Ends the waits in ReadKey and __ExitEasyWin and lets the next use open a new console.
    Created = 0;
    CrtWindow = nullptr;
}

void SizeStep() {
    // The caret's place and size depend on values changed below, so a reader's caret is removed
    // and set again at the end.
    if (Reading) HideConCaret();
    UpdateSizes(false);
    RECT client;
    GetClientRect(CrtWindow, &client);
    // Counts whole cells only; a partly visible column or line is left out.
    ClientSize.x = client.right / std::max<LONG>(1, CharSize.x);
    ClientSize.y = client.bottom / std::max<LONG>(1, CharSize.y);
    ComputeRanges();
    // Asks for the present size again when more lines fit than wanted: WM_WINDOWPOSCHANGING
    // replaces the request with _WindowSize, which brings the window back to its proper size.
    if (Range.x == 0 && ClientSize.y > _ScreenSize.y && bWindowIsVisible) {
        RECT wr;
        GetWindowRect(CrtWindow, &wr);
        SetWindowPos(CrtWindow, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A larger window has a smaller range, so the old origin may now lie beyond it.
    _Origin.x = Clamp(_Origin.x, 0, Range.x);
    _Origin.y = Clamp(_Origin.y, 0, Range.y);
    SetScrollBars();
    if (Reading) ShowConCaret();
}

void WriteStateKey() {
    char value[16];
    std::snprintf(value, sizeof value, "%ld", static_cast<long>(_WindowState));
    TQWritePrivateProfileString("Console", "State", value);
}

void ProgramFileName(char* dst, size_t size) {
    char path[1024];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // On failure the destination keeps its old text.
    if (n <= 0) return;
    size_t len = std::min(static_cast<size_t>(n), size - 1);
    std::memcpy(dst, path, len);
    // readlink writes no terminator; a path too long for the destination is cut.
    dst[len] = '\0';
}

// Registers the window class and sets the title; the window itself is made in CreateConsoleWindow.
void __CreateEasyWin() {
    HINSTANCE instance = QvProgramInstance();
    WNDCLASSA probe;
    if (!Registered || !GetClassInfoA(instance, kClassName, &probe)) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = _EasyWinProc;
        wc.hInstance = instance;
        wc.hIcon = nullptr;  // no icon resources on this platform
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kClassName;
        // A class that is already known under this name counts as registered too.
        Registered = RegisterClassA(&wc) != 0 || GetClassInfoA(instance, kClassName, &probe);
    }
    ProgramFileName(_WindowTitle, sizeof _WindowTitle);
}

// The default console writer of foundation/debug_out.h, found by installing none.
TQConsoleWriter DefaultWriter() {
    // Passing null selects the default writer and returns the present one; putting that back
    // returns the default.
    TQConsoleWriter current = TQSetConsoleWriter(nullptr);
    TQConsoleWriter standard = TQSetConsoleWriter(current);
    return standard;
}

// At exit the console goes with its window and buffer.
void CloseAtExit() {
    bWindowIsVisible = 0;  // no [Console] writes on the way out
    TQConExit();
}

bool CreateConsoleWindow() {
    if (Created) return true;
    __CreateEasyWin();
    // The window is sized for the stock font; WM_CREATE measures it again.
    HWND hwnd = CreateWindowExA(0, kClassName, _WindowTitle,
                                WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_VSCROLL, _WindowOrg.x,
                                _WindowOrg.y, 200, 100, nullptr, nullptr, QvProgramInstance(), nullptr);
    // Created was set by WM_CREATE, which runs inside CreateWindowExA, so both have to hold.
    if (!hwnd || !Created) {
        if (hwnd) DestroyWindow(hwnd);
        return false;
    }
    // The exit hook must run before the window layer's state goes: that state is
    // made on first use, so everything destroying the window touches is used once
    // before the hook is registered (exit handlers run in reverse order).
    static bool exitHook = [hwnd] {
        (void)GetMessageTime();
        (void)GetKeyState(VK_SHIFT);
        (void)GetCursor();
        (void)GetSystemMenu(hwnd, FALSE);
        (void)QvGetCaretState();
        (void)GetScrollPos(hwnd, SB_VERT);
        // The static initializer runs once, so windows opened later add no second exit hook.
        return std::atexit(CloseAtExit) == 0;
    }();
    (void)exitHook;
    SetWindowPos(hwnd, nullptr, 0, 0, _WindowSize.x, _WindowSize.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Debug text reaches the window unless a writer of its own was put in place.
    TQConsoleWriter standard = DefaultWriter();
    // The present writer can only be learned by replacing it, so it is taken out and then put back
    // or exchanged.
    TQConsoleWriter current = TQSetConsoleWriter(nullptr);
    TQSetConsoleWriter(current == standard ? EasyWinVPrintf : current);
    return true;
}

}  // namespace

// Hands a quit message back to the main loop.
void HandBackQuit(const MSG& m) {
    QuitSeen = true;
    // Posts the quit again with the same exit code, so that the main loop still receives it.
    PostQuitMessage(static_cast<int>(m.wParam));
}

}  // namespace qvcon

using namespace qvcon;

void __InitEasyWin() {
    if (Created) return;
    if (!CreateConsoleWindow()) return;
    ShowWindow(CrtWindow, __cmdShow);
    UpdateWindow(CrtWindow);
    TimerStart = GetTickCount();
}

void __ExitEasyWin() {
    // Without its timer the watchdog no longer runs while the inactive window stays open.
    if (TimerID && CrtWindow) KillTimer(CrtWindow, TimerID);
    TimerID = 0;
    if (!Created || !CrtWindow) return;
    _EasyWinActive = 0;
    char title[128];
    std::snprintf(title, sizeof title, _InactiveTitle, _WindowTitle);
    SetWindowTextA(CrtWindow, title);
    EnableMenuItem(GetSystemMenu(CrtWindow, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    // Stays on screen until the user closes it or the program quits.
    MSG m;
    // Closing the window runs DestroyStep, which clears Created and so ends this loop.
    while (Created) {
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got == -1) break;
        if (!got) {
            HandBackQuit(m);
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void TQConExit() {
    if (TimerID && CrtWindow) KillTimer(CrtWindow, TimerID);
    TimerID = 0;
    // DestroyWindow sends WM_DESTROY before it returns, so buffer and font are released by then.
    if (CrtWindow) DestroyWindow(CrtWindow);
}

void DoneEasyWin() {
    if (CrtWindow) DestroyWindow(CrtWindow);
    TQDebuggerOutput("*** _DoneEasyWin - exit. ***");
    PostQuitMessage(0);
}

void TQConTimer(long intervalMs) {
    // Starts at a value that no ordinary interval has, so the first request is not taken for a
    // repeat.
    static long previous = -2;
    // -1 asks for the standard interval of 25 milliseconds.
    if (intervalMs == -1) intervalMs = 25;
    if (intervalMs == previous) return;
    previous = intervalMs;
    if (!CrtWindow) return;
    if (TimerID) KillTimer(CrtWindow, TimerID);
    TimerID = SetTimer(CrtWindow, kConsoleTimerId, static_cast<UINT>(intervalMs), nullptr);
}

void TQConInit(int, int, const char* title, int startMinimized) {
    // The position is read before the window is made, since creation uses it; missing keys keep
    // the present values.
    _WindowOrg.x = TQGetPrivateProfileInt("Console", "PosX", _WindowOrg.x);
    _WindowOrg.y = TQGetPrivateProfileInt("Console", "PosY", _WindowOrg.y);
    int state = TQGetPrivateProfileInt("Console", "State", 1);
    _WindowState = (state >= 0 && state <= 2) ? state : 1;
    __CreateEasyWin();
    if (title) std::snprintf(_WindowTitle, sizeof _WindowTitle, "%s", title);
    // A console reopened later by __InitEasyWin uses this and stays hidden until it is shown.
    __cmdShow = SW_HIDE;
    if (!Created && !CreateConsoleWindow()) return;
    TimerStart = GetTickCount();
    long slice = TQGetPrivateProfileInt("QVSetup", "Slice", 25);
    if (slice != 25) TQprintf("Time slice set to %lu (where used).\n", static_cast<unsigned long>(slice));
    if (TimerID) KillTimer(CrtWindow, TimerID);
    TimerID = SetTimer(CrtWindow, kConsoleTimerId, static_cast<UINT>(slice), nullptr);
    SetWindowTextA(CrtWindow, _WindowTitle);
    if (startMinimized || gWinMainArgs.showMode == SW_SHOWMINIMIZED) {
        // Posted rather than sent, so the window procedure handles it once messages are pumped,
        // and stores the minimized state.
        PostMessageA(CrtWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else {
        UpdateSizes(false);
        SetWindowPos(CrtWindow, nullptr, _WindowOrg.x, _WindowOrg.y, _WindowSize.x, _WindowSize.y,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (_WindowState == 0)
            ShowWindow(CrtWindow, SW_SHOWMINNOACTIVE);
        else if (_WindowState == 2)
            ShowWindow(CrtWindow, SW_SHOWMAXIMIZED);
    }
    KeyPressed();
}

void TQConIdle() { KeyPressed(); }

// Milliseconds that KeyPressed spent blocked waiting for a message, added up since the last call
// with a nonzero reset.
DWORD TQConIdleTime(int reset) {
    DWORD t = idleTime;
    if (reset) idleTime = 0;
    return t;
}

// A nonzero flag allows KeyPressed to block until a message arrives; with zero it only empties the
// queue.
void TQConFriendly(int flag) { bFriendly = flag; }
HWND TQConGetWindow() { return CrtWindow; }
HWND GetEasyWinWindow() { return CrtWindow; }

void TQShowConsole() {
    if (!Created) __InitEasyWin();
    if (CrtWindow) ShowWindow(CrtWindow, SW_RESTORE);
}

void TQHideConsole() {
    if (!Created) __InitEasyWin();
    if (CrtWindow) ShowWindow(CrtWindow, SW_MINIMIZE);
}

void TQOpenConsoleHidden() {
    TQOpenConsole();
    TQHideConsole();
}

LRESULT _EasyWinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            // Set before CreateStep, which needs the window to measure the font, and taken back if
            // that fails.
            CrtWindow = hwnd;
            if (!CreateStep(reinterpret_cast<CREATESTRUCTA*>(lParam))) {
                CrtWindow = nullptr;
                return -1;
            }
            return 0;
        case WM_DESTROY:
            if (hwnd == CrtWindow) DestroyStep();
            return 0;
        case WM_SIZE:
            if (hwnd == CrtWindow && Created) SizeStep();
            return 0;
        case WM_SETFOCUS:
            Focused = 1;
            if (Reading || MarkMode) ShowConCaret();
            return 0;
        case WM_KILLFOCUS:
            if (CaretShown) {
                HideConCaret();
                // HideConCaret also clears the wish for a caret, so the wish is restored for when
                // the focus returns.
                CaretShown = Reading || MarkMode;
            }
            Focused = 0;
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_CLOSE:
        case WM_COMMAND:
            return Command(hwnd, msg, wParam, lParam);
        case WM_ERASEBKGND:
            // Reports the background as erased; Paint covers the whole update area itself, which
            // avoids flicker.
            return 1;
        case WM_SHOWWINDOW:
            bWindowIsVisible = wParam ? 1 : 0;
            break;
        case WM_GETMINMAXINFO: {
            auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
            // Equal smallest and largest sizes keep the user from resizing the window. Before the
            // first measurement there is no size to impose.
            if (mm && _WindowSize.x > 0) mm->ptMaxSize = mm->ptMinTrackSize = mm->ptMaxTrackSize = _WindowSize;
            return 0;
        }
        case WM_WINDOWPOSCHANGING: {
            auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
            // Every size change of a visible window is replaced with the computed size.
            // SC_MINIMIZE clears the flag before its default handling, so the small size gets
            // through.
            if (wp && bWindowIsVisible && !(wp->flags & SWP_NOSIZE) && _WindowSize.x > 0) {
                wp->cx = _WindowSize.x;
                wp->cy = _WindowSize.y;
            }
            break;
        }
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
            // Only a visible window's position is stored, so the place of a minimized one does not
            // overwrite it.
            if (wp && bWindowIsVisible && !(wp->flags & SWP_NOMOVE) && Created) {
                _WindowOrg = POINT{wp->x, wp->y};
                char value[16];
                std::snprintf(value, sizeof value, "%ld", static_cast<long>(_WindowOrg.x));
                TQWritePrivateProfileString("Console", "PosX", value);
                std::snprintf(value, sizeof value, "%ld", static_cast<long>(_WindowOrg.y));
                TQWritePrivateProfileString("Console", "PosY", value);
            }
            break;
        }
        case WM_KEYDOWN:
            if (KeyDown(static_cast<int>(wParam))) return 0;
            break;
        case WM_CHAR:
            CharTyped(static_cast<int>(wParam & 0xFF));
            return 0;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of this value internally, so they are masked off
            // before comparing.
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE:
                    bWindowIsVisible = 0;
                    _WindowState = 0;
                    WriteStateKey();
                    // Leaves the switches with the state recorded; DefWindowProcA then does the
                    // actual minimizing, as it does for the two cases below.
                    break;
                case SC_MAXIMIZE:
                    bWindowIsVisible = 1;
                    _WindowState = 2;
                    UpdateSizes(false);
                    WriteStateKey();
                    break;
                case SC_RESTORE:
                    bWindowIsVisible = 1;
                    _WindowState = 1;
                    UpdateSizes(false);
                    WriteStateKey();
                    break;
                default: break;
            }
            break;
        case WM_TIMER:
        case WM_ENTERIDLE:
            if (hwnd == CrtWindow) Watchdog();
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            WindowScroll(msg == WM_HSCROLL ? 0 : 1, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
            return 0;
        case WM_INITMENU:
            if (hwnd == CrtWindow) {
                TimerStart = GetTickCount();
                TQUpdateMenus();
            }
            return 0;
        case WM_LBUTTONDOWN:
            if (!MarkMode) break;
            MouseDown(wParam, lParam);
            return 0;
        case WM_MOUSEMOVE:
            if (!MarkMode) break;
            if (MouseCapture) MouseMove(lParam);
            return 0;
        case WM_LBUTTONUP:
            if (!MarkMode) break;
            if (MouseCapture) {
                // Releasing the button ends the drag only: the block stays marked until it is
                // copied or cancelled.
                MouseCapture = 0;
                ReleaseCapture();
            }
            return 0;
        case WM_RBUTTONDOWN:
            if (!MarkMode) break;
            // A right click copies the block and ends marking, but not in the middle of a drag.
            if (!MouseCapture) EndMarking(true);
            return 0;
        default:
            if (msg == kWakeUpMessage) {
                TQAppIdle();
                return 0;
            }
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
