// The arithmetic under the numeric, period, gauge and date fields and the
// calendar: spinner steps and their timing, period texts, gauge parts, the month
// grid, dragging with snapping and the last representable date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/dates.h"
#include "foundation/timezones.h"
#include "framework/forms/calendar_grid.h"
#include "framework/forms/datefield_drag.h"
#include "framework/forms/gauge_parts.h"
#include "framework/forms/numeric_step.h"
#include "framework/forms/period_text.h"
#include "tests/framework/numdate_fixtures.h"
#include "tests/foundation/program_chain.h"

using numdatefixtures::Seconds;

namespace {

// A step is refused by returning false, and the result is checked only after a success.
TEST(NumericStep, LimitsAndOverflow) {
    int32_t r = 0;
    EXPECT_FALSE(NumericStep(9, 2, true, 1, 10, &r)) << "11 is above the maximum";
    EXPECT_TRUE(NumericStep(9, 2, false, 1, 10, &r));
    EXPECT_EQ(r, 7);
    EXPECT_FALSE(NumericStep(1, 2, false, 1, 10, &r));
    EXPECT_FALSE(NumericStep(INT32_MAX, 1, true, 0, 0, &r)) << "overflow is refused without limits";
    EXPECT_FALSE(NumericStep(INT32_MIN, 1, false, 0, 0, &r));
    // With both limits 0 there is no range at all: -5 + 10 = 5 is accepted although it is above 0.
    EXPECT_TRUE(NumericStep(-5, 10, true, 0, 0, &r));
    EXPECT_EQ(r, 5);
    // Only one limit set: the other is 0 and still counts.
    EXPECT_TRUE(NumericStep(-1, 1, true, -10, 0, &r));
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(NumericStep(0, 1, true, -10, 0, &r));
}

TEST(SpinnerPress, StepsFasterWhileHeld) {
    // Min 1, Max 10, Increment 2, starting at 9.
    CSpinnerPress up(9, 2, 1, 10);
    // The first argument of Poll is the half under the mouse: 1 steps up, -1 steps down and 0 is
    // outside both. The second is the time in ticks. Entering a half is reported even when the
    // step itself is refused.
    auto pass = up.Poll(1, 1000);
    EXPECT_TRUE(pass.halfChanged);
    EXPECT_FALSE(pass.stepped) << "11 is above Max";
    EXPECT_EQ(up.Value(), 9);

    CSpinnerPress down(9, 2, 1, 10);
    std::vector<std::pair<uint32_t, int32_t>> steps;
    // Polling every tick shows when each step falls. The waits shrink by one, 20, 19 and 18, which
    // puts the steps at 0, 20, 39 and 57. The loop runs on well past 57, so it also checks that no
    // step is reported once 1 is reached, as -1 would be below Min.
    for (uint32_t t = 1000; t < 1200; ++t)
        if (down.Poll(-1, t).stepped) steps.push_back({t - 1000, down.Value()});
    const std::vector<std::pair<uint32_t, int32_t>> expected{{0, 7}, {20, 5}, {39, 3}, {57, 1}};
    EXPECT_EQ(steps, expected);
}

TEST(SpinnerPress, ChangingHalvesRestartsTheDelayAndOutsideNothingHappens) {
    CSpinnerPress press(0, 1, 0, 0);
    for (uint32_t t = 0; t <= 39; ++t) press.Poll(1, t);  // steps at 0, 20, 39
    EXPECT_EQ(press.Value(), 3);
    // Delay has already been shortened for the step after next: the step due at 57 still waits 18
    // ticks from 39, and 17 applies after it.
    EXPECT_EQ(press.Delay(), 17);
    for (uint32_t t = 40; t < 100; ++t) EXPECT_FALSE(press.Poll(0, t).stepped);
    auto pass = press.Poll(-1, 100);
    EXPECT_TRUE(pass.halfChanged);
    EXPECT_TRUE(pass.stepped) << "a step is due at once in the new half";
    EXPECT_EQ(press.Value(), 2);
    // The new half starts again at 20, so the next step is due at 120, not 119, while Delay
    // already reads 19.
    EXPECT_EQ(press.Delay(), 19);
    EXPECT_FALSE(press.Poll(-1, 119).stepped);
    EXPECT_TRUE(press.Poll(-1, 120).stepped);
    // Delay never drops below one tick.
    CSpinnerPress fast(0, 1, 0, 0);
    uint32_t t = 0;
    // Forty steps are more than the 19 reductions that take the delay from 20 to 1, so the floor
    // is reached. The time is not advanced after a step, and a delay of 0 would allow several
    // steps in one tick.
    for (int i = 0; i < 40; ++i) {
        while (!fast.Poll(1, t).stepped) ++t;
    }
    EXPECT_EQ(fast.Delay(), 1);
}

TEST(PeriodText, BareNumbersTakeTheDefaultUnit) {
    ProgramResourceChain chain;
    struct Case {
        const char* text;
        int units;
        bool ok;
        int32_t seconds;
    } cases[] = {
        {"3", 2, true, 259200},    // days
        {"3", 0, true, 10800},     // hours
        {"2", 1, true, 1209600},   // weeks
        {"5", 3, true, 300},       // minutes
        {"5", 4, true, 5},         // seconds
        {"3", 9, true, 10800},     // a unit the table lacks counts as hours
        {"3", -1, true, 10800},
        {"", 2, true, 0},
        {"99999999999", 4, false, 0},
        {"1000000", 1, false, 0},  // a million weeks does not fit
        {"1:30", 2, true, 5400},
        {"zz", 2, false, 0},
    };
    for (const Case& c : cases) {
        // The odd starting value proves that a success writes the result, even the 0 for empty
        // text. On failure the output is not checked. A text with its own form ignores the default
        // unit: "1:30" is 5400 seconds although the unit is days.
        int32_t s = -7;
        EXPECT_EQ(PeriodTextToSeconds(c.text, int32_t(strlen(c.text)), c.units, &s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s, c.seconds) << c.text;
        }
    }
    EXPECT_EQ(PeriodUnitSeconds(4), 1);
}

// Counts characters in place of measuring pixels, so the expected form can be found by counting.
// The limit is inclusive, and context must point to a size_t.
bool FitsIn(const std::string& text, void* context) { return text.size() <= *static_cast<size_t*>(context); }

TEST(PeriodText, LongestFormThatFits) {
    ProgramResourceChain chain;  // the unit words
    // 90000 is 86400 + 3600, one day and one hour. Without a fitting function the length is not
    // limited.
    EXPECT_EQ(PeriodDisplayText(90000, 0x6, nullptr, nullptr), "1 day 1 hour");
    EXPECT_EQ(PeriodDisplayText(259200, 0x1F, nullptr, nullptr), "3 days");
    EXPECT_EQ(PeriodDisplayText(0, 0x1F, nullptr, nullptr), "");
    size_t room = 100;
    EXPECT_EQ(PeriodDisplayText(9000, 0x1F, FitsIn, &room), "2 hours 30 minutes");
    // The full form has 18 characters and is too long for 12, while the shortened one has 11.
    room = 12;
    std::string shorter = PeriodDisplayText(9000, 0x1F, FitsIn, &room);
    EXPECT_EQ(shorter, "2 h 30 mins");
    // The clock form has 8 characters and does not fit in 3 either, so it is the last resort,
    // returned whatever the room.
    room = 3;
    EXPECT_EQ(PeriodDisplayText(9000, 0x1F, FitsIn, &room), "02:30:00");
}

TEST(GaugeParts, FillAndMovingBlock) {
    RECT r{10, 5, 112, 20};  // 102 pixels: a content 101 wide grown by one
    int32_t max = 100;
    // Half of 102 pixels is 51, so the fill runs from 10 to 61 and the empty part starts where it
    // ends.
    GaugeParts p = CalcGaugeParts(r, 50, 0, &max);
    ASSERT_TRUE(p.filled);
    EXPECT_EQ(p.fill.right - p.fill.left, 51);
    ASSERT_EQ(p.emptyCount, 1);
    EXPECT_EQ(p.empty[0].left, 61);
    EXPECT_FALSE(CalcGaugeParts(r, 0, 0, &max).filled);
    EXPECT_EQ(CalcGaugeParts(r, 500, 0, &max).fill.right, 112) << "held at Max";
    EXPECT_EQ(CalcGaugeParts(r, 500, 0, &max).emptyCount, 0);

    max = 5;  // not above Min: becomes Min + 100
    // The maximum is passed by pointer because the call corrects it in place. With Min 10 and the
    // new Max 110, value 60 is again halfway, hence the same 51 pixels.
    p = CalcGaugeParts(r, 60, 10, &max);
    EXPECT_EQ(max, 110);
    EXPECT_EQ(p.fill.right - p.fill.left, 51);
    max = INT32_MIN;
    CalcGaugeParts(r, 0, INT32_MAX, &max);
    EXPECT_EQ(max, INT32_MAX) << "the corrected maximum does not overflow";

    // No upper limit: an 8-pixel block moving 8 pixels per unit.
    max = 0;
    // The left edge is 10 + 1 x 8 = 18, and the block leaves an empty part on each side. A Max of
    // 0 with Min 0 selects this form and is not corrected to 100.
    p = CalcGaugeParts(r, 1, 0, &max);
    ASSERT_TRUE(p.filled);
    EXPECT_EQ(p.fill.left, 18);
    EXPECT_EQ(p.fill.right, 26);
    EXPECT_EQ(p.emptyCount, 2);
    EXPECT_EQ(CalcGaugeParts(r, 2, 0, &max).fill.left, 26);
    EXPECT_FALSE(CalcGaugeParts(r, 0, 0, &max).filled) << "a block at the left edge shows nothing";
    // The block can travel the width less its own 8 pixels. At 8 or less there is no distance to
    // take a remainder by, so nothing may be drawn.
    for (LONG width : {0, 1, 5, 8}) {
        RECT narrow{0, 0, width, 10};
        for (int32_t v : {1, 3, 1000})
            EXPECT_FALSE(CalcGaugeParts(narrow, v, 0, &max).filled) << "width " << width << " value " << v;
    }
    RECT nine{0, 0, 9, 10};
    EXPECT_FALSE(CalcGaugeParts(nine, 1, 0, &max).filled) << "(1 x 8) mod 1 is 0";
}

TEST(CalendarGrid, FirstCellFollowsTheWeekday) {
    CalendarMonthGrid g;
    // February 2004 starts on a Sunday: its 1st in cell 1010.
    LayoutCalendarMonth(2004, 2, 14, 2004, 2, 20, &g);
    EXPECT_EQ(g.firstCell, 1010);
    EXPECT_EQ(g.lastCell, 1038);
    EXPECT_EQ(g.Cell(1038).day, 29);
    EXPECT_TRUE(g.Cell(1039).outside);
    EXPECT_EQ(g.Cell(1039).day, 1);
    EXPECT_TRUE(g.Cell(1023).selected);
    EXPECT_EQ(g.Cell(1023).day, 14);
    EXPECT_TRUE(g.Cell(1029).today);
    int todays = 0, selected = 0;
    for (const CalendarCell& c : g.cells) {
        todays += c.today;
        selected += c.selected;
    }
    EXPECT_EQ(todays, 1);
    EXPECT_EQ(selected, 1);

    // May 2004 starts on a Saturday: 1st in cell 1016, last days in the sixth row.
    LayoutCalendarMonth(2004, 5, 31, 2004, 2, 20, &g);
    // Six days of April come first, so the 1st is in 1010 + 6 and the 31st in 1016 + 30. The sixth
    // row begins at 1010 + 35 = 1045.
    EXPECT_EQ(g.firstCell, 1016);
    EXPECT_EQ(g.lastCell, 1046);
    EXPECT_EQ(g.Cell(1046).day, 31);
    EXPECT_GE(g.lastCell, 1045) << "the sixth row is used";
    EXPECT_EQ(g.Cell(1010).day, 25);  // 25-30 April
    EXPECT_TRUE(g.Cell(1010).outside);
    EXPECT_EQ(g.Cell(1015).day, 30);
    EXPECT_FALSE(g.Cell(1016).outside);
    EXPECT_TRUE(g.Cell(1046).selected);
    // The grid is reused from February, so laying out a month must also clear the flags of the
    // previous one.
    for (const CalendarCell& c : g.cells) EXPECT_FALSE(c.today) << "today is in another month";

    int16_t y, m;
    // A cell before firstCell belongs to the previous month and one after lastCell to the next.
    // Year and month are packed into one number to be compared together.
    CalendarCellMonth(g, 1010, &y, &m);
    EXPECT_EQ(y * 100 + m, 200404);
    CalendarCellMonth(g, 1047, &y, &m);
    EXPECT_EQ(y * 100 + m, 200406);
    LayoutCalendarMonth(2005, 1, 1, 0, 0, 0, &g);  // starts on a Saturday, December before it
    // The previous month of January also takes the year back. Six leading cells ending at 31
    // December make the first one the 26th.
    CalendarCellMonth(g, 1010, &y, &m);
    EXPECT_EQ(y * 100 + m, 200412);
    EXPECT_EQ(g.Cell(1010).day, 26);
}

TEST(DateDrag, DayStepsPerThreePixelsAndSidewaysReturns) {
    const uint32_t start = Seconds(2004, 3, 10, 12, 0);
    CDateDrag drag(start, 86400, false, kTQAbsoluteTime);
    uint32_t v = 0;
    // Move only proposes a value, and Accept makes it the current one. The offset from the start
    // is divided by 3 and truncated towards zero, so 10 gives 3 steps and -4 gives -1. Move
    // returns false when the step count has not changed.
    ASSERT_TRUE(drag.Move(0, 10, &v));
    drag.Accept();
    EXPECT_EQ(v, Seconds(2004, 3, 13, 12, 0)) << "10 pixels down: 3 days later";
    EXPECT_FALSE(drag.Move(2, 11, &v)) << "still 3 steps";
    ASSERT_TRUE(drag.Move(0, -4, &v));
    drag.Accept();
    EXPECT_EQ(v, Seconds(2004, 3, 9, 12, 0));
    // Sideways distance wins over the vertical offset, which is still -4 here.
    ASSERT_TRUE(drag.Move(31, -4, &v));
    drag.Accept();
    EXPECT_EQ(v, start) << "more than 30 pixels sideways";
    // Returning to the start value does not undo the record that the drag changed something.
    EXPECT_TRUE(drag.Changed());
}

TEST(DateDrag, TimeStepsSnapToQuarterHours) {
    const uint32_t start = Seconds(2004, 3, 10, 9, 7);
    uint32_t v = 0;
    {
        CDateDrag drag(start, 900, true, kTQAbsoluteTime);
        // The first step goes to the next quarter hour in the direction of the drag, not a full 15
        // minutes on: 9:07 becomes 9:15, and later steps add whole quarters.
        ASSERT_TRUE(drag.Move(0, 3, &v));
        drag.Accept();
        EXPECT_EQ(v, Seconds(2004, 3, 10, 9, 15));
        ASSERT_TRUE(drag.Move(0, 6, &v));
        drag.Accept();
        EXPECT_EQ(v, Seconds(2004, 3, 10, 9, 30));
        ASSERT_TRUE(drag.Move(0, 0, &v));
        drag.Accept();
        EXPECT_EQ(v, start) << "back to the start re-arms the snap";
        ASSERT_TRUE(drag.Move(0, -3, &v));
        drag.Accept();
        EXPECT_EQ(v, Seconds(2004, 3, 10, 9, 0));
    }
    {
        // A fresh drag tests the other direction from an unsnapped start. One step up goes back to
        // 9:00, and three steps are that plus two whole quarters, 8:30.
        CDateDrag drag(start, 900, true, kTQAbsoluteTime);
        ASSERT_TRUE(drag.Move(0, -3, &v));
        drag.Accept();
        EXPECT_EQ(v, Seconds(2004, 3, 10, 9, 0));
        ASSERT_TRUE(drag.Move(0, -9, &v));
        drag.Accept();
        EXPECT_EQ(v, Seconds(2004, 3, 10, 8, 30));
    }
}

TEST(DateDrag, ARefusedStepKeepsTheLastAcceptedValue) {
    // Six pixels are two days and land exactly on the last value, which is still allowed.
    const uint32_t start = kLastDateFieldValue - 2 * 86400;
    CDateDrag drag(start, 86400, false, kTQAbsoluteTime);
    uint32_t v = 0;
    ASSERT_TRUE(drag.Move(0, 6, &v));
    EXPECT_LE(v, kLastDateFieldValue);
    drag.Accept();
    // Move proposes a value beyond the limit without refusing it, so the caller has to compare it
    // and call Refuse. A day past the limit still fits in 32 bits of seconds since 1904, so the
    // comparison does not wrap.
    ASSERT_TRUE(drag.Move(0, 9, &v));
    EXPECT_GT(v, kLastDateFieldValue);
    drag.Refuse();
    EXPECT_EQ(drag.Current(), start + 2 * 86400);
    ASSERT_TRUE(drag.Move(0, 3, &v)) << "the step count stayed at the accepted one";
    drag.Accept();
    EXPECT_EQ(v, start + 86400);
}

TEST(DateDrag, TheLastDateIsTheTwentySecondOfDecember2039) {
    // Seconds gives whole minutes, so 59 is added to reach 23:59:59, the last second of that day.
    EXPECT_EQ(kLastDateFieldValue, Seconds(2039, 12, 22, 23, 59) + 59);
}

}  // namespace
