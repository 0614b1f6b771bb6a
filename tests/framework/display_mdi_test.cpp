// The frame with its document windows on a real X display (Xvfb under
// tools/test): what the screen shows, and the menu bar, the caption and the split
// bar worked with the mouse and keys through xdotool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/windows/desktop.h"
#include "framework/windows/mdiframe.h"
#include "framework/globals.h"
#include "platform/display_sdl.h"
#include "platform/locations.h"
#include "platform/nonclient.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/harness/mdi_app.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"
#include "tests/harness/harness_env.h"

namespace {

using qvharness::AppOptions;
using qvharness::MdiStage;

uint32_t Rgb(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

bool Xdo(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

// Runs xdotool in the background while the program keeps pumping its messages.
void XdoLater(const std::string& args) {
    std::system(("(xdotool " + args + ") >/dev/null 2>&1 &").c_str());
}

std::string Pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

class DisplayMdi : public ::testing::Test {
protected:
    void Start(bool split) {
        std::string why = session_.Open({"import", "xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
        AppOptions o;
        o.open = 3;
        o.split = split;
        o.cascade = true;
        o.show = true;
        stage = std::make_unique<MdiStage>();
        std::string error;
        ASSERT_TRUE(stage->Open(o, &error)) << error;
        ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start on DISPLAY=" << std::getenv("DISPLAY");
        started = true;
        frame = stage->app->GetMainFrame()->GetWindHnd();
        Run(300);
    }

    void TearDown() override {
        if (stage) stage.reset();
        if (started) QvDisplayStop();
    }

    void Run(int ms) {
        qvtest::RunMessages(ms);
        stage->Pump();
    }
    template <typename F>
    bool RunUntil(F done, int ms) {
        return qvtest::RunMessagesUntil([&] {
            stage->Pump();
            return done();
        }, ms);
    }

    bool GrabScreen(std::vector<uint32_t>& out, int& w, int& h) { return qvtest::GrabScreen(out, w, h); }

    HWND Child(size_t i) { return stage->docs.at(i)->GetWindHnd(); }
    RECT ChildRect(size_t i) {
        RECT r{};
        GetWindowRect(Child(i), &r);
        return r;
    }
    bool Cascaded() {
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        RECT a = ChildRect(0), b = ChildRect(1);
        return b.left - a.left == step && b.top - a.top == step && a.right - a.left == b.right - b.left;
    }
    bool Tiled() {
        RECT a = ChildRect(0), b = ChildRect(1), c = ChildRect(2);
        return a.top == b.top && b.top == c.top && (a.right == b.left || b.right == a.left) &&
               (b.right == c.left || c.right == b.left || a.right == c.left || c.right == a.left);
    }

    qvtest::DisplaySession session_;
    std::unique_ptr<MdiStage> stage;
    bool started = false;
    HWND frame = nullptr;
};

TEST_F(DisplayMdi, TheFrameWithMenuStatusLineAndCascadedWindowsIsOnTheScreen) {
    Start(false);
    if (IsSkipped()) return;
    ASSERT_TRUE(Cascaded());
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    QvSurface* s = QvWindowSurface(frame);
    RECT fr{};
    GetWindowRect(frame, &fr);
    int differ = -1;
    for (int attempt = 0; attempt < 10 && differ != 0; ++attempt) {
        Run(200);
        ASSERT_TRUE(GrabScreen(screen, sw, sh)) << "import -window root failed";
        const uint32_t* px = QvSurfacePixels(s);
        int stride = QvSurfaceStride(s) / 4;
        differ = 0;
        for (int y = 0; y < fr.bottom - fr.top && fr.top + y < sh; ++y)
            for (int x = 0; x < fr.right - fr.left && fr.left + x < sw; ++x)
                if ((px[y * stride + x] & 0xFFFFFF) != screen[static_cast<size_t>(fr.top + y) * sw + fr.left + x])
                    ++differ;
    }
    EXPECT_EQ(differ, 0) << "the screen differs from the frame's pixels";
    auto at = [&](POINT p) { return screen[static_cast<size_t>(p.y) * sw + p.x]; };
    // The menu bar, right of its titles.
    POINT client{0, 0};
    ClientToScreen(frame, &client);
    EXPECT_EQ(at(POINT{client.x + 900, client.y - GetSystemMetrics(SM_CYMENU) / 2}), Rgb(GetSysColor(COLOR_MENU)));
    // The status line along the bottom.
    RECT line{};
    GetWindowRect(stage->app->GetMainFrame()->GetStatusLine()->GetWindHnd(), &line);
    EXPECT_EQ(at(POINT{line.left + 600, line.bottom - 5}), Rgb(GetSysColor(COLOR_BTNFACE)));
    // Each window's caption shows; the front one is the active one.
    for (size_t i = 0; i < 3; ++i) {
        RECT c = ChildRect(i);
        POINT p{c.left + 40, c.top + GetSystemMetrics(SM_CYFRAME) + 3};
        EXPECT_EQ(at(p), Rgb(GetSysColor(i == 2 ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION))) << "window " << i;
    }
    // Above the right end of the cascade: the desktop's own colour.
    RECT desk{};
    GetWindowRect(hWndMDIClient, &desk);
    EXPECT_EQ(at(POINT{ChildRect(0).right + 3, desk.top + 3}), Rgb(GetSysColor(COLOR_APPWORKSPACE)));
    std::system(("import -window root '" + qvtest::Home() + "/mdi.png' 2>/dev/null").c_str());
}

TEST_F(DisplayMdi, AClickOnAMenuTitleAndOnAnItemRunsTheCommand) {
    Start(false);
    if (IsSkipped()) return;
    DoTheCommand(25);
    Run(100);
    ASSERT_TRUE(Tiled());
    // The window menu is the first title (the test programs' bar).
    std::vector<RECT> titles = qvwin::MenuBarItemsOnScreen(frame);
    ASSERT_GE(titles.size(), 2u);
    RECT t = titles[0];
    // The menu drops below the title; its rows are as high as a line of the menu
    // font and 6 more, after a 3-pixel edge: the middle of the second row is Cascade.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE text{};
    GetTextExtentPoint32A(dc, "X", 1, &text);
    SelectObject(dc, old);
    DeleteDC(dc);
    int row = std::max<int>(text.cy, 12) + 6;
    // Both clicks go in one go: while the menu is up the program is inside it.
    XdoLater("mousemove " + Pt(t.left + 6, (t.top + t.bottom) / 2) + " click 1 sleep 0.8 mousemove " +
             Pt(t.left + 30, t.bottom + 3 + row + row / 2) + " click 1");
    EXPECT_TRUE(RunUntil([&] { return Cascaded(); }, 5000)) << "Cascade did not run";
}

TEST_F(DisplayMdi, AltArrowsAndReturnRunTheCommand) {
    Start(false);
    if (IsSkipped()) return;
    ASSERT_TRUE(Cascaded());
    // The keyboard goes to the frame's native window.
    RECT line{};
    GetWindowRect(stage->app->GetMainFrame()->GetStatusLine()->GetWindHnd(), &line);
    ASSERT_TRUE(Xdo("mousemove " + Pt(line.left + 300, line.top + 8) + " click 1"));
    Run(300);
    // Alt: the first title; Right, Left: back to it; Down drops it with Tile first; Return.
    XdoLater("key --delay 120 alt Right Left Down Return");
    EXPECT_TRUE(RunUntil([&] { return Tiled(); }, 8000)) << "the keys did not run Tile";
}

TEST_F(DisplayMdi, DraggingAWindowCaptionMovesIt) {
    Start(false);
    if (IsSkipped()) return;
    RECT before = ChildRect(2);
    int x = before.left + 60, y = before.top + GetSystemMetrics(SM_CYFRAME) + 6;
    XdoLater("mousemove " + Pt(x, y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + Pt(x + 20, y + 10) +
             " sleep 0.3 mousemove " + Pt(x + 50, y + 30) + " sleep 0.3 mouseup 1");
    EXPECT_TRUE(RunUntil(
        [&] {
            RECT r = ChildRect(2);
            return r.left == before.left + 50 && r.top == before.top + 30 && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
        },
        8000))
        << "the window did not follow its caption";
    RECT after = ChildRect(2);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

TEST_F(DisplayMdi, TheSplitBarFollowsTheMouseAndAResizeBurstReplacesItOnce) {
    Start(true);
    if (IsSkipped()) return;
    qvharness::CHarnessDoc* doc = stage->docs[2];
    int split = doc->bar->GetSplit();
    POINT at{2, 60};
    ClientToScreen(doc->bar->GetWindHnd(), &at);
    ASSERT_EQ(WindowFromPoint(at), doc->bar->GetWindHnd());
    int replaced = doc->bar->replacements;
    XdoLater("mousemove " + Pt(at.x, at.y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + Pt(at.x - 30, at.y + 40) +
             " sleep 0.3 mousemove " + Pt(at.x - 60, at.y + 80) + " sleep 0.3 mouseup 1");
    EXPECT_TRUE(RunUntil([&] { return doc->bar->GetSplit() == split - 60; }, 8000))
        << "the split did not move: " << split << " -> " << doc->bar->GetSplit();
    EXPECT_EQ(doc->bar->replacements, replaced);
    // A drag of the window's corner (inwards: the cascade reaches the screen's
    // edge) resizes it several times; the bar is placed once after.
    RECT w = ChildRect(2);
    int cx = w.right - 2, cy = w.bottom - 2;
    int before = doc->resizes;
    XdoLater("mousemove " + Pt(cx, cy) + " sleep 0.3 mousedown 1 sleep 0.2 mousemove " + Pt(cx - 10, cy - 5) +
             " sleep 0.2 mousemove " + Pt(cx - 25, cy - 10) + " sleep 0.2 mousemove " + Pt(cx - 40, cy - 20) +
             " sleep 0.3 mouseup 1");
    EXPECT_TRUE(RunUntil([&] { return ChildRect(2).right == w.right - 40 && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000); },
                         8000))
        << "the window was not resized: right " << w.right << " -> " << ChildRect(2).right;
    Run(300);
    EXPECT_GE(doc->resizes - before, 1);
    EXPECT_EQ(doc->bar->replacements, replaced + 1);
    // Three resizes in a row, as a window manager sends them while the user drags:
    // one more re-placement.
    before = doc->resizes;
    for (int k = 1; k <= 3; ++k)
        SetWindowPos(Child(2), nullptr, 0, 0, (w.right - w.left) - 40 - 10 * k, (w.bottom - w.top) - 20,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Run(300);
    EXPECT_EQ(doc->resizes - before, 3);
    EXPECT_EQ(doc->bar->replacements, replaced + 2);
}

TEST_F(DisplayMdi, AClickOnAChildsMaximiseButtonPutsItsTitleInTheFramesCaption) {
    Start(false);
    if (IsSkipped()) return;
    // The maximise button: found on the caption row by hit-testing.
    RECT c = ChildRect(2);
    const int y = c.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    int x = -1;
    for (int at = c.right - 1; at > c.left && x < 0; --at)
        if (SendMessageA(Child(2), WM_NCHITTEST, 0, MAKELPARAM(at, y)) == HTMAXBUTTON) x = at - 3;
    ASSERT_GE(x, 0) << "no maximise button on the caption";
    char own[256] = {};
    GetWindowTextA(frame, own, sizeof own);
    const std::string want = std::string(own) + (own[0] ? " - [" : "[") + "Document 3]";
    XdoLater("mousemove " + Pt(x, y) + " sleep 0.3 click 1");
    EXPECT_TRUE(RunUntil(
        [&] {
            char now[256] = {};
            GetWindowTextA(frame, now, sizeof now);
            return IsZoomed(Child(2)) && want == now;
        },
        5000))
        << "the child was not maximised with its title in the frame's";
    // The desktop's window carries the same title.
    Run(200);
    const std::string search = "xdotool search --name '\\[Document 3\\]' >/dev/null 2>&1";
    EXPECT_EQ(std::system(search.c_str()), 0) << "no window on the display is named " << want;
}

}  // namespace
