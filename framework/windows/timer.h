// Timers of the slow idle pass. Every CTimer is in one list (newest first); the
// application's slow idle runs CTimer::gSanity, which calls Slice of every timer
// that is due. Slice answers the ticks until the timer wants to run again.
//
// Slice may delete its own timer or any other one: a timer that dies while a walk
// of the list holds it as the next one to visit moves that walk on to its own
// successor before it leaves the list, so the walk never follows a freed timer.
#pragma once

class CTimer {
public:
    // Links the timer at the head of the list, due at once.
    CTimer();
    virtual ~CTimer();

    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Whether the pointer is still a timer of the list (only compared).
    static int IsValidTimer(const CTimer* timer);
    // Runs the timers that are due.
    static void gSanity();

    static CTimer* gTimerList;
    // Set whenever a timer leaves the list.
    static int gTimerDeleted;

    unsigned long DueTime() const { return mDue; }
    CTimer* Next() const { return mNext; }

protected:
    // Ticks until the next run; 600 by default.
    virtual unsigned long Slice() { return 600; }
    // Sets the tick at which the timer is next due.
    void SetDueTime(unsigned long due) { mDue = due; }

private:
    struct Walk;
    static Walk* sWalks;

    unsigned long mDue = 0;
    CTimer* mNext = nullptr;
};
