// The peer over UDP (port type 19). A listening datagram link on a free port of
// 127.0.0.1 takes the connect request; the peer reads that datagram and writes
// the reply datagram with its own byte handling. Like a real server it answers
// from a second port, which becomes the client's destination, unless told to
// answer from the well-known port. The data phase runs over the library's
// datagram link, which can lose a share of what it receives and sends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <random>

#include "link/checksum.h"
#include "link/transports/udp.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_transport.h"

namespace peer {
namespace {

constexpr size_t kHeader = 7;  // datagram header before the grant

// A datagram link that drops a share of the datagrams it receives and sends,
// each on its own draw: a packet or an acknowledgement may be lost again when
// it is sent again.
class LossyUDP : public CDLUDP {
public:
    double loss = 0;
    long droppedIn = 0, droppedOut = 0;
    std::mt19937 rng{12345};

    int GetPacket(uint8_t** pkt) override {
        int rc = CDLUDP::GetPacket(pkt);
        if (*pkt && Lose()) {
            RlsBuf(*pkt);
            *pkt = nullptr;
            ++droppedIn;
        }
        return rc;
    }
    int SendPacket(uint8_t* pkt, uint32_t length) override {
        if (Lose()) {
            ++droppedOut;
            return 0;
        }
        return CDLUDP::SendPacket(pkt, length);
    }
    // A run handed to one sendmmsg loses its datagrams on their own draws too.
    int SendPackets(uint8_t* const* pkts, const uint32_t* lengths, int count, int* sent) override {
        *sent = 0;
        if (loss <= 0) return CDLUDP::SendPackets(pkts, lengths, count, sent);
        uint8_t* kept[3 * kZOVMaxWindow];
        uint32_t keptLengths[3 * kZOVMaxWindow];
        int index[3 * kZOVMaxWindow];  // the position of each kept datagram in the run
        int n = 0;
        for (int i = 0; i < count && i < 3 * kZOVMaxWindow; ++i) {
            if (Lose()) {
                ++droppedOut;
                continue;
            }
            kept[n] = pkts[i];
            keptLengths[n] = lengths[i];
            index[n++] = i;
        }
        int went = 0;
        int rc = n ? CDLUDP::SendPackets(kept, keptLengths, n, &went) : 0;
        // Those dropped count as sent, up to the first that did not go.
        *sent = rc && went < n ? index[went] : count;
        return rc;
    }

private:
    bool Lose() { return loss > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < loss; }
};

int BoundPort(int sock) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// A datagram that is a connect request: the payload, or false. The header's
// 16-bit checksum (bytes 4-5) is the byte sum of header and payload with the
// checksum bytes taken as zero.
bool ConnectRequestOf(const uint8_t* d, int length, std::vector<uint8_t>* payload) {
    if (length < static_cast<int>(kHeader)) return false;
    size_t len = d[6];
    if (kHeader + len > static_cast<size_t>(length) || d[3] != kConnectCode || len < 20) return false;
    std::vector<uint8_t> copy(d, d + kHeader + len);
    uint16_t stored = Be16(copy.data() + 4);
    copy[4] = copy[5] = 0;
    if (CalcChkSum(copy.data(), static_cast<uint32_t>(copy.size())) != stored) return false;
    payload->assign(d + kHeader, d + kHeader + len);
    return true;
}

class UdpTransport : public PeerTransport {
public:
    explicit UdpTransport(const PeerOptions& o) : options_(o) {}
    ~UdpTransport() override {
        if (conn_ != &listener_) delete conn_;
    }

    bool Listen(std::string* ready) override {
        std::string text = "TCPLOCPORT 0\n" + options_.linkText;
        tCfgRec cfg{text.c_str(), nullptr, nullptr, nullptr, nullptr};
        if (listener_.IDLink(nullptr, &cfg, 1) != 0) return false;
        *ready = "PORT " + std::to_string(BoundPort(listener_.Socket()));
        return true;
    }

    // Waits for the first valid connect request; its sender becomes the
    // destination of the connection's link.
    bool Accept(int timeoutMs) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{listener_.Socket(), POLLIN, 0};
            poll(&p, 1, 10);
            uint8_t sender[20];
            if (TakeRequest(&request_, sender)) {
                log->Log("connect-request from port %d", ntohs(reinterpret_cast<sockaddr_in*>(sender)->sin_port));
                return MakeConnection(sender);
            }
        }
        return false;
    }

    CDLink* Link() override { return conn_; }

    int PollRequest(std::vector<uint8_t>* payload) override {
        if (requestTaken_) return 0;
        requestTaken_ = true;
        *payload = request_;
        return 1;
    }

    uint32_t OwnSeed() override { return conn_->txState; }

    bool SendReply(const uint8_t wire[22]) override {
        std::memset(reply_, 0, sizeof reply_);
        reply_[3] = kConnectCode;
        reply_[6] = 22;
        std::memcpy(reply_ + kHeader, wire, 22);
        PutBe16(reply_ + 4, CalcChkSum(reply_, sizeof reply_));
        replied_ = true;
        log->Log("reply-port %d", BoundPort(conn_->Socket()));
        log->Flush();  // in the transcript before the client has the reply
        return SendReplyDatagram();
    }

    void ApplyGrant(uint8_t* mirror) override {
        conn_->ConnReply(mirror, 1, 0, 0);
        conn_->SetClientVersion(2500);
    }

    // A repeated request on the well-known port means the reply went missing:
    // it is sent again.
    bool Wait(int ms) override {
        pollfd p[2] = {{conn_->Socket(), POLLIN, 0}, {listener_.Socket(), POLLIN, 0}};
        int n = conn_ == &listener_ ? 1 : 2;
        if (poll(p, n, ms) <= 0) return false;
        if (n == 2 && (p[1].revents & POLLIN)) {
            std::vector<uint8_t> again;
            uint8_t sender[20];
            while (TakeRequest(&again, sender)) {
                log->Log("connect-request again");
                if (replied_) SendReplyDatagram();
            }
        }
        return (p[0].revents & POLLIN) != 0;
    }

    bool PeerGone() override { return false; }
    bool WritePending() override { return false; }
    int WriteRaw(const uint8_t* bytes, uint32_t length) override {
        std::vector<uint8_t> d(bytes, bytes + length);
        return conn_->CDLUDP::SendPacket(d.data(), length);
    }
    void Close() override {}
    bool Datagram() const override { return true; }

    bool SetLoss(int percent, unsigned seed) override {
        conn_->loss = percent / 100.0;
        conn_->rng.seed(seed);
        return true;
    }
    std::string LossReport() override {
        return "dropped in=" + std::to_string(conn_->droppedIn) + " out=" + std::to_string(conn_->droppedOut);
    }

private:
    // Reads datagrams on the well-known port until a valid connect request; the
    // others are dropped.
    bool TakeRequest(std::vector<uint8_t>* payload, uint8_t sender[20]) {
        for (;;) {
            uint8_t* pkt = nullptr;
            listener_.CDLUDP::GetPacket(&pkt);
            if (!pkt) return false;
            int length = 0;
            listener_.PacketInfo(pkt, sender, &length);
            bool ok = ConnectRequestOf(pkt, length, payload);
            listener_.RlsBuf(pkt);
            if (ok) return true;
            log->Log("dropped a datagram of %d bytes on the well-known port", length);
        }
    }

    bool MakeConnection(const uint8_t sender[20]) {
        if (options_.replyFromListener) {
            conn_ = &listener_;
        } else {
            conn_ = new LossyUDP;
            std::string text = "TCPLOCPORT 0\n" + options_.linkText;
            tCfgRec cfg{text.c_str(), nullptr, nullptr, nullptr, nullptr};
            if (conn_->IDLink(nullptr, &cfg, 1) != 0) return false;
        }
        tQVNetAddr client{};
        client.kind = kUDPAddrKind;
        client.length = kUDPAddrLength;
        std::memcpy(client.addr, sender, 16);
        int32_t none = -1;
        std::memcpy(client.addr + 16, &none, 4);
        conn_->SetDestAddr(&client);
        return true;
    }

    bool SendReplyDatagram() {
        uint8_t copy[sizeof reply_];
        std::memcpy(copy, reply_, sizeof copy);
        return conn_->SendPacket(copy, sizeof copy) == 0;
    }

    PeerOptions options_;
    LossyUDP listener_;
    LossyUDP* conn_ = nullptr;
    std::vector<uint8_t> request_;
    bool requestTaken_ = false;
    bool replied_ = false;
    uint8_t reply_[kHeader + 22] = {};
};

}  // namespace

std::unique_ptr<PeerTransport> MakeUdpTransport(const PeerOptions& options) {
    return std::make_unique<UdpTransport>(options);
}

}  // namespace peer
