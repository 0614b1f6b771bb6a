/*
 * Provides an AppleTalk DDP link and session for a system without such sockets, so sends are only
 * counted as errors and name binding is refused. A non-zero flags value marks the listening side:
 * the link's Init refuses it, while the session's Open tries to register the server name and Close
 * withdraws it. A client passes Init, but its Open ends with kZOVErrUnreachable. Registration runs
 * from SocketRegister through DDPBuildNBPRecord to the virtual SetNameOption, whose error number
 * is then turned into a link error.
 */
#include "link/transports/ddp.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/debug_out.h"
#include "link/zoverrors.h"
#include "platform/errors.h"

namespace {

bool gBadSocketWarned = false;

// Writes one 33-byte field: a length byte, then 32 bytes padded with zeros. A null name gives an
// all-zero field, and a 40-character name is stored with length 32 and no terminator.
void PutName(uint8_t* out, const char* name) {
    size_t n = name ? std::strlen(name) : 0;
    if (n > 32) n = 32;
    out[0] = static_cast<uint8_t>(n);
    std::memset(out + 1, 0, 32);
    if (n) std::memcpy(out + 1, name, n);
}

// Turns a length-prefixed text into a C string, so out needs max + 1 bytes. With max 31, a length
// byte of 200 copies 31 bytes and the terminator lands in out[31].
void PToCMax(char* out, const unsigned char* p, int max) {
    int n = p[0] > max ? max : p[0];
    std::memcpy(out, p + 1, n);
    out[n] = 0;
}

}  // namespace

void DDPBuildNBPRecord(const char* serverName, uint8_t out[kNBPRecordSize]) {
    // The fields start at 0, 33 and 66, and 3 * 33 gives the 99 bytes of kNBPRecordSize.
    PutName(out, serverName);
    PutName(out + 33, "RAVizuru");
    PutName(out + 66, "*");
}

// ---------------------------------------------------------------------------
// The link.

// No pool: nothing is ever received on this system.
CDLDDP::CDLDDP() : CDLDatagram("DDP", 0, 0, 12, false) { minTimeout = kDDPMinTO; }

CDLDDP::~CDLDDP() = default;

void CDLDDP::ResetBadSocketWarning() { gBadSocketWarned = false; }

// Call this only after a failure: it never answers 0, since a number without a case of its own
// becomes kDDPErrUnavailable.
int CDLDDP::TranslateWinSockError(int error, int report) {
    int e = error == -1 ? WSAGetLastError() : error;
    int rc;
    switch (e) {
        case WSAEWOULDBLOCK: rc = kZOVErrNoBuffers; break;
        case WSAENOTSOCK:
            rc = kDDPErrUnavailable;
            // The flag is shared by all links, and SendPacket comes here on each call, so the
            // message appears once rather than once per packet.
            if (!gBadSocketWarned) {
                gBadSocketWarned = true;
                TQprintf("ZOV/AppleTalk: Session failed -- BAD SOCKET (%lu)\n", static_cast<unsigned long>(e));
            }
            break;
        case WSAEADDRINUSE: rc = kDDPErrNameTaken; break;
        case WSAENETDOWN: case WSAENETRESET: case WSAECONNABORTED: case WSAECONNRESET: case WSAENOTCONN:
        case WSAESHUTDOWN:
            rc = kZOVErrLinkFailed;
            break;
        case WSAENETUNREACH: case WSAETIMEDOUT: rc = kZOVErrUnreachable; break;
        default:
            rc = kDDPErrUnavailable;
            TQprintf("ZOV/AppleTalk: Untranslated WinSock error %lu\n", static_cast<unsigned long>(e));
            break;
    }
    // kDDPErrUnavailable is not reported here; its two cases above have messages of their own.
    if (report && (rc == kZOVErrNoBuffers || rc == kDDPErrNameTaken || rc == kZOVErrLinkFailed ||
                   rc == kZOVErrUnreachable)) {
        TQprintf("QV/AppleTalk: Error %u (%u)\n", static_cast<unsigned>(rc), static_cast<unsigned>(error));
    }
    return rc;
}

// text needs 32 bytes, though the longest result, "65535.255.255", has 13 characters. Network 258,
// node 5 and socket 128 give "258.5.128".
void CDLDDP::FormatAddr(char* text, const uint16_t* network, const uint8_t* node, const uint8_t* socket) {
    if (!text) return;
    text[0] = 0;
    size_t n = 0;
    const size_t size = 32;
    if (network) n += std::snprintf(text + n, size - n, "%lu.", static_cast<unsigned long>(*network));
    if (node && n < size) n += std::snprintf(text + n, size - n, "%lu", static_cast<unsigned long>(*node));
    if (socket && n < size) std::snprintf(text + n, size - n, ".%lu", static_cast<unsigned long>(*socket));
}

void CDLDDP::PrintAddr(const uint16_t* network, const uint8_t* node, const uint8_t* socket) {
    char text[32];
    FormatAddr(text, network, node, socket);
    if (text[0]) TQprintf("%s", text);
}

int CDLDDP::Init(const tCfgRec*, uint32_t flags) {
    // The reply socket and error counters are reset before flags is looked at, so a refused
    // listening link starts clean too.
    replySock_ = -1;
    txErr_ = tErrStat{0, 0};
    if (flags) {
        // A listening link needs DDP sockets with NBP name binding.
        if (trace.errs) TQprintf("ZOV: AppleTalk - Could not load AppleTalk sockets with name binding.\n");
        return kDDPErrUnavailable;
    }
    // A client link never sends: its session refuses every outbound connection.
    return 0;
}

int CDLDDP::SendPacket(uint8_t*, uint32_t) {
    // No socket: counted as a transmit error, never returned.
    ++txErr_.count;
    // WSAENOTSOCK translates to kDDPErrUnavailable, so that is the value kept in last.
    txErr_.last = TranslateWinSockError(WSAENOTSOCK, trace.errs);
    if (trace.errs) TQprintf("ZOV: AppleTalk - DDP transmit error %d\n", txErr_.last);
    return 0;
}

// The base class takes the reply first, and if it answers an error the old destination stays.
// Bytes 2 to 5 are read after that, so reply needs at least 6 bytes: 01 02 05 80 there gives
// network 258, node 5 and socket 128.
int CDLDDP::ConnReply(uint8_t* reply, int isClient, int resetArg, int traceIt) {
    int rc = CDLink::ConnReply(reply, isClient, resetArg, traceIt);
    if (rc) return rc;
    // The server's address follows the reply's first 16-bit field.
    destNet_ = static_cast<uint16_t>((reply[2] << 8) | reply[3]);
    destNode_ = reply[4];
    destSocket_ = destSocketCopy_ = reply[5];
    return 0;
}

int CDLDDP::GetConnAddr(uint8_t*) {
    // The socket's own address is asked of the socket, which this system lacks.
    return TranslateWinSockError(WSAENOTSOCK, 0);
}

// Takes the network from bytes 0 and 1, the node from 2, the socket from 3, its copy from 4 and
// the reply socket from 8 to 11. The reply socket is copied in machine order, unlike the network
// number. A null record changes nothing.
void CDLDDP::SetDestAddr(const tQVNetAddr* addr) {
    if (!addr) return;
    destNet_ = static_cast<uint16_t>((addr->addr[0] << 8) | addr->addr[1]);  // network byte order
    destNode_ = addr->addr[2];
    destSocket_ = addr->addr[3];
    destSocketCopy_ = addr->addr[4];
    std::memcpy(&replySock_, addr->addr + 8, 4);
    connId_ = addr->connId;
}

void CDLDDP::NetAddrToStr(const tQVNetAddr* addr, char* text) {
    if (!text) return;
    text[0] = 0;
    if (!addr) return;  // the socket's own address: no socket here
    // The network number is stored in network byte order.
    uint16_t net = static_cast<uint16_t>((addr->addr[0] << 8) | addr->addr[1]);
    FormatAddr(text, &net, &addr->addr[2], &addr->addr[3]);
}

// ---------------------------------------------------------------------------
// The session.

const tKeyWordList DDPPortTemplate[] = {
    {"SERVER", kKWString, offsetof(tDDPSessParams, server), 31, 1101},
    {"ZONE", kKWString, offsetof(tDDPSessParams, zone), 31, 1103},
    {"SESSION", kKWShort, offsetof(tDDPSessParams, session), 0, 1105},
    {"", 0, 0, 0, 0},
};

// A failed name registration still leaves a listener in kOpen, so the caller must check the
// returned code and not the state alone.
int CSessDDP::Open(int, const tCfgRec* cfg, uint32_t flags) {
    tDDPSessParams p{};
    CfgRecToStruct(cfg, DDPPortTemplate, &p);
    PToCMax(server_, p.server, kDDPNameMax);
    PToCMax(zone_, p.zone, kDDPNameMax);
    if (!zone_[0]) std::strcpy(zone_, "*");
    // "SESSION" skips the connect request: only a listening link may.
    session_ = flags ? p.session : 0;
    listen_ = flags;
    registered_ = 0;
    std::memset(outDest_, 0, sizeof outDest_);
    outReplySock_ = -1;
    auto* link = static_cast<CDLDDP*>(dataLink);
    int sock = link ? link->Socket() : -1;
    int rc = 0;
    if (listen_) {
        if (server_[0]) {
            rc = SocketRegister(sock, server_, 1);
            if (rc) server_[0] = 0;  // nothing to withdraw later
        }
        state_ = kOpen;
    } else if (session_) {
        state_ = kOpen;
    } else {
        if (server_[0]) {
            TQprintf("ZOV: Outbound AppleTalk connections not supported under Windows:\n");
        } else {
            TQprintf("ZOV: Outbound AppleTalk connection to unnamed destination:\n");
        }
        TQprintf("     Connection request was for server '%s' in zone '%s'.\n", server_, zone_);
        std::memset(outDest_, 0, sizeof outDest_);
        outReplySock_ = -1;
        return kZOVErrUnreachable;
    }
    if (traceFlag) TQprintf("ZOV: AppleTalk - Session using socket %02Xh\n", static_cast<unsigned>(sock));
    return rc;
}

int CSessDDP::SetNameOption(int, int, const uint8_t*, int) { return WSAEAFNOSUPPORT; }

// Registers the name when reg is non-zero and withdraws it when reg is 0. Open must set listen_
// and session_ before calling, because both are checked here.
int CSessDDP::SocketRegister(int socket, const char* name, int reg) {
    if (!listen_ || session_ || !name || !name[0]) return kZOVErrAddrText;
    // Withdraws an earlier binding through one nested call with reg 0. Its result is ignored, and
    // if nothing was registered it prints nothing and answers 0 even when the socket layer fails.
    if (reg) SocketRegister(socket, name, 0);
    uint8_t record[kNBPRecordSize];
    DDPBuildNBPRecord(name, record);
    bool talk = reg || registered_;
    if (talk) {
        TQprintf("ZOV: AppleTalk - %segistering server '%s' ... ", reg ? "R" : "Der", name);
        std::fflush(stdout);
    }
    int err = SetNameOption(socket, reg ? kDDPOptRegister : kDDPOptDeregister, record, kNBPRecordSize);
    if (err == 0) {
        if (talk) TQprintf("OK\n");
        // This changes only on success, so after a failed withdrawal the name still counts as
        // registered.
        registered_ = static_cast<int16_t>(reg);
        return 0;
    }
    if (talk) TQprintf("ERROR\n");
    // WSAEINVAL means a taken name only while registering; for a withdrawal it goes through the
    // general translation.
    if (reg && err == WSAEINVAL) return kDDPErrNameTaken;
    if (talk) return CDLDDP::TranslateWinSockError(err, 1);
    return 0;
}

int CSessDDP::Close() {
    // The withdrawal's result is ignored, so the session ends in kClosed either way.
    if (registered_) {
        auto* link = static_cast<CDLDDP*>(dataLink);
        SocketRegister(link ? link->Socket() : -1, server_, 0);
    }
    state_ = kClosed;
    return 0;
}

// Either pointer may be null. word is 1 only in kOpen, while status carries the raw state number,
// 18 for an open session.
int CSessDDP::Status(uint32_t* word, tZOVStatus* status) {
    if (word) *word = state_ == kOpen ? 1 : 0;
    if (status) {
        std::memset(status, 0, sizeof *status);
        status->source = static_cast<int16_t>(state_);
        status->linkKind = 0;
    }
    return 0;
}

// States 2 and 3 belong to an outbound connect, which Open never starts.
int CSessDDP::Idle() { return 0; }

int CSessDDP::SessReply(int* received, int) {
    if (received) *received = 0;
    return 0;
}
