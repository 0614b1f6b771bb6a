// Finding the program's windows on the X display and where they stand, with
// xdotool.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/support/command_output.h"

namespace appe2e {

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

}  // namespace appe2e
