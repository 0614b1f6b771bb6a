// The splash window of start-up on a real X display (Xvfb under tools/test): the
// screen shows its picture over the frame. (Activation is checked headless: an X
// server without a window manager gives the focus to the window under the
// pointer, which starts at the centre of the screen.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/splash.h"
#include "platform/display_sdl.h"
#include "platform/resources.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/harness/mdi_app.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

class DisplaySplash : public ::testing::Test {
protected:
    void TearDown() override {
        if (stage) stage.reset();
        if (started) QvDisplayStop();
        gpAppResFile = savedRes;
        if (res) res->Dispose();
    }

    qvtest::DisplaySession session_;
    std::unique_ptr<qvharness::MdiStage> stage;
    bool started = false;
    CResFile* savedRes = gpAppResFile;
    CWinResFile* res = nullptr;
};

}  // namespace

TEST_F(DisplaySplash, ThePictureIsOnTheScreenOverTheFrame) {
    std::string why = session_.Open({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    // The program's resources hold the picture.
    res = new CWinResFile;
    ASSERT_EQ(res->IByInstance(QvProgramInstance()), 0);
    gpAppResFile = res;
    qvharness::AppOptions o;
    o.show = true;
    stage = std::make_unique<qvharness::MdiStage>();
    std::string error;
    ASSERT_TRUE(stage->Open(o, &error)) << error;
    ASSERT_NE(gpSplash, nullptr);
    ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start on DISPLAY=" << std::getenv("DISPLAY");
    started = true;
    HWND splash = gpSplash->GetWindHnd();
    RECT sr{};
    GetWindowRect(splash, &sr);
    RECT fr{};
    GetWindowRect(stage->app->GetMainFrame()->GetWindHnd(), &fr);
    EXPECT_GT(sr.left, fr.left);
    EXPECT_LT(sr.right, fr.right);

    // Compared with what the window drew, until the screen has caught up (and
    // before the second timer pass closes it, a second or more from now).
    int differ = -1;
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    for (int attempt = 0; attempt < 4 && differ != 0 && gpSplash; ++attempt) {
        qvtest::RunMessages(100);
        stage->Pump();
        if (!gpSplash) break;
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        QvSurface* s = QvWindowSurface(splash);
        const uint32_t* px = QvSurfacePixels(s);
        const int stride = QvSurfaceStride(s) / 4;
        differ = 0;
        for (int y = 0; y < sr.bottom - sr.top && sr.top + y < sh; ++y)
            for (int x = 0; x < sr.right - sr.left && sr.left + x < sw; ++x)
                if ((px[y * stride + x] & 0xFFFFFF) != screen[size_t(sr.top + y) * size_t(sw) + size_t(sr.left + x)])
                    ++differ;
    }
    EXPECT_EQ(differ, 0) << "pixels of the splash window that differ on the screen";
    std::system(("import -window root '" + qvtest::Home() + "/splash.png' 2>/dev/null").c_str());
}
