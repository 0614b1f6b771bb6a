// Deleting occurrences of repeating meetings.
#include "folders/calendardelete.h"

#include <algorithm>

#include "folders/recurrence.h"
#include "foundation/calendar.h"

namespace folders {

namespace {

constexpr uint32_t kDay = 86400;
constexpr int kCalendarFolder = 21;

}  // namespace

bool MeetingIsSuitableForException(int32_t serverVersion, uint16_t itemStatus, uint32_t folderAccess,
                                   int hasRepeats) {
    return serverVersion > 6128 && (itemStatus & 0x08) != 0 && (folderAccess & 0x20) != 0 && hasRepeats != 0;
}

bool PlanOccurrenceDeletes(std::vector<tSelectedOccurrence> boxes, tRepeatChoice choice,
                           const std::function<bool(int16_t row, tMeetingInfo* meeting)>& meetingOf,
                           TQTimeZone storedZone, std::vector<tOccurrenceDelete>* plan) {
    plan->clear();
    if (choice != kRepeatCurrent && choice != kRepeatFuture) return true;
    std::stable_sort(boxes.begin(), boxes.end(), [](const tSelectedOccurrence& a, const tSelectedOccurrence& b) {
        return a.row != b.row ? a.row < b.row : a.occurrence < b.occurrence;
    });
    std::vector<tOccurrenceDelete> out;
    size_t i = 0;
    while (i < boxes.size()) {
        tMeetingInfo meeting;
        if (!meetingOf(boxes[i].row, &meeting)) return false;
        const auto after = [&](uint32_t t) {
            return CalculateFirstMeetingAfterTimeInTZ(meeting, t, storedZone, storedZone, kCalendarFolder);
        };
        // The run: this box and, for "Current", the boxes that hold each next
        // occurrence of the same item.
        const uint32_t first = boxes[i].occurrence;
        uint32_t last = first;
        size_t j = i + 1;
        if (choice == kRepeatCurrent) {
            while (j < boxes.size() && boxes[j].row == boxes[i].row && boxes[j].occurrence == after(last)) {
                last = boxes[j].occurrence;
                ++j;
            }
        }
        const uint32_t next = choice == kRepeatCurrent ? after(last) : kNoOccurrence;
        const bool isFirst = first <= meeting.start;
        tOccurrenceDelete d;
        d.row = boxes[i].row;
        if (next == kNoOccurrence && isFirst) {
            d.kind = kDeleteItem;
        } else if (next == kNoOccurrence) {
            // The series ends on the day before the run, on the meeting's own
            // wall clock.
            const TQTimeZone own = meeting.timeZone ? static_cast<TQTimeZone>(meeting.timeZone) : storedZone;
            d.kind = kEndSeriesBefore;
            d.value = IncrementApparentTime(first, kDay, storedZone, own, false);
        } else if (isFirst) {
            d.kind = kStartSeriesAt;
            d.value = next;
        } else {
            d.kind = kSplitSeries;
            d.value = first;
            d.kept = next;
        }
        out.push_back(d);
        i = j;
    }
    *plan = std::move(out);
    return true;
}

}  // namespace folders
