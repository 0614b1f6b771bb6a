// The real program on the X display, logged in to a world with a calendar
// folder whose meetings fall on today: opening it shows today's list and the
// week with the meetings drawn in their day cells; Page Down turns to the
// next week and Home back; dragging a meeting's time handle down moves it by
// quarter hours and sends its new start (field 1001 of its row) to the
// server, which the peer records byte for byte; a double click opens the
// meeting's window. New events and tasks come from the File menu, and today's
// occurrence of a repeating meeting is deleted as the current one, the future
// ones or all of them.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/pdf_files.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/framework/form_fixtures.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// "YYYYMMDD" of today plus some days, in local time as the program reads it.
std::string Day(int plus) {
    std::time_t t = std::time(nullptr) + plus * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%Y%m%d", &tm);
    return out;
}

// Seconds since 1904 of today at hh:mm, local time.
uint32_t TodayAt(int hour, int minute) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    const std::time_t local = std::mktime(&tm);
    // The program counts local wall-clock seconds: the zone's offset back in.
    return static_cast<uint32_t>(local + tm.tm_gmtoff + 2082844800LL);
}

std::string CalendarDisplayWorld() {
    return "server version=5910\n"
           "user name=demo password=Secret\n"
           "row type=2 sub=21 name=\"Team Calendar\"\n"
           "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000\n"
           "folder name=\"Team Calendar\" rows=0 flags=0x68 rect=60,40,560,900\n"
           "event calendar=\"Team Calendar\" title=Planning start=" + Day(0) +
           "1000 minutes=60 colour=0x00C08040 own=1\n"
           "event calendar=\"Team Calendar\" title=Review start=" + Day(0) + "1030 minutes=60 own=1\n"
           "event calendar=\"Team Calendar\" title=Offsite start=" + Day(1) + "0900 minutes=2000 own=1\n"
           "message folder=\"Team Calendar\" row=0 from=\"Demo User\" to=\"Team\" subject=\"Planning\" "
           "body=\"Agenda for the planning meeting\"\n";
}

// A world whose desktop has one row, the calendar "Team Calendar", on a
// server of `version`; `user` adds words to the user's line and `rest` holds
// the calendar's events and anything else.
std::string CalendarWorld(int version, const std::string& user, const std::string& rest) {
    return "server version=" + std::to_string(version) + "\nuser name=demo password=Secret" + user +
           "\n"
           "row type=2 sub=21 name=\"Team Calendar\"\n"
           "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000\n"
           "folder name=\"Team Calendar\" rows=0 flags=0x68 rect=60,40,560,900\n" +
           rest;
}

// Opens the calendar by a double click on its desktop row and waits for its
// window, which must have come with `rows` rows; `view` becomes the window's
// area below its title and menu bars. Empty, else what went wrong.
std::string OpenCalendar(ShownDesktop& shown, int rows, Geometry* view) {
    const Geometry d = shown.geometry;
    if (std::system(("xdotool mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1").c_str()) != 0)
        return "the desktop row was not double-clicked";
    if (!shown.peer.WaitFor("[1] folder obj=51 \"Team Calendar\" opened with " + std::to_string(rows) + " row(s)"))
        return shown.peer.Text();
    const std::string calendar = FindWindow("Team Calendar");
    if (calendar.empty()) return "no calendar window";
    Pause(2000);
    *view = FolderViewArea(GeometryOf(calendar));
    return "";
}

// Where the rows of today's list stand in the calendar window's area below
// its title and menu bars.
constexpr int kTodayRowsLeft = 8, kTodayRowsTop = 42, kTodayRowsWidth = 400, kTodayRowsHeight = 90;

// Where the print layout dialog has its Print button.
constexpr int kPrintButtonX = 359, kPrintButtonY = 237;

// A picture of an area of the screen: its pixels' hash, and where the
// rightmost patch of a colour stands in it ("WxH+X+Y", empty when the colour
// is not there).
struct CalendarShot {
    std::string hash;
    std::string colourBox;
};

// The patches of a colour in an area of a picture (white on black), as
// bounding boxes "WxH+X+Y" of at least `least` pixels.
std::vector<std::string> Patches(const std::string& path, const std::string& crop, const std::string& colour,
                                 int least = 200) {
    std::vector<std::string> out;
    std::istringstream parts(qvtest::CommandOutput(
        "convert '" + path + "' " + crop + " -fuzz 2% -fill black +opaque '" + colour + "' -fill white -opaque '" +
        colour + "' -define connected-components:verbose=true -connected-components 8 null: 2>&1"));
    for (std::string line; std::getline(parts, line);) {
        int id = 0, w = 0, h = 0, x = 0, y = 0;
        if (line.find("srgb(255,255,255)") == std::string::npos) continue;
        if (std::sscanf(line.c_str(), " %d: %dx%d+%d+%d", &id, &w, &h, &x, &y) != 5 || w * h < least) continue;
        out.push_back(std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y));
    }
    return out;
}

std::string CropOf(const Geometry& g) {
    return "-crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" + std::to_string(g.x) + "+" +
           std::to_string(g.y) + " +repage";
}

CalendarShot Take(const Geometry& g, const std::string& path, const std::string& colour) {
    CalendarShot s;
    if (std::system(("import -window root '" + path + "'").c_str()) != 0) return s;
    const std::string crop = CropOf(g);
    s.hash = qvtest::CommandOutput("convert '" + path + "' " + crop + " -format %# info:");
    int bestX = -1;
    for (const std::string& box : Patches(path, crop, colour)) {
        int w = 0, h = 0, x = 0, y = 0;
        if (std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) == 4 && x > bestX) {
            bestX = x;
            s.colourBox = box;
        }
    }
    return s;
}

// A shot once two in a row agree and `wanted` holds (15 s at most).
CalendarShot Settled(const Geometry& g, const std::string& path, const std::string& colour,
             const std::function<bool(const CalendarShot&)>& wanted = nullptr) {
    CalendarShot last, now;
    WaitUntil(
        [&] {
            now = Take(g, path, colour);
            const bool settled = !now.hash.empty() && now.hash == last.hash && (!wanted || wanted(now));
            last = now;
            if (!settled) Pause(200);
            return settled;
        },
        15000);
    return now;
}

// How many pixels of a colour an area of a picture holds.
long ColourPixels(const std::string& path, const std::string& crop, const std::string& colour) {
    return std::atol(qvtest::CommandOutput("convert '" + path + "' " + crop + " -fill black +opaque '" + colour +
                                           "' -fill white -opaque '" + colour + "' -format '%[fx:mean*w*h]' info:")
                         .c_str());
}

// "WxH+X+Y".
bool ParseBox(const std::string& box, int* x, int* y, int* w, int* h) {
    return std::sscanf(box.c_str(), "%dx%d+%d+%d", w, h, x, y) == 4 && *w > 0 && *h > 0;
}

TEST(DisplayCalendar, TheWeekShowsTodaysMeetingsAndDraggingOneSendsItsNewStart) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(CalendarDisplayWorld());
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    ClientHome& home = shown.home;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Team Calendar\" opened with 3 row(s)")) << peer.Text();
    const std::string calendar = FindWindow("Team Calendar");
    ASSERT_FALSE(calendar.empty());
    Pause(2000);
    const Geometry c = GeometryOf(calendar);
    // The planning meeting in its own colour (its long colour 0x00C08040 is
    // red 0x00, green 0xC0, blue 0x80): in today's list on the left and in
    // the week on the right.
    Geometry week = FolderViewArea(c);
    const std::string dir = home.Path();
    const std::string colour = "#00C080";
    const CalendarShot first = Settled(week, dir + "/week.png", colour, [](const CalendarShot& s) { return !s.colourBox.empty(); });
    ASSERT_FALSE(first.colourBox.empty()) << "the planning meeting is not drawn";
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(ParseBox(first.colourBox, &x, &y, &w, &h)) << first.colourBox;
    EXPECT_GT(x, week.w / 3) << first.colourBox;
    EXPECT_GT(w, 40) << first.colourBox;
    EXPECT_LE(h, 40) << first.colourBox;

    // Page Down turns to next week, where the meeting is not (today's list
    // keeps it); Home comes back.
    Xdo("mousemove " + Pt(week.x + x + w / 2, week.y + y + h / 2) + " click 1");
    Pause(500);
    Xdo("key Next");
    const CalendarShot next = Settled(week, dir + "/next.png", colour, [&](const CalendarShot& s) { return s.hash != first.hash; });
    int nx = 0, ny = 0, nw = 0, nh = 0;
    ASSERT_TRUE(ParseBox(next.colourBox, &nx, &ny, &nw, &nh)) << next.colourBox;
    EXPECT_LT(nx, week.w / 3) << next.colourBox;
    Xdo("key Home");
    const CalendarShot back = Settled(week, dir + "/back.png", colour, [](const CalendarShot& s) { return !s.colourBox.empty(); });
    ASSERT_TRUE(ParseBox(back.colourBox, &x, &y, &w, &h)) << back.colourBox;

    // The time handle: 30 pixels down is ten quarter hours later. (Moves
    // relative to the pointer: the display reads the held pointer's place
    // from the desktop, which absolute moves by the test tool leave behind.)
    const int hx = week.x + x + 8, hy = week.y + y + h / 2;
    Xdo("mousemove " + Pt(hx, hy) + " mousedown 1");
    Pause(300);
    for (int step = 1; step <= 3; ++step) {
        Xdo("mousemove_relative 0 10");
        Pause(200);
    }
    Xdo("mouseup 1");
    const std::string moved = "[1] calendar field obj=51 row=0 id=1001 value=" + std::to_string(TodayAt(12, 30)) + " ";
    ASSERT_TRUE(peer.WaitFor(moved)) << peer.Text();
    // Object 51, field 1001, row 0, the length 6 at byte 8, type 14, the value.
    const std::string t = peer.Text();
    const size_t at = t.find(moved);
    char value[9];
    std::snprintf(value, sizeof value, "%08x", TodayAt(12, 30));
    EXPECT_EQ(t.substr(at + moved.size() + 6, 32), std::string("003303e9000000000006000e") + value)
        << t.substr(at, 120);

    // The meeting now follows the review in its day; a double click on it
    // opens it.
    const CalendarShot later = Settled(week, dir + "/later.png", colour, [&](const CalendarShot& s) {
        int lx = 0, ly = 0, lw = 0, lh = 0;
        return ParseBox(s.colourBox, &lx, &ly, &lw, &lh) && lx > week.w / 3 && ly > y;
    });
    int lx = 0, ly = 0, lw = 0, lh = 0;
    ASSERT_TRUE(ParseBox(later.colourBox, &lx, &ly, &lw, &lh)) << later.colourBox;
    EXPECT_GT(ly, y) << later.colourBox;
    Xdo("mousemove " + Pt(week.x + lx + lw - 10, week.y + ly + lh / 2) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] request 7 obj=51 sub=0")) << peer.Text();
    EXPECT_FALSE(FindWindow("Planning").empty());
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// Monday 0 .. Sunday 6 of today, local time.
int Weekday() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_wday + 6) % 7;
}

TEST(DisplayCalendar, AMeetingDraggedToAnotherDayKeepsItsTimeAndAnOccurrenceOpensByItself) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    // A daily stand-up since a week ago, before today's planning: one box in
    // every day of the week, whichever day today is.
    why = shown.Start(CalendarWorld(6200, "",
                                    "event calendar=\"Team Calendar\" title=Planning start=" + Day(0) +
                                        "1000 minutes=60 colour=0x00C08040 own=1\n"
                                        "event calendar=\"Team Calendar\" title=Standup start=" + Day(-7) +
                                        "0800 minutes=15 repeat=1 colour=0xC0400000 own=1\n"
                                        "message folder=\"Team Calendar\" row=1 from=\"Demo User\" to=\"Team\" "
                                        "subject=\"Standup\" body=\"Daily\"\n"));
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    Geometry week;
    why = OpenCalendar(shown, 2, &week);
    ASSERT_TRUE(why.empty()) << why;
    const std::string dir = shown.home.Path();
    const CalendarShot first = Settled(week, dir + "/before.png", "#00C080", [](const CalendarShot& s) { return !s.colourBox.empty(); });
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(ParseBox(first.colourBox, &px, &py, &pw, &ph)) << first.colourBox;
    // The stand-ups stand in three columns: today's list, then the week's
    // Monday-to-Wednesday and Thursday-to-Sunday columns.
    std::vector<int> columns;
    int todayStandupY = -1, todayStandupH = 0;
    for (const std::string& box : Patches(dir + "/before.png", CropOf(week), "#C04000")) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!ParseBox(box, &x, &y, &w, &h)) continue;
        bool known = false;
        for (int c : columns) known = known || std::abs(c - x) <= 3;
        if (!known) columns.push_back(x);
        if (std::abs(x - px) <= 3 && y < py && y > todayStandupY) {
            todayStandupY = y;
            todayStandupH = h;
        }
    }
    std::sort(columns.begin(), columns.end());
    ASSERT_EQ(columns.size(), 3u) << "the stand-ups are not in three columns";
    ASSERT_GE(todayStandupY, 0) << "today's stand-up is not above the planning";
    const bool leftColumn = std::abs(columns[1] - px) <= 3;
    const int otherX = leftColumn ? columns[2] : columns[1];
    // Monday to Wednesday face Thursday to Saturday; Thursday and Friday face
    // Monday and Tuesday; the weekend faces Wednesday.
    const int today = Weekday();
    const int target = today <= 2 ? today + 3 : today <= 4 ? today - 3 : 2;

    // Dragged by its middle into the other column, below that day's stand-up:
    // the whole day takes it, at its own time.
    Xdo("mousemove " + Pt(week.x + px + pw / 2, week.y + py + ph / 2) + " mousedown 1");
    Pause(300);
    const int steps = 6;
    for (int i = 1; i <= steps; ++i) {
        Xdo("mousemove_relative -- " + std::to_string((otherX - px) / steps) + " 0");
        Pause(150);
    }
    Xdo("mousemove_relative -- " + std::to_string((otherX - px) % steps) + " 0");
    Pause(300);
    Xdo("mouseup 1");
    const uint32_t moved = TodayAt(10, 0) + static_cast<uint32_t>((target - today) * 86400);
    const std::string start = "[1] calendar field obj=51 row=0 id=1001 value=" + std::to_string(moved) + " ";
    ASSERT_TRUE(peer.WaitFor(start)) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] calendar field obj=51 row=0 id=1004 value=0 ")) << peer.Text();
    // Object 51, field 1001 (then 1004), row 0, the length 6, type 14, the value.
    const std::string t = peer.Text();
    const size_t at = t.find(start);
    char value[9];
    std::snprintf(value, sizeof value, "%08x", moved);
    EXPECT_EQ(t.substr(at + start.size() + 6, 32), std::string("003303e9000000000006000e") + value) << t.substr(at, 120);
    const std::string until = "[1] calendar field obj=51 row=0 id=1004 value=0 bytes=";
    const size_t u = t.find(until);
    // No repeat end: 0, which fits a short (type 7).
    EXPECT_EQ(t.substr(u + until.size(), 28), "003303ec00000000000400070000") << t.substr(u, 120);
    EXPECT_LT(at, u) << "the start goes before the repeat end";

    // Today's stand-up opens by itself: the open of its row.
    Xdo("mousemove " + Pt(week.x + px + pw - 10, week.y + todayStandupY + todayStandupH / 2) +
        " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] request 7 obj=51 sub=1")) << peer.Text();
    EXPECT_FALSE(FindWindow("Standup").empty());
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// The event form as the server's resource file holds it: a window titled
// `title` with a number box for each field a new item is filled with.
std::string ItemFormFile(const std::string& dir, const std::string& title, int id) {
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 240, 360).PString(25, title).Int16(77, 0x548);
    s.Begin();
    int top = 10;
    for (int16_t field : {1001, 1002, 8032, 1011, 8030, 1010, 1005}) {
        s.Class(21).Int16(1, field).Rect(2, top, 10, top + 20, 200).Int32(3, 0x800);
        top += 26;
    }
    s.End();
    const formfixtures::Bytes bytes = s.Finish();
    const std::string path = dir + "/form" + std::to_string(id);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The number the last transcript line "... id=F type=T value=V" of item
// `item` wrote into field `field`; empty when there is none.
std::string WrittenValue(const std::string& transcript, int item, int field) {
    const std::string head = "calendar item field obj=" + std::to_string(item) + " id=" + std::to_string(field) + " ";
    // The form keeps its times consistent as it is filled: the last write
    // is what the item keeps.
    const size_t at = transcript.rfind(head);
    if (at == std::string::npos) return "";
    const size_t value = transcript.find("value=", at);
    const size_t end = transcript.find('\n', at);
    if (value == std::string::npos || value > end) return "";
    return transcript.substr(value + 6, end - value - 6);
}

// File > New > New Event and New Task: from the desktop each item is made in the
// user's own calendar (container 1, a calendar, type 21), from the calendar's
// window in that calendar (its object, any type); each opens in its window on
// its form, fetched from the server, and starts today at 9:00 (the day start
// when the server names none) and lasts an hour (none for a task, which is
// not busy); the window writes what it was filled with back to the server. A
// double click on an empty day makes an event at that day's first free slot.
TEST(DisplayCalendar, NewEventsAndTasksFromFileNewStartTodayAtTheDayStart) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string fixtures = NewFolder("forms");
    ShownDesktop shown;
    why = shown.Start(CalendarWorld(6200, " privileges=0x10000000",
                                    "event calendar=\"Team Calendar\" title=Planning start=" + Day(0) +
                                        "1000 minutes=60 own=1\n"
                                        "resource type=QVuf id=161 data=" + ItemFormFile(fixtures, "Meeting", 161) +
                                        "\n"
                                        "resource type=QVuf id=163 data=" + ItemFormFile(fixtures, "To Do", 163) +
                                        "\n"));
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    Geometry view;
    why = OpenCalendar(shown, 1, &view);
    ASSERT_TRUE(why.empty()) << why;

    // Sunday's cell is the week's bottom right; the bottom of it stays clear
    // of the item windows opened before.
    const uint32_t sunday = TodayAt(9, 0) + static_cast<uint32_t>((6 - Weekday()) * 86400);
    struct Case {
        const char* what;
        bool fromDesktop;
        int item;  // the command of File > New (0: New Event, 1: New Task); -1: a double click on Sunday's cell
        int form;
        const char* title;
        const char* where;
        uint32_t start;
        int length;
        bool task;
    } cases[] = {
        {"a new event in the calendar's window", false, 0, 161, "Meeting", "container=51 type=255", TodayAt(9, 0), 3600,
         false},
        {"a new event from the desktop", true, 0, 161, "Meeting", "container=1 type=21", TodayAt(9, 0), 3600, false},
        {"a new task from the desktop", true, 1, 163, "To Do", "container=1 type=21", TodayAt(9, 0), 0, true},
        // The day's first free slot; on a Sunday today's new items may have
        // taken it.
        {"a new event by a double click on Sunday", false, -1, 161, "Meeting", "container=51 type=255",
         Weekday() == 6 ? 0 : sunday, 3600, false},
    };
    int row = 1, item = 52;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.item < 0) {
            // A first click brings the calendar's window to the front.
            Xdo("mousemove " + Pt(view.x + view.w - 120, view.y + view.h - 45) + " click 1");
            Pause(800);
            Xdo("click --repeat 2 --delay 80 1");
        } else {
            // File > New in the desktop's or the calendar's window.
            Geometry window = view;
            window.y -= 40;  // the window's own top, above its title and menu bars
            const auto item = FileNewItem(c.fromDesktop ? d : window, c.item);
            ASSERT_GE(item.first, 0) << "File > New did not open";
            Xdo("mousemove " + Pt(item.first, item.second) + " click 1");
        }
        ASSERT_TRUE(WaitUntil([&] { return Count(peer.Text(), "[1] calendar create ") == static_cast<size_t>(row); },
                              10000))
            << peer.Text();
        // The form's own value is 0: the template names none.
        const std::string created = "[1] calendar create form=" + std::to_string(c.form) + " value=0 " + c.where +
                                    " row=" + std::to_string(row) + "\n";
        EXPECT_NE(peer.Text().find(created), std::string::npos) << created << peer.Text();
        ASSERT_TRUE(peer.WaitFor("[1] calendar item obj=" + std::to_string(item) + " opened row=" +
                                 std::to_string(row) + " form=" + std::to_string(c.form)))
            << peer.Text();
        // The form came from the server; once the item is filled the window
        // writes its start and length back.
        ASSERT_TRUE(WaitUntil([&] { return !WrittenValue(peer.Text(), item, 8030).empty(); })) << peer.Text();
        const std::string written = peer.Text();
        EXPECT_NE(written.find("type=QVuf id=" + std::to_string(c.form)), std::string::npos) << written;
        if (c.start) {
            EXPECT_EQ(WrittenValue(written, item, 1001), std::to_string(c.start)) << written;
            EXPECT_EQ(WrittenValue(written, item, 8032), c.task ? "0" : std::to_string(c.start + 3600)) << written;
        }
        EXPECT_EQ(WrittenValue(written, item, 1002), std::to_string(c.length)) << written;
        EXPECT_EQ(WrittenValue(written, item, 1011), c.task ? "1" : "0") << written;
        EXPECT_EQ(WrittenValue(written, item, 1010), c.task ? "10" : "") << written;
        EXPECT_FALSE(FindWindow(c.title).empty()) << c.title;
        ++row;
        ++item;
    }
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// A daily stand-up of the user's own since the day before yesterday: today's
// occurrence, picked in today's list and deleted with the Delete key, asks
// which repeats go. "Current" has the server cut today out of the series
// (the row opened specially, the first occurrence removed and the first one
// kept written, then closed with the option that splits it); "Future" ends
// the series on the day before; "All" deletes the item.
TEST(DisplayCalendar, DeletingTodaysOccurrenceOfADailyMeetingSendsWhatTheAnswerAsks) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    const uint32_t today = TodayAt(8, 0);
    const std::string t0 = std::to_string(today), before = std::to_string(today - 86400),
                      next = std::to_string(today + 86400);
    struct Case {
        const char* answer;
        const char* keys;  // in the question's box: the focus starts on Current, its default; Tab goes on to Cancel, All, Future
        std::vector<std::string> lines;  // in this order
    } cases[] = {
        {"Current", "Return",
         {"[1] calendar special-open obj=51 row=0 flags=8 item=52",
          "[1] calendar item field obj=52 id=1047 type=14 value=" + t0,
          "[1] calendar item field obj=52 id=1001 type=14 value=" + next, "[1] calendar item close obj=52 option=3"}},
        {"Future", "Tab Tab Tab Return", {"[1] calendar field obj=51 row=0 id=1004 value=" + before + " "}},
        {"All", "Tab Tab Return", {"[1] calendar delete obj=51 row=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ShownDesktop shown;
        why = shown.Start(CalendarWorld(6200, "",
                                        "event calendar=\"Team Calendar\" title=Standup start=" + Day(-2) +
                                            "0800 minutes=30 repeat=1 colour=0xC0400000 own=1\n"));
        ASSERT_TRUE(why.empty()) << why;
        WorldPeer& peer = shown.peer;
        Client& client = *shown.client;
        Geometry week;
        why = OpenCalendar(shown, 1, &week);
        ASSERT_TRUE(why.empty()) << why;
        const std::string dir = shown.home.Path();
        // Today's list is the leftmost column of stand-ups.
        ASSERT_FALSE(Settled(week, dir + "/standups.png", "#C04000", [](const CalendarShot& s) {
                         return !s.colourBox.empty();
                     }).colourBox.empty());
        int tx = 1 << 30, ty = 0, tw = 0, th = 0;
        for (const std::string& box : Patches(dir + "/standups.png", CropOf(week), "#C04000")) {
            int x = 0, y = 0, w = 0, h = 0;
            if (ParseBox(box, &x, &y, &w, &h) && x < tx) {
                tx = x;
                ty = y;
                tw = w;
                th = h;
            }
        }
        ASSERT_GT(tw, 0) << "no stand-up is drawn";
        // The box shows the repeat icon (green arrows) after the subject.
        Geometry standup{week.x + tx, week.y + ty, tw, th};
        EXPECT_GT(ColourPixels(dir + "/standups.png", CropOf(standup), "#009040"), 30) << "no repeat icon";
        Xdo("mousemove " + Pt(week.x + tx + tw - 10, week.y + ty + th / 2) + " click 1");
        Pause(500);
        Xdo("key Delete");
        const std::string question = FindWindow("Repeating Event");
        ASSERT_FALSE(question.empty()) << "no question about the repeats";
        Pause(500);
        // The question has the focus (the keys go to the focused window: the
        // last one closes the question).
        Xdo("key " + std::string(c.keys));
        size_t after = 0;
        for (const std::string& line : c.lines) {
            ASSERT_TRUE(peer.WaitFor(line)) << line << "\n" << peer.Text();
            const size_t at = peer.Text().find(line);
            EXPECT_GE(at, after) << line << " comes too early";
            after = at;
        }
        // Nothing else was deleted or changed.
        const std::string t = peer.Text();
        EXPECT_EQ(Count(t, "calendar delete"), std::string(c.answer) == "All" ? 1u : 0u) << t;
        EXPECT_EQ(Count(t, "calendar field obj=51"), std::string(c.answer) == "Future" ? 1u : 0u) << t;
        EXPECT_EQ(Count(t, "calendar special-open"), std::string(c.answer) == "Current" ? 1u : 0u) << t;
        client.Signal(SIGTERM);
        EXPECT_EQ(client.Wait(), 0) << client.ErrText();
        EXPECT_EQ(peer.Stop(), 0);
    }
}

// Today's list with a meeting that runs on from yesterday into tomorrow (a
// whole-day piece that shows no time), a daily stand-up with its repeat icon,
// and two meetings that overlap, each with its red conflict bar: the list's
// rows against the reference picture drawn with the pinned fonts. Nothing in
// the rows depends on today's date.
TEST(DisplayCalendarViews, TodaysListDrawsPiecesOfLongMeetingsRepeatsAndConflictsAsTheReference) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(CalendarWorld(
        6200, "",
        "event calendar=\"Team Calendar\" title=Offsite start=" + Day(-1) + "0900 minutes=3000 own=1\n"
        "event calendar=\"Team Calendar\" title=Standup start=" + Day(-3) +
            "0800 minutes=15 repeat=1 colour=0xC0400000 own=1\n"
            "event calendar=\"Team Calendar\" title=Planning start=" + Day(0) +
            "1000 minutes=60 colour=0x00C08040 own=1\n"
            "event calendar=\"Team Calendar\" title=Review start=" + Day(0) + "1030 minutes=60 own=1\n"));
    ASSERT_TRUE(why.empty()) << why;
    Geometry view;
    why = OpenCalendar(shown, 4, &view);
    ASSERT_TRUE(why.empty()) << why;
    // The rows of today's list, below its heading.
    Geometry rows = view;
    rows.x = view.x + kTodayRowsLeft;
    rows.y = view.y + kTodayRowsTop;
    rows.w = kTodayRowsWidth;
    rows.h = kTodayRowsHeight;
    const std::string dir = shown.home.Path();
    Settled(rows, dir + "/today.png", "#00C080", [](const CalendarShot& s) { return !s.colourBox.empty(); });
    const std::string shot = dir + "/today_rows.png";
    ASSERT_EQ(std::system(("convert '" + dir + "/today.png' " + CropOf(rows) + " '" + shot + "'").c_str()), 0);
    EXPECT_EQ(DifferingFromReference(shot, "calendar_today_rows.png"), 0) << shot;
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

// The build's program with its clock pinned from outside: a script in `dir`
// that runs it with libfaketime preloaded, the clock starting at `moment` ("YYYY-MM-DD
// hh:mm:ss") in UTC and running on from there. The monotonic clocks stay true,
// so that timers keep their pace; the sanitizer's runtime lets the preloaded
// library come first.
std::string PinnedClockProgram(const std::string& dir, const std::string& moment) {
    const std::string path = dir + "/qvclient";
    // The library itself rather than the faketime command, which would stay
    // between the test and the program as its parent.
    std::ofstream(path) << "#!/bin/sh\n"
                           "for lib in /usr/lib/*/faketime/libfaketime.so.1; do :; done\n"
                           "export LD_PRELOAD=\"$lib\" FAKETIME='@" + moment + "' FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC\n"
                           "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"\n"
                           "exec '" + BinaryDir() + "/bin/qvclient' \"$@\"\n";
    chmod(path.c_str(), 0755);
    return path;
}

// The event lines of the demo world's team calendar.
std::string DemoCalendarEvents(int* count) {
    std::istringstream world(ReadFile(qvtest::SourceDir() + "/tests/peer/worlds/demo.world"));
    std::string out;
    *count = 0;
    for (std::string line; std::getline(world, line);)
        if (line.rfind("event calendar=\"Team Calendar\" ", 0) == 0) {
            out += line + "\n";
            ++*count;
        }
    return out;
}

// The views of two calendars, each on a Wednesday at 9:00 (the program's clock
// pinned to it), drawn as their reference pictures with the pinned fonts:
// - 10 March 2027: a conference from Tuesday into Thursday, an offsite from
//   Friday into next Monday (across the end of a week), a daily stand-up
//   since the first of the month with its repeat icon, and two meetings on
//   Wednesday that overlap, each with its red conflict bar;
// - 16 December 2026 in the demo world's team calendar: repeating meetings of
//   every kind, the offsite ending that day, a weekly course over two days,
//   an on-call week, tasks.
// The pane opens on the week; its pop-up menu turns it to the day, the month
// and today's view.
TEST(DisplayCalendarViews, TheMonthWeekDayAndTodayViewsOfAPinnedDayDrawAsTheReferences) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare", "faketime"});
    if (!why.empty()) GTEST_SKIP() << why;
    int demoRows = 0;
    const std::string demo = DemoCalendarEvents(&demoRows);
    ASSERT_GT(demoRows, 0) << "the demo world has no team calendar";
    struct Calendar {
        const char* name;  // the reference pictures' prefix
        std::string events;
        int rows;
        const char* moment;
    } calendars[] = {
        {"calendar_",
         "event calendar=\"Team Calendar\" title=Conference start=202703091300 minutes=2820 colour=0x4060C000 own=1\n"
         "event calendar=\"Team Calendar\" title=Offsite start=202703120900 minutes=4800 own=1\n"
         "event calendar=\"Team Calendar\" title=Standup start=202703010800 minutes=15 repeat=1 colour=0xC0400000 "
         "own=1\n"
         "event calendar=\"Team Calendar\" title=Planning start=202703101000 minutes=60 colour=0x00C08040 own=1\n"
         "event calendar=\"Team Calendar\" title=Review start=202703101030 minutes=60 own=1\n",
         5, "2027-03-10 09:00:00"},
        {"calendar_demo_", demo, demoRows, "2026-12-16 09:00:00"},
    };
    // Each view is chosen from the main pane's pop-up menu, opened on a place
    // of the view before: the day view shows the day clicked in the week
    // (Wednesday's cell is the left column's last). The views (Today, Month,
    // Week, Day) come before the menu's last nine commands (Icons to Import
    // Address Book..., then New Message).
    struct View {
        const char* name;
        int ups;  // the view's place in the pop-up menu, counted from its end (New Message is last)
        int clickX, clickY;  // where the menu was opened, in the view before
    } views[] = {{"week", 0, 0, 0}, {"day", 11, 545, 455}, {"month", 13, 650, 300}, {"today", 14, 650, 300}};
    for (const Calendar& c : calendars) {
        SCOPED_TRACE(c.name);
        const std::string bin = NewFolder("pinned");
        ShownDesktop shown;
        why = shown.Start(CalendarWorld(6200, "", c.events), PinnedClockProgram(bin, c.moment));
        ASSERT_TRUE(why.empty()) << why;
        Geometry view;
        why = OpenCalendar(shown, c.rows, &view);
        ASSERT_TRUE(why.empty()) << why;
        const std::string dir = shown.home.Path();
        std::string before;
        for (const View& v : views) {
            SCOPED_TRACE(v.name);
            if (v.ups > 0) {
                Xdo("mousemove " + Pt(view.x + v.clickX, view.y + v.clickY) + " click 1");
                Pause(500);
                Xdo("click 3");
                Pause(800);
                std::string keys;
                for (int i = 0; i < v.ups; ++i) keys += " Up";
                Xdo("key" + keys + " Return");
            }
            const std::string path = dir + "/" + v.name + ".png";
            const CalendarShot shot = Settled(view, path, "#00C080", [&](const CalendarShot& s) { return s.hash != before; });
            ASSERT_NE(shot.hash, before) << "the view did not change";
            before = shot.hash;
            const std::string cropped = dir + "/" + v.name + "_view.png";
            ASSERT_EQ(std::system(("convert '" + path + "' " + CropOf(view) + " '" + cropped + "'").c_str()), 0);
            EXPECT_EQ(DifferingFromReference(cropped, c.name + std::string(v.name) + "_view.png"), 0) << cropped;
        }
        shown.client->Signal(SIGTERM);
        EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
        EXPECT_EQ(shown.peer.Stop(), 0);
    }
}

// In the desktop window: the File menu and its Preferences... item; in the
// preferences dialog: the Calendaring tab, the fields of the working day's
// start and of a new event's length on it, and OK.
constexpr int kFileX = 21, kFileY = 32, kPreferencesX = 54, kPreferencesY = 370;
constexpr int kCalendarTabX = 67, kCalendarTabY = 35, kDayStartX = 140, kDayStartY = 93, kDurationX = 140,
              kDurationY = 150, kPrefsOKX = 50, kPrefsOKY = 248;

// The user sets the working day to start at 8:30 and new events to last 45
// minutes in the preferences (File > Preferences..., Calendaring), which go to
// the server; a new event made afterwards by File > New > New Event in the
// calendar's window starts at 8:30 today and lasts 45 minutes.
TEST(DisplayCalendar, ANewEventStartsAndLastsAsThePreferencesSay) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "faketime"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string fixtures = NewFolder("forms");
    const std::string bin = NewFolder("pinned");
    ShownDesktop shown;
    why = shown.Start(CalendarWorld(6200, " privileges=0x10000000",
                                    "resource type=QVuf id=161 data=" + ItemFormFile(fixtures, "Meeting", 161) + "\n"),
                      PinnedClockProgram(bin, "2027-03-10 07:00:00"));
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry& d = shown.geometry;
    Xdo("windowfocus --sync " + shown.window);
    Xdo("mousemove " + Pt(d.x + kFileX, d.y + kFileY) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(d.x + kPreferencesX, d.y + kPreferencesY) + " click 1");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Preferences").empty(); })) << client.ErrText();
    Pause(1000);
    const std::string prefs = FindWindow("Preferences");
    const Geometry p = GeometryOf(prefs);
    Xdo("mousemove " + Pt(p.x + kCalendarTabX, p.y + kCalendarTabY) + " click 1");
    Pause(500);
    // The start is a list of choices, which drops down on a click with the
    // value's own choice picked; 8:30 is the one above 9:00.
    Xdo("mousemove " + Pt(p.x + kDayStartX, p.y + kDayStartY) + " click 1");
    Pause(600);
    Xdo("key Up Return");
    Pause(300);
    // The length is typed, as hours and minutes, once the dialog has the
    // keyboard (the display's focus, which the test tool may report as not
    // taken even when it is).
    std::system(("xdotool windowfocus " + prefs + " 2>/dev/null").c_str());
    Pause(300);
    Xdo("mousemove " + Pt(p.x + kDurationX, p.y + kDurationY) + " click 1");
    Pause(300);
    Xdo("key ctrl+a");
    Xdo("type --delay 60 '0:45'");
    Xdo("key Tab");
    Pause(300);
    Xdo("mousemove " + Pt(p.x + kPrefsOKX, p.y + kPrefsOKY) + " click 1");
    // 8:30 is 30,600 seconds (0x7788), 45 minutes 2,700 (0x0A8C): both fit
    // a short (type 7).
    EXPECT_TRUE(peer.WaitFor("pref-edit obj=40 id=1152 type=7 value=7788")) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("pref-edit obj=40 id=1155 type=7 value=0a8c")) << peer.Text();
    ASSERT_TRUE(WaitUntil(
        [] { return qvtest::CommandOutput("xdotool search --onlyvisible --name '^Preferences$' 2>/dev/null").empty(); },
        5000));

    Geometry view;
    why = OpenCalendar(shown, 0, &view);
    ASSERT_TRUE(why.empty()) << why;
    Geometry window = view;
    window.y -= 40;  // the window's own top, above its title and menu bars
    const auto item = FileNewItem(window, 0);
    ASSERT_GE(item.first, 0) << "File > New did not open";
    Xdo("mousemove " + Pt(item.first, item.second) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] calendar create form=161 value=0 container=51 type=255 row=0\n")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] calendar item obj=52 opened row=0 form=161")) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return !WrittenValue(peer.Text(), 52, 8030).empty(); })) << peer.Text();
    // Wednesday, 10 March 2027 (day 44,994 since 1904), 8:30.
    const uint32_t start = 44994u * 86400u + 30600u;
    const std::string written = peer.Text();
    EXPECT_EQ(WrittenValue(written, 52, 1001), std::to_string(start)) << written;
    EXPECT_EQ(WrittenValue(written, 52, 1002), "2700") << written;
    EXPECT_EQ(WrittenValue(written, 52, 8032), std::to_string(start + 2700)) << written;
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// Print (Ctrl+P) in the calendar's window opens the print layout dialog on
// its calendar page, set to the week shown and today as the range; its Print
// button, then the print dialog's Return, print that week on one page, into a
// PDF of the print folder, with the week's meeting on it.
TEST(DisplayCalendarViews, PrintingTheWeekFromItsWindowGivesOnePageWithItsMeeting) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(CalendarWorld(6200, "",
                                    "event calendar=\"Team Calendar\" title=Planning start=" + Day(0) +
                                        "1000 minutes=60 colour=0x00C08040 own=1\n"));
    ASSERT_TRUE(why.empty()) << why;
    Geometry view;
    why = OpenCalendar(shown, 1, &view);
    ASSERT_TRUE(why.empty()) << why;
    // The week has the focus.
    Xdo("mousemove " + Pt(view.x + view.w - 120, view.y + view.h - 45) + " click 1");
    Pause(500);
    Xdo("key ctrl+p");
    const std::string dialog = FindWindow("Print Layout");
    ASSERT_FALSE(dialog.empty()) << "no print layout dialog";
    Pause(1000);
    const Geometry g = GeometryOf(dialog);
    const std::string folder = shown.home.Path() + "/print";
    EXPECT_TRUE(Pdfs(folder).empty());
    Xdo("mousemove " + Pt(g.x + kPrintButtonX, g.y + kPrintButtonY) + " click 1");
    // The print dialog: "PDF file" is offered first (the print server names no
    // default printer), and Return prints.
    const std::string print = FindWindow("Print");
    ASSERT_FALSE(print.empty()) << "no print dialog";
    Xdo("windowfocus --sync " + print);
    Settle(print);
    Xdo("key Return");
    // The file is there once the job starts and whole when the job ends.
    ASSERT_TRUE(WaitUntil([&] { return !Pdfs(folder).empty(); }, 15000)) << "nothing printed";
    WaitUntil([&] { return PdfPages(Pdfs(folder)[0]) > 0; }, 15000);
    EXPECT_TRUE(qvtest::CommandOutput("xdotool search --onlyvisible --name '^Print Layout$' 2>/dev/null").empty())
        << "the dialog stays";
    const std::vector<std::string> pdfs = Pdfs(folder);
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string info = qvtest::CommandOutput("pdfinfo '" + pdfs[0] + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), 1) << info;
    const std::string text = qvtest::CommandOutput("pdftotext '" + pdfs[0] + "' - 2>/dev/null");
    EXPECT_NE(text.find("Planning"), std::string::npos) << text;
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

// The demo's forms of new calendar items, as its world serves them.
std::string DemoItemForm(int id) {
    return qvtest::SourceDir() + "/tests/peer/worlds/forms/item" + std::to_string(id) + ".qvuf";
}

// A double click on Sunday's empty cell makes a meeting there, on the demo's
// meeting form, starting at the day's first free slot and lasting the default
// hour; the user titles it and closes its window, and the server keeps it.
// The calendar opened again shows it in Sunday's cell, and a double click on
// it there opens it as that meeting: on the meeting form, with its title,
// start and length, not as a new item or a message.
TEST(DisplayCalendarViews, AMeetingMadeByADoubleClickOnAnEmptyDayIsKeptShownAndOpensAsAMeeting) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    const std::string state = NewFolder("state") + "/store";
    shown.peer.KeepState(state);
    // Today's planning meeting is in the afternoon, so that Sunday's first
    // free slot is 9:00 even when today is a Sunday.
    why = shown.Start(CalendarWorld(6200, "",
                                    "event calendar=\"Team Calendar\" title=Planning start=" + Day(0) +
                                        "1500 minutes=60 colour=0x00C08040 own=1\n"
                                        "resource type=QVuf id=161 data=" + DemoItemForm(161) + "\n"
                                        "resource type=QVuf id=163 data=" + DemoItemForm(163) + "\n"));
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const std::string dir = shown.home.Path();
    Geometry view;
    why = OpenCalendar(shown, 1, &view);
    ASSERT_TRUE(why.empty()) << why;
    const uint32_t sunday = TodayAt(9, 0) + static_cast<uint32_t>((6 - Weekday()) * 86400);
    ASSERT_EQ(std::system(("import -window root '" + dir + "/before.png'").c_str()), 0);

    // A first click brings the calendar's window to the front.
    Xdo("mousemove " + Pt(view.x + view.w - 120, view.y + view.h - 45) + " click 1");
    Pause(800);
    Xdo("click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] calendar create form=161 value=0 container=51 type=255 row=1\n")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] calendar item obj=52 opened row=1 form=161")) << peer.Text();
    // The demo's form has no zone box: the task flag is the last field filled.
    ASSERT_TRUE(WaitUntil([&] { return !WrittenValue(peer.Text(), 52, 1011).empty(); })) << peer.Text();
    EXPECT_EQ(WrittenValue(peer.Text(), 52, 1001), std::to_string(sunday)) << peer.Text();
    EXPECT_EQ(WrittenValue(peer.Text(), 52, 1002), "3600") << peer.Text();
    const std::string meeting = FindWindow("Meeting");
    ASSERT_FALSE(meeting.empty()) << "the new item is not on the meeting form";
    Pause(1000);
    // The title goes in the form's first box.
    const Geometry m = GeometryOf(meeting);
    Xdo("mousemove " + Pt(m.x + 200, m.y + 40 + 20) + " click 1");
    Pause(300);
    Xdo("type --delay 60 'Budget talk'");
    Xdo("key Tab");
    ASSERT_TRUE(peer.WaitFor("[1] calendar item title obj=52 \"Budget talk\"")) << peer.Text();
    // Closing asks whether to save: Save, the box's rightmost button.
    Xdo("key ctrl+w");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Save Changes").empty(); })) << "closing did not ask";
    Pause(500);
    const Geometry ask = GeometryOf(FindWindow("Save Changes"));
    Xdo("mousemove " + Pt(ask.x + ask.w - 52, ask.y + ask.h - 17) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] calendar item close obj=52")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] calendar item kept in Team Calendar start=" + std::to_string(sunday))) << peer.Text();

    // Each row is drawn with the program's stand-in icon: the planning
    // meeting's in today's list and in Thursday's cell before, and one more
    // once the meeting is kept, the lowest in the window: in the last day's
    // cell, Sunday's. Where its text starts, or none.
    const std::string icon = "#3060C0";
    const size_t rowsBefore = Patches(dir + "/before.png", CropOf(view), icon, 60).size();
    auto newRow = [&](const std::string& shot, std::pair<int, int>* at) {
        const Geometry g = FolderViewArea(GeometryOf(FindWindow("Team Calendar")));
        std::vector<std::string> icons;
        const bool drawn = WaitUntil([&] {
            if (std::system(("import -window root '" + dir + "/" + shot + "'").c_str()) != 0) return false;
            icons = Patches(dir + "/" + shot, CropOf(g), icon, 60);
            return icons.size() == rowsBefore + 1;
        }, 15000);
        EXPECT_TRUE(drawn) << shot << ": " << icons.size() << " row icon(s) where there were " << rowsBefore;
        int lowestX = 0, lowestY = -1;
        for (const std::string& box : icons) {
            int x = 0, y = 0, w = 0, h = 0;
            if (ParseBox(box, &x, &y, &w, &h) && y > lowestY) {
                *at = {g.x + x + w + 30, g.y + y + h / 2};
                lowestX = x;
                lowestY = y;
            }
        }
        EXPECT_GT(lowestX, g.w / 2) << shot << ": the new row is not in the right-hand column of days";
        return drawn;
    };
    // The server gives the open calendar the kept meeting's row at once.
    ASSERT_TRUE(peer.WaitFor("[1] calendar row obj=51 row=1 start=" + std::to_string(sunday) + " minutes=60"))
        << peer.Text();
    std::pair<int, int> row;
    ASSERT_TRUE(newRow("kept.png", &row));

    // The calendar closed and opened again comes with the meeting as its
    // second row, in Sunday's cell.
    Xdo("mousemove " + Pt(view.x + view.w / 2, view.y - 30) + " click 1");
    Pause(300);
    Xdo("key ctrl+w");
    ASSERT_TRUE(WaitUntil([] { return !WindowShown("Team Calendar"); })) << "the calendar stays open";
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Team Calendar\" opened with 2 row(s)")) << peer.Text();
    ASSERT_FALSE(FindWindow("Team Calendar").empty());
    Pause(2000);
    ASSERT_TRUE(newRow("again.png", &row));

    // A double click on it opens the meeting itself: the server's row, on the
    // meeting form, with its start and length; no new item is made.
    const size_t creates = Count(peer.Text(), "calendar create ");
    Xdo("mousemove " + Pt(row.first, row.second) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitUntil([&] { return peer.Text().find("\"Budget talk\"\n", peer.Text().find("calendar event obj=")) !=
                                       std::string::npos; }))
        << peer.Text();
    const std::string t = peer.Text();
    EXPECT_NE(t.find("opened row=1 form=161 start=" + std::to_string(sunday) + " minutes=60 \"Budget talk\"\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(Count(t, "calendar create "), creates) << t;
    EXPECT_EQ(t.find("opened as a message"), std::string::npos) << t;
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Budget talk").empty(); })) << "the meeting's window is not shown";
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
