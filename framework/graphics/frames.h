// The looks of boxes, buttons, fields and tabs built on the drawing layer: the
// twelve frame styles, coloured buttons, highlight frames, the placement of a
// pop-up rectangle on the screen and the small month calendar.
#pragma once

#include <cstdint>

#include "framework/graphics/drawing.h"

class CImage;

// Frame styles of DrawFramedBox and DrawColouredButton.
enum tFrameStyle : int {
    kFrameFrontTab = 0,
    kFrameBackTab = 1,
    kFrameFlatOnly = 2,
    kFrameRaised = 3,
    kFrameSunken = 4,
    kFrameEtched = 5,
    kFramePlain = 6,
    kFrameFillOnly = 7,
    kFrameButton = 8,
    kFramePressedButton = 9,
    kFrameThinSunken = 10,
    kFrameThinRaised = 11,
};

// The form background image (none until the user's preferences make one) and the
// image layer's tiler that draws it over a rect with its tiling origin moved by
// (dx, dy). Without a tiler, frames fill with the button-face colour.
extern CImage* gFormBackgroundImage;
using TQTileImageProc = void (*)(CImage* image, const RECT* area, int dx, int dy);
extern TQTileImageProc gTileImageProc;

// Paints (x, y, w, h) in the fore colour; nothing when w or h is 0 or less.
void PaintLine(int x, int y, int width, int height);
void DrawFramedBox(const RECT* rect, int style, int erase, int threeD, int noFill);
void DrawColouredButton(const RECT* rect, int style, TQRGBColour colour, int frame);
// Insets the rect and inverts a frame of the thickness inside it.
void TQHiliteRect(RECT* rect, int inset, int thickness);
// A width x height rect at `where`, moved to stay inside the bounds (the usable
// screen area when none are given).
void SmartPlaceDialog(RECT* out, TQPoint where, int width, int height, const RECT* bounds);

// The cell layout of a small month calendar.
struct tSmallCalendarLayout {
    int offset;     // blank cells before the first day
    int days;       // days in the month
    int rows;       // rows of days
    int rowHeight;
    int colWidth;
};
// False when the rect is too small to draw in.
bool SmallCalendarLayout(const RECT* rect, int month, int year, int firstWeekday, tSmallCalendarLayout* out);
void DrawSmallCalendar(const RECT* rect, int month, int year, int firstWeekday);
