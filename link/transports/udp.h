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
#include "link/transports/datagram.h"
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

class CDLUDP : public CDLDatagram {
public:
    CDLUDP();
    ~CDLUDP() override;

    int SendPacket(uint8_t* pkt, uint32_t length) override;
    // A run of datagrams in one sendmmsg.
    int SendPackets(uint8_t* const* pkts, const uint32_t* lengths, int count, int* sent) override;
    int GetPacket(uint8_t** pkt) override;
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

    virtual int PacketReady();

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
    // Whether the event loop watches the socket for input now: from the start,
    // and again whenever a read finds it empty, until it is reported readable.
    bool Watched() const { return armId_ > 0; }
    const sockaddr_in& Destination() const { return dest_; }
    bool Locked() const { return locked_; }
    const tUDPPortParams& Params() const { return port_; }

protected:
    // Every datagram waiting in the socket, up to count, in one recvmmsg (see
    // the datagram base), each with its own sender.
    int RecvDatagrams(tDgBuf* const* bufs, int* lengths, int count, bool* empty) override;
    void FoundEmpty() override { Arm(); }
    // The event loop watches the socket for input while nothing waits in it,
    // so that a datagram arriving while the program sleeps wakes it.
    void Arm();
    void Disarm();
    static void OnReadable(int fd, short revents, void* ctx);

    int sock_ = -1;
    int armId_ = 0;
    sockaddr_in dest_{};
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
