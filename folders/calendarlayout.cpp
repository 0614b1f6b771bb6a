/*
 * Works out how far the boxes of a calendar form move and grow when its pane changes size, without
 * touching a box itself. StretchPlan reduces a form to its view and hands over to the month or
 * week routine, or lists the few changes of the day and today views directly; the caller applies
 * the result. Offsets are sums of the growth before them, so offsets and shares must come from the
 * same numbers. The remaining helpers place the printed header and handle the time column's text
 * and drag.
 */
#include "folders/calendarlayout.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace folders {

namespace {

constexpr int kMonthRows = 6;
constexpr int kMonthColumns = 7;
constexpr int kWeekRows = 3;

void Add(std::vector<tBoxChange>* plan, int id, int32_t dx, int32_t dy, int32_t dw, int32_t dh) {
    tBoxChange c;
    c.id = static_cast<int16_t>(id);
    c.dx = dx;
    c.dy = dy;
    c.dw = dw;
    c.dh = dh;
    plan->push_back(c);
}

void MoveRight(std::vector<tBoxChange>* plan, std::initializer_list<int> ids, int32_t dx) {
    for (int id : ids) Add(plan, id, dx, 0, 0, 0);
}

// x and y add up what the columns to the left and the rows above have gained. A cell moves by
// these sums and grows by its own share, which keeps the grid closed: with column shares 2, 1, 1
// the third cell moves 3 pixels right.
void StretchMonth(int32_t dx, int32_t dy, bool printed, tStretchCursors* cursors, std::vector<tBoxChange>* plan) {
    const std::vector<int32_t> rows = ShareOut(dy, kMonthRows, &cursors->row);
    const std::vector<int32_t> columns = ShareOut(dx, kMonthColumns, &cursors->column);
    Add(plan, 4000, 0, 0, 0, dy);
    Add(plan, 1042, 0, 0, dx, 0);
    Add(plan, 1043, 0, 0, dx, 0);
    Add(plan, 1045, 0, 0, dx, dy);
    MoveRight(plan, {3015, 3002, 3001, 3010, 3013}, dx);
    if (!printed) Add(plan, 3008, 0, 0, dx, 0);
    int32_t y = 0;
    for (int r = 0; r < kMonthRows; ++r) {
        int32_t x = 0;
        for (int c = 0; c < kMonthColumns; ++c) {
            const int n = kMonthColumns * r + c;
            if (r == 0 && dx != 0) Add(plan, 3016 + c, x, 0, columns[c], 0);
            Add(plan, 1000 + n, x, y, columns[c], 0);
            Add(plan, 2000 + n, x, y, columns[c], rows[r]);
            if (r == 0 && c < kMonthColumns - 1) Add(plan, 1047 + c, x + columns[c], 0, 0, dy);
            x += columns[c];
        }
        if (dy != 0) Add(plan, 3500 + r, 0, y, 0, rows[r]);
        Add(plan, 1053 + r, 0, y, dx, 0);
        y += rows[r];
    }
}

void StretchWeek(int32_t dx, int32_t dy, bool printed, std::vector<tBoxChange>* plan) {
    // An odd pixel goes to the right column: 101 becomes 50 and 51.
    const int32_t left = dx / 2, right = dx - left;
    int32_t rows[kWeekRows] = {dy / kWeekRows, dy / kWeekRows, dy / kWeekRows};
    const int32_t rest = dy % kWeekRows;
    // When the view grows, spare pixels go to the bottom row first and then to the middle one: 101
    // gives 33, 34 and 34, with tops at 0, 33 and 67.
    if (rest >= 1) rows[2] += 1;
    if (rest == 2) rows[1] += 1;
    const int32_t tops[kWeekRows] = {0, rows[0], rows[0] + rows[1]};
    // Monday to Wednesday in the left column.
    for (int d = 0; d < kWeekRows; ++d) {
        Add(plan, 2000 + d, 0, tops[d], left, rows[d]);
        Add(plan, 1000 + d, 0, tops[d], left, 0);
    }
    // Saturday and Sunday share the third slot of the right column.
    const int32_t saturday = rows[2] / 2, sunday = rows[2] - saturday;
    for (int d = 3; d < 6; ++d) {
        const int slot = d - 3;
        const int32_t grow = d == 5 ? saturday : rows[slot];
        Add(plan, 2000 + d, left, tops[slot], right, grow);
        Add(plan, 1000 + d, left, tops[slot], right, 0);
        Add(plan, 1053 + slot, 0, tops[slot], dx, 0);
    }
    const int32_t sundayTop = tops[2] + saturday;
    Add(plan, 2006, left, sundayTop, right, sunday);
    Add(plan, 1006, left, sundayTop, right, 0);
    Add(plan, 1056, left, sundayTop, right, 0);
    Add(plan, 1045, 0, 0, dx, dy);
    Add(plan, 1043, 0, 0, dx, 0);
    Add(plan, 1057, left, 0, 0, dy);
    if (dx != 0 && !printed) {
        MoveRight(plan, {3006, 3007, 3013, 3015, 3010}, dx);
        Add(plan, 3008, 0, 0, dx, 0);
    }
}

}  // namespace

// Growing by 8 over 6 parts with the cursor at 5 gives 1 each and the two spare pixels to parts 0
// and 1, leaving the cursor at 1. Shrinking by 8 then takes the extras from parts 1 and 0 and
// brings the cursor back to 5. Stepping before a gain but after a loss is what makes the two undo
// each other.
std::vector<int32_t> ShareOut(int32_t total, int parts, int* cursor) {
    std::vector<int32_t> out(static_cast<size_t>(parts), parts ? total / parts : 0);
    if (parts <= 0) return out;
    // A cursor out of range is put on the last part, so that growth starts with part 0.
    if (*cursor < 0 || *cursor >= parts) *cursor = parts - 1;
    const int32_t rest = total % parts;
    for (int32_t i = 0; i < std::abs(rest); ++i) {
        if (rest > 0) {
            *cursor = (*cursor + 1) % parts;
            out[static_cast<size_t>(*cursor)] += 1;
        } else {
            out[static_cast<size_t>(*cursor)] -= 1;
            *cursor = *cursor == 0 ? parts - 1 : *cursor - 1;
        }
    }
    return out;
}

int PrintFormOf(int viewForm) {
    switch (viewForm) {
        case kMonthForm:
            return kMonthPrintForm;
        case kWeekForm:
            return kWeekPrintForm;
        case kDayForm:
            return kDayPrintForm;
        case kTodayForm:
            return kTodayPrintForm;
        default:
            return 0;
    }
}

int ViewOfForm(int form) {
    switch (form) {
        case kMonthForm:
        case kMonthPrintForm:
            return kMonthForm;
        case kWeekForm:
        case kWeekPrintForm:
            return kWeekForm;
        case kDayForm:
        case kDayPrintForm:
            return kDayForm;
        case kTodayForm:
        case kTodayPrintForm:
            return kTodayForm;
        default:
            return 0;
    }
}

std::vector<tBoxChange> StretchPlan(int form, int32_t dx, int32_t dy, tStretchCursors* cursors) {
    std::vector<tBoxChange> plan;
    tStretchCursors fresh;
    // Cursors made here last for this call, so a caller passing null does not carry the turn of
    // the spare pixels over to its next call.
    if (!cursors) cursors = &fresh;
    if (dx == 0 && dy == 0) return plan;
    const bool printed = IsPrintForm(form);
    switch (ViewOfForm(form)) {
        case kMonthForm:
            StretchMonth(dx, dy, printed, cursors, &plan);
            break;
        case kWeekForm:
            StretchWeek(dx, dy, printed, &plan);
            break;
        case kDayForm:
            Add(&plan, 1000, 0, 0, dx, 0);
            Add(&plan, 2000, 0, 0, dx, dy);
            if (printed) {
                Add(&plan, 1043, 0, 0, dx, 0);
                Add(&plan, 1045, 0, 0, dx, dy);
            } else {
                Add(&plan, 3008, 0, 0, dx, 0);
                MoveRight(&plan, {3015, 3011, 3012, 3013, 3010}, dx);
            }
            break;
        case kTodayForm:
            if (printed) {
                Add(&plan, 1043, 0, 0, dx, 0);
                Add(&plan, 1045, 0, 0, dx, dy);
            } else {
                Add(&plan, 3008, 0, 0, dx, 0);
            }
            Add(&plan, 4001, 0, 0, dx, 0);
            Add(&plan, 4000, 0, 0, dx, dy);
            break;
        default:
            break;
    }
    return plan;
}

void SmallCalendarRects(const RECT& band, RECT* left, RECT* right) {
    *left = *right = RECT{0, 0, 0, 0};
    // A band 500 wide and 74 high gives h = 70 and w = 101, so the calendars span 10 to 111 and
    // 389 to 490, and TitleSpan gives 126 to 374. For an empty band TitleSpan gives 15 and -15, so
    // its callers must expect the left end to lie beyond the right.
    const int32_t h = band.bottom - band.top - 4;
    if (h <= 0 || band.right <= band.left) return;
    const int32_t w = h * 10 / 7 + 1;
    *left = RECT{band.left + 10, band.top + 2, band.left + 10 + w, band.bottom - 2};
    *right = RECT{band.right - 10 - w, band.top + 2, band.right - 10, band.top + 2 + h};
}

void TitleSpan(const RECT& band, int32_t* left, int32_t* right) {
    RECT l, r;
    SmallCalendarRects(band, &l, &r);
    *left = l.right + 15;
    *right = r.left - 15;
}

void TrimTimeColumn(char* text, int format) {
    if (format != 0) return;
    const size_t n = std::strlen(text);
    if (n > 5) text[n - 2] = 0;
}

int32_t TimeTrackingSteps(int32_t sideways, int32_t down) {
    if (sideways > 30 || sideways < -30) return 0;
    // The division cuts toward zero, so the first 2 pixels either way move nothing; 5 pixels down
    // make 1 step and 5 up make -1.
    return down / 3;
}

}  // namespace folders
