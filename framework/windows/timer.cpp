#include "framework/windows/timer.h"

#include <cstdint>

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

CTimer::CTimer() : mDue(0), mNext(gTimerList) { gTimerList = this; }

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
    const uint32_t now = static_cast<uint32_t>(TQTickCount());
    Walk walk{nullptr, false, gTimerList, sWalks};
    sWalks = &walk;
    while (CTimer* t = walk.next) {
        walk.next = t->mNext;
        if (now < static_cast<uint32_t>(t->mDue)) continue;
        gTimerDeleted = 0;
        walk.current = t;
        walk.currentDied = false;
        unsigned long interval = t->Slice();
        walk.current = nullptr;
        // A timer that deleted itself is not touched again (a new timer made at
        // the same address is not mistaken for it).
        if (!walk.currentDied) {
            t->mDue = static_cast<uint32_t>(TQTickCount()) + static_cast<uint32_t>(interval);
        }
    }
    sWalks = walk.outer;
}
