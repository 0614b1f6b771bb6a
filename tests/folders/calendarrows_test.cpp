// Calendar rows as the test peer serves them, read the way the folder reads
// its rows, and laid out over a month by the meeting sorter: multi-day pieces,
// month ends, alternating weeks that overlap, free time, tasks and items that
// are not scheduled.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "folders/calendaritem.h"
#include "folders/recurrence.h"
#include "foundation/calendar.h"
#include "tests/client/list_test_support.h"
#include "tests/folders/calendar_times.h"
#include "tests/peer/peer_calendar.h"

using namespace folders;

namespace {

using calendartest::At;
using calendartest::Words;
using listtest::FatItem;

class CalendarRows : public listtest::ListFixture {
protected:
    // The meeting of each row, as the folder reads it.
    std::vector<tMeetingInfo> Meetings(const std::vector<std::string>& lines) {
        std::vector<peer::WorldEvent> events;
        for (const std::string& line : lines) {
            std::string why;
            EXPECT_TRUE(peer::ParseEventLine(Words(line), &events, &why)) << line << ": " << why;
        }
        std::vector<tMeetingInfo> out;
        for (size_t i = 0; i < events.size(); ++i) {
            const tMLItem item = FatItem(peer::EventEntry(events[i]), peer::EventFields(events[i]),
                                         static_cast<int16_t>(i));
            tMeetingInfo m;
            EXPECT_EQ(GetMeetingInfo(item, &m, listtest::kServerVersion), events[i].start);
            out.push_back(m);
        }
        return out;
    }
};

TEST_F(CalendarRows, TheRowsCarryTheMeetingsFields) {
    const std::vector<tMeetingInfo> m = Meetings({
        "calendar=C title=Weekly start=202612081000 minutes=90 repeat=2 until=20270131 busy=3 colour=0x00C08040",
        "calendar=C title=Task start=202612150900 minutes=480 task=1 status=1 priority=1",
        "calendar=C title=Note start=202612150900 task=-1",
        "calendar=C title=Zoned start=202612150900 zone=0x00020104",
    });
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].start, At(2026, 12, 8, 10));
    EXPECT_EQ(m[0].duration, 5400u);
    EXPECT_EQ(m[0].repeatKind, kRepeatWeekly);
    EXPECT_EQ(m[0].repeatUntil, At(2027, 1, 31));
    EXPECT_EQ(m[0].busyKind, 3);
    EXPECT_EQ(m[0].colour, 0x00C08040u);
    EXPECT_EQ(m[0].isTask, 0);
    EXPECT_EQ(m[0].notScheduled, 0);
    EXPECT_EQ(m[1].isTask, 1);
    EXPECT_EQ(m[1].taskStatus, 1);
    EXPECT_EQ(kPrioMap[(m[1].itemFlags >> 5) & 7], 1);
    EXPECT_EQ(m[2].notScheduled, 1);
    EXPECT_EQ(m[3].timeZone, 0x00020104);
}

TEST_F(CalendarRows, AMonthOfTheTeamCalendar) {
    const std::vector<tMeetingInfo> meetings = Meetings({
        "calendar=C title=Offsite start=202612160900 minutes=3360",
        "calendar=C title=Team start=202601061000 minutes=60 repeat=2",
        "calendar=C title=Design start=202601061030 minutes=60 repeat=7",
        "calendar=C title=Lunch start=202601011230 minutes=45 repeat=1 busy=10",
        "calendar=C title=Close start=202601311600 minutes=90 repeat=3",
    });
    uint32_t from = 0, to = 0;
    ASSERT_EQ(CalculateTimeBracket(At(2026, 12, 10), 158, &from, &to, 1), 1);
    ASSERT_EQ(from, At(2026, 11, 29));
    CMeetingSorter sorter(from, to, At(2026, 12, 10, 8), 0, kTQNoTimeZone, kTQNoTimeZone, 21);
    for (size_t i = 0; i < meetings.size(); ++i) sorter.AddMeetingEvent(meetings[i], static_cast<int16_t>(i));
    sorter.CalcMeetings();
    int32_t count = 0;
    const tCalcdMeeting* e = sorter.GetElements(&count);
    std::map<int, std::vector<tCalcdMeeting>> byItem;
    for (int32_t i = 0; i < count; ++i) byItem[e[i].itemIndex].push_back(e[i]);

    // The offsite, Wednesday to Friday: three pieces, 9:00 to midnight, a whole
    // day, midnight to 17:00.
    const std::vector<tCalcdMeeting>& offsite = byItem[0];
    ASSERT_EQ(offsite.size(), 3u);
    EXPECT_EQ(offsite[0].start, At(2026, 12, 16, 9));
    EXPECT_EQ(offsite[0].duration, 15u * 3600);
    EXPECT_EQ(offsite[1].start, At(2026, 12, 17));
    EXPECT_EQ(offsite[1].duration, 86400u);
    EXPECT_EQ(offsite[2].duration, 17u * 3600);
    EXPECT_EQ(offsite[2].continued, 1);
    EXPECT_EQ(offsite[2].occurrenceStart, At(2026, 12, 16, 9));

    // Six Tuesdays in the grid; the alternate-week review falls on three of
    // them and overlaps the meeting there.
    const std::vector<tCalcdMeeting>& team = byItem[1];
    const std::vector<tCalcdMeeting>& design = byItem[2];
    ASSERT_EQ(team.size(), 6u);
    ASSERT_EQ(design.size(), 3u);
    EXPECT_EQ(design[0].start, At(2026, 12, 8, 10, 30));
    EXPECT_EQ(design[1].start, At(2026, 12, 22, 10, 30));
    EXPECT_EQ(design[2].start, At(2027, 1, 5, 10, 30));
    for (const tCalcdMeeting& d : design) EXPECT_EQ(d.conflict, kConflictOverlaps);
    for (const tCalcdMeeting& t : team) {
        const bool reviewed = t.start == At(2026, 12, 8, 10) || t.start == At(2026, 12, 22, 10) ||
                              t.start == At(2027, 1, 5, 10);
        EXPECT_EQ(t.conflict, reviewed ? kConflictOverlapped : 0) << t.start;
    }

    // Lunch every day of the six weeks, never in conflict: it blocks no time.
    EXPECT_EQ(byItem[3].size(), 42u);
    for (const tCalcdMeeting& l : byItem[3]) EXPECT_EQ(l.conflict, 0);

    // The month-end close on the last day of each month in the grid.
    const std::vector<tCalcdMeeting>& close = byItem[4];
    ASSERT_EQ(close.size(), 2u);
    EXPECT_EQ(close[0].start, At(2026, 11, 30, 16));
    EXPECT_EQ(close[1].start, At(2026, 12, 31, 16));
}

// The icons beside an event box's subject, from the row as the server sends
// it: who owns it and whether it was read or answered, its zone against the
// display zone, its repeats and field 1008.
TEST_F(CalendarRows, EventBoxIconsFollowOwnerReadStateZoneRepeatsAndFlag) {
    constexpr TQTimeZone kBerlin = 0x00020104, kLondon = 0x00010100;
    const struct Case {
        const char* what;
        const char* line;
        uint16_t status;  // added to the row's own status
        bool flagged;     // field 1008 set
        TQTimeZone stored, display;
        int16_t status_icon, zone, repeats;
    } cases[] = {
        {"own, no task field", "task=-1 own=1", 0, false, 0, 0, kIconOwnItem, 0, 0},
        {"own with a task field", "task=0 own=1", 0, false, 0, 0, 0, 0, 0},
        {"own but answered", "task=-1 own=1", kStatusAnswered, false, 0, 0, 0, 0, 0},
        {"unread, someone else's", "task=0", folders::kStatusUnread, false, 0, 0, kIconUnread, 0, 0},
        {"unread but own", "task=0 own=1", folders::kStatusUnread, false, 0, 0, 0, 0, 0},
        {"its own zone is not the display zone", "zone=0x00020104", 0, false, kBerlin, kLondon, 0,
         kIconOtherZone, 0},
        {"its own zone is the display zone", "zone=0x00020104", 0, false, kLondon, kBerlin, 0, 0, 0},
        {"no zone: the stored zone, shown elsewhere", "task=0", 0, false, kBerlin, kLondon, 0, kIconOtherZone, 0},
        {"no zone: the stored zone, shown there", "task=0", 0, false, kBerlin, kBerlin, 0, 0, 0},
        {"repeating daily", "repeat=1", 0, false, 0, 0, 0, 0, kIconRepeats},
        {"flagged", "task=0", 0, true, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<peer::WorldEvent> events;
        std::string why;
        ASSERT_TRUE(peer::ParseEventLine(Words(std::string("calendar=C title=T start=202612160900 ") + c.line),
                                         &events, &why))
            << c.what << ": " << why;
        peer::ListEntry entry = peer::EventEntry(events[0]);
        entry.status |= c.status;
        std::vector<peer::FieldRecord> fields = peer::EventFields(events[0]);
        if (c.flagged) fields.push_back(peer::LongField(1008, 1));
        const tMLItem item = FatItem(entry, fields);
        const tEventBoxIcons icons = EventBoxIcons(item, kFormatOneLine, c.stored, c.display);
        EXPECT_EQ(icons.status, c.status_icon) << c.what;
        EXPECT_EQ(icons.zone, c.zone) << c.what;
        EXPECT_EQ(icons.repeats, c.repeats) << c.what;
        EXPECT_EQ(icons.flagged, c.flagged ? kIconFlagged : 0) << c.what;
        // The item's own icon in the one- and two-line formats, not in the
        // compact one.
        EXPECT_NE(icons.own, 0) << c.what;
        EXPECT_EQ(EventBoxIcons(item, kFormatTwoLines, c.stored, c.display).own, icons.own) << c.what;
        EXPECT_EQ(EventBoxIcons(item, kFormatCompact, c.stored, c.display).own, 0) << c.what;
    }
}

TEST(CalendarRowsParsing, BadEventLinesAreRefused) {
    const char* const bad[] = {
        "title=NoCalendar start=202612140900",
        "calendar=C title=NoStart",
        "calendar=C start=202602290900",
        "calendar=C start=202613010900",
        "calendar=C start=2026121409",
        "calendar=C start=202612140900 repeat=11",
        "calendar=C start=202612140900 priority=8",
        "calendar=C start=202612140900 colour",
    };
    for (const char* line : bad) {
        std::vector<peer::WorldEvent> events;
        std::string why;
        EXPECT_FALSE(peer::ParseEventLine(Words(line), &events, &why)) << line;
        EXPECT_FALSE(why.empty()) << line;
        EXPECT_TRUE(events.empty()) << line;
    }
}

}  // namespace
