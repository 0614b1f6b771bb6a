// End to end over UDP on loopback: the client's link (port type 19) against the
// test peer, which answers the connect request from a port of the connection's
// own, can lose a share of the datagrams it receives and sends, and can flood
// the client with datagrams.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/checksum.h"
#include "link/transports/ports_datagram.h"
#include "link/transports/udp.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "tests/endtoend/peer_process.h"
#include "tests/support/quiet_clock.h"

namespace {

using peere2e::PeerProcess;

constexpr int kUdpCode = 100;

int BoundPort(int sock) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// UdpRecord i: bytes 0 and 1 equal (the packing turns the first 16-bit number
// over) and every byte non-zero, in a buffer of a whole record, as sending
// takes it.
std::vector<uint8_t> UdpRecord(int i, int size) {
    std::vector<uint8_t> r(kZOVMaxRecord);
    for (int j = 0; j < std::max(size, 2); ++j) r[j] = static_cast<uint8_t>(1 + (j < 2 ? i : i * 7 + j) % 255);
    return r;
}

std::string Hex(const std::vector<uint8_t>& v, size_t n) {
    std::string s;
    char b[3];
    for (uint8_t c : std::vector<uint8_t>(v.begin(), v.begin() + n)) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

class UdpEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(2000000);
        ZOVRegisterDatagramPorts();
    }
    void TearDown() override {
        if (block) ZOVDispose(block);
        peer.Stop();
        QvClockUseFake(false);
    }

    void StartPeer(const std::string& script, const std::vector<std::string>& extra = {}) {
        std::string why;
        ASSERT_TRUE(peer.Start(kUDPPortType, script, &why, extra)) << why;
        text = "SERVER 127.0.0.1 TCPREMPORT " + std::to_string(peer.Port());
        ASSERT_EQ(ZOVOpen(&block, kUDPPortType, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    }
    CDLUDP* Link() { return static_cast<CDLUDP*>(block->dataLink); }

    // Waits at most 1 ms for the client's socket, unless the link has more to
    // send. The client's clock stands still while the link makes progress and
    // jumps to the next retransmission when it makes none.
    void Settle() {
        if (Link()->txService) return;
        pollfd p{Link()->Socket(), POLLIN, 0};
        poll(&p, 1, 1);
        clock.Look(*Link());
    }

    // Polls until the session is open; the first error otherwise (-1: time).
    int Connect(int limitMs = 15000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int rc = ZOVIdle(block);
            if (rc) return rc;
            uint32_t st = 0;
            rc = ZOVStatus(block, &st, nullptr);
            if (rc) return rc;
            if (st & 1) return 0;
            Settle();
        }
        return -1;
    }

    bool SlotFree() {
        const tTxPool& tx = Link()->tx;
        return tx.slots[tx.nextSeq & tx.mask].state == kTxFree;
    }

    // Polls the link until `done`, at most limitMs of real time.
    bool PollUntil(const std::function<bool()>& done, int limitMs = 15000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ZOVIdle(block)) return false;
            if (done()) return true;
            Settle();
        }
        return false;
    }

    // The number in the transcript line that starts with `prefix`, or -1.
    long TranscriptNumber(const std::string& prefix) {
        for (const std::string& line : peer.Transcript()) {
            if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
        }
        return -1;
    }

    PeerProcess peer;
    QuietClock clock;
    tLinkCB* block = nullptr;
    std::string text;
};

TEST_F(UdpEndToEnd, ReplyFromAnotherPortBecomesTheDestinationAndStrangersAreDropped) {
    std::vector<uint8_t> up = UdpRecord(1, 40), down = UdpRecord(2, 24);
    StartPeer("handshake id=1234\nexpect 100 " + Hex(up, 40) + "\nsend 100 " + Hex(down, 24) + "\nawait-close\n");
    EXPECT_EQ(ntohs(Link()->Destination().sin_port), peer.Port());
    ASSERT_EQ(Connect(), 0) << peer.TranscriptText();

    long replyPort = TranscriptNumber("reply-port ");
    ASSERT_GT(replyPort, 0) << peer.TranscriptText();
    EXPECT_NE(replyPort, peer.Port());
    EXPECT_EQ(ntohs(Link()->Destination().sin_port), replyPort);
    EXPECT_TRUE(Link()->Locked());
    EXPECT_EQ(Link()->ConnectionId(), 0x1234);

    // A stranger aiming at the client's port is dropped by the kernel once the
    // socket is connected to the server's address.
    int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(BoundPort(Link()->Socket())));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t junk[16] = {};
    sendto(stranger, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(stranger);

    // Records both ways: the peer checks the bytes it gets and sends its own.
    ASSERT_EQ(ZOVSendPacked(block, kUdpCode, up.data(), 40, 1), 0);
    std::vector<uint8_t> got(kZOVMaxRecord);
    int code = 0;
    ASSERT_TRUE(PollUntil([&] {
        int isReply = 0;
        return ZOVReceive(block, &code, got.data(), &isReply) == 0 && code != 0;
    })) << peer.TranscriptText();
    EXPECT_EQ(code, kUdpCode);
    EXPECT_EQ(0, std::memcmp(got.data(), down.data(), 24));
    EXPECT_EQ(Link()->RxErrors().count, 0) << "the stranger's datagram never reached the link";
    ZOVClose(block);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST_F(UdpEndToEnd, ReplyFromTheWellKnownPortKeepsTheDestination) {
    StartPeer("handshake\necho 100 count=3\nawait-close\n", {"--reply-from", "listener"});
    ASSERT_EQ(Connect(), 0) << peer.TranscriptText();
    EXPECT_EQ(TranscriptNumber("reply-port "), peer.Port());
    EXPECT_EQ(ntohs(Link()->Destination().sin_port), peer.Port());
    int back = 0;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> r = UdpRecord(i, 30);
        ASSERT_TRUE(PollUntil([&] { return SlotFree(); }));
        ASSERT_EQ(ZOVSendPacked(block, kUdpCode, r.data(), 30, 1), 0);
    }
    ASSERT_TRUE(PollUntil([&] {
        std::vector<uint8_t> got(kZOVMaxRecord);
        int code = 0, isReply = 0;
        while (ZOVReceive(block, &code, got.data(), &isReply) == 0 && code) ++back;
        return back == 3;
    })) << peer.TranscriptText();
}

TEST_F(UdpEndToEnd, OnlyAValidReplyMovesTheDestination) {
    // The peer waits before it answers, so the stranger's datagrams come first.
    StartPeer("stall 400\nhandshake\nawait-close\n");
    int clientPort = 0;
    for (int i = 0; i < 200 && !clientPort; ++i) {
        ASSERT_EQ(ZOVIdle(block), 0);
        clientPort = BoundPort(Link()->Socket());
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
    uint16_t sum = CalcChkSum(other, 7);
    other[4] = static_cast<uint8_t>(sum >> 8);
    other[5] = static_cast<uint8_t>(sum);
    uint8_t shortOne[3] = {1, 2, 3};
    sendto(stranger, bad, sizeof bad, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sendto(stranger, other, sizeof other, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sendto(stranger, shortOne, sizeof shortOne, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(stranger);
    // A well-formed reply accepting the connection, but from another host than
    // the one the request went to (127.0.0.2 is this machine too).
    int forger = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in other2{};
    other2.sin_family = AF_INET;
    other2.sin_addr.s_addr = inet_addr("127.0.0.2");
    ASSERT_EQ(bind(forger, reinterpret_cast<sockaddr*>(&other2), sizeof other2), 0);
    uint8_t forged[7 + 22] = {0, 0, 0, 51, 0, 0, 22};
    forged[7 + 7] = 0x42;  // connection id 0x0042
    forged[7 + 8] = 0xC0;
    forged[7 + 11] = 0x20;  // packet size 32
    forged[7 + 13] = 8;     // window 8
    sum = CalcChkSum(forged, sizeof forged);
    forged[4] = static_cast<uint8_t>(sum >> 8);
    forged[5] = static_cast<uint8_t>(sum);
    sendto(forger, forged, sizeof forged, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(forger);
    // Loopback datagrams are queued when sendto returns: once the client has
    // read its socket empty, it has judged all four.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Link()->PacketReady() > 0 && std::chrono::steady_clock::now() < deadline) ASSERT_EQ(ZOVIdle(block), 0);
    EXPECT_EQ(Link()->PacketReady(), 0);
    EXPECT_EQ(ntohs(Link()->Destination().sin_port), peer.Port());
    EXPECT_FALSE(Link()->Locked());
    EXPECT_NE(Link()->ConnectionId(), 0x42);

    ASSERT_EQ(Connect(), 0) << peer.TranscriptText();
    EXPECT_EQ(ntohs(Link()->Destination().sin_port), TranscriptNumber("reply-port "));
    EXPECT_TRUE(Link()->Locked());
}

TEST_F(UdpEndToEnd, RefusedConnectionEndsTheOpening) {
    StartPeer("handshake result=1052\n");
    EXPECT_EQ(Connect(), 1052) << peer.TranscriptText();
}

// Forty datagrams arrive while the client takes none: 36 fill the receive
// buffers, the 37th look counts error 1012 and hands out nothing, and a buffer
// given back is the next one used.
TEST_F(UdpEndToEnd, FortyDatagramsOverflowTheThirtySixBuffers) {
    StartPeer("handshake\nexpect 100\nstall 500\nburst 40 size=24\nstall\n");
    ASSERT_EQ(Connect(), 0) << peer.TranscriptText();
    std::vector<uint8_t> r = UdpRecord(1, 8);
    ASSERT_EQ(ZOVSendPacked(block, kUdpCode, r.data(), 8, 1), 0);
    // Served until the peer has the record; then the client stops looking.
    ASSERT_TRUE(PollUntil([&] { return TranscriptNumber("recv 100") >= 0 || TranscriptNumber("stalled") >= 0; }))
        << peer.TranscriptText();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (TranscriptNumber("burst ") < 0 && std::chrono::steady_clock::now() < deadline) usleep(2000);
    ASSERT_EQ(TranscriptNumber("burst "), 40) << peer.TranscriptText();

    CDLUDP* dl = Link();
    int errorsBefore = dl->RxErrors().count;
    std::vector<uint8_t*> taken;
    for (int i = 0; i < 36; ++i) {
        uint8_t* pkt = nullptr;
        ASSERT_EQ(dl->GetPacket(&pkt), 0);
        ASSERT_NE(pkt, nullptr) << "datagram " << i;
        taken.push_back(pkt);
    }
    uint8_t* none = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(dl->GetPacket(&none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(dl->RxErrors().count, errorsBefore + 1);
    EXPECT_EQ(dl->RxErrors().last, kZOVErrNoBuffers);
    dl->RlsBuf(taken[17]);
    uint8_t* next = nullptr;
    ASSERT_EQ(dl->GetPacket(&next), 0);
    EXPECT_EQ(next, taken[17]);
    for (uint8_t* p : taken) dl->RlsBuf(p);
}

TEST_F(UdpEndToEnd, ThousandRecordsInOrderThroughTenPercentLoss) {
    // One fake clock for both ends, in a file both map.
    std::string clockFile = std::string(std::getenv("QV_HOME")) + "/udp-clock";
    std::atomic<uint32_t>* word = QuietClock::MapShared(clockFile, true, 2000000);
    ASSERT_NE(word, nullptr);
    clock = QuietClock(word);
    StartPeer("handshake\nloss 10\necho 100 count=1000\nawait-close\n", {"--clock", clockFile});
    ASSERT_EQ(Connect(), 0) << peer.TranscriptText();
    const int kCount = 1000;
    int max = ZOVPacketSize(block);
    ASSERT_GE(max, 255);
    auto lenFor = [&](int k) { return 10 + (k * 53) % (max - 10); };
    int sent = 0, back = 0;
    bool inOrder = true;
    std::vector<uint8_t> got(kZOVMaxRecord);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (back < kCount && std::chrono::steady_clock::now() < deadline) {
        if (sent < kCount && SlotFree()) {
            std::vector<uint8_t> r = UdpRecord(sent, lenFor(sent));
            ASSERT_EQ(ZOVSendPacked(block, kUdpCode, r.data(), lenFor(sent), 1), 0);
            ++sent;
        }
        ASSERT_EQ(ZOVIdle(block), 0) << "after " << sent << " sent, " << back << " back\n" << peer.TranscriptText();
        int code = 0, isReply = 0;
        while (ZOVReceive(block, &code, got.data(), &isReply) == 0 && code) {
            std::vector<uint8_t> want = UdpRecord(back, lenFor(back));
            if (code != kUdpCode || std::memcmp(got.data(), want.data(), lenFor(back)) != 0) inOrder = false;
            ++back;
        }
        Settle();
    }
    EXPECT_EQ(back, kCount);
    EXPECT_TRUE(inOrder);
    EXPECT_GT(Link()->cntResent, 0);
    // The peer lost its share in both directions.
    EXPECT_TRUE(PollUntil([&] { return TranscriptNumber("dropped in=") >= 0; })) << peer.TranscriptText();
    long in = -1, out = -1;
    for (const std::string& line : peer.Transcript()) std::sscanf(line.c_str(), "dropped in=%ld out=%ld", &in, &out);
    EXPECT_GT(in, 50) << peer.TranscriptText();
    EXPECT_GT(out, 50);
}

}  // namespace
