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

namespace folders {

// The calendar's view forms.
inline constexpr int kMonthForm = 158;
inline constexpr int kWeekForm = 159;
inline constexpr int kDayForm = 160;
inline constexpr int kTodayForm = 164;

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

// The box changes that stretch a view form by (dx, dy); empty when both are 0
// or the form is no calendar view.
std::vector<tBoxChange> StretchPlan(int form, int32_t dx, int32_t dy, tStretchCursors* cursors);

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
