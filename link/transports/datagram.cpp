/*
 * Carries datagrams from a network-specific read to the link layer through a fixed pool of
 * buffers. GetPacket hands out the oldest buffer in a ring and calls ReadAhead to refill the ring
 * when it is empty; the receiver gives each buffer back through RlsBuf. A buffer's state field
 * records who may use it, so a buffer in the ring or with the receiver is not read into again. For
 * a connection, ConnectReply checks a packet and extracts its record, and TakeConnectReply then
 * adopts the connection id and parameters from it.
 */
#include "link/transports/datagram.h"

#include <cstring>
#include <new>

#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/checksum.h"
#include "link/session.h"
#include "link/zoverrors.h"

CDLDatagram::CDLDatagram(const char* name, int rxBuffers, int maxDatagram, int addrLength, bool pooled)
    : name_(name), rxBuffers_(rxBuffers), maxDatagram_(maxDatagram), addrLength_(addrLength) {
    writingFlag = &writeFlag_;
    if (!pooled) return;
    // The extra buffer at index rxBuffers holds the last datagram sent: with 8 receive buffers, 0
    // to 7 receive and 8 keeps the copy. FindBuffer and RlsBufIndex stop short of it, so it never
    // enters circulation. If the allocation fails, pool_ stays null and GetPacket simply finds no
    // packet.
    pool_ = new (std::nothrow) tDgBuf[rxBuffers + 1]();
    if (!pool_) return;
    for (int i = 0; i <= rxBuffers; ++i) {
        pool_[i].index = i;
        pool_[i].state = -1;
        pool_[i].replySock = -1;
    }
    nextBuf_ = 0;
}

CDLDatagram::~CDLDatagram() { delete[] pool_; }

int CDLDatagram::RecvDatagram(uint8_t*, int, uint8_t*) { return -1; }

// Matches only the start of a buffer's data; a pointer moved past the packet header is not
// recognised.
int CDLDatagram::FindBuffer(const uint8_t* pkt) const {
    if (!pool_ || !pkt) return -1;
    for (int i = 0; i < rxBuffers_; ++i) {
        if (pkt == pool_[i].data) return i;
    }
    return -1;
}

void CDLDatagram::CountRxError(int code) {
    ++readErrors;
    ++rxErr_.count;
    rxErr_.last = code;
}

int CDLDatagram::RecvDatagrams(tDgBuf* const* bufs, int* lengths, int count, bool* empty) {
    *empty = false;
    if (count <= 0) return 0;
    // Zeroed so that sender bytes beyond the address length stay 0 in the pool.
    uint8_t from[sizeof bufs[0]->sender] = {};
    int n = RecvDatagram(bufs[0]->data, maxDatagram_, from);
    if (n == -1) {
        *empty = true;
        return 0;
    }
    if (n < 0) return -2;
    std::memcpy(bufs[0]->sender, from, sizeof from);
    lengths[0] = n;
    return 1;
}

// The flags bracket the base's Idle so that ReadAhead can tell the first read of a look from later
// ones.
int CDLDatagram::Idle() {
    inLook_ = true;
    lookRead_ = false;
    int rc = CDLink::Idle();
    inLook_ = false;
    return rc;
}

// Every look reads the socket at least once: callers that wait on the socket
// themselves look again only because it showed input. A look whose read took
// everything that was waiting does not read again once that is handed out;
// the next look does.
bool CDLDatagram::ReadAhead() {
    // If a look reads 3 datagrams and finds the socket empty, its fourth GetPacket stops here
    // instead of reading again. A drained_ left from an earlier look does not stop a new one,
    // because lookRead_ starts false.
    if (drained_ && inLook_ && lookRead_) {
        drained_ = false;
        return false;
    }
    drained_ = false;
    // The buffer released last is used first, then the others in order.
    tDgBuf* bufs[kMaxAhead];
    int count = 0;
    int first = nextBuf_;
    // The preference is used up here; the next release sets it again.
    nextBuf_ = -1;
    if (first >= 0 && first < rxBuffers_ && pool_[first].state == -1) bufs[count++] = &pool_[first];
    for (int i = 0; i < rxBuffers_ && count < kMaxAhead; ++i) {
        if (i != first && pool_[i].state == -1) bufs[count++] = &pool_[i];
    }
    // Every receive buffer is queued or still held by a receiver. Nothing is read, and the
    // shortage counts as a receive error.
    if (count == 0) {
        if (trace.errs) {
            TQprintf("QV/%s: (GetPacket) No buffers!\n", name_);
            TQprintf("ZOV: %s receive error %d\n", name_, kZOVErrNoBuffers);
        }
        CountRxError(kZOVErrNoBuffers);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        bufs[i]->state = 0;
        std::memset(bufs[i]->sender, 0, sizeof bufs[i]->sender);
    }
    int lengths[kMaxAhead];
    bool empty = false;
    int n = RecvDatagrams(bufs, lengths, count, &empty);
    lookRead_ = true;
    // A failed read was already counted by the subclass, so it is treated as nothing read and the
    // loop frees all the buffers.
    if (n < 0) n = 0;
    for (int i = 0; i < count; ++i) {
        tDgBuf& b = *bufs[i];
        if (i >= n) {
            b.state = -1;  // not used: free again, without becoming the next choice
            continue;
        }
        if (lengths[i] < 0 || lengths[i] > maxDatagram_) {
            // Longer than any link packet: the tail was cut off, so it cannot be one.
            RlsBufIndex(b.index);
            if (trace.errs) TQprintf("ZOV: %s receive error %d\n", name_, kZOVErrBadPacket);
            CountRxError(kZOVErrBadPacket);
            continue;
        }
        b.replySock = -1;
        // The header size keeps even an empty datagram (state 28) distinct from a buffer being
        // filled (0) or free (-1); 100 bytes give 128.
        b.state = static_cast<int16_t>(kDgBufHeader + lengths[i]);
        // Puts the buffer at the tail of the ring: with the head at 38 and 3 waiting, the slot is
        // 41 % 40 = 1. GetPacket refills only an empty ring and at most kMaxAhead buffers are
        // read, so the ring cannot overflow.
        ahead_[(aheadHead_ + aheadCount_) % kMaxAhead] = static_cast<int16_t>(b.index);
        ++aheadCount_;
    }
    if (empty) {
        FoundEmpty();
        drained_ = aheadCount_ > 0;
    }
    return aheadCount_ > 0;
}

// The return value is 0 either way; a null *pkt means no packet. The buffer belongs to the caller
// until RlsBuf, and unreleased ones leave fewer for reading.
int CDLDatagram::GetPacket(uint8_t** pkt) {
    *pkt = nullptr;
    if (!pool_) return 0;
    if (aheadCount_ == 0 && !ReadAhead()) return 0;
    const int idx = ahead_[aheadHead_];
    aheadHead_ = (aheadHead_ + 1) % kMaxAhead;
    --aheadCount_;
    lastRx_ = static_cast<int16_t>(idx);
    *pkt = pool_[idx].data;
    return 0;
}

void CDLDatagram::RlsBuf(uint8_t* buf) {
    int idx = FindBuffer(buf);
    if (idx >= 0) RlsBufIndex(idx);
}

void CDLDatagram::RlsBufIndex(int index) {
    if (!pool_ || index < 0 || index >= rxBuffers_) return;
    pool_[index].state = -1;
    nextBuf_ = static_cast<int16_t>(index);
}

// Reading happens in ReadAhead, so making the buffer free again is all that is needed here.
int CDLDatagram::IssueRead(int index) {
    RlsBufIndex(index);
    return 0;
}

// States below kDgBufHeader mark free buffers and ones being filled, so those are refused. The
// sender array needs addrLength_ + 4 bytes; either output may be null.
bool CDLDatagram::PacketInfo(const uint8_t* pkt, uint8_t* sender, int* length) const {
    int idx = FindBuffer(pkt);
    if (idx < 0 || pool_[idx].state < kDgBufHeader) return false;
    if (sender) {
        std::memcpy(sender, pool_[idx].sender, addrLength_);
        std::memcpy(sender + addrLength_, &pool_[idx].replySock, 4);
    }
    if (length) *length = pool_[idx].state - kDgBufHeader;
    return true;
}

// Reads the pool buffer itself, so the answer survives a release but changes once that buffer is
// filled again.
void CDLDatagram::LastSender(uint8_t* out) const {
    std::memset(out, 0, addrLength_ + 4);
    if (!pool_ || lastRx_ < 0) return;
    std::memcpy(out, pool_[lastRx_].sender, addrLength_);
    std::memcpy(out + addrLength_, &pool_[lastRx_].replySock, 4);
}

void CDLDatagram::KeepSent(const uint8_t* dest, const uint8_t* pkt, uint32_t length) {
    if (!pool_) return;
    tDgBuf& t = pool_[rxBuffers_];
    std::memset(t.sender, 0, sizeof t.sender);
    std::memcpy(t.sender, dest, addrLength_);
    t.replySock = replySock_;
    uint32_t n = length < sizeof t.data ? length : static_cast<uint32_t>(sizeof t.data);
    // Here the state is the plain length, without the header size that received buffers add.
    t.state = static_cast<int16_t>(n);
    std::memcpy(t.data, pkt, n);
}

int CDLDatagram::Reset() {
    DatagramReset(connId_);
    return 0;
}

void CDLDatagram::PreConnReq() {
    headerLength = 7;
    Reset();
}

int CDLDatagram::ReSyncDL() { return 0; }
int CDLDatagram::DLStatus(uint32_t*, tZOVStatus*) { return 0; }

// The id is read high byte first, so bytes 0x12 and 0x34 give 0x1234. The window is reset after
// the base has taken the negotiated parameters; if the base fails, the new id is already in place.
int CDLDatagram::ConnReply(uint8_t* reply, int isClient, int resetArg, int traceIt) {
    if (isClient) {
        connId_ = static_cast<uint16_t>((reply[6] << 8) | reply[7]);  // not converted by the reply conversion
        tx.nextSeq = 0;
    }
    int rc = CDLink::ConnReply(reply, isClient, resetArg, traceIt);
    if (rc) return rc;
    if (isClient) {
        rc = ResetTxRx(1);
        txTimeout = minTimeout;
    }
    return rc;
}

bool CDLDatagram::ConnectReply(uint8_t* pkt, uint8_t rec[kZOVMaxRecord]) const {
    int length = 0;
    if (!PacketInfo(pkt, nullptr, &length) || length < 7) return false;
    uint32_t len = pkt[6];
    // The record must lie within the datagram: a length byte of 22 needs at least 29 bytes, and
    // extra bytes after it are tolerated.
    if (7 + len > static_cast<uint32_t>(length) || pkt[3] != kZOVConnectCode) return false;
    uint8_t stored[2] = {pkt[4], pkt[5]};
    // The checksum is computed with its own field zeroed; the two bytes are put back before either
    // outcome is returned.
    pkt[4] = pkt[5] = 0;
    bool good = CalcChkSum(pkt, 7 + len) == static_cast<uint16_t>((stored[0] << 8) | stored[1]);
    pkt[4] = stored[0];
    pkt[5] = stored[1];
    if (!good) return false;
    constexpr uint32_t kReplyRecord = 22;
    // Clearing the whole record first means a short reply reads as zeros in its missing fields.
    std::memset(rec, 0, kZOVMaxRecord);
    std::memcpy(rec, pkt + 7, len < kReplyRecord ? len : kReplyRecord);
    QVConvertReply(rec, kZOVConnectCode);
    return true;
}

int CDLDatagram::TakeConnectReply(uint8_t* rec, int traceIt, const char* allocated) {
    // Set before Reset, which passes the current id on. ConnReply reads the same two bytes again,
    // so rec must still hold them in wire order.
    connId_ = static_cast<uint16_t>((rec[6] << 8) | rec[7]);
    if (traceIt) TQprintf(allocated, connId_);
    Reset();
    return ConnReply(rec, 1, 0, traceIt);
}
