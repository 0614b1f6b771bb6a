// The edit control on a real display: text typed with xdotool into an edit box
// of a shown window arrives as the same characters, in the system charset,
// including letters outside ASCII that the charset holds. Runs under xvfb-run
// (tools/test provides it); skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/display_sdl.h"
#include "platform/edit.h"
#include "platform/winuser.h"
#include "tests/support/display_session.h"

namespace {

LRESULT CALLBACK TopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class DisplayEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = session_.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        started_ = true;
        QvResetWindowing();
        WNDCLASSA wc{};
        wc.lpfnWndProc = TopProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        wc.lpszClassName = "DispEditTop";
        ASSERT_TRUE(RegisterClassA(&wc));
        ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start on DISPLAY=" << std::getenv("DISPLAY");
    }
    void TearDown() override {
        if (!started_) return;
        QvDisplayStop();
        QvResetWindowing();
    }

    static std::string Text(HWND h) {
        char buf[256] = {0};
        GetWindowTextA(h, buf, sizeof buf);
        return buf;
    }

    qvtest::DisplaySession session_;
    bool started_ = false;
};

TEST_F(DisplayEditTest, TypedTextArrivesAsTheSameCharacters) {
    HWND top = CreateWindowExA(0, "DispEditTop", "Edit test", WS_OVERLAPPEDWINDOW, 100, 100, 420, 200, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_TRUE(top);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 20, 360, 28, top, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(edit);
    ShowWindow(top, SW_SHOW);
    SetForegroundWindow(top);
    SetFocus(edit);
    UpdateWindow(top);
    qvtest::RunMessages(300);

    // UTF-8 on the command line; the box holds the system charset (1252).
    // xdotool maps a spare key for each letter the keyboard lacks: it types in the
    // background while the loop reads each key before the next mapping replaces it.
    const std::string typed = "Hi caf\xC3\xA9 Stra\xC3\x9F" "e 5\xE2\x82\xAC";
    const std::string want = "Hi caf\xE9 Stra\xDF" "e 5\x80";
    ASSERT_EQ(std::system(("xdotool type --delay 150 '" + typed + "' &").c_str()), 0);
    EXPECT_TRUE(qvtest::RunMessagesUntil([&] { return Text(edit).size() >= want.size(); }, 15000))
        << "typed so far: [" << Text(edit) << "]";
    EXPECT_EQ(Text(edit), want);
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0) == 0);
    DestroyWindow(top);
}

}  // namespace
