// Dragging calendar items: the parcel an event box's drag carries (the rows of
// the dragged items, the pane they come from), and the arithmetic of a drop
// that moves an item to another day or time.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/timezones.h"
#include "framework/exchange/parcel.h"
#include "framework/windows/fwtypes.h"

namespace folders {

class CCalendarPane;

// One dragged item: its row in the folder's data source and the top-left
// corner of the box it was dragged by.
struct tCalendarDragEntry {
    int32_t row = -1;
    TQPoint position{};
};

// The parcel of a drag of event boxes. It carries no data other programs can
// take; a calendar pane reads its rows.
class CCalendarParcel : public CParcel {
public:
    explicit CCalendarParcel(CCalendarPane* source) : fSource(source) {}

    // Adds the row once; false when it is already in.
    bool AddRow(int32_t row, TQPoint position);
    const std::vector<tCalendarDragEntry>& Entries() const { return fEntries; }
    CCalendarPane* SourcePane() const { return fSource; }

    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    int32_t GetItemCount() override { return static_cast<int32_t>(fEntries.size()); }

    // The calendar parcel a drop brings, directly or through the data
    // transfer of the program's own drag; null for anything else.
    static CCalendarParcel* Of(CParcel* parcel);

private:
    CCalendarPane* fSource;
    std::vector<tCalendarDragEntry> fEntries;
};

// What a dropped item is and where it goes. Times are in the display zone.
struct tCalendarDropInput {
    uint32_t start = 0;        // the item's start
    bool spansDays = false;    // an event longer than a day
    bool wholeDays = false;    // an event of whole days
    bool taskLike = false;     // a task, or an item without a task field
    bool completedTask = false;
    bool ownItem = false;      // the user's own item
    bool hasTaskField = true;
    uint32_t repeatUntil = 0;  // 0: the series repeats without end
    uint32_t dragStart = 0;    // start of the box the drag began on
    uint32_t dropTime = 0;     // the destination
    bool wholeBoxDrop = false; // dropped on a day, not next to an event
    bool fromCalendar = true;  // dragged out of a calendar pane
};

enum tCalendarDropKind : int {
    kDropRefused,        // the item may not be moved by this user
    kDropUnchanged,      // nothing changed: the row is not moved
    kDropCompletedTime,  // a completed task: field 1018 = value
    kDropNewStart,       // field 1001 = value; field 1004 = repeatUntil
};

struct tCalendarDropResult {
    tCalendarDropKind kind = kDropUnchanged;
    uint32_t value = 0;        // display zone
    uint32_t repeatUntil = 0;  // stored value, moved with the start
};

// The change a drop makes to one item. The repeat-until date moves by the
// same wall-clock shift as the start, in the zone given.
tCalendarDropResult PlanCalendarDrop(const tCalendarDropInput& in, TQTimeZone storedZone, TQTimeZone displayZone);

// The time a drop next to an event box means: the reference time of the
// target box, less the dragged length above it or plus its own length below
// it; 0 when that leaves the reference day (the caller then takes the day's
// next free slot).
uint32_t TimeNextToEvent(uint32_t reference, uint32_t targetLength, uint32_t dragDuration, bool above);

}  // namespace folders
