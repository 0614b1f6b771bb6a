// The AppleTalk DDP data link and session (port types 1 and 6).
//
// The client makes no outbound AppleTalk connection: a client open explains so
// on the debug output (two lines naming the server and zone) and fails with
// 1044. The listening side would register its server name with NBP through the
// socket layer; this system has no AppleTalk sockets with name binding, so a
// listening open's link set-up answers 1075 ("AppleTalk unavailable").
//
// What the transport would put on the wire is still built and tested on bytes:
// the 99-byte NBP registration record, the address texts, the destination
// taken from a connect reply, and the translation of socket errors.
#pragma once

#include <cstdint>

#include "link/dlink.h"
#include "link/transports/datagram.h"
#include "link/transports/udp.h"
#include "link/zov.h"

inline constexpr int kDDPPortType = 1;
inline constexpr int kDDPPortType2 = 6;
inline constexpr int kDDPErrUnavailable = 1075;  // AppleTalk missing, socket failure, untranslated error
inline constexpr int kDDPErrNameTaken = 1045;
inline constexpr uint16_t kDDPAddrKind = 0;
inline constexpr uint16_t kDDPAddrLength = 12;
inline constexpr int kNBPRecordSize = 99;
inline constexpr int kDDPNameMax = 31;
inline constexpr int kDDPSockLevel = 16000;      // the AppleTalk option level
inline constexpr int kDDPOptRegister = 0xA000;
inline constexpr int kDDPOptDeregister = 0xA001;
inline constexpr uint32_t kDDPMinTO = 20;

// The NBP registration record: object (the server name), type "RAVizuru", zone
// "*", each a length byte and 32 bytes. Names longer than 32 are cut.
void DDPBuildNBPRecord(const char* serverName, uint8_t out[kNBPRecordSize]);

class CDLDDP : public CDLDatagram {
public:
    CDLDDP();
    ~CDLDDP() override;

    int ConnReply(uint8_t* reply, int isClient, int resetArg, int trace) override;
    int SendPacket(uint8_t* pkt, uint32_t length) override;
    int GetConnAddr(uint8_t* connReq) override;
    void NetAddrToStr(const tQVNetAddr* addr, char* text) override;
    void SetDestAddr(const tQVNetAddr* addr) override;
    int Init(const tCfgRec* cfg, uint32_t flags) override;

    // "%lu." network, "%lu" node, ".%lu" socket, each only when given.
    static void FormatAddr(char* text, const uint16_t* network, const uint8_t* node, const uint8_t* socket);
    static void PrintAddr(const uint16_t* network, const uint8_t* node, const uint8_t* socket);
    // A socket error (or -1 for the last one) as a link error; with report set,
    // 1012, 1045, 1027 and 1044 are printed.
    static int TranslateWinSockError(int error, int report);
    // Forgets that the bad-socket message was printed (tests).
    static void ResetBadSocketWarning();

    int Socket() const { return sock_; }
    uint16_t DestNetwork() const { return destNet_; }
    uint8_t DestNode() const { return destNode_; }
    uint8_t DestSocket() const { return destSocket_; }
    int32_t ReplySocket() const { return replySock_; }

private:
    uint16_t destNet_ = 0;
    uint8_t destNode_ = 0;
    uint8_t destSocket_ = 0;
    uint8_t destSocketCopy_ = 0;
    int sock_ = -1;  // never open on this system
};

struct tDDPSessParams {
    unsigned char server[32];  // "SERVER", length-prefixed
    unsigned char zone[32];    // "ZONE"
    int16_t session;           // "SESSION"
};
extern const tKeyWordList DDPPortTemplate[];

class CSessDDP : public CSessZOV {
public:
    enum { kClosed = 0, kStart = 2, kWaitReply = 3, kOpen = 18 };

    int Open(int portType, const tCfgRec* cfg, uint32_t flags) override;
    int Close() override;
    int Status(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    int SessReply(int* received, int timedOut) override;
    virtual int SocketRegister(int socket, const char* name, int reg);

    int State() const { return state_; }
    const char* ServerName() const { return server_; }
    const char* ZoneName() const { return zone_; }
    bool Registered() const { return registered_ != 0; }

protected:
    // Hands the NBP record to the socket layer; answers 0 or a socket error
    // number. This system has no AppleTalk name binding: WSAEAFNOSUPPORT.
    virtual int SetNameOption(int socket, int option, const uint8_t* record, int length);

private:
    int32_t state_ = kClosed;
    char server_[kDDPNameMax + 1] = {};
    char zone_[kDDPNameMax + 1] = {};
    int16_t session_ = 0;
    uint32_t listen_ = 0;
    int16_t registered_ = 0;
    uint8_t outDest_[12] = {};
    int32_t outReplySock_ = -1;
};
