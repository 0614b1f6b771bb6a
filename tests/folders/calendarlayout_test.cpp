// How the calendar's view forms follow their pane, the time column of an
// event box, the time handle's steps and the calendar preferences' limits.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include "folders/calendarlayout.h"
#include "folders/calendarpane.h"

using namespace folders;

namespace {

// The total growth of each month row (and column) after a series of
// stretches, read from the plan's day groups.
struct Growth {
    std::vector<int32_t> rows = std::vector<int32_t>(6, 0);
    std::vector<int32_t> columns = std::vector<int32_t>(7, 0);
};

void ApplyMonth(int32_t dx, int32_t dy, tStretchCursors* cursors, Growth* g) {
    for (const tBoxChange& c : StretchPlan(kMonthForm, dx, dy, cursors)) {
        if (c.id < 2000 || c.id > 2041) continue;
        const int n = c.id - 2000;
        if (n % 7 == 0) g->rows[static_cast<size_t>(n / 7)] += c.dh;
        if (n < 7) g->columns[static_cast<size_t>(n)] += c.dw;
    }
}

std::map<int, tBoxChange> ById(const std::vector<tBoxChange>& plan) {
    std::map<int, tBoxChange> out;
    for (const tBoxChange& c : plan) out[c.id] = c;
    return out;
}

TEST(CalendarLayout, GrowingAndShrinkingByTheSameAmountGivesEveryRowAndColumnBackItsSize) {
    for (int32_t amount : {1, 5, 10, 13, 41}) {
        tStretchCursors cursors{5, 0};
        Growth g;
        ApplyMonth(amount, amount, &cursors, &g);
        EXPECT_EQ(std::accumulate(g.rows.begin(), g.rows.end(), 0), amount);
        EXPECT_EQ(std::accumulate(g.columns.begin(), g.columns.end(), 0), amount);
        ApplyMonth(-amount, -amount, &cursors, &g);
        EXPECT_EQ(g.rows, std::vector<int32_t>(6, 0)) << amount;
        EXPECT_EQ(g.columns, std::vector<int32_t>(7, 0)) << amount;
    }
}

TEST(CalendarLayout, OnePixelAtATimeGoesToEachRowInTurn) {
    tStretchCursors cursors{5, 0};
    Growth g;
    for (int i = 0; i < 6; ++i) {
        ApplyMonth(0, 1, &cursors, &g);
        // The first pixel goes to the first row, the next to the second...
        EXPECT_EQ(g.rows[static_cast<size_t>(i)], 1) << i;
    }
    EXPECT_EQ(g.rows, std::vector<int32_t>(6, 1));
}

TEST(CalendarLayout, TheMonthGridMovesEachCellByTheGrowthOfTheRowsAndColumnsBeforeIt) {
    tStretchCursors cursors{5, 0};
    // 14 wider and 12 higher: two pixels for every column and row.
    const std::map<int, tBoxChange> plan = ById(StretchPlan(kMonthForm, 14, 12, &cursors));
    const tBoxChange& group = plan.at(2000 + 7 * 2 + 3);  // row 2, column 3
    EXPECT_EQ(group.dx, 6);
    EXPECT_EQ(group.dy, 4);
    EXPECT_EQ(group.dw, 2);
    EXPECT_EQ(group.dh, 2);
    const tBoxChange& number = plan.at(1000 + 7 * 2 + 3);
    EXPECT_EQ(number.dh, 0);
    EXPECT_EQ(number.dw, 2);
    EXPECT_EQ(plan.at(3016 + 3).dx, 6);  // the weekday heading over it
    EXPECT_EQ(plan.at(3501).dy, 2);      // the second week number
    EXPECT_EQ(plan.at(3002).dx, 14);     // the next-month button follows the right edge
    EXPECT_EQ(plan.at(3008).dw, 14);     // the title grows
    EXPECT_TRUE(StretchPlan(kMonthForm, 0, 0, &cursors).empty());
}

TEST(CalendarLayout, TheWeekViewSharesItsRowsAndKeepsNoNegativeRemainder) {
    struct Case {
        int32_t dx, dy;
        int32_t monday, tuesday, wednesday;  // the left column's three rows
        int32_t saturday, sunday;
        int32_t left, right;
    } cases[] = {
        {0, -2, 0, 0, 0, 0, 0, 0, 0},    // shrinking by 2 shrinks no row
        {0, 1, 0, 0, 1, 0, 1, 0, 0},     // a remainder of 1 goes to the third row
        {0, 2, 0, 1, 1, 0, 1, 0, 0},     // 2 to the second and third
        {9, 9, 3, 3, 3, 1, 2, 4, 5},     // the right column takes the odd pixel
        {-9, -6, -2, -2, -2, -1, -1, -4, -5},
    };
    for (const Case& c : cases) {
        const std::map<int, tBoxChange> plan = ById(StretchPlan(kWeekForm, c.dx, c.dy, nullptr));
        EXPECT_EQ(plan.at(2000).dh, c.monday) << c.dx << "," << c.dy;
        EXPECT_EQ(plan.at(2001).dh, c.tuesday) << c.dx << "," << c.dy;
        EXPECT_EQ(plan.at(2002).dh, c.wednesday) << c.dx << "," << c.dy;
        EXPECT_EQ(plan.at(2005).dh, c.saturday) << c.dx << "," << c.dy;
        EXPECT_EQ(plan.at(2006).dh, c.sunday) << c.dx << "," << c.dy;
        EXPECT_EQ(plan.at(2000).dw, c.left);
        EXPECT_EQ(plan.at(2003).dw, c.right);
        EXPECT_EQ(plan.at(2003).dx, c.left);
        // Sunday starts below Saturday's share of the third row.
        EXPECT_EQ(plan.at(2006).dy, plan.at(2005).dy + c.saturday);
        EXPECT_EQ(plan.at(2002).dy, c.monday + c.tuesday);
    }
}

TEST(CalendarLayout, TheDayAndTodayViewsGiveEverythingToTheirList) {
    const std::map<int, tBoxChange> day = ById(StretchPlan(kDayForm, 30, 20, nullptr));
    EXPECT_EQ(day.at(2000).dw, 30);
    EXPECT_EQ(day.at(2000).dh, 20);
    EXPECT_EQ(day.at(3012).dx, 30);
    const std::map<int, tBoxChange> today = ById(StretchPlan(kTodayForm, -10, 7, nullptr));
    EXPECT_EQ(today.at(4000).dw, -10);
    EXPECT_EQ(today.at(4000).dh, 7);
    EXPECT_EQ(today.at(4001).dw, -10);
    // A form that is no calendar view is left alone.
    EXPECT_TRUE(StretchPlan(11200, 5, 5, nullptr).empty());
}

// The printed forms stretch their cells as their views do, and their header
// band and frame with them; their titles are not grown, but placed between
// the small calendars afterwards.
TEST(CalendarLayout, ThePrintedFormsStretchTheirBandAndFrameAndLeaveTheirTitlesToThePlacing) {
    struct Case {
        int form;
        int cellGroup;  // a day list that grows by the whole change
    } cases[] = {{kDayPrintForm, 2000}, {kTodayPrintForm, 4000}};
    for (const Case& c : cases) {
        const std::map<int, tBoxChange> plan = ById(StretchPlan(c.form, 30, 20, nullptr));
        EXPECT_EQ(plan.at(c.cellGroup).dw, 30) << c.form;
        EXPECT_EQ(plan.at(c.cellGroup).dh, 20) << c.form;
        EXPECT_EQ(plan.at(1043).dw, 30) << c.form;
        EXPECT_EQ(plan.at(1043).dh, 0) << c.form;
        EXPECT_EQ(plan.at(1045).dw, 30) << c.form;
        EXPECT_EQ(plan.at(1045).dh, 20) << c.form;
        EXPECT_EQ(plan.count(3008), 0u) << c.form;
    }
    // The month and week grids share out the change as on the screen.
    for (int view : {kMonthForm, kWeekForm}) {
        tStretchCursors screen{5, 0}, printed{5, 0};
        const std::map<int, tBoxChange> a = ById(StretchPlan(view, 45, 33, &screen));
        const std::map<int, tBoxChange> b = ById(StretchPlan(PrintFormOf(view), 45, 33, &printed));
        for (int id = 1000; id < 1042; ++id) {
            if (!a.count(id)) continue;
            EXPECT_EQ(b.at(id).dx, a.at(id).dx) << view << " " << id;
            EXPECT_EQ(b.at(id).dy, a.at(id).dy) << view << " " << id;
            EXPECT_EQ(b.at(2000 + id - 1000).dh, a.at(2000 + id - 1000).dh) << view << " " << id;
        }
        EXPECT_EQ(b.at(1043).dw, 45) << view;
        EXPECT_EQ(b.at(1045).dh, 33) << view;
        EXPECT_EQ(b.count(3008), 0u) << view;
        EXPECT_EQ(a.at(3008).dw, 45) << view;
    }
    EXPECT_EQ(ViewOfForm(kMonthPrintForm), kMonthForm);
    EXPECT_EQ(ViewOfForm(kTodayForm), kTodayForm);
    EXPECT_EQ(ViewOfForm(11200), 0);
}

TEST(CalendarLayout, TheSmallCalendarsSitInTheHeaderBandWithTheTitlesBetween) {
    struct Case {
        RECT band;
        RECT left, right;
        int32_t titleLeft, titleRight;
    } cases[] = {
        // The month's band at its design size: h = 69, w = 99.
        {{1, 0, 512, 73}, {11, 2, 110, 71}, {403, 2, 502, 71}, 125, 388},
        // The week's, stretched to a page: h = 76, w = 109.
        {{0, 0, 1000, 80}, {10, 2, 119, 78}, {881, 2, 990, 78}, 134, 866},
        // A band that is not at the top.
        {{5, 20, 305, 48}, {15, 22, 50, 46}, {260, 22, 295, 46}, 65, 245},
    };
    for (const Case& c : cases) {
        RECT left, right;
        SmallCalendarRects(c.band, &left, &right);
        EXPECT_EQ(std::vector<LONG>({left.left, left.top, left.right, left.bottom}),
                  std::vector<LONG>({c.left.left, c.left.top, c.left.right, c.left.bottom}));
        EXPECT_EQ(std::vector<LONG>({right.left, right.top, right.right, right.bottom}),
                  std::vector<LONG>({c.right.left, c.right.top, c.right.right, c.right.bottom}));
        int32_t from = 0, to = 0;
        TitleSpan(c.band, &from, &to);
        EXPECT_EQ(from, c.titleLeft);
        EXPECT_EQ(to, c.titleRight);
    }
    // A band without height has no calendars.
    RECT left, right;
    SmallCalendarRects(RECT{0, 10, 100, 12}, &left, &right);
    EXPECT_EQ(left.right - left.left, 0);
    EXPECT_EQ(right.right - right.left, 0);
}

TEST(CalendarLayout, TheCompactTimeColumnDropsTheLastTwoCharacters) {
    struct Case {
        const char* in;
        int format;
        const char* out;
    } cases[] = {
        {"9:00 AM", 0, "9:00 "}, {"12:30 PM", 0, "12:30 "}, {"09:00", 0, "09:00"},
        {"9:00 AM", 1, "9:00 AM"}, {"9:00 AM", 2, "9:00 AM"}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        char text[32];
        std::strcpy(text, c.in);
        TrimTimeColumn(text, c.format);
        EXPECT_STREQ(text, c.out) << c.in << " " << c.format;
    }
}

TEST(CalendarLayout, TheTimeHandleMovesByQuarterHoursUntilThePointerLeavesSideways) {
    struct Case {
        int32_t sideways, down, steps;
    } cases[] = {
        {0, 0, 0}, {0, 2, 0}, {0, 3, 1}, {0, 9, 3}, {0, -7, -2}, {30, 6, 2}, {-30, 6, 2}, {31, 30, 0}, {-31, -30, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeTrackingSteps(c.sideways, c.down), c.steps) << c.sideways << "," << c.down;
}

TEST(CalendarLayout, ThePreferencesAreKeptWithinTheirLimits) {
    struct Case {
        int id;
        int32_t value;
        uint32_t kept;
    } cases[] = {
        {1150, 5, 1},          {1150, 0, 0},        {1151, 2, 2},         {1151, 0, 1},         {1151, 8, 1},
        {1152, 28800, 28800},  {1152, 90000, 3600}, {1153, 86400, 0},     {1154, 0, 3600},      {1154, -60, 3600},
        {1154, 14400, 3600},   {1154, 15300, 900},  {1154, 1800, 1800},   {1155, 1800, 1800},   {1155, 0, 3600},
    };
    for (const Case& c : cases) EXPECT_EQ(ReduceCalendarPref(c.id, c.value), c.kept) << c.id << " " << c.value;
}

TEST(CalendarLayout, EachViewCommandHasItsForm) {
    struct Case {
        long command;
        int form;
    } cases[] = {{182, 158}, {184, 159}, {185, 160}, {186, 160}, {187, 164}, {0, 159}, {183, 0}, {9, 0}};
    for (const Case& c : cases) EXPECT_EQ(ViewFormOfCommand(c.command), c.form) << c.command;
    for (int form : {158, 159, 160, 164}) EXPECT_EQ(ViewFormOfCommand(CommandOfViewForm(form)), form);
}

}  // namespace
