// The form of buttons, check boxes, radio buttons, icon strings,
// concatenations and marquees on a real X display (Xvfb under tools/test): what
// the screen shows is what the window drew, and the window drew every kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/handles.h"
#include "framework/forms/checkbox.h"
#include "framework/forms/marquee.h"
#include "framework/forms/radio.h"
#include "platform/display_sdl.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/buttons_fixtures.h"
#include "tests/framework/display_form_pixels.h"
#include "tests/framework/display_form_stage.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace buttonsfixtures;

class DisplayButtons : public fwtest::DisplayFormTest {
protected:
    void ReleaseResources() override { program.reset(); }

    std::unique_ptr<qvharness::ScopedProgramResources> program;
};

TEST_F(DisplayButtons, TheScreenShowsEveryFieldKindAsTheWindowDrewIt) {
    const std::string why = OpenSession({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartApplication());
    program = std::make_unique<qvharness::ScopedProgramResources>();
    ASSERT_TRUE(StartDisplay()) << "the display driver did not start";

    TQHandle h = formfixtures::ToHandle(ButtonsTemplate());
    auto* form = FormFromHandle("Buttons", RECT{60, 60, 500, 400}, RECT{0, 0, 420, 300}, h, kButtonsFormID,
                                kButtonsFormID);
    TQDispose(&h);
    ASSERT_NE(form, nullptr);
    form->SetLong(int16_t{kThreeStateBox}, 1);
    form->SetLong(int16_t{kRadioGroup}, 2);
    window->Show();
    qvtest::RunMessages(200);
    // The marquee's text enters from the right: some steps bring it in.
    auto* marquee = static_cast<CMarqueeField*>(form->GetBoxPtr(kMarquee));
    for (int n = 0; n < 12; ++n) marquee->ScrollText();

    fwtest::FormPixels pixels(form, window->GetWindHnd());
    auto drawn = [&](int x, int y) { return pixels.Drawn(x, y); };
    const std::vector<int16_t> kinds = {kOKButton, kRepeatButton, kURLButton, kPlainButton, kIconButton, kThreeStateBox,
                             kPlainBox, kRadioGroup,   kIconString, kConcatenation, kMarquee};
    EXPECT_TRUE(pixels.ScreenMatches(kinds)) << "the screen does not show what the window drew";
    for (int16_t id : kinds) EXPECT_TRUE(pixels.Inked(id)) << "field " << id << " drew nothing";
    // The check mark of the marked box and the dot of the second radio button.
    auto* check = static_cast<CCheckBox*>(form->GetBoxPtr(kThreeStateBox));
    const RECT& mark = check->GetMarkRect();
    bool black = false;
    for (int y = mark.top; y < mark.bottom; ++y)
        for (int x = mark.left; x < mark.right; ++x) black = black || drawn(x, y) == 0;
    EXPECT_TRUE(black) << "no check mark";
    auto* radio = static_cast<CRadioButton*>(form->GetBoxPtr(kRadioFirst + 1));
    const RECT& dot = radio->GetMarkRect();
    EXPECT_EQ(drawn((dot.left + dot.right) / 2, (dot.top + dot.bottom) / 2), 0u) << "no radio dot";
    std::system(("import -window root '" + qvtest::Home() + "/buttons.png' 2>/dev/null").c_str());
}

}  // namespace
