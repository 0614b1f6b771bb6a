// Dragging over a date field: one step per 3 pixels of vertical movement
// (downward later), back to the starting value when the pointer strays more than
// 30 pixels sideways. Time steps may snap first: the first change rounds the
// time down to a whole step and, moving down, adds one step.
#pragma once

#include <cstdint>

#include "foundation/timezones.h"

// Times past 22 December 2039 23:59:59 are refused by date fields.
inline constexpr uint32_t kLastDateFieldValue = 4291055999u;

class CDateDrag {
public:
    // `start` is the value in the reference zone (kTQAbsoluteTime); `displayZone`
    // the zone whose wall clock day steps follow (time steps, below a day, use
    // the reference zone and ignore daylight-saving changes).
    CDateDrag(uint32_t start, uint32_t step, bool snap, TQTimeZone displayZone);

    // One pass with the pointer (dx, dy) from the press. True when the value is
    // to change: `candidate` (reference zone) is then offered to the field, which
    // answers with Accept or Refuse before the next pass.
    bool Move(int dx, int dy, uint32_t* candidate);
    // The field took the candidate.
    void Accept();
    // The field refused it (beyond the last date): the drag stays at the last
    // accepted value and step count.
    void Refuse();

    uint32_t Start() const { return fStart; }
    // The value shown now (the last one the field took).
    uint32_t Current() const { return fAccepted; }
    // Whether any step was taken.
    bool Changed() const { return fChanged; }

private:
    uint32_t fStart;
    uint32_t fStep;
    bool fSnap;
    bool fSnapArmed;
    TQTimeZone fZone;
    uint32_t fWorking;
    uint32_t fAccepted;
    int fLastSteps = 0;
    int fPendingSteps = 0;
    bool fPendingSnapArmed = false;
    bool fChanged = false;
};
