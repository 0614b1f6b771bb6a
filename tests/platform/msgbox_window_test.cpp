// The message box window: a dialog with the caption as its title, the text
// and the buttons of its type, answered by keys and by closing it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display_driver.h"
#include "platform/msgbox.h"
#include "platform/msgbox_window.h"
#include "tests/platform/win_fixture.h"
#include "tests/support/scripted_display.h"

namespace {

using Steps = std::function<void(QvModalRun&)>;

// The steps live in a function-local static because RunSteps is registered as a plain function
// with a null context pointer, so it has no other way to reach what a test captured. Returning a
// reference lets a test assign its lambda here before it opens a box.
Steps& CurrentSteps() {
    static Steps steps;
    return steps;
}

// Calling an empty std::function throws, so a box opened with no steps set is passed over here.
void RunSteps(QvModalRun& run, void*) {
    if (CurrentSteps()) CurrentSteps()(run);
}

// Both halves of the keystroke are queued before the pump runs, so once Key returns a caller can
// look at run.ended to see whether that key answered the box.
void Key(QvModalRun& run, int vk) {
    QvInjectKey(vk, true);
    QvInjectKey(vk, false);
    QvPumpDialogMessages(run);
}

std::string TextOf(HWND hwnd) {
    char buf[256] = {};
    GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

class MessageBoxWindow : public wintest::WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        QvResetInput();
        TQSetDialogHandler(RunSteps, nullptr);
    }
    // The steps hold references to locals of the finished test, so the handler is unhooked and the
    // steps are dropped before the next test can open a box.
    void TearDown() override {
        TQSetDialogHandler(nullptr, nullptr);
        CurrentSteps() = nullptr;
        QvResetInput();
        WinTest::TearDown();
    }
};

TEST_F(MessageBoxWindow, TheBoxIsATitledDialogWithItsTextAndButtonsOverItsOwner) {
    HWND owner = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 700, 500});
    std::string title;
    std::vector<std::string> buttons;
    bool text = false, ownerDisabled = false, captioned = false, centred = false;
    // This runs inside the QvRunMessageBoxWindow call below, while the box exists. What it sees is
    // copied into the locals and checked after the call, when the window is gone.
    CurrentSteps() = [&](QvModalRun& run) {
        HWND box = run.window;
        title = TextOf(box);
        // WS_CAPTION is made of two style bits, WS_BORDER and WS_DLGFRAME, so the whole mask is
        // compared; a plain nonzero test would accept a window with just a border.
        captioned = (GetWindowLongA(box, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
        ownerDisabled = !IsWindowEnabled(owner);
        RECT r{};
        GetWindowRect(box, &r);
        // The owner spans 100 to 700 across and 100 to 500 down, so its middle is (400, 300). One
        // pixel of slack covers the halving of an odd width or height.
        centred = std::abs((r.left + r.right) / 2 - 400) <= 1 && std::abs((r.top + r.bottom) / 2 - 300) <= 1;
        // The walk follows the sibling order of the children, so the expected Yes, No, Cancel also
        // checks the order of the buttons.
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char cls[32] = {};
            GetClassNameA(c, cls, sizeof cls);
            if (std::string(cls) == "BUTTON") buttons.push_back(TextOf(c));
            if (std::string(cls) == "STATIC") text = TextOf(c) == "Delete the message?";
        }
        Key(run, VK_ESCAPE);
    };
    EXPECT_EQ(QvRunMessageBoxWindow(owner, "Delete the message?", "Delete Document", MB_YESNOCANCEL | MB_ICONQUESTION),
              IDCANCEL);
    EXPECT_EQ(title, "Delete Document");
    EXPECT_TRUE(captioned);
    EXPECT_TRUE(text);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
    EXPECT_TRUE(ownerDisabled) << "the owner takes input while the box is up";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(centred) << "the box is not over the middle of its owner";
    EXPECT_EQ(FindWindowA(kQvDialogClass, nullptr), nullptr) << "the box outlived its answer";
}

// A box of no window (an error report) holds every other window of the
// program until it is answered.
TEST_F(MessageBoxWindow, ABoxOfNoWindowHoldsTheOtherWindows) {
    HWND desktop = Top();
    HWND other = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{500, 100, 800, 300});
    bool held = false;
    // held starts out false, so the test also fails if these steps are never run.
    CurrentSteps() = [&](QvModalRun& run) {
        held = !IsWindowEnabled(desktop) && !IsWindowEnabled(other) && IsWindowEnabled(run.window);
        Key(run, VK_RETURN);
    };
    EXPECT_EQ(QvRunMessageBoxWindow(nullptr, "The link has failed.", "", MB_OK | MB_TASKMODAL), IDOK);
    EXPECT_TRUE(held);
    EXPECT_TRUE(IsWindowEnabled(desktop));
    EXPECT_TRUE(IsWindowEnabled(other));
}

TEST_F(MessageBoxWindow, KeysAndClosingAnswerAsTheButtonsSay) {
    // The keys of a case are played in order into one box. For Tab then Return on MB_YESNO, the
    // focus starts on Yes, Tab takes it to No and Return presses that, giving IDNO.
    struct Case {
        const char* name;
        UINT type;
        std::vector<int> keys;  // 0: close the window
        int answer;
    } cases[] = {
        {"Return presses the default button", MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
        {"Tab moves to the next button", MB_YESNO, {VK_TAB, VK_RETURN}, IDNO},
        {"Space presses the button with the focus", MB_OKCANCEL, {VK_TAB, VK_SPACE}, IDCANCEL},
        {"Escape presses Cancel", MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
        {"Escape presses a lone OK", MB_OK, {VK_ESCAPE}, IDOK},
        {"Escape does nothing without Cancel", MB_YESNO, {VK_ESCAPE, VK_RETURN}, IDYES},
        {"closing backs out", MB_YESNO, {0}, IDNO},
        {"closing a retry box aborts", MB_ABORTRETRYIGNORE, {0}, IDABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSteps() = [&](QvModalRun& run) {
            for (int vk : c.keys) {
                // An answered box must get no further input. Escape on MB_YESNO leaves the box
                // open, so the loop goes on to Return and the answer is IDYES.
                if (run.ended) break;
                if (vk)
                    Key(run, vk);
                else
                    SendMessageA(run.window, WM_CLOSE, 0, 0);
            }
        };
        EXPECT_EQ(QvRunMessageBoxWindow(nullptr, "Go on?", "Question", c.type), c.answer);
    }
    // Zero is not the ID of a button (IDOK is 1), so this result can't be mistaken for an answer.
    EXPECT_EQ(QvRunMessageBoxWindow(nullptr, "Go on?", "Question", 0xF), 0) << "a type without buttons";
}

}  // namespace
