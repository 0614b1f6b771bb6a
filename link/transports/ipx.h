// The IPX datagram link and session (port type 5).
//
// Linux has no IPX sockets, so opening this port type answers 1074 ("Could not
// find the IPX driver.") with one line on the debug output. What the transport
// puts on the wire is still built here and tested on bytes: the SAP general
// service query, the reading of SAP answers, IPX address texts and network
// numbers. The link reaches the network only through two virtual operations
// (RecvDatagram, SendDatagram), which on this system have nothing to reach.
//
// A SAP answer is taken only for the server type that the query asked for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/dlink.h"
#include "link/transports/datagram.h"
#include "link/zov.h"

inline constexpr int kIPXPortType = 5;
inline constexpr int kIPXErrNoDriver = 1074;     // IPX is not available
inline constexpr int kIPXRxBuffers = 12;         // receive buffers; one more for sending
inline constexpr int kIPXMaxDatagram = 576;      // largest datagram received
inline constexpr uint16_t kIPXAddrKind = 1;      // tQVNetAddr kind of IPX addresses
inline constexpr uint16_t kIPXAddrLength = 16;   // network, node, socket, reply socket
inline constexpr uint16_t kIPXSAPConnId = 57;    // connection id of the session request
inline constexpr uint16_t kSAPServerType = 0x9422;
inline constexpr uint16_t kSAPSocket = 0x0452;
inline constexpr uint16_t kSAPGeneralQuery = 0x0001;
inline constexpr int kSAPQuerySize = 4;
inline constexpr int kSAPEntrySize = 64;
inline constexpr int kSAPNameSize = 48;
inline constexpr int kSAPQueries = 14;           // queries before giving up
inline constexpr uint32_t kSAPRetryTicks = 20;   // ticks between queries

// ---------------------------------------------------------------------------
// Codecs.

// The general service query for a server type: 00 01 then the type, both
// most significant byte first.
void SAPBuildQuery(uint8_t out[kSAPQuerySize], uint16_t serverType = kSAPServerType);

// One server of a SAP answer.
struct tSAPEntry {
    uint16_t serverType;
    char name[kSAPNameSize + 1];  // zero-terminated even when the answer's is not
    uint8_t network[4];
    uint8_t node[6];
    uint8_t socket[2];  // most significant byte first
    uint16_t hops;
};
// The response type (first 16 bits, most significant byte first); 0 when the
// answer is shorter than 2 bytes.
uint16_t SAPResponseType(const uint8_t* answer, int length);
// The number of whole 64-byte entries after the response type.
int SAPEntryCount(int length);
// Reads entry i; false when it is not wholly inside the answer.
bool SAPReadEntry(const uint8_t* answer, int length, int i, tSAPEntry* out);
// The first entry of the given server type whose name equals `name` without
// regard to case; -1 when none does.
int SAPFindServer(const uint8_t* answer, int length, const char* name, uint16_t serverType, tSAPEntry* out);

// The address text: network "%08lX." of its big-endian value, node
// "XX-XX-XX-XX-XX-XX", socket ".%04X" of its big-endian value, each only when
// given. text needs 32 bytes (at most 31 characters).
void FormatAddr(char* text, const uint8_t* network, const uint8_t* node, const uint8_t* socket);
// Prints FormatAddr's text when it is not empty.
void PrintAddr(const uint8_t* network, const uint8_t* node, const uint8_t* socket);
// A length-prefixed hexadecimal text as a network number, stored most significant
// byte first in the four bytes of *out; any character that is not a hexadecimal
// digit makes the whole value 0.
void StrToNetwork(const unsigned char* text, uint32_t* out);

// ---------------------------------------------------------------------------
// The link.

class CDLIPX : public CDLDatagram {
public:
    CDLIPX();
    ~CDLIPX() override;

    int SendPacket(uint8_t* pkt, uint32_t length) override;
    int GetConnAddr(uint8_t* connReq) override;
    void GetSender(tQVNetAddr* addr) override;
    void NetAddrToStr(const tQVNetAddr* addr, char* text) override;
    void SetDestAddr(const tQVNetAddr* addr) override;
    int Init(const tCfgRec* cfg, uint32_t flags) override;

    virtual int PacketReady();

    void SetDestination(const uint8_t network[4], const uint8_t node[6], const uint8_t socket[2]);
    int RunTx() { return IdleTx(); }

    const uint8_t* DestNetwork() const { return destNet_; }
    const uint8_t* DestNode() const { return destNode_; }
    const uint8_t* DestSocket() const { return destSocket_; }
    int32_t TxErrorCount() const { return txErr_.count; }

protected:
    // The network seam. RecvDatagram (of the datagram base) fills the data and
    // the sender's network, node and socket (12 bytes); SendDatagram answers 0
    // or an error number. There are no IPX sockets on this system: nothing
    // arrives and nothing can be sent.
    virtual int SendDatagram(const uint8_t* pkt, int length, const uint8_t to[12]);

    uint8_t destNet_[4] = {};
    uint8_t destNode_[6] = {};
    uint8_t destSocket_[2] = {};
};

struct tIPXSessParams {
    unsigned char server[32];
    unsigned char network[32];
    int16_t agent;
    int16_t session;
};
extern const tKeyWordList SessOpenTemplate[];

class CSessIPX : public CSessZOV {
public:
    enum { kClosed = 0, kSearch = 2, kWaitReply = 3, kOpen = 18 };

    int Open(int portType, const tCfgRec* cfg, uint32_t flags) override;
    int Close() override;
    int Status(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    int SessReply(int* done, int timedOut) override;
    // Advertising a server name needs the SAP name service, which this system
    // does not have: 1074.
    virtual int SocketRegister(int socket, const char* name, int doRegister);

    int State() const { return state_; }
    int QueriesLeft() const { return queriesLeft_; }

private:
    CDLIPX* Link() const { return static_cast<CDLIPX*>(dataLink); }
    void SendSAP();
    int SAPReply();

    int32_t state_ = kClosed;
    char serverName_[32] = {};
    char networkText_[32] = {};
    int16_t agent_ = 0;
    int16_t session_ = 0;
    uint32_t lastQuery_ = 0;
    int16_t queriesLeft_ = 0;
    uint8_t query_[kSAPQuerySize] = {};
    uint32_t listen_ = 0;
    bool registered_ = false;
};
