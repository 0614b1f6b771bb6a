// Deleting occurrences of repeating meetings.
#include "folders/calendardelete.h"

#include <algorithm>
#include <utility>

#include "client/clientobject.h"
#include "folders/recurrence.h"
#include "foundation/calendar.h"

namespace folders {

namespace {

constexpr uint32_t kDay = 86400;
constexpr int kCalendarFolder = 21;
constexpr int16_t kFieldStart = 1001;
constexpr int16_t kFieldSplitFrom = 1047;
// Closing an item after a split asks the server to carry it out.
constexpr uint32_t kCloseWithSplit = 3;

}  // namespace

bool MeetingIsSuitableForException(int32_t serverVersion, uint16_t itemStatus, uint32_t folderAccess,
                                   int hasRepeats) {
    return serverVersion > 6128 && (itemStatus & 0x08) != 0 && (folderAccess & 0x20) != 0 && hasRepeats != 0;
}

// Builds the changes in a local list and hands them over only at the end, so a row that is gone
// leaves the plan empty. Choices other than "Current" and "Future" succeed with an empty plan.
bool PlanOccurrenceDeletes(std::vector<tSelectedOccurrence> boxes, tRepeatChoice choice,
                           const std::function<bool(int16_t row, tMeetingInfo* meeting)>& meetingOf,
                           TQTimeZone storedZone, std::vector<tOccurrenceDelete>* plan) {
    plan->clear();
    if (choice != kRepeatCurrent && choice != kRepeatFuture) return true;
    // The search for runs compares only neighbours, so boxes of one row must stand together and in
    // order of time.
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
            // In a daily series from Monday to Friday with Monday, Tuesday and Thursday selected,
            // Monday and Tuesday form one run and Thursday another. The first run moves the start
            // of the series to Wednesday; the second becomes a split that removes Thursday and
            // keeps Friday.
            while (j < boxes.size() && boxes[j].row == boxes[i].row && boxes[j].occurrence == after(last)) {
                last = boxes[j].occurrence;
                ++j;
            }
        }
        // "Future" removes everything from the box on, so nothing counts as following and only
        // deleting the item or ending the series earlier can result.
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

CDeleteSplitter::CDeleteSplitter(CQVObject* folder, std::vector<tSplitRecord> splits)
    : CFieldDataPunchIn(folder ? folder->GetCQVConnObj() : nullptr), fSplits(std::move(splits)) {
    fRemaining = static_cast<int32_t>(fSplits.size());
    if (folder) folder->AddListener(this, folder);
    // The first item is opened right here, so with no records or a failed open the splitter
    // disposes of itself during construction.
    if (!NextStep()) SafeDisposeMe();
}

// Leaves the folder's listener list so that the folder does not notify an object that is gone.
CDeleteSplitter::~CDeleteSplitter() { RemoveMeFromList(); }

bool CDeleteSplitter::NextStep() {
    // The close comes first because it is what makes the server carry out the split of the item
    // just written.
    CloseObjectOnServer();
    if (fSplits.empty() || !fObject) return false;
    fCurrent = fSplits.back();
    fSplits.pop_back();
    // The count drops when a record is taken up, not when it is finished: with three records it
    // reads 2 while the first is being worked on.
    --fRemaining;
    return PerformOn(fObject->GetObjID(), fCurrent.row) == 0;
}

bool CDeleteSplitter::PunchInFieldData() {
    // The option must be set before NextStep closes the item, or the close would not ask for the
    // split. NextStep also overwrites fCurrent, so both fields are sent before it is called.
    SetCloseOptions(kCloseWithSplit);
    const int32_t first = static_cast<int32_t>(fCurrent.first);
    const int32_t kept = static_cast<int32_t>(fCurrent.kept);
    SendFieldDataToServer(kFieldSplitFrom, 0, &first, sizeof first, kFDLong);
    SendFieldDataToServer(kFieldStart, 0, &kept, sizeof kept, kFDLong);
    return NextStep();
}

}  // namespace folders
