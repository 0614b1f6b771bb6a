// How the calendar's view forms follow the size of their pane. The forms are
// designed at a fixed size; when the pane grows or shrinks, the month grid
// shares the change out over its six rows and seven columns (the pixels that
// do not divide evenly go to single rows and columns in turn, so that growing
// and shrinking by the same amount gives every row back its size), the week
// view over its two columns and three rows, and the day and today views give
// it all to their one list. The plan is a list of box moves; the pane applies
// it to the boxes it has.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

namespace folders {

// The calendar's view forms.
inline constexpr int kMonthForm = 158;
inline constexpr int kWeekForm = 159;
inline constexpr int kDayForm = 160;
inline constexpr int kTodayForm = 164;
// Their printed counterparts, loaded in their place while the calendar
// prints: no buttons, a header band with the title between two small month
// calendars.
inline constexpr int kMonthPrintForm = 11202;
inline constexpr int kWeekPrintForm = 11203;
inline constexpr int kDayPrintForm = 11204;
inline constexpr int kTodayPrintForm = 11205;

// The printed form of a view form, and the view of a screen or printed form
// (0 for none).
int PrintFormOf(int viewForm);
int ViewOfForm(int form);
inline bool IsPrintForm(int form) { return form >= kMonthPrintForm && form <= kTodayPrintForm; }

// One box moved by (dx, dy) and grown by (dw, dh), as one step on its bounds.
struct tBoxChange {
    int16_t id = 0;
    int32_t dx = 0, dy = 0, dw = 0, dh = 0;
};

// The round-robin positions of the month grid, kept by the pane for its life.
struct tStretchCursors {
    int row = 0;
    int column = 0;
};

// Shares `total` pixels out over `parts` equal parts: each part gets total div
// parts (toward zero); the |total mod parts| pixels left go one at a time to
// the part after the cursor (growing: the cursor first advances, wrapping
// after the last) or to the part at the cursor (shrinking: that part loses one,
// then the cursor steps back, wrapping to the last).
std::vector<int32_t> ShareOut(int32_t total, int parts, int* cursor);

// The box changes that stretch a view form, screen or printed, by (dx, dy);
// empty when both are 0 or the form is no calendar view. A printed form's
// titles are not grown: they are placed between the small calendars after.
std::vector<tBoxChange> StretchPlan(int form, int32_t dx, int32_t dy, tStretchCursors* cursors);

// The printed header band's two small month calendars: h = the band's height
// less 4 and w = h x 10 div 7 + 1; the left one 10 pixels inside the band's
// left edge, the right one ending 10 pixels inside its right edge, both 2
// pixels inside its top. Empty rectangles for an empty band.
void SmallCalendarRects(const RECT& band, RECT* left, RECT* right);
// The horizontal span of the printed titles: from 15 pixels right of the left
// calendar to 15 pixels left of the right one.
void TitleSpan(const RECT& band, int32_t* left, int32_t* right);

// The time column of an event box: "(Cntd.)" text for a continued piece is
// given as is; in the compact format a time text longer than 5 characters
// loses its last 2 characters ("9:00 AM" becomes "9:00 ").
void TrimTimeColumn(char* text, int format);

// Quarter hours the start moves while the time handle is dragged: one step per
// 3 pixels down (negative up), none once the pointer is more than 30 pixels
// to the side of where it was pressed.
int32_t TimeTrackingSteps(int32_t sideways, int32_t down);
inline constexpr uint32_t kTimeTrackingStep = 900;

}  // namespace folders
