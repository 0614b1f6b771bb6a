/*
 * Carries a datagram link over a non-blocking UDP socket and runs the small session that opens it.
 * CDLUDP::Init either aims the socket at a server or binds it to a local port, and a watch in the
 * event loop wakes the program when datagrams arrive. A listening CSessUDP is open at once, while
 * a client moves from kStart through kWaitReply to kOpen in successive Idle calls. During that
 * wait ordinary reads are held back so that the connect reply reaches SessReply. An accepted reply
 * fixes dest_ and connects the socket to it, after which sends on that socket carry no address.
 */
#include "link/transports/udp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/netload.h"
#include "link/session.h"
#include "link/zoverrors.h"
#include "platform/errors.h"
#include "platform/eventloop.h"
#include "platform/winuser.h"

namespace {


void DoUdpNotify() { ZOVNotifyEvent(ZOVEvents != 0); }


// Turns a length-prefixed text into a zero-terminated one. The buffer needs max + 1 bytes: with
// max 31, a text of length 40 is cut to 31 characters and the zero goes into the 32nd byte.
void CString(const unsigned char* lp, char* out, size_t max) {
    size_t n = lp[0] < max ? lp[0] : max;
    std::memcpy(out, lp + 1, n);
    out[n] = 0;
}

// The local address of a socket: its bound address when specific, else the first
// address of this host's name.
bool GetLocalSin(int sock, sockaddr_in* out) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    if (sock < 0 || getsockname(sock, reinterpret_cast<sockaddr*>(&sin), &len) != 0) return false;
    // A socket bound to INADDR_ANY reports address 0 here and falls through to the host name. Once
    // LockDestination has connected the socket, the system has chosen a specific local address and
    // this test succeeds.
    if (sin.sin_addr.s_addr != 0 && sin.sin_addr.s_addr != 0xFFFFFFFFu) {
        *out = sin;
        return true;
    }
    // gethostname may leave a cut-off name without its terminator; asking for 80 of the 81 zeroed
    // bytes keeps the last one zero.
    char host[81] = {};
    if (gethostname(host, 80) != 0) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    bool found = false;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            // Only the address is replaced, so the port getsockname reported stays in the result.
            sin.sin_addr = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(res);
    if (found) *out = sin;
    return found;
}

// The address as dotted text, with ":port" when asked. Stored only when it fits
// the buffer with its terminating zero; answers 1019 otherwise.
int SinToStr(const sockaddr_in& sin, bool withPort, char* text, int size) {
    char buf[64];
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sin.sin_addr, dotted, sizeof dotted);
    if (withPort) {
        std::snprintf(buf, sizeof buf, "%s:%lu", dotted, static_cast<unsigned long>(ntohs(sin.sin_port)));
    } else {
        std::snprintf(buf, sizeof buf, "%s", dotted);
    }
    if (!text || size <= 0) return kZOVErrAddrText;
    size_t n = std::strlen(buf);
    if (n + 1 > static_cast<size_t>(size)) {
        text[0] = 0;
        return kZOVErrAddrText;
    }
    std::memcpy(text, buf, n + 1);
    return 0;
}

int LengthPrefixed(const char* s, unsigned char* out, int max) {
    size_t n = std::strlen(s);
    if (!out || max <= 0) return kZOVErrAddrText;
    if (n > static_cast<size_t>(max) || n > 255) {
        out[0] = 0;
        return kZOVErrAddrText;
    }
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, s, n);
    return 0;
}

}  // namespace

// Ties each keyword to a field of tUDPPortParams by kind and offset. The kind has to match the
// field's width, so a change to a field's type must be made here as well.
const tKeyWordList UDPPortTemplate[] = {
    {"TCPTXWIN", kKWShort, offsetof(tUDPPortParams, txWin), 0, 0},
    {"TCPRXBUF", kKWLong, offsetof(tUDPPortParams, rxBuf), 0, 1501},
    {"TCPLOCPORT", kKWShort, offsetof(tUDPPortParams, locPort), 0, 0},
    {"TCPREMPORT", kKWShort, offsetof(tUDPPortParams, remPort), 0, 1503},
    {"SERVER", kKWString, offsetof(tUDPPortParams, server), 100, 0},
    {"SESSION", kKWShort, offsetof(tUDPPortParams, session), 0, 0},
    {"AGENT", kKWShort, offsetof(tUDPPortParams, agent), 0, 0},
    {"TCPSOCKET", kKWLong, offsetof(tUDPPortParams, tcpSocket), 0, 0},
    {"PROXYADDR", kKWString, offsetof(tUDPPortParams, proxyAddr), 100, 1507},
    {"PROXYPORT", kKWLong, offsetof(tUDPPortParams, proxyPort), 0, 1509},
    {"", 0, 0, 0, 0},
};

// The same kind of table for the session's own parameters. The limit of 31 on the two names
// matches the 31 that CSessUDP::Open passes to CString.
const tKeyWordList UDPSessOpenTemplate[] = {
    {"SERVER", kKWString, offsetof(tUDPSessParams, server), 31, 1101},
    {"NETWORK", kKWString, offsetof(tUDPSessParams, network), 31, 1103},
    {"AGENT", kKWShort, offsetof(tUDPSessParams, agent), 0, 0},
    {"SESSION", kKWShort, offsetof(tUDPSessParams, session), 0, 0},
    {"", 0, 0, 0, 0},
};

// ---------------------------------------------------------------------------
// CDLUDP

CDLUDP::CDLUDP() : CDLDatagram("UDP", kUDPRxBuffers, kUDPMaxDatagram, 16, false) {
    params.window = 32;
    params.pktSize = 1024;
    minTimeout = kUDPMinTO;
    // Acknowledgements due together go in one sendmmsg, so those of a run of
    // packets being taken are held for the end of the run (see CDLink::IdleTx).
    groupAcks = 1;
    // A failed load is only remembered here; Init is what reports it, with 1075, and the
    // destructor unloads only what was loaded.
    winsock_ = LoadWinSockDLL() == 1;
    if (!winsock_) TQprintf("QV/UDP: Could not load %s\n", "WSOCK32.DLL");
}

// The watch goes before the descriptor is closed, since the system may give the same number to
// another file while the event loop still polls it. A descriptor adopted through "TCPSOCKET" is
// closed here too, because Init puts it in sock_.
CDLUDP::~CDLUDP() {
    Disarm();
    if (sock_ >= 0) close(sock_);
    sock_ = -1;
    if (winsock_) UnloadWinSockDLL();
}

// Nonzero flags open a listening link, zero a client. A failure return may leave the socket and
// the buffers in place; the socket is then closed by the destructor.
int CDLUDP::Init(const tCfgRec* cfg, uint32_t flags) {
    std::memset(&port_, 0, sizeof port_);
    port_.tcpSocket = -1;
    // Defaults have to be in place before CfgRecToStruct runs; set afterwards they would overwrite
    // configured values.
    port_.remPort = kUDPDefaultPort;
    port_.session = 0;
    CfgRecToStruct(cfg, UDPPortTemplate, &port_);
    if (!flags) {
        // A connection file may not make a client adopt a descriptor or skip its
        // destination: those belong to the server's own links.
        port_.tcpSocket = -1;
        port_.session = 0;
    }
    if (!winsock_) return 1075;
    replySock_ = -1;

    // An adopted descriptor is taken as it is: no buffer pool, no bind, no socket options and no
    // watch. Arm tests the same field for that reason.
    if (port_.tcpSocket != -1) {
        sock_ = port_.tcpSocket;
        return 0;
    }

    pool_ = new (std::nothrow) tDgBuf[kUDPRxBuffers + 1]();
    if (!pool_) return kZOVErrMemory;
    // State and reply socket start at -1 because the zeros from the allocation would be valid
    // values; 0 is a usable descriptor number.
    for (int i = 0; i <= kUDPRxBuffers; ++i) {
        pool_[i].index = i;
        pool_[i].state = -1;
        pool_[i].replySock = -1;
    }

    sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (sock_ < 0) return 1075;
    int on = 1;
    // The link is driven from idle calls, so a send on this socket must return at once when there
    // is no room. Receives also ask for this one by one with MSG_DONTWAIT.
    if (ioctl(sock_, FIONBIO, &on) != 0) {
        if (trace.errs) TQprintf("QV/UDP: Could not enable non-blocking I/O.\n");
        return 1075;
    }
    int rcvbuf = kUDPRcvBufBytes;
    if (setsockopt(sock_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0) {
        if (trace.errs)
            TQprintf("QV/UDP: Could not allocate system receive buffer %X.\n",
                     static_cast<unsigned>(QvWinSockErrorFromErrno(errno)));
        return 1075;
    }

    if (flags) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        // The cast restores ports above 32767, which turn negative in a signed 16-bit field:
        // -25536 becomes 40000 again. Port 0 lets the system choose one.
        any.sin_port = htons(static_cast<uint16_t>(port_.locPort));
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(sock_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
            // The error is translated before anything is printed, as printing may change errno.
            int err = QvWinSockErrorFromErrno(errno);
            if (trace.errs) TQprintf("QV/UDP: Could not bind UDP socket.\n");
            TranslateWinSockError(err, trace.errs);
            return 1075;
        }
    } else if (port_.session == 0) {
        // For a client the session number was forced to 0 above, so every client comes through
        // here and must name a server.
        if (port_.server[0] == 0) return kZOVErrBadSetup;
        char name[101];
        CString(port_.server, name, 100);
        uint32_t addr = 0;
        // The first character alone decides: a name that begins with a digit goes to the numeric
        // parser and is not looked up.
        if (name[0] >= '0' && name[0] <= '9') {
            // The classic parser: short forms such as 10.1 (10.0.0.1) are taken.
            in_addr a{};
            addr = inet_aton(name, &a) != 0 ? a.s_addr : INADDR_NONE;
        } else {
            int rc = ZOVLookupDNS(name, &addr);
            if (rc) return rc;
        }
        port_.serverAddr = addr;
        std::memset(&dest_, 0, sizeof dest_);
        dest_.sin_family = AF_INET;
        dest_.sin_port = htons(static_cast<uint16_t>(port_.remPort));
        dest_.sin_addr.s_addr = addr;
    }

    txErr_ = tErrStat{0, 0};
    // The buffers are put to use before the socket is watched, so a wake-up finds the receive side
    // ready.
    for (int i = 0; i < kUDPRxBuffers; ++i) IssueRead(i);
    nextBuf_ = 0;
    Arm();
    return 0;
}

// The socket is watched until it is reported readable; the next read that
// finds it empty watches it again. Between the two the link reads it whenever
// it is idled, so a socket that stays readable (datagrams waiting for free
// buffers) does not keep waking the program.
void CDLUDP::Arm() {
    // Calling this again while a watch is active does nothing, so there is at most one watch for
    // the socket.
    if (sock_ < 0 || armId_ > 0 || port_.tcpSocket != -1) return;
    armId_ = QvAddPollDescriptor(sock_, POLLIN, OnReadable, this);
}

// Clearing armId_ is what allows Arm to add a new watch; a second call is harmless.
void CDLUDP::Disarm() {
    if (armId_ > 0) QvRemovePollDescriptor(armId_);
    armId_ = 0;
}

// Runs from the event loop and reads nothing itself. It drops the watch and posts a wake-up,
// leaving the datagrams to the next idle of the link.
void CDLUDP::OnReadable(int, short, void* ctx) {
    static_cast<CDLUDP*>(ctx)->Disarm();
    ZOVPostWakeUp();
}

// The ordinary read path. While the session waits for its connect reply this answers "no packet",
// as otherwise the link could consume the reply before SessReply sees it; SessReply calls
// TakeDatagram directly.
int CDLUDP::GetPacket(uint8_t** pkt) {
    if (holdRx_) {
        *pkt = nullptr;  // the session's reply wait reads the socket itself
        return 0;
    }
    return TakeDatagram(pkt);
}

int CDLUDP::TakeDatagram(uint8_t** pkt) {
    *pkt = nullptr;
    if (sock_ < 0) return 0;  // an adopted socket is read by its server, not here
    // The result and the packet are independent here: the event is signalled whenever a packet was
    // delivered, and the code is passed on in either case.
    int rc = CDLDatagram::GetPacket(pkt);
    if (*pkt) DoUdpNotify();
    return rc;
}

// Fills up to kMaxAhead buffers with one system call and returns the number filled. An empty
// socket gives 0 with *empty set; a real error is counted and gives -2 with *empty false. The
// caller must accept fewer datagrams than it offered buffers for.
int CDLUDP::RecvDatagrams(tDgBuf* const* bufs, int* lengths, int count, bool* empty) {
    *empty = false;
    iovec iov[kMaxAhead];
    mmsghdr msgs[kMaxAhead];
    if (count > kMaxAhead) count = kMaxAhead;
    std::memset(msgs, 0, sizeof(mmsghdr) * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        iov[i].iov_base = bufs[i]->data;
        iov[i].iov_len = static_cast<size_t>(maxDatagram_);
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        // Each datagram's sender goes to its own buffer.
        msgs[i].msg_hdr.msg_name = bufs[i]->sender;
        msgs[i].msg_hdr.msg_namelen = sizeof bufs[i]->sender;
    }
    int n;
    // A signal may interrupt the call before anything was received, so it is simply repeated.
    do {
        n = recvmmsg(sock_, msgs, static_cast<unsigned>(count), MSG_TRUNC | MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        int err = QvWinSockErrorFromErrno(errno);
        if (err == WSAEWOULDBLOCK) {
            *empty = true;
            return 0;
        }
        int code = TranslateWinSockError(err, trace.errs);
        if (trace.errs) TQprintf("ZOV: UDP receive error %d\n", code);
        CountRxError(code);
        return -2;
    }
    // Fewer than asked: the socket had nothing more (an error behind the
    // datagrams taken shows at the next read).
    *empty = n < count;
    // A datagram marked as cut off whose reported length still fits is given maxDatagram_ + 1, so
    // every truncated datagram shows a length above the limit and cannot pass for a complete one.
    for (int i = 0; i < n; ++i) {
        // With MSG_TRUNC the length is the datagram's own, longer than the
        // buffer when its tail was cut off.
        lengths[i] = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) && msgs[i].msg_len <= static_cast<unsigned>(maxDatagram_)
                         ? maxDatagram_ + 1
                         : static_cast<int>(msgs[i].msg_len);
    }
    return n;
}

// On a UDP socket FIONREAD gives the size of the next datagram, not the total waiting. 0 can
// therefore also mean an empty datagram, and -1 means the socket could not be asked.
int CDLUDP::PacketReady() {
    int n = 0;
    if (sock_ < 0 || ioctl(sock_, FIONREAD, &n) != 0) return -1;
    return n;
}

// Sends one datagram to dest_, through the reply socket when one is set. A full socket answers
// kZOVErrDatagramBusy so that the caller keeps the packet; other errors are counted in txErr_ and
// reported as success.
int CDLUDP::SendPacket(uint8_t* pkt, uint32_t length) {
    int s = replySock_ != -1 ? replySock_ : sock_;
    KeepSent(reinterpret_cast<const uint8_t*>(&dest_), pkt, length);
    sockaddr_in to = dest_;
    to.sin_family = AF_INET;
    // The connected form applies only to sock_, the socket LockDestination connected. A reply
    // socket is a different descriptor and needs the address with every datagram.
    ssize_t n = locked_ && replySock_ == -1
                    ? send(s, pkt, length, MSG_NOSIGNAL)
                    : sendto(s, pkt, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n < 0) {
        int err = QvWinSockErrorFromErrno(errno);
        int code = TranslateWinSockError(err, trace.errs);
        if (trace.errs) TQprintf("ZOV: UDP transmit error %d\n", code);
        if (err == WSAEWOULDBLOCK || err == WSAENOBUFS) return kZOVErrDatagramBusy;
        ++txErr_.count;
        txErr_.last = code;
        return 0;  // lost; retransmission covers it
    }
    DoUdpNotify();
    return 0;
}

// Sends a run in order and keeps *sent equal to the number dealt with, including datagrams lost to
// an error. On a busy socket it returns early, and the caller resumes at pkts[*sent].
int CDLUDP::SendPackets(uint8_t* const* pkts, const uint32_t* lengths, int count, int* sent) {
    *sent = 0;
    if (count == 1) {
        int rc = SendPacket(pkts[0], lengths[0]);
        if (rc == 0) *sent = 1;
        return rc;
    }
    // One system call for the run: the datagrams stay separate on the wire.
    int s = replySock_ != -1 ? replySock_ : sock_;
    const bool connected = locked_ && replySock_ == -1;
    sockaddr_in to = dest_;
    to.sin_family = AF_INET;
    iovec iov[3 * kZOVMaxWindow];
    mmsghdr msgs[3 * kZOVMaxWindow];
    // The arrays on the stack hold 3 * kZOVMaxWindow entries; a longer run goes to the base class
    // before any entry is written.
    if (count > 3 * kZOVMaxWindow) return CDLink::SendPackets(pkts, lengths, count, sent);
    std::memset(msgs, 0, sizeof(mmsghdr) * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        iov[i].iov_base = pkts[i];
        iov[i].iov_len = lengths[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        if (!connected) {
            msgs[i].msg_hdr.msg_name = &to;
            msgs[i].msg_hdr.msg_namelen = sizeof to;
        }
    }
    // sendmmsg may take only part of the run. Of 10 datagrams it might take 4: *sent becomes 4,
    // the copy kept is that of index 3, and the next round offers the 6 from index 4 on.
    while (*sent < count) {
        int n;
        do {
            n = sendmmsg(s, msgs + *sent, static_cast<unsigned>(count - *sent), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            // The copy of the last datagram sent is all that is kept.
            KeepSent(reinterpret_cast<const uint8_t*>(&dest_), pkts[*sent + n - 1], lengths[*sent + n - 1]);
            *sent += n;
            DoUdpNotify();
            continue;
        }
        // The datagram that did not go is sent alone: its error is handled as
        // any single one's (busy, or lost and left to retransmission).
        int rc = SendPacket(pkts[*sent], lengths[*sent]);
        if (rc) return rc;
        ++*sent;
    }
    return 0;
}

// Fills the first 8 bytes with the destination address, taken out of network order for ZOVPut32,
// and two zero words; the base class then completes the request.
int CDLUDP::GetConnAddr(uint8_t* connReq) {
    ZOVPut32(connReq, ntohl(dest_.sin_addr.s_addr));
    ZOVPut16(connReq + 4, 0);
    ZOVPut16(connReq + 6, 0);
    return CDLink::GetConnAddr(connReq);
}

// Prepares the link for a connect request: the header length is set before Reset runs, and the
// timeout after it, so Reset cannot replace the timeout.
void CDLUDP::PreConnReq() {
    headerLength = 7;
    Reset();
    txTimeout = kUDPActiveTO;
}

int CDLUDP::ReSyncDL() {
    txTimeout = kUDPActiveTO;
    return 0;
}

// The argument is ignored; this link changes nothing in response to the call.
void CDLUDP::AdaptPacket(int) {}

void CDLUDP::GetSender(tQVNetAddr* addr) {
    if (!addr) return;
    addr->kind = kUDPAddrKind;
    addr->length = kUDPAddrLength;
    addr->connId = connId_;
    // Clearing first keeps bytes that LastSender does not write from carrying old memory.
    std::memset(addr->addr, 0, sizeof addr->addr);
    LastSender(addr->addr);
}

// Takes an address laid out as a sockaddr_in in bytes 0 to 15 and the reply socket in bytes 16 to
// 19, where -1 means the link's own socket. The link is reset because its state belonged to the
// previous peer.
void CDLUDP::SetDestAddr(const tQVNetAddr* addr) {
    if (!addr) return;
    std::memcpy(&dest_, addr->addr, sizeof dest_);
    dest_.sin_family = AF_INET;
    int32_t rs;
    std::memcpy(&rs, addr->addr + 16, 4);
    replySock_ = rs;
    connId_ = addr->connId;
    Reset();
}

// Connects the UDP socket to the sender of the accepted reply. Nothing is sent by this; from then
// on the system delivers only that peer's datagrams and send needs no address. The reply socket is
// cleared first, since SendPacket would otherwise keep preferring it, and locked_ is set only when
// connect succeeded.
int CDLUDP::LockDestination(const uint8_t sender[20]) {
    std::memcpy(&dest_, sender, sizeof dest_);
    dest_.sin_family = AF_INET;
    replySock_ = -1;
    if (sock_ >= 0 && connect(sock_, reinterpret_cast<const sockaddr*>(&dest_), sizeof dest_) == 0) {
        locked_ = true;
        return 0;
    }
    return TranslateWinSockError(QvWinSockErrorFromErrno(errno), trace.errs);
}

// The buffer must hold 81 bytes, the size passed on below. Without an address the current
// destination is written.
void CDLUDP::NetAddrToStr(const tQVNetAddr* addr, char* text) {
    if (!text) return;
    sockaddr_in sin = dest_;
    if (addr) std::memcpy(&sin, addr->addr, sizeof sin);
    if (SinToStr(sin, true, text, 81) != 0) text[0] = 0;
}

int CDLUDP::GetAddrStr(int kind, char* text, int size) {
    if (text && size > 0) text[0] = 0;
    switch (kind) {
        case 0:
        case 1: {
            sockaddr_in local{};
            if (!GetLocalSin(sock_, &local)) return kZOVErrAddrText;
            return SinToStr(local, kind == 1, text, size);
        }
        case 2:
        case 3:
            return SinToStr(dest_, kind == 3, text, size);
        default:
            return kZOVErrUnsupported;
    }
}

int CDLUDP::RemoteIP(unsigned char* text, int max) {
    // 32 bytes are ample: a dotted IPv4 address has at most 15 characters and a terminator.
    char buf[32];
    if (SinToStr(dest_, false, buf, sizeof buf) != 0) return kZOVErrAddrText;
    return LengthPrefixed(buf, text, max);
}

int CDLUDP::LocalIP(unsigned char* text, int max) {
    sockaddr_in local{};
    char buf[32];
    if (!GetLocalSin(sock_, &local) || SinToStr(local, false, buf, sizeof buf) != 0) {
        if (text && max > 0) text[0] = 0;
        return kZOVErrAddrText;
    }
    return LengthPrefixed(buf, text, max);
}

// ---------------------------------------------------------------------------
// CSessUDP

int CSessUDP::Open(int, const tCfgRec* cfg, uint32_t flags) {
    tUDPSessParams p{};
    CfgRecToStruct(cfg, UDPSessOpenTemplate, &p);
    CString(p.server, serverName_, 31);
    CString(p.network, networkName_, 31);
    listen_ = flags;
    // "AGENT" and "SESSION" skip the connect request: only a listening link may.
    agent_ = flags ? p.agent : 0;
    session_ = flags ? p.session : 0;
    if (listen_ || session_) {
        state_ = kOpen;
    } else {
        // A client starts from a clean link; the connect request itself waits for the first Idle.
        Link()->Reset();
        state_ = kStart;
    }
    if (traceFlag) TQprintf("CSessUDP: Using socket %X\n", static_cast<unsigned>(Link()->Socket()));
    return 0;
}

// Only the session state changes. The socket belongs to the link and stays open until the link is
// destroyed, and Idle does nothing in this state.
int CSessUDP::Close() {
    state_ = kClosed;
    return 0;
}

// Either pointer may be null. The state is 1 only when open; the internal state number goes out in
// source, which tells a waiting session from a closed one.
int CSessUDP::Status(uint32_t* state, tZOVStatus* status) {
    if (state) *state = state_ == kOpen ? 1 : 0;
    if (status) {
        status->source = static_cast<int16_t>(state_);
        status->statusLine[0] = 0;
    }
    return 0;
}

int CSessUDP::Idle() {
    switch (state_) {
        case kStart:
            if (agent_) {
                state_ = kOpen;
                return 0;
            }
            // The state and the hold are set before the request goes out, so a fast reply cannot
            // be taken by an ordinary read. If SessReq fails, its code is returned but the session
            // stays in kWaitReply.
            state_ = kWaitReply;
            Link()->HoldForReply(true);
            return SessReq();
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

// Makes one pass of the reply wait: it runs the transmit side, takes at most one datagram and
// judges it. Returning 0 with *done still 0 means keep waiting, which is also the outcome for a
// dropped datagram; a nonzero result ends the attempt.
int CSessUDP::SessReply(int* done, int timedOut) {
    *done = 0;
    if (timedOut) return kZOVErrLinkFailed;
    CDLUDP* dl = Link();
    int rc = dl->RunTx();
    if (rc) return rc;
    uint8_t* pkt = nullptr;
    rc = dl->TakeDatagram(&pkt);
    if (rc) return rc;
    if (!pkt) return 0;

    uint8_t sender[20];
    // The sender and the record are copied out before RlsBuf, because the packet's memory may be
    // reused once it is released.
    dl->PacketInfo(pkt, sender, nullptr);
    // Only a well-formed reply to the connect request may name the server's
    // address; anything else is dropped without effect.
    uint8_t rec[kZOVMaxRecord];
    bool valid = dl->ConnectReply(pkt, rec);
    dl->RlsBuf(pkt);
    // The reply must come from the host the request went to; only its port may
    // differ (the server answers from a port of the connection's own).
    sockaddr_in from{};
    std::memcpy(&from, sender, sizeof from);
    if (valid && from.sin_addr.s_addr != dl->Destination().sin_addr.s_addr) {
        if (traceFlag) TQprintf("ZOV: UDP connect reply from another host dropped\n");
        valid = false;
    }
    if (!valid) return 0;
    // The first word of the record is the server's answer: 0 accepts, anything else is returned as
    // a signed 16-bit error code, so 0xFFFF becomes -1.
    int status = static_cast<int16_t>(ZOVGet16(rec));
    if (status) return status;
    rc = dl->LockDestination(sender);
    if (rc) return rc;
    rc = dl->TakeConnectReply(rec, traceFlag, "ZOV: UDP client allocated to session %.4X\n");
    if (rc) return rc;
    // Ordinary reads resume only after the destination is locked and the reply has been taken
    // over, so the link does not process data for a connection that is only half set up.
    dl->HoldForReply(false);
    *done = 1;
    return 0;
}
