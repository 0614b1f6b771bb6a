// The slideshow window: it covers the screen with the cursor hidden, keys and
// clicks step through the pages, a command that does not move the view does
// not redraw, and closing puts the view mode and the cursor back.
#include <gtest/gtest.h>

#include <string>

#include "editor/slideshow.h"
#include "platform/window_display.h"
#include "tests/editor/editor_fixture.h"

namespace {

class Slideshow : public edtest::EditorTest {
protected:
    // A document in page view that runs over three screens and more; the
    // slideshow shows one screen at a time.
    void ThreePages() {
        MakePane(300, 200);
        SetText("x\r");
        pane->SetViewMode(kViewPage);
        page = GetSystemMetrics(SM_CYSCREEN);
        for (int guard = 0; pane->GetDocHeight() < 3 * page + 1 && guard < 20000; ++guard)
            Insert(int32_t(pane->HowMuchData()), "x\rx\rx\rx\r");
        ASSERT_GT(pane->GetDocHeight(), 3 * page);
    }
    int32_t Top() {
        tLongPoint origin;
        pane->GetDocPaneOrigin(&origin);
        return origin.v;
    }
    CProjectorPane* Screen() { return pane->GetSlideshow() ? pane->GetSlideshow()->GetProjectorPane() : nullptr; }
    void Key(int vk, char ch = 0) { Screen()->DoKeyDown(ch, static_cast<char>(vk)); }

    int32_t page = 0;
};

TEST_F(Slideshow, CoversTheScreenHidesTheCursorAndStartsAtTheFirstSlide) {
    ThreePages();
    // A window at the screen's top left corner (as the program's own frame
    // is) does not push the show aside, as it pushes other new windows.
    Window("Frame", RECT{0, 0, 300, 200});
    const int shown = QvCursorShowCount();
    pane->SetDocPaneOrigin(0, page, 0);
    pane->OpenSlideshow();
    ASSERT_NE(pane->GetSlideshow(), nullptr);
    EXPECT_EQ(pane->GetViewMode(), kViewSlideshow);
    EXPECT_EQ(QvCursorShowCount(), shown - 1);
    EXPECT_EQ(Top(), 0) << "the first slide";
    RECT r;
    GetWindowRect(pane->GetSlideshow()->GetWindHnd(), &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
    // Keys hide the cursor again only when it is shown: one Show balances.
    Key(VK_RIGHT);
    Key(VK_DOWN);
    EXPECT_EQ(QvCursorShowCount(), shown - 1);
    Key(VK_ESCAPE);
    EXPECT_EQ(pane->GetSlideshow(), nullptr);
    EXPECT_EQ(QvCursorShowCount(), shown);
    EXPECT_EQ(pane->GetViewMode(), kViewPage);
}

TEST_F(Slideshow, KeysAndClicksStepThroughThePages) {
    ThreePages();
    pane->OpenSlideshow();
    ASSERT_NE(Screen(), nullptr);
    ASSERT_EQ(pane->GetPageHeight(), page);
    // After each input, the top of the page shown, in pages (-1: the last).
    struct Step {
        const char* what;
        int vk;
        char ch;
        int32_t pages;
    } steps[] = {
        {"space", 0, ' ', 1},        {"right", VK_RIGHT, 0, 2},   {"left", VK_LEFT, 0, 1},
        {"page down", VK_NEXT, 0, 2}, {"page up", VK_PRIOR, 0, 1}, {"end", VK_END, 0, -1},
        {"down", VK_DOWN, 0, -1},     {"home", VK_HOME, 0, 0},     {"up", VK_UP, 0, 0},
        {"other", 'A', 'a', 0},
    };
    const int32_t height = pane->GetDocHeight();
    const int32_t last = page * (height / page) - (height % page == 0 ? page : 0);
    for (const Step& s : steps) {
        Key(s.vk, s.ch);
        EXPECT_EQ(Top(), s.pages < 0 ? last : s.pages * page) << s.what;
    }
    // A click advances, a Shift-click goes back, a right click does nothing.
    gEvent.shift = 0;
    gEvent.rightButton = 0;
    Screen()->Click(TQPoint{10, 10});
    EXPECT_EQ(Top(), page);
    gEvent.shift = 1;
    Screen()->Click(TQPoint{10, 10});
    EXPECT_EQ(Top(), 0);
    gEvent.shift = 0;
    gEvent.rightButton = 1;
    Screen()->Click(TQPoint{10, 10});
    EXPECT_EQ(Top(), 0);
    gEvent.rightButton = 0;
    pane->CloseSlideshow();
}

TEST_F(Slideshow, OnlyAMoveOfTheViewRedrawsTheScreen) {
    ThreePages();
    pane->OpenSlideshow();
    ASSERT_NE(Screen(), nullptr);
    HWND screen = Screen()->GetWindHnd();
    Drain();
    ValidateRect(screen, nullptr);
    Screen()->DoCommand(kCmdPreviousSlide);  // already on the first slide
    RECT dirty;
    EXPECT_FALSE(GetUpdateRect(screen, &dirty, FALSE));
    Screen()->DoCommand(kCmdNextSlide);
    EXPECT_EQ(Top(), page);
    EXPECT_TRUE(GetUpdateRect(screen, &dirty, FALSE));
    pane->CloseSlideshow();
}

TEST_F(Slideshow, ClosingTheWindowEndsTheShowAndPutsTheCaretAtTheView) {
    ThreePages();
    pane->OpenSlideshow();
    Key(VK_END);
    Screen()->Close();
    EXPECT_EQ(pane->GetSlideshow(), nullptr);
    EXPECT_EQ(pane->GetViewMode(), kViewPage);
    int32_t a = 0, b = 0;
    pane->GetSelection(&a, &b);
    EXPECT_EQ(a, b);
    EXPECT_GT(a, 0) << "the caret went to the last slide's text";
}

}  // namespace
