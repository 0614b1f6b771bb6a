// The calendar pop-up's month grid.
#include "framework/forms/calendar_grid.h"

#include "foundation/calendar.h"
#include "foundation/dates.h"

namespace {

// 0 Sunday .. 6 Saturday of the month's first day.
int FirstWeekday(int16_t year, int16_t month) {
    TQDateTimeRec rec{year, month, 1, 0, 0, 0, 0};
    DWORD seconds = 0;
    // A date that cannot be converted counts as a Sunday start, so the grid is still filled, with
    // the 1st in the first column.
    if (!TQDateToSeconds(&rec, &seconds)) return 0;
    return TimeToDayOfWeek(seconds) - 1;
}

}  // namespace

void LayoutCalendarMonth(int16_t year, int16_t month, int16_t selectDay, int16_t todayYear, int16_t todayMonth,
                         int16_t todayDay, CalendarMonthGrid* grid) {
    *grid = CalendarMonthGrid{};
    grid->year = year;
    grid->month = month;
    const int w = FirstWeekday(year, month);
    const int days = TQDaysInMonth(month, year);
    // January looks back to December of the year before; only the length of that month is needed
    // here.
    const int previousDays = TQDaysInMonth(month == 1 ? 12 : static_cast<int16_t>(month - 1),
                                           month == 1 ? static_cast<int16_t>(year - 1) : year);
    grid->firstCell = static_cast<int16_t>(kCalendarFirstCell + w);
    grid->lastCell = static_cast<int16_t>(grid->firstCell + days - 1);
    const bool todaysMonth = year == todayYear && month == todayMonth;
    for (int i = 0; i < kCalendarCellCount; ++i) {
        CalendarCell& cell = grid->cells[i];
        if (i < w) {
            // With w = 3 and a previous month of 31 days, cells 0 to 2 show 29, 30 and 31.
            cell.day = static_cast<int16_t>(previousDays - (w - 1 - i));
            cell.outside = true;
        } else if (i >= w + days) {
            // With w = 3 and 30 days, cell 33 shows 1. At most 6 + 31 = 37 cells come before this
            // branch, so the month always fits.
            cell.day = static_cast<int16_t>(i - w - days + 1);
            cell.outside = true;
        } else {
            cell.day = static_cast<int16_t>(i - w + 1);
            cell.today = todaysMonth && cell.day == todayDay;
            // A selectDay outside the month matches no cell, so nothing is selected.
            cell.selected = cell.day == selectDay;
        }
    }
}

void CalendarCellMonth(const CalendarMonthGrid& grid, int16_t fieldId, int16_t* year, int16_t* month) {
    int16_t y = grid.year, m = grid.month;
    if (fieldId < grid.firstCell) {
        // A cell before January 2024 gives m = 0, which becomes December 2023.
        if (--m < 1) {
            m = 12;
            --y;
        }
    } else if (fieldId > grid.lastCell) {
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    *year = y;
    *month = m;
}
