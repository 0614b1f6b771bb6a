// The message queue: send versus post, filters, quit, timers on the fake clock,
// registered messages, key translation and the descriptors GetMessageA waits on.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/eventloop.h"
#include "platform/waitwork.h"
#include "tests/platform/win_fixture.h"

using namespace wintest;

namespace {

TEST_F(WinTest, SendCallsAtOncePostWaitsForDispatch) {
    HWND w = Top(WS_POPUP);
    CurrentHook() = [](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
        if (m < WM_USER) return false;
        *r = static_cast<LRESULT>(wp + lp);
        return true;
    };
    Log().clear();
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 2, 3), 5);
    EXPECT_NE(Find(WM_USER + 1), nullptr);
    EXPECT_TRUE(PostMessageA(w, WM_USER + 2, 4, 5));
    EXPECT_EQ(Find(WM_USER + 2), nullptr);
    PostMessageA(w, WM_USER + 3, 0, 0);
    PostMessageA(nullptr, WM_USER + 4, 0, 0);  // a message for the thread

    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    // A filter range picks later messages first; the others stay in order.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(DispatchMessageA(&m), 9);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 4));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    // Window filters: the window and its children.
    HWND other = Top(WS_POPUP);
    HWND child = Child(w, 1, {0, 0, 5, 5}, WS_CHILD);
    PostMessageA(other, WM_USER, 0, 0);
    PostMessageA(child, WM_USER, 1, 0);
    ASSERT_TRUE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, child);
    EXPECT_FALSE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777770)), WM_USER, 0, 0));
}

TEST_F(WinTest, QuitArrivesAfterPostedMessagesAndEndsGetMessage) {
    HWND w = Top(WS_POPUP);
    PostMessageA(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    PostMessageA(w, WM_USER + 1, 0, 0);
    MSG m;
    std::vector<UINT> got;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_USER + 1}));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// The first `count` timer messages (id, milliseconds after `start`).
std::vector<std::pair<UINT_PTR, DWORD>> FiredTimers(size_t count, DWORD start) {
    std::vector<std::pair<UINT_PTR, DWORD>> fired;
    MSG m;
    while (fired.size() < count && GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER) fired.emplace_back(m.wParam, m.time - start);
    }
    return fired;
}

TEST_F(WinTest, TimersFireInOrderOnTheFakeClockAndNeverFasterThanAsked) {
    HWND w = Top(WS_POPUP);
    DWORD start = GetTickCount();
    ASSERT_EQ(SetTimer(w, 7, 50, nullptr), 7u);
    ASSERT_EQ(SetTimer(w, 9, 120, nullptr), 9u);
    std::vector<std::pair<UINT_PTR, DWORD>> fired = FiredTimers(8, start);
    MSG m;
    std::vector<std::pair<UINT_PTR, DWORD>> expected = {{7, 50},  {7, 100}, {9, 120}, {7, 150},
                                                        {7, 200}, {9, 240}, {7, 250}, {7, 300}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(GetMessageTime(), start + 300);

    // Taken late, the next one still waits a full period from when it was taken.
    KillTimer(w, 9);
    QvClockAdvance(130);  // 7 was due at 350
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    DWORD taken = GetTickCount();
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.time - taken, 50u);

    // Posted messages come before a due timer.
    QvClockAdvance(60);
    PostMessageA(w, WM_USER, 0, 0);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));

    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
    QvClockAdvance(1000);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// The millisecond clock wraps after about 49.7 days: timers due on both sides of
// the wrap keep their order and period.
TEST_F(WinTest, TimersKeepTheirPeriodAcrossTheWrapOfTheClock) {
    QvClockSetFake(0xFFFFFFFFu - 70);
    HWND w = Top(WS_POPUP);
    DWORD start = GetTickCount();
    ASSERT_EQ(SetTimer(w, 7, 50, nullptr), 7u);
    ASSERT_EQ(SetTimer(w, 9, 120, nullptr), 9u);
    EXPECT_EQ(FiredTimers(4, start), (std::vector<std::pair<UINT_PTR, DWORD>>{{7, 50}, {7, 100}, {9, 120}, {7, 150}}));
    EXPECT_LT(GetTickCount(), start) << "the clock has wrapped";
    KillTimer(w, 7);
    KillTimer(w, 9);
}

std::vector<std::pair<UINT_PTR, DWORD>> gProcCalls;
void CALLBACK TimerProcA(HWND, UINT msg, UINT_PTR id, DWORD time) {
    if (msg == WM_TIMER) gProcCalls.emplace_back(id, time);
}

TEST_F(WinTest, TimerProceduresAreCalledByDispatch) {
    gProcCalls.clear();
    DWORD start = GetTickCount();
    UINT_PTR id = SetTimer(nullptr, 0, 30, TimerProcA);
    ASSERT_NE(id, 0u);
    MSG m;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        EXPECT_EQ(m.hwnd, nullptr);
        EXPECT_EQ(DispatchMessageA(&m), 0);
    }
    ASSERT_EQ(gProcCalls.size(), 3u);
    EXPECT_EQ(gProcCalls[2].first, id);
    EXPECT_EQ(gProcCalls[2].second - start, 90u);
    // A message of a killed timer is not called back.
    QvClockAdvance(30);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    KillTimer(nullptr, id);
    DispatchMessageA(&m);
    EXPECT_EQ(gProcCalls.size(), 3u);
}

TEST_F(WinTest, GetMessageWithNothingToWaitForFailsInsteadOfHanging) {
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), -1);
}

TEST_F(WinTest, RegisteredMessagesAreSharedByName) {
    UINT a = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    UINT b = RegisterWindowMessageA("mswheel_rollmsg");
    UINT c = RegisterWindowMessageA("Another");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST_F(WinTest, TranslateMessageMakesCharactersForKeys) {
    HWND w = Top();
    SetFocus(w);
    struct Case {
        int vk;
        bool shift;
        int expected;  // -1: no character
    } cases[] = {{VK_RETURN, false, 13}, {VK_TAB, false, 9},     {VK_BACK, false, 8},    {VK_ESCAPE, false, 27},
                 {'A', false, 'a'},      {'A', true, 'A'},        {'1', true, '!'},        {'7', false, '7'},
                 {VK_SPACE, false, ' '}, {VK_OEM_MINUS, true, '_'}, {VK_F1, false, -1},   {VK_LEFT, false, -1},
                 {VK_DELETE, false, -1}};
    for (const Case& c : cases) {
        if (c.shift) QvInjectKey(VK_SHIFT, true);
        QvInjectKey(c.vk, true);
        QvInjectKey(c.vk, false);
        if (c.shift) QvInjectKey(VK_SHIFT, false);
        PostMessageA(w, WM_USER, 0, 0);
        MSG m;
        std::vector<std::pair<UINT, WPARAM>> got;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_PAINT) {
                ValidateRect(m.hwnd, nullptr);
                continue;
            }
            if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(c.vk)) TranslateMessage(&m);
            if ((m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(c.vk)) || m.message == WM_CHAR ||
                m.message == WM_USER)
                got.emplace_back(m.message, m.wParam);
        }
        std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, static_cast<WPARAM>(c.vk)}};
        if (c.expected >= 0) expected.emplace_back(WM_CHAR, static_cast<WPARAM>(c.expected));
        expected.emplace_back(WM_USER, 0);
        EXPECT_EQ(got, expected) << "key " << c.vk;
    }
}

struct PipeCtx {
    HWND target;
    int reads = 0;
};

void OnPipeReady(int fd, short revents, void* ctx) {
    auto* p = static_cast<PipeCtx*>(ctx);
    char buf[16];
    if (revents & POLLIN) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            ++p->reads;
            PostMessageA(p->target, WM_USER + 9, static_cast<WPARAM>(n), 0);
        }
    }
}

TEST_F(WinTest, ReadyDescriptorsWakeGetMessage) {
    HWND w = Top(WS_POPUP);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PipeCtx ctx{w};
    int id = QvAddPollDescriptor(fds[0], POLLIN, OnPipeReady, &ctx);
    ASSERT_GT(id, 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    MSG m;
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 9));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(ctx.reads, 1);
    // A wake-up alone posts nothing.
    QvWakeMainLoop();
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    QvRemovePollDescriptor(id);
    ASSERT_EQ(write(fds[1], "d", 1), 1);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(ctx.reads, 1);
    EXPECT_EQ(QvAddPollDescriptor(-1, POLLIN, OnPipeReady, &ctx), -1);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(WinTest, MessagesOfADestroyedWindowAreDropped) {
    HWND w = Top(WS_POPUP);
    PostMessageA(w, WM_USER, 0, 0);
    SetTimer(w, 1, 10, nullptr);
    DestroyWindow(w);
    QvClockAdvance(100);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
}

// Work left for the moment the loop rests: made once, just before GetMessageA
// would wait (never by PeekMessageA, nor while messages are there to take).
struct RestWork {
    std::vector<std::pair<int, DWORD>>* calls;  // (which, the clock when made)
    int which;
    HWND post = nullptr;      // posts WM_USER + 5 to this window when made
    bool again = false;       // registers itself again when made
    void* cancels = nullptr;  // cancels this other work when made
};

void DoRestWork(void* ctx) {
    auto* w = static_cast<RestWork*>(ctx);
    w->calls->push_back({w->which, GetTickCount()});
    if (w->post) PostMessageA(w->post, WM_USER + 5, 0, 0);
    if (w->again) {
        w->again = false;
        QvCallBeforeSleep(DoRestWork, w);
    }
    if (w->cancels) QvCancelBeforeSleep(w->cancels);
}

TEST_F(WinTest, WorkLeftForTheRestIsDoneOnceJustBeforeTheLoopWaits) {
    HWND w = Top(WS_POPUP);
    std::vector<std::pair<int, DWORD>> calls;
    RestWork a{&calls, 1}, b{&calls, 2}, c{&calls, 3};
    const DWORD start = GetTickCount();
    QvCallBeforeSleep(DoRestWork, &a);
    QvCallBeforeSleep(DoRestWork, &a);  // once, however often asked
    QvCallBeforeSleep(DoRestWork, &b);
    QvCancelBeforeSleep(&b);
    MSG m;
    // Looking does not rest; nor does taking a message that is there.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    PostMessageA(w, WM_USER, 0, 0);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_TRUE(calls.empty());
    // Waiting for the timer: the work is done first, before the clock moves.
    SetTimer(w, 1, 40, nullptr);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(calls, (std::vector<std::pair<int, DWORD>>{{1, start}}));
    // Done once: the next wait has nothing left to do.
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(calls.size(), 1u);
    KillTimer(w, 1);

    // Work that posts a message: the message is taken without waiting. Work
    // that asks again is done at the next wait, not over and over in this one;
    // work cancelled by earlier work in the same rest is not done.
    calls.clear();
    a.post = w;
    a.again = true;
    a.cancels = &c;
    QvCallBeforeSleep(DoRestWork, &a);
    QvCallBeforeSleep(DoRestWork, &c);
    SetTimer(w, 2, 40, nullptr);
    const DWORD before = GetTickCount();
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_EQ(GetTickCount(), before);
    EXPECT_EQ(calls, (std::vector<std::pair<int, DWORD>>{{1, before}}));
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_EQ(calls, (std::vector<std::pair<int, DWORD>>{{1, before}, {1, before}}));
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(WinTest, PostedMessagesAreFoundAndDroppedByKindWithoutTouchingOthers) {
    HWND w = Top(WS_POPUP), other = Top(WS_POPUP);
    PostMessageA(w, WM_USER + 7, 1, 0);
    PostMessageA(other, WM_USER, 2, 0);
    PostMessageA(w, WM_USER + 7, 3, 0);
    EXPECT_TRUE(QvPostedMessageWaiting(w, WM_USER + 7));
    EXPECT_TRUE(QvPostedMessageWaiting(nullptr, WM_USER + 7));
    EXPECT_FALSE(QvPostedMessageWaiting(other, WM_USER + 7));
    EXPECT_TRUE(QvPostedMessageWaiting(other, WM_USER));
    QvDropPostedMessages(WM_USER + 7);
    EXPECT_FALSE(QvPostedMessageWaiting(nullptr, WM_USER + 7));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
