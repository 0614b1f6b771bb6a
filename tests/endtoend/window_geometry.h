// Finding the program's windows on the X display and where they stand, with
// xdotool.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/test_home.h"

namespace appe2e {

// One xdotool command; a failing one fails the test.
inline void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
// Lets the program draw what the last input asked for. Prefer Settle and the
// other waits on events (window_picture.h): they end as soon as the program is
// done.
inline void Pause(int ms) { poll(nullptr, 0, ms); }
// A second press of the same button at the same place within the program's
// double-click time (500 ms) is a double click; a test that means two single
// clicks lets that time pass between them. The program's own clock decides, so
// this is a fixed wait, not a wait on an event.
inline void PastDoubleClickTime() { poll(nullptr, 0, 550); }
// A point as xdotool takes it.
inline std::string Pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
    std::string text;  // xdotool's own words, for messages
};

// The first visible window whose title is exactly `title`, waited for; empty
// when none came.
inline std::string FindWindow(const std::string& title) {
    std::string window;
    WaitUntil([&] {
        std::istringstream list(
            qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
        return static_cast<bool>(std::getline(list, window));
    });
    return window;
}

// The dialog window on the screen (a message box), empty when there is none.
inline std::string ShownDialog() {
    std::istringstream list(qvtest::CommandOutput("xdotool search --onlyvisible --name '.*' 2>/dev/null"));
    for (std::string w; std::getline(list, w);)
        if (qvtest::CommandOutput("xprop -id " + w + " _NET_WM_WINDOW_TYPE 2>/dev/null").find("_NET_WM_WINDOW_TYPE_DIALOG") !=
            std::string::npos)
            return w;
    return {};
}

// Waits for a dialog window (a message box) to come and settle; its window, or
// empty (a failure of the test) when none came.
inline std::string SettleDialog(int quietMs = 150) {
    std::string box;
    if (!WaitUntil([&] { return !(box = TopDialog()).empty(); }, 20000)) {
        ADD_FAILURE() << "no message box came";
        return {};
    }
    Settle(box, quietMs);
    return box;
}

// Whether a visible window titled exactly `title` is there now (no waiting).
inline bool WindowShown(const std::string& title) {
    return !qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty();
}

inline Geometry GeometryOf(const std::string& window) {
    Geometry g;
    g.text = qvtest::CommandOutput("xdotool getwindowgeometry --shell " + window);
    auto value = [&](const std::string& name) {
        size_t at = ("\n" + g.text).find("\n" + name + "=");
        return at == std::string::npos ? -1 : std::atoi(g.text.c_str() + at + name.size() + 1);
    };
    g.x = value("X");
    g.y = value("Y");
    g.w = value("WIDTH");
    g.h = value("HEIGHT");
    return g;
}

// The middle of button `index` (0: the leftmost) of the `count` buttons of the
// message box `box`: a row of equal buttons (75 pixels wide, 8 apart)
// centred along the box's bottom, 14 pixels above its client area's edge.
inline std::string MessageBoxButton(const std::string& box, int index, int count) {
    const Geometry g = GeometryOf(box);
    const int step = 75 + 8;
    return std::to_string(g.x + g.w / 2 + (2 * index - (count - 1)) * step / 2) + " " +
           std::to_string(g.y + g.h - 3 - 14 - 23 / 2);
}

// A folder window's bars along its bottom edge, from the bottom up: the
// window's frame (2 pixels), the status bar (20), then the toolbar (31, with
// its edge line on top); the summary strip and the rows stand above them.
constexpr int kFolderStatusBarHeight = 20;
constexpr int kFolderToolbarHeight = 31;
constexpr int kFolderBarsHeight = 2 + kFolderStatusBarHeight + kFolderToolbarHeight;
// The screen row through the middle of a folder window's toolbar.
inline int FolderToolbarMiddleY(const Geometry& w) {
    return w.y + w.h - 2 - kFolderStatusBarHeight - kFolderToolbarHeight / 2;
}
// The part of a folder window below its title and menu bars (40 pixels) and
// above its bars: where its rows and its summary strip are drawn.
inline Geometry FolderViewArea(const Geometry& w) {
    Geometry v = w;
    v.y += 40;
    v.h -= 40 + kFolderBarsHeight;
    return v;
}

// An object window's bars (a message's, an event's, a document's: its form
// above its body) along its bottom edge, from the bottom up: the frame and the
// status bar (22 pixels together), then the toolbar (28); the form and the
// body stand above them.
constexpr int kObjectStatusBarHeight = 22;
constexpr int kObjectToolbarHeight = 28;
constexpr int kObjectBarsHeight = kObjectStatusBarHeight + kObjectToolbarHeight;
// The screen row through the middle of an object window's toolbar.
inline int ObjectToolbarMiddleY(const Geometry& w) {
    return w.y + w.h - kObjectStatusBarHeight - kObjectToolbarHeight / 2;
}
// A received message's envelope, down from its window's top edge: the middle
// of the From line (a name line, with the person's own right-click menu) and
// of the Date line (plain text, with the envelope's menu).
constexpr int kEnvelopeFromY = 55;
constexpr int kEnvelopeDateY = 143;
// The part of an object window below its title and menu bars (40 pixels) and
// above its bars: where its form and its body are drawn.
inline Geometry ObjectViewArea(const Geometry& w) {
    Geometry v = w;
    v.y += 40;
    v.h -= 40 + kObjectBarsHeight;
    return v;
}

// A toolbar docked along a window's top or bottom edge lays its boxes out in
// a row after its grip: the first button's middle 26 pixels from the window's
// left edge, each button 24 pixels on from the one before, a spacer 9.
constexpr int kToolbarFirstButtonMiddle = 26;
constexpr int kToolbarButtonPitch = 24;
constexpr int kToolbarSpacerPitch = 9;
// The screen column through the middle of the toolbar button that follows
// `buttons` buttons and `spacers` spacers.
inline int ToolbarButtonMiddleX(const Geometry& w, int buttons, int spacers) {
    return w.x + kToolbarFirstButtonMiddle + buttons * kToolbarButtonPitch + spacers * kToolbarSpacerPitch;
}

// The buttons and spacers of toolbar template `id` as the resource script
// `script` (in resources/) lists them in the comment line before the template
// ("// "Title": 9 143 | 153 154" before "658 QVtb": the groups are parted by
// spacers); {-1, -1} when the script has no such template.
inline std::pair<int, int> ToolbarTemplateBoxes(const std::string& script, int id) {
    std::ifstream in(qvtest::SourceDir() + "/resources/" + script);
    std::string listed;
    for (std::string line; std::getline(in, line);) {
        if (line == std::to_string(id) + " QVtb") {
            const size_t colon = listed.find("\": ");
            if (listed.rfind("// \"", 0) != 0 || colon == std::string::npos) return {-1, -1};
            std::istringstream words(listed.substr(colon + 3));
            int buttons = 0, spacers = 0;
            for (std::string w; words >> w;) (w == "|" ? spacers : buttons)++;
            return {buttons, spacers};
        }
        listed = line;
    }
    return {-1, -1};
}

// The entries of File > New (list 908 of the program's menu descriptions,
// resources/menus.rc): a command number or "-" each.
inline std::vector<std::string> FileNewEntries() {
    std::ifstream in(qvtest::SourceDir() + "/resources/menus.rc");
    const std::regex entry("^\\s*(\\d+),\\s*\"([^\"]*)\"");
    std::map<int, std::string> strings;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) strings[std::stoi(m[1])] = m[2];
    }
    std::vector<std::string> entries;
    for (int n = 908 * 16; strings.count(n); ++n) entries.push_back(strings[n]);
    return entries;
}

// The entry of File > New that holds `command`, or -1.
inline int FileNewIndexOf(int command) {
    const std::vector<std::string> entries = FileNewEntries();
    const auto at = std::find(entries.begin(), entries.end(), std::to_string(command));
    return at == entries.end() ? -1 : static_cast<int>(at - entries.begin());
}

// The screen point of entry `index` of the File menu's New sub-menu (a
// separator counts as an entry), after opening it in the window at `w`: a
// click on its title bar, on File in its menu bar, then on New, the File
// menu's fourth item. {-1, -1} when the sub-menu did not open. A sub-menu
// opens beside the menu it came from: it is the pop-up menu furthest right.
// Its items are of one height, its separators 7 pixels high; the entries come
// from the program's menu description.
inline std::pair<int, int> FileNewItem(const Geometry& w, int index) {
    constexpr int kSeparatorH = 7;
    const std::vector<std::string> entries = FileNewEntries();
    int separators = 0;
    for (const std::string& e : entries) separators += e == "-";
    const int items = static_cast<int>(entries.size()) - separators;
    if (index < 0 || index >= static_cast<int>(entries.size())) return {-1, -1};
    auto click = [](int x, int y) {
        return std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1").c_str());
    };
    // A click on its title bar brings the window to the front first.
    if (click(w.x + 60, w.y + 10) != 0) return {-1, -1};
    SettleUnderPointer();
    if (click(w.x + 21, w.y + 32) != 0 || !WaitMenus(1)) return {-1, -1};
    if (click(w.x + 44, w.y + 108) != 0) return {-1, -1};
    Geometry sub;
    const bool opened = WaitUntil([&] {
        std::istringstream list(
            qvtest::CommandOutput("xdotool search --onlyvisible --name '^Pop-up menu$' 2>/dev/null"));
        std::string window;
        int menus = 0;
        while (std::getline(list, window)) {
            const Geometry g = GeometryOf(window);
            if (menus++ == 0 || g.x > sub.x) sub = g;
        }
        return menus >= 2;
    });
    if (!opened || items <= 0 || sub.h <= 6 + separators * kSeparatorH) return {-1, -1};
    // Border and padding: three pixels at the top and at the bottom.
    const int row = (sub.h - 6 - separators * kSeparatorH) / items;
    int y = sub.y + 3;
    for (int i = 0; i < index; ++i) y += entries[static_cast<size_t>(i)] == "-" ? kSeparatorH : row;
    return {sub.x + 30, y + row / 2};
}

// The visible windows on the screen now, as xdotool names them.
inline std::vector<std::string> VisibleWindows() {
    std::istringstream list(qvtest::CommandOutput("xdotool search --onlyvisible --name '.*' 2>/dev/null"));
    std::vector<std::string> windows;
    for (std::string w; std::getline(list, w);)
        if (!w.empty()) windows.push_back(w);
    return windows;
}

// Waits for a visible window that is not one of `before` (the program shows
// it after an input: with no window manager, a window coming up takes the
// keyboard) and for its picture to settle. The window, or empty when none came
// within `ms`.
inline std::string SettleNewWindow(const std::vector<std::string>& before, int ms = 20000) {
    std::string found;
    WaitUntil(
        [&] {
            for (const std::string& w : VisibleWindows())
                if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
            return !found.empty();
        },
        ms);
    if (!found.empty()) Settle(found);
    return found;
}

// The newest visible window without a name (a message box of the program),
// or empty.
inline std::string NewestNamelessWindow() {
    std::string box = qvtest::CommandOutput("xdotool search --onlyvisible --name '^$' 2>/dev/null | tail -1");
    while (!box.empty() && (box.back() == '\n' || box.back() == ' ')) box.pop_back();
    return box;
}

}  // namespace appe2e
