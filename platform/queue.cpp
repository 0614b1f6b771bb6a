// The program's one message queue: posted and input messages in order, WM_QUIT,
// then WM_PAINT and WM_TIMER made only when nothing else waits. GetMessageA sleeps
// in poll() on the registered descriptors, a wake-up eventfd and the next timer;
// with the fake clock it never sleeps but moves the clock to the next timer.
#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/instancelink.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/errors.h"
#include "platform/eventloop.h"
#include "platform/input.h"
#include "platform/waitwork.h"
#include "platform/window_internal.h"

namespace qvwin {
WNDPROC ProcFromValue(LONG_PTR value);
int SendDepth();
void CollectDestroyed();
bool TimedInputNextTime(DWORD* due);  // input.cpp: when the timed input source next has input
char TranslatedChar(int vkey, bool* known);  // input.cpp
POINT CursorPosNoPoll();                      // input.cpp
void ApplyTimedInputDue();                    // input.cpp
}  // namespace qvwin

using namespace qvwin;

namespace {

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    DWORD due;
    uint64_t order;
};

struct Descriptor {
    int id;
    int fd;
    short events;
    QvPollReady ready;
    void* ctx;
};

struct BeforeSleep {
    QvBeforeSleep fn;
    void* ctx;
};

struct Queue {
    std::deque<MSG> posted;
    std::vector<BeforeSleep> beforeSleep;
    std::vector<std::vector<BeforeSleep>*> running;  // QvRunBeforeSleep's lists, innermost last
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    uint64_t timerOrder = 0;
    UINT_PTR nextThreadTimerId = 1;
    std::map<std::string, UINT> registered;
    UINT nextRegistered = 0xC000;
    DWORD lastTime = 0;
    POINT lastPos{0, 0};
    std::vector<Descriptor> descriptors;
    int nextDescriptorId = 1;
    int wakeFd = -1;
    int pollDepth = 0;             // QvPollDescriptors calls under way
    std::vector<pollfd> pollFds;   // the outermost call's lists
    std::vector<int> pollIds;
    int64_t lastLookUs = -1;       // when ServiceSources last looked at the descriptors
};

Queue& Q() {
    static Queue q;
    return q;
}

bool MatchesWindow(HWND filter, HWND hwnd) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return hwnd == nullptr;
    return hwnd == filter || IsChild(filter, hwnd);
}

bool MatchesRange(UINT min, UINT max, UINT msg) {
    if (min == 0 && max == 0) return true;
    if (min <= max) return msg >= min && msg <= max;
    // An inverted range excludes the messages between max and min.
    return msg >= min || msg <= max;
}

int EnsureWakeFd() {
    Queue& q = Q();
    if (q.wakeFd < 0) q.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return q.wakeFd;
}

void StampAndRecord(MSG* m) {
    Queue& q = Q();
    q.lastTime = m->time;
    q.lastPos = m->pt;
}

bool TakeTimer(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    Queue& q = Q();
    if (!MatchesRange(min, max, WM_TIMER)) return false;
    DWORD now = GetTickCount();
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        if (static_cast<int32_t>(now - t.due) < 0) continue;
        if (!MatchesWindow(filter, t.hwnd)) continue;
        if (!best || static_cast<int32_t>(t.due - best->due) < 0 ||
            (t.due == best->due && t.order < best->order))
            best = &t;
    }
    if (!best) return false;
    POINT pt = CursorPosNoPoll();
    *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now, pt};
    // The next one comes a full period after this one is taken, never sooner.
    if (remove) best->due = now + best->elapse;
    return true;
}

bool PeekInternal(MSG* msg, HWND filter, UINT min, UINT max, UINT flags) {
    Queue& q = Q();
    bool remove = (flags & PM_REMOVE) != 0;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!MatchesWindow(filter, it->hwnd) || !MatchesRange(min, max, it->message)) continue;
        *msg = *it;
        if (remove) {
            q.posted.erase(it);
            NoteMessageInput(msg->message);
        }
        StampAndRecord(msg);
        return true;
    }
    if (q.quit && MatchesRange(min, max, WM_QUIT)) {
        POINT pt = CursorPosNoPoll();
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), pt};
        if (remove) q.quit = false;
        StampAndRecord(msg);
        return true;
    }
    bool threadOnly = filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    if (!threadOnly && MatchesRange(min, max, WM_PAINT)) {
        if (Window* w = FindPaintWindow(filter)) {
            POINT pt = CursorPosNoPoll();
            *msg = MSG{w->handle, WM_PAINT, 0, 0, GetTickCount(), pt};
            StampAndRecord(msg);
            return true;
        }
    }
    if (TakeTimer(msg, filter, min, max, remove)) {
        StampAndRecord(msg);
        return true;
    }
    return false;
}

// Runs pending descriptor callbacks and the idle pump without waiting. While
// posted messages wait, the descriptors are looked at once a millisecond at
// most: the message is taken without sleeping anyway, and a transfer that
// posts a wake-up for each run of packets would otherwise pay a system call
// for every pass of the loop.
void ServiceSources() {
    Queue& q = Q();
    if (auto idle = QvDisplay().idle) idle();
    if (q.descriptors.empty()) return;
    const int64_t now = QvMonotonicMicroseconds();
    if (!q.posted.empty() && q.lastLookUs >= 0 && now - q.lastLookUs < 1000) return;
    q.lastLookUs = now;
    QvPollDescriptors(0);
}

bool NextTimerDue(DWORD* due) {
    Queue& q = Q();
    bool any = false;
    for (const Timer& t : q.timers) {
        if (!any || static_cast<int32_t>(t.due - *due) < 0) *due = t.due;
        any = true;
    }
    return any;
}

// Waits until something may have arrived. Returns false when nothing can ever
// arrive (fake clock, no timers, no timed input, no descriptors).
bool WaitForSomething() {
    Queue& q = Q();
    // What was left for the moment the loop rests is done first; it may post
    // a message, which is then taken without sleeping.
    if (!q.beforeSleep.empty()) {
        QvRunBeforeSleep();
        if (!q.posted.empty()) return true;
    }
    DWORD timerDue = 0, inputDue = 0;
    bool haveTimer = NextTimerDue(&timerDue);
    bool haveInput = TimedInputNextTime(&inputDue);
    DWORD now = GetTickCount();
    if (QvClockIsFake()) {
        // Sources first: a descriptor that is already ready wins over time passing.
        if (auto idle = QvDisplay().idle) idle();
        if (!q.descriptors.empty() && QvPollDescriptors(0) > 0) return true;
        if (!q.posted.empty()) return true;
        if (haveTimer || haveInput) {
            DWORD due = haveTimer ? timerDue : inputDue;
            if (haveTimer && haveInput && static_cast<int32_t>(inputDue - timerDue) < 0) due = inputDue;
            if (static_cast<int32_t>(due - now) > 0) QvClockSetFake(due);
            ApplyTimedInputDue();
            return true;
        }
        if (!q.descriptors.empty()) {
            QvPollDescriptors(-1);
            return true;
        }
        return false;
    }
    int timeout = -1;
    if (haveTimer) timeout = std::max<int32_t>(0, static_cast<int32_t>(timerDue - now));
    // A driver whose events come through no descriptor is looked at every
    // idleSleepMs while the loop waits (none when it is negative: its events
    // wake the loop through a watched descriptor).
    const QvDisplayDriver& display = QvDisplay();
    if (display.idle && display.idleSleepMs >= 0) {
        int most = std::max(0, display.idleSleepMs);
        timeout = timeout < 0 ? most : std::min(timeout, most);
    }
    QvPollDescriptors(timeout);
    if (display.idle) display.idle();
    return true;
}

}  // namespace

namespace qvwin {

void RemoveWindowMessages(HWND hwnd) {
    Queue& q = Q();
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                   q.posted.end());
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   q.timers.end());
}

void ResetQueue() {
    Queue& q = Q();
    q.posted.clear();
    q.beforeSleep.clear();
    q.quit = false;
    q.quitCode = 0;
    q.timers.clear();
    q.registered.clear();
    q.nextRegistered = 0xC000;
    q.lastTime = 0;
    q.lastPos = POINT{0, 0};
}

// Posts an input message (mouse moves coalesce with a waiting move to the same window).
void PostInput(const MSG& m) {
    Queue& q = Q();
    if (m.message == WM_MOUSEMOVE && !q.posted.empty()) {
        MSG& last = q.posted.back();
        if (last.message == WM_MOUSEMOVE && last.hwnd == m.hwnd && last.wParam == m.wParam) {
            last = m;
            return;
        }
    }
    q.posted.push_back(m);
}

void PostFront(const MSG& m) { Q().posted.push_front(m); }

size_t QueuedCount() { return Q().posted.size(); }

}  // namespace qvwin

// ---------------------------------------------------------------------------
// Descriptors and wake-up
// ---------------------------------------------------------------------------
int QvAddPollDescriptor(int fd, short events, QvPollReady ready, void* ctx) {
    if (fd < 0 || !ready) return -1;
    Queue& q = Q();
    EnsureWakeFd();
    int id = q.nextDescriptorId++;
    q.descriptors.push_back(Descriptor{id, fd, events, ready, ctx});
    return id;
}

void QvRemovePollDescriptor(int id) {
    Queue& q = Q();
    q.descriptors.erase(std::remove_if(q.descriptors.begin(), q.descriptors.end(),
                                       [&](const Descriptor& d) { return d.id == id; }),
                        q.descriptors.end());
}

namespace {
volatile sig_atomic_t gStopRequested = 0;
}  // namespace

void QvRequestStop() { gStopRequested = 1; }
bool QvStopRequested() { return gStopRequested != 0; }

void QvWakeMainLoop() {
    int fd = EnsureWakeFd();
    if (fd < 0) return;
    uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);
    (void)n;
}

int QvPollDescriptors(int timeoutMs) {
    Queue& q = Q();
    int wake = EnsureWakeFd();
    // The loop looks many times a second: the outermost look reuses the
    // queue's lists; a look from inside a callback has its own.
    std::vector<pollfd> ownFds;
    std::vector<int> ownIds;
    const bool outermost = q.pollDepth == 0;
    std::vector<pollfd>& fds = outermost ? q.pollFds : ownFds;
    std::vector<int>& ids = outermost ? q.pollIds : ownIds;
    fds.clear();
    ids.clear();
    ++q.pollDepth;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{q.pollDepth};
    fds.push_back(pollfd{wake, POLLIN, 0});
    ids.push_back(0);
    for (const Descriptor& d : q.descriptors) {
        fds.push_back(pollfd{d.fd, d.events, 0});
        ids.push_back(d.id);
    }
    int n;
    do {
        n = poll(fds.data(), fds.size(), timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    if (fds[0].revents & POLLIN) {
        uint64_t v;
        ssize_t r = read(wake, &v, sizeof v);
        (void)r;
    }
    int ran = 0;
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        // The descriptor may have been removed by an earlier callback.
        auto it = std::find_if(q.descriptors.begin(), q.descriptors.end(),
                               [&](const Descriptor& d) { return d.id == ids[i]; });
        if (it == q.descriptors.end()) continue;
        Descriptor d = *it;
        d.ready(d.fd, fds[i].revents, d.ctx);
        ++ran;
    }
    return ran;
}

// ---------------------------------------------------------------------------
// Work before sleeping, and looks at the posted messages alone
// ---------------------------------------------------------------------------
void QvCallBeforeSleep(QvBeforeSleep fn, void* ctx) {
    if (!fn) return;
    Queue& q = Q();
    for (const BeforeSleep& b : q.beforeSleep)
        if (b.ctx == ctx) return;
    q.beforeSleep.push_back(BeforeSleep{fn, ctx});
}

void QvCancelBeforeSleep(void* ctx) {
    Queue& q = Q();
    q.beforeSleep.erase(std::remove_if(q.beforeSleep.begin(), q.beforeSleep.end(),
                                       [&](const BeforeSleep& b) { return b.ctx == ctx; }),
                        q.beforeSleep.end());
    // Calls taken for running and not yet made are not made either.
    for (std::vector<BeforeSleep>* running : q.running)
        for (BeforeSleep& b : *running)
            if (b.ctx == ctx) b.fn = nullptr;
}

void QvRunBeforeSleep() {
    Queue& q = Q();
    // Taken first: a call may register again (for the next time), cancel
    // another, or wait itself (a message box), which runs the new ones.
    std::vector<BeforeSleep> now;
    now.swap(q.beforeSleep);
    q.running.push_back(&now);
    for (size_t i = 0; i < now.size(); ++i) {
        const BeforeSleep b = now[i];
        now[i].fn = nullptr;
        if (b.fn) b.fn(b.ctx);
    }
    q.running.pop_back();
}

bool QvPostedMessageWaiting(HWND hwnd, UINT message) {
    for (const MSG& m : Q().posted)
        if (m.message == message && (!hwnd || m.hwnd == hwnd)) return true;
    return false;
}

void QvDropPostedMessages(UINT message) {
    Queue& q = Q();
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.message == message; }),
                   q.posted.end());
}

// ---------------------------------------------------------------------------
// The queue calls
// ---------------------------------------------------------------------------
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    QvInputPoll();
    ServiceSources();
    BOOL r = PeekInternal(msg, hwnd, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
    CollectDestroyed();
    return r;
}

BOOL QvPeekWindowMessageOnly(MSG* msg, HWND hwnd, UINT removeFlags) {
    if (!msg || !IsWindow(hwnd)) return FALSE;
    QvInputPoll();
    BOOL r = PeekInternal(msg, hwnd, 0, 0, removeFlags) ? TRUE : FALSE;
    CollectDestroyed();
    return r;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    QvInputPoll();
    ServiceSources();
    CollectDestroyed();
    while (!PeekInternal(msg, hwnd, filterMin, filterMax, PM_REMOVE)) {
        if (!WaitForSomething()) {
            std::fprintf(stderr, "GetMessageA: nothing can arrive (fake clock, no timer, no input, no descriptor)\n");
            *msg = MSG{};
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
    MSG m;
    while (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!WaitForSomething()) return FALSE;
    }
    return TRUE;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (QvIsRemoteWindow(hwnd)) return QvPostRemoteMessage(hwnd, msg, wParam, lParam);
    Queue& q = Q();
    POINT pt = CursorPosNoPoll();
    if (hwnd == HWND_BROADCAST) {
        HWND list[512];
        int n = 0;
        for (HWND t = GetTopWindow(nullptr); t && n < 512; t = GetWindow(t, GW_HWNDNEXT)) list[n++] = t;
        for (int i = 0; i < n; ++i) q.posted.push_back(MSG{list[i], msg, wParam, lParam, GetTickCount(), pt});
        return TRUE;
    }
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    q.posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), pt});
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> list;
        for (HWND t = GetTopWindow(nullptr); t; t = GetWindow(t, GW_HWNDNEXT)) list.push_back(t);
        for (HWND t : list) {
            if (Window* w = Get(t)) Send(w, msg, wParam, lParam);
        }
        return 0;
    }
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT r = Send(w, msg, wParam, lParam);
    CollectDestroyed();
    return r;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        // Only a timer that still exists is called back.
        Queue& q = Q();
        bool live = std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) {
            return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
        });
        if (!live) return 0;
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        CollectDestroyed();
        return 0;
    }
    Window* w = Get(msg->hwnd);
    if (!w) {
        if (msg->hwnd) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT r = Send(w, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A procedure that does not validate keeps getting WM_PAINT, as on Windows;
        // an internal paint request is answered once.
        if ((w = Get(msg->hwnd))) w->internalPaint = false;
    }
    CollectDestroyed();
    return r;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    UINT charMsg;
    if (msg->message == WM_KEYDOWN)
        charMsg = WM_CHAR;
    else if (msg->message == WM_SYSKEYDOWN)
        charMsg = WM_SYSCHAR;
    else
        return FALSE;
    bool known = false;
    char ch = TranslatedChar(static_cast<int>(msg->wParam), &known);
    if (!known) return FALSE;
    PostFront(MSG{msg->hwnd, charMsg, static_cast<WPARAM>(static_cast<unsigned char>(ch)), msg->lParam, msg->time,
                  msg->pt});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    Queue& q = Q();
    q.quit = true;
    q.quitCode = exitCode;
}

DWORD GetMessageTime() { return Q().lastTime; }

DWORD GetMessagePos() {
    const POINT& p = Q().lastPos;
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

LONG GetMessageExtraInfo() { return 0; }

BOOL InSendMessage() { return FALSE; }

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Queue& q = Q();
    std::string key = QvAsciiUpper(name);
    auto it = q.registered.find(key);
    if (it != q.registered.end()) return it->second;
    if (q.nextRegistered == 0) return 0;  // all 16384 numbers used
    UINT id = q.nextRegistered++;
    if (q.nextRegistered > 0xFFFF) q.nextRegistered = 0;
    q.registered[key] = id;
    return id;
}

BOOL SetMessageQueue(int) { return TRUE; }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    Queue& q = Q();
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    DWORD now = GetTickCount();
    if (hwnd) {
        for (Timer& t : q.timers) {
            if (t.hwnd == hwnd && t.id == id) {
                t.elapse = elapse;
                t.proc = proc;
                t.due = now + elapse;
                return id == 0 ? 1 : id;
            }
        }
    } else {
        // Thread timers get an id of their own unless an existing one is replaced.
        bool replaced = false;
        for (Timer& t : q.timers) {
            if (!t.hwnd && id && t.id == id) {
                t.elapse = elapse;
                t.proc = proc;
                t.due = now + elapse;
                replaced = true;
            }
        }
        if (replaced) return id;
        id = q.nextThreadTimerId++;
        if (q.nextThreadTimerId > 0x7FFF) q.nextThreadTimerId = 1;
    }
    q.timers.push_back(Timer{hwnd, id, elapse, proc, now + elapse, q.timerOrder++});
    return hwnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    Queue& q = Q();
    auto it = std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end()) return FALSE;
    q.timers.erase(it);
    return TRUE;
}
