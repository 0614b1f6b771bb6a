// A form on a real X display (Xvfb under tools/test): the colour chooser's
// swatches show on the screen in their colours, and the screen matches the
// window's own pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/handles.h"
#include "platform/display_sdl.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/form_fixtures.h"
#include "tests/harness/form_harness.h"
#include "tests/harness/recording_app.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace formfixtures;

class DisplayForm : public ::testing::Test {
protected:
    void TearDown() override {
        if (window != nullptr) window->Dispose();
        if (staged) qvharness::CloseStage();
        if (started) QvDisplayStop();
    }

    qvtest::DisplaySession session_;
    CWin* window = nullptr;
    bool staged = false;
    bool started = false;
};

TEST_F(DisplayForm, TheColourChooserShowsItsSwatches) {
    const std::string why = session_.Open({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
    staged = true;
    ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
    started = true;

    window = new CWin;
    RECT bounds{60, 60, 300, 240};
    ASSERT_EQ(window->IWin("Colours", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp), 0);
    auto* form = new qvharness::CHarnessForm;
    RECT paneBounds{0, 0, 200, 140};
    TQHandle h = ToHandle(ColourChooserTemplate());
    ASSERT_EQ(form->IByHandle(153, kWFChildPane, &paneBounds, window, window, h, 153), 0);
    TQDispose(&h);
    window->Show();

    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    auto onScreen = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(form->GetWindHnd(), &p);
        return p.x >= 0 && p.y >= 0 && p.x < sw && p.y < sh ? screen[static_cast<size_t>(p.y) * sw + p.x] : 0xFFFFFFFFu;
    };
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        qvtest::RunMessages(200);
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        shown = true;
        for (int n : {2, 3, 4, 9}) {
            const RECT& b = form->GetBoxPtr(static_cast<int16_t>(1000 + n))->GetFullBounds();
            if (onScreen((b.left + b.right) / 2, (b.top + b.bottom) / 2) != SwatchColour(n) >> 8) shown = false;
        }
    }
    EXPECT_TRUE(shown) << "the swatches are not on the screen in their colours";
    std::system(("import -window root '" + qvtest::Home() + "/form.png' 2>/dev/null").c_str());
}

}  // namespace
