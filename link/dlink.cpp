#include "link/dlink.h"


#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/eventloop.h"

const tKeyWordList DLTemplate[] = {
    {"QVPWINSZ", kKWShort, offsetof(tDLParams, window), 0, 1607},
    {"QVPPKTSZ", kKWShort, offsetof(tDLParams, pktSize), 0, 1610},
    {"ZOV2", kKWShort, offsetof(tDLParams, zov2), 0, 1232},
    {"QVPLKPSZ", kKWShort, offsetof(tDLParams, linkPktSize), 0, 1612},
    {"QVPENCRYPT", kKWShort, offsetof(tDLParams, encrypt), 0, 1616},
    {"", 0, 0, 0, 0},
};

const tKeyWordList DLDebugTemplate[] = {
    {"DLSEND", kKWShort, offsetof(tDLTrace, send), 0, 1604},
    {"DLERRS", kKWShort, offsetof(tDLTrace, errs), 0, 1606},
    {"DLRCV", kKWShort, offsetof(tDLTrace, rcv), 0, 1605},
    {"", 0, 0, 0, 0},
};

// The datagram links count a datagram that cannot leave at once as sent while
// this is 1 (its value from the start; nothing changes it).
int gDatagramFix = 1;

int ZOVSeqModulus(int n) {
    if (n <= 0) return 0;
    return (254 / n) * n;
}

namespace {

bool ValidWindow(int w) { return w == 2 || w == 4 || w == 8 || w == 16 || w == 32; }


}  // namespace

CDLink::CDLink() {
    txState = static_cast<uint32_t>(TQTaskRoughTickCount(0)) * kZOVSeedMul;
    statusTimer = TQTimer(60, 1);
}

CDLink::~CDLink() {
    if (rtxTimerId_ > 0) QvRemovePollDescriptor(rtxTimerId_);
    if (rtxTimerFd_ >= 0) close(rtxTimerFd_);
    delete[] poolBlock;
}

uint32_t CDLink::Now() const { return static_cast<uint32_t>(TQTaskRoughTickCount(0)); }
uint32_t CDLink::NowMs() { return static_cast<uint32_t>(GetTickCount()); }

// ---------------------------------------------------------------------------
// Retransmission time-out.

void CDLink::RoundTrip(uint32_t rt) {
    // Only a round trip below the ceiling and above the floor tells anything.
    if (rt >= kZOVMaxTimeout || rt <= minTimeout) return;
    const uint32_t t = txTimeout;
    if (rt > t + t / 8) {
        txTimeout = t + (t > 16 ? t / 4 : 2);
        if (trace.errs) TQprintf("+ TxActiveTO to %u RT: %ld\n", txTimeout, static_cast<long>(rt));
    } else if (rt + t / 4 < t) {
        const uint32_t step = t <= 7 ? 1 : t < 120 ? t / 8 : 20;
        txTimeout = t - step > minTimeout ? t - step : minTimeout;
        if (txTimeout != t && trace.errs) TQprintf("- TxActiveTO to %u RT: %ld\n", txTimeout, static_cast<long>(rt));
    }
}

void CDLink::RaiseAfterResend(const tTxSlot& slot) {
    if (txTimeout >= kZOVMaxTimeout) return;
    const uint32_t t = txTimeout;
    txTimeout = t + (t <= 16 ? 2 : t < 60 ? t / 4 : 10);
    if (trace.errs) TQprintf("+ TxActiveTO to %u after resend #%ld\n", txTimeout, static_cast<long>(slot.resends));
}

void CDLink::ArmRetransmitTimer() {
    if (QvClockIsFake()) return;
    // The earliest tick at which a packet sent times out.
    const uint32_t now = Now();
    bool any = false;
    uint32_t due = 0;
    for (int i = 0; i < tx.n; ++i) {
        const tTxSlot& s = tx.slots[i];
        if (s.state != kTxSent) continue;
        const uint32_t at = s.lastSent + txTimeout + 1;
        if (!any || static_cast<int32_t>(at - due) < 0) due = at;
        any = true;
    }
    if (!any) return;  // a timer set earlier may still ring once: the look it brings finds nothing
    if (rtxArmed_ && due == rtxDeadline_) return;
    if (rtxTimerFd_ < 0) {
        rtxTimerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (rtxTimerFd_ < 0) return;
        rtxTimerId_ = QvAddPollDescriptor(rtxTimerFd_, POLLIN, OnRetransmitTimer, this);
    }
    int64_t leftMs = static_cast<int64_t>(static_cast<int32_t>(due - now)) * 16;
    if (leftMs < 1) leftMs = 1;  // due already: ring at once
    itimerspec when{};
    when.it_value.tv_sec = leftMs / 1000;
    when.it_value.tv_nsec = static_cast<long>(leftMs % 1000) * 1000000;
    if (timerfd_settime(rtxTimerFd_, 0, &when, nullptr) != 0) return;
    rtxArmed_ = true;
    rtxDeadline_ = due;
}

void CDLink::OnRetransmitTimer(int fd, short, void* ctx) {
    uint64_t rang = 0;
    ssize_t n = read(fd, &rang, sizeof rang);
    (void)n;
    auto* self = static_cast<CDLink*>(ctx);
    self->rtxArmed_ = false;
    self->txService = 1;
    ZOVPostWakeUp();
}

// ---------------------------------------------------------------------------
// Pools.

int CDLink::NewPools(int txCount, int rxCount) {
    delete[] poolBlock;
    poolBlock = nullptr;
    size_t bytes = sizeof(tTxSlot) * txCount + sizeof(tRxSlot) * rxCount;
    poolBlock = new (std::nothrow) uint8_t[bytes]();
    if (!poolBlock) return kZOVErrMemory;
    tx.slots = reinterpret_cast<tTxSlot*>(poolBlock);
    rx.slots = reinterpret_cast<tRxSlot*>(poolBlock + sizeof(tTxSlot) * txCount);
    tx.n = txCount;
    rx.n = rxCount;
    poolCapacity = txCount < rxCount ? txCount : rxCount;
    return 0;
}

void CDLink::InitPools(int clear) {
    if (clear) {
        for (int i = 0; i < poolCapacity; ++i) {
            std::memset(&tx.slots[i], 0, offsetof(tTxSlot, pkt));
            rx.slots[i] = tRxSlot{};
        }
        tx.nextSeq = 0;
        rx.nextExpected = 0;
        freeSlots = tx.n;
    }
    tx.mask = rx.n - 1;
    rx.mask = tx.n - 1;
    tx.modulus = ZOVSeqModulus(tx.n);
    rx.modulus = ZOVSeqModulus(rx.n);
}

void CDLink::MoveToWindow(int w) {
    if (w == tx.n && w == rx.n) return;
    // A packet's slot is its sequence number masked by the window: with another
    // window, whatever the pools hold moves to the slot the new mask names, or
    // it would be looked for in the wrong place (or never).
    int oldRx = rx.n, oldTx = tx.n;
    std::vector<tRxSlot> rxHeld(rx.slots, rx.slots + oldRx);
    std::vector<int> rxSeq(oldRx, -1);
    int m = rx.modulus ? rx.modulus : 1;
    for (int i = 0; i < oldRx; ++i) {
        const tRxSlot& r = rxHeld[i];
        if (r.buf && r.state != kRxEmpty) {
            rxSeq[i] = r.buf[2];
        } else if (r.state != kRxEmpty) {
            // No buffer (a NACK went out): the slot's number within the window.
            rxSeq[i] = (rx.nextExpected + ((i - rx.nextExpected) & (oldRx - 1))) % m;
        }
    }
    std::vector<tTxSlot> txHeld(tx.slots, tx.slots + oldTx);
    bool clash = false;
    for (int i = 0; i < poolCapacity; ++i) {
        rx.slots[i] = tRxSlot{};
        std::memset(&tx.slots[i], 0, offsetof(tTxSlot, pkt));
    }
    for (int i = 0; i < oldRx; ++i) {
        tRxSlot& to = rx.slots[rxSeq[i] >= 0 ? rxSeq[i] & (w - 1) : 0];
        if (rxSeq[i] >= 0) {
            clash = clash || to.state != kRxEmpty;
            to = rxHeld[i];
        } else if (rxHeld[i].repeatAck) {
            // Only the repeated acknowledgement is left of this slot.
            tRxSlot& a = rx.slots[rxHeld[i].ackSeq & (w - 1)];
            a.repeatAck = 1;
            a.ackSeq = rxHeld[i].ackSeq;
        }
    }
    for (int i = 0; i < oldTx; ++i) {
        if (txHeld[i].state == kTxFree) continue;
        tTxSlot& to = tx.slots[txHeld[i].pkt[2] & (w - 1)];
        clash = clash || to.state != kTxFree;
        std::memcpy(&to, &txHeld[i], offsetof(tTxSlot, pkt) + txHeld[i].length);
    }
    tx.n = rx.n = w;
    if (clash) {
        // More packets outstanding than the new window holds: fail the link
        // rather than deliver or resend the wrong ones.
        if (trace.errs) TQprintf("ZOV: more packets outstanding than the window %d holds\n", w);
        tx.failed = 1;
    }
}

void CDLink::RlsRcvBufs() {
    for (int i = 0; i < poolCapacity; ++i) {
        tRxSlot& s = rx.slots[i];
        if ((s.state == kRxReceived || s.state == kRxTaken || s.state == kRxBad) && s.buf) {
            RlsBuf(s.buf);
            s.buf = nullptr;
        }
    }
}

bool CDLink::TxDone() const {
    for (int i = 0; i < tx.n; ++i) {
        if (tx.slots[i].state != kTxFree) return false;
    }
    return true;
}

bool CDLink::AcksOwed() const {
    if (writingFlag && *writingFlag == 1) return true;
    for (int i = 0; i < rx.n; ++i) {
        const tRxSlot& s = rx.slots[i];
        if (s.state == kRxTaken || s.state == kRxBad || s.repeatAck) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Set-up.

int CDLink::IDLink(tZOVIdleProc idle, const tCfgRec* cfg, uint32_t flags) {
    CfgRecToStruct(cfg, DLTemplate, &params);
    headerLength = params.zov2 ? 8 : 7;
    if (!ValidWindow(params.window)) params.window = 4;
    if (params.pktSize > kZOVMaxPacketSize) params.pktSize = kZOVMaxPacketSize;
    if (params.pktSize < 0) params.pktSize = 0;
    maxPayload = params.pktSize;
    if (headerLength == 7 && maxPayload > 255) maxPayload = 255;  // one length byte
    scrambling = params.encrypt;
    int rc = NewPools(params.window, params.window);
    if (rc) return rc;
    InitPools(1);
    rc = Init(cfg, flags);
    if (rc) return rc;
    rc = ResetTxRx(0);
    if (rc) return rc;
    idleProc = idle;
    return 0;
}

int CDLink::ResetTxRx(int clear) {
    retryRun = ackRun = 0;
    if (clear) RlsRcvBufs();
    InitPools(clear);
    tx.failed = 0;
    ctlHeader[6] = ctlHeader[7] = 0;
    Reset();
    txTimeout = minTimeout;
    return 0;
}

void CDLink::Debug(const char* text) {
    if (text) KWStrToStruct(text, DLDebugTemplate, &trace, false, nullptr);
}

// ---------------------------------------------------------------------------
// Base behaviour of the subclass operations.

int CDLink::DLStatus(uint32_t*, tZOVStatus*) { return 0; }
void CDLink::Adapt(int, int, int, int) {}
int CDLink::SendPacket(uint8_t*, uint32_t) { return kZOVErrUnsupported; }
int CDLink::GetPacket(uint8_t** pkt) {
    if (pkt) *pkt = nullptr;
    return kZOVErrUnsupported;
}
void CDLink::RlsBuf(uint8_t*) {}
int CDLink::Reset() { return kZOVErrUnsupported; }
int CDLink::ReSyncDL() { return kZOVErrUnsupported; }
int CDLink::GetConnAddr(uint8_t* connReq) {
    ZOVPut32(connReq + 14, txState);
    return 0;
}
void CDLink::PreConnReq() {}
void CDLink::GetSender(tQVNetAddr*) {}
void CDLink::NetAddrToStr(const tQVNetAddr*, char* text) {
    if (text) text[0] = 0;
}
void CDLink::SetDestAddr(const tQVNetAddr*) {}
int CDLink::GetAddrStr(int, char* text, int size) {
    if (text && size > 0) text[0] = 0;
    return kZOVErrUnsupported;
}
int CDLink::Init(const tCfgRec*, uint32_t) { return 0; }

// A run of retransmissions (event 1) raises the time-out by 3 ticks while it
// is below the ceiling; a run of acknowledgements lowers it by 3, not below
// the minimum. Framed links also step their packet size here.
void CDLink::AdaptPacket(int event) {
    const uint32_t was = txTimeout;
    if (event == 1) {
        if (txTimeout < kZOVMaxTimeout) txTimeout += 3;
    } else {
        txTimeout = txTimeout > minTimeout + 3 ? txTimeout - 3 : minTimeout;
    }
    if (txTimeout != was && trace.errs) TQprintf("%c TxActiveTO to %u\n", txTimeout > was ? '+' : '-', txTimeout);
}

// ---------------------------------------------------------------------------
// Tracing and control packets.

void CDLink::PrintPkt(const char* label, const uint8_t* h, int length) {
    if (length == -1) length = headerLength == 8 ? GetBE16(h + 6) : h[6];
    const char* kind = chkSum == CalcCS ? "CS" : chkSum == CalcCS4 ? "CS4" : "";
    TQprintf("%-10s %sSeq=%u Cmd=%d CRC=%s Len=%d\n", label, headerLength == 7 ? "o" : "", h[2], h[3], kind, length);
}

void CDLink::MakeControl(int kind, int seq, uint8_t* pkt) {
    ctlHeader[2] = static_cast<uint8_t>(seq);
    ctlHeader[3] = static_cast<uint8_t>(kind);
    ctlHeader[4] = ctlHeader[5] = 0;
    ctlHeader[6] = ctlHeader[7] = 0;
    PutBE16(ctlHeader + 4, chkSum(ctlHeader, headerLength));
    if (trace.send)
        TQprintf("> Control: %s [%d]\n", kind == kZOVCmdAck ? "ACK" : kind == kZOVCmdNack ? "NACK" : "SYNC", seq);
    std::memcpy(pkt, ctlHeader, kZOVMaxHeader);
}

int CDLink::SendControl(int kind, int seq) {
    uint8_t pkt[kZOVMaxHeader];
    MakeControl(kind, seq, pkt);
    return SendPacket(pkt, headerLength);
}

int CDLink::SendPackets(uint8_t* const* pkts, const uint32_t* lengths, int count, int* sent) {
    *sent = 0;
    for (int i = 0; i < count; ++i) {
        int rc = SendPacket(pkts[i], lengths[i]);
        if (rc) return rc;
        ++*sent;
    }
    return 0;
}

bool CDLink::HoldAcks() {
    int taken = 0;
    for (int i = 0; groupAcks && i < rx.n; ++i) taken += rx.slots[i].state == kRxTaken ? 1 : 0;
    if (!groupAcks || taken == 0 || rx.slots[rx.nextExpected & rx.mask].state != kRxReceived) {
        ackHeld_ = false;
        return false;
    }
    const uint32_t nowMs = NowMs();
    if (!ackHeld_) {
        ackHeld_ = true;
        ackHeldSinceMs_ = nowMs;
    }
    if (nowMs - ackHeldSinceMs_ < kZOVAckHoldMs) return true;
    ackHeld_ = false;
    return false;
}

bool CDLink::CheckHdrSum(uint8_t* h) {
    uint16_t stored = GetBE16(h + 4);
    h[4] = h[5] = 0;
    uint16_t sum = chkSum(h, headerLength);
    PutBE16(h + 4, stored);
    if (sum == stored) return true;
    if (trace.errs) TQprintf("Bad ACK/NACK CRC\n");
    return false;
}

bool CDLink::CheckPacketSum(uint8_t* pkt, uint32_t length) {
    uint16_t stored = GetBE16(pkt + 4);
    pkt[4] = pkt[5] = 0;
    uint16_t sum = chkSum(pkt, length);
    PutBE16(pkt + 4, stored);
    return sum == stored;
}

int CDLink::SendSlot(tTxSlot& slot, const char* label, bool traceIt) {
    if (traceIt) PrintPkt(label, slot.pkt, -1);
    return SendPacket(slot.pkt, slot.length);
}

// ---------------------------------------------------------------------------
// Queuing and delivery.

int CDLink::XmitPacket(int code, int length, const void* record, tZOVWaitProc wait, void* waitArg, int isReply,
                       int immediate) {
    // Started at the first wait: a free slot costs no look at the clock.
    std::optional<TQTimer> giveUp;
    bool waited = false;  // the window was full: the caller is sending a run
    while (!tx.failed && tx.slots[tx.nextSeq & tx.mask].state != kTxFree) {
        if (immediate) return kZOVErrNoBuffers;
        if (!giveUp) giveUp.emplace(kZOVGiveUpTicks, 1);
        waited = true;
        int rc = Idle();
        if (rc) return rc;
        // The acknowledgements that Idle has just taken in may have freed the
        // slot: waiting then would only sleep until the caller's time-out, as
        // nothing more is coming until this side sends again.
        if (tx.failed || tx.slots[tx.nextSeq & tx.mask].state == kTxFree) break;
        if (wait) {
            rc = wait(waitArg);
            if (rc != 0 && rc != 0x8000) return rc;
        }
        if (idleProc) {
            rc = idleProc(userValue);
            if (rc != 0 && rc != 0x8000) return rc;
        }
        if (giveUp->IsExpired()) tx.failed = 1;
    }
    if (tx.failed) {
        if (trace.errs) TQprintf("TX: No buffers\n");
        return kZOVErrLinkFailed;
    }

    tTxSlot& slot = tx.slots[tx.nextSeq & tx.mask];
    uint8_t* payload = slot.pkt + headerLength;
    uint32_t len = 0;
    int rc = isReply ? PackReply(code, static_cast<const tReplyData*>(record), payload, length, &len, clientVersion)
                     : PackReq(code, static_cast<const tReqData*>(record), payload, &len);
    if (rc) return rc;  // not sent; the slot stays free
    if (headerLength == 7 && len > 255) {
        TQprintf("ZOV: PACKET TOO LARGE [%d,%d]\n", code, static_cast<int>(len));
        return kZOVErrTooLarge;  // one length byte cannot carry it
    }

    slot.state = kTxQueued;
    txService = 1;
    slot.resends = 0;
    --freeSlots;
    uint8_t* h = slot.pkt;
    h[3] = static_cast<uint8_t>(code | (isReply ? replyBit : 0));
    if (headerLength == 8) {
        PutBE16(h + 6, static_cast<uint16_t>(len));
    } else {
        h[6] = static_cast<uint8_t>(len);
    }
    slot.firstSent = slot.lastSent = Now();
    h[2] = static_cast<uint8_t>(tx.nextSeq);
    slot.length = headerLength + len;
    h[0] = ctlHeader[0];
    h[1] = ctlHeader[1];
    h[4] = h[5] = 0;
    PutBE16(h + 4, xmitChk(h, slot.length, &txState));
    tx.nextSeq = (tx.nextSeq + 1) % tx.modulus;

    if (immediate) {
        rc = SendSlot(slot, "> Send:", trace.send);
        slot.state = kTxFree;
        ++freeSlots;
        return rc;
    }
    // A record that is part of a run, queued behind others still
    // unacknowledged or after a wait for room in a full window, goes out with
    // the record that fills the window or at the caller's next look at the
    // link (a receive, an idle look, a wait for room), together with what is
    // queued by then; the program's loop is woken to make that look at once.
    // The peer then reads a window's packets in one go instead of waking for
    // each. A lone record goes at once, as does the one that fills the window.
    if (queueOnly_) {
        // The caller's run: it goes out at its flush, or now when the window
        // has no room left for the caller's next two records (the rule of
        // Status), so that the caller's look at the status finds room again.
        const int mod = tx.modulus ? tx.modulus : 1;
        if (tx.slots[tx.nextSeq & tx.mask].state == kTxFree &&
            tx.slots[((tx.nextSeq + 1) % mod) & tx.mask].state == kTxFree)
            return 0;
        return Idle();
    }
    if ((waited || freeSlots + 1 < tx.n) && tx.slots[tx.nextSeq & tx.mask].state == kTxFree) {
        ZOVPostWakeUp();
        return 0;
    }
    return Idle();
}

int CDLink::QueuePacket(int code, const void* record) {
    if (!tx.failed && tx.slots[tx.nextSeq & tx.mask].state != kTxFree) return kZOVErrNoBuffers;
    queueOnly_ = true;
    const int rc = XmitPacket(code, -1, record, nullptr, nullptr, 0, 0);
    queueOnly_ = false;
    return rc;
}

int CDLink::FlushQueued() {
    for (int i = 0; i < tx.n; ++i)
        if (tx.slots[i].state == kTxQueued) return Idle();
    return 0;
}

bool CDLink::ArrivedNeedsNoLook() const {
    if (!takeArrivedAtOnce || !RecordWaiting() || (writingFlag && *writingFlag == 1) || tx.n <= 0) return false;
    const int mod = tx.modulus ? tx.modulus : 1;
    // Records queued by the caller go out at the next look: the newest slot
    // tells whether any waits.
    return tx.slots[((tx.nextSeq + mod - 1) % mod) & tx.mask].state != kTxQueued;
}

int CDLink::RcvPacket(int* code, void* buffer, int* isReply) {
    if (!ArrivedNeedsNoLook()) {
        int rc = Idle();
        if (rc) return rc;
    }
    tRxSlot& slot = rx.slots[rx.nextExpected & rx.mask];
    if (slot.state != kRxReceived) {
        *code = 0;
        return 0;
    }
    uint8_t* payload = slot.buf + headerLength;
    uint32_t len = slot.length;
    auto* out = static_cast<uint8_t*>(buffer);
    rcvCopy(payload, out, len, &rxState);
    uint32_t pad = kZOVMaxRecord - len;
    int cmd = slot.buf[3];
    if (cmd & kZOVReplyBit) {
        if (isReply) *isReply = 1;
        // The reply is unpacked where it was copied to, its rest cleared:
        // the same record as unpacking from the packet, without copying the
        // payload a second time.
        std::memset(out + len, 0, pad);
        UnpackReply(cmd & 0x7F, out, static_cast<tReplyData*>(buffer), len, serverVersion);
    } else {
        if (isReply) *isReply = 0;
        std::memset(out + len, 0, pad < 100 ? pad : 100);
        UnpackReq(cmd, payload, static_cast<tReqData*>(buffer), len);
    }
    *code = cmd & 0x7F;
    slot.state = kRxTaken;
    txService = 1;
    rx.nextExpected = (rx.nextExpected + 1) % rx.modulus;
    return 0;
}

void CDLink::DatagramReset(uint16_t connId) {
    ctlHeader[0] = static_cast<uint8_t>(connId >> 8);
    ctlHeader[1] = static_cast<uint8_t>(connId);
    packetSize = maxPayload;
    if (headerLength == 8) {
        chkSum = CalcCS4;
        xmitChk = scrambling ? CalcCS4e : CalcCS4d;
        rcvCopy = scrambling ? CopyPktCRC : CopyPkt;
    } else {
        chkSum = CalcCS;
        xmitChk = CalcCSe;
        rcvCopy = CopyPkt;
    }
}

// ---------------------------------------------------------------------------
// Polling.

int CDLink::Idle() {
    // Packets sent and not yet acknowledged are looked at whenever their
    // time-out may have passed, not only when the status timer comes round:
    // a lost packet is sent again after its time-out, not a second later.
    if (!txService && freeSlots < tx.n) {
        const uint32_t nowMs = NowMs();
        if (nowMs - lastLookMs_ >= 1) {
            lastLookMs_ = nowMs;
            txService = 1;
        }
    }
    if (txService && !(writingFlag && *writingFlag == 1)) {
        int rc = IdleTx();
        if (rc) return rc;
    }
    if (statusTimer.IsExpired()) {
        statusTimer.SetExpiry(60);
        uint32_t state = 0;
        int rc = DLStatus(&state, nullptr);
        if (rc) return rc;
        txService = 1;
    }
    // Everything that has arrived is taken in: packets left in a stream's
    // read-ahead would wait behind a wait for the socket, which shows nothing
    // more to read. A packet that has to wait for the caller stops nothing:
    // its slot keeps it.
    bool any = false;
    for (int n = 0; n < 4 * kZOVMaxWindow; ++n) {
        bool took = false;
        int rc = IdleRx(&took);
        if (rc) return rc;
        if (!took) break;
        any = true;
    }
    // Work for the transmit service that came up in this look is done in it,
    // not after the caller's next wait: a packet whose time-out has just
    // passed goes again (unless its acknowledgement has now been taken in),
    // and what came in may ask for a NACK's resend or leave a lost packet the
    // oldest one waiting.
    const bool due = any || resendDue_;
    resendDue_ = false;
    if (due && txService && !(writingFlag && *writingFlag == 1)) {
        int rc = IdleTx();
        if (rc) return rc;
    }
    ArmRetransmitTimer();
    return 0;
}

int CDLink::IdleTx() {
    if (tx.failed) return kZOVErrLinkFailed;
    if (writingFlag && *writingFlag) *writingFlag = 0;

    // Acknowledgements first, all that are due in one go: one per call would
    // let them fall behind the packets they answer, and the peer would take
    // the wait for lost packets and send them again.
    // On a link that writes them together (groupAcks), while the caller is
    // taking a run of packets that have arrived (the next in sequence is
    // already here), the acknowledgements of those it has taken wait for the
    // end of the run, for at most kZOVAckHoldMs, and then go out together: one
    // write instead of one each, and the peer wakes once for the lot. The
    // sender's next run then fills the window again in one write; answering
    // at half the window would halve every run after it.
    const bool hold = HoldAcks();
    uint8_t controls[2 * kZOVMaxWindow][kZOVMaxHeader];
    uint8_t* pkts[3 * kZOVMaxWindow];
    uint32_t lengths[3 * kZOVMaxWindow];
    tTxSlot* slots[3 * kZOVMaxWindow];  // the transmit slot of each entry; null for a control packet
    int count = 0;
    int nControls = 0;
    auto addControl = [&](int kind, int seq) {
        MakeControl(kind, seq, controls[nControls]);
        pkts[count] = controls[nControls++];
        lengths[count] = static_cast<uint32_t>(headerLength);
        slots[count++] = nullptr;
    };
    for (int i = 0; i < rx.n; ++i) {
        tRxSlot& s = rx.slots[(rx.nextExpected + i) & rx.mask];
        if (s.state == kRxTaken && !hold) {
            int seq = s.buf ? s.buf[2] : 0;
            if (s.buf) RlsBuf(s.buf);
            s.buf = nullptr;
            s.state = kRxEmpty;
            addControl(kZOVCmdAck, seq);
        } else if (s.state == kRxBad) {
            int seq = s.buf ? s.buf[2] : 0;
            if (s.buf) RlsBuf(s.buf);
            s.buf = nullptr;
            s.state = kRxNackSent;
            addControl(kZOVCmdNack, seq);
        }
        if (s.repeatAck) {
            s.repeatAck = 0;
            addControl(kZOVCmdAck, s.ackSeq);
        }
    }
    if (count) {
        int sent = 0;
        int rc = SendPackets(pkts, lengths, count, &sent);
        if (rc == kZOVErrDatagramBusy && gDatagramFix) return 0;
        return rc;
    }
    // Otherwise the retransmissions, oldest first, and the new packets in sequence,
    // all that are due in one SendPackets: on a link that writes them together
    // the peer reads them in one go instead of waking for each.
    for (int i = 0; i < tx.n; ++i) {
        tTxSlot& s = tx.slots[(tx.nextSeq + i) & tx.mask];
        if (s.state != kTxResend) continue;
        if (trace.errs) PrintPkt("> Retry:", s.pkt, -1);
        pkts[count] = s.pkt;
        lengths[count] = s.length;
        slots[count++] = &s;
    }
    for (int i = 0; i < tx.n; ++i) {
        tTxSlot& s = tx.slots[(tx.nextSeq + i) & tx.mask];
        if (s.state != kTxQueued) continue;
        if (trace.send) PrintPkt("> Send:", s.pkt, -1);
        pkts[count] = s.pkt;
        lengths[count] = s.length;
        slots[count++] = &s;
    }
    if (count) {
        int sent = 0;
        int rc = SendPackets(pkts, lengths, count, &sent);
        // The packets that went are sent; a datagram link that is busy keeps
        // the rest for the next look.
        const uint32_t now = Now();
        for (int i = 0; i < sent; ++i) {
            tTxSlot& s = *slots[i];
            const bool resend = s.state == kTxResend;
            s.state = kTxSent;
            s.lastSent = now;
            if (resend && ++retryRun >= 2) {
                AdaptPacket(1);
                retryRun = ackRun = 0;
            }
        }
        if (rc == kZOVErrDatagramBusy && gDatagramFix) return 0;
        return rc;
    }

    // Nothing to send: look at the time-outs. Held acknowledgements keep the
    // transmit service coming round.
    txService = hold ? 1 : 0;
    const uint32_t now = Now();
    for (int i = 0; i < tx.n; ++i) {
        tTxSlot& s = tx.slots[(tx.nextSeq + i) & tx.mask];
        if (s.state != kTxSent || now - s.lastSent <= txTimeout) continue;
        if (now - s.firstSent > kZOVGiveUpTicks) {
            if (trace.errs) TQprintf("Tx: Max send time exceeded\n");
            tx.failed = 1;
            return kZOVErrLinkFailed;
        }
        s.lastSent = now;
        ++s.resends;
        ++cntResent;
        s.state = kTxResend;
        txService = 1;
        resendDue_ = true;
        RaiseAfterResend(s);
    }
    return 0;
}

void CDLink::AckSlot(tTxSlot& slot) {
    slot.state = kTxFree;
    ++cntAcked;
    if (++ackRun >= 40) {
        AdaptPacket(0);
        retryRun = ackRun = 0;
    }
    ++freeSlots;
}

int CDLink::IdleRx(bool* took) {
    uint8_t* pkt = nullptr;
    int rc = GetPacket(&pkt);
    if (rc) return rc;
    if (!pkt) return 0;
    *took = true;

    uint32_t len = headerLength == 8 ? GetBE16(pkt + 6) : pkt[6];
    if (len > static_cast<uint32_t>(kZOVMaxRecord)) len = kZOVMaxRecord;
    int seq = pkt[2];
    int cmd = pkt[3];
    bool bad = false;

    if (cmd == kZOVCmdAck || cmd == kZOVCmdNack || cmd == kZOVCmdSync) {
        if (!CheckHdrSum(pkt)) {
            bad = true;
        } else if (cmd == kZOVCmdAck) {
            tTxSlot& s = tx.slots[seq & tx.mask];
            if (s.pkt[2] == seq && (s.state == kTxSent || s.state == kTxResend)) {
                // Only a packet acknowledged at its first sending tells the round
                // trip: the acknowledgement of a resent one may answer any sending.
                if (s.resends == 0) RoundTrip(Now() - s.lastSent);
                if (trace.rcv) PrintPkt("< ACK:", pkt, 0);
                AckSlot(s);
                // The peer acknowledges a packet only once its caller has taken
                // it, and takes packets only in sequence: every packet sent
                // before this one has been taken as well, and is done with even
                // when its own acknowledgement was lost on the way.
                for (int k = 1; tx.modulus > 0 && k < tx.n; ++k) {
                    const int earlier = (seq - k + tx.modulus) % tx.modulus;
                    tTxSlot& e = tx.slots[earlier & tx.mask];
                    if (e.pkt[2] != earlier || (e.state != kTxSent && e.state != kTxResend)) continue;
                    if (trace.rcv) TQprintf("< ACK implied [%d]\n", earlier);
                    AckSlot(e);
                }
                // The oldest packet still waiting has changed: when it was lost
                // as well, its time-out has passed already and it goes again
                // at once, not at the next look at the clock.
                txService = 1;
            } else if (trace.rcv) {
                PrintPkt("< *ACK:", pkt, 0);
            }
        } else if (cmd == kZOVCmdNack) {
            tTxSlot& s = tx.slots[seq & tx.mask];
            if (s.pkt[2] == seq && s.state == kTxSent) {
                if (trace.errs) PrintPkt("< NACK:", pkt, 0);
                s.state = kTxResend;
                txService = 1;
                ++s.resends;
                ++cntNacks;
            }
        } else {
            if (trace.rcv) PrintPkt("< SYNC:", pkt, 0);
            // Both windows start over, and so does the numbering.
            RlsBuf(pkt);
            ResetTxRx(1);
            tx.nextSeq = 0;
            return 0;
        }
        if (!bad) {
            RlsBuf(pkt);
            return 0;
        }
    } else {
        if (trace.rcv) PrintPkt("< Packet:", pkt, static_cast<int>(len));
        int n = rx.n, m = rx.modulus;
        int e = rx.nextExpected - seq;
        bool outOfSeq = (e > 0 && e <= m - n) || (e <= 0 && e <= -n) || seq >= m;
        bool duplicate = false;
        tRxSlot& s = rx.slots[seq & rx.mask];
        if (outOfSeq) {
            if (trace.errs) TQprintf("* OutofSeq [%d vs. %d] SeqChk [%d]", seq, rx.nextExpected, e);
            ++cntOutOfSeq;
        } else if (s.state != kRxEmpty && s.state != kRxNackSent) {
            duplicate = true;
            if (trace.errs) TQprintf("* Duplicate [%d]", seq);
            ++cntDuplicates;
        }
        bool good = CheckPacketSum(pkt, headerLength + len);
        if (outOfSeq || duplicate) {
            if (good) {
                if (trace.errs) TQprintf(" - Discard\n");
                if (outOfSeq) {
                    s.repeatAck = 1;
                    s.ackSeq = seq;
                    txService = 1;
                }
                RlsBuf(pkt);
                return 0;
            }
            if (trace.errs) TQprintf("Bad CRC [%d]\n", seq);
            bad = true;
        } else if (good) {
            s.buf = pkt;
            s.length = len;
            s.state = kRxReceived;
            ++cntReceived;
            return 0;
        } else {
            if (trace.errs) TQprintf("Bad CRC [%d]\n", seq);
            s.buf = pkt;  // kept until its NACK goes out
            s.length = len;
            s.state = kRxBad;
            txService = 1;
            ++cntBadChecksum;
            ReSyncDL();
            return 0;
        }
    }

    // A packet that failed its checksum: resynchronise and give the buffer back.
    ReSyncDL();
    RlsBuf(pkt);
    return 0;
}

// ---------------------------------------------------------------------------
// Status and negotiation.

bool CDLink::CanSendMore() const {
    if (tx.failed || !tx.slots || tx.n <= 0) return false;
    return tx.slots[tx.nextSeq & tx.mask].state == kTxFree &&
           tx.slots[((tx.nextSeq + 1) % (tx.modulus ? tx.modulus : 1)) & tx.mask].state == kTxFree;
}

int CDLink::Status(uint32_t* state, tZOVStatus* status) {
    uint32_t st = tx.failed ? 8 : CanSendMore() ? 3 : 1;
    statusTimer.SetExpiry(60);
    txService = 1;
    if (status) {
        std::memset(status, 0, sizeof *status);
        status->source = 18;
        status->acked = cntAcked;
        status->resent = cntResent;
        status->nacks = cntNacks;
        status->received = cntReceived;
        status->badChecksum = cntBadChecksum;
        status->outOfSeq = cntOutOfSeq;
        status->duplicates = cntDuplicates;
        status->speedClass = 100;
        status->freeTx = static_cast<int16_t>(freeSlots);
    }
    int rc = DLStatus(&st, status);
    if (status) {
        GetAddrStr(3, status->peerAddr, 80);
        GetAddrStr(1, status->localAddr, 80);
        status->peerAddr[80] = status->localAddr[80] = 0;
    }
    if (state) *state = st;
    return rc;
}

int CDLink::ConnReply(uint8_t* reply, int isClient, int, int traceIt) {
    int w = static_cast<int16_t>(ZOVGet16(reply + 12));
    if (w == 0) {
        w = 4;
    } else if (!ValidWindow(w)) {
        w = 8;
    }
    if (w > params.window) w = params.window;
    ZOVPut16(reply + 12, static_cast<uint16_t>(w));
    int size = ZOVGet16(reply + 10);
    if (size == 0) size = kZOVDefaultPacketSize;
    if (size > kZOVMaxPacketSize) size = kZOVMaxPacketSize;
    ZOVPut16(reply + 10, static_cast<uint16_t>(size));
    if (!isClient) {
        ZOVPut32(reply + 16, txState);
        return 0;
    }
    uint8_t flags = reply[8];
    headerLength = (flags & 0x40) ? 8 : 7;
    if (headerLength == 7 && size > 255) size = 255;  // one length byte
    MoveToWindow(w);
    maxPayload = size;
    if (freeSlots > w) freeSlots = w;
    serverVersion = static_cast<int16_t>(ZOVGet16(reply + 14));
    scrambling = (flags & 0x80) ? 1 : 0;
    rxState = ZOVGet32(reply + 16);
    if (traceIt)
        TQprintf("ZOV: Win=%d Pkt=%d Prot=ZOV%d Enc=%d Serv=%d\n", w, size, headerLength == 8 ? 2 : 1, scrambling,
                 serverVersion);
    return 0;
}
