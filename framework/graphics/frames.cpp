// Frame styles, coloured buttons, highlight frames, pop-up placement and the
// small month calendar.
#include "framework/graphics/frames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/calendar.h"
#include "foundation/dates.h"
#include "foundation/reslookup.h"
#include "framework/windows/app.h"
#include "platform/winuser.h"

CImage* gFormBackgroundImage = nullptr;
TQTileImageProc gTileImageProc = nullptr;

namespace {
// Use takes both kinds of number: Windows system colour indices for the bevels and the drawing
// layer's own standard colours for text and background.
constexpr int kHighlight = COLOR_BTNHIGHLIGHT;
constexpr int kShadow = COLOR_BTNSHADOW;
constexpr int kFace = COLOR_BTNFACE;
constexpr int kText = kStdColourWindowText;
constexpr int kBack = kStdColourWindowBack;

void Inset(RECT* r, int by) {
    r->left += by;
    r->top += by;
    r->right -= by;
    r->bottom -= by;
}

void Use(int standardColour) { TQSetStdColourBack(standardColour, 0); }

// LineTo leaves out the end point and moves the pen to it, so a caller can carry on with further
// LineTo calls, as the tab outline does.
void Line(int x1, int y1, int x2, int y2) {
    if (!gDC) return;
    MoveToEx(gDC, x1, y1, nullptr);
    LineTo(gDC, x2, y2);
}

// The tiling offset of the background image: raised looks move it up and left,
// pressed looks down and right, so that the texture follows the bevel.
int TileShift(int style) {
    // By frame style, the front tab, back tab, raised and button looks shift by -1, etched and
    // fill-only stay in place, and the others shift by 1.
    switch (style) {
        case 0: case 1: case 3: case 8: return -1;
        case 5: case 7: return 0;
        default: return 1;
    }
}

// A request to erase wins over the background image. The image is used only when both it and a
// tiler are set; otherwise the button-face colour fills the rect.
void Fill3D(const RECT* r, int style, int erase) {
    if (erase) {
        TQEraseRect(r);
    } else if (gFormBackgroundImage && gTileImageProc) {
        Use(kText);
        const int d = TileShift(style);
        gTileImageProc(gFormBackgroundImage, r, d, d);
    } else {
        Use(kFace);
        TQPaintRect(r);
    }
}

// The four lines of the raised double bevel: top-left pair, then bottom-right.
struct Bevel {
    int x, y, w, h;
};
// Together with the two functions below this covers two one-pixel rings without overlap, so the
// bands can be painted in any order. For a 10 x 10 rect at the origin the lines are row 0 (x 0 to
// 9), column 0 (y 1 to 9), row 1 (x 1 to 8) and column 1 (y 2 to 8).
void RaisedTopLeft(const RECT* r, Bevel out[4]) {
    const int w = r->right - r->left, h = r->bottom - r->top;
    out[0] = {r->left, r->top, w, 1};
    out[1] = {r->left, r->top + 1, 1, h - 1};
    out[2] = {r->left + 1, r->top + 1, w - 2, 1};
    out[3] = {r->left + 1, r->top + 2, 1, h - 3};
}
// In the same 10 x 10 rect this gives row 8 from x 2 to 8 and column 8 from y 2 to 7, which
// completes the inner ring.
void InnerBottomRight(const RECT* r, Bevel out[2]) {
    const int w = r->right - r->left, h = r->bottom - r->top;
    out[0] = {r->left + 2, r->bottom - 2, w - 3, 1};
    out[1] = {r->right - 2, r->top + 2, 1, h - 4};
}
// In the same rect, row 9 from x 1 to 9 and column 9 from y 1 to 8 complete the outer ring.
void OuterBottomRight(const RECT* r, Bevel out[2]) {
    const int w = r->right - r->left, h = r->bottom - r->top;
    out[0] = {r->left + 1, r->bottom - 1, w - 1, 1};
    out[1] = {r->right - 1, r->top + 1, 1, h - 2};
}
void Paint(const Bevel* lines, int n) {
    for (int i = 0; i < n; ++i) PaintLine(lines[i].x, lines[i].y, lines[i].w, lines[i].h);
}

// Draws only the edges; the fill must already be there. Styles that leave the switch with break
// end with the window text colour set, while the thin styles and the default case return with the
// last colour used.
void Edges3D(const RECT* r, int style) {
    const int left = r->left, top = r->top, right = r->right, bottom = r->bottom;
    const int w = right - left, h = bottom - top;
    Bevel tl[4], inner[2], outer[2];
    switch (style) {
        case kFrameFrontTab:
        case kFrameBackTab: {
            // The sides start at top + 2. A front tab's side therefore includes row bottom, level
            // with the strip that joins the page, while a back tab's side stops one pixel above
            // it.
            const int sideHeight = style == kFrameFrontTab ? h - 1 : h - 2;
            Use(kHighlight);
            // The outline is one pen path: up the left side, across the corner by a two-pixel
            // slant, then along the top. The LineTo calls depend on the position Line leaves, so
            // nothing that moves the pen may come between them.
            Line(left, bottom, left, top + 2);
            LineTo(gDC, left + 2, top);
            LineTo(gDC, right - 1, top);
            Use(kShadow);
            PaintLine(right - 1, top + 2, 1, sideHeight);
            Use(kText);
            Line(right - 1, top + 1, right, top + 2);
            // The dark side lies in column right, one pixel outside the rect, so a tab needs that
            // extra column to its right.
            PaintLine(right, top + 2, 1, sideHeight);
            if (style == kFrameFrontTab) {
                // The strip under the tab joins it to its page.
                RECT strip{left + 1, bottom, right, bottom + 1};
                // Fill-only draws no edges in either look, so this nested call fills the strip and
                // goes no deeper.
                DrawFramedBox(&strip, kFrameFillOnly, 0, g3DLook, 0);
            }
            break;
        }
        case kFrameRaised:
            RaisedTopLeft(r, tl);
            InnerBottomRight(r, inner);
            OuterBottomRight(r, outer);
            Use(kHighlight);
            Paint(tl, 4);
            Use(kShadow);
            Paint(inner, 2);
            Paint(outer, 2);
            break;
        case kFrameSunken:
            RaisedTopLeft(r, tl);
            InnerBottomRight(r, inner);
            OuterBottomRight(r, outer);
            Use(kShadow);
            Paint(tl, 4);
            // The inner bottom and right lines take the face colour, which leaves the sunken look
            // a double shadow at the top left but a single highlight at the bottom right.
            Use(kFace);
            Paint(inner, 2);
            Use(kHighlight);
            Paint(outer, 2);
            break;
        // Two rings of opposite shading make a groove: the outer one is dark at the top left and
        // light at the bottom right, the inner one the reverse. Order matters in one corner: in a
        // 10 x 10 rect at the origin the shadow column covers the end of the highlight row at (8,
        // 1).
        case kFrameEtched:
            Use(kShadow);
            PaintLine(left, top, w - 1, 1);
            PaintLine(left, top + 1, 1, h - 2);
            Use(kHighlight);
            PaintLine(left + 1, top + 1, w - 2, 1);
            PaintLine(left + 1, top + 2, 1, h - 4);
            Use(kShadow);
            PaintLine(left + 1, bottom - 2, w - 2, 1);
            PaintLine(right - 2, top + 1, 1, h - 3);
            Use(kHighlight);
            PaintLine(left + 1, bottom - 1, w - 1, 1);
            PaintLine(right - 1, top + 1, 1, h - 2);
            break;
        case kFramePlain:
            Use(kText);
            TQFrameRect(r);
            break;
        // The bottom right is two pixels deep, shadow inside and window text outside, against a
        // single highlight line at the top left.
        case kFrameButton:
            Use(kHighlight);
            PaintLine(left, top, w - 1, 1);
            PaintLine(left, top + 1, 1, h - 2);
            Use(kShadow);
            PaintLine(left + 1, bottom - 2, w - 2, 1);
            PaintLine(right - 2, top + 1, 1, h - 3);
            Use(kText);
            PaintLine(right - 1, top, 1, h - 1);
            PaintLine(left, bottom - 1, w, 1);
            break;
        // The heavy window text edge moves to the top left, with shadow inside it and along the
        // bottom right; no highlight is drawn.
        case kFramePressedButton:
            Use(kShadow);
            PaintLine(left + 1, bottom - 1, w - 1, 1);
            PaintLine(right - 1, top + 1, 1, h - 2);
            PaintLine(left + 2, top + 1, w - 3, 1);
            PaintLine(left + 1, top + 1, 1, h - 2);
            Use(kText);
            PaintLine(left, top, w, 1);
            PaintLine(left, top + 1, 1, h - 1);
            break;
        case kFrameThinSunken:
            Use(kShadow);
            PaintLine(left, top, w - 1, 1);
            PaintLine(left, top + 1, 1, h - 2);
            Use(kHighlight);
            PaintLine(left + 1, bottom - 1, w - 1, 1);
            PaintLine(right - 1, top + 1, 1, h - 1);
            return;
        case kFrameThinRaised:
            Use(kHighlight);
            PaintLine(left, top, w - 1, 1);
            PaintLine(left, top + 1, 1, h - 2);
            Use(kShadow);
            PaintLine(left, bottom - 1, w, 1);
            PaintLine(right - 1, top, 1, h - 1);
            return;
        case kFrameFillOnly:
            break;
        default:
            return;  // style 2, and styles above 11: the fill alone
    }
    Use(kText);
}

// The right side of a tab is a slant that begins half the height before the right edge. With a
// height of 20 the top line gives up 10 pixels, and the front tab's slant ends 10 pixels beyond
// the right edge at the bottom.
void EdgesFlat(const RECT* r, int style) {
    const int left = r->left, top = r->top, right = r->right, bottom = r->bottom;
    const int w = right - left, h = bottom - top;
    const int a = h / 2;
    switch (style) {
        case kFrameFrontTab:
            // Wipes the shadow a back tab may have left.
            Use(kBack);
            PaintLine(left + 1, bottom, w + a, 1);
            PaintLine(right + 1, top + a + 1, 1, h - a);
            // From here the front tab shares its outline with kFrameFlatOnly; the wipe has to come
            // first or it could erase part of the new outline.
            [[fallthrough]];
        case kFrameFlatOnly:
            Use(kText);
            PaintLine(left, top, 1, h);
            PaintLine(left + 1, top, w - a, 1);
            Line(right - a, top, right + a + 1, bottom);
            break;
        case kFrameBackTab:
            Use(kText);
            PaintLine(left, top, 1, h);
            PaintLine(left + 1, top, w - a, 1);
            // A back tab's slant stops about halfway down, at the right edge, and leaves the lower
            // half to the neighbouring tab.
            Line(right - a, top, right + 1, top + a + 1);
            break;
        case kFrameFillOnly:
            break;
        default:
            Use(kText);
            TQFrameRect(r);
            break;
    }
}
}  // namespace

void PaintLine(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    RECT r{x, y, x + width, y + height};
    TQPaintRect(&r);
}

// The fill goes first because it would cover the edges. A rect of depth 2 or less has no room for
// a double bevel and is drawn flat even when threeD is set. In the flat look the erase argument
// has no effect: the fill, unless noFill is set, is an erase.
void DrawFramedBox(const RECT* rect, int style, int erase, int threeD, int noFill) {
    if (!rect || !gDC) return;
    if (threeD && TQRectDepth(rect) > 2) {
        if (!noFill) Fill3D(rect, style, erase);
        Edges3D(rect, style);
    } else {
        if (!noFill) TQEraseRect(rect);
        EdgesFlat(rect, style);
    }
}

void DrawColouredButton(const RECT* rect, int style, TQRGBColour colour, int frame) {
    if (!rect || !gDC) return;
    // The sum is made as an int and then clamped, so a channel can't wrap: 200 gives 255 for the
    // lighter shade and 100 for the darker.
    auto shift = [](uint8_t v, int by) { return static_cast<uint8_t>(std::clamp(v + by, 0, 255)); };
    const TQRGBColour lighter{shift(colour.red, 100), shift(colour.green, 100), shift(colour.blue, 100), 0};
    const TQRGBColour darker{shift(colour.red, -100), shift(colour.green, -100), shift(colour.blue, -100), 0};
    RECT r = *rect;
    // The frame is drawn in whatever fore colour the caller has set, and the bevel then moves one
    // pixel inside it. Only the copy of the rect shrinks.
    if (frame) {
        TQFrameRect(&r);
        Inset(&r, 1);
    }
    TQRGBForeColour(colour);
    TQPaintRect(&r);
    Bevel tl[4], inner[2], outer[2];
    RaisedTopLeft(&r, tl);
    InnerBottomRight(&r, inner);
    OuterBottomRight(&r, outer);
    // Any style other than raised and sunken leaves a flat area of the colour without a bevel.
    if (style == kFrameRaised) {
        TQRGBForeColour(lighter);
        Paint(tl, 4);
        TQRGBForeColour(darker);
        Paint(inner, 2);
        Paint(outer, 2);
    } else if (style == kFrameSunken) {
        TQRGBForeColour(darker);
        Paint(tl, 4);
        TQRGBForeColour(colour);
        Paint(inner, 2);
        TQRGBForeColour(lighter);
        Paint(outer, 2);
    }
    Use(kText);
}

// The caller's rect is changed and stays inset on return, even when nothing is drawn. Inverting
// the same frame a second time restores the picture, so a caller that wants to remove it must not
// inset the rect again.
void TQHiliteRect(RECT* rect, int inset, int thickness) {
    if (!rect) return;
    Inset(rect, inset);
    const int t = thickness;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (t <= 0 || w <= 0 || h <= 0) return;
    // Top and bottom between the sides; the sides over the full height.
    RECT bands[4] = {
        {rect->left + t, rect->top, rect->right - t, rect->top + std::min(t, h)},
        {rect->left + t, std::max(rect->bottom - t, rect->top + t), rect->right - t, rect->bottom},
        {rect->left, rect->top, rect->left + std::min(t, w), rect->bottom},
        {std::max(rect->right - t, rect->left + t), rect->top, rect->right, rect->bottom},
    };
    // The bands must not overlap, since a pixel inverted twice would look untouched. The min and
    // max see to that in a small rect: with height 4 and thickness 3 the top band takes rows 0 to
    // 2 and the bottom band only row 3.
    for (const RECT& b : bands)
        if (!TQEmptyRect(&b)) TQInvertRect(&b);
}

void SmartPlaceDialog(RECT* out, TQPoint where, int width, int height, const RECT* bounds) {
    if (!out) return;
    RECT screen{0, 0, 0, 0};
    if (!bounds) {
        if (gApp)
            gApp->GetUseableScreenArea(&screen);
        else
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
        bounds = &screen;
    }
    int x = where.x, y = where.y;
    // With bounds from 0 to 600 and a height of 200, a y of 500 moves up to 400. When y is smaller
    // than the height, the rect starts at the top of the bounds instead. The next line treats x in
    // the same way.
    if (y + height > bounds->bottom) y = y < height ? bounds->top : bounds->bottom - height;
    if (x + width > bounds->right) x = x >= width ? bounds->right - width : bounds->left;
    *out = RECT{x, y, x + width, y + height};
}

// ---------------------------------------------------------------------------
// Small calendar
// ---------------------------------------------------------------------------
bool SmallCalendarLayout(const RECT* rect, int month, int year, int firstWeekday, tSmallCalendarLayout* out) {
    if (!rect || !out || month < 1 || month > 12) return false;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // 28 pixels give each of the seven columns at least 4 pixels, and each row at least 3 when the
    // month needs six rows of days.
    if (w < 28 || h < 28) return false;
    TQDateTimeRec first{static_cast<int16_t>(year), static_cast<int16_t>(month), 1, 0, 0, 0, 0};
    DWORD seconds = 0;
    if (!TQDateToSeconds(&first, &seconds)) return false;
    // Converting to seconds and back fills in dayOfWeek, which the record above leaves at 0.
    TQSecondsToDate(seconds, &first);
    out->days = TQDaysInMonth(static_cast<int16_t>(month), static_cast<int16_t>(year));
    // With the first on weekday 1 and weeks starting on 2, the difference is -1 and becomes 6
    // blank cells.
    out->offset = first.dayOfWeek - firstWeekday;
    if (out->offset < 0) out->offset += 7;
    // Adding 6 rounds up to whole weeks: 6 blanks and 31 days give 43 / 7 = 6 rows.
    out->rows = (out->offset + out->days + 6) / 7;
    // The two extra rows are the title and the weekday letters; the 3 pixels make room for the
    // dividing line. A height of 100 with six rows of days gives 97 / 8 = 12 pixels a row.
    out->rowHeight = (h - 3) / (out->rows + 2);
    out->colWidth = w / 7;
    return true;
}

namespace {
// The largest size at which "W " fits a cell (0 when size 1 does not); -1 when
// every size up to 1000 fits.
int CalendarTextSize(int colWidth, int rowHeight) {
    // Tries sizes upwards and stops at the first that is too wide or too tall. The text size is
    // left at the last one tried, so the caller has to set it afterwards.
    int fitting = 0;
    for (int size = 1; size <= 1000; ++size) {
        TQTextSize(static_cast<int16_t>(size));
        TQFontInfo info{};
        TQGetFontInfo(&info);
        if (TQTextWidth("W ", 2) > colWidth || info.lineHeight > rowHeight) return fitting;
        fitting = size;
    }
    return -1;
}

void CentredText(int left, int top, int width, int height, int ascent, const char* text) {
    RECT cell{left, top, left + width, top + height};
    TQDrawBoundedText(&cell, ascent, text, static_cast<long>(std::strlen(text)), kJustCentre);
}
}  // namespace

void DrawSmallCalendar(const RECT* rect, int month, int year, int firstWeekday) {
    tSmallCalendarLayout cal{};
    if (!gDC || !SmallCalendarLayout(rect, month, year, firstWeekday, &cal)) return;
    // Saved before the measuring below changes it, and put back on both ways out from here.
    const int savedSize = gSize;
    const int size = CalendarTextSize(cal.colWidth, cal.rowHeight);
    if (size < 0) {
        TQTextSize(static_cast<int16_t>(savedSize));
        return;
    }
    TQTextSize(static_cast<int16_t>(size));
    TQFontInfo info{};
    TQGetFontInfo(&info);
    // The seven columns can be narrower than the rect, since colWidth is rounded down: a width of
    // 100 gives 98. The title is centred on the full width, the cells and the line keep to the 98.
    const int left = rect->left, top = rect->top, width = cal.colWidth * 7;

    char monthName[32] = {0};
    TQGetIndString(monthName, 603, static_cast<int16_t>(month), 20);
    char title[64];
    std::snprintf(title, sizeof title, "%s %d", monthName, year);
    CentredText(left, top, rect->right - left, cal.rowHeight, info.ascent, title);

    const int weekdayTop = top + cal.rowHeight;
    // Weekdays run from 1 to 7 and wrap: a week starting on 2 gives 2, 3, 4, 5, 6, 7, 1.
    for (int col = 0, day = firstWeekday; col < 7; ++col, day = day % 7 + 1) {
        char name[64] = {0};
        TQGetIndString(name, 602, static_cast<int16_t>(day), 63);
        // Only the first byte of the weekday's name is drawn.
        char letter[2] = {name[0], 0};
        CentredText(left + col * cal.colWidth, weekdayTop, cal.colWidth, cal.rowHeight, info.ascent, letter);
    }
    // With top 0 and rows of 12 the weekday letters end at 24, the line lies at 25 and the days
    // begin at 26.
    const int lineY = weekdayTop + cal.rowHeight + 1;
    TQDrawLine(left, lineY, left + width, lineY, 0x00000000u, 1);

    const int daysTop = weekdayTop + cal.rowHeight + 2;
    for (int d = 1; d <= cal.days; ++d) {
        // Cells count from 0 across the weeks. With 6 blanks, day 1 is cell 6, the last column of
        // the first row, and day 2 is cell 7, the first column of the second.
        const int cell = cal.offset + d - 1;
        char number[4];
        std::snprintf(number, sizeof number, "%d", d);
        CentredText(left + (cell % 7) * cal.colWidth, daysTop + (cell / 7) * cal.rowHeight, cal.colWidth,
                    cal.rowHeight, info.ascent, number);
    }
    TQTextSize(static_cast<int16_t>(savedSize));
}
