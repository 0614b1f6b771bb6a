// The open of one occurrence of a repeating meeting: an ordinary open that,
// once the meeting's object is there, tells the object's listeners (its event
// window) which occurrence it stands for, with command 398 and itself as the
// argument.
#pragma once

#include <cstdint>

#include "client/clientobject.h"
#include "client/openrequest.h"

// A calendar occurrence was opened; the argument is the open request.
inline constexpr int kCmdCalendarException = 398;

class CCalendarExceptionOSR : public CQVOpenSendReply {
public:
    // The occurrence's start in the server's stored zone.
    CCalendarExceptionOSR(CQVConnObject* conn, uint32_t splitTime) : CQVOpenSendReply(conn), fSplitTime(splitTime) {}

    void OpenObjectHook(CQVServObject* object) override {
        if (CQVObject::IsClientObject(object))
            static_cast<CQVObject*>(object)->BroadcastDoCommand(kCmdCalendarException, reinterpret_cast<intptr_t>(this));
        CQVOpenSendReply::OpenObjectHook(object);
    }

    uint32_t GetSplitTime() const { return fSplitTime; }

private:
    uint32_t fSplitTime;
};
