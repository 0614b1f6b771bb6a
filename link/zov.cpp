/*
 * Gives a program a C interface for opening, polling, using and closing a link. Opening looks up a
 * factory by port type, which makes a data link and a session; a CQVP block owns the pair and is
 * the handle the caller holds. The block's phase steers polling: the session runs while the
 * connection is made, ZOVStatus moves the block to the data phase once the session reports it
 * open, and ZOVClose starts a drain that ZOVIdle ends by closing the session. ZOVDispose then
 * frees the block. Block pointers are checked against process-wide sets of live and destroyed
 * blocks before they are read.
 */
#include "link/zov.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "foundation/debug_out.h"
#include "foundation/startup.h"
#include "foundation/sysservices.h"
#include "link/byteorder.h"
#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/capi_line.h"
#include "link/transports/pipe.h"
#include "link/transports/tapi_line.h"
#include "link/zoverrors.h"
#include "platform/eventloop.h"
#include "platform/waitwork.h"
#include "platform/winuser.h"

// ---------------------------------------------------------------------------
// The base session.

const tKeyWordList SLDebugTemplate[] = {
    {"SLDBG", kKWShort, 0, 0, 1614},
    {"", 0, 0, 0, 0},
};

CSessZOV::CSessZOV() = default;
CSessZOV::~CSessZOV() = default;

// Only stores the pointer: the data link stays owned by the block, whose destructor deletes it.
int CSessZOV::ISessZOV(CDLink* dl) {
    dataLink = dl;
    traceFlag = 0;
    return 0;
}
int CSessZOV::Open(int, const tCfgRec*, uint32_t) { return 0; }
int CSessZOV::Close() { return 0; }
// Bit 0 of the state is what ZOVStatus takes as "open", so a session that keeps this version
// enters the data phase at the first ZOVStatus call.
int CSessZOV::Status(uint32_t* state, tZOVStatus*) {
    if (state) *state = 1;
    return 0;
}
int CSessZOV::Idle() { return 0; }
void CSessZOV::Debug(const char* text) {
    if (text) KWStrToStruct(text, SLDebugTemplate, &traceFlag, false, nullptr);
}

// ---------------------------------------------------------------------------
// The link control block and its validity check.

namespace {

// The validity word holds the block's address combined with the key; a destroyed
// block holds the filler combined with the key.
constexpr uint32_t kValidityKey = 0x5A0F3C96u;
constexpr uint32_t kFreedFiller = 0xDEADB10Cu;  // odd: never the low word of a block address

// Addresses are compared here and not followed, so a stray pointer can be looked up without
// reading its memory. Neither this set nor the dead one has a lock, so blocks must be created,
// checked and destroyed on one thread.
std::set<const CQVP*>& LiveBlocks() {
    static std::set<const CQVP*> blocks;
    return blocks;
}
// Remembers destroyed addresses only to give a clearer message in ZOVIsValid. An address leaves
// the set when a new block is built there.
std::set<const CQVP*>& DeadBlocks() {
    static std::set<const CQVP*> blocks;
    return blocks;
}

// Keeps the low 32 bits only. With 64-bit pointers two addresses can share a word, so the set
// decides whether a block lives and the word only shows whether its memory was overwritten.
uint32_t AddressWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The modem ports: a framed serial link with the modem session, whose Open
// makes the byte stream registered for the port type (the serial port for 4;
// none for 13 and 14, which the session answers with 1072).
void MakeModemPort(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLSerial;
    *session = new (std::nothrow) CSessMdm;
}

// Built on first use, so a port can be registered even from another file's static initializer. The
// three modem types are present from the start.
std::map<int, tZOVPortFactory>& Factories() {
    static std::map<int, tZOVPortFactory> factories{{4, MakeModemPort}, {13, MakeModemPort}, {14, MakeModemPort}};
    return factories;
}

// Set by the first ZOVOpen, which reads the ZOVEvents setting; a later change of the setting is
// not seen by the running process.
bool gEventsRead = false;

// The block the last check found alive: the send path asks about the same
// block several times a record, and a look in the set each time costs more
// than the record's other work. Cleared when that block goes.
const CQVP* gLastValid = nullptr;

}  // namespace

int32_t ZOVEvents = 0;

// Keeps at most one wake-up message queued, and does nothing while there is no main window to post
// to.
void ZOVPostWakeUp() {
    if (!ghMainWindow) return;
    // Only the posted messages are looked at: this runs inside the loop's poll
    // callbacks and after each look at the link, where another poll is waste.
    if (!QvPostedMessageWaiting(ghMainWindow, kWakeUpMessage))
        PostMessageA(ghMainWindow, kWakeUpMessage, static_cast<WPARAM>(-1), 2);
}

// Posts only on the step from zero, so three enabled calls starting at zero post once and leave
// the count at 3. A disabled call counts too, so an enabled call after it posts nothing until the
// count is back at zero.
void ZOVNotifyEvent(bool enabled) {
    if (enabled && ZOVEventCount == 0) ZOVPostWakeUp();
    ++ZOVEventCount;
}

// A second registration for the same type replaces the first, and a null factory removes the type,
// after which ZOVOpen answers it with kZOVErrBadSetup.
void ZOVRegisterPort(int portType, tZOVPortFactory factory) {
    if (factory) {
        Factories()[portType] = factory;
    } else {
        Factories().erase(portType);
    }
}

bool ZOVIsPortRegistered(int portType) { return Factories().count(portType) != 0; }

CQVP::CQVP() : closeTimer(0, 1) {
    // Undone by the same XOR: an address word of 0x00001000 is stored as 0x5A0F2C96, and combining
    // that with the key gives 0x00001000 again.
    validity = AddressWord(this) ^ kValidityKey;
    LiveBlocks().insert(this);
    // The allocator may hand out the address of a destroyed block, which must then stop counting
    // as dead.
    DeadBlocks().erase(this);
}

// The data link goes first, after giving back its receive buffers, so a session's destructor must
// not use its dataLink pointer. Either pointer may still be null when ZOVOpen gives up halfway.
CQVP::~CQVP() {
    if (dataLink) {
        dataLink->RlsRcvBufs();
        delete dataLink;
        dataLink = nullptr;
    }
    delete session;
    session = nullptr;
    validity = kFreedFiller ^ kValidityKey;
    // The quick path in ZOVIsValid reads the remembered block without a look in the set, so it
    // must not outlive that block.
    if (gLastValid == this) gLastValid = nullptr;
    LiveBlocks().erase(this);
    DeadBlocks().insert(this);
}

// Returns 1 for a live block with an intact validity word, otherwise prints the reason and returns
// 0. Null falls through to the last message.
extern "C" int ZOVIsValid(tLinkCB* block) {
    // Only blocks known to be alive are read; any other pointer is reported
    // without touching the memory it points to.
    if (block && block == gLastValid && (block->validity ^ kValidityKey) == AddressWord(block)) return 1;
    if (block && LiveBlocks().count(block)) {
        uint32_t decoded = block->validity ^ kValidityKey;
        if (decoded == AddressWord(block)) {
            gLastValid = block;
            return 1;
        }
        // The address is that of a live block but its word no longer matches, so the block's
        // contents were overwritten and it is refused.
        TQprintf("ZOV: Invalid LCB (%08lXh != %08lXh).\n", static_cast<unsigned long>(AddressWord(block)),
                 static_cast<unsigned long>(decoded));
        return 0;
    }
    if (block && DeadBlocks().count(block)) {
        TQprintf("ZOV: Reference to deallocated LCB (%08lXh).\n", static_cast<unsigned long>(AddressWord(block)));
        return 0;
    }
    TQprintf("ZOV: Invalid LCB (%08lXh != %08lXh).\n", static_cast<unsigned long>(AddressWord(block)), 0ul);
    return 0;
}

// ---------------------------------------------------------------------------
// Opening and closing.

extern "C" int ZOVOpen(tLinkCB** out, int portType, const char* connText, const char* settingsText,
                       const char* modemText, const char* scriptText, const char* fifthText, tZOVIdleProc idleProc,
                       uint32_t flags) {
    if (!gEventsRead) {
        gEventsRead = true;
        ZOVEvents = TQGetPrivateProfileInt("DEBUG", "ZOVEvents", 0);
    }
    auto* block = new (std::nothrow) CQVP;
    if (!block) return kZOVErrMemory;
    // The record is kept in the block, not on the stack, so the address passed to the data link
    // and session stays good as long as the block does.
    block->cfg = tCfgRec{connText, settingsText, modemText, scriptText, fifthText};
    auto it = Factories().find(portType);
    if (it == Factories().end()) {
        delete block;
        return kZOVErrBadSetup;
    }
    // The factory reports no error; a failed allocation shows as a null pointer, which is why each
    // of the two is tested below. The data link is set up before the session, because the session
    // is bound to it and may use it in Open.
    it->second(portType, &block->dataLink, &block->session);
    int rc = 0;
    if (!block->dataLink) {
        rc = kZOVErrMemory;
    } else {
        rc = block->dataLink->IDLink(idleProc, &block->cfg, flags);
    }
    if (!rc) {
        if (!block->session) {
            rc = kZOVErrMemory;
        } else {
            rc = block->session->ISessZOV(block->dataLink);
            if (!rc) rc = block->session->Open(portType, &block->cfg, flags);
        }
    }
    // Deleting the block also frees whatever the factory made. The caller's pointer is written
    // only on success.
    if (rc) {
        delete block;
        return rc;
    }
    *out = block;
    return 0;
}

// Polls a listening link for an incoming connection and wraps it in a block of its own. A return
// of 0 with a null result means that nobody is waiting, so callers must test the pointer as well
// as the code.
extern "C" int ZOVGetNewConnecion(tLinkCB** out, tLinkCB* listener, int portType, const char* connText,
                                  tZOVIdleProc idleProc, uint32_t flags) {
    if (!out) return kZOVErrBadSetup;
    *out = nullptr;
    if (!ZOVIsValid(listener)) return kZOVErrLinkFailed;
    CSerIO* listening = listener->dataLink ? listener->dataLink->stream : nullptr;
    if (!listening) return kZOVErrUnsupported;
    CSerIO* accepted = nullptr;
    int rc = listening->GetNewConnection(&accepted);
    if (rc) {
        // Until a session takes the stream it belongs to this function, so each early return from
        // here on has to delete it.
        delete accepted;
        return rc;
    }
    if (!accepted) return 0;

    // Only the two TCP pairs take an accepted socket.
    auto it = Factories().find(portType);
    if ((portType != 8 && portType != 9) || it == Factories().end()) {
        delete accepted;
        return kZOVErrBadSetup;
    }
    auto* block = new (std::nothrow) CQVP;
    if (!block) {
        delete accepted;
        return kZOVErrMemory;
    }
    block->cfg = tCfgRec{connText, nullptr, nullptr, nullptr, nullptr};
    it->second(portType, &block->dataLink, &block->session);
    if (!block->dataLink) {
        rc = kZOVErrMemory;
    } else {
        rc = block->dataLink->IDLink(idleProc, &block->cfg, flags);
    }
    if (!rc) {
        // The Open that takes over a ready stream belongs to the modem session, so another session
        // type is a setup error, while a null session means memory ran out.
        auto* mdm = dynamic_cast<CSessMdm*>(block->session);
        if (!mdm) {
            rc = block->session ? kZOVErrBadSetup : kZOVErrMemory;
        } else {
            rc = mdm->ISessZOV(block->dataLink);
            if (!rc) rc = mdm->Open(&accepted, &block->cfg);  // takes the stream on success
        }
    }
    delete accepted;  // null once the session has taken it
    if (rc) {
        delete block;
        return rc;
    }
    *out = block;
    return 0;
}

// Does not wait or free anything: it starts the drain and its time limit. The caller must go on
// calling ZOVIdle to finish the close, and ZOVDispose to free the block. A second call starts the
// time limit again.
extern "C" int ZOVClose(tLinkCB* block) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    block->phase = kZOVPhaseDraining;
    block->closeTimer = TQTimer(kZOVCloseTicks, 1);
    return 0;
}

// Frees the block at once, without draining. To let waiting packets go out, call ZOVClose first
// and poll.
extern "C" int ZOVDispose(tLinkCB* block) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    delete block;
    return 0;
}

tZOVConfig gZOVConfig{8, 1, 0};

// Starts from the defaults on each call, so a keyword missing from the text gets its default and
// not the value of an earlier call. The count is tested before the cast because -1 would turn into
// 4294967295.
extern "C" int ZOVBegin(const char* text) {
    tZOVConfig cfg{8, 1, 0};
    if (text) KWStrToStruct(text, ZOVConfigTemplate, &cfg, false, nullptr);
    gZOVConfig = cfg;
    // A count of zero or below cannot make a table; the pipe table refuses it.
    return ZOVInitPipeTable(cfg.netQ > 0 ? static_cast<uint32_t>(cfg.netQ) : 0u);
}

extern "C" int ZOVEnd() { return 0; }

// ---------------------------------------------------------------------------
// Listing the lines of a port type.

namespace {

// Carries the caller's callback through the single pointer that the line walk passes on. It lives
// on the stack of ZOVEnumPorts and is valid only during that call.
struct tEnumCtx {
    int portType;
    tZOVEnumPortsProc proc;
    void* user;
};

constexpr uint32_t kDataModemMedia = 16;

int EnumTapiLine(CTQTapiLine* line, int, void* data) {
    auto* ctx = static_cast<tEnumCtx*>(data);
    // A null line is passed on as a null name with device id -1, so the caller's callback must
    // accept a null name.
    if (!line) {
        ctx->proc(nullptr, ctx->portType, -1, ctx->user, 0, 0);
        return 0;
    }
    // A nonzero answer leaves the line out of the listing.
    if (line->IsMediaSupported(kDataModemMedia) != 0) return 0;
    uint32_t permanentId = 0, addresses = 0;
    line->GetPermanentID(&permanentId);
    line->GetAddressCount(&addresses);
    ctx->proc(line->GetName(), ctx->portType, static_cast<int>(line->deviceId), ctx->user, permanentId, addresses);
    return 0;
}

int EnumCapiLine(CTQCapiLine* line, int, void* data) {
    auto* ctx = static_cast<tEnumCtx*>(data);
    if (!line) {
        ctx->proc(nullptr, ctx->portType, -1, ctx->user, 0, 0);
        return 0;
    }
    char name[64] = {};
    uint16_t channels = 0;
    // If either query fails the line is still listed, with an empty name.
    if (line->GetName(name) != 0 || line->GetChannels(&channels) != 0) name[0] = 0;
    name[sizeof name - 1] = 0;
    // A channel count of zero is reported as 1.
    ctx->proc(name, ctx->portType, static_cast<int>(line->GetController()), ctx->user, 0,
              channels ? channels : 1u);
    return 0;
}

}  // namespace

// Port types other than 16 and 18 return 0 without a single callback, so success does not mean
// that a line was found.
extern "C" int ZOVEnumPorts(int portType, tZOVEnumPortsProc proc, void* user) {
    if (!proc) return kZOVErrBadSetup;
    tEnumCtx ctx{portType, proc, user};
    if (portType == 16) {
        CTQTapiSystem system;
        int32_t rc = system.Init(gWinAppInstance, 10);
        if (rc) return rc;
        rc = system.EnumLines(EnumTapiLine, &ctx);
        // Walking past the last line (or having none) is the normal end.
        return rc == teNotFound ? 0 : rc;
    }  // the system shuts TAPI down as it goes
    if (portType == 18) {
        CTQCapiSystem system;
        int rc = system.Init();
        if (rc) return rc;
        rc = system.EnumLines(EnumCapiLine, &ctx);
        return rc == ceNotFound ? 0 : rc;
    }
    return 0;
}

extern "C" int ZOVRunModemsCP() {
    // There is no modem control panel to start on this system.
    return kZOVErrUnsupported;
}

// ---------------------------------------------------------------------------
// Polling.

extern "C" int ZOVIdle(tLinkCB* block) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    switch (block->phase) {
        case kZOVPhaseData:
            return block->dataLink->Idle();
        case kZOVPhaseDraining:
            // The result is dropped: an error while draining must not stop the close, which the
            // timer ends in any case.
            block->dataLink->Idle();
            // The link is done when its own packets are acknowledged and it has
            // acknowledged what the caller took (or the close time-out passed).
            if (block->closeTimer.IsExpired() || (block->dataLink->TxDone() && !block->dataLink->AcksOwed())) {
                // From the next call on, polling goes to the session, which carries out its own
                // closing steps.
                block->phase = kZOVPhaseClosing;
                block->session->Close();
            }
            return 0;
        // Serves both the opening and the closing phase. A link failure is renamed here, so a
        // caller can tell a connection that was not made from an open one that broke, which the
        // data phase reports unchanged.
        default: {
            int rc = block->session->Idle();
            return rc == kZOVErrLinkFailed ? kZOVErrUnreachable : rc;
        }
    }
}

extern "C" int ZOVStatus(tLinkCB* block, uint32_t* state, tZOVStatus* status) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    uint32_t st = 0;
    int rc;
    switch (block->phase) {
        case kZOVPhaseData:
            rc = block->dataLink->Status(&st, status);
            break;
        case kZOVPhaseDraining:
            // As in ZOVIdle, an error during the drain is hidden and the call returns 0.
            block->dataLink->Status(&st, status);
            rc = 0;
            break;
        default:
            // Cleared first because a session may leave the record alone, as the base one does.
            if (status) std::memset(status, 0, sizeof *status);
            rc = block->session->Status(&st, status);
            // The only step into the data phase: a caller that polls ZOVIdle alone stays with the
            // session. Bit 0 decides, so a state of 3 opens the link and 2 does not. The phase
            // test keeps a closing link from being reopened.
            if (block->phase == kZOVPhaseOpening && rc == 0 && (st & 1)) block->phase = kZOVPhaseData;
            break;
    }
    if (state) *state = st;
    return rc;
}

// ---------------------------------------------------------------------------
// Records.

extern "C" int ZOVSend(tLinkCB* block, int code, const void* record, int isReply) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    return block->dataLink->XmitPacket(code, -1, record, nullptr, nullptr, isReply, 0);
}

// The length counts for replies only; a request with length 40 goes down as -1, just as from
// ZOVSend.
extern "C" int ZOVSendPacked(tLinkCB* block, int code, const void* record, int length, int isReply) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    return block->dataLink->XmitPacket(code, isReply ? length : -1, record, nullptr, nullptr, isReply, 0);
}

extern "C" int ZOVSendMore(tLinkCB* block, int code, const void* record) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    return block->dataLink->QueuePacket(code, record);
}

// An invalid block, a phase other than data and a full link all give 0, so the answer cannot tell
// them apart.
extern "C" int ZOVCanSendMore(tLinkCB* block) {
    if (!ZOVIsValid(block) || block->phase != kZOVPhaseData || !block->dataLink) return 0;
    return block->dataLink->CanSendMore() ? 1 : 0;
}

extern "C" int ZOVFlush(tLinkCB* block) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    return block->dataLink->FlushQueued();
}

extern "C" int ZOVReceive(tLinkCB* block, int* code, void* reply, int* isReply) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    return block->dataLink->RcvPacket(code, reply, isReply);
}

extern "C" int ZOVRecordWaiting(tLinkCB* block) {
    if (!ZOVIsValid(block) || block->phase != kZOVPhaseData || !block->dataLink) return 0;
    return block->dataLink->InputWaiting() ? 1 : 0;
}

extern "C" int ZOVWriteWaiting(tLinkCB* block) {
    if (!ZOVIsValid(block) || block->phase != kZOVPhaseData || !block->dataLink) return 0;
    const CDLink* link = block->dataLink;
    // Asks for a flag of exactly 1 on a stream that can wake the program when it becomes writable.
    // ZOVWaitDL, in contrast, waits on any nonzero flag.
    return link->stream && link->stream->WakesWhenWritable() && link->writingFlag && *link->writingFlag == 1 ? 1 : 0;
}

// Builds one packet by hand and gives it straight to SendPacket, past the XmitPacket path that
// ZOVSend uses.
extern "C" int ZOVSendPacket(tLinkCB* block, int code, const void* record, int length, int isReply) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    if (length < 0 || length > 255) return kZOVErrTooLarge;  // one length byte
    uint8_t copy[kZOVMaxRecord];
    // The conversion changes byte order in place, so it works on a copy and the caller's record
    // stays as it was. The full kZOVMaxRecord bytes are read whatever the length, so the record
    // must be at least that large.
    std::memcpy(copy, record, kZOVMaxRecord);
    if (isReply) {
        QVConvertReply(copy, code);
    } else {
        QVConvertRequest(copy, code);
    }
    uint8_t pkt[7 + 255];
    // Seven header bytes: 3 holds the code, 4 and 5 the checksum, 6 the length, and the data
    // starts at 7. A 10-byte record makes a 17-byte packet.
    pkt[0] = pkt[1] = 0;
    pkt[2] = 0;
    pkt[3] = static_cast<uint8_t>(code);
    pkt[4] = pkt[5] = 0;
    pkt[6] = static_cast<uint8_t>(length);
    std::memcpy(pkt + 7, copy, length);
    // Summed while bytes 4 and 5 are still zero, then stored high byte first: 0x1234 becomes 0x12,
    // 0x34. ZOVGetPacket must zero them again before it can compare.
    uint16_t sum = CalcChkSum(pkt, 7 + length);
    pkt[4] = static_cast<uint8_t>(sum >> 8);
    pkt[5] = static_cast<uint8_t>(sum);
    return block->dataLink->SendPacket(pkt, 7 + length);
}

// Takes one packet past the RcvPacket path. The data is handed over in the byte order it arrived
// in; no conversion is done here.
extern "C" int ZOVGetPacket(tLinkCB* block, int* code, void* reply) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    *code = 0;
    uint8_t* pkt = nullptr;
    int rc = block->dataLink->GetPacket(&pkt);
    if (rc) return rc;
    // Nothing has arrived: the code is 0 and the reply buffer is untouched.
    if (!pkt) return 0;
    // Clears the whole record, so the caller's buffer must hold kZOVMaxRecord bytes. After a
    // checksum mismatch the caller sees a return of 0, code 0 and this zeroed record.
    std::memset(reply, 0, kZOVMaxRecord);
    uint32_t len = pkt[6];
    uint16_t stored = static_cast<uint16_t>((pkt[4] << 8) | pkt[5]);
    pkt[4] = pkt[5] = 0;
    if (CalcChkSum(pkt, 7 + len) == stored) {
        std::memcpy(reply, pkt + 7, len);
        *code = pkt[3];
    }
    // The buffer belongs to the data link and goes back whether or not the checksum matched.
    block->dataLink->RlsBuf(pkt);
    return 0;
}

// ---------------------------------------------------------------------------
// Accessors.

extern "C" void ZOVDebug(tLinkCB* block, const char* text) {
    if (!ZOVIsValid(block)) return;
    block->session->Debug(text);
    block->dataLink->Debug(text);
}

extern "C" int ZOVPacketSize(tLinkCB* block) { return ZOVIsValid(block) ? block->dataLink->packetSize : 0; }
extern "C" int ZOVGetServerVersion(tLinkCB* block) {
    return ZOVIsValid(block) ? block->dataLink->GetServerVersion() : 0;
}
extern "C" void ZOVSetServerVersion(tLinkCB* block, int version) {
    if (ZOVIsValid(block)) block->dataLink->SetServerVersion(version);
}
extern "C" int ZOVGetClientVersion(tLinkCB* block) {
    return ZOVIsValid(block) ? block->dataLink->GetClientVersion() : 0;
}
extern "C" void ZOVSetClientVersion(tLinkCB* block, int version) {
    if (ZOVIsValid(block)) block->dataLink->SetClientVersion(version);
}
extern "C" void ZOVSetUserData(tLinkCB* block, uint32_t value) {
    if (ZOVIsValid(block)) block->dataLink->SetUserData(value);
}
extern "C" uint32_t ZOVGetUserData(tLinkCB* block) { return ZOVIsValid(block) ? block->dataLink->GetUserData() : 0; }
extern "C" void ZOVTwoWay(tLinkCB* block, int on) {
    if (ZOVIsValid(block)) block->dataLink->replyBit = on ? kZOVReplyBit : 0;
}

// Blocks until the write under way has ended, and returns 0 at once if there is none.
extern "C" int ZOVWaitDL(tLinkCB* block) {
    if (!ZOVIsValid(block)) return kZOVErrLinkFailed;
    CDLink* dl = block->dataLink;
    unsigned long start = TQTaskRoughDateTime(nullptr);
    while (dl->writingFlag && *dl->writingFlag) {
        if (dl->stream) dl->stream->Idle();  // lets the stream finish its write
        GiveUpCPU();
        TQTaskRoughTickCount(0);
        // The unsigned difference stays right even if the clock value wraps. The flag is read once
        // more at the limit, so a write that has just finished still counts as success.
        if (TQTaskRoughDateTime(nullptr) - start >= 4) {
            if (dl->writingFlag && *dl->writingFlag) return kZOVErrLinkFailed;
        }
    }
    return 0;
}

extern "C" int ZOVGetAddrStr(tLinkCB* block, int kind, char* text, int size) {
    if (!ZOVIsValid(block)) {
        // Leaves an empty string, so the caller can print the text even when it ignores the error.
        if (text && size > 0) text[0] = 0;
        return kZOVErrLinkFailed;
    }
    return block->dataLink->GetAddrStr(kind, text, size);
}

// ---------------------------------------------------------------------------
// Addresses and port texts.

extern "C" int ZOVCompareNetAddr(const tQVNetAddr* a, const tQVNetAddr* b, int withPort) {
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    if (a->length != b->length || a->kind != b->kind) {
        // Length decides before kind: length 20 with kind 3 comes after length 16 with kind 5. The
        // kinds cannot be equal when the lengths are, so >= acts as > here.
        if (a->length > b->length || (a->length == b->length && a->kind >= b->kind)) return 1;
        return -1;
    }
    if (a->kind == 5) {
        // family (2), port (2), host (4)
        uint32_t ha = ZOVGet32(a->addr + 4), hb = ZOVGet32(b->addr + 4);
        if (ha != hb) return ha > hb ? 1 : -1;
        // Without the port, two endpoints on the same host compare as equal.
        if (!withPort) return 0;
        uint16_t pa = ZOVGet16(a->addr + 2), pb = ZOVGet16(b->addr + 2);
        if (pa == pb) return 0;
        return pa > pb ? 1 : -1;
    }
    // A length field larger than the address array is cut to the array's size, so the comparison
    // stays inside it.
    size_t n = a->length < sizeof a->addr ? a->length : sizeof a->addr;
    int c = std::memcmp(a->addr, b->addr, n);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Extends the name already in the text, so it must be a terminated string on entry. If the result
// does not fit, the text becomes empty instead of being cut short.
extern "C" void ZOVBuildPortStr(int portType, char* text, int size, unsigned long a, unsigned long b) {
    if (!text || size <= 0) return;
    char na[24], nb[24];
    if (portType == 16) {
        std::snprintf(na, sizeof na, "%lu", a);
        std::snprintf(nb, sizeof nb, "%lX", b);
        // "Modem" with 5 and 255 becomes "Modem#5#FF", the second number in hex. That needs 10
        // characters, so size must be at least 11 to leave room for the end mark.
        size_t need = std::strlen(text) + std::strlen(na) + std::strlen(nb) + 2;
        if (need < static_cast<size_t>(size)) {
            std::strcat(text, "#");
            std::strcat(text, na);
            std::strcat(text, "#");
            std::strcat(text, nb);
        } else {
            text[0] = 0;
        }
    } else if (portType == 18) {
        if (size > 255) size = 255;
        std::snprintf(na, sizeof na, "%lu", a);
        std::snprintf(nb, sizeof nb, "%lu", b);
        // "Line" with 1 and 2 becomes "ISDN1:Line#2", 12 characters. It is put together in a
        // separate buffer because the old text lands in the middle of the new one.
        size_t need = 4 + std::strlen(na) + std::strlen(text) + std::strlen(nb) + 2;
        if (need < static_cast<size_t>(size)) {
            char buf[512];
            int n = std::snprintf(buf, sizeof buf, "%s%s:%s#%s", "ISDN", na, text, nb);
            if (n >= 0 && n < size) std::memcpy(text, buf, n + 1);
        } else {
            text[0] = 0;
        }
    }
}

// Undoes ZOVBuildPortStr and cuts the text back to the bare name in place, so the text must be
// writable. Numbers that are not found come back as 0.
extern "C" void ZOVParsePortStr(int portType, char* text, unsigned long* a, unsigned long* b) {
    unsigned long va = 0, vb = 0;
    if (text && portType == 16) {
        // Searching from the end lets the name itself contain "#". "Modem#5#FF" gives 255, then 5,
        // and leaves "Modem"; with one "#" only the hex number is set.
        if (char* h = std::strrchr(text, '#')) {
            vb = std::strtoul(h + 1, nullptr, 16);
            *h = 0;
            if (char* h2 = std::strrchr(text, '#')) {
                va = std::strtoul(h2 + 1, nullptr, 10);
                *h2 = 0;
            }
        }
    } else if (text && portType == 18) {
        if (char* h = std::strrchr(text, '#')) {
            vb = std::strtoul(h + 1, nullptr, 10);
            *h = 0;
        }
        char* colon = std::strchr(text, ':');
        // Without the prefix and a colon the text keeps its form and the first number stays 0. For
        // "ISDN1:Line" the number parse stops at the colon and gives 1.
        if (std::strlen(text) >= 5 && std::strncmp(text, "ISDN", 4) == 0 && colon) {
            va = std::strtoul(text + 4, nullptr, 10);
            // Source and target overlap, which memmove allows; the extra byte brings the end mark
            // along.
            std::memmove(text, colon + 1, std::strlen(colon + 1) + 1);
        }
    }
    if (a) *a = va;
    if (b) *b = vb;
}
