// Rectangles, rounded rectangles, ovals, lines, focus rectangles, clipping, the
// device's depth and the mapping between pixels and 72-unit coordinates.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "platform/winuser.h"

namespace {
// Printers get brush fills; the screen gets the opaque empty text fill.
bool OnPrinter() { return gDC && GetDeviceCaps(gDC, TECHNOLOGY) == DT_RASPRINTER; }

// Fills a rect by drawing an opaque empty string with `colour` as background.
void OpaqueFill(const RECT* r, COLORREF colour) {
    // ETO_OPAQUE fills the whole rect with the background colour whatever the background mode is,
    // so no brush is needed. Colour and alignment are put back afterwards, because later text in
    // the same context depends on both.
    COLORREF oldBack = SetBkColor(gDC, colour);
    UINT oldAlign = SetTextAlign(gDC, TA_LEFT | TA_TOP);
    ExtTextOutA(gDC, r->left, r->top, ETO_OPAQUE, r, "", 0, nullptr);
    SetTextAlign(gDC, oldAlign);
    SetBkColor(gDC, oldBack);
}

// Fills up to but not including the right and bottom edges, as FillRect does. If no brush can be
// made the rect stays unpainted.
void BrushFill(const RECT* r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush) return;
    FillRect(gDC, r, brush);
    DeleteObject(brush);
}

// Draws a shape with the current pen and the given brush selected.
template <typename Draw>
void WithBrush(HGDIOBJ brush, Draw draw) {
    // A null brush skips the drawing, so callers may pass the result of CreateSolidBrush
    // unchecked.
    if (!gDC || !brush) return;
    HGDIOBJ old = SelectObject(gDC, brush);
    draw();
    // The earlier brush must be back in the context before a caller deletes its own one, since GDI
    // does not free an object that is still selected.
    SelectObject(gDC, old);
}

// Draws a shape inverting what is under it: a not-pen mix with a black brush
// inverts the outline; the interior is inverted through the same mix.
template <typename Draw>
void Inverting(Draw draw) {
    if (!gDC) return;
    // R2_NOT ignores the colour of pen and brush and flips the destination, so drawing the same
    // shape a second time restores the pixels. The brush still has to be a solid one: a hollow
    // brush would leave the interior untouched.
    int oldMix = SetROP2(gDC, R2_NOT);
    WithBrush(GetStockObject(BLACK_BRUSH), draw);
    SetROP2(gDC, oldMix);
}
}  // namespace

// ---------------------------------------------------------------------------
// Rectangles
// ---------------------------------------------------------------------------
void TQFrameRect(const RECT* r) {
    if (!r) return;
    // The hollow brush keeps the interior as it is, so just the outline appears, in whatever pen
    // is selected. Rectangle leaves out the right and bottom coordinates: a rect from 0 to 10 is
    // outlined on pixels 0 and 9.
    WithBrush(GetStockObject(HOLLOW_BRUSH), [&] { Rectangle(gDC, r->left, r->top, r->right, r->bottom); });
}

// Fills with gForeColour and draws no outline, so the selected pen plays no part.
void TQPaintRect(const RECT* r) {
    if (!gDC || !r) return;
    if (OnPrinter())
        BrushFill(r, TQColourToPaletteRGB(gForeColour));
    else
        OpaqueFill(r, TQColourToPaletteRGB(gForeColour));
}

// Erases to the context's current background colour, not to a fixed white, unlike TQEraseRoundRect
// and TQEraseOval, which use the white stock brush.
void TQEraseRect(const RECT* r) {
    if (!gDC || !r) return;
    if (OnPrinter()) {
        BrushFill(r, GetBkColor(gDC));
        return;
    }
    // The same opaque empty text as in OpaqueFill, but the background colour is already the wanted
    // one and needs no saving.
    UINT oldAlign = SetTextAlign(gDC, TA_LEFT | TA_TOP);
    ExtTextOutA(gDC, r->left, r->top, ETO_OPAQUE, r, "", 0, nullptr);
    SetTextAlign(gDC, oldAlign);
}

// Inverting the same rect twice restores it, so a highlight is removed by the call that drew it.
void TQInvertRect(const RECT* r) {
    if (gDC && r) InvertRect(gDC, r);
}

void LongRectToTQRect(const tLongRect* in, RECT* out) {
    if (!in || !out) return;
    *out = RECT{in->left, in->top, in->right, in->bottom};
}

void TQInvertLRect(const tLongRect* lr) {
    RECT r;
    if (!lr) return;
    LongRectToTQRect(lr, &r);
    TQInvertRect(&r);
}

void TQHiliteLRect(const tLongRect* lr) { TQInvertLRect(lr); }

// A null rect counts as empty, and so does one with reversed edges: left 10 and right 4 gives
// true.
bool TQEmptyRect(const RECT* r) { return !r || r->top >= r->bottom || r->left >= r->right; }

// Takes two opposite corners in either order. The points (10, 2) and (4, 8) give left 4, top 2,
// right 10, bottom 8. The larger coordinates become right and bottom as they are, with nothing
// added to take in the last pixel.
void TQPt2Rect(TQPoint a, TQPoint b, RECT* out) {
    if (!out) return;
    *out = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void TQLongPt2Rect(TQPoint a, TQPoint b, RECT* out) { TQPt2Rect(a, b, out); }

// ---------------------------------------------------------------------------
// Rounded rectangles and ovals
// ---------------------------------------------------------------------------
void TQFrameRoundRect(const RECT* r, int w, int h) {
    if (!r) return;
    WithBrush(GetStockObject(HOLLOW_BRUSH), [&] { RoundRect(gDC, r->left, r->top, r->right, r->bottom, w, h); });
}

void TQPaintRoundRect(const RECT* r, int w, int h) {
    if (!r || !gDC) return;
    // The interior takes gForeColour while the outline is still drawn with the selected pen, so
    // the two can differ in colour.
    HBRUSH brush = CreateSolidBrush(TQColourToPaletteRGB(gForeColour));
    WithBrush(brush, [&] { RoundRect(gDC, r->left, r->top, r->right, r->bottom, w, h); });
    // WithBrush has already deselected the brush here, so it can be deleted. Leaving this out
    // would leak one GDI object per call.
    if (brush) DeleteObject(brush);
}

void TQEraseRoundRect(const RECT* r, int w, int h) {
    if (!r) return;
    // The outline is still drawn by the selected pen; just the interior becomes white.
    WithBrush(GetStockObject(WHITE_BRUSH), [&] { RoundRect(gDC, r->left, r->top, r->right, r->bottom, w, h); });
}

void TQFillRoundRect(const RECT* r, int w, int h) {
    if (!r) return;
    WithBrush(GetStockObject(GRAY_BRUSH), [&] { RoundRect(gDC, r->left, r->top, r->right, r->bottom, w, h); });
}

void TQInvertRoundRect(const RECT* r, int w, int h) {
    if (!r) return;
    Inverting([&] { RoundRect(gDC, r->left, r->top, r->right, r->bottom, w, h); });
}

void TQFrameOval(const RECT* r) {
    if (!r) return;
    WithBrush(GetStockObject(HOLLOW_BRUSH), [&] { Ellipse(gDC, r->left, r->top, r->right, r->bottom); });
}

// A null colour means black. The interior uses the given colour and the outline the selected pen.
void TQPaintOval(const RECT* r, const TQRGBColour* colour) {
    if (!r || !gDC) return;
    HBRUSH brush = colour ? CreateSolidBrush(TQColourToPaletteRGB(*colour))
                          : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    WithBrush(brush, [&] { Ellipse(gDC, r->left, r->top, r->right, r->bottom); });
    // Only a brush created here is deleted; the black one is a stock object that belongs to the
    // system.
    if (colour && brush) DeleteObject(brush);
}

void TQFillOval(const RECT* r) {
    if (!r) return;
    WithBrush(GetStockObject(GRAY_BRUSH), [&] { Ellipse(gDC, r->left, r->top, r->right, r->bottom); });
}

void TQEraseOval(const RECT* r) {
    if (!r) return;
    WithBrush(GetStockObject(WHITE_BRUSH), [&] { Ellipse(gDC, r->left, r->top, r->right, r->bottom); });
}

void TQInvertOval(const RECT* r) {
    if (!r) return;
    Inverting([&] { Ellipse(gDC, r->left, r->top, r->right, r->bottom); });
}

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------
void TQLineTo(int x, int y) {
    // LineTo stops one pixel short of the end point but moves the pen onto it, so joined lines do
    // not draw a shared pixel twice.
    if (gDC) LineTo(gDC, x, y);
}

// Draws relative to the pen: from (10, 20), a call with (5, 0) draws along y 20 and leaves the pen
// at (15, 20).
void TQLine(int dx, int dy) {
    if (!gDC) return;
    POINT p{};
    GetCurrentPositionEx(gDC, &p);
    LineTo(gDC, p.x + dx, p.y + dy);
}

// Shifts the pen by an offset without drawing; TQLine is the drawing counterpart.
void TQMove(int dx, int dy) {
    if (!gDC) return;
    POINT p{};
    GetCurrentPositionEx(gDC, &p);
    MoveToEx(gDC, p.x + dx, p.y + dy, nullptr);
}

// Without a drawing target the result is (0, 0), which a caller cannot tell from a pen really at
// the origin.
TQPoint TQGetPen() {
    POINT p{};
    if (gDC) GetCurrentPositionEx(gDC, &p);
    return TQPoint{p.x, p.y};
}

// Uses a pen of its own instead of the selected one, and leaves the current position at (x2, y2),
// so a later TQLine continues from there.
void TQDrawLine(int x1, int y1, int x2, int y2, uint32_t longColour, int width) {
    if (!gDC) return;
    TQRGBColour c = LongToTQColour(longColour);
    HPEN pen = CreatePen(PS_SOLID, width, RGB(c.red, c.green, c.blue));
    if (!pen) return;
    HGDIOBJ old = SelectObject(gDC, pen);
    MoveToEx(gDC, x1, y1, nullptr);
    LineTo(gDC, x2, y2);
    // The temporary pen has to leave the context before DeleteObject can free it.
    SelectObject(gDC, old);
    DeleteObject(pen);
}

// ---------------------------------------------------------------------------
// Focus rectangles
// ---------------------------------------------------------------------------
namespace {
// Exclusive-ors a one-pixel-wide or -high dotted strip: bit i of the pattern
// (starting from `phase`) set means the pixel is inverted.
void XorDots(int x, int y, int length, bool horizontal, int phase) {
    if (length <= 0) return;
    // A one-line monochrome bitmap of the strip, copied with exclusive-or.
    const int w = horizontal ? length : 1, h = horizontal ? 1 : length;
    // CreateBitmap expects each row padded to a 16-bit boundary. A width of 17 gives (17 + 15) /
    // 16 = 2 words, so 4 bytes; a vertical strip is 1 pixel wide and takes 2 bytes per row.
    const int rowBytes = ((w + 15) / 16) * 2;
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * h, 0);
    for (int i = 0; i < length; ++i) {
        if (((i + phase) & 1) != 0) continue;  // 0xAAAA: the first pixel is set
        int px = horizontal ? i : 0, py = horizontal ? 0 : i;
        // The leftmost pixel is the top bit of its byte. Pixel 10 lands in byte 1 with mask 0x80
        // >> 2 = 0x20.
        bits[static_cast<size_t>(py) * rowBytes + px / 8] |= static_cast<uint8_t>(0x80 >> (px % 8));
    }
    HBITMAP bitmap = CreateBitmap(w, h, 1, 1, bits.data());
    if (!bitmap) return;
    HDC mem = CreateCompatibleDC(gDC);
    if (mem) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        // In a copy from a monochrome source, clear bits take the target's text colour and set
        // bits its background colour. The caller must therefore have set black text on white, or
        // the exclusive-or would change the wrong pixels.
        BitBlt(gDC, x, y, w, h, mem, 0, 0, SRCINVERT);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    DeleteObject(bitmap);
}
}  // namespace

// Draws by exclusive-or, so a second call with the same rect removes the focus mark. The four
// strips are phased so that a dot falls where the x and y offsets from the top left corner add up
// to an even number, which lets the pattern run on around the corners.
void TQDrawFocusRect(const RECT* r) {
    if (!gDC || !r) return;
    const int w = r->right - r->left, h = r->bottom - r->top;
    if (w < 0 || h < 0) return;
    // Black on white, so that a set bit inverts the pixel and a clear one keeps it.
    COLORREF oldText = SetTextColor(gDC, RGB(0, 0, 0));
    COLORREF oldBack = SetBkColor(gDC, RGB(255, 255, 255));
    XorDots(r->left, r->top, w, true, 0);
    if (h > 1) {
        // With h = 5 the bottom row has offset 4, so its dots start at x offset 0. With h = 4 the
        // offset is 3, and the strip starts one pixel further right to keep the sum even.
        if (h & 1)
            XorDots(r->left, r->bottom - 1, w, true, 0);
        else if (w > 1)
            XorDots(r->left + 1, r->bottom - 1, w - 1, true, 0);
    }
    // Starts at offset 2 because the top strip has done the corner and offset 1 is a gap. It ends
    // above the bottom row, since a pixel inverted twice would vanish again.
    if (h > 3) XorDots(r->left, r->top + 2, h - 3, false, 0);
    // The right column's first dot depends on the width: for w = 5 its x offset is 4, so dots
    // begin at y offset 2; for w = 4 it is 3, so they begin at 1.
    if ((w & 1) && h > 4)
        XorDots(r->right - 1, r->top + 2, h - 4, false, 0);
    else if (!(w & 1) && h > 2)
        XorDots(r->right - 1, r->top + 1, h - 2, false, 0);
    SetTextColor(gDC, oldText);
    SetBkColor(gDC, oldBack);
}

// Unlike TQDrawFocusRect this overwrites the border with black and white dots, so calling it again
// does not remove them; the area has to be redrawn. Rects under 3 pixels in either direction are
// skipped.
void TQPaintFocusRect(const RECT* r) {
    if (!gDC || !r) return;
    const int w = r->right - r->left, h = r->bottom - r->top;
    if (w < 3 || h < 3) return;
    // An 8 x 8 pattern of alternating 0x55 / 0xAA rows: a 50 % dot pattern.
    const WORD rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, rows);
    if (!bitmap) return;
    HBRUSH brush = CreatePatternBrush(bitmap);
    if (brush) {
        // A monochrome pattern brush takes its two colours from the context's text and background
        // colours, hence the temporary black and white.
        COLORREF oldText = SetTextColor(gDC, RGB(0, 0, 0));
        COLORREF oldBack = SetBkColor(gDC, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(gDC, brush);
        PatBlt(gDC, r->left, r->bottom - 1, w, 1, PATCOPY);
        PatBlt(gDC, r->left, r->top, w, 1, PATCOPY);
        // The top and bottom rows already cover the corners, so the sides are two pixels shorter:
        // h = 10 gives 8.
        PatBlt(gDC, r->left, r->top + 1, 1, h - 2, PATCOPY);
        PatBlt(gDC, r->right - 1, r->top + 1, 1, h - 2, PATCOPY);
        SelectObject(gDC, old);
        SetTextColor(gDC, oldText);
        SetBkColor(gDC, oldBack);
        DeleteObject(brush);
    }
    DeleteObject(bitmap);
}

// ---------------------------------------------------------------------------
// Clipping
// ---------------------------------------------------------------------------
void TQClipRect(const RECT* r) {
    if (!gDC) return;
    if (!r) {
        // A null rect removes the clipping altogether.
        SelectClipRgn(gDC, nullptr);
        return;
    }
    POINT corners[2] = {{r->left, r->top}, {r->right, r->bottom}};
    // Clip regions are in device units while the rect is in logical ones. Without the conversion
    // the clip would be misplaced in a context with a shifted origin or a scale.
    LPtoDP(gDC, corners, 2);
    HRGN region = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (!region) return;
    SelectClipRgn(gDC, region);
    // SelectClipRgn works on a copy, so the region can be freed at once.
    DeleteObject(region);
}

void TQGetClipRect(RECT* out) {
    if (!out) return;
    *out = RECT{0, 0, 0, 0};
    // The box comes back in logical units. With no target the zero rect set above remains.
    if (gDC) GetClipBox(gDC, out);
}

bool TQIsRectVisible(const RECT* r) {
    // With the switch off everything is reported visible, so callers draw it all. This comes
    // before the null checks, so even a null rect gives true then.
    if (!gUseRectVisible) return true;
    if (!gDC || !r) return false;
    return RectVisible(gDC, r) != 0;
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------
int TQRectDepth(const RECT*) {
    if (!gDC) return 0;
    if (OnPrinter()) return 4;
    int bits = GetDeviceCaps(gDC, BITSPIXEL);
    // Planar displays report 1 bit per pixel and several planes, so the planes give the depth: 1
    // bit and 4 planes gives 4. The rect argument is not used.
    return bits == 1 ? GetDeviceCaps(gDC, PLANES) : bits;
}

int TQScrollBarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
int TQScrollBarHeight() { return GetSystemMetrics(SM_CYHSCROLL); }
// Windows keeps a display count that each call raises by one, so this cancels a single earlier
// hide.
void TQShowCursor() { ShowCursor(TRUE); }

// ---------------------------------------------------------------------------
// 72-unit mapping
// ---------------------------------------------------------------------------
void TQMapRectTo72(RECT* r) {
    if (!r) return;
    // Each axis has its own resolution. At 96 pixels per inch, 96 pixels become 96 * 72 / 96 = 72
    // units.
    r->left = TQMulDiv(r->left, 72, gLogPixelsX);
    r->right = TQMulDiv(r->right, 72, gLogPixelsX);
    r->top = TQMulDiv(r->top, 72, gLogPixelsY);
    r->bottom = TQMulDiv(r->bottom, 72, gLogPixelsY);
}

void TQMapRectFrom72(RECT* r) {
    if (!r) return;
    // The inverse of TQMapRectTo72: at 96 pixels per inch, 72 units become 96 pixels. Fractions
    // are lost either way, so a round trip need not return the exact rect.
    r->left = TQMulDiv(r->left, gLogPixelsX, 72);
    r->right = TQMulDiv(r->right, gLogPixelsX, 72);
    r->top = TQMulDiv(r->top, gLogPixelsY, 72);
    r->bottom = TQMulDiv(r->bottom, gLogPixelsY, 72);
}
