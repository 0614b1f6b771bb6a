// Dropping calendar items on other days and times: where a drop next to an
// event lands, how each kind of item moves (by whole days or to the minute,
// tasks by their day, completed tasks by their completion time), what moves
// with a repeating series, and what the pane does with a drop of its own
// event boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folders/calendardrop.h"
#include "tests/folders/calendar_times.h"

using namespace folders;
using calendartest::At;

namespace {

// Checks the calculations behind a calendar drop without opening a pane. TimeNextToEvent turns an
// event, a dragged item's length and a side into a start time, or 0 when that start would fall on
// another day. PlanCalendarDrop takes a filled tCalendarDropInput and answers with a kind, plus a
// new time and series end where the kind calls for them. The last test covers CCalendarParcel,
// which holds the dragged rows with their positions.
TEST(CalendarDrop, NextToAnEventTheItemEndsWhereItStartsOrStartsWhereItEndsWithinItsDay) {
    const uint32_t nine = At(2026, 12, 16, 9);
    // Above: a 30-minute item ends at 9:00.
    EXPECT_EQ(TimeNextToEvent(nine, 3600, 1800, true), At(2026, 12, 16, 8, 30));
    // Below: it starts when the hour-long event ends.
    EXPECT_EQ(TimeNextToEvent(nine, 3600, 1800, false), At(2026, 12, 16, 10));
    // Crossing midnight either way gives no time: the day's free slot is taken.
    EXPECT_EQ(TimeNextToEvent(At(2026, 12, 16, 23), 3600, 1800, false), 0u);
    // 0:30 less an hour is 23:30 of the day before, hence no time.
    EXPECT_EQ(TimeNextToEvent(At(2026, 12, 16, 0, 30), 3600, 3600, true), 0u);
    // The start alone has to stay within the day: this item begins at 23:59 and runs on past
    // midnight.
    EXPECT_EQ(TimeNextToEvent(At(2026, 12, 16, 22, 59), 3600, 1800, false), At(2026, 12, 16, 23, 59));
}

TEST(CalendarDrop, EachKindOfItemMovesAsItsKindAsks) {
    const uint32_t tue10 = At(2026, 12, 15, 10);
    struct Case {
        const char* what;
        tCalendarDropInput in;
        tCalendarDropKind kind;
        uint32_t value;
        uint32_t until;
    };
    // The common starting point is the user's own item, grabbed at its start; each case then sets
    // just the fields it is about.
    auto event = [&](uint32_t start) {
        tCalendarDropInput in;
        in.start = start;
        in.ownItem = true;
        in.dragStart = start;
        return in;
    };
    std::vector<Case> cases;
    {
        tCalendarDropInput in = event(tue10);
        // The 9:00 counts for nothing here: the shift is two whole days, from the 15th to the
        // 17th, and 10:00 stays.
        in.dropTime = At(2026, 12, 17, 9);
        in.wholeBoxDrop = true;
        cases.push_back({"onto a whole day: by whole days, keeping the time", in, kDropNewStart, At(2026, 12, 17, 10), 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        in.dropTime = At(2026, 12, 17, 11, 30);
        cases.push_back({"next to an event: to the minute", in, kDropNewStart, At(2026, 12, 17, 11, 30), 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        in.spansDays = true;
        // Three days on, still at 10:00, because the drop is on a different day than the drag
        // began.
        in.dropTime = At(2026, 12, 18, 14);
        cases.push_back({"a two-day event next to an event of another day: whole days", in, kDropNewStart,
                         At(2026, 12, 18, 10), 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        in.spansDays = true;
        // On the day the drag began the shift is exact, here four hours.
        in.dropTime = At(2026, 12, 15, 14);
        cases.push_back({"a two-day event within its own first day: to the minute", in, kDropNewStart,
                         At(2026, 12, 15, 14), 0});
    }
    {
        tCalendarDropInput in = event(At(2026, 12, 15));
        in.wholeDays = true;
        in.spansDays = true;
        // The shift is measured from the grabbed day, not from the start: the 16th to the 20th is
        // four days, so the start goes from the 15th to the 19th.
        in.dragStart = At(2026, 12, 16);  // dragged by its second day
        in.dropTime = At(2026, 12, 20, 9);
        in.wholeBoxDrop = true;
        cases.push_back({"an event of whole days stays at midnight", in, kDropNewStart, At(2026, 12, 19), 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        // The end of the series shifts by the same two days as the start, from the 31st to the
        // 29th.
        in.repeatUntil = At(2026, 12, 31);
        in.dropTime = At(2026, 12, 13, 9);
        in.wholeBoxDrop = true;
        cases.push_back({"a series moved back two days ends two days earlier", in, kDropNewStart, At(2026, 12, 13, 10),
                         At(2026, 12, 29)});
    }
    {
        tCalendarDropInput in = event(tue10);
        in.taskLike = true;
        in.dropTime = At(2026, 12, 20, 16);
        cases.push_back({"an open task keeps its time of day on the new day", in, kDropNewStart, At(2026, 12, 20, 10), 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        in.taskLike = true;
        in.completedTask = true;
        // Taken as it is, with no shift from the old start.
        in.dropTime = At(2026, 12, 20, 16);
        cases.push_back({"a completed task takes the drop time as its completion", in, kDropCompletedTime,
                         At(2026, 12, 20, 16), 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        in.ownItem = false;
        in.dropTime = At(2026, 12, 17, 9);
        cases.push_back({"another user's meeting is refused", in, kDropRefused, 0, 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        in.ownItem = false;
        // The same foreign item as in the case before is refused when this field keeps its
        // default; with it off, the item moves by whole days and keeps 10:00.
        in.hasTaskField = false;
        in.taskLike = true;
        in.dropTime = At(2026, 12, 17, 9);
        cases.push_back({"another user's item without a task field moves", in, kDropNewStart, At(2026, 12, 17, 10), 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        in.dropTime = tue10;
        cases.push_back({"dropped where it was: no change", in, kDropUnchanged, 0, 0});
    }
    {
        tCalendarDropInput in = event(tue10);
        // Without a calendar as the source, the drag start gives no shift, even though the drop is
        // on another day.
        in.fromCalendar = false;
        in.dropTime = At(2026, 12, 17, 9);
        cases.push_back({"from a view that is no calendar: no shift", in, kDropUnchanged, 0, 0});
    }
    for (const Case& c : cases) {
        // No time zone on either side, so the expected values are plain wall-clock times.
        const tCalendarDropResult out = PlanCalendarDrop(c.in, kTQNoTimeZone, kTQNoTimeZone);
        EXPECT_EQ(out.kind, c.kind) << c.what;
        // Value and series end are compared just for the kinds that carry them; the zeros in the
        // refused and unchanged rows are placeholders.
        if (c.kind == kDropNewStart || c.kind == kDropCompletedTime) EXPECT_EQ(out.value, c.value) << c.what;
        if (c.kind == kDropNewStart) EXPECT_EQ(out.repeatUntil, c.until) << c.what;
    }
}

TEST(CalendarDrop, TheParcelCarriesEachRowOnceAndNoDataForOtherPrograms) {
    CCalendarParcel parcel(nullptr);
    EXPECT_TRUE(parcel.AddRow(3, TQPoint{1, 2}));
    EXPECT_TRUE(parcel.AddRow(1, TQPoint{5, 6}));
    // A row already in the parcel is refused even at a different position, and the first position
    // stays.
    EXPECT_FALSE(parcel.AddRow(3, TQPoint{9, 9}));
    ASSERT_EQ(parcel.GetItemCount(), 2);
    EXPECT_EQ(parcel.Entries()[0].row, 3);
    EXPECT_EQ(parcel.Entries()[0].position.x, 1);
    // Index 0 exists but offers no data of the requested kind; index 2 is one past the last of the
    // two entries, which gives the other error.
    EXPECT_EQ(parcel.GetData(0, 0, 1), kParcelNoSuchKind);
    EXPECT_EQ(parcel.GetData(2, 0, 1), kParcelNoSuchItem);
    EXPECT_EQ(CCalendarParcel::Of(&parcel), &parcel);
}

}  // namespace
