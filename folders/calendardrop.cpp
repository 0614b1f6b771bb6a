/*
 * Works out what dragging calendar items means: a parcel collects the dragged rows, and the
 * planning functions turn a drop into a new start, a completion time, a refusal or no change.
 * Nothing is stored here; the caller gets a result to apply. Times are unsigned 32-bit seconds, so
 * shifts are added in 64 bits and a sum outside the 32-bit range is given up.
 */
#include "folders/calendardrop.h"

#include <cstdlib>

#include "foundation/calendar.h"
#include "framework/exchange/datatransfer.h"

namespace folders {

namespace {

constexpr uint32_t kCalendardropDay = 86400;

bool SameDay(uint32_t a, uint32_t b) { return BeginningOfDay(a) == BeginningOfDay(b); }

}  // namespace

bool CCalendarParcel::AddRow(int32_t row, TQPoint position) {
    // A row added twice keeps the position of its first box.
    for (const tCalendarDragEntry& e : fEntries)
        if (e.row == row) return false;
    fEntries.push_back({row, position});
    return true;
}

int CCalendarParcel::GetData(int32_t item, TQHandle, int32_t) {
    return item >= 0 && item < GetItemCount() ? kParcelNoSuchKind : kParcelNoSuchItem;
}

CCalendarParcel* CCalendarParcel::Of(CParcel* parcel) {
    // A null parcel passes both casts as null and so gives null.
    if (auto* own = dynamic_cast<CCalendarParcel*>(parcel)) return own;
    if (auto* transfer = dynamic_cast<COleSrcParcel*>(parcel))
        return dynamic_cast<CCalendarParcel*>(transfer->SourceParcel());
    return nullptr;
}

uint32_t TimeNextToEvent(uint32_t reference, uint32_t targetLength, uint32_t dragDuration, bool above) {
    // For a reference of 10:00, a drop below an hour-long target gives 11:00, and a drop above it
    // with a half-hour drag gives 9:30. With a reference of 23:30 the hour would lead to 0:30 the
    // next day, so the answer is 0.
    const int64_t t = above ? static_cast<int64_t>(reference) - dragDuration : static_cast<int64_t>(reference) + targetLength;
    if (t < 0 || t > 0xFFFFFFFFll) return 0;
    const auto dest = static_cast<uint32_t>(t);
    // An event dropped below the day's last one must not start on the next
    // day; one dropped above the first must not start the day before.
    if (!SameDay(dest, reference)) return 0;
    return dest;
}

// The checks run in order: refusal, then tasks, then events. The result starts as kDropUnchanged,
// so an early return without a kind leaves the row alone.
tCalendarDropResult PlanCalendarDrop(const tCalendarDropInput& in, TQTimeZone storedZone, TQTimeZone displayZone) {
    tCalendarDropResult out;
    if (!in.ownItem && in.hasTaskField) {
        out.kind = kDropRefused;
        return out;
    }
    if (in.taskLike) {
        if (in.completedTask) {
            out.kind = kDropCompletedTime;
            out.value = in.dropTime;
            return out;
        }
        // Keeps its time of day on the day of the drop.
        const uint32_t moved = BeginningOfDay(in.dropTime) + (in.start - BeginningOfDay(in.start));
        // An item at Monday 14:30 dropped on Wednesday 9:00 moves to Wednesday 14:30; dropped on
        // its own day it stays unchanged.
        if (moved == in.start) return out;
        out.kind = kDropNewStart;
        out.value = moved;
        out.repeatUntil = in.repeatUntil;
        return out;
    }
    // An event over several days moves by hours only when its start and the drop both lie on the
    // day the drag began; otherwise it moves by whole days.
    const bool wholeDayShift = in.spansDays ? !(SameDay(in.start, in.dragStart) && SameDay(in.dropTime, in.dragStart))
                                            : in.wholeBoxDrop;
    int64_t shift = 0;
    // The shift is measured from the dragged box and added to the item's start, so dragging a
    // later occurrence from 10:00 to 13:00 moves the series start by three hours. Items from
    // elsewhere get no shift.
    if (in.fromCalendar) {
        shift = wholeDayShift ? static_cast<int64_t>(BeginningOfDay(in.dropTime)) - BeginningOfDay(in.dragStart)
                              : static_cast<int64_t>(in.dropTime) - in.dragStart;
    }
    int64_t moved = static_cast<int64_t>(in.start) + shift;
    if (moved < 0 || moved > 0xFFFFFFFFll) return out;
    uint32_t start = static_cast<uint32_t>(moved);
    // Cutting to the start of the day lets a shift of a few hours within the day end as no change.
    if (in.wholeDays) start = BeginningOfDay(start);
    if (start == in.start) return out;
    out.kind = kDropNewStart;
    out.value = start;
    out.repeatUntil = in.repeatUntil;
    // A value of 0 means an endless series and must stay 0. The length and the direction of the
    // shift are passed separately, hence the absolute value.
    if (in.repeatUntil != 0 && shift != 0)
        out.repeatUntil = IncrementApparentTime(in.repeatUntil, static_cast<uint32_t>(std::llabs(shift)), storedZone,
                                                displayZone, shift > 0);
    return out;
}

}  // namespace folders
