// The ZOV library interface: free functions over an opaque link control block.
// Behind the block sit one data link (a CDLink subclass) and one session (a
// CSessZOV subclass); the transports provide both for their port types.
#pragma once

#include <cstdint>

#include "link/dlink.h"
#include "link/kwparams.h"
#include "link/serio.h"
#include "platform/eventloop.h"

// The base session: nothing to open, connected at once.
class CSessZOV : public CDRoot {
public:
    CSessZOV();
    ~CSessZOV() override;

    virtual int ISessZOV(CDLink* dataLink);
    virtual int Open(int portType, const tCfgRec* cfg, uint32_t flags);
    virtual int Close();
    virtual int Status(uint32_t* state, tZOVStatus* status);
    virtual int Idle();
    virtual void Debug(const char* text);
    // Looks for the connect reply (link/session.cpp): received becomes 1 once it
    // has been applied to the data link; timedOut set answers 1027.
    virtual int SessReply(int* received, int timedOut);
    // Builds the connect request from the data link's parameters and queues it.
    int SessReq();

    int16_t traceFlag = 1;  // "SLDBG"
    CDLink* dataLink = nullptr;
};
extern const tKeyWordList SLDebugTemplate[];

// The link control block.
class CQVP : public CDRoot {
public:
    CQVP();
    ~CQVP() override;
    int IQVP() { return 0; }

    CSessZOV* session = nullptr;
    CDLink* dataLink = nullptr;
    uint32_t validity = 0;
    int32_t phase = 1;  // 1 connecting, 0 data, -1 draining, 2 closing
    TQTimer closeTimer;
    tCfgRec cfg{};
};
using tLinkCB = CQVP;

// Phases of a link control block.
inline constexpr int kZOVPhaseData = 0;
inline constexpr int kZOVPhaseOpening = 1;
inline constexpr int kZOVPhaseDraining = -1;
inline constexpr int kZOVPhaseClosing = 2;
inline constexpr uint32_t kZOVCloseTicks = 180;

// Makes the data link and the session of a port type (either may be left null,
// which ZOVOpen answers with 1002). Transports register theirs; a port type
// without one answers 1072.
using tZOVPortFactory = void (*)(int portType, CDLink** dataLink, CSessZOV** session);
void ZOVRegisterPort(int portType, tZOVPortFactory factory);
bool ZOVIsPortRegistered(int portType);

// [DEBUG] "ZOVEvents", read by the first ZOVOpen.
extern int32_t ZOVEvents;
// ZOVEventCount, the link events since the main loop (or the debug console's
// pump) last looked, is kept by the event loop (platform/eventloop.h).
// A transport's link event: when `enabled` and none is counted yet, posts the
// wake-up message (9912, wParam -1, lParam 2) to the main window unless one is
// already queued, so the links are polled at once; then counts the event.
void ZOVNotifyEvent(bool enabled);
// Posts the wake-up message to the main window (when there is one) unless one is
// already queued; counts nothing.
void ZOVPostWakeUp();

// The library-wide settings as the last ZOVBegin read them.
extern tZOVConfig gZOVConfig;

// One line of a port type, as ZOVEnumPorts lists it: the line's name, the port
// type, the line's index, the caller's user value, the line's permanent
// identifier and its address or channel count. The list ends with a call whose
// name is null and whose index is -1.
using tZOVEnumPortsProc = void (*)(const char* name, int portType, int index, void* user, uint32_t permanentId,
                                   uint32_t count);

extern "C" {
int ZOVOpen(tLinkCB** out, int portType, const char* connText, const char* settingsText, const char* modemText,
            const char* scriptText, const char* fifthText, tZOVIdleProc idleProc, uint32_t flags);
// Server side: takes the next connection accepted by the listener's byte stream
// and builds a link for it (port types 8 and 9). *out stays null when none waits.
int ZOVGetNewConnecion(tLinkCB** out, tLinkCB* listener, int portType, const char* connText,
                       tZOVIdleProc idleProc, uint32_t flags);
int ZOVIsValid(tLinkCB* block);
int ZOVIdle(tLinkCB* block);
int ZOVStatus(tLinkCB* block, uint32_t* state, tZOVStatus* status);
int ZOVSend(tLinkCB* block, int code, const void* record, int isReply);
int ZOVSendPacked(tLinkCB* block, int code, const void* record, int length, int isReply);
// A run of requests sent together: ZOVSendMore queues one (sent with the run
// once the window's room for two more is gone, at ZOVFlush, or at the next
// ZOVIdle or ZOVReceive), 1012 (no buffers) when the window is full;
// ZOVFlush writes what waits, in one write where the link allows.
int ZOVSendMore(tLinkCB* block, int code, const void* record);
// 1 while a link in its data phase has room in its window for the next two
// records (bit 1 of ZOVStatus), told from the window alone: for the records
// of a run after the first, whose ZOVStatus looked at the line.
int ZOVCanSendMore(tLinkCB* block);
int ZOVFlush(tLinkCB* block);
int ZOVReceive(tLinkCB* block, int* code, void* reply, int* isReply);
// 1 when the next record in sequence has arrived and waits to be taken, or a
// whole packet waits in what the link has already read from the line: the
// link holds it, and the socket no longer shows it to a wait on the socket.
int ZOVRecordWaiting(tLinkCB* block);
// 1 while a link in its data phase holds bytes the line has not taken yet
// and its line wakes the program's loop when it has room for them: a sender
// can then leave the loop to wait instead of looking again and again.
int ZOVWriteWaiting(tLinkCB* block);
int ZOVClose(tLinkCB* block);
int ZOVDispose(tLinkCB* block);
void ZOVDebug(tLinkCB* block, const char* text);
int ZOVPacketSize(tLinkCB* block);
int ZOVGetServerVersion(tLinkCB* block);
void ZOVSetServerVersion(tLinkCB* block, int version);
int ZOVGetClientVersion(tLinkCB* block);
void ZOVSetClientVersion(tLinkCB* block, int version);
void ZOVSetUserData(tLinkCB* block, uint32_t value);
uint32_t ZOVGetUserData(tLinkCB* block);
void ZOVTwoWay(tLinkCB* block, int on);
int ZOVWaitDL(tLinkCB* block);
int ZOVGetAddrStr(tLinkCB* block, int kind, char* text, int size);
int ZOVSendPacket(tLinkCB* block, int code, const void* record, int length, int isReply);
int ZOVGetPacket(tLinkCB* block, int* code, void* reply);
int ZOVCompareNetAddr(const tQVNetAddr* a, const tQVNetAddr* b, int withPort);
void ZOVBuildPortStr(int portType, char* text, int size, unsigned long a, unsigned long b);
void ZOVParsePortStr(int portType, char* text, unsigned long* a, unsigned long* b);
// Lists the data-modem lines (port type 16) or the ISDN controllers (port type
// 18); other port types list nothing. Answers 0, or the error that kept the
// line system from starting.
int ZOVEnumPorts(int portType, tZOVEnumPortsProc proc, void* user);
int ZOVRunModemsCP();
// Library start-up: reads "NETBUFS", "NETQ" and "ENET" from text and sets up
// the local pipe table with "NETQ" slots.
int ZOVBegin(const char* text);
int ZOVEnd();
}
