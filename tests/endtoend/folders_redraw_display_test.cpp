// The desktop's list keeps drawing what it shows after a folder opened from it
// by a double click has closed: the row clicked last is the one shown
// selected, and Return opens it. A calendar window closed by Ctrl+W leaves
// nothing of its own drawn inside the desktop window.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/support/own_x_server.h"

namespace {

using namespace appe2e;

// Three containers on the desktop, sorted by name: Help Desk, Mailbox,
// Public Pages.
const char kFoldersRedrawDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=\"Help Desk\"\n"
    "row type=24 name=Mailbox\n"
    "row type=25 name=\"Public Pages\"\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=\"Help Desk\" rows=5 flags=0x40 rect=80,160,440,740\n"
    "folder name=Mailbox rows=20 flags=0x40 rect=70,140,430,720\n"
    "folder name=\"Public Pages\" rows=3 flags=0x40 rect=90,180,450,760\n";


// The first row's middle lies 61 pixels below the window's top; rows are 13
// pixels apart.
int RowY(const Geometry& d, int row) { return d.y + 61 + 13 * row; }

// The colour of the screen's pixel as "RRGGBB".
std::string PixelAt(int x, int y) {
    const std::string shot = "/tmp/qv-redraw-" + std::to_string(getpid()) + ".png";
    if (std::system(("import -window root '" + shot + "'").c_str()) != 0) return "";
    std::string hex = qvtest::CommandOutput("convert '" + shot + "' -crop 1x1+" + std::to_string(x) + "+" +
                                            std::to_string(y) + " -format '%[hex:p{0,0}]' info:");
    std::remove(shot.c_str());
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
    return hex.size() > 6 ? hex.substr(0, 6) : hex;
}

// The selected row of the focused list is drawn on the highlight colour.
constexpr char kHighlight[] = "000080";

TEST(DisplayFoldersRedraw, AfterAFolderClosesTheDesktopShowsTheRowClickedLast) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kFoldersRedrawDisplayWorld, {}, 3);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry d = shown.geometry;
    ASSERT_GT(d.w, 100);
    const int x = d.x + 80;
    // Open the mailbox with a double click, then close its window by its
    // close box.
    Xdo("mousemove " + Pt(x, RowY(d, 1)) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Mailbox\" opened with 20 row(s)")) << peer.Text();
    std::string mailbox;
    ASSERT_TRUE(WaitUntil([&] { return !(mailbox = FindWindow("Mailbox")).empty(); }, 15000));
    Settle(mailbox);
    const Geometry m = GeometryOf(mailbox);
    Xdo("mousemove " + Pt(m.x + m.w - 13, m.y + 12) + " click 1");
    ASSERT_TRUE(WaitUntil([&] { return !WindowShown("Mailbox"); }, 15000)) << "the mailbox did not close";
    Settle(shown.window);
    // Help Desk, then Public Pages.
    Xdo("mousemove " + Pt(x, RowY(d, 0)) + " click 1");
    Pause(800);
    Xdo("mousemove " + Pt(x, RowY(d, 2)) + " click 1");
    // The highlight runs the row's whole width; near its right end no text
    // lies on it.
    const int plain = d.x + d.w - 40;
    std::string selected, mailboxRow;
    const bool shows = WaitUntil(
        [&] {
            Pause(300);
            selected = PixelAt(plain, RowY(d, 2));
            mailboxRow = PixelAt(plain, RowY(d, 1));
            return selected == kHighlight && mailboxRow != kHighlight;
        },
        15000);
    EXPECT_TRUE(shows) << "Public Pages drawn " << selected << ", Mailbox drawn " << mailboxRow;
    // Return opens the row shown selected.
    Xdo("key Return");
    EXPECT_TRUE(peer.WaitFor("\"Public Pages\" opened")) << peer.Text();
    EXPECT_EQ(peer.Text().find("\"Help Desk\" opened"), std::string::npos) << peer.Text();
    why = shown.Stop();
    EXPECT_TRUE(why.empty()) << why;
}

// "YYYYMMDD" of today, in local time as the program reads it.
std::string Today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%Y%m%d", &tm);
    return out;
}

// A calendar with today's meeting in its own colour (long 0x00C08040: red
// 0x00, green 0xC0, blue 0x80) above another desktop row. The calendar's
// window lies over the desktop's lower half.
std::string CalendarWorld() {
    return "server version=5910\n"
           "user name=demo password=Secret\n"
           "row type=1 name=\"Help Desk\"\n"
           "row type=2 sub=21 name=\"Team Calendar\"\n"
           "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
           "folder name=\"Help Desk\" rows=2 flags=0x40 rect=80,160,440,740\n"
           "folder name=\"Team Calendar\" rows=0 flags=0x68 rect=60,40,560,900\n"
           "event calendar=\"Team Calendar\" title=Planning start=" + Today() +
           "1000 minutes=60 colour=0x00C08040 own=1\n";
}
constexpr char kMeetingColour[] = "#00C080";

// A picture of the screen; its path, empty when it was not taken.
std::string Screen(const std::string& name) {
    const std::string shot = "/tmp/qv-redraw-" + std::to_string(getpid()) + "-" + name + ".png";
    return std::system(("import -window root '" + shot + "'").c_str()) == 0 ? shot : "";
}

std::string Crop(const Geometry& g) {
    return "-crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" + std::to_string(g.x) + "+" +
           std::to_string(g.y) + " +repage";
}

// How many pixels of a colour an area of a picture holds.
long ColourPixels(const std::string& shot, const Geometry& area, const std::string& colour) {
    return std::atol(qvtest::CommandOutput("convert '" + shot + "' " + Crop(area) + " -fill black +opaque '" + colour +
                                           "' -fill white -opaque '" + colour + "' -format '%[fx:mean*w*h]' info:")
                         .c_str());
}

// How many colours an area of a picture holds.
long Colours(const std::string& shot, const Geometry& area) {
    return std::atol(
        qvtest::CommandOutput("convert '" + shot + "' " + Crop(area) + " -unique-colors -format '%w' info:").c_str());
}

TEST(DisplayFoldersRedraw, ACalendarClosedByItsCommandLeavesNothingOfItsOwnInTheDesktop) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(CalendarWorld(), {}, 2);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry d = shown.geometry;
    ASSERT_GT(d.w, 100);
    const int x = d.x + 80;
    // The desktop's list below its two rows, above its summary strip (18
    // pixels) and its bars, left of its scroll bar: nothing but the list's
    // background is drawn there.
    const Geometry view = FolderViewArea(d);
    Geometry empty;
    empty.x = d.x + 8;
    empty.w = d.w - 40;
    empty.y = RowY(d, 1) + 12;
    empty.h = view.y + view.h - 18 - 8 - empty.y;
    ASSERT_GT(empty.h, 100) << d.text;
    std::string shot = Screen("before");
    ASSERT_FALSE(shot.empty());
    ASSERT_EQ(Colours(shot, empty), 1) << "the desktop's empty list is not plain before the calendar opens";
    std::remove(shot.c_str());

    // Open the calendar with a double click; its list draws the meeting in
    // its colour.
    Xdo("mousemove " + Pt(x, RowY(d, 1)) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Team Calendar\" opened with 1 row(s)")) << peer.Text();
    const std::string calendar = FindWindow("Team Calendar");
    ASSERT_FALSE(calendar.empty());
    const Geometry c = GeometryOf(calendar);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string s = Screen("open");
            const bool drawn = !s.empty() && ColourPixels(s, FolderViewArea(c), kMeetingColour) > 50;
            std::remove(s.c_str());
            return drawn;
        },
        15000))
        << "the calendar did not draw its meeting";

    // Close it by the keys of its Close command, typed to its window.
    Xdo("windowfocus --sync " + calendar + " key ctrl+w");
    ASSERT_TRUE(WaitUntil([&] { return !WindowShown("Team Calendar"); }, 15000)) << "the calendar did not close";

    // The desktop draws again: a click on Help Desk selects it, and the
    // desktop's list shows it selected.
    Xdo("mousemove " + Pt(x, RowY(d, 0)) + " click 1");
    const int plain = d.x + d.w - 40;
    ASSERT_TRUE(WaitUntil([&] { return PixelAt(plain, RowY(d, 0)) == kHighlight; }, 15000))
        << "the desktop does not show Help Desk selected";
    shot = Screen("after");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(ColourPixels(shot, d, kMeetingColour), 0) << "the calendar's meeting is drawn inside the desktop";
    EXPECT_EQ(Colours(shot, empty), 1) << "something is drawn in the desktop's empty list";
    std::remove(shot.c_str());
    // It still opens the row shown selected.
    Xdo("key Return");
    EXPECT_TRUE(peer.WaitFor("\"Help Desk\" opened")) << peer.Text();
    why = shown.Stop();
    EXPECT_TRUE(why.empty()) << why;
}

// The desktop as the newcomer's plain xvfb-run shows it: a screen of 8 bits
// a pixel, in whose visuals the display library draws nothing. The desktop's
// list there shows the rows it shows on the test display's screen of 24 bits,
// each pixel in the nearest colour the screen has (before, the window stayed
// black).
TEST(DisplayEightBitScreen, TheDesktopsListShowsItsRowsAsOnADeeperScreen) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool", "import"});
    if (!why.empty()) GTEST_SKIP() << why;
    // The list's rows, between its column titles and its empty end, inside
    // its frame; and the window's picture there as 0xRRGGBB values.
    struct Picture {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels;
    };
    auto picture = [](const std::string& window, Picture* out) {
        const Geometry g = GeometryOf(window);
        const std::string file = qvtest::Home() + "/desktop.rgb";
        if (std::system(("import -window " + window + " -depth 8 'rgb:" + file + "' 2>/dev/null").c_str()) != 0)
            return false;
        std::ifstream f(file, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (g.w <= 0 || bytes.size() != static_cast<size_t>(g.w) * g.h * 3) return false;
        out->w = g.w;
        out->h = g.h;
        out->pixels.resize(bytes.size() / 3);
        for (size_t i = 0; i < out->pixels.size(); ++i)
            out->pixels[i] = (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
        return true;
    };
    auto shown = [&](Picture* out) -> std::string {
        ShownDesktop desktop;
        std::string failed = desktop.Start(kFoldersRedrawDisplayWorld, {}, 3);
        if (!failed.empty()) return failed;
        // The rows are in once the peer sent them; the picture is taken once
        // the window settled (the settling is read on the test display's own
        // connection, so the other screen's window is given a while more).
        Settle(desktop.window, 500);
        Pause(1500);
        if (!picture(desktop.window, out)) failed = "no picture of the desktop";
        const std::string stopped = desktop.Stop();
        return failed.empty() ? stopped : failed;
    };
    Picture deep, shallow;
    ASSERT_EQ(shown(&deep), "");
    const std::string testDisplay = std::getenv("DISPLAY");
    qvtest::OwnXServer eightBits;
    const std::string screen = eightBits.Start(8);
    if (screen.empty()) GTEST_SKIP() << "Xvfb is needed (tools/bootstrap installs it)";
    setenv("DISPLAY", screen.c_str(), 1);
    const std::string failed = shown(&shallow);
    setenv("DISPLAY", testDisplay.c_str(), 1);
    ASSERT_EQ(failed, "");
    ASSERT_EQ(shallow.w, deep.w);
    ASSERT_EQ(shallow.h, deep.h);
    // The list's area: below the caption, menu bar and column titles, above
    // the summary strip and bars, inside the frame.
    const int top = 80, bottom = std::min(deep.h - 90, 200), left = 8, right = deep.w - 8;
    ASSERT_GT(bottom, top);
    int far = 0, dark = 0;
    std::string first;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t want = deep.pixels[static_cast<size_t>(y) * deep.w + x];
            const uint32_t got = shallow.pixels[static_cast<size_t>(y) * deep.w + x];
            dark += (want & 0xFFFFFF) < 0x404040 ? 1 : 0;
            bool off = false;
            for (int shift : {16, 8, 0})
                off = off || std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)) > 40;
            if (off && far++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "first at (%d, %d): %06X shown as %06X", x, y, want, got);
                first = text;
            }
        }
    EXPECT_GT(dark, 100) << "the rows' text is not in the list's area";
    EXPECT_EQ(far, 0) << "the list on the screen of 8 bits is not the list on the deeper one; " << first;
}

}  // namespace
