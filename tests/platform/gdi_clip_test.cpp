// Window DC clipping, regions and mapping modes.
#include <gtest/gtest.h>

#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"

namespace {

// Checks how clips, regions and mapping modes decide which device pixels a drawing call reaches.
// The clip tests fill more than the clip allows and compare each pixel with a plain membership
// test, so both leaks and gaps show; the region test does the same through PtInRegion. The mapping
// test sends points to device space and back, then draws through a scaled mapping. Rectangles are
// half-open throughout: the right and bottom edges lie outside.
TEST(GdiClip, WindowDCDrawsOnlyInsideItsClipRectanglesAtItsOrigin) {
    QvSurface* s = QvSurfaceCreate(20, 20);
    // Device (0,0) is surface (5,5); two clip rectangles in surface pixels.
    RECT clips[2] = {{5, 5, 10, 10}, {12, 5, 15, 8}};
    HDC dc = QvCreateSurfaceDC(s, POINT{5, 5}, clips, 2);
    RECT all{-100, -100, 100, 100};
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 5, 0), CLR_INVALID);  // outside the clip
    // The box is in device coordinates: less the origin (5, 5), the clips are (0, 0)-(5, 5) and
    // (7, 0)-(10, 3). Together they span right 10 and bottom 5, and x = 5 falls in the gap between
    // them.
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 5);
    QvDeleteSurfaceDC(dc);
    const uint32_t* px = QvSurfacePixels(s);
    // The stride is in bytes, while px steps in 32-bit pixels.
    int stride = QvSurfaceStride(s) / 4;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool in = (x >= 5 && x < 10 && y >= 5 && y < 10) || (x >= 12 && x < 15 && y >= 5 && y < 8);
            ASSERT_EQ(px[y * stride + x], in ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
        }
    QvSurfaceDestroy(s);
}

TEST(GdiClip, ApplicationClipNarrowsDrawing) {
    gditest::MemDC m(10, 10);
    HRGN r = CreateRectRgn(1, 1, 9, 9);
    EXPECT_EQ(SelectClipRgn(m.dc, r), SIMPLEREGION);
    // Each call narrows the clip already in place: this one cuts a hole, and the next moves the
    // right edge from 9 to 8 but leaves the bottom at 9.
    ExcludeClipRect(m.dc, 3, 3, 6, 6);
    IntersectClipRect(m.dc, 0, 0, 8, 10);
    RECT all{0, 0, 10, 10};
    FillRect(m.dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    SelectClipRgn(m.dc, nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool in = x >= 1 && x < 8 && y >= 1 && y < 9 && !(x >= 3 && x < 6 && y >= 3 && y < 6);
            EXPECT_EQ(m.Px(x, y), in ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
        }
    DeleteObject(r);
}

// The squares overlap in (3, 3)-(6, 6). That overlap and the plain copy are single rectangles,
// hence SIMPLEREGION; the union, XOR and difference are not.
TEST(GdiClip, CombineRgnOperationsAreExactPixelSets) {
    struct Case {
        int op;
        int kind;
        bool (*in)(bool a, bool b);
    } cases[] = {
        {RGN_AND, SIMPLEREGION, [](bool a, bool b) { return a && b; }},
        {RGN_OR, COMPLEXREGION, [](bool a, bool b) { return a || b; }},
        {RGN_XOR, COMPLEXREGION, [](bool a, bool b) { return a != b; }},
        {RGN_DIFF, COMPLEXREGION, [](bool a, bool b) { return a && !b; }},
        {RGN_COPY, SIMPLEREGION, [](bool a, bool) { return a; }},
    };
    HRGN a = CreateRectRgn(0, 0, 6, 6);
    RECT rb{3, 3, 9, 9};
    HRGN b = CreateRectRgnIndirect(&rb);
    for (const Case& c : cases) {
        // CombineRgn needs an existing region to write its result into, so an empty one is made
        // first.
        HRGN d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, c.op), c.kind) << c.op;
        // Runs from one pixel before the squares' outer edge at 0 to the excluded edge at 9.
        for (int y = -1; y < 10; ++y)
            for (int x = -1; x < 10; ++x) {
                bool ia = x >= 0 && x < 6 && y >= 0 && y < 6, ib = x >= 3 && x < 9 && y >= 3 && y < 9;
                EXPECT_EQ(PtInRegion(d, x, y) != 0, c.in(ia, ib)) << "op " << c.op << " at " << x << "," << y;
            }
        DeleteObject(d);
    }
    // XOR then XOR again with the same region gives back the first, equal to it.
    HRGN x = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(x, a, b, RGN_XOR);
    // The destination is also a source here, so the operation must cope with overwriting its own
    // input.
    CombineRgn(x, x, b, RGN_XOR);
    EXPECT_TRUE(EqualRgn(x, a));
    EXPECT_EQ(OffsetRgn(x, 10, 20), SIMPLEREGION);
    RECT box;
    GetRgnBox(x, &box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 26);
    // After the offset the region is (10, 20)-(16, 26). The probe shares just its last pixel (15,
    // 25), while the miss starts at the excluded corner.
    RECT probe{15, 25, 30, 30}, miss{16, 26, 30, 30};
    EXPECT_TRUE(RectInRegion(x, &probe));
    EXPECT_FALSE(RectInRegion(x, &miss));
    EXPECT_TRUE(SetRectRgn(x, 0, 0, 0, 0));
    EXPECT_EQ(GetRgnBox(x, &box), NULLREGION);
    for (HRGN h : {a, b, x}) DeleteObject(h);
}

TEST(GdiClip, MappingModesTransformPointsBothWays) {
    gditest::MemDC m(100, 100);
    // Device = (logical - window origin) * viewport extent / window extent + viewport origin.
    // Second case: 500 * 100 / 1000 + 10 = 60 and 500 * 50 / 1000 + 10 = 35. In the third the
    // negative extent makes y grow upwards: 20 * 50 / -100 + 50 = 40.
    struct Case {
        int mode;
        SIZE wExt, vExt;
        POINT wOrg, vOrg;
        POINT logical, device;
    } cases[] = {
        {MM_TEXT, {1, 1}, {1, 1}, {10, 20}, {0, 0}, {15, 25}, {5, 5}},
        {MM_ANISOTROPIC, {1000, 1000}, {100, 50}, {0, 0}, {10, 10}, {500, 500}, {60, 35}},
        {MM_ANISOTROPIC, {100, -100}, {50, 50}, {0, 0}, {0, 50}, {20, 20}, {10, 40}},
        // Isotropic: the larger scale is shrunk to the smaller (x 0.5, y 0.25 -> 0.25).
        {MM_ISOTROPIC, {400, 400}, {200, 100}, {0, 0}, {0, 0}, {400, 400}, {100, 100}},
    };
    for (const Case& c : cases) {
        // The mode goes first, because MM_TEXT ignores extents. The window extent precedes the
        // viewport extent, as MM_ISOTROPIC needs both to fit its scale.
        SetMapMode(m.dc, c.mode);
        SetWindowExtEx(m.dc, c.wExt.cx, c.wExt.cy, nullptr);
        SetViewportExtEx(m.dc, c.vExt.cx, c.vExt.cy, nullptr);
        SetWindowOrgEx(m.dc, c.wOrg.x, c.wOrg.y, nullptr);
        SetViewportOrgEx(m.dc, c.vOrg.x, c.vOrg.y, nullptr);
        POINT p = c.logical;
        LPtoDP(m.dc, &p, 1);
        EXPECT_EQ(p.x, c.device.x) << c.mode;
        EXPECT_EQ(p.y, c.device.y) << c.mode;
        DPtoLP(m.dc, &p, 1);
        EXPECT_EQ(p.x, c.logical.x) << c.mode;
        EXPECT_EQ(p.y, c.logical.y) << c.mode;
        SetMapMode(m.dc, MM_TEXT);
        // Origins outlast a change of mode, and the drawing check after the loop counts on
        // starting from zero.
        SetWindowOrgEx(m.dc, 0, 0, nullptr);
        SetViewportOrgEx(m.dc, 0, 0, nullptr);
    }
    // Drawing goes through the mapping: a logical rectangle lands scaled.
    SetMapMode(m.dc, MM_ANISOTROPIC);
    SetWindowExtEx(m.dc, 10, 10, nullptr);
    SetViewportExtEx(m.dc, 20, 30, nullptr);
    OffsetViewportOrgEx(m.dc, 4, 0, nullptr);
    // Scaled by 2 and 3 and moved 4 right, this covers device (6, 3)-(8, 6). The checks below take
    // its first and last pixels and the ones just past its right and bottom edges.
    RECT r{1, 1, 2, 2};
    FillRect(m.dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    SetMapMode(m.dc, MM_TEXT);
    SetViewportOrgEx(m.dc, 0, 0, nullptr);
    EXPECT_EQ(m.Px(6, 3), RGB(0, 0, 0));
    EXPECT_EQ(m.Px(7, 5), RGB(0, 0, 0));
    EXPECT_EQ(m.Px(8, 3), RGB(255, 255, 255));
    EXPECT_EQ(m.Px(6, 6), RGB(255, 255, 255));
}

}  // namespace
