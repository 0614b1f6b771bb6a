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
#include "tests/harness/form_harness.h"
#include "tests/harness/recording_app.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace allfieldsfixtures;

class DisplayAllFields : public ::testing::Test {
protected:
    void TearDown() override {
        if (window != nullptr) window->Dispose();
        TQSetCurrentResMem(nullptr);
        if (rez != nullptr) rez->Dispose();
        program.reset();
        if (staged) qvharness::CloseStage();
        if (started) QvDisplayStop();
    }

    qvtest::DisplaySession session_;
    std::unique_ptr<qvharness::ScopedProgramResources> program;
    CWin* window = nullptr;
    CRezFmt* rez = nullptr;
    bool staged = false;
    bool started = false;
};

TEST_F(DisplayAllFields, TheScreenShowsEveryFieldKindAsTheWindowDrewIt) {
    const std::string why = session_.Open({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
    staged = true;
    program = std::make_unique<qvharness::ScopedProgramResources>();
    const std::string native = qvtest::Home() + "/display-allfields.rsrc";
    ASSERT_TRUE(WriteAllFieldsFixtureFile(native));
    rez = qvharness::OpenFixtureResources(native);
    ASSERT_NE(rez, nullptr);
    ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
    started = true;

    window = new CWin;
    RECT bounds{60, 60, 500, 420};
    ASSERT_EQ(window->IWin("All fields", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp),
              0);
    auto* form = new qvharness::CHarnessForm;
    RECT paneBounds{0, 0, 400, 300};
    ASSERT_EQ(form->IGetForm(1001, kWFChildPane, &paneBounds, window, window, FourCC('Q', 'V', 'f', 't'),
                             kAllFieldsFormID, nullptr, 0),
              0);
    form->SetLong(int16_t{kThreeStateBox}, 1);
    form->SetLong(int16_t{kRadioGroup}, 2);
    window->Show();
    qvtest::RunMessages(200);
    // The marquee's text enters from the right: some steps bring it in.
    auto* marquee = static_cast<CMarqueeField*>(form->GetBoxPtr(kMarquee));
    for (int n = 0; n < 12; ++n) marquee->ScrollText();

    HWND top = window->GetWindHnd();
    auto drawn = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(form->GetWindHnd(), &p);
        RECT tr;
        GetWindowRect(top, &tr);
        QvSurface* s = QvWindowSurface(top);
        return QvSurfacePixels(s)[static_cast<size_t>(p.y - tr.top) * (QvSurfaceStride(s) / 4) + (p.x - tr.left)] &
               0xFFFFFFu;
    };
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    auto shown = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(form->GetWindHnd(), &p);
        return p.x >= 0 && p.y >= 0 && p.x < sw && p.y < sh ? screen[static_cast<size_t>(p.y) * sw + p.x] & 0xFFFFFFu
                                                             : 0xFFFFFFFFu;
    };
    // Ink: more than one colour inside the rectangle.
    auto inked = [&](int16_t id) {
        const RECT& b = form->GetBoxPtr(id)->GetFullBounds();
        const uint32_t first = drawn(b.left, b.top);
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                if (drawn(x, y) != first) return true;
        return false;
    };
    // A box's bounds are in its parent's coordinates: the tab page's field
    // and the list's group lie inside their boxes, so only top-level boxes
    // are measured, whose bounds are form coordinates.
    const int16_t kinds[] = {kString,    kChoice,        kCombo,      kNumeric,   kPeriod,    kGauge,
                             kColour,    kDate,          kOKButton,   kTabs,      kFixedList, kDupList,
                             kDupButton, kThreeStateBox, kRadioGroup, kIconString, kMarquee,  kExpander,
                             kIconField, kPictureField,  kLine,       kRectangle, kRoundRect, kOval};
    for (int16_t id : kinds) ASSERT_NE(form->GetBoxPtr(id), nullptr) << "no field " << id;
    bool same = false;
    for (int attempt = 0; attempt < 10 && !same; ++attempt) {
        qvtest::RunMessages(200);
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        same = true;
        for (int16_t id : kinds) {
            const RECT& b = form->GetBoxPtr(id)->GetFullBounds();
            for (int y = b.top; y < b.bottom && same; y += 3)
                for (int x = b.left; x < b.right && same; x += 3)
                    if (shown(x, y) != drawn(x, y)) same = false;
        }
    }
    EXPECT_TRUE(same) << "the screen does not show what the window drew";
    for (int16_t id : kinds) EXPECT_TRUE(inked(id)) << "field " << id << " drew nothing";
    // The filled rectangle shows its teal inside.
    const RECT& r = form->GetBoxPtr(kRectangle)->GetFullBounds();
    EXPECT_EQ(drawn((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x00A0A0u);
    std::system(("import -window root '" + qvtest::Home() + "/allfields.png' 2>/dev/null").c_str());
}

}  // namespace
