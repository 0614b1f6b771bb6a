// The peer over TCP (port types 8 and 9): a listening socket on 127.0.0.1, one
// accepted connection, and the library's framed link (CDLStrm or CDLSerial)
// over the library's TCP byte stream.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/framing.h"
#include "link/transports/tcp.h"
#include "link/zoverrors.h"
#include "tests/peer/peer_stream.h"

namespace peer {
namespace {

class TcpTransport : public StreamTransport {
public:
    explicit TcpTransport(const PeerOptions& o, int accepted = -1) : options_(o), accepted_(accepted) {}
    ~TcpTransport() override {
        delete link_;
        link_ = nullptr;
        delete stream_;
        if (listener_ >= 0) close(listener_);
    }

    bool Listen(std::string* ready) override {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            return false;
        }
        *ready = "PORT " + std::to_string(ntohs(a.sin_port));
        return true;
    }

    bool Accept(int timeoutMs) override {
        int fd = accepted_;
        accepted_ = -1;
        if (fd < 0) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) return false;
            fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            close(listener_);
            listener_ = -1;
        }
        if (fd < 0) return false;
        log->Log("accepted");
        stream_ = CSerWTCP::NewCSerWTCP();
        if (!stream_) return false;
        // A server's own receive buffer: the client's 30,000 bytes would leave
        // less than one loopback segment of window, and a sender facing that
        // waits for the kernel's window probes.
        stream_->parms.rxBuf = 1 << 20;
        if (stream_->Init(nullptr, fd)) return false;
        return MakeLink(stream_, options_.portType, options_.linkText, stream_->writingFlag, stream_->readStatus);
    }

    void GatherWrites(bool on) override {
        const int v = on ? 1 : 0;
        if (stream_ && stream_->sock >= 0) setsockopt(stream_->sock, IPPROTO_TCP, TCP_CORK, &v, sizeof v);
    }

    bool Wait(int ms) override {
        if (stream_->HasReadAhead()) return true;
        // A write the socket has not taken whole is waited for as well: the
        // sender goes on as soon as there is room, not after the wait.
        const short events = static_cast<short>(POLLIN | (stream_->writePending ? POLLOUT : 0));
        pollfd p{stream_->sock, events, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return false;
        stream_->NoteReadable();
        return true;
    }
    bool PeerGone() override {
        return (stream_->peerClosed && !stream_->readPending) || stream_->TCPStatus(tsError) == kZOVErrLinkFailed;
    }
    // While records arrive, a close shows in the reads (an end of stream or a
    // reset): the socket itself is looked at only now and then.
    bool PeerGoneQuick() override {
        if (stream_->peerClosed && !stream_->readPending) return true;
        return ++looks_ % 64 == 0 && PeerGone();
    }
    bool WritePending() override { return stream_->writePending != 0; }
    int WriteRaw(const uint8_t* bytes, uint32_t length) override { return stream_->Write(bytes, length); }
    void Close() override {
        stream_->Close(1);
        stream_->Close(0);
    }

private:
    PeerOptions options_;
    int listener_ = -1;
    int accepted_ = -1;  // a connection accepted by the caller
    CSerWTCP* stream_ = nullptr;
    unsigned looks_ = 0;
};

}  // namespace

std::unique_ptr<PeerTransport> MakeTcpTransport(const PeerOptions& options) {
    return std::make_unique<TcpTransport>(options);
}

std::unique_ptr<PeerTransport> MakeTcpTransportOnSocket(const PeerOptions& options, int fd) {
    return std::make_unique<TcpTransport>(options, fd);
}

}  // namespace peer
