// Deleting occurrences of repeating meetings: each plan, applied to its series
// the way the server applies the field writes and splits, must leave exactly
// the occurrences the user did not delete.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "folders/calendardelete.h"
#include "foundation/calendar.h"
#include "tests/folders/calendar_times.h"

using namespace folders;

namespace {

// Each test asks PlanOccurrenceDeletes for a plan and checks what it says or does. The table test
// replays the plan through Apply on copies of the series and compares the outcome with a set
// worked out straight from the selected boxes, so the planner's own arithmetic is not reused for
// the check. Both sides list occurrences through Occurrences, which makes them comparable within
// its window of about May and June 2024. The other tests pin down the end value of a shortened
// series, the cases that yield an empty plan, and the conditions of MeetingIsSuitableForException.
constexpr uint32_t kDay = 86400;

// A moment of 2024, at 10:00 unless said.
uint32_t DeleteAt(int month, int day, int hour = 10) { return calendartest::At(2024, month, day, hour); }

// Series last an hour each; an until of 0 means the series has no end.
tMeetingInfo Series(uint32_t start, uint8_t kind, uint32_t until) {
    return calendartest::Meeting(start, 3600, kind, until);
}

// The upper bound at 1 July is what stops the loop for an endless series.
std::set<uint32_t> Occurrences(const tMeetingInfo& m) {
    std::set<uint32_t> out;
    // FirstMeetingAfter looks strictly past the given moment, so feeding back the last hit
    // advances the loop, and starting at 30 April 10:00 still catches 1 May 10:00.
    for (uint32_t o = FirstMeetingAfter(m, DeleteAt(4, 30)); o != kNoOccurrence && o < DeleteAt(7, 1);
         o = FirstMeetingAfter(m, o))
        out.insert(o);
    return out;
}

// The series as the server leaves them after the plan.
std::map<int16_t, std::set<uint32_t>> Apply(std::map<int16_t, tMeetingInfo> items,
                                            const std::vector<tOccurrenceDelete>& plan) {
    // Splits are collected and applied to the listed occurrences at the end, since a gap inside a
    // series cannot be expressed by changing its start or end.
    std::map<int16_t, std::vector<std::pair<uint32_t, uint32_t>>> cuts;
    std::set<int16_t> gone;
    for (const tOccurrenceDelete& d : plan) {
        switch (d.kind) {
            case kDeleteItem: gone.insert(d.row); break;
            // The items came in by value, so these writes leave the caller's table as it was for
            // the next case.
            case kEndSeriesBefore: items[d.row].repeatUntil = d.value; break;
            case kStartSeriesAt: items[d.row].start = d.value; break;
            case kSplitSeries: cuts[d.row].push_back({d.value, d.kept}); break;
        }
    }
    std::map<int16_t, std::set<uint32_t>> out;
    for (const auto& [row, m] : items) {
        if (gone.count(row)) continue;
        for (uint32_t o : Occurrences(m)) {
            bool cut = false;
            // A cut is half-open: value is the first moment removed and kept the first moment that
            // stays. Deleting 4 to 6 May must leave 7 May 10:00 outside the range.
            for (const auto& [from, to] : cuts[row]) cut = cut || (o >= from && o < to);
            // A row gets its key with its first surviving occurrence, so a deleted item has no
            // entry at all. The expected map is filled the same way, or the two would differ by an
            // empty set.
            if (!cut) out[row].insert(o);
        }
    }
    return out;
}

TEST(CalendarDelete, PlansLeaveExactlyTheOccurrencesNotDeleted) {
    // Row 0 ends at midnight of 10 May, yet its 10:00 occurrence on that day still belongs to the
    // series.
    const std::map<int16_t, tMeetingInfo> items = {
        {0, Series(DeleteAt(5, 1), kRepeatDaily, DeleteAt(5, 10, 0))},    // 1-10 May
        {1, Series(DeleteAt(5, 2), kRepeatWeekly, 0)},              // Thursdays, for ever
        {2, Series(DeleteAt(5, 3), kRepeatNone, 0)},                // once
    };
    // The kinds are listed in the order the plan must have, which is by row and not by selection:
    // the last case selects row 1 first but expects row 0's split before row 1's new start.
    struct Case {
        const char* what;
        tRepeatChoice choice;
        std::vector<tSelectedOccurrence> boxes;
        std::vector<tOccurrenceDeleteKind> kinds;
    } cases[] = {
        {"the first occurrence moves the start", kRepeatCurrent, {{0, DeleteAt(5, 1)}}, {kStartSeriesAt}},
        {"the last occurrence ends the series the day before", kRepeatCurrent, {{0, DeleteAt(5, 10)}}, {kEndSeriesBefore}},
        {"three days in a row make one split", kRepeatCurrent, {{0, DeleteAt(5, 6)}, {0, DeleteAt(5, 4)}, {0, DeleteAt(5, 5)}},
         {kSplitSeries}},
        {"days apart make a split each", kRepeatCurrent, {{0, DeleteAt(5, 4)}, {0, DeleteAt(5, 6)}},
         {kSplitSeries, kSplitSeries}},
        {"the first two days", kRepeatCurrent, {{0, DeleteAt(5, 1)}, {0, DeleteAt(5, 2)}}, {kStartSeriesAt}},
        {"future from the first deletes the item", kRepeatFuture, {{0, DeleteAt(5, 1)}}, {kDeleteItem}},
        {"future from the middle", kRepeatFuture, {{0, DeleteAt(5, 6)}}, {kEndSeriesBefore}},
        {"an endless weekly series", kRepeatCurrent, {{1, DeleteAt(5, 16)}}, {kSplitSeries}},
        {"a single event", kRepeatCurrent, {{2, DeleteAt(5, 3)}}, {kDeleteItem}},
        {"two items at once", kRepeatCurrent, {{1, DeleteAt(5, 2)}, {0, DeleteAt(5, 3)}, {2, DeleteAt(5, 3)}},
         {kSplitSeries, kStartSeriesAt, kDeleteItem}},
    };
    const auto lookup = [&](int16_t row, tMeetingInfo* m) {
        auto it = items.find(row);
        if (it == items.end()) return false;
        *m = it->second;
        return true;
    };
    for (const Case& c : cases) {
        std::vector<tOccurrenceDelete> plan;
        ASSERT_TRUE(PlanOccurrenceDeletes(c.boxes, c.choice, lookup, kTQNoTimeZone, &plan)) << c.what;
        // A fatal check, because the next loop indexes kinds by the plan's size.
        ASSERT_EQ(plan.size(), c.kinds.size()) << c.what;
        for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].kind, c.kinds[i]) << c.what << " " << i;
        // What should be left: every occurrence except the selected ones
        // ("Current") or except them and all later ones ("Future").
        std::map<int16_t, std::set<uint32_t>> expected;
        // Worked out from the untouched items. For "Future" from 6 May, row 0 keeps 1 to 5 May,
        // while rows 1 and 2 keep everything because later occurrences count as deleted in the
        // selected row alone.
        for (const auto& [row, m] : items) {
            for (uint32_t o : Occurrences(m)) {
                bool deleted = false;
                for (const tSelectedOccurrence& b : c.boxes)
                    if (b.row == row && (o == b.occurrence || (c.choice == kRepeatFuture && o > b.occurrence)))
                        deleted = true;
                if (!deleted) expected[row].insert(o);
            }
        }
        EXPECT_EQ(Apply(items, plan), expected) << c.what;
    }
}

// A late start of 23:00 shows that the end must carry the time of day: 8 May 23:00 less one day is
// 7 May 23:00.
TEST(CalendarDelete, EndOfSeriesKeepsTheWholeDayBefore) {
    std::vector<tOccurrenceDelete> plan;
    const tMeetingInfo daily = Series(DeleteAt(5, 1, 23), kRepeatDaily, 0);
    ASSERT_TRUE(PlanOccurrenceDeletes({{0, DeleteAt(5, 8, 23)}}, kRepeatFuture,
                                      [&](int16_t, tMeetingInfo* m) {
                                          *m = daily;
                                          return true;
                                      },
                                      kTQNoTimeZone, &plan));
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].kind, kEndSeriesBefore);
    EXPECT_EQ(plan[0].value, DeleteAt(5, 7, 23));
    tMeetingInfo ended = daily;
    ended.repeatUntil = plan[0].value;
    // The end is inclusive: the occurrence at exactly repeatUntil is still found, and the one on 8
    // May is gone.
    EXPECT_EQ(FirstMeetingAfter(ended, DeleteAt(5, 6, 23)), DeleteAt(5, 7, 23));
    EXPECT_EQ(FirstMeetingAfter(ended, DeleteAt(5, 7, 23)), kNoOccurrence);
}

TEST(CalendarDelete, NothingPlannedForAMissingRowOrAnotherChoice) {
    // The plan starts with a dummy entry, so finding it empty proves that the call cleared it.
    std::vector<tOccurrenceDelete> plan = {tOccurrenceDelete{}};
    const auto none = [](int16_t, tMeetingInfo*) { return false; };
    EXPECT_FALSE(PlanOccurrenceDeletes({{4, DeleteAt(5, 1)}}, kRepeatCurrent, none, kTQNoTimeZone, &plan));
    EXPECT_TRUE(plan.empty());
    plan = {tOccurrenceDelete{}};
    // With this choice the call succeeds although the lookup knows no row, unlike the failure
    // above.
    EXPECT_TRUE(PlanOccurrenceDeletes({{4, DeleteAt(5, 1)}}, kRepeatAll, none, kTQNoTimeZone, &plan));
    EXPECT_TRUE(plan.empty());
}

// The four unsuitable rows each change one value of the first row: the version below 6129, the
// status without 0x08, the access without 0x20, or no repeat. The last row shows that a higher
// version and additional bits do no harm.
TEST(CalendarDelete, WhichMeetingsAreAskedAbout) {
    struct Case {
        int32_t version;
        uint16_t status;
        uint32_t access;
        int repeats;
        bool suitable;
    } cases[] = {
        {6129, 0x08, 0x20, 1, true},  {6128, 0x08, 0x20, 1, false}, {6129, 0x00, 0x20, 1, false},
        {6129, 0x08, 0x08, 1, false}, {6129, 0x08, 0x20, 0, false}, {7000, 0x88, 0xFF, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingIsSuitableForException(c.version, c.status, c.access, c.repeats), c.suitable)
            << c.version << " " << c.status << " " << c.access << " " << c.repeats;
}

}  // namespace
