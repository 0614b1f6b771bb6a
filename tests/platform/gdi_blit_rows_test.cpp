// Blits and pattern fills done a row at a time: the results must be those of
// the pixel-by-pixel rules, also when source and destination are one canvas,
// when the source runs off its bitmap, and under a clip of several rectangles.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"

namespace {

using gditest::MemDC;

// Checks BitBlt and PatBlt against a model that works one pixel at a time. Each case paints
// bitmaps with position-dependent colours, takes a snapshot through Pixels, computes the wanted
// picture from that snapshot, makes the real call and compares whole bitmaps, so pixels that must
// stay untouched are checked too. The snapshot has to come before the call, because the call
// overwrites the destination. The blit tests share kRops, which pairs each raster code with its
// formula, and Expected, which applies that formula.
constexpr int kW = 24;
constexpr int kH = 20;

// Within one bitmap no two pixels share a colour: 37 and 53 are odd, so red differs in each column
// and green in each row, and a pixel copied from the wrong place shows. With salt 1, pixel (2, 3)
// is RGB(75, 162, 13).
COLORREF Colour(int x, int y, int salt) {
    return RGB((x * 37 + salt) & 0xFF, (y * 53 + salt * 3) & 0xFF, (x * y + salt * 7) & 0xFF);
}

void Paint(MemDC& m, int salt) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) SetPixel(m.dc, x, y, Colour(x, y, salt));
}

// Row-major, so pixel (x, y) sits at y * kW + x, the index that Expected and the pattern test rely
// on.
std::vector<COLORREF> Pixels(const MemDC& m) {
    std::vector<COLORREF> px;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) px.push_back(m.Px(x, y));
    return px;
}

struct Rop {
    const char* name;
    DWORD rop;
    std::function<COLORREF(COLORREF s, COLORREF d)> f;
};

// The formulas work on whole COLORREF values, since bitwise operations treat the three channels
// alike. Those using ~ mask with 0xFFFFFF, because inverting also sets the unused top byte and the
// comparison would then fail.
const Rop kRops[] = {
    {"SRCCOPY", SRCCOPY, [](COLORREF s, COLORREF) { return s; }},
    {"NOTSRCCOPY", NOTSRCCOPY, [](COLORREF s, COLORREF) { return ~s & 0xFFFFFF; }},
    {"SRCAND", SRCAND, [](COLORREF s, COLORREF d) { return s & d; }},
    {"SRCPAINT", SRCPAINT, [](COLORREF s, COLORREF d) { return s | d; }},
    {"SRCINVERT", SRCINVERT, [](COLORREF s, COLORREF d) { return s ^ d; }},
    {"SRCERASE", SRCERASE, [](COLORREF s, COLORREF d) { return s & ~d & 0xFFFFFF; }},
    {"NOTSRCERASE", NOTSRCERASE, [](COLORREF s, COLORREF d) { return ~(s | d) & 0xFFFFFF; }},
    {"MERGEPAINT", MERGEPAINT, [](COLORREF s, COLORREF d) { return (~s | d) & 0xFFFFFF; }},
};

// What a blit of (w x h) from (xs, ys) to (x, y) makes of `before` (the source
// read whole first), within the clip `inClip`.
std::vector<COLORREF> Expected(const std::vector<COLORREF>& dst, const std::vector<COLORREF>& src, int x, int y,
                               int w, int h, int xs, int ys, const Rop& rop,
                               const std::function<bool(int, int)>& inClip) {
    // Reads come from src and dst and never from out, so the result is right even when both
    // arguments are the same snapshot.
    std::vector<COLORREF> out = dst;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Source and destination step together, so a part cut off on the left or top still
            // uses up source pixels: a move to (-4, -3) from (0, 0) puts source (4, 3) at
            // destination (0, 0).
            const int dx = x + i, dy = y + j, sx = xs + i, sy = ys + j;
            if (dx < 0 || dy < 0 || dx >= kW || dy >= kH) continue;
            if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;  // off the source: unchanged
            if (!inClip(dx, dy)) continue;
            out[dy * kW + dx] = rop.f(src[sy * kW + sx], dst[dy * kW + dx]);
        }
    return out;
}

}  // namespace

TEST(GdiBlitRows, BetweenBitmapsEveryOperationAndOffset) {
    // In the fourth move only 14 x 12 of the 20 x 20 pixels land on the destination; in the fifth
    // only 6 x 5 have a source pixel.
    struct Move {
        int x, y, w, h, xs, ys;
    } moves[] = {
        {0, 0, kW, kH, 0, 0}, {3, 2, 10, 7, 5, 9}, {-4, -3, 12, 9, 0, 0}, {10, 8, 20, 20, 0, 0},
        {0, 0, 10, 10, 18, 15},  // runs off the source's right and bottom edges
        {5, 5, 8, 8, -3, -2},    // starts before the source's top-left corner
    };
    for (const Rop& rop : kRops) {
        for (const Move& m : moves) {
            // Fresh bitmaps for each pair of operation and move, so one result never becomes the
            // input of the next.
            MemDC src(kW, kH), dst(kW, kH);
            Paint(src, 1);
            Paint(dst, 2);
            auto expected = Expected(Pixels(dst), Pixels(src), m.x, m.y, m.w, m.h, m.xs, m.ys, rop,
                                     [](int, int) { return true; });
            ASSERT_TRUE(BitBlt(dst.dc, m.x, m.y, m.w, m.h, src.dc, m.xs, m.ys, rop.rop));
            EXPECT_EQ(Pixels(dst), expected) << rop.name << " to " << m.x << "," << m.y << " from " << m.xs << ","
                                             << m.ys;
        }
    }
}

// The order of reading matters here: with shift (0, 3) source row 1 lands on row 4, which is
// itself the source of row 7, so a plain top-down copy would read rows already changed. The
// opposite shift needs the opposite order, and sideways shifts raise the same question inside a
// row.
TEST(GdiBlitRows, WithinOneBitmapTheSourceIsReadBeforeItIsOverwritten) {
    // Scrolling by a few pixels in every direction, and a copy onto itself.
    const int shifts[][2] = {{0, 3}, {0, -3}, {4, 0}, {-4, 0}, {2, 2}, {-2, -5}, {0, 0}};
    for (const Rop& rop : kRops) {
        for (const auto& shift : shifts) {
            MemDC m(kW, kH);
            Paint(m, 5);
            const std::vector<COLORREF> before = Pixels(m);
            auto expected = Expected(before, before, 1 + shift[0], 1 + shift[1], 18, 14, 1, 1, rop,
                                     [](int, int) { return true; });
            ASSERT_TRUE(BitBlt(m.dc, 1 + shift[0], 1 + shift[1], 18, 14, m.dc, 1, 1, rop.rop));
            EXPECT_EQ(Pixels(m), expected) << rop.name << " shift " << shift[0] << "," << shift[1];
        }
    }
}

TEST(GdiBlitRows, ClipsOfSeveralRectanglesOnOneBitmapAndBetweenTwo) {
    // An L-shaped clip: two rectangles.
    auto inClip = [](int x, int y) { return (x < 8 && y < 16) || (y >= 10 && x < 20); };
    for (bool oneBitmap : {false, true}) {
        for (const Rop& rop : kRops) {
            MemDC src(kW, kH), dst(kW, kH);
            Paint(src, 3);
            Paint(dst, 4);
            // With one bitmap the destination is its own source, and src is painted but not read.
            MemDC& from = oneBitmap ? dst : src;
            const std::vector<COLORREF> srcBefore = Pixels(from);
            auto expected = Expected(Pixels(dst), srcBefore, 2, 3, 18, 15, 0, 0, rop, inClip);
            HRGN a = CreateRectRgn(0, 0, 8, 16);
            // The bottom edge is the bitmap's own, which is why inClip needs no upper limit on y
            // for this rectangle.
            HRGN b = CreateRectRgn(0, 10, 20, kH);
            CombineRgn(a, a, b, RGN_OR);
            SelectClipRgn(dst.dc, a);
            ASSERT_TRUE(BitBlt(dst.dc, 2, 3, 18, 15, from.dc, 0, 0, rop.rop));
            // The clip comes off before the pixels are read back, since GetPixel gives CLR_INVALID
            // outside it.
            SelectClipRgn(dst.dc, nullptr);
            DeleteObject(a);
            DeleteObject(b);
            EXPECT_EQ(Pixels(dst), expected) << rop.name << (oneBitmap ? " on one bitmap" : " between two");
        }
    }
}

TEST(GdiBlitRows, PatternOperationsWithOneColourAndNone) {
    struct Case {
        const char* name;
        DWORD rop;
        std::function<COLORREF(COLORREF p, COLORREF d)> f;
    } cases[] = {
        {"PATCOPY", PATCOPY, [](COLORREF p, COLORREF) { return p; }},
        {"PATINVERT", PATINVERT, [](COLORREF p, COLORREF d) { return p ^ d; }},
        {"DSTINVERT", DSTINVERT, [](COLORREF, COLORREF d) { return ~d & 0xFFFFFF; }},
        {"BLACKNESS", BLACKNESS, [](COLORREF, COLORREF) { return COLORREF(0); }},
        {"WHITENESS", WHITENESS, [](COLORREF, COLORREF) { return COLORREF(0xFFFFFF); }},
        {"DPna", 0x000A0329, [](COLORREF p, COLORREF d) { return d & ~p & 0xFFFFFF; }},
        {"DPo", 0x00FA0089, [](COLORREF p, COLORREF d) { return p | d; }},
    };
    // Three different channel values, so a fill that swapped red and blue would show.
    const COLORREF pat = RGB(0x3C, 0xA5, 0x0F);
    for (const Case& c : cases) {
        MemDC m(kW, kH);
        Paint(m, 6);
        std::vector<COLORREF> expected = Pixels(m);
        // The same area as the PatBlt below: columns 2 to 20 and rows 4 to 14. Updating in place
        // is correct because each pixel depends only on itself and the pattern.
        for (int y = 4; y < 15; ++y)
            for (int x = 2; x < 21; ++x) expected[y * kW + x] = c.f(pat, expected[y * kW + x]);
        HBRUSH brush = CreateSolidBrush(pat);
        HGDIOBJ old = SelectObject(m.dc, brush);
        ASSERT_TRUE(PatBlt(m.dc, 2, 4, 19, 11, c.rop));
        // The brush must leave the DC before it is deleted.
        SelectObject(m.dc, old);
        DeleteObject(brush);
        EXPECT_EQ(Pixels(m), expected) << c.name;
    }
}
