// The local pipe's byte stream (CSerPipe), its session (CSessPipe) and the
// in-process pipe data link (CDLPipe).

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "foundation/debug_out.h"
#include "foundation/tqstrings.h"
#include "link/framing.h"
#include "link/transports/pipe.h"
#include "link/zoverrors.h"
#include "platform/eventloop.h"
#include "platform/waitwork.h"
#include "platform/winuser.h"

// Moves a byte stream between two processes through a pair of shared-memory rings. A side reads
// from its rx area and writes to its tx area; its flags, heartbeat and closing result go into its
// own rx area, which the peer sees as tx. A read or write that cannot finish at once is parked,
// and Idle completes it, so Idle has to run regularly, also to keep the heartbeat fresh. Closing
// takes two steps: Close(1) announces the end but keeps the memory, Close(0) lets it go. The
// in-process link instead borrows packets from another link's transmit slots.
const tKeyWordList PipePortTemplate[] = {
    {"SERVER", kKWString, offsetof(tPipePortParms, server), 31, 1101},
    {"PIPEID", kKWLong, offsetof(tPipePortParms, pipeId), 0, 1119},
    {"ORIG", kKWShort, offsetof(tPipePortParms, orig), 0, 1119},
    {"", 0, 0, 0, 0},
};

namespace {

constexpr int kErrNotPipe = 1001;
constexpr int kErrOtherClient = 1057;

// Posts the wake-up message to this program's main window unless one waits.
void PostOwnWakeUp(LPARAM lParam) {
    if (!ghMainWindow) return;
    if (!QvPostedMessageWaiting(ghMainWindow, kWakeUpMessage)) PostMessageA(ghMainWindow, kWakeUpMessage, 0, lParam);
}

// Gives the ring offset for a stored index. An index may rest at 65536 after a transfer that ended
// exactly at the ring's end, and that means offset 0.
uint32_t StartOf(uint32_t index) { return index >= kPipeRingSize ? index - kPipeRingSize : index; }

}  // namespace

// ---------------------------------------------------------------------------
// Ring arithmetic.

bool PipeMagicValid(const tPipeArea* a) {
    if (!a) return false;
    uint32_t m = a->magic.load(std::memory_order_acquire);
    return m == kPipeMagicServer || m == kPipeMagicClient;
}

long PipeWaiting(const tPipeArea* a) {
    if (!PipeMagicValid(a)) return 0;
    uint32_t r = a->readIndex.load(std::memory_order_acquire);
    uint32_t w = a->writeIndex.load(std::memory_order_acquire);
    if (r > kPipeRingSize || w > kPipeRingSize) return -1;
    long n = static_cast<long>(w) - static_cast<long>(r);
    // The writer has wrapped and the reader has not: with r = 65000 and w = 200 the difference is
    // -64800, and adding 65536 gives 736 bytes.
    if (w < r) n += kPipeRingSize;
    return n > static_cast<long>(kPipeRingSize) - 1 ? -1 : n;
}

long PipeFree(const tPipeArea* a) {
    long n = PipeWaiting(a);
    // One byte stays unused so that equal indexes mean an empty ring and not a full one. An area
    // without a valid magic also counts as empty and reports 65535 here, so the magic needs its
    // own test.
    return n < 0 ? -1 : static_cast<long>(kPipeRingSize) - n - 1;
}

// ---------------------------------------------------------------------------
// CSerPipe

CSerPipe::CSerPipe() {
    parms.orig = 1;
    writingFlag = &writePending;
    readStatus = &readPending;
}

CSerPipe::~CSerPipe() { Close(0); }

CSerPipe* CSerPipe::NewCSerPipe() { return new (std::nothrow) CSerPipe; }

int CSerPipe::Init(const tCfgRec* cfg, uint32_t flags) {
    CSerIO::Init(cfg, flags);
    CfgRecToStruct(cfg, PipePortTemplate, &parms);
    PtoCstrncpy(serverName, parms.server, 31);
    // Only the library's listening side may take the server's end of a pipe; a
    // client opens its own pipe whatever its connection text says.
    if (!flags) {
        parms.orig = 1;
        parms.pipeId = 0;
    }
    int rc = OpenPipe(parms.orig ? 0 : 1);
    if (rc) parms.pipeId = 0;
    return rc;
}

// Attaches this side to a pipe, or returns 0 at once when it is already attached. The server's end
// looks up memory that was allocated earlier; the client's end asks the server for a new pipe. On
// failure rx and tx stay null.
int CSerPipe::OpenPipe(int server) {
    if (rx) return 0;
    uint8_t* view = nullptr;
    if (server) {
        int rc = ZOVCreatePipe(serverName, static_cast<uint32_t>(parms.pipeId), &view);
        if (rc) return rc;
        rx = ZOVGetServerRxPipe(view);
        tx = ZOVGetServerTxPipe(view);
        rx->magic.store(kPipeMagicServer, std::memory_order_relaxed);
        tx->magic.store(kPipeMagicClient, std::memory_order_relaxed);
        rx->ringSize.store(kPipeRingSize, std::memory_order_relaxed);
        tx->ringSize.store(kPipeRingSize, std::memory_order_relaxed);
        rx->notify.store(0, std::memory_order_relaxed);
        tx->notify.store(0, std::memory_order_relaxed);
        // tx->heartbeat is the client's word. Setting it now gives the client a full 3600 ticks
        // before PipeStatus takes it for dead.
        tx->heartbeat.store(PipeTickNow(), std::memory_order_release);
        view_ = view;
    } else {
        uint32_t id = 0;
        int rc = ZOVOpenPipe(serverName, &id, &view);
        if (rc) return rc;
        parms.pipeId = static_cast<int32_t>(id);
        view_ = view;
        rx = ZOVGetClientRxPipe(view);
        tx = ZOVGetClientTxPipe(view);
        int fail = 0;
        if (!tx || rx->magic.load(std::memory_order_acquire) != kPipeMagicClient) {
            fail = kErrNotPipe;  // not a pipe of this protocol
        } else if (!(tx->flags.load(std::memory_order_acquire) & kPipeAttached)) {
            fail = kZOVErrUnreachable;  // the server is not there
        } else if (rx->flags.load(std::memory_order_acquire) & kPipeAttached) {
            fail = kErrOtherClient;  // another client holds the pipe
        }
        if (fail) {
            // Released without touching an area another client may be using.
            rx = tx = nullptr;
            ZOVClosePipe(0, &view_);
            return fail;
        }
    }
    ZOVPipeWakeFds(view_, &wakeOwn_, &wakePeer_);
    rx->flags.fetch_or(kPipeAttached, std::memory_order_acq_rel);
    // Wake-ups need a window to post to. Without one notify stays 0, the peer skips its write to
    // the event descriptor, and progress depends on calls of Idle.
    bool events = ZOVEvents && ghMainWindow;
    rx->notify.store(events ? 1u : 0u, std::memory_order_relaxed);
    rx->heartbeat.store(PipeTickNow(), std::memory_order_release);
    if (events) Arm();
    closed = 0;
    rcClose = -1;
    return 0;
}

void CSerPipe::Arm() {
    if (wakeOwn_ >= 0 && armId_ <= 0) armId_ = QvAddPollDescriptor(wakeOwn_, POLLIN, OnWake, this);
}

void CSerPipe::Disarm() {
    if (armId_ > 0) QvRemovePollDescriptor(armId_);
    armId_ = 0;
}

void CSerPipe::OnWake(int fd, short, void*) {
    uint64_t v = 0;
    // The descriptor is non-blocking, so the loop ends at the failed read once the counter is 0. A
    // count left in it would keep the descriptor readable.
    while (read(fd, &v, sizeof v) > 0) {
    }
    PostOwnWakeUp(2);
}

void CSerPipe::WakePeer() {
    if (!tx || wakePeer_ < 0 || !tx->notify.load(std::memory_order_relaxed)) return;
    uint64_t one = 1;
    ssize_t n = write(wakePeer_, &one, sizeof one);
    (void)n;  // a full counter already wakes the peer
}

// Copies count bytes into the transmit ring, in two pieces when they cross its end. The caller
// must have checked PipeFree(tx), since the room is not tested here. With w = 65530 and count =
// 10, 6 bytes go to the end, 4 to the start, and the index becomes 65540 - 65536 = 4.
void CSerPipe::CopyIn(const uint8_t* src, uint32_t count) {
    uint32_t w = StartOf(tx->writeIndex.load(std::memory_order_relaxed));
    uint32_t first = kPipeRingSize - w < count ? kPipeRingSize - w : count;
    std::memcpy(tx->ring + w, src, first);
    if (count > first) std::memcpy(tx->ring, src + first, count - first);
    uint32_t end = w + count;
    if (end > kPipeRingSize) end -= kPipeRingSize;
    tx->writeIndex.store(end, std::memory_order_release);
}

// Delivers exactly *count bytes or parks the request. A parked read also returns 0, so the caller
// has to look at readPending, and the buffer must stay valid until Idle fills it.
int CSerPipe::Read(void* buffer, uint32_t* count) {
    if (!rx || !tx) return kZOVErrLinkFailed;
    uint32_t want = count ? *count : 0;
    if (readPending) TQprintf("QV/Pipe: Too many async reads issued!\n");
    long waiting = PipeWaiting(rx);
    if (waiting < 0) return kZOVErrNoBuffers;  // a corrupt count
    if (static_cast<unsigned long>(waiting) < want) {
        readPending = 1;
        readDst = static_cast<uint8_t*>(buffer);
        readLen = want;
        return 0;
    }
    readPending = 0;
    uint32_t r = StartOf(rx->readIndex.load(std::memory_order_relaxed));
    uint32_t first = kPipeRingSize - r < want ? kPipeRingSize - r : want;
    auto* dst = static_cast<uint8_t*>(buffer);
    std::memcpy(dst, rx->ring + r, first);
    if (want > first) std::memcpy(dst + first, rx->ring, want - first);
    uint32_t end = r + want;
    if (end > kPipeRingSize) end -= kPipeRingSize;
    rx->readIndex.store(end, std::memory_order_release);
    if (want) {
        WakePeer();
        PostOwnWakeUp(2);
    }
    return 0;
}

// Sends count bytes whole or parks them. A parked write keeps just the address, so the source must
// stay unchanged until writePending returns to 0. Count must not exceed 65535, the most that
// PipeFree reports.
int CSerPipe::WritePipe(const void* buffer, uint32_t count, volatile int16_t** busy) {
    if (!rx || !tx || !PipeMagicValid(rx)) return kZOVErrLinkFailed;
    uint32_t peerFlags = tx->flags.load(std::memory_order_acquire);
    // The peer has closed. While it is still attached, the bytes are not put into the ring, but
    // the caller gets a finished busy word and the peer's result word. Once it has detached, the
    // link has failed.
    if (peerFlags & kPipeClosed) {
        if (!(peerFlags & kPipeAttached)) return kZOVErrLinkFailed;
        if (busy) *busy = &zeroFlag;
        return static_cast<int>(tx->result.load(std::memory_order_acquire));
    }
    if (writePending) {
        // Only one write can wait: taking another would lose it or let it pass
        // the first.
        TQprintf("QV/Pipe: Too many async writes issued!\n");
        return kZOVErrNoBuffers;
    }
    long room = PipeFree(tx);
    if (room < 0) return kZOVErrNoBuffers;
    if (static_cast<unsigned long>(room) < count) {
        writePending = 1;
        writeSrc = static_cast<const uint8_t*>(buffer);
        writeLen = count;
        if (busy) *busy = &writePending;
        return 0;
    }
    CopyIn(static_cast<const uint8_t*>(buffer), count);
    if (busy) *busy = &zeroFlag;
    WakePeer();
    PostOwnWakeUp(1);
    return 0;
}

int CSerPipe::Write(const void* buffer, uint32_t count) {
    if (closed) return kZOVErrNoBuffers;
    return WritePipe(buffer, count, nullptr);
}

int CSerPipe::WriteMulti(const void* buffer, uint32_t count, volatile int16_t** busy) {
    if (closed) return kZOVErrNoBuffers;
    return WritePipe(buffer, count, busy);
}

void CSerPipe::Flush(int, int) {}

int CSerPipe::SerControl(int) { return 0; }

void CSerPipe::NetAddrToStr(const tQVNetAddr*, char* text) {
    if (text) std::strcpy(text, "Local");
}

int CSerPipe::Idle() {
    if (!rx) return kZOVErrLinkFailed;
    rx->heartbeat.store(PipeTickNow(), std::memory_order_release);
    if (readPending) {
        if (!PipeMagicValid(tx)) return kZOVErrLinkFailed;
        long waiting = PipeWaiting(rx);
        if (waiting < 0) return kZOVErrLinkFailed;
        if (static_cast<unsigned long>(waiting) >= readLen) {
            // Cleared before the call because Read would otherwise report a second request. The
            // byte count was just checked, so Read copies at once.
            readPending = 0;
            uint32_t n = readLen;
            if (Read(readDst, &n)) return kZOVErrLinkFailed;
        }
    }
    if (writePending) {
        // The server clears both magics when it goes. PipeFree alone would then report an empty
        // ring with room for the bytes.
        if (!PipeMagicValid(tx)) return kZOVErrLinkFailed;
        long room = PipeFree(tx);
        if (room < 0) return kZOVErrLinkFailed;
        if (static_cast<unsigned long>(room) >= writeLen) {
            CopyIn(writeSrc, writeLen);
            // Cleared after the copy, since the sender may reuse its buffer as soon as it sees 0.
            writePending = 0;
            WakePeer();
        }
    }
    return 0;
}

// Kinds 0 and 1 tell during opening whether the areas are valid, kind 2 whether the link still
// lives, and kind 3 whether the peer has yet to close (1) or has closed (0). Kind 2 can close the
// pipe itself, so rx and tx may be null afterwards.
int CSerPipe::PipeStatus(int kind) {
    if (!PipeMagicValid(rx)) return kZOVErrLinkFailed;
    bool txOk = PipeMagicValid(tx);
    uint32_t now = PipeTickNow();
    auto stale = [&]() {
        // The signed difference survives the wrap of the tick count: now = 5 and a heartbeat of
        // 0xFFFFFFF0 give 21 ticks. A heartbeat newer than now comes out negative and counts as
        // fresh.
        int32_t age = static_cast<int32_t>(now - tx->heartbeat.load(std::memory_order_acquire));
        return age > static_cast<int32_t>(kPipeHeartbeatTicks);
    };
    switch (kind) {
        case 0:
            return txOk ? 0 : kZOVErrUnreachable;
        case 1:
            return txOk ? 0 : 1;
        case 2: {
            if (!txOk) return kZOVErrLinkFailed;
            uint32_t f = tx->flags.load(std::memory_order_acquire);
            if (f & kPipeClosed) {
                if (!(f & kPipeAttached)) return kZOVErrLinkFailed;
                // Input that arrived before the peer closed is still to be read, so the pipe stays
                // open until the ring is empty or the heartbeat runs out.
                if (PipeWaiting(rx) == 0) {
                    int result = static_cast<int>(tx->result.load(std::memory_order_acquire));
                    Close(0);
                    return result ? result : kZOVErrLinkFailed;
                }
            }
            if (stale()) {
                Close(0);
                return kZOVErrLinkFailed;
            }
            return 0;
        }
        case 3:
            if (!txOk || stale()) return kZOVErrLinkFailed;
            return (tx->flags.load(std::memory_order_acquire) & kPipeClosed) ? 0 : 1;
        default:
            return kZOVErrUnsupported;
    }
}

// On entry *state names the conditions asked about; on return the bits that do not hold are
// cleared. Input and write share *count and the write branch runs last, so asking for both loses
// the input count.
int CSerPipe::Status(uint32_t* state, uint32_t* count) {
    uint32_t asked = state ? *state : 0;
    if (count) *count = 0;
    int rc = PipeStatus(2);
    if (rc) {
        if (state) *state = asked & ~kSerCarrier;
        return rc;
    }
    uint32_t flags = asked | kSerCarrier;
    if (asked & kSerInputWaiting) {
        long n = PipeWaiting(rx);
        if (n > 0) {
            if (count) *count = static_cast<uint32_t>(n);
            PostOwnWakeUp(2);
        } else {
            flags &= ~kSerInputWaiting;
        }
    }
    if (asked & kSerWritePending) {
        if (writePending) {
            if (count) *count = writeLen;
        } else {
            flags &= ~kSerWritePending;
            if (count) *count = 0;
        }
    }
    if (state) *state = flags;
    return 0;
}

int CSerPipe::Close(int keep) {
    // The first call settles the result. Close(1) followed by Close(0) leaves 0 for the peer,
    // while a Close(0) without it leaves kZOVErrLinkFailed.
    if (rcClose < 0) rcClose = keep ? 0 : kZOVErrLinkFailed;
    closed = 1;
    if (!rx) return 0;
    rx->notify.store(0, std::memory_order_relaxed);
    // The attached bit stays set, which is how the peer tells a side that is closing from one that
    // has gone.
    rx->flags.fetch_or(kPipeClosed, std::memory_order_acq_rel);
    if (!keep) ClosePipe(static_cast<uint32_t>(rcClose));
    return 0;
}

int CSerPipe::ClosePipe(uint32_t result) {
    if (!rx) return 0;
    // Must precede ZOVClosePipe, which closes the descriptor that is being polled.
    Disarm();
    rx->notify.store(0, std::memory_order_relaxed);
    rx->result.store(result, std::memory_order_relaxed);
    uint32_t f = rx->flags.load(std::memory_order_relaxed);
    rx->flags.store((f & ~kPipeAttached) | kPipeClosed, std::memory_order_release);
    if (!parms.orig) {
        rx->magic.store(0, std::memory_order_release);
        if (tx) tx->magic.store(0, std::memory_order_release);
    }
    // Needs tx->notify and the event descriptor, so it has to come before the memory is released.
    WakePeer();
    ZOVClosePipe(parms.orig ? 0 : 1, &view_);
    rx = tx = nullptr;
    wakeOwn_ = wakePeer_ = -1;
    readPending = 0;
    writePending = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// CSessPipe

CSessPipe::CSessPipe() = default;
CSessPipe::~CSessPipe() = default;

int CSessPipe::Open(int portType, const tCfgRec* cfg, uint32_t flags) {
    int rc = CSessMdm::Open(portType, cfg, flags);
    if (rc) return rc;
    CSerPipe* p = Pipe();
    state = (flags == 0 || !p || p->parms.orig) ? kPipeSessOpening : kPipeSessListening;
    ioStep = 0;
    return 0;
}

int CSessPipe::Idle() {
    CSerPipe* p = Pipe();
    int rc;
    switch (state) {
        case kPipeSessOpening:
        case kPipeSessListening:
            if (!p) return kZOVErrBadSetup;
            if (state == kPipeSessOpening) {
                rc = p->Idle();
                if (rc) return rc;
                rc = p->PipeStatus(0);
            } else {
                rc = p->PipeStatus(1);
            }
            if (rc == 1) return 0;
            if (rc) return rc;
            // No login script runs on a pipe.
            ioStep = 0;
            state = kMdmConnReq;
            return 0;
        case kPipeSessClosing:
            // Ends when the peer has closed as well or its heartbeat has run out; until then the
            // memory stays mapped.
            if (!p || p->PipeStatus(3) != 1) state = kMdmIdle;
            return 0;
        case kPipeSessCloseReq:
            return Close();
        case kMdmIdle:
            return 0;
        default:
            return CSessMdm::Idle();
    }
}

int CSessPipe::Close() {
    switch (state) {
        case kPipeSessOpening:
        case kPipeSessListening:
        case kPipeSessCloseReq:
            state = kPipeSessClosing;
            break;
        case kPipeSessClosing:
            return 0;
        default:
            // The base session closes before the stream, as Write is refused once the stream is
            // closed.
            CSessMdm::Close();
            break;
    }
    if (Pipe()) Pipe()->Close(1);
    return 0;
}

int CSessPipe::Status(uint32_t* stateWord, tZOVStatus* status) { return StreamStatus(stateWord, status); }

void CSessPipe::Debug(const char* text) { CSessMdm::Debug(text); }

// ---------------------------------------------------------------------------
// CDLPipe

CDLPipe::CDLPipe() = default;
CDLPipe::~CDLPipe() {
    // The buffers of the receive slots belong to the peer's transmit pool.
    for (int i = 0; i < rx.n && rx.slots; ++i) rx.slots[i].buf = nullptr;
}

// Links one direction; the other needs a call on the peer. The pointers lead into the peer's own
// members, so the peer must outlive their use. A null peer makes Idle do nothing.
void CDLPipe::ConnectPipe(CDLink* peer, int version) {
    peerTx = peer ? &peer->tx : nullptr;
    peerFree = peer ? &peer->freeSlots : nullptr;
    takeIndex = giveIndex = 0;
    SetServerVersion(version);
}

int CDLPipe::Idle() {
    if (!peerTx || !peerTx->slots || peerTx->n <= 0 || !rx.slots) return 0;
    int n = peerTx->n < rx.n ? peerTx->n : rx.n;
    tTxSlot& in = peerTx->slots[takeIndex];
    tRxSlot& own = rx.slots[takeIndex & rx.mask];
    if (in.state == kTxQueued && own.state == kRxEmpty) {
        uint8_t* h = in.pkt;
        // With an 8-byte header the length is two bytes, high one first: 0x01 and 0x2C give 300.
        // Otherwise it is the single byte h[6].
        uint32_t len = headerLength == 8 ? (static_cast<uint32_t>(h[6]) << 8 | h[7]) : h[6];
        own.state = kRxReceived;
        own.buf = in.pkt;
        own.length = len;
        takeIndex = (takeIndex + 1) % n;
    }
    tRxSlot& done = rx.slots[giveIndex & rx.mask];
    if (done.state == kRxTaken) {
        // The peer's slot stays kTxQueued while its packet is borrowed, and the own slot's state
        // keeps it from being taken again. The peer's slot is therefore freed before the own slot
        // becomes empty.
        peerTx->slots[giveIndex].state = kTxFree;
        done.state = kRxEmpty;
        done.buf = nullptr;
        if (peerFree) ++*peerFree;
        giveIndex = (giveIndex + 1) % n;
    }
    return 0;
}
