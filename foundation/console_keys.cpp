// Keyboard input of the debug console: scrolling and marking keys, typed
// characters kept for the readers, and the console's own message pump.
#include "foundation/console_internal.h"

#include <cstring>

#include "foundation/startup.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/msgbox.h"
#include "platform/scrollbar.h"

namespace qvcon {

// Turns key messages into scrolling, marking or buffered characters, and lets the program wait for
// input by pumping messages itself. While KeyPressed dispatches, the window procedure calls
// KeyDown and CharTyped; CharTyped appends to KeyBuffer, ReadKey takes from its front, and ReadBuf
// builds an edited line from ReadKey. QuitSeen is cleared at the start of each KeyPressed and set
// when a quit message is handed back, which is how the two readers learn that they must stop
// waiting.
bool QuitSeen = false;

namespace {

struct ScrollKey {
    int vkey;
    bool ctrl;
    int bar;
    int action;
};
const ScrollKey ScrollKeys[12] = {
    {VK_LEFT, false, 0, SB_LINEUP},  {VK_RIGHT, false, 0, SB_LINEDOWN}, {VK_LEFT, true, 0, SB_PAGEUP},
    {VK_RIGHT, true, 0, SB_PAGEDOWN}, {VK_HOME, false, 0, SB_TOP},       {VK_END, false, 0, SB_BOTTOM},
    {VK_UP, false, 1, SB_LINEUP},    {VK_DOWN, false, 1, SB_LINEDOWN},  {VK_PRIOR, false, 1, SB_PAGEUP},
    {VK_NEXT, false, 1, SB_PAGEDOWN}, {VK_HOME, true, 1, SB_TOP},        {VK_END, true, 1, SB_BOTTOM},
};

struct MarkKey {
    int vkey;
    int bar;
    int action;
    POINT growth;
};
const MarkKey MarkKeys[8] = {
    {VK_LEFT, 0, SB_LINEUP, {0, 1}},  {VK_RIGHT, 0, SB_LINEDOWN, {1, 1}}, {VK_HOME, 0, SB_TOP, {0, 1}},
    {VK_END, 0, SB_BOTTOM, {0, 1}},   {VK_UP, 1, SB_LINEUP, {1, 0}},      {VK_DOWN, 1, SB_LINEDOWN, {1, 1}},
    {VK_PRIOR, 1, SB_PAGEUP, {1, 0}}, {VK_NEXT, 1, SB_PAGEDOWN, {1, 0}},
};

}  // namespace

bool KeyDown(int vkey) {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (MarkMode && !MouseMarkMode) {
        for (const MarkKey& k : MarkKeys) {
            if (k.vkey == vkey) {
                MarkScroll(k.bar, k.action, k.growth, shift);
                return true;
            }
        }
        if (vkey == VK_INSERT && ctrl) {
            EndMarking(true);
            return true;
        }
        return false;
    }
    for (const ScrollKey& k : ScrollKeys) {
        // Ctrl must match exactly: Home alone goes to the left edge, Ctrl+Home to the first line.
        if (k.vkey == vkey && k.ctrl == ctrl) {
            WindowScroll(k.bar, k.action, 0);
            return true;
        }
    }
    return false;
}

void CharTyped(int c) {
    if (!MarkMode) {
        // Characters typed while the buffer is full are dropped.
        if (KeyCount < kConsoleKeyBufferSize) KeyBuffer[KeyCount++] = static_cast<char>(c);
        return;
    }
    if (c == '\r')
        EndMarking(true);
    else if (c == 27)
        EndMarking(false);
    else
        MessageBeep(0xFFFFFFFF);
}

}  // namespace qvcon

using namespace qvcon;

int KeyPressed() {
    bool wait = bFriendly != 0;
    QuitSeen = false;
    if (!Created) __InitEasyWin();
    // Zero stops the watchdog's count while messages are pumped; the count restarts before
    // returning.
    TimerStart = 0;
    if (CrtWindow) UpdateWindow(CrtWindow);
    MSG m;
    bool quit = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit is posted again, so the loop must end here or it would fetch the same quit
            // forever.
            HandBackQuit(m);
            quit = true;
            break;
        }
        // Timer messages are swallowed, so Watchdog does not run from this loop, but they do
        // cancel the wait.
        if (m.message == WM_TIMER) {
            wait = false;
            continue;
        }
        if (m.message == WM_ENTERIDLE || m.message == kWakeUpMessage) wait = false;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (!quit) {
        if (bFriendly && ZOVEventCount > 0) {
            ZOVEventCount = 0;
            if (ghMainWindow) PostMessageA(ghMainWindow, kWakeUpMessage, static_cast<WPARAM>(-1), 0);
        } else if (wait) {
            DWORD start = GetTickCount();
            BOOL got = GetMessageA(&m, nullptr, 0, 0);
            // Only the time blocked in GetMessageA counts as idle; the unsigned difference stays
            // right when the tick count wraps.
            idleTime += GetTickCount() - start;
            if (got == 0) {
                HandBackQuit(m);
            } else if (got > 0 && m.message != WM_TIMER) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }
    TimerStart = GetTickCount();
    return KeyCount > 0;
}

int ReadKey() {
    TrackCursor();
    if (KeyCount == 0) {
        Reading = 1;
        if (Focused) ShowConCaret();
        // Waits for a key; a quit message (handed back) or a closed console ends it.
        while (!KeyPressed() && !QuitSeen && Created) {
        }
        HideConCaret();
        Reading = 0;
    }
    if (KeyCount == 0) return 0;
    // Going through unsigned char keeps characters above 127 from coming back negative.
    int c = static_cast<unsigned char>(KeyBuffer[0]);
    --KeyCount;
    std::memmove(KeyBuffer, KeyBuffer + 1, static_cast<size_t>(KeyCount));
    return c;
}

int ReadBuf(char* buffer, uint16_t size) {
    if (!buffer) return 0;
    int count = 0;
    for (;;) {
        int c = ReadKey();
        if (c == 0 && (QuitSeen || !Created)) break;
        if (c == '\r') {
            // The line end is stored only if a byte stays free after it: with size 10, seven
            // characters leave room for it, eight do not. The result has no terminator.
            if (size - count >= 3) {
                buffer[count++] = '\r';
                buffer[count++] = '\n';
                WriteChar('\n');
            }
            break;
        }
        if (c == 8) {
            if (count > 0) {
                --count;
                WriteChar('\b');
            }
        } else if (c >= 32 && count < size) {
            buffer[count++] = static_cast<char>(c);
            WriteChar(static_cast<char>(c));
        }
    }
    TrackCursor();
    return count;
}
