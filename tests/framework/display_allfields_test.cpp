// The form of every field kind on a real X display (Xvfb under tools/test):
// what the screen shows is what the window drew, and every field drew ink of
// its own inside its rectangle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/forms/marquee.h"
#include "platform/display_sdl.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/allfields_fixtures.h"
#include "tests/framework/display_form_pixels.h"
#include "tests/framework/display_form_stage.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace allfieldsfixtures;

class DisplayAllFields : public fwtest::DisplayFormTest {
protected:
    void ReleaseResources() override {
        TQSetCurrentResMem(nullptr);
        if (rez != nullptr) rez->Dispose();
        program.reset();
    }

    std::unique_ptr<qvharness::ScopedProgramResources> program;
    CRezFmt* rez = nullptr;
};

TEST_F(DisplayAllFields, TheScreenShowsEveryFieldKindAsTheWindowDrewIt) {
    const std::string why = OpenSession({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartApplication());
    program = std::make_unique<qvharness::ScopedProgramResources>();
    const std::string native = qvtest::Home() + "/display-allfields.rsrc";
    ASSERT_TRUE(WriteAllFieldsFixtureFile(native));
    rez = qvharness::OpenFixtureResources(native);
    ASSERT_NE(rez, nullptr);
    ASSERT_TRUE(StartDisplay()) << "the display driver did not start";

    auto* form = FormFromResources("All fields", RECT{60, 60, 500, 420}, RECT{0, 0, 400, 300},
                                   FourCC('Q', 'V', 'f', 't'), kAllFieldsFormID);
    ASSERT_NE(form, nullptr);
    form->SetLong(int16_t{kAllThreeStateBox}, 1);
    form->SetLong(int16_t{kAllRadioGroup}, 2);
    window->Show();
    qvtest::RunMessages(200);
    // The marquee's text enters from the right: some steps bring it in.
    auto* marquee = static_cast<CMarqueeField*>(form->GetBoxPtr(kAllMarquee));
    for (int n = 0; n < 12; ++n) marquee->ScrollText();

    fwtest::FormPixels pixels(form, window->GetWindHnd());
    auto drawn = [&](int x, int y) { return pixels.Drawn(x, y); };
    // A box's bounds are in its parent's coordinates: the tab page's field
    // and the list's group lie inside their boxes, so only top-level boxes
    // are measured, whose bounds are form coordinates.
    const std::vector<int16_t> kinds = {kString,    kChoice,        kCombo,      kNumeric,   kPeriod,    kGauge,
                             kColour,    kDate,          kAllOKButton,   kTabs,      kFixedList, kDupList,
                             kDupButton, kAllThreeStateBox, kAllRadioGroup, kAllIconString, kAllMarquee,  kExpander,
                             kIconField, kPictureField,  kLine,       kRectangle, kRoundRect, kOval};
    for (int16_t id : kinds) ASSERT_NE(form->GetBoxPtr(id), nullptr) << "no field " << id;
    EXPECT_TRUE(pixels.ScreenMatches(kinds)) << "the screen does not show what the window drew";
    for (int16_t id : kinds) EXPECT_TRUE(pixels.Inked(id)) << "field " << id << " drew nothing";
    // The filled rectangle shows its teal inside.
    const RECT& r = form->GetBoxPtr(kRectangle)->GetFullBounds();
    EXPECT_EQ(drawn((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x00A0A0u);
    std::system(("import -window root '" + qvtest::Home() + "/allfields.png' 2>/dev/null").c_str());
}

}  // namespace
