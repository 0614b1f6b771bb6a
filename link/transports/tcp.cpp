/*
 * Carries a link session over a non-blocking IPv4 TCP socket, if need be through a SOCKS4 proxy.
 * Init starts a connect or a listen and returns without waiting; TCPStatus(tsConnect) is then
 * polled until the connect has succeeded and the proxy, where one is used, has answered. Short
 * reads go through a read-ahead buffer, and output the socket refuses waits in pendWrite_, so Idle
 * has to be called again and again to finish both directions. The session class at the end does
 * this polling from its own Idle and then passes on to the modem session's states. Closing
 * likewise takes a shutdown first and a drain over later Idle calls.
 */
#include "link/transports/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "link/framing.h"
#include "link/netload.h"
#include "platform/clock.h"
#include "link/zoverrors.h"
#include "platform/errors.h"
#include "platform/eventloop.h"
#include "platform/winuser.h"
#include "task/worker.h"

// Init fills parms through this table: a row names a keyword, its type and the offset of the field
// that receives it. The type has to agree with the field's width in tTCPPortParms, since the
// offset alone says nothing about how many bytes may be written there.
const tKeyWordList TCPPortTemplate[] = {
    {"TCPTXWIN", kKWShort, offsetof(tTCPPortParms, txWindow), 0, 0},
    {"TCPRXBUF", kKWLong, offsetof(tTCPPortParms, rxBuf), 0, 1501},
    {"TCPLOCPORT", kKWShort, offsetof(tTCPPortParms, localPort), 0, 0},
    {"TCPREMPORT", kKWShort, offsetof(tTCPPortParms, remotePort), 0, 1503},
    {"SERVER", kKWString, offsetof(tTCPPortParms, server), 100, 0},
    {"TCPLISTEN", kKWShort, offsetof(tTCPPortParms, listen), 0, 0},
    {"PROXYADDR", kKWString, offsetof(tTCPPortParms, proxyAddr), 100, 1507},
    {"PROXYPORT", kKWLong, offsetof(tTCPPortParms, proxyPort), 0, 1509},
    {"", 0, 0, 0, 0},
};

namespace {

// Target for input thrown away while closing. Its contents are not read, so one static buffer
// serves every stream.
uint8_t DiscardBuf[4096];
// Length of a SOCKS4 reply in bytes. It has static storage because its address is handed to Read
// as the count wanted; this stream's Read leaves it unchanged even when fewer bytes have arrived.
uint32_t gSocksLength = 8;

// Turns errno into Winsock numbering so that results can be compared with the WSAE constants. It
// must be called directly after the failing call, before anything else can overwrite errno.
int LastWSAError() { return QvWinSockErrorFromErrno(errno); }

// A link event (after every send and after a socket is closed): only while the
// "ZOVEvents" debug switch is on.
void DoNotify() {
    if (ZOVEvents) ZOVNotifyEvent(true);
}

// Zero-time look at a socket: the returned events, 0 when nothing is ready.
short PollNow(int fd, short events) {
    pollfd p{fd, events, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    // poll reports POLLERR and POLLHUP even if they were not asked for, so callers test for them
    // too. A poll that itself fails looks the same as a socket with nothing ready.
    return n > 0 ? p.revents : 0;
}

// How long a stream found empty waits for a readiness report before it looks
// at the socket again by itself.
constexpr int64_t kUnwatchedReadUs = 1000;

// Reading SO_ERROR also clears it: a second call answers 0, so a caller has to keep the value it
// got.
int SocketError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

CSerWTCP::CSerWTCP() {
    parms.rxBuf = 30000;
    parms.txWindow = 8;
    parms.remotePort = 510;
    // Code that holds only the base class follows the transfers through these two pointers;
    // ZOVWaitSOCKS4Reply, for one, sees 1 in *readStatus while a read is incomplete. They point
    // into this object, so it must outlive whoever watches them.
    writingFlag = &writePending;
    readStatus = &readPending;
    loaded_ = LoadWinSockDLL() != 0;
    startupResult = 0;
}

CSerWTCP::~CSerWTCP() {
    Close(0);
    if (loaded_) UnloadWinSockDLL();
}

CSerWTCP* CSerWTCP::NewCSerWTCP() { return new (std::nothrow) CSerWTCP; }

// Only a failure to make the socket non-blocking is an error, because the reads, writes and
// connect here rely on never waiting. A refused buffer size is merely reported, and the results of
// the last two options are ignored.
int CSerWTCP::InitNewSocket(const tTCPPortParms& p) {
    int fl = fcntl(sock, F_GETFL, 0);
    if (fl < 0 || fcntl(sock, F_SETFL, fl | O_NONBLOCK) != 0) return TranslateWinSockError(LastWSAError(), 1);
    // The receive buffer grows to "TCPRXBUF" but never shrinks below what the
    // system gives a socket: a buffer smaller than two of the line's segments
    // (a loopback segment is 64 KB) never reopens its window by itself once
    // full, so the sender waits for its window probe (200 ms, then doubling
    // up to two minutes) for every buffer's worth. The kernel reports the
    // size it keeps, twice the size asked for.
    int rx = p.rxBuf;
    int current = 0;
    socklen_t currentLen = sizeof current;
    // Example: with 30000 asked for and 131072 reported, 60000 <= 131072 leaves the buffer alone;
    // with 100000 asked for, 200000 is larger and the size is set. The 64-bit product keeps the
    // doubling of a large setting from overflowing.
    if (getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &current, &currentLen) == 0 &&
        static_cast<int64_t>(rx) * 2 <= current) {
        // Already as large as asked for.
    } else if (setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rx, sizeof rx) != 0) {
        int e = LastWSAError();
        if (e == WSAEINVAL || e == WSAENOPROTOOPT) {
            TQprintf("ZOV/TCP: Warning: Invalid value for TCP receive buffer size (%u bytes).\n",
                     static_cast<unsigned>(p.rxBuf));
        } else {
            TQprintf("ZOV/TCP: Warning: Could not initialize TCP receive buffer size to %u bytes.\n",
                     static_cast<unsigned>(p.rxBuf));
        }
    }
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Link packets and acknowledgements are small and each is waited for by the
    // other side: holding one back until the previous is acknowledged (Nagle's
    // algorithm) would stall every exchange for a delayed acknowledgement.
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return 0;
}

// A result of 0 means the connect or listen is under way, not that the other side has been
// reached. Where a step after the creation of the socket fails, the socket stays in sock until
// Close(0), the destructor or the next Init releases it.
int CSerWTCP::Init(const tCfgRec* cfg, uint32_t flags) {
    CSerIO::Init(cfg, flags);
    CfgRecToStruct(cfg, TCPPortTemplate, &parms);
    if (!loaded_) return kZOVErrNoSocket;
    if (startupResult) return TranslateWinSockError(startupResult, 1);
    Close(0);
    sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return kZOVErrNoSocket;
    peerClosed = 0;
    mayRead_ = true;
    int rc = InitNewSocket(parms);
    if (rc) return rc;

    // Only a listening side opened with the listen flag listens; a client never
    // does, whatever its connection text says.
    if (parms.listen && flags) {
        sin = sockaddr_in{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_ANY);
        sin.sin_port = htons(static_cast<uint16_t>(parms.localPort));
        if (bind(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) return TranslateWinSockError(LastWSAError(), 1);
        if (listen(sock, SOMAXCONN) != 0) return TranslateWinSockError(LastWSAError(), 1);
        return 0;
    }

    char name[101];
    PtoCstrncpy(name, parms.server, 100);
    // The first character decides: a digit means a dotted address that is parsed here, anything
    // else goes to the name lookup. serverAddr is held in network order, as it goes into sin_addr
    // unchanged and is passed through ntohl for the SOCKS request.
    if (!(name[0] >= '0' && name[0] <= '9')) {
        rc = ZOVLookupDNS(name, &parms.serverAddr);
        if (rc) return rc;
    } else {
        in_addr a{};
        parms.serverAddr = inet_aton(name, &a) ? a.s_addr : INADDR_NONE;
    }
    // A Pascal string: the length byte 7, then the text. The literal is split because a hex escape
    // takes in every hex digit that follows, so the zeros of the text would otherwise become part
    // of the length byte.
    static const unsigned char kNoProxy[] = "\x07" "0.0.0.0";
    proxy = parms.proxyAddr[0] != 0 && TQCompString(parms.proxyAddr, kNoProxy) != 0;
    sin = sockaddr_in{};
    sin.sin_family = AF_INET;
    if (proxy) {
        proxyAddr = ZOVProxyIPLong(parms.proxyAddr);
        proxyPort = static_cast<uint16_t>(parms.proxyPort);
        sin.sin_addr.s_addr = proxyAddr;
        sin.sin_port = htons(proxyPort);
    } else {
        sin.sin_addr.s_addr = parms.serverAddr;
        sin.sin_port = htons(static_cast<uint16_t>(parms.remotePort));
    }
    connectPending = 1;
    connected = 0;
    requestSent = replyReceived = 0;
    if (connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        int e = LastWSAError();
        // A non-blocking connect usually returns at once with the attempt still running, which is
        // expected here as WSAEWOULDBLOCK; TCPStatus(tsConnect) finds out how it ends. Other
        // errors are final, and the general link failure is reported as unreachable because no
        // link existed yet.
        if (e != WSAEWOULDBLOCK) {
            int t = TranslateWinSockError(e, 1);
            return t == kZOVErrLinkFailed ? kZOVErrUnreachable : t;
        }
    }
    Arm();
    return 0;
}

// Takes over a socket that is already connected, with the listener's settings. On failure the
// socket is still in sock, and GetNewConnection relies on that when it takes the socket back.
int CSerWTCP::Init(const CSerWTCP* listener, int socket) {
    Close(0);
    sock = socket;
    peerClosed = 0;
    mayRead_ = true;
    connected = 1;
    if (listener) parms = listener->parms;
    int rc = InitNewSocket(parms);
    if (!rc) Arm();
    return rc;
}

// Answers 0 both when a caller was accepted and when none is waiting; a null *out marks the second
// case. The caller owns the stream it receives, while this one goes on listening. sin is
// overwritten with the address of the side that called.
int CSerWTCP::GetNewConnection(CSerIO** out) {
    if (out) *out = nullptr;
    if (sock < 0) {
        if (gDebugLinkFailures) TQTaskReport("ZOV: GetNewConnection on invalid socket returning 1027.");
        return kZOVErrLinkFailed;
    }
    short ev = PollNow(sock, POLLIN);
    if (ev & POLLERR) {
        if (gDebugLinkFailures) TQTaskReport("ZOV: GetNewConnection (ErrorSet) error detected returning 1027.");
        return kZOVErrLinkFailed;
    }
    if (!(ev & POLLIN)) return 0;
    socklen_t len = sizeof sin;
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listening one, so the new
    // stream's Init has to set it through InitNewSocket.
    int s = accept4(sock, reinterpret_cast<sockaddr*>(&sin), &len, SOCK_CLOEXEC);
    if (s < 0) return TranslateWinSockError(LastWSAError(), 1);
    CSerWTCP* n = NewCSerWTCP();
    if (!n) {
        ::close(s);
        return kZOVErrMemory;
    }
    int rc = n->Init(this, s);
    if (rc) {
        // Takes the socket away from the stream before the delete. Otherwise the destructor would
        // close it and the close below would hit the same descriptor number a second time.
        n->sock = -1;
        delete n;
        ::close(s);
        return rc;
    }
    if (out) *out = n;
    return 0;
}

// ---------------------------------------------------------------------------
// Waking the main loop: the socket is watched for input once per poll of the
// link, so data arriving while the program waits for messages wakes it.

void CSerWTCP::OnReadable(int, short revents, void* ctx) {
    auto* self = static_cast<CSerWTCP*>(ctx);
    if (revents & (POLLIN | POLLHUP | POLLERR)) self->mayRead_ = true;
    // The watch serves for one report. A socket with unread data stays readable, so a watch left
    // in place would go on reporting until the data is taken; the next Idle sets it up again
    // through Arm.
    self->Disarm();
    ZOVPostWakeUp();
}

// Watched for input, and for room to write while a write waits for it.
void CSerWTCP::Arm() {
    if (sock < 0) return;
    short events = static_cast<short>(POLLIN | (writePending ? POLLOUT : 0));
    // Registers anew only when the wanted events have changed. When a write becomes pending,
    // POLLOUT is added; once it has gone out, the next Arm drops POLLOUT again, since a socket
    // with room to write would otherwise keep waking the loop.
    if (armId_ > 0 && armEvents_ == events) return;
    Disarm();
    armId_ = QvAddPollDescriptor(sock, events, OnReadable, this);
    armEvents_ = events;
}

void CSerWTCP::Disarm() {
    if (armId_ > 0) QvRemovePollDescriptor(armId_);
    armId_ = 0;
}

// ---------------------------------------------------------------------------
// Reading. A receive on an empty socket costs as much as one that brings
// bytes: once a receive finds the socket drained, the next waits until the
// socket is reported readable (by the event loop's watch, or by a caller that
// polls it), or until a while has passed for callers who watch nothing.

bool CSerWTCP::ReadWorthwhile() {
    if (mayRead_) return true;
    // Example: drained at 5000000 us, a read at 5000400 is skipped and one at 5001000 is tried. If
    // that one finds the socket empty too, Drained starts the wait afresh.
    if (QvMonotonicMicroseconds() - drainedAtUs_ < kUnwatchedReadUs) return false;
    mayRead_ = true;
    return true;
}

void CSerWTCP::Drained() {
    mayRead_ = false;
    drainedAtUs_ = QvMonotonicMicroseconds();
    Arm();
}

// *count holds the bytes wanted on entry and the bytes delivered on return. A result of 0 with
// *count 0 covers both no data yet and a peer that has closed; peerClosed tells them apart.
int CSerWTCP::ReadTCP(void* buffer, uint32_t* count, int) {
    uint32_t want = *count;
    *count = 0;
    if (sock < 0) {
        if (gDebugLinkFailures) TQTaskReport("ZOV: ReadTCP on invalid socket returning 1027.");
        return kZOVErrLinkFailed;
    }
    // Bytes already taken from the socket come first.
    if (aheadPos_ < aheadLen_) {
        uint32_t n = aheadLen_ - aheadPos_ < want ? aheadLen_ - aheadPos_ : want;
        std::memcpy(buffer, ahead_.data() + aheadPos_, n);
        aheadPos_ += n;
        *count = n;
        return 0;
    }
    // This test comes after the read-ahead copy, so bytes received before the peer closed are
    // still delivered.
    if (peerClosed || want == 0) return 0;
    if (!ReadWorthwhile()) return 0;
    // A short read takes what the socket holds (up to the read-ahead buffer) in
    // one call, so that small headers and payloads do not cost a call each.
    bool ahead = want < kReadAhead;
    // Allocated by the first short read and then kept. The buffer is used up at this point, so the
    // receive may overwrite it; a read of kReadAhead bytes or more goes straight into the caller's
    // memory and saves the copy.
    if (ahead && ahead_.empty()) ahead_.resize(kReadAhead);
    ssize_t n;
    do {
        n = recv(sock, ahead ? ahead_.data() : buffer, ahead ? kReadAhead : want, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        // Less than asked for: the socket held no more.
        if (static_cast<size_t>(n) < (ahead ? kReadAhead : want)) Drained();
        if (ahead) {
            aheadLen_ = static_cast<uint32_t>(n);
            // Example: 6 bytes wanted and 40 received. Six are copied out, aheadPos_ becomes 6,
            // and the next 34 bytes are served from memory without a system call.
            uint32_t take = aheadLen_ < want ? aheadLen_ : want;
            std::memcpy(buffer, ahead_.data(), take);
            aheadPos_ = take;
            *count = take;
            return 0;
        }
        *count = static_cast<uint32_t>(n);
        return 0;
    }
    if (n == 0) {
        // The end of the stream is not an error for the read itself. It reaches the callers as a
        // link failure from the next status question or write.
        peerClosed = 1;
        if (gDebugLinkFailures) TQTaskReport("ZOV/TCP: Graceful close.");
        return 0;
    }
    int e = LastWSAError();
    if (e == WSAEWOULDBLOCK || e == WSAENOBUFS) {
        Drained();
        return 0;
    }
    return TranslateWinSockError(e, 1);
}

// Posts a read: what is there is copied now and the rest is filled in by later Idle calls. The
// buffer must therefore stay valid until readPending falls back to 0. *count is not updated, so
// progress shows only in the flag.
int CSerWTCP::Read(void* buffer, uint32_t* count) {
    if ((peerClosed && aheadPos_ >= aheadLen_) || !count || *count == 0) return 0;
    if (readPending) TQprintf("ZOV/TCP: Too many async reads issued!\n");
    uint32_t n = *count;
    int rc = ReadTCP(buffer, &n, 0);
    if (rc) return rc;
    if (n < *count) {
        // Example: 8 bytes wanted and 3 received leave readPos at buffer + 3 and readLeft at 5.
        readPos = static_cast<uint8_t*>(buffer) + n;
        readLeft = *count - n;
        readPending = 1;
    } else {
        readLeft = 0;
        readPending = 0;
    }
    return 0;
}

// Takes what is there without posting anything for Idle; *count returns the number of bytes
// delivered, which may be 0.
int CSerWTCP::ReadAvail(void* buffer, uint32_t* count) { return ReadTCP(buffer, count, 0); }

// Lends a view of the buffered bytes without consuming them; SkipReadAhead does that. The pointer
// holds only until the next read that refills the buffer, or until Close.
uint8_t* CSerWTCP::ReadAhead(uint32_t* count) {
    *count = aheadLen_ - aheadPos_;
    return *count ? ahead_.data() + aheadPos_ : nullptr;
}

// The step is limited to what is left: with 10 bytes remaining, a skip of 25 moves on by 10. This
// keeps aheadPos_ from passing aheadLen_, on which the unsigned differences elsewhere depend.
void CSerWTCP::SkipReadAhead(uint32_t n) { aheadPos_ += n < aheadLen_ - aheadPos_ ? n : aheadLen_ - aheadPos_; }

// ---------------------------------------------------------------------------
// Writing. What the socket does not take at once is kept in the stream's own
// buffer, in order, and sent by later Idle calls.

int CSerWTCP::SendSome(const uint8_t* data, size_t n, size_t* sent) {
    *sent = 0;
    ssize_t r;
    do {
        // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE
        // and by default end the process; with it the failure comes back through errno.
        r = send(sock, data, n, MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    if (r >= 0) {
        *sent = static_cast<size_t>(r);
        DoNotify();
        return 0;
    }
    int e = LastWSAError();
    // A full socket buffer counts as success with nothing sent. The caller sees *sent at 0 and
    // keeps the data for a later Idle.
    if (e == WSAEWOULDBLOCK || e == WSAENOBUFS) return 0;
    TQTaskReport("ZOV/TCP: Winsock error %lu on send.", static_cast<unsigned long>(e));
    return TranslateWinSockError(e, 1);
}

// After a successful return the caller may reuse its buffer, because whatever the socket did not
// take has been copied. busy receives the flag to watch: writePending while bytes are waiting,
// doneFlag if everything was handed to the socket. On an error *busy is left as it was.
int CSerWTCP::WriteTCP(const void* buffer, uint32_t count, volatile int16_t** busy, int) {
    if (peerClosed) return kZOVErrLinkFailed;
    if (sock < 0) {
        if (gDebugLinkFailures) TQTaskReport("ZOV: WriteTCP on invalid socket returning 1027.");
        return kZOVErrLinkFailed;
    }
    const auto* data = static_cast<const uint8_t*>(buffer);
    if (writePending) {
        // The earlier write has not gone out yet: this one queues behind it, so
        // the bytes keep their order on the stream.
        TQprintf("ZOV/TCP: Too many async writes issued!\n");
        pendWrite_.insert(pendWrite_.end(), data, data + count);
        if (busy) *busy = &writePending;
        return 0;
    }
    size_t sent = 0;
    int rc = SendSome(data, count, &sent);
    if (rc) return rc;
    if (sent < count) {
        // Example: of 1000 bytes the socket takes 600, so the last 400 are kept and pendOff_
        // starts at 0. writePending has to be set before Arm, which derives the POLLOUT watch from
        // it.
        pendWrite_.assign(data + sent, data + count);
        pendOff_ = 0;
        writePending = 1;
        Arm();
        if (busy) *busy = &writePending;
    } else if (busy) {
        *busy = &doneFlag;
    }
    return 0;
}

int CSerWTCP::Write(const void* buffer, uint32_t count) { return WriteTCP(buffer, count, nullptr, 0); }

int CSerWTCP::WriteMulti(const void* buffer, uint32_t count, volatile int16_t** busy) {
    return WriteTCP(buffer, count, busy, 0);
}

// Sends several pieces as one run of bytes with a single system call, so a header and its payload
// need not be joined first. The rules for busy and for reusing the pieces are those of WriteTCP.
int CSerWTCP::WriteGather(const struct iovec* parts, int count, volatile int16_t** busy) {
    if (peerClosed) return kZOVErrLinkFailed;
    if (sock < 0) {
        if (gDebugLinkFailures) TQTaskReport("ZOV: WriteTCP on invalid socket returning 1027.");
        return kZOVErrLinkFailed;
    }
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += parts[i].iov_len;
    size_t sent = 0;
    if (!writePending && total > 0) {
        msghdr m{};
        m.msg_iov = const_cast<iovec*>(parts);
        m.msg_iovlen = static_cast<size_t>(count);
        ssize_t r;
        do {
            r = sendmsg(sock, &m, MSG_NOSIGNAL);
        } while (r < 0 && errno == EINTR);
        if (r >= 0) {
            sent = static_cast<size_t>(r);
            DoNotify();
        } else {
            int e = LastWSAError();
            if (e != WSAEWOULDBLOCK && e != WSAENOBUFS) {
                TQTaskReport("ZOV/TCP: Winsock error %lu on send.", static_cast<unsigned long>(e));
                return TranslateWinSockError(e, 1);
            }
        }
    } else if (writePending) {
        TQprintf("ZOV/TCP: Too many async writes issued!\n");
    }
    if (sent < total) {
        // What the socket did not take waits in the stream's own buffer,
        // behind what waits there already.
        if (!writePending) {
            pendWrite_.clear();
            pendOff_ = 0;
        }
        // Skips what has gone out and copies the rest. Example: parts of 10, 20 and 30 bytes with
        // 15 sent: the first is passed over, the second is kept from offset 5 and the third is
        // kept whole, 45 bytes in total. With an earlier write pending, sent is 0 and the parts
        // are queued in full.
        size_t skip = sent;
        for (int i = 0; i < count; ++i) {
            const auto* b = static_cast<const uint8_t*>(parts[i].iov_base);
            const size_t n = parts[i].iov_len;
            if (skip >= n) {
                skip -= n;
                continue;
            }
            pendWrite_.insert(pendWrite_.end(), b + skip, b + n);
            skip = 0;
        }
        if (!writePending) {
            writePending = 1;
            Arm();
        }
        if (busy) *busy = &writePending;
    } else if (busy) {
        *busy = &doneFlag;
    }
    return 0;
}

// Cancels outstanding transfers only. Bytes in the read-ahead buffer or the socket can still be
// read afterwards, and output already handed to the socket is not recalled.
void CSerWTCP::Flush(int input, int output) {
    if (input) {
        readPending = 0;
        readLeft = 0;
    }
    if (output) {
        writePending = 0;
        pendWrite_.clear();
        pendOff_ = 0;
    }
}

int CSerWTCP::Idle() {
    // Renews the watch that OnReadable removed and brings it into line with writePending.
    Arm();
    if (readPending && readLeft) {
        uint32_t n = readLeft;
        int rc = ReadTCP(readPos, &n, 0);
        if (rc) return rc;
        readPos += n;
        readLeft -= n;
        if (!readLeft) readPending = 0;
    }
    if (writePending && sock >= 0 && !peerClosed) {
        size_t sent = 0;
        int rc = SendSome(pendWrite_.data() + pendOff_, pendWrite_.size() - pendOff_, &sent);
        if (rc) return rc;
        // Progress is kept as an offset, so the bytes still waiting need not be moved after each
        // partial send; the buffer is emptied once the offset reaches its end.
        pendOff_ += sent;
        if (pendOff_ >= pendWrite_.size()) {
            pendWrite_.clear();
            pendOff_ = 0;
            writePending = 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Status.

int CSerWTCP::GetTCPCharCount(long* count) {
    *count = 0;
    if (sock < 0) return TranslateWinSockError(WSAENOTSOCK, 1);
    long buffered = static_cast<long>(aheadLen_ - aheadPos_);
    *count = buffered;
    // A socket is also readable when the peer has closed; FIONREAD then gives 0 and only the
    // buffered bytes count. Otherwise both are added: 12 read ahead and 100 in the socket make
    // 112.
    if (peerClosed || !(PollNow(sock, POLLIN) & POLLIN)) return 0;
    mayRead_ = true;
    int n = 0;
    if (ioctl(sock, FIONREAD, &n) != 0) {
        int e = LastWSAError();
        if (e == WSAEWOULDBLOCK || e == WSAENOBUFS) return 0;
        return TranslateWinSockError(e, 1);
    }
    *count = buffered + n;
    return 0;
}

// *state works both ways: on entry it holds the flags asked about, on return those that hold, with
// 0x04 added on success or 0x08 alone on a link failure. The one count serves both questions, so
// if both are asked and a write is pending, it gives the bytes waiting to be sent.
int CSerWTCP::Status(uint32_t* state, uint32_t* count) {
    uint32_t asked = state ? *state : 0;
    if (count) *count = 0;
    if (peerClosed && aheadPos_ >= aheadLen_) {
        if (state) *state = 0x08;
        return kZOVErrLinkFailed;
    }
    // The status is asked for with every packet an upload sends: when only
    // the line's state is asked for, the socket is looked at once a
    // millisecond at most (a failure shows in the reads and writes as well).
    const int64_t nowUs = QvMonotonicMicroseconds();
    // A question about waiting input or a pending write does not take this shortcut, because its
    // answer needs the current state; a negative lookedAtUs_ forces a look as well.
    if (!(asked & (kSerInputWaiting | kSerWritePending)) && lookedAtUs_ >= 0 && nowUs - lookedAtUs_ < 1000) {
        if (state) *state = asked | 0x04;
        return 0;
    }
    lookedAtUs_ = nowUs;
    int rc = TCPStatus(tsError);
    if (rc == kZOVErrLinkFailed) {
        if (state) *state = 0x08;
        return rc;
    }
    if (rc) return rc;
    uint32_t flags = asked | 0x04;
    if (asked & kSerInputWaiting) {
        long n = 0;
        GetTCPCharCount(&n);
        if (n > 0) {
            if (count) *count = static_cast<uint32_t>(n);
        } else {
            flags &= ~kSerInputWaiting;
        }
    }
    if (asked & kSerWritePending) {
        if (writePending) {
            if (count) *count = static_cast<uint32_t>(pendWrite_.size() - pendOff_);
        } else {
            flags &= ~kSerWritePending;
        }
    }
    if (state) *state = flags;
    return 0;
}

// For tsConnect and tsClose, 1 means not finished, ask again. tsConnect answers 0 once when the
// link is ready, an error code when it failed, and -1 if asked again after that; tsError answers 0
// while the line holds. The call does not block, so progress depends on being called repeatedly.
int CSerWTCP::TCPStatus(int code) {
    if (code == tsConnect) {
        if (sock < 0) {
            if (gDebugLinkFailures) TQTaskReport("ZOV: TCPStatus on invalid socket returning 1027.");
            return kZOVErrLinkFailed;
        }
        if (!connected) {
            short ev = PollNow(sock, POLLOUT);
            if (!ev) return 1;
            // Writable with no pending error: connected. A refused or failed
            // connect shows as an error on the socket.
            if ((ev & (POLLERR | POLLHUP)) || SocketError(sock) != 0) return kZOVErrUnreachable;
            if (!(ev & POLLOUT)) return 1;
            connected = 1;
            // With a proxy, the TCP connect only reaches the proxy itself. The request goes out
            // once, guarded by requestSent, and the answer stays 1 with connectPending set until a
            // later call finds the proxy's reply.
            if (proxy && !requestSent) {
                replyReceived = 0;
                requestSent = 1;
                int rc = ZOVSendSOCKS4Request(ntohl(parms.serverAddr), static_cast<uint16_t>(parms.remotePort),
                                              socksReply, this);
                return rc ? rc : 1;
            }
            connectPending = 0;
            return 0;
        }
        if (proxy && !replyReceived) {
            // The reply was posted as a read, so it arrives only if Idle runs between these calls;
            // CSessWTCP::Idle does that before it asks.
            int rc = ZOVWaitSOCKS4Reply(socksReply, this);
            if (rc == kZOVErrSocksWait) {
                // A proxy that closes without answering has not granted the connect.
                if (!peerClosed) return 1;
                rc = kZOVErrSocksRefused;
            }
            replyReceived = 1;
            if (!rc) connectPending = 0;
            return rc;
        }
        return -1;
    }
    if (code == tsError) {
        // What was read ahead is still to be taken: the line is not over yet.
        if (aheadPos_ < aheadLen_) return 0;
        if (peerClosed) return kZOVErrLinkFailed;
        if (sock < 0) return kZOVErrLinkFailed;
        short ev = PollNow(sock, POLLIN | POLLPRI);
        if (ev & POLLERR) {
            int e = QvWinSockErrorFromErrno(SocketError(sock));
            if (e == 0 || e == WSAEWOULDBLOCK) return 0;
            if (gDebugLinkFailures)
                TQTaskReport("ZOV/TCP: Error on Status(tsError) call. Winsock error %lu.", static_cast<unsigned long>(e));
            return kZOVErrLinkFailed;
        }
        if (ev & (POLLIN | POLLHUP)) {
            mayRead_ = true;
            uint8_t peek[32];
            // Readable can mean data or the end of the stream. MSG_PEEK tells them apart and
            // leaves the data in the socket for the next read; 0 means the peer has closed.
            ssize_t n = recv(sock, peek, sizeof peek, MSG_PEEK);
            if (n == 0) {
                peerClosed = 1;
                return kZOVErrLinkFailed;
            }
            if (n < 0) {
                int e = LastWSAError();
                if (e != WSAEWOULDBLOCK && e != WSAENOBUFS) return TranslateWinSockError(e, 1);
            }
        }
        return 0;
    }
    if (code == tsClose) {
        aheadPos_ = aheadLen_ = 0;  // dropped, as is everything still arriving
        if (peerClosed || sock < 0) return 0;
        short ev = PollNow(sock, POLLIN);
        if (ev & POLLERR) {
            int e = QvWinSockErrorFromErrno(SocketError(sock));
            if (e == WSAEWOULDBLOCK || e == WSAENOBUFS) return kZOVErrUnsupported;
            if (gDebugLinkFailures)
                TQTaskReport("ZOV/TCP: Error on Status(tsClose) call. Winsock error %lu.", static_cast<unsigned long>(e));
            return 0;
        }
        if (!(ev & (POLLIN | POLLHUP))) return 1;
        // Each call throws away at most 4096 bytes, so 10000 bytes already waiting take three
        // calls before a further one can see the end of the stream. This keeps a single Idle short
        // however much is still arriving.
        ssize_t n = recv(sock, DiscardBuf, sizeof DiscardBuf, 0);
        if (n > 0) return 1;
        if (n == 0) {
            if (gDebugLinkFailures) TQTaskReport("ZOV/TCP: Graceful close in tsClose.");
            peerClosed = 1;
            return 0;
        }
        int e = LastWSAError();
        if (e == WSAEWOULDBLOCK || e == WSAENOBUFS) return 1;
        if (e != WSAESHUTDOWN && gDebugLinkFailures)
            TQTaskReport("ZOV/TCP: Error on Status(tsClose) recv call. Winsock error %lu.", static_cast<unsigned long>(e));
        return 0;
    }
    return kZOVErrUnsupported;
}

// A failure is returned as a Winsock number, not as a link error like those of the other methods.
// An unknown code or a closed socket gives 0.
int CSerWTCP::SerControl(int code) {
    if (sock < 0) return 0;
    int rc = 0, on = 1;
    switch (code) {
        case kTCPKeepAlive:
            rc = setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
            break;
        case kTCPNoDelay:
            rc = setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            break;
        case kTCPLinger: {
            linger l{1, 30};
            rc = setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            break;
        }
        case kTCPShutdownSend:
            // Closes only the sending half: the peer sees the end of the stream, while its
            // remaining data can still be read here.
            rc = shutdown(sock, SHUT_WR);
            break;
        default:
            return 0;
    }
    return rc ? LastWSAError() : 0;
}

// ---------------------------------------------------------------------------
// Addresses.

int CSerWTCP::GetAddrStr(int kind, char* text, int size) {
    if (text && size >= 0) text[0] = 0;
    if (!text || size < 0) return 0;
    // Kinds 0 and 1 give the local address, 2 and 3 the peer's; the odd kinds add a colon and the
    // port.
    if (kind > 3 || kind < 0) return kZOVErrUnsupported;
    if (sock < 0) {
        if (gDebugLinkFailures) TQTaskReport("ZOV: GetAddrStr on invalid socket returning 1027.");
        return kZOVErrLinkFailed;
    }
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int r = kind <= 1 ? getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len)
                      : getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len);
    // An address the system cannot give, such as the peer's before the connect is through, yields
    // an empty text and no error.
    if (r != 0) return 0;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, dotted, sizeof dotted);
    cstrncpy(text, dotted, size);
    if ((kind == 1 || kind == 3) && text[0]) {
        char port[16];
        std::snprintf(port, sizeof port, ":%hu", static_cast<unsigned short>(ntohs(a.sin_port)));
        cstrncat(text, port, size);
    }
    return 0;
}

void CSerWTCP::NetAddrToStr(const tQVNetAddr* addr, char* text) {
    if (!text) return;
    text[0] = 0;
    if (addr) return;
    char dotted[21];
    GetAddrStr(2, dotted, 20);
    std::snprintf(text, 40, "%s:%lu", dotted, static_cast<unsigned long>(static_cast<long>(parms.localPort)));
}

void CSerWTCP::RemoteIP(unsigned char* pstr, int max) {
    char text[256];
    // 255 is the most that the length byte of a Pascal string can express, which is why the limit
    // is applied before the conversion.
    GetAddrStr(2, text, max < 255 ? max : 255);
    CtoPstrcpy(pstr, text);
}

void CSerWTCP::LocalIP(unsigned char* pstr, int max) {
    char text[256];
    GetAddrStr(0, text, max < 255 ? max : 255);
    CtoPstrcpy(pstr, text);
}

// ---------------------------------------------------------------------------
// Closing.

int CSerWTCP::Close(int keep) {
    if (sock < 0) return 0;
    // With keep set, the connection is shut down but the descriptor stays open, so that
    // TCPStatus(tsClose) can drain it; a later Close(0) releases it. Without keep, the zero linger
    // time makes the close drop unsent data instead of waiting for it.
    if (!keep) {
        linger l{1, 0};
        if (setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
            TQprintf("ZOV/TCP: Warning: Could not disable linger closing socket (error %ld).\n",
                     static_cast<long>(LastWSAError()));
    }
    shutdown(sock, SHUT_RDWR);
    if (keep) return 0;
    // The watch has to go before the descriptor does. The system may give the same number to the
    // next socket, and an old watch would then report that one's events to this stream.
    Disarm();
    if (::close(sock) != 0)
        TQprintf("ZOV/TCP: closesocket(%08lX) returned error %ld.\n", static_cast<unsigned long>(sock),
                 static_cast<long>(LastWSAError()));
    sock = -1;
    // Forgets both directions, so nothing from the old connection reaches a reused stream.
    // peerClosed is left alone here; both Init methods clear it.
    aheadPos_ = aheadLen_ = 0;
    readPending = 0;
    writePending = 0;
    pendWrite_.clear();
    pendOff_ = 0;
    DoNotify();
    return 0;
}

// ---------------------------------------------------------------------------
// SOCKS4.

int ZOVSendSOCKS4Request(unsigned long serverAddr, unsigned short serverPort, uint8_t* reply, CSerIO* stream) {
    // The nine bytes are version 4, command 1 (connect), the port, the address and an empty user
    // name ended by a zero byte. Both numbers arrive in host order and are stored high byte first:
    // port 510 becomes 1 and 254.
    uint8_t req[9];
    req[0] = 4;
    req[1] = 1;
    PutBE16(req + 2, static_cast<uint16_t>(serverPort));
    PutBE32(req + 4, static_cast<uint32_t>(serverAddr));
    req[8] = 0;
    int rc = stream->Write(req, sizeof req);
    if (rc) return rc;
    gSocksLength = 8;
    // Posts the read for the answer at once. reply must stay valid until that read completes,
    // which holds for TCPStatus because it passes the stream's own socksReply.
    return stream->Read(reply, &gSocksLength);
}

int ZOVWaitSOCKS4Reply(const uint8_t* reply, CSerIO* stream) {
    // The reply bytes mean nothing until the read is complete, so the flag is tested first. A
    // SOCKS4 proxy grants the connect with code 90 in the second byte.
    if (stream->readStatus && *stream->readStatus == 1) return kZOVErrSocksWait;
    return reply[1] == 90 ? 0 : kZOVErrSocksRefused;
}

// Reads a Pascal string as a dotted address without failing. The appended zeros supply missing
// parts: "1.2" becomes "1.2.0.0.0.0." and gives 1, 2, 0, 0, while null or empty text gives zero. A
// part keeps only its low 8 bits, so 300 turns into 44. At most 100 characters are copied, and
// with the 9 appended and the terminator that stays within the 128 bytes.
uint32_t ZOVProxyIPLong(const unsigned char* text) {
    char buf[128];
    int n = text ? text[0] : 0;
    if (n > 100) n = 100;
    if (n) std::memcpy(buf, text + 1, n);
    std::strcpy(buf + n, ".0.0.0.0.");
    uint8_t parts[4] = {};
    char* p = buf;
    for (int i = 0; i < 4; ++i) {
        char* dot = std::strchr(p, '.');
        if (dot) *dot = 0;
        parts[i] = static_cast<uint8_t>(std::atoi(p));
        p = dot ? dot + 1 : p + std::strlen(p);
    }
    uint32_t addr;
    std::memcpy(&addr, parts, 4);  // first part first: network order
    return addr;
}

// ---------------------------------------------------------------------------
// Dial-up state.

namespace {
// The request lives on this function's stack, so the dispatch must be done with it by the time it
// returns.
int RunInternetRequest(uint32_t type) {
    tTQWorkerReq req;
    oswInitReq(&req);
    req.cmd = type;
    return static_cast<int>(oswDispatchIO(&req, zovWorker, 0));
}
}  // namespace

extern "C" int ZOVInternetConnected() { return RunInternetRequest(kZOVWorkConnected); }
extern "C" int ZOVInternetConnect() { return RunInternetRequest(kZOVWorkConnect); }
extern "C" int ZOVInternetDisconnect() { return RunInternetRequest(kZOVWorkDisconnect); }

// ---------------------------------------------------------------------------
// The session.

CSessWTCP::CSessWTCP() = default;
CSessWTCP::~CSessWTCP() = default;

int CSessWTCP::Open(int portType, const tCfgRec* cfg, uint32_t flags) {
    int rc = CSessMdm::Open(portType, cfg, flags);
    if (rc) return rc;
    CSerWTCP* t = Tcp();
    // Uses the same two conditions as the stream's Init, so the session waits for callers exactly
    // when the socket was made to listen.
    state = (flags && t && t->parms.listen) ? kTCPListening : kTCPConnecting;
    ioStep = 0;
    return 0;
}

int CSessWTCP::Idle() {
    CSerWTCP* t = Tcp();
    switch (state) {
        case kTCPConnecting: {
            if (!t) return kZOVErrBadSetup;
            // Has to run before the question below: it moves the posted read of the proxy's reply
            // forward, without which a proxied connect would stay at 1.
            int rc = t->Idle();
            if (rc) return rc;
            rc = t->TCPStatus(tsConnect);
            if (rc == 1) return 0;
            if (rc) return rc;
            ioStep = 0;
            // The first stage that applies is chosen: the modem dialogue, then the login script,
            // then the connection request. ioStep was reset above so that the chosen stage starts
            // at its first step.
            if (params.modem) {
                state = kMdmReset;
            } else if (scriptText) {
                state = kMdmScript;
            } else {
                state = kMdmConnReq;
            }
            return 0;
        }
        case kTCPListening:
            return t ? t->Idle() : kZOVErrBadSetup;
        case kTCPClosing:
            // Every answer but 1 ends the close, errors included, so a broken connection cannot
            // hold the session in this state.
            if (!t || t->TCPStatus(tsClose) != 1) state = kMdmIdle;
            return 0;
        case kTCPCloseReq:
            return Close();
        case kMdmIdle:
            return 0;
        default:
            return CSessMdm::Idle();
    }
}

// In the TCP states this only starts the close and returns; Idle completes it and moves to
// kMdmIdle. A repeated call while closing changes nothing, and the states beyond the TCP set-up
// are closed by the modem session.
int CSessWTCP::Close() {
    switch (state) {
        case kTCPConnecting:
        case kTCPListening:
        case kTCPCloseReq:
            // Close(1) keeps the descriptor open, because the closing state still has to receive
            // on it.
            if (Tcp()) Tcp()->Close(1);
            state = kTCPClosing;
            return 0;
        case kTCPClosing:
            return 0;
        default:
            return CSessMdm::Close();
    }
}

int CSessWTCP::Status(uint32_t* stateWord, tZOVStatus* status) { return StreamStatus(stateWord, status); }

void CSessWTCP::Debug(const char* text) { CSessMdm::Debug(text); }
