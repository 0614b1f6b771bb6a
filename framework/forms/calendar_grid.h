// The month grid of the calendar pop-up: 42 day cells in six rows of seven,
// Sunday first. The month's first day sits in the column of its weekday; the
// cells before it show the last days of the previous month and the cells after
// the month's last day the first days of the next one.
#pragma once

#include <cstdint>

inline constexpr int16_t kCalendarFirstCell = 1010;
inline constexpr int16_t kCalendarCellCount = 42;

struct CalendarCell {
    int16_t day = 0;       // the day number the cell shows
    bool outside = false;  // the day belongs to the previous or next month (shown in italics)
    bool today = false;    // today's date (shown in bold)
    bool selected = false;
};

struct CalendarMonthGrid {
    int16_t year = 0;
    int16_t month = 0;
    int16_t firstCell = 0;  // field id of the cell of the month's 1st
    int16_t lastCell = 0;   // field id of the cell of the month's last day
    CalendarCell cells[kCalendarCellCount];

    const CalendarCell& Cell(int16_t fieldId) const { return cells[fieldId - kCalendarFirstCell]; }
    static bool IsDayCell(int16_t fieldId) {
        return fieldId >= kCalendarFirstCell && fieldId < kCalendarFirstCell + kCalendarCellCount;
    }
};

// Lays out the month. The cell of `selectDay` (inside the month) is selected;
// today's cell is marked when the month shown is today's.
void LayoutCalendarMonth(int16_t year, int16_t month, int16_t selectDay, int16_t todayYear, int16_t todayMonth,
                         int16_t todayDay, CalendarMonthGrid* grid);

// The year and month a cell's day belongs to: the month shown, or the one before
// or after it for cells outside the month.
void CalendarCellMonth(const CalendarMonthGrid& grid, int16_t fieldId, int16_t* year, int16_t* month);
