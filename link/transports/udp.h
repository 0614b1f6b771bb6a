// The UDP datagram link and session (port type 19).
//
// CDLUDP is a data link that owns a non-blocking IPv4 datagram socket and moves
// one link packet per datagram through a pool of receive buffers. CSessUDP sends
// the connect request and waits for the server's reply, which assigns the link's
// connection id and names the address that the link talks to from then on.
//
// A client link accepts a new destination only from a datagram that validates as
// the reply to its connect request (checksum and command 51). It then connects
// its socket to that address, so the kernel drops datagrams from anyone else.
// The keywords that only a server may use ("TCPSOCKET", "SESSION", "AGENT") are
// ignored when the link is opened without the listen flag.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "link/dlink.h"
#include "link/zov.h"

inline constexpr int kUDPPortType = 19;
inline constexpr int kUDPRxBuffers = 36;        // receive buffers; one more is kept for sending
inline constexpr int kUDPMaxDatagram = 1052;    // largest datagram taken
inline constexpr int kUDPRcvBufBytes = 47520;   // SO_RCVBUF: 44 buffers' worth
inline constexpr int kUDPDefaultPort = 810;     // "TCPREMPORT" default
inline constexpr uint32_t kUDPActiveTO = 66;    // TxActiveTO of PreConnReq and ReSyncDL
inline constexpr uint32_t kUDPMinTO = 20;       // floor of TxActiveTO
inline constexpr uint16_t kUDPAddrKind = 5;     // tQVNetAddr kind of UDP addresses
inline constexpr uint16_t kUDPAddrLength = 20;  // sockaddr_in and reply socket

// One buffer of the pool. The 20 bytes before the data are the sender's address
// record (sockaddr_in, reply socket); the data area has room for the largest
// datagram plus the data link's scrambling slack.
#pragma pack(push, 1)
struct tUDPBuf {
    int32_t index;     // the buffer's own index
    int16_t state;     // -1 free, 0 being filled, else 28 + datagram length
    int16_t reserved;
    uint8_t sender[16];  // sockaddr_in of the sender
    int32_t replySock;   // -1 for received datagrams
    uint8_t data[kZOVPktBufSize];
};
#pragma pack(pop)
static_assert(offsetof(tUDPBuf, sender) == 8 && offsetof(tUDPBuf, data) == 28, "tUDPBuf layout");

// Transmit or receive error record: count and last error number.
struct tErrStat {
    int32_t count;
    int32_t last;
};

// Parameters read from the connection text through UDPPortTemplate.
struct tUDPPortParams {
    int16_t txWin;           // "TCPTXWIN", accepted, not used
    int32_t rxBuf;           // "TCPRXBUF", accepted, not used
    int16_t locPort;         // "TCPLOCPORT": bound to when listening
    int16_t remPort;         // "TCPREMPORT": the server's port
    uint32_t serverAddr;     // resolved server address (network order)
    unsigned char server[101];     // "SERVER", length-prefixed
    int16_t session;         // "SESSION": no destination now (server only)
    int16_t agent;           // "AGENT", accepted, not used by the link
    int32_t tcpSocket;       // "TCPSOCKET": a socket to adopt (server only)
    unsigned char proxyAddr[101];  // "PROXYADDR", accepted, not used
    int32_t proxyPort;       // "PROXYPORT", accepted, not used
};
extern const tKeyWordList UDPPortTemplate[];

class CDLUDP : public CDLink {
public:
    CDLUDP();
    ~CDLUDP() override;

    int DLStatus(uint32_t* state, tZOVStatus* status) override;
    int ConnReply(uint8_t* reply, int isClient, int resetArg, int trace) override;
    int SendPacket(uint8_t* pkt, uint32_t length) override;
    int GetPacket(uint8_t** pkt) override;
    void RlsBuf(uint8_t* buf) override;
    int Reset() override;
    int GetConnAddr(uint8_t* connReq) override;
    void PreConnReq() override;
    // The sender of the datagram that GetPacket handed out last.
    void GetSender(tQVNetAddr* addr) override;
    void NetAddrToStr(const tQVNetAddr* addr, char* text) override;
    void SetDestAddr(const tQVNetAddr* addr) override;
    int GetAddrStr(int kind, char* text, int size) override;
    void AdaptPacket(int event) override;
    int Init(const tCfgRec* cfg, uint32_t flags) override;
    int ReSyncDL() override;

    virtual void RlsBufIndex(int index);
    virtual int IssueRead(int index);
    virtual int PacketReady();

    // The sender record (20 address bytes) and datagram length of a packet that
    // GetPacket handed out; false for a pointer that is not one of the pool's.
    bool PacketInfo(const uint8_t* pkt, uint8_t sender[20], int* length) const;
    // The data link's transmit processing, for the session's reply wait.
    int RunTx() { return IdleTx(); }
    // While the session waits for the connect reply, the data link's own receive
    // processing takes nothing, so the reply cannot be consumed as a data packet;
    // the session reads datagrams with TakeDatagram.
    void HoldForReply(bool on) { holdRx_ = on; }
    int TakeDatagram(uint8_t** pkt);
    // Takes the validated server address as the destination and connects the
    // socket to it, so that datagrams from other senders are dropped.
    int LockDestination(const uint8_t sender[20]);
    int RemoteIP(unsigned char* text, int max);
    int LocalIP(unsigned char* text, int max);

    int Socket() const { return sock_; }
    const sockaddr_in& Destination() const { return dest_; }
    uint16_t ConnectionId() const { return connId_; }
    void SetConnectionId(uint16_t id) { connId_ = id; }
    const tErrStat& TxErrors() const { return txErr_; }
    const tErrStat& RxErrors() const { return rxErr_; }
    bool Locked() const { return locked_; }
    const tUDPPortParams& Params() const { return port_; }

protected:
    int FindBuffer(const uint8_t* pkt) const;

    int sock_ = -1;
    sockaddr_in dest_{};
    int32_t replySock_ = -1;
    uint16_t connId_ = 0;
    tErrStat txErr_{0, 0};
    tErrStat rxErr_{0, 0};
    tUDPBuf* pool_ = nullptr;
    int16_t nextBuf_ = -1;
    int16_t lastRx_ = -1;
    int16_t writeFlag_ = 0;  // a datagram send completes at once
    bool winsock_ = false;
    bool locked_ = false;
    bool holdRx_ = false;
    tUDPPortParams port_{};
};

// Keywords of the session (the names are read and kept, "AGENT" and "SESSION"
// are used only by a listening link).
struct tUDPSessParams {
    unsigned char server[32];
    unsigned char network[32];
    int16_t agent;
    int16_t session;
};
extern const tKeyWordList UDPSessOpenTemplate[];

class CSessUDP : public CSessZOV {
public:
    enum { kClosed = 0, kStart = 2, kWaitReply = 3, kOpen = 18 };

    int Open(int portType, const tCfgRec* cfg, uint32_t flags) override;
    int Close() override;
    int Status(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    // Waits for the reply to the connect request; done is set when it has been
    // taken and applied.
    int SessReply(int* done, int timedOut) override;

    int State() const { return state_; }
    const char* ServerName() const { return serverName_; }
    const char* NetworkName() const { return networkName_; }

private:
    CDLUDP* Link() const { return static_cast<CDLUDP*>(dataLink); }

    int32_t state_ = kClosed;
    char serverName_[32] = {};
    char networkName_[32] = {};
    int16_t agent_ = 0;
    int16_t session_ = 0;
    uint32_t listen_ = 0;
};
