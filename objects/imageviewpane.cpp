/*
 * Shows one encoded picture in a scrolling pane and lets the user zoom, turn, print, copy and save
 * it. The pane owns the encoded bytes and a bitmap decoded from them; the bitmap can be dropped
 * and is decoded again when drawing or printing needs it. Zoom and rotation are kept as numbers
 * beside the bitmap and applied to a clipped copy while drawing, so pane positions are converted
 * through both. Commands, keys and tools change those numbers, then adjust the bounds and scroll
 * position and repaint. Multi-page DCX data has one page decoded at a time.
 */
#include "objects/imageviewpane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "foundation/debug_out.h"
#include "objects/dataviewer.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/prefs.h"
#include "framework/windows/commands.h"
#include "foundation/menubar.h"
#include "platform/winuser.h"
#include "editor/filechoice.h"
#include "tqfile/cfile.h"
#include "tqfile/replacefile.h"

namespace {

constexpr float kMinZoom = 0.001f;
constexpr float kMaxZoom = 20.0f;
constexpr float kToolMaxZoom = 100.0f;
constexpr float kRelativeFloor = 0.01f;
// Neither side of the scaled picture may be longer than this; SetZoomTo and DoZoomTool refuse a
// zoom that would make it so.
constexpr int32_t kMaxScaled = 32767;
constexpr int32_t kTallPicture = 1000;
constexpr double kTallScale = 0.3;
constexpr unsigned short kSaveDialogFlags = 5;
constexpr int kErrImageNoMemory = 6001;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A half-open rectangle of the rotated picture back to the picture: the
// corner mapping works on inclusive corners.
void UnrotateHalfOpen(RECT* r, int32_t rotation, int32_t w, int32_t h) {
    if (rotation == 0) return;
    // Example: a 4 by 3 picture turned by 90 is 3 by 4. Its whole area {0,0,3,4} becomes the
    // inclusive {0,0,2,3}, turns by 270 to {0,0,3,2} and comes out as {0,0,4,3}, the whole
    // picture. Without the step to inclusive corners the result would be off by one pixel.
    RECT c{r->left, r->top, r->right - 1, r->bottom - 1};
    RotateRectangle(&c, 360 - rotation, w, h);
    *r = RECT{c.left, c.top, c.right + 1, c.bottom + 1};
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry.

void GetImageBounds(const CDIBitmap* bitmap, RECT* r, int32_t rotation) {
    *r = RECT{0, 0, 0, 0};
    if (!bitmap) return;
    const bool turned = rotation == 90 || rotation == 270;
    r->right = turned ? bitmap->GetHeight() : bitmap->GetWidth();
    r->bottom = turned ? bitmap->GetWidth() : bitmap->GetHeight();
}

void ScaleRectangle(RECT* r, double s) {
    r->left = static_cast<LONG>(std::floor(r->left * s));
    r->top = static_cast<LONG>(std::floor(r->top * s));
    r->right = static_cast<LONG>(std::ceil(r->right * s));
    r->bottom = static_cast<LONG>(std::ceil(r->bottom * s));
}

// Turns clockwise. The corners are inclusive, and w and h are the size of the picture after the
// turn, not before it: for a 4 by 3 picture turned by 90, pass 3 and 4, and the pixel at 0,0 lands
// at 2,0, the top right. An angle other than 90, 180 or 270 leaves the rectangle as it is.
void RotateRectangle(RECT* r, int32_t angle, int32_t w, int32_t h) {
    const LONG W = w - 1, H = h - 1;
    const RECT o = *r;
    switch (angle) {
        case 90: *r = RECT{W - o.bottom, o.left, W - o.top, o.right}; break;
        case 180: *r = RECT{W - o.right, H - o.bottom, W - o.left, H - o.top}; break;
        case 270: *r = RECT{o.top, H - o.right, o.bottom, H - o.left}; break;
        default: break;
    }
}

// Takes the size after the turn, as RotateRectangle does.
void RotatePoint(TQPoint* p, int32_t angle, int32_t w, int32_t h) {
    const TQPoint o = *p;
    switch (angle) {
        case 90: *p = TQPoint{w - 1 - o.y, o.x}; break;
        case 180: *p = TQPoint{w - 1 - o.x, h - 1 - o.y}; break;
        case 270: *p = TQPoint{o.y, h - 1 - o.x}; break;
        default: break;
    }
}

// The result is relative to the corner of the enclosing rectangle; a caller whose rectangle does
// not start at 0,0 adds the offset itself, as FitRectWithinPage does.
void CentreRectangle(RECT* r, const RECT& within) {
    const int w = Width(*r), h = Height(*r);
    r->left = (Width(within) - w) / 2;
    r->top = (Height(within) - h) / 2;
    r->right = r->left + w;
    r->bottom = r->top + h;
}

// Shrinks but never enlarges. A 200 by 100 image on a 100 by 100 page gets the scale 0.5 and lands
// at {0,25,100,75}. An image without area returns 0 and leaves the output unset.
int FitRectWithinPage(const RECT& page, const RECT& image, RECT* out) {
    if (Width(image) <= 0 || Height(image) <= 0) return 0;
    *out = image;
    const double s = std::min(double(Width(page)) / Width(image), double(Height(page)) / Height(image));
    if (s < 1) ScaleRectangle(out, s);
    CentreRectangle(out, page);
    out->left += page.left;
    out->right += page.left;
    out->top += page.top;
    out->bottom += page.top;
    return 1;
}

// An angle of 0 also returns 0, so that result alone does not tell a failure from nothing to do.
int RotateImage(CDIBitmap* bitmap, int32_t angle) {
    switch (angle) {
        case 90: return bitmap->RotateImage90();
        case 180: return bitmap->RotateImage180();
        case 270: return bitmap->RotateImage270();
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Data and pages.

CDIBViewPane::CDIBViewPane(CGlobalPrefs* prefs) : fPrefs(prefs) { SetDoubleBuffered(1); }

CDIBViewPane::~CDIBViewPane() { TQDispose(&fSourceHandle); }

// Ownership moves on success only: the pane keeps the handle and the caller's variable is cleared.
// On failure the handle stays with the caller, but the pane's earlier data and picture are gone by
// then.
int CDIBViewPane::SetSourceHandle(TQHandle* handle, tTQGraphicsFormat format) {
    if (!handle || !*handle) return 0;
    // The same handle may be passed in again; freeing it then would destroy the data about to be
    // loaded.
    if (fSourceHandle != *handle) TQDispose(&fSourceHandle);
    fSource.reset();
    fSourceHandle = *handle;
    fFormat = format;
    fPageCount = 0;
    fCurrentPage = 0;
    int ok = 1;
    if (format == kTQGraphicsDCX) {
        // The page table must be read before LoadImage, because LoadPage finds the page's bytes
        // through it.
        CLockedBytes data(fSourceHandle);
        ok = data.Bytes() && ReadDCXPageTable(data.Bytes(), data.Size(), fPageTable, &fPageCount) == 0;
    }
    if (ok) ok = LoadImage();
    if (!ok) {
        // The caller keeps its data.
        fSourceHandle = 0;
        fFormat = kTQGraphicsNone;
        fPageCount = 0;
        return 0;
    }
    *handle = 0;
    return 1;
}

void CDIBViewPane::SetCDIB(std::unique_ptr<CDIBitmap> bitmap) {
    if (!bitmap) return;
    // LoadImage and LoadPage both end here, so 1-bit pictures are converted whichever way they
    // came.
    if (bitmap->GetPixelFormat() == kTQPixel1Bit) bitmap->Convert1BitTo8BitGrayFormat();
    fSource = std::move(bitmap);
    Inval();
}

// Frees the decoded picture but keeps the encoded bytes; Draw and PrintPane decode it again
// through LoadImage.
void CDIBViewPane::DiscardDIBitmap() { fSource.reset(); }

int CDIBViewPane::LoadImage() {
    if (!fSourceHandle) return 0;
    if (fFormat == kTQGraphicsDCX) return LoadPage(fCurrentPage);
    // Decoding goes into a new bitmap, so a failed conversion leaves the picture shown so far in
    // place.
    auto bitmap = std::make_unique<CDIBitmap>();
    if (TQGraphicsConvert(fSourceHandle, fFormat, bitmap.get()) != 0) return 0;
    SetCDIB(std::move(bitmap));
    return 1;
}

// The page number counts from 0. The page's bytes are copied into a handle of their own because
// the converter takes a whole handle, and each page is decoded as a PCX picture. The copy is freed
// whether or not the conversion works; on failure the earlier picture stays.
int CDIBViewPane::LoadPage(int32_t page) {
    TQHandle copy = 0;
    {
        CLockedBytes data(fSourceHandle);
        if (!data.Bytes()) return 0;
        size_t start = 0, length = 0;
        DCXPageExtent(fPageTable, fPageCount, data.Size(), page, &start, &length);
        if (length == 0) return 0;
        copy = TQNewHandle(static_cast<uint32_t>(length));
        if (!copy) return 0;
        uint8_t state = 0;
        std::memcpy(TQLock(copy, &state), data.Bytes() + start, length);
        TQUnLock(copy, state);
    }
    auto bitmap = std::make_unique<CDIBitmap>();
    const int e = TQGraphicsConvert(copy, kTQGraphicsPCX, bitmap.get());
    TQDispose(&copy);
    if (e != 0) return 0;
    SetCDIB(std::move(bitmap));
    return 1;
}

void CDIBViewPane::SetPageTo(int32_t page) {
    // Page numbers count from 1 here and from 0 in fCurrentPage, so page 1 is stored as 0.
    if (!isDCXFormat() || page < 1 || page > fPageCount) return;
    fCurrentPage = page - 1;
    LoadPage(fCurrentPage);
    AdjustBounds();
    Inval();
}

void CDIBViewPane::GoToFirstPage() {
    if (GetCurrentPage() != 1) SetPageTo(1);
}
void CDIBViewPane::GoToLastPage() {
    if (GetCurrentPage() != fPageCount) SetPageTo(fPageCount);
}
void CDIBViewPane::GoToPreviousPage() {
    if (GetCurrentPage() > 1) SetPageTo(GetCurrentPage() - 1);
}
void CDIBViewPane::GoToNextPage() {
    if (GetCurrentPage() < fPageCount) SetPageTo(GetCurrentPage() + 1);
}

// ---------------------------------------------------------------------------
// Geometry of the pane.

void CDIBViewPane::GetDocBounds(RECT* r) {
    GetImageBounds(fSource.get(), r, fRotation);
    // Fractions are cut off, not rounded: 333 pixels at 0.5 give 166. FitZoom cuts them off the
    // same way, so a zoom it judges to fit also fits by these bounds.
    r->right = static_cast<LONG>(r->right * fZoom);
    r->bottom = static_cast<LONG>(r->bottom * fZoom);
}

void CDIBViewPane::GetOptimalPaneRect(RECT* r) {
    GetImageBounds(fSource.get(), r, fRotation);
    // A picture over 1000 pixels high asks for 30 percent of its size: 800 by 2000 becomes 240 by
    // 600. The current zoom plays no part.
    if (Height(*r) > kTallPicture) ScaleRectangle(r, kTallScale);
}

void CDIBViewPane::PaneToDoc(TQPoint* p) const {
    if (!fSource) {
        *p = TQPoint{0, 0};
        return;
    }
    // The zoom is undone first, then the turn, the reverse of DocToPane. With a 4 by 3 picture at
    // zoom 2 and rotation 90, the pane point 5,1 becomes 2,0 in the turned picture and 0,0 in the
    // picture itself.
    p->x = static_cast<int>(p->x / fZoom);
    p->y = static_cast<int>(p->y / fZoom);
    RotatePoint(p, (360 - fRotation) % 360, fSource->GetWidth(), fSource->GetHeight());
}

void CDIBViewPane::PaneToDoc(RECT* r) const {
    if (!fSource) return;
    // The outward rounding makes the rectangle take in picture pixels that are only partly inside
    // the area, so Draw leaves no gaps at its edges.
    ScaleRectangle(r, 1.0 / fZoom);
    UnrotateHalfOpen(r, fRotation, fSource->GetWidth(), fSource->GetHeight());
}

void CDIBViewPane::DocToPane(TQPoint* p) const {
    if (!fSource) return;
    // The picture's point in the turned picture, then scaled.
    const int32_t w = fSource->GetWidth(), h = fSource->GetHeight();
    const bool turned = fRotation == 90 || fRotation == 270;
    RotatePoint(p, fRotation, turned ? h : w, turned ? w : h);
    p->x = static_cast<int>(p->x * fZoom);
    p->y = static_cast<int>(p->y * fZoom);
}

void CDIBViewPane::PaneSize(int* width, int* height) const {
    RECT r{0, 0, 0, 0};
    // The window rectangle includes the scroll bars, unlike the client rectangle in VisibleSize.
    // The fitting methods need this one, so that their result does not depend on whether a bar is
    // showing. Without a window both sizes are 0.
    if (mHwnd) GetWindowRect(mHwnd, &r);
    *width = Width(r);
    *height = Height(r);
}

void CDIBViewPane::VisibleSize(int* width, int* height) const {
    RECT r{0, 0, 0, 0};
    if (mHwnd) GetClientRect(mHwnd, &r);
    *width = Width(r);
    *height = Height(r);
}

// ---------------------------------------------------------------------------
// Drawing.

void CDIBViewPane::Draw(RECT* area) {
    if (!fSource && !LoadImage()) return;
    const int32_t w = fSource->GetWidth(), h = fSource->GetHeight();
    RECT clip = *area;
    // The area is taken back to picture coordinates so that only the exposed part has to be
    // copied, scaled and turned.
    PaneToDoc(&clip);
    clip.left = std::clamp<LONG>(clip.left, 0, w);
    clip.right = std::clamp<LONG>(clip.right, 0, w);
    clip.top = std::clamp<LONG>(clip.top, 0, h);
    clip.bottom = std::clamp<LONG>(clip.bottom, 0, h);
    HDC dc = GetDC();
    // The area lies wholly beside the picture and is painted white.
    if (clip.right <= clip.left || clip.bottom <= clip.top) {
        if (dc) PatBlt(dc, area->left, area->top, Width(*area), Height(*area), WHITENESS);
        return;
    }
    // Scaling and turning work on this copy; the decoded picture keeps its own size and direction.
    CDIBitmap display;
    if (!display.MakeClip(fSource.get(), clip, 1)) return;
    if (fZoom != 1.0f) {
        const auto sw = static_cast<int32_t>(display.GetWidth() * fZoom);
        const auto sh = static_cast<int32_t>(display.GetHeight() * fZoom);
        if (sw <= 0 || sh <= 0 || !display.ScaleImage(sw, sh, 0)) return;
    }
    RotateImage(&display, fRotation);
    // Where the clipped part lies in the pane: its corner in the turned
    // picture, scaled.
    RECT at = clip;
    if (fRotation != 0) {
        const bool turned = fRotation == 90 || fRotation == 270;
        // Example: for a 4 by 3 picture at rotation 90 the clip {0,0,2,1} is the inclusive
        // {0,0,1,0}, which turns to {2,0,2,1} and becomes {2,0,3,2}. At zoom 1 the copy is
        // therefore drawn at 2,0.
        RECT c{clip.left, clip.top, clip.right - 1, clip.bottom - 1};
        RotateRectangle(&c, fRotation, turned ? h : w, turned ? w : h);
        at = RECT{c.left, c.top, c.right + 1, c.bottom + 1};
    }
    const auto x = static_cast<int>(at.left * fZoom);
    const auto y = static_cast<int>(at.top * fZoom);
    if (!dc || !BlitToDC(dc, x, y, &display)) TQprintf("Blit to screen failed\n");
}

void CDIBViewPane::Repaint() {
    AdjustBounds();
    Inval();
    Update();
}

// ---------------------------------------------------------------------------
// Zoom and rotation.

void CDIBViewPane::SetZoomTo(float z) {
    // Written as a negated range so that a zoom that is not a number is refused too. A refused
    // zoom changes nothing.
    if (!(z > kMinZoom && z <= kMaxZoom) || !fSource) return;
    RECT image;
    GetImageBounds(fSource.get(), &image, fRotation);
    if (Width(image) * double(z) > kMaxScaled || Height(image) * double(z) > kMaxScaled) return;
    int visW = 0, visH = 0;
    VisibleSize(&visW, &visH);
    TQPoint origin;
    GetPaneOrigin(&origin);
    // Keeps the picture point at the pane's left or top edge in place: an origin of 100 at zoom 1
    // becomes 200 at zoom 2. A side that fits entirely starts at 0. This divides by the old zoom,
    // so both calls must come before fZoom is set.
    auto axis = [&](int extent, int visible, int old) -> int {
        if (extent * z <= visible) return 0;
        return static_cast<int>(z * std::min<float>(float(extent), old / fZoom));
    };
    const int x = axis(Width(image), visW, origin.x);
    const int y = axis(Height(image), visH, origin.y);
    fZoom = z;
    const int buffered = IsDoubleBuffered();
    SetDoubleBuffered(0);
    SetPaneOrigin(x, y);
    AdjustScroll();
    Repaint();
    SetDoubleBuffered(buffered);
}

// The menu factors 0.8 and 1.25 undo each other, so zooming in and then out returns to the same
// size, apart from rounding. The floor stops repeated zooming out at one percent.
void CDIBViewPane::RelativeZoom(float factor) {
    const float z = factor * fZoom;
    if (z > kRelativeFloor) SetZoomTo(z);
}

namespace {

// The zoom that fits the picture's extent along one side of the pane: the
// full pane, or the pane less a scroll bar when the other side will need one;
// between the two, the largest zoom that still fits the other side. When none
// does, `fallback` (width: the narrow zoom, known to fit; height: 1.0).
float FitZoom(int imageAlong, int imageAcross, int paneAlong, int paneAcross, int bar, bool fallbackNarrow) {
    const float full = float(paneAlong) / imageAlong;
    const float narrow = float(paneAlong - bar) / imageAlong;
    // Even at the narrow zoom the other side overflows, so its scroll bar will be there and the
    // picture fills what the bar leaves free.
    if (static_cast<int>(imageAcross * narrow) > paneAcross) return narrow;
    if (static_cast<int>(imageAcross * full) <= paneAcross) return full;
    // Gives up one pixel at a time. A 128 by 128 picture in a pane of 256 along and 250 across,
    // with a bar of 16, overflows at 256/128, while 240/128 would waste space; the sixth step,
    // 250/128, is the first that fits.
    for (int i = 1; i < bar; ++i) {
        const float z = float(paneAlong - i) / imageAlong;
        if (static_cast<int>(imageAcross * z) <= paneAcross) return z;
    }
    return fallbackNarrow ? narrow : 1.0f;
}

}  // namespace

void CDIBViewPane::SetZoomToWidth() {
    if (!fSource) return;
    RECT image;
    GetImageBounds(fSource.get(), &image, fRotation);
    int paneW = 0, paneH = 0;
    PaneSize(&paneW, &paneH);
    SetZoomTo(FitZoom(Width(image), Height(image), paneW, paneH, GetSystemMetrics(SM_CXVSCROLL), true));
}

void CDIBViewPane::SetZoomToHeight() {
    if (!fSource) return;
    RECT image;
    GetImageBounds(fSource.get(), &image, fRotation);
    int paneW = 0, paneH = 0;
    PaneSize(&paneW, &paneH);
    SetZoomTo(FitZoom(Height(image), Width(image), paneH, paneW, GetSystemMetrics(SM_CYHSCROLL), false));
}

void CDIBViewPane::SetZoomToPane() {
    if (!fSource) return;
    RECT image;
    GetImageBounds(fSource.get(), &image, fRotation);
    int paneW = 0, paneH = 0;
    PaneSize(&paneW, &paneH);
    // The side with the smaller ratio limits the zoom: a 200 by 100 picture in a 400 by 300 pane
    // has ratios 2 and 3, so it is fitted to the width.
    if (float(paneW) / Width(image) >= float(paneH) / Height(image))
        SetZoomToHeight();
    else
        SetZoomToWidth();
}

void CDIBViewPane::AdjustSize(int dx, int dy) {
    // The base class resizes first, because the fitting methods measure the pane's window.
    CPane::AdjustSize(dx, dy);
    switch (fFitMethod) {
        case kFitPane: SetZoomToPane(); break;
        case kFitHeight: SetZoomToHeight(); break;
        case kFitWidth: SetZoomToWidth(); break;
        case kFitNone: break;
    }
}

void CDIBViewPane::SetRotate(int32_t degrees) {
    if (degrees == 0 || degrees % 90 != 0) return;
    // Turns add up clockwise, so a left turn is passed as 270: from 90 it gives 360, which wraps
    // to 0.
    fRotation = (fRotation + degrees) % 360;
    if (fRotation < 0) fRotation = 0;
    // The selection was made in the coordinates of the picture before the turn and would now mark
    // a different part.
    mMarquee = RECT{0, 0, 0, 0};
    ScrollTo(0, 0);
    AdjustBounds();
    ShiftIntoView(nullptr);
    Inval();
    Update();
}

void CDIBViewPane::ScrollTo(int x, int y) {
    RECT doc;
    GetDocBounds(&doc);
    int visW = 0, visH = 0;
    VisibleSize(&visW, &visH);
    // A picture smaller than the view gives a maximum of 0 and stays at the origin; one 500 wide
    // in a view of 300 can scroll from 0 to 200.
    const int maxX = std::max<int>(0, doc.right - visW);
    const int maxY = std::max<int>(0, doc.bottom - visH);
    SetPaneOrigin(std::clamp(x, 0, maxX), std::clamp(y, 0, maxY));
    AdjustScroll();
}

// ---------------------------------------------------------------------------
// Tools.

void CDIBViewPane::Click(TQPoint where) {
    if (gEvent.rightButton) return;
    switch (fTool) {
        case kCmdImageSelectTool: DoMarchAntClick(where); break;
        case kCmdImageHandTool: DoHandGrab(where); break;
        case kCmdImageZoomTool: DoZoomTool(where); break;
        case kImageScribbleFreehand:
        case kImageScribbleLine:
        case kImageScribbleEllipse:
        case kImageScribbleBlock: DoScribble(where); break;
        default: break;
    }
}

// ---- Scribble tools ----
// Shapes drawn in red over the picture while the button is down; they are
// not kept, so the next repaint removes them.

void CDIBViewPane::CycleScribbleTool() {
    // Starts at freehand from a tool outside the scribble range, and wraps there after the last
    // one. The scribble tool numbers must therefore stay consecutive, from freehand to the last.
    fTool = fTool < kImageScribbleFreehand || fTool >= kImageScribbleLast ? kImageScribbleFreehand : fTool + 1;
}

void CDIBViewPane::DoScribble(TQPoint where) {
    const HWND hwnd = mHwnd;
    fScribblePoint = where;
    fScribblePhase = 0;
    Prepare();
    TQPoint end = where;
    RubberBand(where, &end, &CDIBViewPane::RubberBandCallback, this);
    // The window may have been closed during the drag. The saved handle is checked before any
    // member is touched, since the pane may have gone with it.
    if (hwnd && WindowObject(hwnd) != this) return;
    UnPrepare();
}

void CDIBViewPane::RubberBandCallback(TQPoint anchor, TQPoint point, void* data) {
    auto* pane = static_cast<CDIBViewPane*>(data);
    if (gDC) SetROP2(gDC, R2_COPYPEN);
    // Calls alternate between drawing (phase 0) and erasing (phase 1). The point is stored after
    // the drawing, so a freehand stroke runs from the previous call's point to this one.
    pane->RubberBandDraw(anchor, point, pane->fScribblePhase);
    pane->fScribblePhase ^= 1;
    pane->fScribblePoint = point;
}

void CDIBViewPane::RubberBandDraw(TQPoint anchor, TQPoint point, int phase) {
    if (phase == 1) {
        // Freehand strokes accumulate; the other shapes are erased.
        if (fTool == kImageScribbleFreehand) return;
        // The shape is erased by repainting the picture under it, so the drawing setup is given up
        // for the repaint and taken again for the next shape.
        UnPrepare();
        Inval();
        Update();
        Prepare();
        return;
    }
    if (!gDC) return;
    constexpr TQRGBColour kRed{255, 0, 0, 0};
    TQRGBForeColour(kRed);
    HPEN pen = CreatePen(PS_SOLID, 1, TQColourToPaletteRGB(kRed));
    HGDIOBJ oldPen = pen ? SelectObject(gDC, pen) : nullptr;
    RECT r;
    TQPt2Rect(anchor, point, &r);
    switch (fTool) {
        case kImageScribbleFreehand:
            MoveToEx(gDC, fScribblePoint.x, fScribblePoint.y, nullptr);
            TQLineTo(point.x, point.y);
            break;
        case kImageScribbleLine:
            MoveToEx(gDC, anchor.x, anchor.y, nullptr);
            TQLineTo(point.x, point.y);
            break;
        case kImageScribbleEllipse: TQFrameOval(&r); break;
        case kImageScribbleBlock: TQPaintRect(&r); break;
        default: break;
    }
    // The old pen goes back first, because a pen must not be deleted while it is selected.
    if (oldPen) SelectObject(gDC, oldPen);
    if (pen) DeleteObject(pen);
}

// ---- Cursor and modifier keys ----

namespace {
// The modifier state the panes last saw (VK_SHIFT, VK_CONTROL or 0), shared
// by every image pane so the cursor changes when a key goes down without the
// mouse moving.
int gLastImageModifiers = 0;
}  // namespace

void CDIBViewPane::UpdateCursor(TQPoint where) {
    // The flags are refreshed from the keyboard here; DoZoomTool reads the same flags to choose
    // between zooming in and out.
    gEvent.shift = TQKeyIsDown(VK_SHIFT) ? 1 : 0;
    gEvent.control = TQKeyIsDown(VK_CONTROL) ? 1 : 0;
    switch (fTool) {
        case kCmdImageHandTool: TQSetCursor(kImageHandCursor); break;
        case kCmdImageZoomTool:
            TQSetCursor(gEvent.shift || gEvent.control ? kImageZoomOutCursor : kImageZoomInCursor);
            break;
        default: CPane::UpdateCursor(where); break;
    }
}

long CDIBViewPane::Idle() {
    // Shift wins when both keys are down. The cursor is updated only when this value changes, not
    // on every idle call.
    const int modifiers = TQKeyIsDown(VK_SHIFT) ? VK_SHIFT : TQKeyIsDown(VK_CONTROL) ? VK_CONTROL : 0;
    if (modifiers != gLastImageModifiers) {
        if (gApp) gApp->RunUpdateCursor();
        gLastImageModifiers = modifiers;
    }
    return CPane::Idle();
}

void CDIBViewPane::DoHandGrab(TQPoint where) {
    TQPoint origin;
    GetPaneOrigin(&origin);
    TQPoint start = where;
    // The drag is measured in screen coordinates, because the pane's own coordinates shift as it
    // scrolls under the mouse.
    LocalToGlobal(&start);
    TQPoint last = start;
    while (TQStillDown()) {
        TQPoint now;
        GetMousePos(&now);
        LocalToGlobal(&now);
        if (now.x == last.x && now.y == last.y) continue;
        last = now;
        // Counted from the start of the drag, so rounding and clamping do not build up: with
        // origin 100, a drag from 300 to 280 scrolls to 120.
        ScrollTo(origin.x + start.x - now.x, origin.y + start.y - now.y);
        Inval();
        Update();
    }
}

void CDIBViewPane::DoZoomTool(TQPoint where) {
    if (!fSource) return;
    const float factor = gEvent.shift || gEvent.control ? 0.8f : 1.25f;
    TQPoint image = where;
    // The clicked picture point must be worked out before fZoom changes; afterwards the same pane
    // position would mean another point.
    PaneToDoc(&image);
    const float z = factor * fZoom;
    if (z <= kRelativeFloor || z >= kToolMaxZoom) return;
    if (fSource->GetWidth() * double(z) > kMaxScaled || fSource->GetHeight() * double(z) > kMaxScaled) return;
    // Ends any fitting, so that the next resize does not replace the zoom chosen here.
    fFitMethod = kFitNone;
    fZoom = z;
    Inval();
    ScrollDocPtToPanePt(image, where);
}

void CDIBViewPane::ScrollDocPtToPanePt(TQPoint image, TQPoint pane) {
    // The clicked point of the picture stays under the mouse.
    DocToPane(&image);
    TQPoint origin;
    GetPaneOrigin(&origin);
    AdjustBounds();
    // Example: with origin 100, a click at 150 zoomed by 1.25 moves the point to 187, so the
    // origin becomes 137 and the point stays 50 pixels from the edge. ScrollTo limits this at the
    // picture's borders.
    ScrollTo(origin.x + image.x - pane.x, origin.y + image.y - pane.y);
    Update();
}

// ---------------------------------------------------------------------------
// Commands, menus and keys.

long CDIBViewPane::DoCommand(long command) {
    switch (command) {
        case kCmdPrint:
            // A print command with an argument prints without asking; the
            // one the user gives asks first.
            fPrintSettingsSource = gCmdArg != 0 ? kPrintSettingsNone : kPrintSettingsPane;
            CPane::DoCommand(command);
            return 1;
        case kCmdSaveAs:
        case kCmdSave:
            // Cancelling the file dialog is not reported as an error.
            if (int e = DoSave(); e != 0 && e != kFileCanceled) ErrorDialog(e, nullptr);
            return 1;
        case kCmdCopy: {
            RECT r = mMarquee;
            // With nothing selected, the whole picture at its current zoom is taken.
            if (Empty(r)) GetDocBounds(&r);
            BitMapToClipboard(&r, r.right, r.bottom);
            return 1;
        }
        case kCmdSelectAll:
            // Selecting all means clearing the selection, since Copy treats an empty one as the
            // whole picture.
            if (!Empty(mMarquee)) {
                mMarquee = RECT{0, 0, 0, 0};
                Inval();
                Update();
            }
            return 1;
        case kCmdImageZoomOut:
            fFitMethod = kFitNone;
            RelativeZoom(0.8f);
            return 1;
        case kCmdImageZoomIn:
            fFitMethod = kFitNone;
            RelativeZoom(1.25f);
            return 1;
        case kCmdImageFitWidth:
            SetZoomToWidth();
            fFitMethod = kFitWidth;
            return 1;
        case kCmdImageFitHeight:
            SetZoomToHeight();
            fFitMethod = kFitHeight;
            return 1;
        case kCmdImageFitWindow:
            // A second use of the command returns to actual size.
            if (fFitMethod == kFitPane) {
                SetZoomTo(1.0f);
                fFitMethod = kFitNone;
            } else {
                SetZoomToPane();
                fFitMethod = kFitPane;
            }
            return 1;
        case kCmdImageActualSize:
            SetZoomTo(1.0f);
            fFitMethod = kFitNone;
            return 1;
        case kCmdImageRotate180: SetRotate(180); return 1;
        case kCmdImageRotateRight: SetRotate(90); return 1;
        case kCmdImageRotateLeft: SetRotate(270); return 1;
        case kCmdImageHandTool:
        case kCmdImageZoomTool:
        // The command number itself is stored as the tool, which lets UpdateMenus tick the right
        // item directly.
        case kCmdImageSelectTool: fTool = static_cast<int32_t>(command); return 1;
        case kCmdImageNextPage: GoToNextPage(); return 1;
        case kCmdImagePreviousPage: GoToPreviousPage(); return 1;
        case kCmdImageDiscard: DiscardDIBitmap(); return 1;
        default:
            CPane::DoCommand(command);
            return 1;
    }
}

void CDIBViewPane::UpdateMenus() {
    if (gMenuBar) {
        for (long c : std::initializer_list<long>{kCmdImageZoomOut, kCmdImageZoomIn, kCmdImageFitWidth, kCmdImageFitHeight, kCmdImageFitWindow,
                       kCmdImageActualSize, kCmdImageRotateRight, kCmdImageRotateLeft, long(kCmdSelectAll),
                       long(kCmdCopy), kCmdImageHandTool, kCmdImageSelectTool, kCmdImageZoomTool, long(kCmdSave)})
            gMenuBar->EnableCmd(static_cast<int32_t>(c));
        const long checked = fFitMethod == kFitHeight  ? kCmdImageFitHeight
                             : fFitMethod == kFitWidth ? kCmdImageFitWidth
                             : fFitMethod == kFitPane  ? kCmdImageFitWindow
                                                       : kCmdImageActualSize;
        gMenuBar->CheckCmd(static_cast<int32_t>(checked));
        gMenuBar->CheckCmd(fTool);
        if (isDCXFormat() && fPageCount > 1) {
            if (GetCurrentPage() > 1) gMenuBar->EnableCmd(kCmdImagePreviousPage);
            if (GetCurrentPage() < fPageCount) gMenuBar->EnableCmd(kCmdImageNextPage);
        }
    }
    CPane::UpdateMenus();
}

void CDIBViewPane::DoKeyDown(char ch, char key) {
    long command = 0;
    const bool shift = gEvent.shift != 0;
    switch (static_cast<uint8_t>(key)) {
        case VK_PRIOR: command = kCmdImagePreviousPage; break;
        case VK_NEXT: command = kCmdImageNextPage; break;
        case VK_LEFT: command = shift ? kCmdImageRotateLeft : long(kCmdLineLeft); break;
        case VK_UP: command = shift ? kCmdImageZoomIn : long(kCmdLineUp); break;
        case VK_RIGHT: command = shift ? kCmdImageRotateRight : long(kCmdLineRight); break;
        case VK_DOWN: command = shift ? kCmdImageZoomOut : long(kCmdLineDown); break;
        default: break;
    }
    // The character is looked at after the key code and replaces a command chosen there. Unshifted
    // arrows become line-scroll commands, which DoCommand passes to the base class.
    switch (ch) {
        case '`':
            CycleScribbleTool();
            return;
        case ' ': command = kCmdImageActualSize; break;
        case '+':
        case '=': command = kCmdImageZoomIn; break;
        case '-': command = kCmdImageZoomOut; break;
        default: break;
    }
    if (command) {
        DoCommand(command);
        return;
    }
    CPane::DoKeyDown(ch, key);
}

// ---------------------------------------------------------------------------
// Printing.

bool CDIBViewPane::AutoRotate() const {
    int32_t value = 0;
    // The preference counts for a print the user asked for from the pane; in other cases, or
    // without preferences, the value stays 0 and nothing is turned.
    if (fPrintSettingsSource == kPrintSettingsPane && fPrefs) fPrefs->GetLong(kPrefAutoRotate, 0, &value);
    return value != 0;
}

// Prints the current picture (DCX page) on the job's page: 1 when it was
// drawn or did not need to be, 0 when the stretch failed.
int CDIBViewPane::PrintOnePage(CPrint* job) {
    RECT page{0, 0, 0, 0}, unused{0, 0, 0, 0};
    job->GetPageRect(&page, true);
    job->GetUnusedPrintArea(&unused);
    // The height comes from the part of the page still unused, the width from the page itself.
    page.top = unused.top;
    page.bottom = unused.bottom;
    job->MakePrinterCoordSystem(&page, TQPoint{0, 0});
    page = RECT{0, 0, Width(page), Height(page)};
    int32_t rotation = fRotation;
    RECT image;
    GetImageBounds(fSource.get(), &image, rotation);
    // Turns only a picture too large for the page and lying the other way. An unturned 2000 by
    // 1000 picture on a 500 by 1000 page would shrink to 500 by 250; turned by 90 it fills 500 by
    // 1000.
    if (AutoRotate() && (Width(image) > Width(page) || Height(image) > Height(page)) &&
        (Width(image) > Height(image)) != (Width(page) > Height(page))) {
        rotation = 90;
        GetImageBounds(fSource.get(), &image, rotation);
    }
    RECT fitted;
    if (!FitRectWithinPage(page, image, &fitted)) return 1;
    // A pass that just counts pages draws nothing and reports success.
    if (!job->PrintingNotCounting()) return 1;
    // This turns the pane's own bitmap, not a copy, so it must be turned back after drawing: 90 is
    // undone by 270. Otherwise the screen would apply its rotation to an already turned picture.
    RotateImage(fSource.get(), rotation);
    const int drawn = StretchToScreen(fitted, fSource.get());
    RotateImage(fSource.get(), (360 - rotation) % 360);
    return drawn > 0;
}

void CDIBViewPane::PrintPane(CPrint* job) {
    if (!job || (!fSource && !LoadImage())) return;
    const bool dcx = isDCXFormat();
    if (dcx) {
        // Printing loads other pages into the same bitmap, so the page on view is remembered and
        // loaded again at the end.
        fPageBeforePrinting = fCurrentPage;
        fPrintingPage = 0;
    }
    // A page turn runs the program's messages: the window may be closed then
    // and this pane go with it. A pane that was in a live window is looked up
    // again after every page turn, and left alone once it has gone.
    const tViewHandle self = GetHandle();
    const bool tracked = ViewFromHandle(self) == this;
    auto gone = [&] { return tracked && ViewFromHandle(self) == nullptr; };
    while (!CPrint::bUserAbort) {
        const bool printed = job->ReallyPrintThisPage();
        if (dcx) {
            // A page the job skips is not decoded, nor is one already loaded. fCurrentPage moves
            // only when the load worked, so it keeps naming the page held.
            if (printed && fPrintingPage != fCurrentPage && LoadPage(fPrintingPage)) fCurrentPage = fPrintingPage;
            ++fPrintingPage;
        }
        const bool failed = printed && fSource && !PrintOnePage(job);
        // The counter has already moved on: with three pages it reads 3 after the last and the
        // loop ends. The test for a vanished pane must stay behind NextPage, the call that can
        // close the window, and before the next use of a member.
        if (!dcx || fPrintingPage >= fPageCount || failed || !job->NextPage() || gone()) break;
    }
    if (gone()) return;
    if (dcx && job->PrintingNotCounting() && fCurrentPage != fPageBeforePrinting) {
        if (LoadPage(fPageBeforePrinting)) fCurrentPage = fPageBeforePrinting;
        Inval();
    }
}

// ---------------------------------------------------------------------------
// Saving.

int CDIBViewPane::DoSave() {
    // What is saved is the encoded data as it arrived, so zoom and rotation do not affect the
    // file.
    if (!fSourceHandle) return -1;
    CFile* file = NewDiskFile();
    if (!file) return kErrImageNoMemory;
    // The steps sit in a lambda so that each early return still reaches Dispose.
    const int error = [&]() -> int {
        if (int e = file->IHomeRelative()) return e;
        // The name comes from the server: one valid file-name component.
        if (fFileInfo.name[0]) file->ILastComponent(fFileInfo.name, 1);
        if (int e = ChooseFileToWrite(file, kSaveDialogFlags, kSaveFilePathList)) return e;
        CLockedBytes data(fSourceHandle);
        // Null bytes are an error only when the handle has a size; empty data is written as an
        // empty file.
        if (!data.Bytes() && TQGetHandleSize(fSourceHandle) != 0) return kErrImageNoMemory;
        // A file already there is replaced only once the new one is written.
        return TQReplaceFileData(file, data.Bytes(), data.Size(), &fFileInfo);
    }();
    file->Dispose();
    return error;
}
