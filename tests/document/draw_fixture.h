// Drawing tests of the document: the drawing layer on a white memory surface
// (the framework's drawing fixture, with the pinned fonts), pictures made by
// netpbm from a pixel pattern the test knows, and a text measurer of fixed
// metrics that draws each character as a solid box, so that every glyph's
// place can be checked against what measuring says.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "box_metrics.h"
#include "document/textmeasure.h"
#include "foundation/handles.h"
#include "tests/framework/draw_fixture.h"
#include "tests/support/test_home.h"

namespace doctest {

class DocDrawTest : public drawtest::DrawTest {
protected:
    void SetUp() override {
        QvUsePinnedFonts(qvtest::SourceDir().c_str());
        drawtest::DrawTest::SetUp();
        saved = gpDocTextMeasurer;
        gpDocTextMeasurer = &metrics;
    }
    void TearDown() override {
        gpDocTextMeasurer = saved;
        drawtest::DrawTest::TearDown();
    }

    BoxMetrics metrics;
    CDocTextMeasurer* saved = nullptr;
};

using Bytes = std::vector<uint8_t>;

inline int Run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A w x h picture of four solid quadrants (red, green, blue, yellow from the top
// left, clockwise), as a binary PPM.
inline constexpr COLORREF kQuadrant[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0), RGB(0, 0, 255)};
inline COLORREF QuadrantAt(int x, int y, int w, int h) {
    int q = (y < h / 2) ? (x < w / 2 ? 0 : 1) : (x < w / 2 ? 3 : 2);
    return kQuadrant[q];
}
inline std::string QuadrantPpm(int w, int h) {
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = QuadrantAt(x, y, w, h);
            s += char(GetRValue(c));
            s += char(GetGValue(c));
            s += char(GetBValue(c));
        }
    return s;
}

// The quadrant picture converted by a shell pipeline that reads the PPM on its
// standard input ("pnmtopng", "ppmtobmp", ...); empty when the tool failed.
inline Bytes MadeBy(const std::string& pipeline, int w, int h) {
    std::string dir = qvtest::Home();
    std::string in = dir + "/quadrants.ppm", out = dir + "/quadrants.out";
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f << QuadrantPpm(w, h);
    }
    if (Run(pipeline + " < '" + in + "' > '" + out + "' 2>/dev/null") != 0) return {};
    return ReadAll(out);
}

inline TQHandle ToHandle(const Bytes& bytes) {
    TQHandle h = 0;
    TQPtrToHandle(bytes.data(), &h, uint32_t(bytes.size()));
    return h;
}

inline Bytes FromHandle(TQHandle h) {
    const auto* p = static_cast<const uint8_t*>(TQLock(h, nullptr));
    Bytes b(p, p + TQGetHandleSize(h));
    TQUnLock(h, 0);
    return b;
}

}  // namespace doctest
