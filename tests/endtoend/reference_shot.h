// A window of the program on the X display against its reference picture in
// tests/reference, drawn under the pinned fonts.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/support/command_output.h"

namespace appe2e {

// The window's picture against its reference in tests/reference (written
// there instead when QV_UPDATE_REFERENCE=1): the number of pixels that
// differ, or -1 when a picture cannot be made or read. The caret blinks, and
// the connect time of the connections list counts the seconds: a few hundred
// pixels of a window may differ between runs.
inline long DifferingPixels(const std::string& window, const std::string& shot, const std::string& reference) {
    if (std::system(("import -window " + window + " '" + shot + "'").c_str()) != 0) return -1;
    const std::string ref = qvtest::SourceDir() + "/tests/reference/" + reference;
    const char* update = std::getenv("QV_UPDATE_REFERENCE");
    if (update && std::string(update) == "1" && std::system(("cp '" + shot + "' '" + ref + "'").c_str()) != 0) return -1;
    // compare prints the count on standard error; exit 0 same, 1 different.
    std::string text = qvtest::CommandOutput("compare -metric AE '" + ref + "' '" + shot + "' null: 2>&1");
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return -1;
    return std::atol(text.c_str());
}

}  // namespace appe2e
