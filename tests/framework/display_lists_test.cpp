// A tab group and a scrolling fixed list on a real X display (Xvfb under
// tools/test): the screen shows what the form drew in its window, and what it
// drew is a tab strip with labels and a list with its scroll bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "framework/forms/fixedlist.h"
#include "framework/forms/tabgroup.h"
#include "platform/display_sdl.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/lists_fixtures.h"
#include "tests/framework/display_form_stage.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace listsfixtures;

using DisplayLists = fwtest::DisplayFormTest;

TEST_F(DisplayLists, TheScreenShowsTheTabStripAndTheScrollingList) {
    const std::string why = OpenSession({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartApplication());
    ASSERT_TRUE(StartDisplay()) << "the display driver did not start";

    TQHandle h = formfixtures::ToHandle(ListsTemplate(8));
    auto* form = FormFromHandle("Lists", RECT{60, 60, 520, 360}, RECT{0, 0, 440, 250}, h, 500, 500);
    TQDispose(&h);
    ASSERT_NE(form, nullptr);
    window->Show();
    qvtest::RunMessages(100);

    auto* tabs = static_cast<CMainTabGroup*>(form->GetGroupPtr(kTabsID));
    auto* list = static_cast<CFixedList*>(form->GetGroupPtr(kFixedListID));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Scrolls());

    // Form coordinates to the window surface and to the screen.
    const HWND top = window->GetWindHnd();
    RECT wr{};
    GetWindowRect(top, &wr);
    POINT origin{0, 0};
    ClientToScreen(form->GetWindHnd(), &origin);
    QvSurface* surface = QvWindowSurface(top);
    ASSERT_NE(surface, nullptr);
    auto drawn = [&](int x, int y) {
        const int sx = origin.x - wr.left + x;
        const int sy = origin.y - wr.top + y;
        return QvSurfacePixels(surface)[sy * (QvSurfaceStride(surface) / 4) + sx] & 0xFFFFFF;
    };

    // What the form drew: labels in the tab strip (more than the strip's two
    // background colours), and the scroll bar track's checkerboard.
    const RECT strip = tabs->GetTabRect(0);
    std::set<uint32_t> stripColours;
    for (LONG y = strip.top; y < strip.bottom; ++y)
        for (LONG x = strip.left; x < tabs->GetTabRect(2).right; ++x) stripColours.insert(drawn(x, y));
    EXPECT_GT(stripColours.size(), 2u) << "the tab strip shows no labels";
    const RECT& area = list->GetContentsRect();
    const int trackX = area.right - 5;
    const int trackY = (area.top + area.bottom) / 2 + 12;
    EXPECT_NE(drawn(trackX, trackY), drawn(trackX + 1, trackY)) << "the scroll bar track has no checkerboard";
    EXPECT_EQ(drawn(trackX, trackY), drawn(trackX + 1, trackY + 1));

    // The screen shows the same pixels over the tab group and the list, once
    // it has caught up.
    const RECT tabsArea = tabs->GetFullBounds();
    const RECT listArea = list->GetFullBounds();
    int differ = -1;
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    for (int attempt = 0; attempt < 10 && differ != 0; ++attempt) {
        qvtest::RunMessages(200);
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        differ = 0;
        for (const RECT& r : {tabsArea, listArea})
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) {
                    const LONG px = origin.x + x;
                    const LONG py = origin.y + y;
                    if (px < 0 || py < 0 || px >= sw || py >= sh) continue;
                    if (screen[static_cast<size_t>(py) * static_cast<size_t>(sw) + static_cast<size_t>(px)] !=
                        drawn(x, y))
                        ++differ;
                }
    }
    EXPECT_EQ(differ, 0) << "pixels of the tab group and the list that differ on the screen";
    std::system(("import -window root '" + qvtest::Home() + "/lists.png' 2>/dev/null").c_str());
}

}  // namespace
