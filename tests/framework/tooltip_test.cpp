// Tooltips on the fake clock: the delay before a tip shows, its lifetime, not
// showing again for the same region, placement inside the screen, and the cut
// of long texts.
#include <gtest/gtest.h>

#include <string>

#include "foundation/sysservices.h"
#include "framework/windows/tooltip.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/framework/fw_fixture.h"

namespace {

using fwtest::CRecordingWin;

class Tooltips : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        tip = new ToolTipWindow;
        ASSERT_EQ(tip->IToolTipWind(), 0);
        gpToolTipWind = tip;
        ResetToolTipState();
        view = Window("owner", RECT{100, 100, 500, 400});
        view->Select();
        Drain();
        view->Activate();
    }
    void TearDown() override {
        if (gpToolTipWind) gpToolTipWind->Dispose();
        gpToolTipWind = nullptr;
        FrameworkTest::TearDown();
    }
    // Moves the mouse to a point of the view.
    void MouseAt(int x, int y) {
        TQPoint p{x, y};
        view->LocalToGlobal(&p);
        SetCursorPos(p.x, p.y);
    }
    // Lets `ticks` pass, running the due timers every tick.
    void Pass(long ticks) {
        for (long i = 0; i < ticks; ++i) {
            QvClockAdvance(16);
            CTimer::gSanity();
        }
    }
    void Ask(const RECT& r, const std::string& text, int x, int y) {
        MouseAt(x, y);
        TQEasyToolTip(view, &r, text.c_str(), static_cast<long>(text.size()), x, y, 1);
    }

    ToolTipWindow* tip = nullptr;
    CRecordingWin* view = nullptr;
    const RECT button{10, 10, 33, 33};
    const RECT other{40, 10, 63, 33};
};

TEST_F(Tooltips, ADelayedTipShowsAfterMoreThanFortyTwoTicksAndGoesAfterThreeHundred) {
    Ask(button, "Cut", 15, 15);
    ASSERT_TRUE(tip->GetTimer());
    Pass(30);
    EXPECT_FALSE(TQToolTipIsUp());
    Pass(30);  // the timer runs every 15 ticks: shown at its first run past 42
    ASSERT_TRUE(TQToolTipIsUp());
    EXPECT_STREQ(tip->GetShownText(), "Cut");
    EXPECT_TRUE(CWind::DontActivate);
    Pass(290);
    EXPECT_TRUE(TQToolTipIsUp());
    Pass(30);
    EXPECT_FALSE(TQToolTipIsUp());
    EXPECT_TRUE(gTornDownByDelay);
    EXPECT_FALSE(CWind::DontActivate);
    // Resting on the same button does not bring it back.
    Ask(button, "Cut", 16, 16);
    Pass(100);
    EXPECT_FALSE(TQToolTipIsUp());
    // Another button and back does.
    Ask(other, "Copy", 45, 15);
    Pass(60);
    EXPECT_STREQ(tip->GetShownText(), "Copy");
    Ask(button, "Cut", 15, 15);
    Pass(60);
    EXPECT_TRUE(TQToolTipIsUp());
    EXPECT_STREQ(tip->GetShownText(), "Cut");
}

// The tick count wraps after about 49.7 days of uptime; a tip asked for just
// before the wrap shows and goes on time after it.
TEST_F(Tooltips, TheDelayAndLifetimeHoldAcrossTheWrapOfTheTickCount) {
    QvClockSetFake(static_cast<DWORD>(kTQTickMask - 20) << 4);
    Ask(button, "Cut", 15, 15);
    Pass(30);
    EXPECT_FALSE(TQToolTipIsUp());
    Pass(30);
    ASSERT_LT(static_cast<unsigned long>(TQTickCount()), 100u);
    ASSERT_TRUE(TQToolTipIsUp());
    Pass(320);
    EXPECT_FALSE(TQToolTipIsUp());
}

TEST_F(Tooltips, LeavingTheRegionBeforeTheDelayShowsNothing) {
    Ask(button, "Cut", 15, 15);
    Pass(20);
    MouseAt(200, 200);
    Pass(60);
    EXPECT_FALSE(TQToolTipIsUp());
    EXPECT_FALSE(tip->GetTimer());
}

TEST_F(Tooltips, ARequestOutsideItsRegionOrWithoutTextDoesNothingOrTakesTheTipDown) {
    TQEasyToolTip(view, &button, "Cut", 3, 50, 50, 1);  // point outside the rect
    EXPECT_FALSE(tip->GetTimer());
    TQSetToolTip(view, &button, "Now", 3, 15, 15);
    MouseAt(15, 15);
    EXPECT_TRUE(TQToolTipIsUp());
    TQEasyToolTip(view, nullptr, nullptr, 0, 0, 0, 1);
    EXPECT_FALSE(TQToolTipIsUp());
    EXPECT_TRUE(gTornDownByDelay);
}

TEST_F(Tooltips, TheTipSitsBelowRightOfTheMouseAndStaysOnTheScreen) {
    TQSetToolTip(view, &button, "Cut", 3, 15, 15);
    RECT r;
    GetWindowRect(tip->GetWindHnd(), &r);
    RECT client;
    GetClientRect(tip->GetWindHnd(), &client);
    POINT origin{0, 0};
    ClientToScreen(tip->GetWindHnd(), &origin);
    TQPoint mouse{15, 15};
    view->LocalToGlobal(&mouse);
    EXPECT_EQ(origin.x, mouse.x + 5);
    EXPECT_EQ(origin.y, mouse.y + 20);
    EXPECT_GT(client.right, 8);
    // Near the bottom right corner it is moved up and left.
    RECT work;
    GetScreenWorkArea(&work);
    RECT corner{0, 0, 1, 1};
    tip->SetToolTip(view, &corner, "A tip near the corner", 21, TQPoint{work.right - 2, work.bottom - 2}, 0);
    GetWindowRect(tip->GetWindHnd(), &r);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    EXPECT_LT(r.left, work.right - 2);
}

TEST_F(Tooltips, APendingTextIsCutTo256Bytes) {
    std::string text(300, 'x');
    text[255] = 'y';
    Ask(button, text, 15, 15);
    ASSERT_TRUE(tip->GetTimer());
    EXPECT_EQ(tip->GetTimer()->PendingLength(), 256);
    EXPECT_EQ(tip->GetTimer()->PendingText()[255], 'y');
    Pass(60);
    EXPECT_EQ(std::string(tip->GetShownText()).size(), 256u);
}

TEST_F(Tooltips, ATipWhoseViewWasDisposedGoesAtTheNextTick) {
    TQSetToolTip(view, &button, "Cut", 3, 15, 15);
    MouseAt(15, 15);
    ASSERT_TRUE(TQToolTipIsUp());
    view->Dispose();
    roots.clear();
    Pass(16);
    EXPECT_FALSE(TQToolTipIsUp());
}

}  // namespace
