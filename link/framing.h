// Data links that carry ZOV packets over a byte stream (CSerIO).
//
// CDLSerial finds packet boundaries by their sync word (0xEDED before a 7-byte
// header, 0xEAEA before an 8-byte header), hunts for the next sync word after
// line noise, adapts its packet size to the line speed and to retransmissions,
// and keeps the sliding window of CDLink. CDLStrm runs on a reliable stream: it
// keeps the framing but has no acknowledgements or retransmissions, so a bad
// packet is an error (1004).
#pragma once

#include <cstdint>
#include <vector>

#include "link/dlink.h"
#include "link/session.h"

// The packet sizes a framed link steps through.
inline constexpr int kAdaptSizeCount = 5;
extern const int AdaptSizes[kAdaptSizeCount];  // {80, 128, 232, 512, 1024}

// Ten receive buffers, or more with a window wider than eight: every packet of
// the window may be held (received, taken or waiting for its NACK) while the one
// the window waits for is still to come behind them on the stream, and one more
// is being filled. With only ten, a window of 16 or 32 that lost its first
// packet would stall for good: the resent packet could never be read.
inline constexpr int kDLSRcvBufs = 10;
inline constexpr int kDLSMaxRcvBufs = 32 + 2;
inline constexpr int kDLSBufSize = kZOVPktBufSize;  // header, 1044 payload bytes, slack

// The keyword record of the framed link ("CD", "L1" ... "L8"), 132 bytes.
#pragma pack(push, 1)
struct tDLSLinkStr {
    unsigned char text[12];  // length-prefixed, at most 11 characters
    int32_t pos;             // match position, 1 = the first character
};
struct tDLSParams {
    int16_t cd;  // "CD": fail with 1061 after 120 ticks without carrier
    int16_t pad;
    tDLSLinkStr links[8];
};
#pragma pack(pop)
static_assert(sizeof(tDLSParams) == 132, "the framed link's keyword record is 132 bytes");
extern const tKeyWordList DLSTemplate[];

// Receive states of the framing.
enum {
    kRcvNext = 0,        // read the next header
    kRcvHeader = 1,      // header read
    kRcvPayload = 2,     // payload read
    kRcvResync = 3,      // resynchronisation asked for
    kRcvHunt = 4,        // look for a sync word
    kRcvSync1 = 5,       // first sync byte read
    kRcvSync2 = 6,       // second sync byte read
    kRcvSyncHdr = 7,     // rest of the header read after a sync word
    kRcvLinkHunt = 8,    // look for the link strings
    kRcvLinkByte = 9,    // one byte read while looking for the link strings
};

class CDLSerial : public CDLink {
public:
    CDLSerial();
    ~CDLSerial() override;

    int DLStatus(uint32_t* state, tZOVStatus* status) override;
    void Adapt(int speedClass, int speedIndex, int cdSpeed, int trace) override;
    int ConnReply(uint8_t* reply, int isClient, int resetArg, int trace) override;
    int SendPacket(uint8_t* pkt, uint32_t length) override;
    // All in one write: the stream carries packets back to back, and the peer
    // reads them in one go.
    int SendPackets(uint8_t* const* pkts, const uint32_t* lengths, int count, int* sent) override;
    int GetPacket(uint8_t** pkt) override;
    void RlsBuf(uint8_t* buf) override;
    bool InputWaiting() override;
    int Reset() override;
    int GetConnAddr(uint8_t* connReq) override;
    void PreConnReq() override;
    void NetAddrToStr(const tQVNetAddr* addr, char* text) override;
    int GetAddrStr(int kind, char* text, int size) override;
    void AdaptPacket(int event) override;
    int Init(const tCfgRec* cfg, uint32_t flags) override;
    int ReSyncDL() override;

    void SetAdaptSize();
    // Tests one received byte against the link strings: 1500 + n - 1 for a
    // complete match of string n, else 0.
    int TestLinkByte(uint8_t byte);
    void PrintSerialHdr(const char* label, const uint8_t* header);
    int BuffersInUse() const;

    int32_t sizeIndex = 1;
    int32_t maxSizeIndex = 1;
    int32_t rcvState = kRcvHunt;
    uint32_t pktTimeout = 180;
    TQTimer pktTimer;
    uint8_t bufs[kDLSMaxRcvBufs][kDLSBufSize];
    int16_t bufInUse[kDLSMaxRcvBufs] = {};
    int32_t bufCount = kDLSRcvBufs;  // buffers in use by this link: see kDLSMaxRcvBufs
    int32_t lastBuf = kDLSRcvBufs - 1;
    uint8_t* fillBuf = nullptr;
    uint8_t syncBuf[8] = {};
    uint16_t expectedSync = 0;
    uint32_t cdLossStart = 0;
    tDLSParams dls{};
    uint32_t ownSeed = 0;
    // GetPacket hands out a whole packet that the stream has read ahead
    // where it lies (CDLStrm): the packets are taken in sequence and never
    // held for a packet still to come, so the stream's read-ahead is let go
    // of as the caller takes them.
    bool takeFromReadAhead = false;

protected:
    // Whether buf is one of this link's own receive buffers (bufs).
    bool OwnBuf(const uint8_t* buf) const;
    // Whether a receive slot holds a packet handed out from the stream's read-ahead.
    bool HoldsReadAhead() const;
    // The packets of one write, back to back: the stream may read from it
    // until that write is finished.
    std::vector<uint8_t> gather_;
    uint8_t* AllocBuf();
    void FreeFillBuf();
    void SetPacketSize();
    // Starts a read; answers its error, and sets pending when it did not finish.
    int StartRead(void* into, uint32_t count, bool* pending);
    void FillStatus(tZOVStatus* status);
};

class CDLStrm : public CDLSerial {
public:
    CDLStrm();

    int ResetTxRx(int clear) override;
    int DLStatus(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    void Adapt(int speedClass, int speedIndex, int cdSpeed, int trace) override;
    int Reset() override;
    int ConnReply(uint8_t* reply, int isClient, int resetArg, int trace) override;

    int32_t negotiated = 0;  // the connect reply was applied: packets may be read in batches
    int32_t txWrite = 0;     // next transmit sequence number to write
    int32_t rxExpect = 0;    // next receive sequence number expected
    int32_t rxRelease = 0;   // next receive sequence number to release
    int32_t txComplete = 0;  // next transmit sequence number to complete

private:
    int IdleTxStrm();
    int IdleRxStrm();
};

// Port types of the framed links over TCP.
inline constexpr int kPortTCPStream = 8;  // CDLStrm
inline constexpr int kPortTCPSerial = 9;  // CDLSerial
