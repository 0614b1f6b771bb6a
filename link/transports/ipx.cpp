/*
 * Encodes and decodes SAP messages and IPX addresses, and runs a client session that finds its
 * server by name before connecting. Open broadcasts a SAP query and enters kSearch; Idle must then
 * be called repeatedly, as it polls for answers, repeats the query and moves on through kWaitReply
 * to kOpen. The link holds one destination for SendPacket, which the session changes as it goes:
 * first the SAP broadcast address, then the address in the matching entry, then the sender of the
 * connect reply. With no IPX sockets, Init and SendDatagram answer kIPXErrNoDriver.
 */
#include "link/transports/ipx.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/session.h"
#include "link/zoverrors.h"
#include "task/timers.h"

namespace {



// out needs max + 1 bytes: a length byte above max is cut to max, and the terminator follows the
// copied text.
void CString(const unsigned char* lp, char* out, size_t max) {
    size_t n = lp[0] < max ? lp[0] : max;
    std::memcpy(out, lp + 1, n);
    out[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Codecs.

void SAPBuildQuery(uint8_t out[kSAPQuerySize], uint16_t serverType) {
    // Shifting out each byte gives the same order on any host; the default type produces 00 01 94
    // 22.
    out[0] = static_cast<uint8_t>(kSAPGeneralQuery >> 8);
    out[1] = static_cast<uint8_t>(kSAPGeneralQuery);
    out[2] = static_cast<uint8_t>(serverType >> 8);
    out[3] = static_cast<uint8_t>(serverType);
}

uint16_t SAPResponseType(const uint8_t* answer, int length) {
    if (!answer || length < 2) return 0;
    return GetBE16(answer);
}

// A partial entry at the end is not counted: 576 bytes give 574 / 64 = 8 entries, with 62 bytes
// left over.
int SAPEntryCount(int length) { return length < 2 ? 0 : (length - 2) / kSAPEntrySize; }

bool SAPReadEntry(const uint8_t* answer, int length, int i, tSAPEntry* out) {
    if (!answer || !out || i < 0 || i >= SAPEntryCount(length)) return false;
    // Entries follow the 2-byte response type, so entry 1 starts at 2 + 64 = 66. Inside an entry
    // the type is at 0, the name at 2, the network at 50, the node at 54, the socket at 60 and the
    // hops at 62.
    const uint8_t* e = answer + 2 + i * kSAPEntrySize;
    out->serverType = GetBE16(e);
    std::memcpy(out->name, e + 2, kSAPNameSize);
    out->name[kSAPNameSize] = 0;
    // These three stay in wire order, ready for SetDestination and FormatAddr, while the type and
    // hops become host numbers.
    std::memcpy(out->network, e + 50, 4);
    std::memcpy(out->node, e + 54, 6);
    std::memcpy(out->socket, e + 60, 2);
    out->hops = GetBE16(e + 62);
    return true;
}

int SAPFindServer(const uint8_t* answer, int length, const char* name, uint16_t serverType, tSAPEntry* out) {
    int n = SAPEntryCount(length);
    for (int i = 0; i < n; ++i) {
        tSAPEntry e{};
        // The count comes from length alone, so a null answer is caught here.
        if (!SAPReadEntry(answer, length, i, &e)) break;
        if (e.serverType != serverType) continue;
        // A null name matches nothing, and out is written only on a match.
        if (name && strcasecmp(e.name, name) == 0) {
            if (out) *out = e;
            return i;
        }
    }
    return -1;
}

// A full address takes 9 + 17 + 5 = 31 characters, which with the terminator exactly fills the
// caller's 32 bytes.
void FormatAddr(char* text, const uint8_t* network, const uint8_t* node, const uint8_t* socket) {
    if (!text) return;
    char buf[64];
    size_t n = 0;
    buf[0] = 0;
    if (network) {
        unsigned long v = GetBE32(network);
        n += std::snprintf(buf + n, sizeof buf - n, "%08lX.", v);
    }
    if (node) {
        n += std::snprintf(buf + n, sizeof buf - n, "%02X-%02X-%02X-%02X-%02X-%02X", node[0], node[1],
                           node[2], node[3], node[4], node[5]);
    }
    if (socket) n += std::snprintf(buf + n, sizeof buf - n, ".%04X", GetBE16(socket));
    if (n > 31) n = 31;
    std::memcpy(text, buf, n);
    text[n] = 0;
}

void PrintAddr(const uint8_t* network, const uint8_t* node, const uint8_t* socket) {
    char text[32];
    FormatAddr(text, network, node, socket);
    if (text[0]) TQprintf("%s", text);
}

// text[0] is the digit count, so the digits start at index 1. "1A" gives 0x1A, stored as 00 00 00
// 1A. Null or empty text gives 0, and of more than eight digits only the last eight count, as the
// earlier ones are shifted out.
void StrToNetwork(const unsigned char* text, uint32_t* out) {
    uint32_t v = 0;
    if (text) {
        for (int i = 1; i <= text[0]; ++i) {
            unsigned char c = text[i];
            uint32_t d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else {
                v = 0;
                break;
            }
            v = (v << 4) | d;
        }
    }
    if (!out) return;
    // The result is a byte sequence and not a host number; read it back with GetBE32, as the trace
    // in Open does.
    PutBE32(reinterpret_cast<uint8_t*>(out), static_cast<uint32_t>(v));
}

// ---------------------------------------------------------------------------
// CDLIPX

CDLIPX::CDLIPX() : CDLDatagram("IPX", kIPXRxBuffers, kIPXMaxDatagram, 12, true) { minTimeout = 20; }

CDLIPX::~CDLIPX() = default;

int CDLIPX::Init(const tCfgRec*, uint32_t) {
    TQprintf("QV/IPX: Could not find the IPX driver: this system has no IPX sockets.\n");
    return kIPXErrNoDriver;
}

// As it stands this makes each SendPacket count an error; an override has to answer 0 for a packet
// to count as sent.
int CDLIPX::SendDatagram(const uint8_t*, int, const uint8_t*) { return kIPXErrNoDriver; }

int CDLIPX::PacketReady() { return -1; }

int CDLIPX::SendPacket(uint8_t* pkt, uint32_t length) {
    // The cut comes first so that KeepSent and SendDatagram get the same length. KeepSent runs
    // before the send, so a datagram that then fails has been recorded too.
    if (length > kZOVPktBufSize) length = kZOVPktBufSize;
    uint8_t to[12];
    std::memcpy(to, destNet_, 4);
    std::memcpy(to + 4, destNode_, 6);
    std::memcpy(to + 10, destSocket_, 2);
    KeepSent(to, pkt, length);
    int rc = SendDatagram(pkt, static_cast<int>(length), to);
    if (rc) {
        if (trace.errs) TQprintf("ZOV: IPX transmit error %d\n", rc);
        ++txErr_.count;
        txErr_.last = rc;
    }
    return 0;  // IPX has no busy result: a lost datagram is sent again by the window
}

void CDLIPX::SetDestination(const uint8_t network[4], const uint8_t node[6], const uint8_t socket[2]) {
    std::memcpy(destNet_, network, 4);
    std::memcpy(destNode_, node, 6);
    std::memcpy(destSocket_, socket, 2);
}

int CDLIPX::GetConnAddr(uint8_t* connReq) {
    // connReq must have at least 8 bytes, which are cleared before the base class gets it.
    std::memset(connReq, 0, 8);
    return CDLink::GetConnAddr(connReq);
}

void CDLIPX::GetSender(tQVNetAddr* addr) {
    if (!addr) return;
    addr->kind = kIPXAddrKind;
    addr->length = kIPXAddrLength;
    addr->connId = connId_;
    // Cleared first so that bytes LastSender does not fill are zero rather than leftovers.
    std::memset(addr->addr, 0, sizeof addr->addr);
    LastSender(addr->addr);
}

void CDLIPX::SetDestAddr(const tQVNetAddr* addr) {
    if (!addr) return;
    // The record holds the network at 0, the node at 4, the socket at 10 and the reply socket at
    // 12, the last copied in machine order.
    SetDestination(addr->addr, addr->addr + 4, addr->addr + 10);
    std::memcpy(&replySock_, addr->addr + 12, 4);
    connId_ = addr->connId;
}

void CDLIPX::NetAddrToStr(const tQVNetAddr* addr, char* text) {
    if (!text) return;
    text[0] = 0;
    // Without a record the text would be the socket's own address; there is no
    // IPX socket here, so it stays empty.
    if (addr) FormatAddr(text, addr->addr, addr->addr + 4, addr->addr + 10);
}

// ---------------------------------------------------------------------------
// CSessIPX

const tKeyWordList SessOpenTemplate[] = {
    {"SERVER", kKWString, offsetof(tIPXSessParams, server), 31, 1101},
    {"NETWORK", kKWString, offsetof(tIPXSessParams, network), 31, 1103},
    {"AGENT", kKWShort, offsetof(tIPXSessParams, agent), 0, 0},
    {"SESSION", kKWShort, offsetof(tIPXSessParams, session), 0, 0},
    {"", 0, 0, 0, 0},
};

int CSessIPX::Open(int, const tCfgRec* cfg, uint32_t flags) {
    tIPXSessParams p{};
    CfgRecToStruct(cfg, SessOpenTemplate, &p);
    CString(p.server, serverName_, 31);
    CString(p.network, networkText_, 31);
    listen_ = flags;
    agent_ = flags ? p.agent : 0;  // server-only keywords
    session_ = flags ? p.session : 0;
    int rc = 0;
    CDLIPX* dl = Link();
    if (listen_) {
        // A failure here does not stop the session from reaching kOpen; it shows only in the
        // returned code.
        if (agent_) rc = SocketRegister(-1, serverName_, 1);
        state_ = kOpen;
    } else if (session_) {
        state_ = kOpen;
    } else {
        static const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const uint8_t sapSocket[2] = {static_cast<uint8_t>(kSAPSocket >> 8), static_cast<uint8_t>(kSAPSocket)};
        uint32_t net = 0;
        if (networkText_[0]) {
            // StrToNetwork expects a length byte, so the C string is given one again. The text has
            // at most 31 characters, which fits lp.
            unsigned char lp[33];
            lp[0] = static_cast<unsigned char>(std::strlen(networkText_));
            std::memcpy(lp + 1, networkText_, lp[0]);
            StrToNetwork(lp, &net);
            if (traceFlag) {
                TQprintf("IPX: Route to network: %lX\n",
                         static_cast<unsigned long>(GetBE32(reinterpret_cast<const uint8_t*>(&net))));
            }
        }
        // This must come before SendSAP, which sends to whatever destination the link holds.
        // Without a NETWORK text, net is 0.
        dl->SetDestination(reinterpret_cast<const uint8_t*>(&net), kBroadcast, sapSocket);
        dl->Reset();
        if (traceFlag) {
            TQprintf("DestAddr = ");
            PrintAddr(dl->DestNetwork(), dl->DestNode(), dl->DestSocket());
            TQprintf("\n");
        }
        // The query sent just below is the first of the 14; Idle counts down for the rest.
        queriesLeft_ = kSAPQueries;
        SendSAP();
        state_ = kSearch;
    }
    if (traceFlag) TQprintf("CSessIPX: Using socket %X\n", 0xFFFFFFFFu);
    return rc;
}

void CSessIPX::SendSAP() {
    // Idle measures the wait for the next query from this tick.
    lastQuery_ = TQTaskRoughTickCount(0);
    SAPBuildQuery(query_);
    Link()->SendPacket(query_, kSAPQuerySize);
}

// Handles at most one packet per call and answers 1 when it names the wanted server. A packet that
// was taken is released whether or not it matched.
int CSessIPX::SAPReply() {
    CDLIPX* dl = Link();
    uint8_t* pkt = nullptr;
    dl->GetPacket(&pkt);
    if (!pkt) return 0;
    int length = 0;
    dl->PacketInfo(pkt, nullptr, &length);
    int found = 0;
    int n = SAPEntryCount(length);
    for (int i = 0; i < n; ++i) {
        tSAPEntry e{};
        if (!SAPReadEntry(pkt, length, i, &e)) break;
        if (traceFlag) {
            TQprintf("SAP: %d Name=%s Addr=", SAPResponseType(pkt, length), e.name);
            PrintAddr(e.network, e.node, e.socket);
            TQprintf("\n");
        }
        // Only a server of the type that was asked for is taken.
        if (e.serverType == kSAPServerType && strcasecmp(e.name, serverName_) == 0) {
            // From here the link addresses the server instead of the SAP broadcast. This has to be
            // done before Idle calls SessReq.
            dl->SetConnectionId(kIPXSAPConnId);
            dl->SetDestination(e.network, e.node, e.socket);
            dl->Reset();
            found = 1;
            break;
        }
    }
    dl->RlsBuf(pkt);
    return found;
}

int CSessIPX::Idle() {
    switch (state_) {
        case kSearch:
            if (SAPReply()) {
                if (agent_) {
                    state_ = kOpen;
                    return 0;
                }
                state_ = kWaitReply;
                return SessReq();
            }
            if (TQTaskRoughTickCount(0) - lastQuery_ > kSAPRetryTicks) {
                // With 14 to start, 13 waits that run out each send another query, and the 14th
                // brings the count to 0 and gives up.
                if (--queriesLeft_ <= 0) return kZOVErrUnreachable;
                SendSAP();
            }
            return 0;
        case kWaitReply: {
            int done = 0;
            int rc = SessReply(&done, 0);
            if (rc) return rc;
            if (done) state_ = kOpen;
            return 0;
        }
        default:
            return 0;
    }
}

// Polls for the connect reply. A return of 0 with *done at 0 means keep waiting, while any other
// return value is an error that ends the attempt.
int CSessIPX::SessReply(int* done, int timedOut) {
    *done = 0;
    if (timedOut) return kZOVErrLinkFailed;
    CDLIPX* dl = Link();
    int rc = dl->RunTx();
    if (rc) return rc;
    uint8_t* pkt = nullptr;
    dl->GetPacket(&pkt);
    if (!pkt) return 0;
    uint8_t sender[16];  // network, node, socket, reply socket
    // The sender and the record must both be taken before RlsBuf gives the packet back; only
    // sender and rec are used afterwards.
    dl->PacketInfo(pkt, sender, nullptr);
    uint8_t rec[kZOVMaxRecord];
    bool valid = dl->ConnectReply(pkt, rec);
    dl->RlsBuf(pkt);
    if (!valid) return 0;
    // The record starts with a signed 16-bit status: 0 accepts, and anything else is returned as
    // the error, so FFFF becomes -1.
    int status = static_cast<int16_t>(ZOVGet16(rec));
    if (status) return status;
    // Later packets go to the address that actually answered, which may differ from the one in the
    // SAP entry.
    dl->SetDestination(sender, sender + 4, sender + 10);
    if (traceFlag) {
        TQprintf("CSessIPX: IPX Packet  SrcAddr=");
        PrintAddr(sender, sender + 4, sender + 10);
        TQprintf("\n");
    }
    rc = dl->TakeConnectReply(rec, traceFlag, "ZOV: IPX client Allocated to session %.4X\n");
    if (rc) return rc;
    *done = 1;
    return 0;
}

int CSessIPX::Close() {
    state_ = kClosed;
    if (registered_) SocketRegister(-1, serverName_, 0);
    return 0;
}

// Only source and the first character of statusLine are written; the other fields of status keep
// what the caller had there.
int CSessIPX::Status(uint32_t* state, tZOVStatus* status) {
    if (state) *state = state_ == kOpen ? 1 : 0;
    if (status) {
        status->source = static_cast<int16_t>(state_);
        status->statusLine[0] = 0;
    }
    return 0;
}

int CSessIPX::SocketRegister(int, const char*, int) { return kIPXErrNoDriver; }
