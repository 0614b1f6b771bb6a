// Folder windows opened by resting the pointer on a container row during a
// drag. Each remembers the window it was opened from; they close again when
// the pointer opens another container from that window, and all of them when
// the drag that opened them ends. An open still on its way when that happens
// closes its window as soon as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/openrequest.h"

class CWind;

namespace folders {

class CMessageList;

// Command 356: closes the windows opened by hovering (gCmdArg 0: all of them,
// else those opened from the window gCmdArg points at).
inline constexpr long kCmdCloseDrilledWindows = 356;

// The open of a container row (`row` of the folder `container`) that the
// pointer rested on in the window `from`; it is known as on its way until its
// window is made or it ends.
class CDrillOpenSendReply : public CQVOpenSendReply {
public:
    CDrillOpenSendReply(CQVConnObject* conn, CWind* from, int16_t container, int16_t row);
    ~CDrillOpenSendReply() override;
    CWind* From() const { return fFrom; }

private:
    CWind* fFrom;
};

// Marks a folder window as made by the hovering open: false when the drag
// has ended meanwhile (the window is to close at once).
bool MarkDrilled(CMessageList* list, const CDrillOpenSendReply* request);
// Forgets a folder window that goes.
void ForgetDrilled(CMessageList* list);
// The window a folder window was opened from by hovering; null for one the
// user opened.
CWind* DrilledFrom(const CMessageList* list);
// Whether the row of the folder was opened (or is being opened) by hovering
// from `from`.
bool IsDrilledFrom(CWind* from, int16_t container, int16_t row);
// Closes the windows opened by hovering from `from` (every one when null), each
// after the windows opened from it in turn; opens on their way close their
// windows when they arrive.
void CloseDrilledWindows(CWind* from);
// Windows open and opens on their way (those of an ended drag too).
size_t DrilledWindowCount();

}  // namespace folders
