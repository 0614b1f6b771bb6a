// Calendar arithmetic above the meeting timing of the client core: the decimal
// event period of the event form, the first occurrence and the next alarm in any
// zone, the time range of each calendar view, and the sorter that expands the
// meetings of a folder into the day pieces a calendar shows, orders them, marks
// overlapping busy time and finds the next free slot.
//
// All times are unsigned seconds since 1 January 1904. Repeats are worked out in
// each meeting's own zone; the pieces the sorter gives are in the display zone.
#pragma once

#include <cstdint>
#include <vector>

#include "client/meetinginfo.h"
#include "foundation/dates.h"
#include "foundation/timezones.h"

namespace folders {

// One displayed piece of one occurrence: eleven 32-bit words.
struct tCalcdMeeting {
    uint32_t start = 0;            // start of this piece (display zone)
    uint32_t duration = 0;         // at most up to the next midnight
    uint32_t dayKey = 0;           // day the piece is filed under; 0 = today
    uint32_t occurrenceStart = 0;  // start of the whole occurrence (display zone)
    int16_t itemIndex = 0;         // row in the folder's data source, -1 for a synthetic entry
    int16_t priority = 0;          // kPrioMap of the priority bits, + 8 for a completed task
    int32_t busyKind = 0;
    int32_t conflict = 0;          // 0 none, 1 overlapped by a later entry, 3 overlaps an earlier one
    int32_t continued = 0;         // continues from an earlier day or from before the range
    int32_t overdue = 0;           // a task whose due time has passed
    int32_t isTask = 0;
    int32_t notScheduled = 0;      // the item has no task field
};
static_assert(sizeof(tCalcdMeeting) == 44, "eleven 32-bit words");

inline constexpr int32_t kConflictOverlapped = 1;
inline constexpr int32_t kConflictOverlaps = 3;

// Display priority by bits 5-7 of the item's flag word.
extern const int16_t kPrioMap[8];
// A daily whole-day block: the free-slot search copies it to cover the hours
// outside the working day.
extern const tMeetingInfo kWorkDayTemplate;

// Form ids of the calendar item forms (161, 163) and view ids of the calendar
// views (158-160, 164-166).
bool IsCalendarForm(int formId);
bool IsCalendarView(int viewId);



// The occurrence after occurrence o of a munged meeting, in its own zone:
// ownDay is the day of month the month kinds keep, week the week index of the
// same-weekday kind (0 the last). kNoOccurrence when the stepping passes 2039 or
// the result would not be after o.
uint32_t NextOccurrence(const tMeetingInfo& meeting, uint32_t o, int16_t ownDay, int week);

// The first occurrence starting after t; t in zoneIn, the answer in zoneOut
// (kNoOccurrence passes unchanged).
uint32_t CalculateFirstMeetingAfterTimeInTZ(const tMeetingInfo& meeting, uint32_t t, TQTimeZone zoneIn,
                                            TQTimeZone zoneOut, int folderType);
// Whether the meeting repeats and has an occurrence after its own start.
int MeetingHasRepeats(const tMeetingInfo& meeting, TQTimeZone zone);
// When the alarm lead seconds before the next occurrence after now rings (display
// zone); a task without one rings before its due time. kNoOccurrence when none.
uint32_t CalculateTimeOfNextAlarm(uint32_t lead, const tMeetingInfo& meeting, uint32_t now, TQTimeZone storedZone,
                                  TQTimeZone displayZone, int folderType);
// The time range a view shows around t (first inclusive, last the end of the
// range); 0 for a view without a range. weekStart 1 (Sunday) .. 7.
int CalculateTimeBracket(uint32_t t, int viewId, uint32_t* first, uint32_t* last, int16_t weekStart);

// Expands meetings into day pieces over a range, then sorts them and marks
// conflicts, or finds the next free slot. One per computation.
class CMeetingSorter {
public:
    CMeetingSorter(uint32_t rangeStart, uint32_t rangeEnd, uint32_t now, int32_t todayMode, TQTimeZone storedZone,
                   TQTimeZone displayZone, int folderType);
    virtual ~CMeetingSorter() = default;

    // Adds the pieces of one item's occurrences inside the range; always 1.
    int AddMeetingEvent(const tMeetingInfo& meeting, int16_t itemIndex);
    // Sorts the entries and marks overlapping busy time.
    void CalcMeetings();
    // The first start, on the granularity, of a free stretch of `length` seconds
    // inside the range; 1 with the slot, 0 when there is none.
    int FindNextFreeTime(uint32_t* slot, uint32_t granularity, uint32_t length);
    const tCalcdMeeting* GetElements(int32_t* count) const;

    void Sort();
    void CalculateConflicts();

private:
    void AddEntry(const tCalcdMeeting& entry);
    void AddDayPieces(tCalcdMeeting entry, uint32_t start, uint32_t length);
    bool InRange(uint32_t t) const { return t >= rangeStart_ && t <= rangeEnd_; }

    std::vector<tCalcdMeeting> entries_;
    uint32_t rangeStart_;
    uint32_t rangeEnd_;
    uint32_t now_;
    uint32_t today_;
    int32_t todayMode_;
    TQTimeZone storedZone_;
    TQTimeZone displayZone_;
    int folderType_;
};

}  // namespace folders
