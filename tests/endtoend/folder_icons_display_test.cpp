// The demo desktop as a new user sees it on the X display: each row draws the
// icon of its own kind, the Kind column holds its whole text, and View > Icons
// lays the rows out as 32-pixel icons with their labels apart, draws an unread
// row's flag as an icon, and is the mode the View menu marks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// The whole screen, read once.
class Screen {
public:
    // Empty when the screen was read, else why not.
    std::string Take() {
        const std::string base = "/tmp/qv-icons-" + std::to_string(getpid());
        if (std::system(("import -window root '" + base + ".png' && convert '" + base + ".png' '" + base + ".ppm'").c_str()) != 0)
            return "the screen could not be read";
        std::ifstream in(base + ".ppm", std::ios::binary);
        std::string magic;
        int depth = 0;
        in >> magic >> w_ >> h_ >> depth;
        in.get();
        pixels_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove((base + ".png").c_str());
        std::remove((base + ".ppm").c_str());
        if (magic != "P6" || depth != 255 || pixels_.size() < static_cast<size_t>(w_) * h_ * 3) return "not a picture";
        return {};
    }
    // Red, green and blue of a pixel; black outside the screen.
    void At(int x, int y, int* r, int* g, int* b) const {
        *r = *g = *b = 0;
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        const size_t i = (static_cast<size_t>(y) * w_ + x) * 3;
        *r = static_cast<unsigned char>(pixels_[i]);
        *g = static_cast<unsigned char>(pixels_[i + 1]);
        *b = static_cast<unsigned char>(pixels_[i + 2]);
    }
    // The pixels of the rectangle, as one text to compare.
    std::string Area(int left, int top, int right, int bottom) const {
        std::ostringstream out;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                int r, g, b;
                At(x, y, &r, &g, &b);
                out << r << ',' << g << ',' << b << ';';
            }
        return out.str();
    }
    // How many pixels of the rectangle pass the test.
    template <typename Test>
    int Count(int left, int top, int right, int bottom, Test test) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                int r, g, b;
                At(x, y, &r, &g, &b);
                n += test(r, g, b) ? 1 : 0;
            }
        return n;
    }

private:
    int w_ = 0, h_ = 0;
    std::string pixels_;
};

bool Dark(int r, int g, int b) { return r < 80 && g < 80 && b < 80; }
bool White(int r, int g, int b) { return r > 240 && g > 240 && b > 240; }
bool Red(int r, int g, int b) { return r > 180 && g < 90 && b < 90; }

// The names of the demo desktop's rows: its row, voice, file and document
// lines, in the order the server sends them.
std::vector<std::string> DemoRowNames() {
    std::vector<std::string> names;
    std::istringstream world(DemoWorld());
    for (std::string line; std::getline(world, line);) {
        if (!IsDesktopRowLine(line)) continue;
        const size_t at = line.find("name=");
        std::string name = line.substr(at + 5);
        if (!name.empty() && name[0] == '"') name = name.substr(1, name.find('"', 1) - 1);
        else name = name.substr(0, name.find(' '));
        names.push_back(name);
    }
    return names;
}

// The rows with the kinds the checks compare. Two rows of one kind draw the
// same icon; rows of different kinds draw different ones.
const std::vector<std::string> kSameKind[] = {{"Mailbox", "Mail Archive"}, {"Projects", "Team Calendar"}};
const std::vector<std::string> kEachKind = {"Help Desk",        "Mailbox",        "Projects",
                                           "Lobby Chat",       "Quenvar Web Site", "Voice from Ann"};

// Compares the icons (`icon` gives a row's icon area on the screen).
template <typename IconOf>
void ExpectIconsByKind(const IconOf& icon) {
    for (const auto& same : kSameKind) EXPECT_EQ(icon(same[0]), icon(same[1])) << same[0] << " and " << same[1];
    std::map<std::string, std::string> seen;
    for (const std::string& row : kEachKind) {
        const std::string area = icon(row);
        std::istringstream pixels(area);
        bool ink = false;
        for (std::string p; std::getline(pixels, p, ';') && !ink;) ink = p != "255,255,255";
        EXPECT_TRUE(ink) << row << ": no icon drawn";
        auto [it, added] = seen.emplace(area, row);
        EXPECT_TRUE(added) << row << " draws the same icon as " << it->second;
    }
}

TEST(DisplayFolderIcons, TheDesktopDrawsEachKindsIconTheWholeKindAndAnIconViewTheMenuMarks) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::vector<std::string> rows = DemoRowNames();
    // The start logs in as demo with the password "Secret".
    std::string world = DemoWorld();
    const std::string user = "user name=demo password=demo ";
    ASSERT_NE(world.find(user), std::string::npos);
    world.replace(world.find(user), user.size(), "user name=demo password=Secret ");
    ShownDesktop shown;
    why = shown.Start(world, {}, static_cast<int>(rows.size()), kDemoDesktopTitle);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry d = shown.geometry;
    ASSERT_GT(d.w, 300);
    // The list sorted by name; the first row is selected.
    std::vector<std::string> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    auto listRow = [&](const std::string& name) {
        return static_cast<int>(std::find(sorted.begin(), sorted.end(), name) - sorted.begin());
    };
    // Row n's middle lies 61 pixels below the window's top, rows 13 apart.
    auto rowY = [&](int n) { return d.y + 61 + 13 * n; };
    Screen screen;
    // The rows' types' icons come in as each row is drawn.
    Settle(shown.window);
    ASSERT_EQ(screen.Take(), "");
    ExpectIconsByKind([&](const std::string& row) {
        const int y = rowY(listRow(row));
        return screen.Area(d.x + 4, y - 6, d.x + 22, y + 7);
    });
    // The Kind column ends at the header's line after "Kind"; no row's text
    // reaches that line.
    const int headerY = d.y + 47;
    int kindEnd = -1;
    for (int x = d.x + 206; x < d.x + d.w - 10 && kindEnd < 0; ++x) {
        int r, g, b;
        screen.At(x, headerY, &r, &g, &b);
        if (r == 0 && g == 0 && b == 0 && screen.Count(x, headerY - 4, x + 1, headerY + 5, Dark) == 9) kindEnd = x;
    }
    ASSERT_GT(kindEnd, d.x + 240) << "no column line after the Kind column";
    for (int n = 1; n < static_cast<int>(sorted.size()); ++n)
        EXPECT_EQ(screen.Count(kindEnd - 5, rowY(n) - 6, kindEnd - 1, rowY(n) + 6, Dark), 0)
            << "the kind of " << sorted[n] << " is cut at the column's edge";

    // View > Icons (the third item).
    ASSERT_TRUE(ChooseByKeys(d, 'v', "Down Down Return"));
    Settle(shown.window);
    ASSERT_EQ(screen.Take(), "");
    // Row i of the server's order stands at (20 + 100 (i mod 5), 10 + 80
    // (i div 5)) of the list; its icon's anchor lies (16, 29) from there, the
    // list's top left corner (12, 42) from the window's.
    // The icons stand on a grid in the order the list showed the rows (by
    // name), as many to a line as the window holds: the first line of icons
    // is found on the screen (its 32-pixel icons, not its red unread flags),
    // and the grid's cells from it.
    auto ink = [](int r, int g, int b) { return !White(r, g, b) && !Red(r, g, b); };
    const int left = d.x + 4, right = d.x + d.w - 20, top = d.y + 42;
    int iconTop = -1;
    for (int y = top; y < top + 120 && iconTop < 0; ++y)
        if (screen.Count(left, y, right, y + 1, ink) >= 8) iconTop = y;
    ASSERT_GT(iconTop, 0) << "no icons drawn";
    std::vector<int> centres;
    for (int x = left, run = 0; x <= right; ++x) {
        const bool inked = x < right && screen.Count(x, iconTop + 8, x + 1, iconTop + 24, ink) > 0;
        if (inked) {
            ++run;
        } else {
            if (run >= 16) centres.push_back(x - run + run / 2);
            run = 0;
        }
    }
    ASSERT_GE(centres.size(), 2u) << "fewer than two icons on the first line";
    const int columns = static_cast<int>(centres.size());
    // The lines of icons, measured at their icons' lower edges (where every
    // kind's picture ends): the first line's, and the next line's below its
    // titles.
    auto inkedAt = [&](int y) { return screen.Count(centres[0] - 8, y, centres[0] + 8, y + 1, ink) > 0; };
    auto bottomFrom = [&](int y) {
        while (y < iconTop + 400 && inkedAt(y)) ++y;
        return y;
    };
    const int firstBottom = bottomFrom(iconTop + 8);
    int nextTop = -1;
    for (int y = firstBottom + 16; y < firstBottom + 200 && nextTop < 0; ++y)
        if (screen.Count(centres[0] - 8, y, centres[0] + 8, y + 1, ink) >= 4) nextTop = y;
    ASSERT_GT(nextTop, 0) << "no second line of icons";
    const int cellH = bottomFrom(nextTop + 8) - firstBottom;
    auto anchor = [&](const std::string& name, int* x, int* y) {
        const int i = listRow(name);
        *x = centres[static_cast<size_t>(i % columns)];
        *y = firstBottom + cellH * (i / columns);
    };
    // Each icon's picture, from its first inked pixels: a measuring error of
    // a pixel or two does not make one kind's icons differ.
    ExpectIconsByKind([&](const std::string& row) {
        int x, y;
        anchor(row, &x, &y);
        // From the first inked line down to the blank line above the title.
        auto blank = [&](int py) { return screen.Count(x - 20, py, x + 20, py + 1, ink) == 0; };
        int top = y - 44;
        while (top < y && blank(top)) ++top;
        int bottom = top;
        while (bottom < y + 8 && !blank(bottom)) ++bottom;
        int l = x + 20, t = bottom, r = x - 20, b = top;
        for (int py = top; py < bottom; ++py)
            for (int px = x - 20; px < x + 20; ++px) {
                int cr, cg, cb;
                screen.At(px, py, &cr, &cg, &cb);
                if (!ink(cr, cg, cb)) continue;
                l = std::min(l, px);
                t = std::min(t, py);
                r = std::max(r, px + 1);
                b = std::max(b, py + 1);
            }
        return l < r ? screen.Area(l, t, r, b) : std::string("255,255,255;");
    });
    // A 32-pixel icon: its picture reaches beyond the 16 pixels of a small
    // icon around the anchor.
    for (const std::string& row : kEachKind) {
        int x, y;
        anchor(row, &x, &y);
        const int outside = screen.Count(x - 16, y - 32, x + 16, y, [](int r, int g, int b) { return !White(r, g, b); }) -
                            screen.Count(x - 8, y - 16, x + 8, y, [](int r, int g, int b) { return !White(r, g, b); });
        EXPECT_GT(outside, 100) << row << " is not drawn as a large icon";
    }
    // Neighbouring labels leave blank room between them.
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        if (static_cast<int>(i) % columns == columns - 1) continue;
        int x1, y1, x2, y2;
        anchor(sorted[i], &x1, &y1);
        anchor(sorted[i + 1], &x2, &y2);
        bool gap = false;
        for (int x = x1 + 1; x < x2 && !gap; ++x) gap = screen.Count(x, y1 + 1, x + 1, y1 + 14, White) == 13;
        EXPECT_TRUE(gap) << "the labels of " << rows[i] << " and " << rows[i + 1] << " run together";
    }
    // The unread voice message's flag is the flag's icon, up right of its
    // own icon.
    int vx, vy;
    anchor("Voice from Ann", &vx, &vy);
    EXPECT_GT(screen.Count(vx + 16, vy - 36, vx + 32, vy - 20, Red), 4) << "no unread flag drawn";

    // The View menu marks Icons, not List, and No Split.
    Xdo("key alt+v");
    ASSERT_TRUE(WaitMenus()) << "the View menu did not open";
    ASSERT_EQ(screen.Take(), "");
    Xdo("key Escape");
    auto marked = [&](int itemY) { return screen.Count(d.x + 70, d.y + itemY - 6, d.x + 86, d.y + itemY + 6, Dark) > 10; };
    EXPECT_FALSE(marked(53)) << "List";
    EXPECT_FALSE(marked(71)) << "Small Icons";
    EXPECT_TRUE(marked(89)) << "Icons";
    EXPECT_TRUE(marked(113)) << "No Split";
    why = shown.Stop();
    EXPECT_TRUE(why.empty()) << why;
}

}  // namespace
