// The sliding-window data link of the ZOV protocol. CDLink turns request and
// reply records into numbered packets, keeps a window of sent packets until the
// peer acknowledges them, retransmits on a negative acknowledgement or a
// time-out with an adaptive time-out, accepts incoming packets only in sequence
// within its receive window, acknowledges them once the caller has taken them,
// and applies the negotiated window, packet size, header form and scrambling.
//
// Subclasses supply the raw packet transport (SendPacket, GetPacket, RlsBuf),
// the choice of sync word and checksums (Reset), framing recovery (ReSyncDL),
// addresses and status.
#pragma once

#include <cstdint>

#include "link/checksum.h"
#include "link/kwparams.h"
#include "link/records.h"
#include "link/serio.h"
#include "task/timers.h"

// Packet commands.
inline constexpr int kZOVCmdAck = 1;
inline constexpr int kZOVCmdNack = 2;
inline constexpr int kZOVCmdSync = 3;
inline constexpr int kZOVReplyBit = 0x80;

// Sizes.
inline constexpr int kZOVMaxPacketSize = 1032;   // largest negotiable packet size
inline constexpr int kZOVDefaultPacketSize = 232;
inline constexpr int kZOVMaxHeader = 8;
inline constexpr int kZOVMaxWindow = 32;
// Room of one packet buffer: the longest header, the largest payload and a
// group of slack for scrambling in place.
inline constexpr int kZOVPktBufSize = kZOVMaxHeader + kZOVMaxRecord + 4;
inline constexpr uint32_t kZOVGiveUpTicks = 9000;  // unacknowledged or no free slot for this long: failed
inline constexpr uint32_t kZOVMaxTimeout = 1800;  // ceiling of the retransmission time-out, ticks
// Longest hold of the acknowledgements of a run of packets being taken, in milliseconds.
inline constexpr uint32_t kZOVAckHoldMs = 2;

// Status record handed to the session status window (packed, 295 bytes).
#pragma pack(push, 1)
struct tZOVStatus {
    uint32_t reserved;
    int16_t source;       // 18 from the data link; the modem session's state otherwise
    int16_t speedClass;   // 100 from the data link base
    int16_t freeTx;       // free transmit buffers
    int16_t zero;
    int32_t lineSpeed;    // characters per second; -1 unknown
    int32_t throughput;   // expected characters per second; -1 unknown
    unsigned char statusLine[81];
    int32_t acked;        // packets acknowledged
    int32_t resent;       // packets resent
    int32_t nacks;        // negative acknowledgements received
    int32_t received;     // packets received in sequence with a good checksum
    int32_t badChecksum;  // packets received with a bad checksum
    int32_t outOfSeq;     // packets received out of sequence
    int32_t duplicates;   // duplicates received
    int32_t linkKind;     // 0 stream, 1 framed serial or modem, 2 TAPI/CAPI
    char peerAddr[81];
    char localAddr[81];
};
#pragma pack(pop)
static_assert(sizeof(tZOVStatus) == 295, "tZOVStatus is a packed 295-byte record");

// Network address of the datagram links.
struct tQVNetAddr {
    uint16_t kind;    // 0 AppleTalk, 1 IPX, 5 UDP
    uint16_t connId;
    uint16_t length;
    uint8_t addr[32];
};

// The caller's idle callback (0 and 0x8000 let a waiting send go on waiting).
using tZOVIdleProc = int (*)(uint32_t userValue);
using tZOVWaitProc = int (*)(void* arg);

// The keyword-configured parameters, in the order of their keyword table.
struct tDLParams {
    int16_t window;      // "QVPWINSZ", default 8
    int16_t pktSize;     // "QVPPKTSZ", default 512
    int16_t zov2;        // "ZOV2", default 1: ask for the 8-byte header
    int16_t linkPktSize; // "QVPLKPSZ", default 0
    int16_t encrypt;     // "QVPENCRYPT", default 1: ask for scrambling
};
struct tDLTrace {
    int16_t rcv;   // "DLRCV"
    int16_t errs;  // "DLERRS"
    int16_t send;  // "DLSEND"
};
extern const tKeyWordList DLTemplate[];
extern const tKeyWordList DLDebugTemplate[];

// Transmit slot states.
enum { kTxFree = 0, kTxQueued = 1, kTxSent = 2, kTxResend = 3 };
// Receive slot states.
enum { kRxEmpty = 0, kRxNackSent = 3, kRxReceived = 4, kRxTaken = 6, kRxBad = 7 };

struct tTxSlot {
    int32_t state;
    uint32_t lastSent;   // tick of the last sending
    uint32_t firstSent;  // tick of the first sending
    int32_t resends;
    uint32_t length;     // header plus payload
    volatile int16_t* busy;
    uint8_t pkt[kZOVPktBufSize];
};
struct tTxPool {
    int32_t n;        // slot count
    int32_t mask;     // n - 1
    int32_t modulus;  // sequence modulus M
    int32_t nextSeq;  // next sequence number to assign
    int32_t failed;   // 1 once retransmission has given up
    int32_t reserved;
    tTxSlot* slots;
};
struct tRxSlot {
    int32_t state;
    int32_t ackSeq;     // sequence number for a repeated ACK
    int32_t repeatAck;  // repeated-ACK flag
    uint32_t length;    // payload length
    uint8_t* buf;       // the packet buffer, owned by the subclass
};
struct tRxPool {
    int32_t n;
    int32_t mask;
    int32_t modulus;
    int32_t nextExpected;
    tRxSlot* slots;
};

// 1 (from the start): a datagram that cannot leave at once (1105) is treated as sent.
extern int gDatagramFix;

// Largest multiple of n below 255.
int ZOVSeqModulus(int n);

class CDLink : public CDRoot {
public:
    CDLink();
    ~CDLink() override;

    virtual int IDLink(tZOVIdleProc idleProc, const tCfgRec* cfg, uint32_t flags);
    // Queues one record (length: a reply's given length, below 0 computed).
    virtual int XmitPacket(int code, int length, const void* record, tZOVWaitProc wait, void* waitArg, int isReply,
                           int immediate);
    // Queues one request as part of a run the caller sends together: it
    // waits in its slot while the window has room for two more records (the
    // room a caller asks the status for before each record), and the run goes
    // out in one write when that room is gone, at FlushQueued, or at the next
    // look at the link (a receive, an idle look). kZOVErrNoBuffers when the
    // window is full: nothing is queued and nothing waits.
    int QueuePacket(int code, const void* record);
    // Writes the records QueuePacket left waiting (with whatever else is
    // due), in one write where the link allows.
    int FlushQueued();
    // Takes the next record in sequence: code 0 when none is waiting.
    virtual int RcvPacket(int* code, void* buffer, int* isReply);
    // Whether the next record in sequence has arrived and waits for RcvPacket.
    bool RecordWaiting() const {
        return rx.slots && rx.n > 0 && rx.slots[rx.nextExpected & rx.mask].state == kRxReceived;
    }
    // Whether RcvPacket has a record to hand over without waiting for the
    // line: one has arrived (RecordWaiting), or the transport has already
    // read a whole packet from the line that the link has yet to take in.
    virtual bool InputWaiting() { return RecordWaiting(); }
    virtual int ResetTxRx(int clear);
    virtual int DLStatus(uint32_t* state, tZOVStatus* status);
    virtual int Idle();
    virtual void Adapt(int speedClass, int speedIndex, int cdSpeed, int trace);
    // Applies a connect reply (host order, 22 bytes). isClient 0 answers a connect
    // request: the reply is normalised and receives this link's seed.
    virtual int ConnReply(uint8_t* reply, int isClient, int resetArg, int trace);
    // Raw packet transport of the subclass. GetPacket hands out a buffer of at
    // least kZOVPktBufSize bytes (null when none has arrived).
    virtual int SendPacket(uint8_t* pkt, uint32_t length);
    virtual int GetPacket(uint8_t** pkt);
    virtual void RlsBuf(uint8_t* buf);
    virtual int Reset();
    virtual int GetConnAddr(uint8_t* connReq);
    virtual void PreConnReq();
    virtual void GetSender(tQVNetAddr* addr);
    virtual void NetAddrToStr(const tQVNetAddr* addr, char* text);
    virtual void SetDestAddr(const tQVNetAddr* addr);
    virtual int GetAddrStr(int kind, char* text, int size);
    virtual void AdaptPacket(int event);
    virtual int Init(const tCfgRec* cfg, uint32_t flags);
    virtual int ReSyncDL();

    int Status(uint32_t* state, tZOVStatus* status);
    // Bit 1 of Status (room in the window for the next two records) from the
    // window alone, without Status's look at the line: for a caller sending a
    // run of records, which asked Status when the run began.
    bool CanSendMore() const;
    // Raw records for a listening side that packs its own records (defined in
    // link/session_raw.cpp): XmitRaw queues a payload already in wire form with
    // the given command byte; RcvRaw takes the next packet in sequence and hands
    // its payload over as it arrived (command 0 when none is waiting).
    // With `more`, the caller queues the next record at once: the packet
    // waits for it (and goes out with the run in one write) while the window
    // has room, instead of being written alone.
    int XmitRaw(int command, const uint8_t* payload, uint32_t length, bool more = false);
    int RcvRaw(int* command, uint8_t* payload, uint32_t* length);
    bool TxDone() const;
    // Whether an acknowledgement the peer waits for is still to be written:
    // a packet the caller has taken, a bad one to be refused, a repeated ACK,
    // or a write still under way. A link that closes before these are out
    // leaves the peer sending its last packets again into the hang-up.
    bool AcksOwed() const;
    // The retransmission time-out in force, in milliseconds.
    uint32_t RetransmitMs() const { return txTimeout * 16; }
    void Debug(const char* text);
    void RlsRcvBufs();

    void SetServerVersion(int v) { serverVersion = v; }
    int GetServerVersion() const { return serverVersion; }
    void SetClientVersion(int v) { clientVersion = v; }
    int GetClientVersion() const { return clientVersion; }
    void SetUserData(uint32_t v) { userValue = v; }
    uint32_t GetUserData() const { return userValue; }

    void PrintPkt(const char* label, const uint8_t* header, int length);
    int SendControl(int kind, int seq);
    // Fills pkt (kZOVMaxHeader bytes) with a control packet, as SendControl sends it.
    void MakeControl(int kind, int seq, uint8_t* pkt);
    // Sends `count` packets in the given order: one write each, or all in one
    // where the transport allows. *sent is how many went; with an error it is
    // the count before the one that failed (the rest did not go).
    virtual int SendPackets(uint8_t* const* pkts, const uint32_t* lengths, int count, int* sent);
    bool CheckHdrSum(uint8_t* header);

    // The fields.
    volatile int16_t* writingFlag = nullptr;
    volatile int16_t* readStatus = nullptr;
    int32_t packetSize = 0;  // maximum payload advertised to the caller
    uint8_t replyBit = 0;
    int32_t headerLength = 8;
    tDLParams params{8, 512, 1, 0, 1};
    int32_t maxPayload = 512;
    uint32_t txState = 0;  // transmit scrambler state
    uint32_t rxState = 0;  // receive scrambler state
    tZOVIdleProc idleProc = nullptr;
    tDLTrace trace{0, 0, 0};
    uint32_t minTimeout = 0;
    // "TxActiveTO", ticks: how long a packet sent waits for its
    // acknowledgement before it goes again. It starts at the minimum time-out,
    // follows the round trips of packets acknowledged at their first sending
    // (RoundTrip), rises with each resend, and steps with the runs of
    // retransmissions and acknowledgements (AdaptPacket); never above
    // kZOVMaxTimeout by its own rises.
    uint32_t txTimeout = 0;
    uint8_t ctlHeader[8] = {};
    int32_t retryRun = 0;
    int32_t ackRun = 0;
    int32_t speedClass = 2;
    int32_t readErrors = 0;
    int32_t cntAcked = 0, cntResent = 0, cntNacks = 0, cntReceived = 0, cntBadChecksum = 0, cntOutOfSeq = 0,
            cntDuplicates = 0;
    tTxPool tx{};
    tRxPool rx{};
    int32_t freeSlots = 0;
    int32_t serverVersion = 0;
    int32_t clientVersion = 0;
    int32_t scrambling = 0;
    tZOVXmitChkFn xmitChk = CalcCSe;
    tZOVChkSumFn chkSum = CalcCS;
    tZOVRcvCopyFn rcvCopy = CopyPkt;
    int32_t txService = 1;
    TQTimer statusTimer;
    uint32_t userValue = 0;
    CSerIO* stream = nullptr;
    int32_t pollStream = 0;
    // 1 on a link without acknowledgements (the stream link): a record that
    // has arrived is handed to the caller without a look at the line while
    // nothing waits to be written. The look comes when none has arrived; it
    // finds what the line holds then, in one read.
    int32_t takeArrivedAtOnce = 0;
    // 1 where SendPackets puts packets into one write: then the acknowledgements of
    // a run of packets being taken are held until the run ends (see IdleTx).
    // Elsewhere each goes out on its own anyway, and holding would only delay it.
    int32_t groupAcks = 0;

protected:
    // Reset of the datagram links: the connection id into the header's first
    // field, the negotiated packet size, and the checksum routines for the
    // header length and scrambling.
    void DatagramReset(uint16_t connId);
    int NewPools(int txCount, int rxCount);
    // Sets both windows to w, moving the packets held to their slots in it.
    void MoveToWindow(int w);
    void InitPools(int clear);
    int IdleTx();
    // Takes one packet in; took tells whether one had arrived.
    int IdleRx(bool* took);
    // Whether the acknowledgements of packets taken wait a little longer (see IdleTx).
    bool HoldAcks();
    // Frees a transmit slot that the peer has acknowledged (counted as acknowledged).
    void AckSlot(tTxSlot& slot);
    int SendSlot(tTxSlot& slot, const char* label, bool traceIt);
    uint32_t Now() const;
    static uint32_t NowMs();
    // The time-out follows one round trip, in ticks, of a packet acknowledged
    // at its first sending.
    void RoundTrip(uint32_t ticks);
    // The time-out rises after a packet's resend.
    void RaiseAfterResend(const tTxSlot& slot);
    bool CheckPacketSum(uint8_t* pkt, uint32_t length);
    // Whether RcvPacket and RcvRaw may hand over the next record without Idle
    // (see takeArrivedAtOnce).
    bool ArrivedNeedsNoLook() const;
    // The earliest time-out of the packets waiting wakes the program's loop: a
    // one-shot timer the event loop watches is set to it, so that a lost
    // packet goes again when its time comes rather than at whatever next turn
    // of the loop. Not while the clock is faked: its callers look at the link
    // themselves as they move it.
    void ArmRetransmitTimer();
    static void OnRetransmitTimer(int fd, short revents, void* ctx);

private:
    int rtxTimerFd_ = -1;
    int rtxTimerId_ = 0;
    bool rtxArmed_ = false;
    uint32_t rtxDeadline_ = 0;  // tick
    uint8_t* poolBlock = nullptr;
    uint32_t lastLookMs_ = 0;  // when the time-outs were last looked at for want of other work
    bool resendDue_ = false;      // a time-out has just marked a packet to go again
    bool queueOnly_ = false;      // XmitPacket for QueuePacket: leave the record in its slot while there is room
    bool ackHeld_ = false;        // acknowledgements are being held (HoldAcks)
    uint32_t ackHeldSinceMs_ = 0;  // since when
    int poolCapacity = 0;  // slots allocated per pool
};
