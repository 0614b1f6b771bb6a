#include "link/framing.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/session.h"
#include "link/zoverrors.h"

const int AdaptSizes[kAdaptSizeCount] = {80, 128, 232, 512, 1024};

#define DLS_LINK(n) {"L" #n, kKWString, static_cast<uint16_t>(4 + 16 * ((n) - 1)), 11, 0}
const tKeyWordList DLSTemplate[] = {
    {"CD", kKWShort, 0, 0, 1301},
    DLS_LINK(1), DLS_LINK(2), DLS_LINK(3), DLS_LINK(4), DLS_LINK(5), DLS_LINK(6), DLS_LINK(7), DLS_LINK(8),
    {"", 0, 0, 0, 0},
};
#undef DLS_LINK

namespace {


// Characters per second by speed class, and the share of it that a packet of
// each size index carries.
int LineSpeed(int speedClass) {
    static const int kSpeeds[] = {30, 120, 240, 480, 960, 1920, 3840, 1440, 5760};
    if (speedClass < 0 || speedClass > 8) return -1;
    return kSpeeds[speedClass];
}
const int kEfficiency[kAdaptSizeCount] = {84, 90, 94, 97, 98};

constexpr uint32_t kCarrierLossTicks = 120;

}  // namespace

// ---------------------------------------------------------------------------
// CDLSerial

CDLSerial::CDLSerial() : pktTimer(0, 1) {
    minTimeout = 300;
    groupAcks = 1;
    std::memset(bufs, 0, sizeof bufs);
}

CDLSerial::~CDLSerial() = default;

void CDLSerial::SetPacketSize() {
    packetSize = AdaptSizes[sizeIndex];
    // One length byte carries at most 255.
    if (headerLength == 7 && packetSize > 255) packetSize = 255;
}

int CDLSerial::Init(const tCfgRec* cfg, uint32_t) {
    bufCount = std::max(kDLSRcvBufs, std::min<int>(kDLSMaxRcvBufs, params.window + 2));
    lastBuf = bufCount - 1;
    SetPacketSize();
    std::memset(&dls, 0, sizeof dls);
    for (auto& l : dls.links) l.pos = 1;
    CfgRecToStruct(cfg, DLSTemplate, &dls);
    for (auto& l : dls.links) l.pos = 1;
    if (dls.links[0].text[0]) rcvState = kRcvLinkHunt;
    // The connect packets travel scrambled with the start value shared with the
    // server; the own seed takes over when the connect reply arrives.
    ownSeed = txState;
    txState = rxState = kZOVScrambleStart;
    return 0;
}

int CDLSerial::Reset() {
    if (headerLength == 8) {
        ctlHeader[0] = ctlHeader[1] = 0xEA;
        chkSum = CalcCRC4;
        xmitChk = scrambling ? CalcCRC4e : CalcCRC4d;
        rcvCopy = scrambling ? CopyPktCRC : CopyPkt;
    } else {
        ctlHeader[0] = ctlHeader[1] = 0xED;
        chkSum = CalcCS;
        xmitChk = CalcCSe;
        rcvCopy = CopyPkt;
    }
    expectedSync = static_cast<uint16_t>((ctlHeader[0] << 8) | ctlHeader[1]);
    return 0;
}

void CDLSerial::PreConnReq() {
    scrambling = 1;
    Reset();
    txTimeout = 66;
}

int CDLSerial::GetConnAddr(uint8_t* connReq) {
    ZOVPut32(connReq + kConnReqSeed, ownSeed);
    return 0;
}

int CDLSerial::ConnReply(uint8_t* reply, int isClient, int resetArg, int traceIt) {
    CDLink::ConnReply(reply, isClient, resetArg, traceIt);
    if (!isClient) {
        ZOVPut32(reply + kConnRepSeed, ownSeed);
        return 0;
    }
    txState = ownSeed;
    int lk = ZOVGet16(reply + kConnRepLinkPkt);
    if (lk != 0 && lk != params.linkPktSize) {
        params.linkPktSize = static_cast<int16_t>(lk);
        SetAdaptSize();
    }
    while (maxSizeIndex > 0 && AdaptSizes[maxSizeIndex] > maxPayload) --maxSizeIndex;
    if (sizeIndex > maxSizeIndex) sizeIndex = maxSizeIndex;
    SetPacketSize();
    return ResetTxRx(resetArg);
}

void CDLSerial::SetAdaptSize() {
    if (params.linkPktSize > 0) {
        int i = 0;
        while (i < kAdaptSizeCount - 1 && AdaptSizes[i] < params.linkPktSize) ++i;
        sizeIndex = i;
        maxSizeIndex = sizeIndex;
    }
    SetPacketSize();
}

void CDLSerial::Adapt(int cls, int speedIndex, int cdSpeed, int traceIt) {
    if (!cdSpeed && cls < 0) cls = speedIndex;
    if (cls < 0) {
        speedClass = speedIndex;
    } else {
        speedClass = cls;
        if (cls > 2) sizeIndex = cls <= 4 ? 2 : 3;
    }
    SetAdaptSize();
    if (speedClass == 0) {
        minTimeout = 1000;
    } else if (speedClass == 1) {
        minTimeout = 500;
    }
    txTimeout = minTimeout;
    if (traceIt) TQprintf("ZOV: Adapt CS=%d Pkt=%d TO=%d\n", speedClass, packetSize, static_cast<int>(txTimeout));
}

void CDLSerial::AdaptPacket(int event) {
    if (event == 1) {
        if (sizeIndex > 0) {
            --sizeIndex;
            SetPacketSize();
            if (trace.errs) TQprintf("--Packet Size: %d\n", packetSize);
        }
    } else if (sizeIndex < maxSizeIndex) {
        ++sizeIndex;
        SetPacketSize();
        if (trace.errs) TQprintf("++Packet Size: %d\n", packetSize);
    }
    SetPacketSize();
    CDLink::AdaptPacket(event);
}

int CDLSerial::SendPacket(uint8_t* pkt, uint32_t length) {
    int sent = 0;
    return SendPackets(&pkt, &length, 1, &sent);
}

int CDLSerial::SendPackets(uint8_t* const* pkts, const uint32_t* lengths, int count, int* sent) {
    *sent = 0;
    if (!stream) return kZOVErrLinkFailed;
    // A stream may go on writing from the buffer it was given after the call
    // (the rest of a write the line did not take yet), so the packets go from
    // a buffer of the link's own, never the caller's. While such a write is
    // under way the stream refuses another, and that buffer is left alone.
    if (writingFlag && *writingFlag == 1) {
        int rc = stream->Write(pkts[0], lengths[0]);
        if (rc == 0) *sent = 1;
        return rc;
    }
    // The stream takes the whole run or keeps what it could not write yet for
    // later, in order: there is no partial result to hand back.
    gather_.clear();
    for (int i = 0; i < count; ++i) gather_.insert(gather_.end(), pkts[i], pkts[i] + lengths[i]);
    int rc = stream->Write(gather_.data(), static_cast<uint32_t>(gather_.size()));
    if (rc == 0) *sent = count;
    return rc;
}

void CDLSerial::RlsBuf(uint8_t* buf) {
    // The buffers lie side by side: the index follows from the address. A
    // packet handed out from the stream's read-ahead has none to free.
    if (!OwnBuf(buf)) return;
    const uintptr_t i = (reinterpret_cast<uintptr_t>(buf) - reinterpret_cast<uintptr_t>(bufs[0])) / kDLSBufSize;
    if (bufs[i] == buf) bufInUse[i] = 0;
}

int CDLSerial::BuffersInUse() const {
    int n = 0;
    for (int16_t f : bufInUse) n += f ? 1 : 0;
    return n;
}

int CDLSerial::ReSyncDL() {
    rcvState = kRcvResync;
    return 0;
}

void CDLSerial::NetAddrToStr(const tQVNetAddr* addr, char* text) {
    if (stream) {
        stream->NetAddrToStr(addr, text);
    } else if (text) {
        text[0] = 0;
    }
}

int CDLSerial::GetAddrStr(int kind, char* text, int size) {
    if (stream) return stream->GetAddrStr(kind, text, size);
    return CDLink::GetAddrStr(kind, text, size);
}

uint8_t* CDLSerial::AllocBuf() {
    for (int k = 1; k <= bufCount; ++k) {
        int i = (lastBuf + k) % bufCount;
        if (!bufInUse[i]) {
            bufInUse[i] = 1;
            lastBuf = i;
            return bufs[i];
        }
    }
    return nullptr;
}

void CDLSerial::FreeFillBuf() {
    if (fillBuf) RlsBuf(fillBuf);
    fillBuf = nullptr;
}

int CDLSerial::TestLinkByte(uint8_t byte) {
    // Each string keeps how much of it the latest bytes match. On a mismatch the
    // match falls back to the longest start of the string that the latest bytes
    // still end with, so that overlapping texts ("aab" in "aaab") are found.
    for (int n = 0; n < 8; ++n) {
        tDLSLinkStr& l = dls.links[n];
        const unsigned char* t = l.text + 1;
        int len = l.text[0];
        if (!len) continue;
        int k = l.pos - 1;  // characters matched so far
        if (k < 0 || k >= len) k = 0;
        for (;;) {
            if (byte == t[k]) {
                ++k;
                break;
            }
            if (k == 0) break;
            // Longest proper prefix of t[0..k) that is also its suffix.
            int j = k - 1;
            while (j > 0 && std::memcmp(t, t + k - j, j) != 0) --j;
            k = j;
        }
        if (k == len) {
            l.pos = 1;
            return 1500 + n;
        }
        l.pos = k + 1;
    }
    return 0;
}

void CDLSerial::PrintSerialHdr(const char* label, const uint8_t* h) {
    int len = h[0] == 0xEA ? GetBE16(h + 6) : h[6];
    TQprintf("%sHdr: Id=%X Sq=%d Cm=%d Ck=%X L=%X\n", label, GetBE16(h), h[2], h[3], GetBE16(h + 4), len);
}

int CDLSerial::StartRead(void* into, uint32_t count, bool* pending) {
    uint32_t n = count;
    int rc = stream->Read(into, &n);
    *pending = readStatus && *readStatus == 1;
    return rc;
}

bool CDLSerial::OwnBuf(const uint8_t* buf) const {
    const auto at = reinterpret_cast<uintptr_t>(buf), first = reinterpret_cast<uintptr_t>(bufs[0]);
    return at >= first && at < first + static_cast<uintptr_t>(bufCount) * kDLSBufSize;
}

bool CDLSerial::HoldsReadAhead() const {
    for (int i = 0; i < rx.n; ++i)
        if (rx.slots[i].buf && !OwnBuf(rx.slots[i].buf)) return true;
    return false;
}

bool CDLSerial::InputWaiting() {
    if (RecordWaiting()) return true;
    if (!takeFromReadAhead || !stream || rcvState != kRcvNext || (readStatus && *readStatus)) return false;
    uint32_t have = 0;
    const uint8_t* p = stream->ReadAhead(&have);
    if (!p || have < static_cast<uint32_t>(headerLength)) return false;
    const uint32_t len = headerLength == 8 ? GetBE16(p + 6) : p[6];
    return have - headerLength >= len;
}

int CDLSerial::GetPacket(uint8_t** out) {
    *out = nullptr;
    if (!stream) return 0;
    if (pollStream) {
        int rc = stream->Idle();
        if (rc) return rc;
    }
    int16_t rs = readStatus ? *readStatus : 0;
    if (takeFromReadAhead && rcvState == kRcvNext && rs == 0) {
        // A whole packet the stream has already read is handed out where it
        // lies, without a copy.
        uint32_t have = 0;
        uint8_t* p = stream->ReadAhead(&have);
        if (p && have >= static_cast<uint32_t>(headerLength)) {
            const uint32_t len = headerLength == 8 ? GetBE16(p + 6) : p[6];
            if (GetBE16(p) == expectedSync && len <= static_cast<uint32_t>(kZOVMaxRecord) &&
                have - headerLength >= len) {
                stream->SkipReadAhead(headerLength + len);
                *out = p;
                return 0;
            }
        }
    }
    // The stream's next look at the line may overwrite what it read before:
    // not while a packet handed out from there is still held. The caller
    // takes the packets it holds first, which lets them go.
    if (takeFromReadAhead && HoldsReadAhead()) return 0;
    if (rs == 1) {
        if (rcvState == kRcvPayload && pktTimer.IsExpired()) {
            rcvState = kRcvResync;
            if (trace.errs && fillBuf) {
                TQprintf("CDLSerial: Packet timeout: ");
                PrintSerialHdr("", fillBuf);
            }
            FreeFillBuf();
        }
        if (rcvState != kRcvResync) return 0;
    } else if (rs != 0) {
        if (trace.errs) TQprintf("* Read error %d\n", rs);
        *readStatus = 0;
        ++readErrors;
    }

    // Each state acts on the read that its predecessor started; a read that
    // completes at once lets the next state run in the same call.
    bool pending = false;
    for (;;) {
        int rc = 0;
        switch (rcvState) {
            case kRcvResync:
                if (writingFlag && *writingFlag == 1) return 0;
                stream->Flush(1, 0);
                FreeFillBuf();
                rcvState = kRcvHunt;
                break;
            case kRcvHunt:
                if (trace.errs) TQprintf("* RESYNC\n");
                rcvState = kRcvSync1;
                rc = StartRead(&syncBuf[0], 1, &pending);
                break;
            case kRcvSync1:
                if (syncBuf[0] == 0xED || syncBuf[0] == 0xEA) {
                    rcvState = kRcvSync2;
                    rc = StartRead(&syncBuf[1], 1, &pending);
                } else {
                    rc = StartRead(&syncBuf[0], 1, &pending);
                }
                break;
            case kRcvSync2:
                if (syncBuf[1] == syncBuf[0]) {
                    rcvState = kRcvSyncHdr;
                    rc = StartRead(&syncBuf[2], syncBuf[0] == 0xEA ? 6 : 5, &pending);
                } else {
                    rcvState = kRcvSync1;
                    rc = StartRead(&syncBuf[0], 1, &pending);
                }
                break;
            case kRcvSyncHdr: {
                uint8_t* buf = AllocBuf();
                if (!buf) return kZOVErrNoBuffers;
                expectedSync = static_cast<uint16_t>((syncBuf[0] << 8) | syncBuf[1]);
                int hl = syncBuf[0] == 0xEA ? 8 : 7;
                std::memcpy(buf, syncBuf, hl);
                fillBuf = buf;
                rcvState = kRcvHeader;
                headerLength = hl;
                if (trace.rcv) TQprintf("ZOV: Sync to ZOV%d\n", hl == 8 ? 2 : 1);
                Reset();  // the checksum kind follows the header form of the line
                SetPacketSize();
                break;
            }
            case kRcvLinkHunt:
                rcvState = kRcvLinkByte;
                rc = StartRead(&syncBuf[0], 1, &pending);
                break;
            case kRcvLinkByte: {
                int m = TestLinkByte(syncBuf[0]);
                if (m == 1500 || m == 1501) {
                    syncBuf[0] = syncBuf[1] = m == 1500 ? 0xED : 0xEA;
                    rcvState = kRcvSync2;
                } else if (m == 1502 || m == 1503) {
                    rcvState = kRcvLinkHunt;
                    return kZOVErrLinkString34;
                } else if (m >= 1504) {
                    rcvState = kRcvLinkHunt;
                    return kZOVErrLinkString58;
                } else {
                    rcvState = kRcvLinkHunt;
                }
                break;
            }
            case kRcvNext: {
                uint8_t* buf = AllocBuf();
                if (!buf) return kZOVErrNoBuffers;
                fillBuf = buf;
                rcvState = kRcvHeader;
                rc = StartRead(buf, headerLength, &pending);
                if (rc) FreeFillBuf(), rcvState = kRcvNext;
                break;
            }
            case kRcvHeader: {
                uint8_t* buf = fillBuf;
                uint32_t len = headerLength == 8 ? GetBE16(buf + 6) : buf[6];
                if (GetBE16(buf) == expectedSync && len <= static_cast<uint32_t>(kZOVMaxRecord)) {
                    if (len == 0) {
                        *out = buf;
                        fillBuf = nullptr;
                        rcvState = kRcvNext;
                        return 0;
                    }
                    rcvState = kRcvPayload;
                    rc = StartRead(buf + headerLength, len, &pending);
                    if (!rc && pending) pktTimer.SetExpiry(pktTimeout);
                } else {
                    if (trace.errs) PrintSerialHdr("* ", buf);
                    FreeFillBuf();
                    rcvState = kRcvHunt;
                }
                break;
            }
            case kRcvPayload:
                *out = fillBuf;
                fillBuf = nullptr;
                rcvState = kRcvNext;
                return 0;
            default:
                rcvState = kRcvHunt;
                break;
        }
        if (rc) return rc;
        if (pending) return 0;
    }
}

void CDLSerial::FillStatus(tZOVStatus* status) {
    status->speedClass = static_cast<int16_t>(speedClass);
    status->zero = 0;
    int cps = LineSpeed(speedClass);
    status->lineSpeed = cps;
    status->throughput = cps < 0 ? -1 : cps * kEfficiency[sizeIndex] / 100;
    status->statusLine[0] = 0;
    status->linkKind = 1;
}

int CDLSerial::DLStatus(uint32_t* state, tZOVStatus* status) {
    if (!stream) return 0;
    if (pollStream) {
        int rc = stream->Idle();
        if (rc) return rc;
    }
    uint32_t flags = (state ? *state : 0) | kSerCarrier;
    uint32_t count = 0;
    int rc = stream->Status(&flags, &count);
    if (state) *state = (flags & 0x08) ? 8 : ((*state) | (flags & kSerCarrier));
    if (rc && rc != kZOVErrUnsupported) return rc;
    if (dls.cd) {
        uint32_t now = TQTaskRoughTickCount(0);
        if (flags & kSerCarrier) {
            cdLossStart = 0;
        } else if (!cdLossStart) {
            cdLossStart = now ? now : 1;
            if (trace.errs) TQprintf("* CD Loss\n");
        } else if (now - cdLossStart > kCarrierLossTicks) {
            return kZOVErrCarrierLost;
        }
    }
    if (status) FillStatus(status);
    return 0;
}

// ---------------------------------------------------------------------------
// CDLStrm

CDLStrm::CDLStrm() {
    takeArrivedAtOnce = 1;
    takeFromReadAhead = true;
    params.window = 32;
    params.pktSize = 1024;
    sizeIndex = maxSizeIndex = 4;
    pktTimeout = 3600;
}

int CDLStrm::Reset() {
    CDLSerial::Reset();
    chkSum = CalcCS4;
    // Scrambling only with the 8-byte header: the receive side of the 7-byte
    // form never descrambles.
    bool scramble = scrambling && headerLength == 8;
    xmitChk = scramble ? CalcCS4e : CalcCS4d;
    rcvCopy = scramble ? CopyPktCRC : CopyPkt;
    return 0;
}

int CDLStrm::ResetTxRx(int clear) {
    int rc = CDLink::ResetTxRx(clear);
    if (clear) {
        txWrite = rxExpect = rxRelease = txComplete = 0;
        negotiated = 0;
    }
    return rc;
}

int CDLStrm::ConnReply(uint8_t* reply, int isClient, int resetArg, int traceIt) {
    int rc = CDLSerial::ConnReply(reply, isClient, resetArg, traceIt);
    negotiated = 1;
    return rc;
}

void CDLStrm::Adapt(int, int, int, int) {}

int CDLStrm::DLStatus(uint32_t* state, tZOVStatus* status) {
    int rc = CDLSerial::DLStatus(state, status);
    if (status) status->linkKind = 0;
    return rc;
}

namespace {
// The write flag of slots whose bytes a stream has taken whole (never 1).
volatile int16_t gSlotsTaken = 0;
}  // namespace

int CDLStrm::IdleTxStrm() {
    if (!stream) return kZOVErrLinkFailed;
    if (tx.failed) return kZOVErrLinkFailed;
    int mod = tx.modulus ? tx.modulus : 1;
    // Every queued packet, in sequence, in one write: a run of packets costs
    // one system call, not one each. The write's completion frees them all.
    if (writingFlag && *writingFlag == 1) {
        int rc = stream->Idle();
        if (rc) return rc;
    }
    // The run is written from the link's own buffer, which a stream may go on
    // reading until that write is done: no new run before it is.
    bool writing = writingFlag && *writingFlag == 1;
    for (int n = 0; n < tx.n && !writing; ++n) {
        const tTxSlot& s = tx.slots[n];
        writing = s.state == kTxSent && s.busy && *s.busy == 1;
    }
    if (!writing) {
        iovec parts[kZOVMaxWindow];
        int first = txWrite, count = 0;
        for (int n = 0; n < tx.n && n < kZOVMaxWindow; ++n) {
            tTxSlot& s = tx.slots[(first + n) % mod & tx.mask];
            if (s.state != kTxQueued) break;
            if (trace.send) PrintPkt("> Send:", s.pkt, -1);
            parts[count].iov_base = s.pkt;
            parts[count].iov_len = s.length;
            ++count;
        }
        if (count) {
            volatile int16_t* busy = nullptr;
            // Straight from the slots where the stream can; otherwise put
            // together in one buffer first.
            int rc = stream->WriteGather(parts, count, &busy);
            // The stream keeps what the socket has not taken yet in a buffer
            // of its own: the slots are free at once, and the caller fills
            // them with the next run while the stream's buffer drains (that
            // run goes once it has).
            if (rc == 0) busy = &gSlotsTaken;
            if (rc == kZOVErrUnsupported) {
                gather_.clear();
                for (int n = 0; n < count; ++n) {
                    const auto* b = static_cast<const uint8_t*>(parts[n].iov_base);
                    gather_.insert(gather_.end(), b, b + parts[n].iov_len);
                }
                rc = stream->WriteMulti(gather_.data(), static_cast<uint32_t>(gather_.size()), &busy);
            }
            if (rc) return rc;
            for (int n = 0; n < count; ++n) {
                tTxSlot& s = tx.slots[txWrite & tx.mask];
                s.busy = busy;
                s.state = kTxSent;
                txWrite = (txWrite + 1) % mod;
            }
        }
    }
    // Free the slots whose writes have finished.
    for (int n = 0; n < tx.n; ++n) {
        tTxSlot& s = tx.slots[txComplete & tx.mask];
        if (s.state != kTxSent) break;
        if (s.busy && *s.busy == 1) break;
        if (!s.busy && trace.errs) TQprintf("CDLStrm(IdleTxStrm): Bad 'Writing' flag pointer!\n");
        s.state = kTxFree;
        s.busy = nullptr;
        txComplete = (txComplete + 1) % mod;
        ++freeSlots;
    }
    return 0;
}

int CDLStrm::IdleRxStrm() {
    int mod = rx.modulus ? rx.modulus : 1;
    for (int n = 0; n < rx.n; ++n) {
        tRxSlot& s = rx.slots[rxRelease & rx.mask];
        if (s.state != kRxTaken) break;
        if (s.buf) RlsBuf(s.buf);
        s.buf = nullptr;
        s.state = kRxEmpty;
        rxRelease = (rxRelease + 1) % mod;
    }
    // Until the connect reply has set the window, one packet per call: the
    // packets behind the reply belong in the slots of the granted window.
    int most = negotiated ? rx.n : 1;
    for (int n = 0; n < most; ++n) {
        tRxSlot& s = rx.slots[rxExpect & rx.mask];
        if (s.state != kRxEmpty) return 0;  // the caller must take packets first
        uint8_t* pkt = nullptr;
        int rc = GetPacket(&pkt);
        if (rc == kZOVErrNoBuffers) return 0;
        if (rc) return rc;
        if (!pkt) return 0;
        uint32_t len = headerLength == 8 ? GetBE16(pkt + 6) : pkt[6];
        if (len > static_cast<uint32_t>(kZOVMaxRecord)) len = kZOVMaxRecord;
        int seq = pkt[2], cmd = pkt[3];
        if (cmd <= kZOVCmdSync) {
            TQprintf("ZOV: Illegal packets in Protocol.\n");
            RlsBuf(pkt);
            return kZOVErrBadPacket;
        }
        if (seq != rxExpect) {
            TQprintf("ZOV: Packet out of sequence.\n");
            RlsBuf(pkt);
            return kZOVErrBadPacket;
        }
        if (trace.rcv) PrintPkt("< Packet:", pkt, static_cast<int>(len));
        if (!CheckPacketSum(pkt, headerLength + len)) {
            if (trace.errs) TQprintf("Bad CRC [%d]\n", seq);
            ++cntBadChecksum;
            RlsBuf(pkt);
            return kZOVErrBadPacket;
        }
        s.buf = pkt;
        s.length = len;
        s.state = kRxReceived;
        ++cntReceived;
        rxExpect = (rxExpect + 1) % mod;
    }
    return 0;
}

int CDLStrm::Idle() {
    int rc = IdleTxStrm();
    if (rc) return rc;
    if (statusTimer.IsExpired()) {
        statusTimer.SetExpiry(60);
        uint32_t state = 0;
        rc = DLStatus(&state, nullptr);
        if (rc) return rc;
    }
    return IdleRxStrm();
}
