// Date field dragging.
#include "framework/forms/datefield_drag.h"

#include <cstdlib>

#include "foundation/calendar.h"

// Turns pointer offsets from the press into candidate times and commits a step only once the field
// has taken it. Move changes fWorking and parks the new step count and snap state in the fPending
// fields; Accept makes them current, while Refuse puts fWorking back. Each Move that returns true
// needs one of the two before the next.
CDateDrag::CDateDrag(uint32_t start, uint32_t step, bool snap, TQTimeZone displayZone)
    : fStart(start), fStep(step), fSnap(snap), fSnapArmed(snap),
      fZone(step < 86400 ? kTQAbsoluteTime : displayZone), fWorking(start), fAccepted(start) {}

bool CDateDrag::Move(int dx, int dy, uint32_t* candidate) {
    int steps = dy / 3;
    if (dx > 30 || dx < -30) steps = 0;
    if (steps == fLastSteps) return false;
    fChanged = true;
    bool snapArmed = fSnapArmed;
    if (snapArmed && fStep != 0) {
        // With 15-minute steps, 10:07 dragged 6 pixels down becomes 10:00, then 10:15.
        fWorking -= fWorking % fStep;
        if (steps > 0) fWorking = IncrementApparentTime(fWorking, fStep, kTQAbsoluteTime, fZone, true);
        snapArmed = false;
    } else if (steps != 0) {
        const bool later = steps > fLastSteps;
        const uint64_t amount = uint64_t(std::abs(steps - fLastSteps)) * fStep;
        const uint32_t clamped = amount > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(amount);
        fWorking = IncrementApparentTime(fWorking, clamped, kTQAbsoluteTime, fZone, later);
    } else {
        fWorking = fStart;
        snapArmed = fSnap;
    }
    fPendingSteps = steps;
    fPendingSnapArmed = snapArmed;
    *candidate = fWorking;
    return true;
}

void CDateDrag::Accept() {
    fLastSteps = fPendingSteps;
    fSnapArmed = fPendingSnapArmed;
    fAccepted = fWorking;
}

void CDateDrag::Refuse() { fWorking = fAccepted; }
