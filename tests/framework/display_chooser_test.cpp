// The colour chooser on a real X display (Xvfb under tools/test): a real click
// on a colour field opens the chooser as a pop-up window whose top left corner
// is the field's bottom left corner, and the screen shows its swatches in their
// colours where the chooser's own pixels have them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/rezfmt.h"
#include "framework/forms/colourchooser.h"
#include "framework/forms/colourfield.h"
#include "platform/display_sdl.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/numdate_fixtures.h"
#include "tests/framework/display_form_stage.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace numdatefixtures;

class DisplayChooser : public fwtest::DisplayFormTest {
protected:
    void ReleaseResources() override {
        CloseResources(rez);
        rez = nullptr;
    }

    CRezFmt* rez = nullptr;
};

TEST_F(DisplayChooser, AClickOnAColourFieldShowsTheChooserUnderIt) {
    const std::string why = OpenSession({"import", "xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartApplication());
    const std::string path = qvtest::Home() + "/display-chooser.rsrc";
    ASSERT_TRUE(WriteResourceFile(path));
    rez = OpenResources(path);
    ASSERT_NE(rez, nullptr);
    ASSERT_TRUE(StartDisplay()) << "the display driver did not start";

    auto* form = FormFromResources("Fields", RECT{80, 80, 480, 420}, RECT{0, 0, 380, 320}, FourCC('Q', 'V', 'f', 't'),
                                   kFieldsFormID);
    ASSERT_NE(form, nullptr);
    window->Show();
    form->BecomeFocus();
    qvtest::RunMessages(300);

    CBox* field = form->GetBoxPtr(kColourID);
    ASSERT_NE(field, nullptr);
    const RECT fb = field->GetFullBounds();
    POINT click{(fb.left + fb.right) / 2 - 8, (fb.top + fb.bottom) / 2};
    ClientToScreen(form->GetWindHnd(), &click);
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(click.x) + " " + std::to_string(click.y) +
                           " click 1")
                              .c_str()),
              0);
    CColourChooser* chooser = nullptr;
    ASSERT_TRUE(qvtest::RunMessagesUntil(
        [&] { return (chooser = dynamic_cast<CColourChooser*>(form->GetEditor())) != nullptr; }, 8000))
        << "no chooser opened";

    // Placed with its top left corner at the field's bottom left corner.
    POINT corner{fb.left, fb.bottom};
    ClientToScreen(form->GetWindHnd(), &corner);
    RECT wr;
    GetWindowRect(chooser->GetWindHnd(), &wr);
    EXPECT_EQ(wr.left, corner.x);
    EXPECT_EQ(wr.top, corner.y);

    // The screen shows the swatches where the chooser's surface has them.
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        qvtest::RunMessages(200);
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        shown = true;
        for (int n : {0, 5, 10, 15}) {
            const RECT& b = chooser->GetBoxPtr(static_cast<int16_t>(kFirstSwatchID + n))->GetFullBounds();
            POINT p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
            ClientToScreen(chooser->GetWindHnd(), &p);
            const uint32_t px = p.x >= 0 && p.y >= 0 && p.x < sw && p.y < sh ? screen[size_t(p.y) * sw + p.x] : 0;
            if (px != (formfixtures::SwatchColour(n) >> 8)) shown = false;
        }
    }
    EXPECT_TRUE(shown) << "the swatches are not on the screen in their colours";
    std::system(("import -window root '" + qvtest::Home() + "/chooser.png' 2>/dev/null").c_str());
}

}  // namespace
