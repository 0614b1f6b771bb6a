// Pictures of the screen against the reference pictures in tests/reference
// (ImageMagick's import and compare).
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/support/command_output.h"
#include "tests/support/test_home.h"

namespace appe2e {

// The number of pixels in which the picture at `shot` differs from the
// reference picture of that name (the picture becomes the reference instead
// when QV_UPDATE_REFERENCE=1), or -1 when either cannot be read.
inline long DifferingFromReference(const std::string& shot, const std::string& reference) {
    const std::string ref = qvtest::SourceDir() + "/tests/reference/" + reference;
    const char* update = std::getenv("QV_UPDATE_REFERENCE");
    if (update && std::string(update) == "1" && std::system(("cp '" + shot + "' '" + ref + "'").c_str()) != 0) return -1;
    // compare prints the count on standard error; exit 0 same, 1 different.
    const std::string text = qvtest::CommandOutput("compare -metric AE '" + ref + "' '" + shot + "' null: 2>&1");
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return -1;
    return std::atol(text.c_str());
}

// The same for the window's picture (written to `shot`), or -1 when a picture
// cannot be made or read.
inline long DifferingPixels(const std::string& window, const std::string& shot, const std::string& reference) {
    if (std::system(("import -window " + window + " '" + shot + "'").c_str()) != 0) return -1;
    return DifferingFromReference(shot, reference);
}

}  // namespace appe2e
