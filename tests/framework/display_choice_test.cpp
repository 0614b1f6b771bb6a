// A field with choices on a real X display (Xvfb under tools/test): a real click
// on its drop-down button opens the list of its choices under the field, and
// the screen shows the list's own pixels there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "framework/forms/choice.h"
#include "framework/forms/popup.h"
#include "platform/display_sdl.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/choice_fixtures.h"
#include "tests/framework/display_form_stage.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace choicefixtures;

uint32_t Rgb(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

using DisplayChoice = fwtest::DisplayFormTest;

TEST_F(DisplayChoice, ARealClickOnTheDropDownListsTheChoicesUnderTheField) {
    const std::string why = OpenSession({"import", "xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartApplication());
    ASSERT_TRUE(StartDisplay()) << "the display driver did not start";

    TQHandle h = formfixtures::ToHandle(ChoiceFieldsTemplate());
    auto* form = FormFromHandle("Choices", RECT{80, 80, 480, 440}, RECT{0, 0, 380, 330}, h, 1001, 1);
    TQDispose(&h);
    ASSERT_NE(form, nullptr);
    window->Show();
    form->BecomeFocus();
    qvtest::RunMessages(300);

    auto* field = static_cast<CFieldWithChoices*>(form->GetBoxPtr(kChoiceField, 0));
    ASSERT_NE(field, nullptr);
    field->SetLong(5);  // "Medium": the second row is selected when the list opens
    const RECT button = field->GetDropDownRect();
    POINT click{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ClientToScreen(form->GetWindHnd(), &click);
    std::system(("xdotool mousemove " + std::to_string(click.x) + " " + std::to_string(click.y) +
                 " click 1 >/dev/null 2>&1 &")
                    .c_str());
    CListEditor* list = nullptr;
    ASSERT_TRUE(qvtest::RunMessagesUntil(
        [&] {
            list = dynamic_cast<CListEditor*>(form->GetEditor());
            return list != nullptr;
        },
        5000))
        << "the click opened no list";
    EXPECT_EQ(list->GetCount(), 3);

    // The list's window lies at the field's bottom left corner.
    const HWND host = GetParent(list->GetWindHnd());
    ASSERT_NE(host, nullptr);
    RECT hostRect{};
    GetWindowRect(host, &hostRect);
    POINT inside{0, 0};
    ClientToScreen(host, &inside);
    const RECT& abs = field->GetFullBounds();
    POINT corner{abs.left, abs.bottom};
    ClientToScreen(form->GetWindHnd(), &corner);
    EXPECT_EQ(inside.x, corner.x);
    EXPECT_EQ(inside.y, corner.y);

    // The screen shows the list's rows as the list drew them: the chosen row
    // highlighted, the others plain.
    const int rowHeight = list->GetCellHeight();
    ASSERT_GT(rowHeight, 0);
    QvSurface* surface = QvWindowSurface(host);
    ASSERT_NE(surface, nullptr);
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    std::vector<POINT> probes;
    for (int row = 0; row < 3; ++row) {
        POINT p{3, row * rowHeight + 1};  // left of the text, inside the row
        ClientToScreen(list->GetWindHnd(), &p);
        probes.push_back(p);
    }
    int differ = -1;
    for (int attempt = 0; attempt < 10 && differ != 0; ++attempt) {
        qvtest::RunMessages(200);
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        const uint32_t* px = QvSurfacePixels(surface);
        const int stride = QvSurfaceStride(surface) / 4;
        differ = 0;
        for (const POINT& p : probes) {
            ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < sw && p.y < sh);
            const uint32_t drawn = px[(p.y - hostRect.top) * stride + (p.x - hostRect.left)] & 0xFFFFFF;
            if (drawn != screen[static_cast<size_t>(p.y) * sw + p.x]) ++differ;
        }
    }
    EXPECT_EQ(differ, 0) << "the screen differs from the list's window";
    auto shown = [&](int row) { return screen[static_cast<size_t>(probes[row].y) * sw + probes[row].x]; };
    EXPECT_EQ(shown(1), Rgb(GetSysColor(COLOR_HIGHLIGHT))) << "the row of the current value is selected";
    EXPECT_EQ(shown(0), Rgb(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(shown(2), Rgb(GetSysColor(COLOR_WINDOW)));
    std::system(("import -window root '" + qvtest::Home() + "/choices.png' 2>/dev/null").c_str());
    form->ChuckEdit();
}

}  // namespace
