// The splash window of start-up: shown without activation over the frame with
// picture 999, closed by the second timer pass, a click or command 133, and
// absent when the program has no picture 999.
#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/graphics/pictimage.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/splash.h"
#include "platform/resources.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/fw_fixture.h"

namespace {

// The resource type under which the test looks up the splash picture itself, to compare it with
// the window.
constexpr TQOSType kPICT = FourCC('P', 'I', 'C', 'T');

// Start-up happens in the base class's SetUp, so what it finds depends on gpAppResFile at that
// moment. The fixture sets that global first and restores it at the end.
class Splash : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        saved_ = gpAppResFile;
        res_ = new CWinResFile;
        ASSERT_EQ(res_->IByInstance(QvProgramInstance()), 0);
        // With null, start-up finds no picture. The file is opened either way, so TearDown can
        // dispose it in both cases.
        gpAppResFile = withPicture_ ? res_ : nullptr;
        FrameworkTest::SetUp();
    }
    void TearDown() override {
        // The application goes first, while its resource file is still open. Only then is the
        // global put back and the file disposed.
        FrameworkTest::TearDown();
        EXPECT_EQ(gpSplash, nullptr);  // the application takes it along
        gpAppResFile = saved_;
        res_->Dispose();
    }

    // One pass of the loop after `ms` of time.
    void Pass(DWORD ms) {
        QvClockAdvance(ms);
        // A command that a timer posts during this call stays queued until the next pass, which is
        // why the close takes one more Pass.
        app->Idle();
    }

    // The surface covers the whole window, so a client point goes to screen coordinates and then
    // has the window's corner subtracted. The stride is in bytes and a pixel takes four, hence the
    // division. The mask drops the top byte and leaves 0xRRGGBB.
    static uint32_t Px(HWND hwnd, int x, int y) {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        QvSurface* s = QvWindowSurface(hwnd);
        return QvSurfacePixels(s)[size_t(p.y - wr.top) * size_t(QvSurfaceStride(s) / 4) + size_t(p.x - wr.left)] &
               0xFFFFFF;
    }

    bool withPicture_ = true;
    CResFile* saved_ = nullptr;
    CWinResFile* res_ = nullptr;
};

class NoSplashPicture : public Splash {
protected:
    void SetUp() override {
        // Must come before Splash::SetUp, which reads the flag as it chooses the resource file.
        withPicture_ = false;
        Splash::SetUp();
    }
};

}  // namespace

TEST_F(Splash, StartUpShowsThePictureWithoutActivatingIt) {
    ASSERT_NE(gpSplash, nullptr);
    HWND hwnd = gpSplash->GetWindHnd();
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_NE(GetActiveWindow(), hwnd);
    EXPECT_NE(GetForegroundWindow(), hwnd);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ(GetParent(hwnd), nullptr);

    // The window has the picture's size, centred over the frame.
    TQHandle pict = TQGetDetachedResource(kPICT, kSplashPictureID);
    ASSERT_NE(pict, 0u);
    const codectest::Bytes data = codectest::FromHandle(pict);
    TQDispose(&pict);
    CDIBitmap expected;
    // Decodes the same resource separately, which gives the size and pixels that the window should
    // show.
    ASSERT_EQ(Pict2Image(data.data(), uint32_t(data.size()), &expected), 0);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    EXPECT_EQ(wr.right - wr.left, expected.GetWidth());
    EXPECT_EQ(wr.bottom - wr.top, expected.GetHeight());
    RECT owner;
    app->GetMainFrame()->GetInteriorRect(&owner);
    // Halving whole numbers can drop a half on each side, so the centres may differ by one pixel.
    EXPECT_NEAR((wr.left + wr.right) / 2, (owner.left + owner.right) / 2, 1);
    EXPECT_NEAR((wr.top + wr.bottom) / 2, (owner.top + owner.bottom) / 2, 1);

    // Painted at once with the picture.
    const codectest::Rgb rgb = codectest::FromBitmap(expected);
    // The last point needs a picture of at least 320 by 160 pixels.
    for (auto [x, y] : {std::pair{3, 3}, {160, 60}, {100, 140}, {319, 159}}) {
        const uint8_t* p = rgb.at(x, y);
        EXPECT_EQ(Px(hwnd, x, y), uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) << x << "," << y;
    }
}

TEST_F(Splash, TheSecondTimerPassClosesIt) {
    ASSERT_NE(gpSplash, nullptr);
    CSplashTimer* timer = gpSplash->GetTimer();
    ASSERT_TRUE(CTimer::IsValidTimer(timer));
    Pass(600);  // the first pass only counts
    EXPECT_EQ(timer->Passes(), 1);
    EXPECT_EQ(PostedCommandCount(), 0);
    // Only 100 ms after the first pass the timer is not due again. The 960 ms that follow make it
    // 1060, which is enough.
    Pass(100);
    EXPECT_NE(gpSplash, nullptr);
    Pass(960);  // the second pass posts the close
    EXPECT_EQ(timer->Passes(), 2);
    EXPECT_EQ(PostedCommandCount(), 1);
    EXPECT_NE(gpSplash, nullptr);  // never closed inside the timer pass
    // No time has to go by: this pass only runs the close command that is already queued.
    Pass(0);
    EXPECT_EQ(gpSplash, nullptr);
    EXPECT_FALSE(CTimer::IsValidTimer(timer));
}

TEST_F(Splash, AClickClosesItAndASecondCloseDoesNothing) {
    ASSERT_NE(gpSplash, nullptr);
    HWND hwnd = gpSplash->GetWindHnd();
    CView* pane = gpSplash->GetFirstSubView();
    ASSERT_NE(pane, nullptr);
    // The click takes the same path as the timer: it posts the command, and the window stays until
    // the command runs.
    pane->Click(TQPoint{10, 10});
    EXPECT_EQ(PostedCommandCount(), 1);
    EXPECT_NE(gpSplash, nullptr);
    // Two closes are now queued. The first removes the splash, and the second must cope with
    // finding none.
    gApp->PostCommand(kCmdCloseSplash, 0);  // as the timer might
    RunPostedCommands();
    EXPECT_EQ(gpSplash, nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    // With no splash open the command still returns 0.
    EXPECT_EQ(gApp->DoCommand(kCmdCloseSplash), 0);
}

TEST_F(NoSplashPicture, StartUpGoesOnWithoutIt) {
    EXPECT_EQ(gpSplash, nullptr);
    // The main frame exists, so start-up ran on past the missing picture.
    EXPECT_NE(app->GetMainFrame(), nullptr);
}
