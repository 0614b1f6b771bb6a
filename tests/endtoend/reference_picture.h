// Pictures of the screen against the reference pictures in tests/reference
// (ImageMagick's import and compare).
#pragma once

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/endtoend/window_picture.h"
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

// DifferingPixels once the window's picture has settled, taken again each time
// it settles anew until at most `most` pixels differ or `ms` have passed; the
// last count. On a busy machine a window that looks settled for a moment can
// still be drawing (a body or a picture that came later), and a picture of
// that moment is not the one the reference shows.
inline long SettledDifferingPixels(const std::string& window, const std::string& shot, const std::string& reference,
                                   long most, int ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    long off = -1;
    do {
        WaitSettled(window, 250, 3000);
        off = DifferingPixels(window, shot, reference);
        if (off >= 0 && off <= most) break;
    } while (std::chrono::steady_clock::now() < deadline);
    return off;
}

// A window's picture as ImageMagick reads it: rows of 8-bit RGB triples.
struct Picture {
    int w = 0, h = 0;
    std::string rgb;
    // The colour of pixel (x, y) as "r,g,b"; empty outside the picture.
    std::string At(int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
        if (x < 0 || y < 0 || x >= w || y >= h || at + 3 > rgb.size()) return {};
        auto c = [&](size_t i) { return std::to_string(static_cast<unsigned char>(rgb[at + i])); };
        return c(0) + "," + c(1) + "," + c(2);
    }
};

// The picture of `window`, written to `png` on the way; empty (w and h 0) when
// it cannot be taken.
inline Picture PictureOf(const std::string& window, const std::string& png) {
    Picture p;
    if (std::system(("import -window " + window + " '" + png + "'").c_str()) != 0) return p;
    const std::string size = qvtest::CommandOutput("identify -format '%w %h' '" + png + "'");
    if (std::sscanf(size.c_str(), "%d %d", &p.w, &p.h) != 2) return p;
    p.rgb = qvtest::CommandOutput("convert '" + png + "' -depth 8 rgb:-");
    return p;
}

}  // namespace appe2e
