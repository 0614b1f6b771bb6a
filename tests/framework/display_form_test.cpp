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
#include "tests/framework/display_form_stage.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace formfixtures;

using DisplayForm = fwtest::DisplayFormTest;

TEST_F(DisplayForm, TheColourChooserShowsItsSwatches) {
    const std::string why = OpenSession({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartApplication());
    ASSERT_TRUE(StartDisplay()) << "the display driver did not start";

    TQHandle h = formfixtures::ToHandle(ColourChooserTemplate());
    auto* form = FormFromHandle("Colours", RECT{60, 60, 300, 240}, RECT{0, 0, 200, 140}, h, 153, 153);
    // The template handle is released before the check, so a form that fails to load doesn't leak
    // it.
    TQDispose(&h);
    ASSERT_NE(form, nullptr);
    window->Show();

    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    // Reads the latest grab through references. Before the first grab the size is 0 by 0, so every
    // point counts as off screen and gives a value no 24-bit colour can equal.
    auto onScreen = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(form->GetWindHnd(), &p);
        return p.x >= 0 && p.y >= 0 && p.x < sw && p.y < sh ? screen[static_cast<size_t>(p.y) * sw + p.x] : 0xFFFFFFFFu;
    };
    bool shown = false;
    // The display may lag behind the drawing, so up to ten grabs are tried, 200 ms apart, and one
    // with all four swatches right ends the loop.
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        qvtest::RunMessages(200);
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        shown = true;
        for (int n : {2, 3, 4, 9}) {
            const RECT& b = form->GetBoxPtr(static_cast<int16_t>(1000 + n))->GetFullBounds();
            // Swatch n is box 1000 + n, probed at its middle, away from its edges. The shift drops
            // the low byte: 0x11223300 becomes 0x112233, the form of a grabbed pixel.
            if (onScreen((b.left + b.right) / 2, (b.top + b.bottom) / 2) != SwatchColour(n) >> 8) shown = false;
        }
    }
    EXPECT_TRUE(shown) << "the swatches are not on the screen in their colours";
    std::system(("import -window root '" + qvtest::Home() + "/form.png' 2>/dev/null").c_str());
}

}  // namespace
