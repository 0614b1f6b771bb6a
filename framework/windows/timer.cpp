#include "framework/windows/timer.h"

#include "foundation/sysservices.h"

CTimer* CTimer::gTimerList = nullptr;
int CTimer::gTimerDeleted = 0;

// One running walk of the list: the timer it visits next. Walks nest when a
// Slice runs a modal loop that idles.
struct CTimer::Walk {
    CTimer* current;
    bool currentDied;
    CTimer* next;
    Walk* outer;
};
CTimer::Walk* CTimer::sWalks = nullptr;

// Due now, so that it runs at the next pass (a due time of 0 would lie in the
// future for half of the clock's cycle).
CTimer::CTimer() : mDue(static_cast<unsigned long>(TQTickCount())), mNext(gTimerList) { gTimerList = this; }

CTimer::~CTimer() {
    for (Walk* w = sWalks; w; w = w->outer) {
        if (w->next == this) w->next = mNext;
        if (w->current == this) w->currentDied = true;
    }
    for (CTimer** link = &gTimerList; *link; link = &(*link)->mNext) {
        if (*link == this) {
            *link = mNext;
            break;
        }
    }
    gTimerDeleted = 1;
}

int CTimer::IsValidTimer(const CTimer* timer) {
    for (CTimer* t = gTimerList; t; t = t->mNext) {
        if (t == timer) return 1;
    }
    return 0;
}

void CTimer::gSanity() {
    const unsigned long now = static_cast<unsigned long>(TQTickCount());
    Walk walk{nullptr, false, gTimerList, sWalks};
    sWalks = &walk;
    while (CTimer* t = walk.next) {
        walk.next = t->mNext;
        // By difference: the tick count wraps, and a due time set just before
        // the wrap must still come due just after it.
        if (TQTickDiff(now, t->mDue) < 0) continue;
        gTimerDeleted = 0;
        walk.current = t;
        walk.currentDied = false;
        unsigned long interval = t->Slice();
        walk.current = nullptr;
        // A timer that deleted itself is not touched again (a new timer made at
        // the same address is not mistaken for it).
        if (!walk.currentDied) {
            t->mDue = (static_cast<unsigned long>(TQTickCount()) + interval) & kTQTickMask;
        }
    }
    sWalks = walk.outer;
}
