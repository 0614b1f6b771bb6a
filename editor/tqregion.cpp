/*
 * Wraps one GDI region handle that grows by union and shrinks by difference, and is then passed to
 * GDI calls that work on the global drawing context gDC or on a window. A null handle stands for
 * the empty region, so the first rectangle or region added creates the handle and later ones are
 * merged into it. The object owns that handle and releases it through Reset, which the destructor
 * also calls.
 */
#include "editor/tqregion.h"

#include "framework/graphics/drawstate.h"
#include "platform/winuser.h"

TQRegion::TQRegion(const RECT* rect) {
    if (rect) region = CreateRectRgnIndirect(rect);
}

TQRegion::TQRegion(const TQRegion* other) { AddRgn(other); }

void TQRegion::Reset() {
    if (region) DeleteObject(region);
    region = nullptr;
}

int TQRegion::AddRect(const RECT* rect) {
    if (!rect) return 0;
    HRGN add = CreateRectRgnIndirect(rect);
    if (!add) return 0;
    if (!region) {
        // The first rectangle's handle becomes the region itself, so unlike the merge below it
        // must not be deleted here.
        region = add;
        return 1;
    }
    const int kind = CombineRgn(region, region, add, RGN_OR);
    DeleteObject(add);
    return kind != ERROR;
}

int TQRegion::AddRgn(const TQRegion* other) {
    if (!other || !other->region) return 0;
    if (!region) {
        // CombineRgn writes only into a region that exists, so an empty one is made to receive the
        // copy.
        region = CreateRectRgn(0, 0, 0, 0);
        if (!region) return 0;
        if (CombineRgn(region, other->region, nullptr, RGN_COPY) == ERROR) {
            // A failed copy drops the new handle, which leaves the object empty as it was before
            // the call.
            Reset();
            return 0;
        }
        return 1;
    }
    return CombineRgn(region, region, other->region, RGN_OR) != ERROR;
}

int TQRegion::ExcludeRect(const RECT* rect) {
    if (!region || !rect) return 0;
    HRGN cut = CreateRectRgnIndirect(rect);
    if (!cut) return 0;
    const int kind = CombineRgn(region, region, cut, RGN_DIFF);
    DeleteObject(cut);
    return kind != ERROR;
}

int TQRegion::CopyFromClipRegion() { return region && gDC && GetClipRgn(gDC, region) >= 0; }

// GDI clips with a copy, so the handle stays owned here; a null region removes the clipping.
int TQRegion::UseAsClipRegion() const { return gDC && SelectClipRgn(gDC, region) != ERROR; }

int TQRegion::RectInside(const RECT* rect) const { return region && rect && RectInRegion(region, rect); }

int TQRegion::PointInside(TQPoint point) const { return region && PtInRegion(region, point.x, point.y); }

int TQRegion::Frame(COLORREF colour) const {
    if (!region || !gDC) return 0;
    HBRUSH brush = CreateSolidBrush(colour);
    const BOOL done = FrameRgn(gDC, region, brush, 1, 1);
    DeleteObject(brush);
    return done;
}

int TQRegion::Invert() const { return region && gDC && InvertRgn(gDC, region); }

int TQRegion::Paint(TQRGBColour colour) const {
    if (!region || !gDC) return 0;
    HBRUSH brush = CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    const BOOL done = FillRgn(gDC, region, brush);
    DeleteObject(brush);
    return done;
}

int TQRegion::Inval(HWND window) const { return region && window && InvalidateRgn(window, region, TRUE); }
