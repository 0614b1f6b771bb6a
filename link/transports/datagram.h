// The common part of the datagram data links (UDP, IPX, AppleTalk DDP): one link
// packet per datagram, a pool of receive buffers that remember each datagram's
// sender, one more buffer that keeps the last datagram sent, the connection id
// that the server assigns in its connect reply and that goes into the first
// field of every packet header, and the checksum set of the datagram links.
//
// A subclass supplies the network: RecvDatagram reads one datagram (or says
// that none has arrived, or that the read failed and was counted), or
// RecvDatagrams as many as are waiting in one read, and the link sends through
// its own SendPacket. Datagrams read together wait in a read-ahead of pool
// buffers and are handed out one per GetPacket, in the order they arrived.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/dlink.h"

// Transmit or receive error record: count and last error number.
struct tErrStat {
    int32_t count;
    int32_t last;
};

// One buffer of the pool: the sender's address as the link keeps it (at most 16
// bytes), the reply socket, and the data (room for the largest datagram plus the
// data link's scrambling slack).
#pragma pack(push, 1)
struct tDgBuf {
    int32_t index;     // the buffer's own index
    int16_t state;     // -1 free, 0 being filled, else kDgBufHeader + datagram length
    int16_t reserved;
    uint8_t sender[16];
    int32_t replySock;  // -1 for received datagrams
    uint8_t data[kZOVPktBufSize];
};
#pragma pack(pop)
inline constexpr int kDgBufHeader = static_cast<int>(offsetof(tDgBuf, data));
static_assert(kDgBufHeader == 28, "tDgBuf layout");

class CDLDatagram : public CDLink {
public:
    ~CDLDatagram() override;

    // One look: as the base's, and the read-ahead knows the look has begun.
    int Idle() override;
    int GetPacket(uint8_t** pkt) override;
    void RlsBuf(uint8_t* buf) override;
    int Reset() override;
    void PreConnReq() override;
    int ReSyncDL() override;
    int DLStatus(uint32_t* state, tZOVStatus* status) override;
    // On the client: the connection id the reply assigns (its fourth 16-bit
    // field, as on the wire), the negotiated parameters, and a fresh window.
    int ConnReply(uint8_t* reply, int isClient, int resetArg, int trace) override;

    virtual void RlsBufIndex(int index);
    virtual int IssueRead(int index);

    // The sender record (the address bytes, then the 32-bit reply socket) and
    // the datagram length of a packet that GetPacket handed out; false for a
    // pointer that is not one of the pool's.
    bool PacketInfo(const uint8_t* pkt, uint8_t* sender, int* length) const;

    // Whether a packet handed out by GetPacket is a reply to the connect
    // request (7-byte header, command 51, good byte-sum checksum); when it is,
    // its record (at most 22 bytes) in host order goes to rec. The packet is
    // left as it arrived and stays the caller's to release.
    bool ConnectReply(uint8_t* pkt, uint8_t rec[kZOVMaxRecord]) const;
    // Applies an accepted connect reply (host order): the connection id it
    // assigns goes into the header (traced with `allocated`, a format taking
    // the id), then the negotiated parameters.
    int TakeConnectReply(uint8_t* rec, int trace, const char* allocated);

    uint16_t ConnectionId() const { return connId_; }
    void SetConnectionId(uint16_t id) { connId_ = id; }
    const tErrStat& TxErrors() const { return txErr_; }
    const tErrStat& RxErrors() const { return rxErr_; }

protected:
    // name: "UDP" or "IPX" in the trace lines; rxBuffers receive buffers;
    // maxDatagram the longest datagram read; addrLength the bytes of a sender's
    // address; pooled false for a link without a pool.
    CDLDatagram(const char* name, int rxBuffers, int maxDatagram, int addrLength, bool pooled);

    // Reads one datagram of at most max bytes into buf and its sender's address
    // (addrLength bytes) into from: the length (which may exceed max when the
    // datagram was longer), -1 when none has arrived, -2 when the read failed
    // (counted by the subclass).
    virtual int RecvDatagram(uint8_t* buf, int max, uint8_t* from);
    // Reads at most count datagrams into the given pool buffers (data and
    // sender as RecvDatagram fills them), each one's length into lengths: the
    // number read, or -2 when the read failed (counted by the subclass). *empty
    // tells that the read found nothing more waiting. By default one datagram
    // through RecvDatagram, with *empty only when none had arrived.
    virtual int RecvDatagrams(tDgBuf* const* bufs, int* lengths, int count, bool* empty);
    // Called when a read has found nothing more waiting: a subclass that has
    // the event loop watch its socket starts watching it again.
    virtual void FoundEmpty() {}
    // Keeps a copy of what is sent in the pool's last buffer.
    void KeepSent(const uint8_t* dest, const uint8_t* pkt, uint32_t length);
    // The sender record of the datagram handed out last (zeros when none).
    void LastSender(uint8_t* out) const;
    void CountRxError(int code);
    int FindBuffer(const uint8_t* pkt) const;
    // Reads what is waiting into free pool buffers and queues it in the
    // read-ahead; false when nothing came.
    bool ReadAhead();

    const char* name_;
    int rxBuffers_;
    int maxDatagram_;
    int addrLength_;
    tDgBuf* pool_ = nullptr;
    int16_t nextBuf_ = -1;
    // The read-ahead: pool buffers read and not yet handed out, oldest first.
    static constexpr int kMaxAhead = 40;
    int16_t ahead_[kMaxAhead] = {};
    int aheadHead_ = 0;
    int aheadCount_ = 0;
    // The last read took everything that was waiting: once its datagrams are
    // handed out, GetPacket answers "none" once without reading again, and
    // the next call reads.
    bool drained_ = false;
    bool inLook_ = false;    // inside Idle
    bool lookRead_ = false;  // this look has read already
    int16_t lastRx_ = -1;
    int16_t writeFlag_ = 0;  // a datagram send completes at once
    int32_t replySock_ = -1;
    uint16_t connId_ = 0;
    tErrStat txErr_{0, 0};
    tErrStat rxErr_{0, 0};
};
