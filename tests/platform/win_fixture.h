// Shared fixture for the window-layer tests: a fake clock, a clean window layer
// and a window procedure that records the messages it sees.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window_display.h"
#include "platform/winuser.h"

namespace wintest {

struct Rec {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Per-test hook: return true (and set result) to answer a message instead of
// passing it to DefWindowProcA.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

// A static local in an inline function is one object for the whole program, so every source file
// including this header shares the same log. The hook below works the same way.
inline std::vector<Rec>& Log() {
    static std::vector<Rec> log;
    return log;
}

inline Hook& CurrentHook() {
    static Hook hook;
    return hook;
}

// Records before asking the hook, so messages the hook answers are logged too, and those sent from
// within the hook appear after the one that caused them. A hook that returns true without setting
// a result answers 0.
inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Log().push_back(Rec{hwnd, msg, wParam, lParam});
    LRESULT result = 0;
    if (CurrentHook() && CurrentHook()(hwnd, msg, wParam, lParam, &result)) return result;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WinTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(100000);
        QvResetWindowing();
        Log().clear();
        CurrentHook() = nullptr;
        RegisterClasses();
    }

    void TearDown() override {
        // The hook is dropped before the windows are reset because it may be a lambda holding
        // references to locals of a test body that has already returned.
        CurrentHook() = nullptr;
        QvResetWindowing();
        Log().clear();
        QvClockUseFake(false);
    }

    static void RegisterClasses() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.cbWndExtra = 8;
        wc.lpszClassName = "RecWin";
        RegisterClassA(&wc);
        // The same structure is registered twice; the style set here makes RecDbl the class that
        // receives double clicks.
        wc.style = CS_DBLCLKS;
        wc.lpszClassName = "RecDbl";
        RegisterClassA(&wc);
    }

    // The rectangle gives edges, not a size: the default {100, 100, 400, 300} makes a window 300
    // wide and 200 high.
    HWND Top(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT r = {100, 100, 400, 300}, HWND owner = nullptr,
             const char* cls = "RecWin", DWORD ex = 0) {
        return CreateWindowExA(ex, cls, "top", style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner,
                               nullptr, nullptr, nullptr);
    }

    // For a child window the menu argument carries the control id, and the rectangle is relative
    // to the parent's client area.
    HWND Child(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE, const char* cls = "RecWin") {
        return CreateWindowExA(0, cls, "child", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    }

    // Dispatches everything waiting (painting included) without letting time pass.
    static void Drain() {
        MSG m;
        // The limit keeps a window that goes on producing messages, such as one that doesn't
        // validate its paint, from hanging the test.
        for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    // The logged messages among `wanted`, in order.
    static std::vector<UINT> Seq(const std::set<UINT>& wanted, HWND only = nullptr) {
        std::vector<UINT> out;
        for (const Rec& r : Log()) {
            if (wanted.count(r.msg) && (!only || r.hwnd == only)) out.push_back(r.msg);
        }
        return out;
    }

    static std::vector<std::pair<HWND, UINT>> SeqWithWindows(const std::set<UINT>& wanted) {
        std::vector<std::pair<HWND, UINT>> out;
        for (const Rec& r : Log()) {
            if (wanted.count(r.msg)) out.emplace_back(r.hwnd, r.msg);
        }
        return out;
    }

    // Returns the first match in log order, or null. The pointer goes into the log's vector, so
    // clearing the log or recording another message can invalidate it: read what is needed before
    // calling anything that sends messages.
    static const Rec* Find(UINT msg, HWND hwnd = nullptr) {
        for (const Rec& r : Log()) {
            if (r.msg == msg && (!hwnd || r.hwnd == hwnd)) return &r;
        }
        return nullptr;
    }
};

}  // namespace wintest
