// The UDP transport end to end on loopback: a client opened with ZOVOpen(19)
// against a small server built in this file from the library's listening links.
// The server reads the connect request and writes the connect reply with its own
// byte handling (most significant byte first), answers from a second port as a
// real server does, and can drop a share of the datagrams it receives and sends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "link/byteorder.h"
#include "link/checksum.h"
#include "link/records.h"
#include "link/transports/ports_datagram.h"
#include "link/transports/udp.h"
#include "link/zov.h"
#include "platform/clock.h"

namespace {

uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void PutBE32(uint8_t* p, uint32_t v) {
    PutBE16(p, static_cast<uint16_t>(v >> 16));
    PutBE16(p + 2, static_cast<uint16_t>(v));
}
uint32_t BE32(const uint8_t* p) { return (static_cast<uint32_t>(BE16(p)) << 16) | BE16(p + 2); }

int BoundPort(int sock) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// A listening link that can lose datagrams in both directions.
class LossyLink : public CDLUDP {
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

private:
    bool Lose() { return loss > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < loss; }
};

// The server: a listening link on the well-known port takes connect requests;
// each accepted client gets a link of its own, on another port when asked.
struct Server {
    LossyLink listener;
    std::unique_ptr<LossyLink> conn;
    uint16_t assignedId = 0x1234;
    int16_t version = 2500;
    bool replyFromOtherPort = true;
    int requestsSeen = 0;

    bool Start() {
        tCfgRec cfg{"TCPLOCPORT 0", nullptr, nullptr, nullptr, nullptr};
        return listener.IDLink(nullptr, &cfg, 1) == 0;
    }
    int Port() { return BoundPort(listener.Socket()); }

    // Reads raw datagrams on the listening port; answers a connect request.
    void PollListener() {
        uint8_t* pkt = nullptr;
        listener.CDLUDP::GetPacket(&pkt);  // the listener itself never loses
        if (!pkt) return;
        int length = 0;
        uint8_t sender[20];
        listener.PacketInfo(pkt, sender, &length);
        uint32_t len = length >= 7 ? pkt[6] : 0;
        bool ok = length >= 7 && 7 + len <= static_cast<uint32_t>(length) && pkt[3] == 51;
        if (ok) {
            uint16_t stored = BE16(pkt + 4);
            pkt[4] = pkt[5] = 0;
            ok = CalcChkSum(pkt, 7 + len) == stored && len >= 20;
        }
        if (ok && !conn) {
            ++requestsSeen;
            Accept(pkt + 7, sender);
        } else if (ok) {
            ++requestsSeen;  // a repeated request: the reply went missing
            SendReply(lastRequest_);
        }
        listener.RlsBuf(pkt);
    }

    void Accept(const uint8_t* req, const uint8_t sender[20]) {
        std::memcpy(lastRequest_, req, 20);
        conn = std::make_unique<LossyLink>();
        conn->loss = loss;
        tCfgRec cfg{"TCPLOCPORT 0", nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(conn->IDLink(nullptr, &cfg, 1), 0);
        tQVNetAddr client{};
        client.kind = kUDPAddrKind;
        client.length = kUDPAddrLength;
        client.connId = assignedId;
        std::memcpy(client.addr, sender, 16);
        int32_t none = -1;
        std::memcpy(client.addr + 16, &none, 4);
        conn->SetDestAddr(&client);
        SendReply(req);
        // The server's side takes the same grant: the client's seed for receiving.
        uint8_t mirror[kZOVMaxRecord] = {};
        std::memcpy(mirror, reply_ + 7, 22);
        QVConvertReply(mirror, 51);
        ZOVPut32(mirror + 16, BE32(req + 14));
        conn->ConnReply(mirror, 1, 0, 0);
        conn->SetClientVersion(2500);
    }

    void SendReply(const uint8_t* req) {
        uint8_t* r = reply_ + 7;
        std::memset(reply_, 0, sizeof reply_);
        PutBE16(r + 0, 0);
        PutBE16(r + 6, assignedId);
        r[8] = req[8] & 0xC0;
        PutBE16(r + 10, BE16(req + 10));
        PutBE16(r + 12, BE16(req + 12));
        PutBE16(r + 14, static_cast<uint16_t>(version));
        PutBE32(r + 16, conn->txState);
        PutBE16(r + 20, BE16(req + 18));
        reply_[3] = 51;
        reply_[6] = 22;
        PutBE16(reply_ + 4, CalcChkSum(reply_, 7 + 22));
        LossyLink& out = replyFromOtherPort ? *conn : listener;
        if (!replyFromOtherPort) out.SetDestAddr(&ClientAddr());
        out.CDLUDP::SendPacket(reply_, 7 + 22);
    }

    const tQVNetAddr& ClientAddr() {
        static tQVNetAddr a;
        a = tQVNetAddr{};
        a.kind = kUDPAddrKind;
        a.length = kUDPAddrLength;
        std::memcpy(a.addr, &conn->Destination(), 16);
        int32_t none = -1;
        std::memcpy(a.addr + 16, &none, 4);
        return a;
    }

    double loss = 0;

private:
    uint8_t lastRequest_[20] = {};
    uint8_t reply_[7 + 22] = {};
};

class UdpEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        ZOVRegisterDatagramPorts();
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override {
        if (block) ZOVDispose(block);
        QvClockUseFake(false);
    }

    int Open(const std::string& extra = "") {
        text = "SERVER 127.0.0.1 TCPREMPORT " + std::to_string(server.Port()) + " " + extra;
        return ZOVOpen(&block, kUDPPortType, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    CDLUDP* ClientLink() { return static_cast<CDLUDP*>(block->dataLink); }

    // Looks whether the kernel has anything in flight, then moves the clock one tick.
    void Settle() {
        pollfd fds[3];
        int n = 0;
        fds[n++] = pollfd{ClientLink()->Socket(), POLLIN, 0};
        fds[n++] = pollfd{server.listener.Socket(), POLLIN, 0};
        if (server.conn) fds[n++] = pollfd{server.conn->Socket(), POLLIN, 0};
        poll(fds, n, 0);
        QvClockAdvance(16);
    }

    bool Connect(int maxSteps = 3000) {
        for (int i = 0; i < maxSteps; ++i) {
            int rc = ZOVIdle(block);
            if (rc) {
                lastError = rc;
                return false;
            }
            server.PollListener();
            uint32_t st = 0;
            ZOVStatus(block, &st, nullptr);
            if (st & 1) return true;
            Settle();
        }
        return false;
    }

    Server server;
    tLinkCB* block = nullptr;
    std::string text;
    int lastError = 0;
};

// A request of code 68 whose first 16 bits give its length less 4.
void MakeRecord(tReqData& r, uint32_t len, std::mt19937& rng) {
    std::memset(r.bytes, 0, sizeof r.bytes);
    for (uint32_t i = 2; i < len; ++i) r.bytes[i] = static_cast<uint8_t>(rng());
    ZOVPut16(r.bytes, static_cast<uint16_t>(len - 4));
}

TEST_F(UdpEndToEnd, ReplyFromAnotherPortBecomesTheDestination) {
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(ntohs(ClientLink()->Destination().sin_port), server.Port());
    ASSERT_TRUE(Connect()) << lastError;
    int connPort = BoundPort(server.conn->Socket());
    ASSERT_NE(connPort, server.Port());
    EXPECT_EQ(ntohs(ClientLink()->Destination().sin_port), connPort);
    EXPECT_TRUE(ClientLink()->Locked());
    EXPECT_EQ(ClientLink()->ConnectionId(), 0x1234);

    // Data packets carry the assigned id in the header's first field.
    tReqData r;
    std::mt19937 rng(1);
    MakeRecord(r, 40, rng);
    ASSERT_EQ(ZOVSend(block, 68, &r, 0), 0);
    uint8_t in[kZOVMaxRecord];
    int code = 0, isReply = 0;
    for (int i = 0; i < 200 && code == 0; ++i) {
        server.conn->RcvPacket(&code, in, &isReply);
        if (!code) Settle();
    }
    ASSERT_EQ(code, 68);
    EXPECT_EQ(std::memcmp(in, r.bytes, 40), 0);
    tQVNetAddr from{};
    server.conn->GetSender(&from);
    EXPECT_EQ(ZOVCompareNetAddr(&from, &server.ClientAddr(), 1), 0);
}

TEST_F(UdpEndToEnd, OnlyAValidReplyMovesTheDestination) {
    ASSERT_EQ(Open(), 0);
    int clientPort = 0;
    // Run until the request is out, so the client's port is known.
    for (int i = 0; i < 50 && !clientPort; ++i) {
        ZOVIdle(block);
        clientPort = BoundPort(ClientLink()->Socket());
    }
    ASSERT_NE(clientPort, 0);

    int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(clientPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Not a reply: a bad checksum, another command, and a short datagram.
    uint8_t bad[7 + 22] = {};
    bad[3] = 51;
    bad[6] = 22;
    bad[4] = 0x77;
    uint8_t other[7] = {0, 0, 0, 12, 0, 0, 0};
    PutBE16(other + 4, CalcChkSum(other, 7));
    uint8_t shortOne[3] = {1, 2, 3};
    for (auto* d : {static_cast<const void*>(bad), static_cast<const void*>(other), static_cast<const void*>(shortOne)}) {
        size_t n = d == bad ? sizeof bad : d == other ? sizeof other : sizeof shortOne;
        sendto(stranger, d, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(ZOVIdle(block), 0);
        Settle();
    }
    EXPECT_EQ(ntohs(ClientLink()->Destination().sin_port), server.Port());
    EXPECT_FALSE(ClientLink()->Locked());

    ASSERT_TRUE(Connect());
    int connPort = BoundPort(server.conn->Socket());
    EXPECT_EQ(ntohs(ClientLink()->Destination().sin_port), connPort);

    // Once connected, the kernel drops what anyone else sends.
    uint8_t junk[16] = {};
    sendto(stranger, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    Settle();
    EXPECT_EQ(ClientLink()->PacketReady(), 0);
    close(stranger);
}

TEST_F(UdpEndToEnd, RefusedConnectionEndsTheOpening) {
    server.version = 2500;
    ASSERT_EQ(Open(), 0);
    // A server that answers with result 1052 (connections disabled).
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(ZOVIdle(block), 0);
        uint8_t* pkt = nullptr;
        server.listener.CDLUDP::GetPacket(&pkt);
        if (pkt) {
            uint8_t sender[20];
            server.listener.PacketInfo(pkt, sender, nullptr);
            server.listener.RlsBuf(pkt);
            tQVNetAddr a{};
            a.kind = kUDPAddrKind;
            a.length = kUDPAddrLength;
            std::memcpy(a.addr, sender, 16);
            int32_t none = -1;
            std::memcpy(a.addr + 16, &none, 4);
            server.listener.SetDestAddr(&a);
            uint8_t reply[7 + 22] = {};
            reply[3] = 51;
            reply[6] = 22;
            PutBE16(reply + 7, 1052);
            PutBE16(reply + 4, CalcChkSum(reply, sizeof reply));
            server.listener.CDLUDP::SendPacket(reply, sizeof reply);
            break;
        }
        Settle();
    }
    int rc = 0;
    for (int i = 0; i < 200 && rc == 0; ++i) {
        rc = ZOVIdle(block);
        Settle();
    }
    EXPECT_EQ(rc, 1052);
}

TEST_F(UdpEndToEnd, ThousandRecordsInOrderThroughTenPercentLoss) {
    server.loss = 0.10;
    ASSERT_EQ(Open(), 0);
    ASSERT_TRUE(Connect(20000));
    CDLUDP* dl = ClientLink();
    LossyLink& peer = *server.conn;
    ASSERT_EQ(peer.loss, 0.10);

    const int kCount = 1000;
    std::mt19937 txUp(3), rxUp(3), txDown(3), rxDown(3);
    int sent = 0, got = 0, echoed = 0, back = 0;
    bool inOrder = true;
    tReqData r, expect;
    uint8_t in[kZOVMaxRecord];
    auto lenFor = [](int k) { return 10 + static_cast<uint32_t>((k * 53) % 900); };
    for (int step = 0; step < 400000 && back < kCount; ++step) {
        if (sent < kCount && dl->tx.slots[dl->tx.nextSeq & dl->tx.mask].state == kTxFree) {
            MakeRecord(r, lenFor(sent), txUp);
            ASSERT_EQ(ZOVSend(block, 68, &r, 0), 0);
            ++sent;
        }
        int code = 0, isReply = 0;
        ASSERT_EQ(peer.RcvPacket(&code, in, &isReply), 0);
        if (code) {
            MakeRecord(expect, lenFor(got), rxUp);
            if (code != 68 || std::memcmp(in, expect.bytes, lenFor(got)) != 0) inOrder = false;
            ++got;
        }
        // The peer echoes what it has taken, in the same order.
        if (echoed < got && peer.tx.slots[peer.tx.nextSeq & peer.tx.mask].state == kTxFree) {
            MakeRecord(r, lenFor(echoed), txDown);
            ASSERT_EQ(peer.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
            ++echoed;
        }
        ASSERT_EQ(ZOVReceive(block, &code, in, &isReply), 0);
        if (code) {
            MakeRecord(expect, lenFor(back), rxDown);
            if (code != 68 || std::memcmp(in, expect.bytes, lenFor(back)) != 0) inOrder = false;
            ++back;
        }
        Settle();
    }
    EXPECT_EQ(got, kCount);
    EXPECT_EQ(back, kCount);
    EXPECT_TRUE(inOrder);
    EXPECT_GT(peer.droppedIn, 50);
    EXPECT_GT(peer.droppedOut, 50);
    EXPECT_GT(dl->cntResent + peer.cntResent, 0);
}

}  // namespace
