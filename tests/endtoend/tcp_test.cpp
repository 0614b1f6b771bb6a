// End to end over loopback TCP: the client's link against the test peer.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/debug_out.h"
#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "tests/endtoend/peer_process.h"

namespace {

using peere2e::PeerProcess;
using peere2e::PollLink;

constexpr int kTcpEchoCode = 100;

std::string gTrace;
void CaptureTrace(const char* text) { gTrace += text; }

// Record i of a run: bytes 0 and 1 equal (the reply packing turns the first
// 16-bit number over) and every byte non-zero, so a cut or a lengthened record
// shows in the zero fill behind it.
std::vector<uint8_t> TcpPattern(int i, int size) {
    std::vector<uint8_t> r(size);
    for (int j = 0; j < size; ++j) r[j] = static_cast<uint8_t>(1 + (j < 2 ? i : i * 7 + j) % 255);
    return r;
}

std::string ConnText(int port, const std::string& extra = "") {
    return "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(port) + "\n" + extra;
}

class TcpEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(3000000);
        ZOVRegisterTCPPorts();
    }
    void TearDown() override {
        if (link) ZOVDispose(link);
        QvClockUseFake(false);
    }

    void StartPeer(int portType, const std::string& script) {
        std::string why;
        ASSERT_TRUE(peer.Start(portType, script, &why)) << why;
    }

    CSessMdm* Session() const { return static_cast<CSessMdm*>(link->session); }

    // Polls until the link is in its data phase, recording the session states
    // it passes through (each once, in order).
    std::vector<int> Connect() {
        std::vector<int> states{Session()->state};
        auto r = PollLink(link, [&](uint32_t) {
            int s = Session()->state;
            if (states.empty() || states.back() != s) states.push_back(s);
            return link->phase == kZOVPhaseData;
        });
        EXPECT_TRUE(r.done) << "error " << r.error << "\n" << peer.TranscriptText();
        return states;
    }

    // Sends `count` records of growing size (0 to the link's packet size) and
    // checks that the peer's echoes come back whole and in order.
    void Exchange(int count) {
        int max = ZOVPacketSize(link);
        ASSERT_GT(max, 0);
        sizes.clear();
        int received = 0;
        auto takeAll = [&]() {
            for (;;) {
                int code = 0, isReply = -1;
                uint8_t rec[kZOVMaxRecord];
                std::memset(rec, 0xEE, sizeof rec);
                int rc = ZOVReceive(link, &code, rec, &isReply);
                if (rc) return rc;
                if (!code) return 0;
                EXPECT_EQ(code, kTcpEchoCode);
                EXPECT_EQ(isReply, 0);
                if (received >= count) {
                    ADD_FAILURE() << "more records than were sent";
                    return -1;
                }
                int size = sizes[received];
                std::vector<uint8_t> want = TcpPattern(received, size);
                if (size) {
                    EXPECT_EQ(0, std::memcmp(rec, want.data(), size)) << "record " << received << " size " << size;
                }
                int tail = std::min(kZOVMaxRecord - size, 100);
                for (int j = 0; j < tail; ++j) {
                    if (rec[size + j] != 0) {
                        ADD_FAILURE() << "record " << received << " longer than " << size;
                        break;
                    }
                }
                ++received;
            }
        };
        for (int i = 0; i < count; ++i) {
            int size = count > 1 ? static_cast<int>(static_cast<long>(i) * max / (count - 1)) : max;
            sizes.push_back(size);
            // Both bytes of the first number are set even for a 1-byte record.
            std::vector<uint8_t> rec = TcpPattern(i, std::max(size, 2));
            rec.resize(kZOVMaxRecord);
            ASSERT_EQ(ZOVSendPacked(link, kTcpEchoCode, rec.data(), size, 1), 0) << "record " << i;
            ASSERT_EQ(takeAll(), 0);
            QvClockAdvance(1);
        }
        auto r = PollLink(link, [&](uint32_t) { return takeAll() != 0 || received == count; });
        EXPECT_TRUE(r.done) << "error " << r.error << " after " << received << " records\n" << peer.TranscriptText();
        EXPECT_EQ(received, count);

        // The peer saw the same records, in the same order and sizes.
        int k = 0;
        for (const std::string& line : peer.Transcript()) {
            unsigned len = 0, b0 = 0;
            int code = 0;
            if (std::sscanf(line.c_str(), "recv %d len=%u b0=%x", &code, &len, &b0) != 3) continue;
            ASSERT_LT(k, count);
            EXPECT_EQ(code, kTcpEchoCode);
            EXPECT_EQ(static_cast<int>(len), sizes[k]) << "record " << k;
            if (len) {
                EXPECT_EQ(b0, static_cast<unsigned>(1 + k % 255)) << "record " << k;
            }
            ++k;
        }
        EXPECT_EQ(k, count);
    }

    // ZOVClose, then polls until the session has closed.
    void CloseLink() {
        ASSERT_EQ(ZOVClose(link), 0);
        auto r = PollLink(link, [&](uint32_t) { return link->phase == kZOVPhaseClosing && Session()->state == 0; });
        EXPECT_TRUE(r.done) << "error " << r.error << "\n" << peer.TranscriptText();
        EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
        std::string t = peer.TranscriptText();
        EXPECT_NE(t.find("client closed"), std::string::npos) << t;
    }

    PeerProcess peer;
    tLinkCB* link = nullptr;
    std::vector<int> sizes;
};

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

}  // namespace

TEST_F(TcpEndToEnd, StreamLinkConnectsExchangesAndCloses) {
    StartPeer(kPortTCPStream, "handshake\necho 100 count=1000\nawait-close\n");
    std::string text = ConnText(peer.Port());
    ASSERT_EQ(ZOVOpen(&link, kPortTCPStream, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);

    uint32_t state = 99;
    ASSERT_EQ(ZOVStatus(link, &state, nullptr), 0);
    EXPECT_EQ(state, 0u) << "opening";
    std::vector<int> states = Connect();
    EXPECT_EQ(states, (std::vector<int>{kTCPConnecting, kMdmConnReq, kMdmConnReply, kMdmConnected}));

    // Connected with room to send (3), the line up (4); the status names both ends.
    tZOVStatus st{};
    ASSERT_EQ(ZOVStatus(link, &state, &st), 0);
    EXPECT_EQ(state, 7u);
    int source = st.source, kind = st.linkKind;
    EXPECT_EQ(source, 18);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(std::string(st.peerAddr), "127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_EQ(std::string(st.localAddr).rfind("127.0.0.1:", 0), 0u) << st.localAddr;

    // The connect request on the wire: address 0, flags 8-byte header and
    // scrambling, packet size 1024, window 32, the link's seed, link packet size 0.
    uint8_t want[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0x04, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0, 0};
    uint32_t seed = static_cast<CDLSerial*>(link->dataLink)->ownSeed;
    for (int i = 0; i < 4; ++i) want[14 + i] = static_cast<uint8_t>(seed >> (24 - 8 * i));
    std::string transcript = peer.TranscriptText();
    EXPECT_NE(transcript.find("connect-request " + Hex(want, 20) + "\n"), std::string::npos) << transcript;
    // Granted as asked: the negotiated maximum is the stream link's 1024.
    EXPECT_EQ(ZOVPacketSize(link), 1024);
    EXPECT_EQ(link->dataLink->scrambling, 1);
    EXPECT_EQ(link->dataLink->headerLength, 8);
    EXPECT_EQ(ZOVGetServerVersion(link), 2500);

    Exchange(1000);
    CloseLink();
}

TEST_F(TcpEndToEnd, SevenByteHeaderCapsPayloadAndNeverScrambles) {
    StartPeer(kPortTCPStream, "handshake\necho 100 count=60\nawait-close\n");
    // A listening keyword in the connection text changes nothing for a client.
    std::string text = ConnText(peer.Port(), "ZOV2 0\nTCPLISTEN 1\n");
    ASSERT_EQ(ZOVOpen(&link, kPortTCPStream, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    std::vector<int> states = Connect();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), kTCPConnecting);
    std::string t = peer.TranscriptText();
    EXPECT_NE(t.find("connect-request flags=00 "), std::string::npos) << t;
    EXPECT_EQ(link->dataLink->headerLength, 7);
    EXPECT_EQ(link->dataLink->scrambling, 0);
    // Granted 255: the largest step of the packet sizes that fits is 232.
    EXPECT_EQ(ZOVPacketSize(link), 232);
    Exchange(60);
    CloseLink();
}

TEST_F(TcpEndToEnd, SerialFramingOverTcpResynchronisesAfterNoise) {
    // Noise before the first packet and after every seventh answer, with a
    // lone sync byte pair (ED EA) and a false sync word inside it.
    StartPeer(kPortTCPSerial,
              "noise 0011edea22334455667788\n"
              "handshake\n"
              "echo 100 count=200 noise=0011edea2233eaea44556677 every=7\n"
              "await-close\n");
    std::string text = ConnText(peer.Port(), "MODEM 0\n");
    ASSERT_EQ(ZOVOpen(&link, kPortTCPSerial, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    gTrace.clear();
    TQDebugSink old = TQSetDebugSink(CaptureTrace);
    ZOVDebug(link, "DLERRS 1");
    std::vector<int> states = Connect();
    EXPECT_EQ(states, (std::vector<int>{kTCPConnecting, kMdmConnReq, kMdmConnReply, kMdmConnected}));
    tZOVStatus st{};
    uint32_t state = 0;
    ASSERT_EQ(ZOVStatus(link, &state, &st), 0);
    int kind = st.linkKind;
    EXPECT_EQ(kind, 1) << "a framed serial link";
    Exchange(200);
    std::string t = peer.TranscriptText();
    size_t noise = 0;
    for (size_t p = t.find("noise "); p != std::string::npos; p = t.find("noise ", p + 1)) ++noise;
    EXPECT_EQ(noise, 1u + 200 / 7);
    // The client hunted for the next sync word after each burst of noise and
    // lost no packet doing so.
    TQSetDebugSink(old);
    size_t resyncs = 0;
    for (size_t p = gTrace.find("* RESYNC"); p != std::string::npos; p = gTrace.find("* RESYNC", p + 1)) ++resyncs;
    EXPECT_GE(resyncs, noise) << gTrace.substr(0, 2000);
    tZOVStatus after{};
    ASSERT_EQ(ZOVStatus(link, &state, &after), 0);
    // (Resends are possible: the time-out follows round trips of a few
    // milliseconds, which a busy machine can outlast. Whatever was resent
    // arrived once, as Exchange checked.)
    int bad = after.badChecksum;
    EXPECT_EQ(bad, 0);
    CloseLink();
}

// The server may grant a smaller window than the client asked for, and may
// send records right behind its connect reply. Whatever arrived before the
// grant was applied must still come out whole, in order and descrambled with
// the right key, and so must everything after it.
TEST_F(TcpEndToEnd, StreamLinkKeepsRecordsAcrossEveryGrantedWindow) {
    constexpr int kAhead = 45;  // more than the largest window
    for (int window : {2, 4, 8, 16, 32}) {
        SCOPED_TRACE("granted window " + std::to_string(window));
        std::string script = "link QVPWINSZ=" + std::to_string(window) + "\nhandshake\n";
        std::vector<std::vector<uint8_t>> ahead;
        for (int i = 0; i < kAhead; ++i) {
            ahead.push_back(TcpPattern(i, 2 + (i * 97) % 1000));
            script += "send " + std::to_string(kTcpEchoCode) + " " + Hex(ahead.back().data(), ahead.back().size()) + "\n";
        }
        script += "echo 100 count=100\nawait-close\n";
        PeerProcess p;
        std::string why;
        ASSERT_TRUE(p.Start(kPortTCPStream, script, &why)) << why;
        std::string text = ConnText(p.Port());
        tLinkCB* l = nullptr;
        ASSERT_EQ(ZOVOpen(&l, kPortTCPStream, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
        // Once the connect request is out, the client looks away until the
        // server has sent the reply and the records behind it, so that they all
        // wait in the socket together when it looks again.
        auto* session = static_cast<CSessMdm*>(l->session);
        auto r = PollLink(l, [&](uint32_t) { return session->state == kMdmConnReply; });
        ASSERT_TRUE(r.done) << "error " << r.error << "\n" << p.TranscriptText();
        auto sentAll = [&] {
            int n = 0;
            for (const std::string& line : p.Transcript()) n += line.rfind("sent 100", 0) == 0;
            return n == kAhead;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sentAll() && std::chrono::steady_clock::now() < deadline) poll(nullptr, 0, 5);
        ASSERT_TRUE(sentAll()) << p.TranscriptText();
        r = PollLink(l, [&](uint32_t) { return l->phase == kZOVPhaseData; });
        ASSERT_TRUE(r.done) << "error " << r.error << "\n" << p.TranscriptText();
        EXPECT_EQ(l->dataLink->tx.n, window);
        EXPECT_EQ(l->dataLink->scrambling, 1);

        int got = 0;
        bool wrong = false;
        auto take = [&](const std::vector<std::vector<uint8_t>>& want, int* n) {
            for (;;) {
                int code = 0, isReply = -1;
                uint8_t rec[kZOVMaxRecord];
                int rc = ZOVReceive(l, &code, rec, &isReply);
                if (rc) return rc;
                if (!code) return 0;
                if (*n >= static_cast<int>(want.size())) {
                    ADD_FAILURE() << "more records than were sent";
                    return -1;
                }
                const std::vector<uint8_t>& w = want[*n];
                if (code != kTcpEchoCode || std::memcmp(rec, w.data(), w.size()) != 0 || rec[w.size()] != 0) {
                    if (!wrong) ADD_FAILURE() << "record " << *n << " of " << w.size() << " bytes differs";
                    wrong = true;
                }
                ++*n;
            }
        };
        r = PollLink(l, [&](uint32_t) { return take(ahead, &got) != 0 || got == kAhead; });
        EXPECT_TRUE(r.done) << "error " << r.error << " after " << got << " records\n" << p.TranscriptText();
        EXPECT_EQ(got, kAhead);

        // Then a run in both directions through the granted window.
        std::vector<std::vector<uint8_t>> echoes;
        int back = 0;
        for (int i = 0; i < 100; ++i) {
            echoes.push_back(TcpPattern(1000 + i, 2 + (i * 331) % 1000));
            std::vector<uint8_t> rec = echoes.back();
            rec.resize(kZOVMaxRecord);
            ASSERT_EQ(ZOVSendPacked(l, kTcpEchoCode, rec.data(), static_cast<int>(echoes.back().size()), 1), 0);
            ASSERT_EQ(take(echoes, &back), 0);
        }
        r = PollLink(l, [&](uint32_t) { return take(echoes, &back) != 0 || back == 100; });
        EXPECT_TRUE(r.done) << "error " << r.error << " after " << back << " echoes\n" << p.TranscriptText();
        EXPECT_EQ(back, 100);
        EXPECT_FALSE(wrong);
        ASSERT_EQ(ZOVClose(l), 0);
        PollLink(l, [&](uint32_t) { return l->phase == kZOVPhaseClosing && session->state == 0; });
        ZOVDispose(l);
        EXPECT_EQ(p.Wait(), 0) << p.TranscriptText();
    }
}

namespace {

struct FailureCase {
    const char* name;
    const char* script;  // null: nothing listens
    int records;         // records the client sends after connecting
    unsigned stepMs;     // fake time per look
    int error;
};

}  // namespace

TEST_F(TcpEndToEnd, FailuresGiveTheirErrorsWithoutHanging) {
    const FailureCase cases[] = {
        {"nothing listening", nullptr, 0, 16, kZOVErrUnreachable},
        {"server refuses the connect", "handshake result=1043\nawait-close\n", 0, 16, 1043},
        {"server never answers the handshake", "handshake silent\nawait-close\n", 0, 1000, kZOVErrUnreachable},
        {"server closes mid-stream", "handshake\necho 100 count=3\nclose\n", 10, 16, kZOVErrLinkFailed},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        int port;
        PeerProcess p;
        // Bound and not listening, held until the case ends: connecting to it is
        // refused, and no other program can take the port meanwhile.
        int bound = -1;
        if (c.script) {
            std::string why;
            ASSERT_TRUE(p.Start(kPortTCPStream, c.script, &why)) << why;
            port = p.Port();
        } else {
            bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            getsockname(bound, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin_port);
        }
        struct CloseAtEnd {
            int fd;
            ~CloseAtEnd() {
                if (fd >= 0) close(fd);
            }
        } closeBound{bound};
        std::string text = ConnText(port);
        tLinkCB* l = nullptr;
        int rc = ZOVOpen(&l, kPortTCPStream, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        if (rc) {
            // A refusal may already show when the connect starts.
            EXPECT_EQ(rc, c.error);
            EXPECT_EQ(l, nullptr);
            continue;
        }
        auto r = PollLink(l, [&](uint32_t) { return l->phase == kZOVPhaseData; }, 15000, c.stepMs);
        if (r.done) {
            std::vector<uint8_t> rec(kZOVMaxRecord, 1);
            for (int i = 0; i < c.records && !r.error; ++i) r.error = ZOVSendPacked(l, kTcpEchoCode, rec.data(), 50, 1);
            if (!r.error) r = PollLink(l, [](uint32_t) { return false; }, 15000, c.stepMs);
        }
        EXPECT_FALSE(r.timedOut) << p.TranscriptText();
        EXPECT_EQ(r.error, c.error) << p.TranscriptText();
        ZOVDispose(l);
    }
}

TEST(TcpProxyAddress, DottedTextToNetworkOrder) {
    struct Case {
        const char* text;
        const char* dotted;
    } cases[] = {
        {"10.2", "10.2.0.0"},
        {"127.0.0.1", "127.0.0.1"},
        {"192.168.300.5", "192.168.44.5"},  // each part keeps its low 8 bits
        {"a.b.1.2", "0.0.1.2"},
        {"", "0.0.0.0"},
        {"1.2.3.4.5.6", "1.2.3.4"},
    };
    for (const Case& c : cases) {
        unsigned char p[256];
        p[0] = static_cast<unsigned char>(std::strlen(c.text));
        std::memcpy(p + 1, c.text, p[0]);
        in_addr a{ZOVProxyIPLong(p)};
        EXPECT_STREQ(inet_ntoa(a), c.dotted) << c.text;
    }
}

namespace {

// One end of a loopback connection adopted by the TCP byte stream, the other
// end a plain socket the test drives.
struct StreamPair {
    CSerWTCP stream;
    int other = -1;
    bool Open() {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(l, 1) ||
            getsockname(l, reinterpret_cast<sockaddr*>(&a), &len))
            return false;
        other = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a)) return false;
        int s = accept(l, nullptr, nullptr);
        close(l);
        return s >= 0 && stream.Init(nullptr, s) == 0;
    }
    ~StreamPair() {
        if (other >= 0) close(other);
    }
    // Waits (at most 30 s: a loaded machine may be slow) until `done` holds,
    // running the stream's Idle. The limit is one of time: while bytes wait to
    // be read, poll returns at once, and a count of rounds would run out
    // before a late segment came.
    template <class F>
    bool Until(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            stream.Idle();
            pollfd p{stream.sock, POLLIN, 0};
            if (poll(&p, 1, 1) > 0) std::this_thread::yield();
        }
        return done();
    }
};

}  // namespace

// Small packets go out at once, not held back for the previous one's
// acknowledgement.
TEST(TcpStream, SocketsSendWithoutDelay) {
    StreamPair p;
    ASSERT_TRUE(p.Open());
    int on = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(getsockopt(p.stream.sock, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
    EXPECT_EQ(on, 1);
}

// The stream never makes the socket's receive buffer smaller than the
// system's: one too small to take two of the line's segments (64 KB each on
// loopback) never reopens its window once full, and the sender then waits
// for its window probes (200 ms, doubling up to two minutes) between buffers.
TEST(TcpStream, TheReceiveBufferIsNeverBelowTheSystemsDefault) {
    StreamPair p;
    ASSERT_TRUE(p.Open());
    std::ifstream rmem("/proc/sys/net/ipv4/tcp_rmem");
    int least = 0, standard = 0;
    if (!(rmem >> least >> standard)) GTEST_SKIP() << "no tcp_rmem";
    int size = 0;
    socklen_t len = sizeof size;
    ASSERT_EQ(getsockopt(p.stream.sock, SOL_SOCKET, SO_RCVBUF, &size, &len), 0);
    EXPECT_GE(size, standard);
}

// Downloads one after another, as the server sends them (one write per
// 1,034-byte packet, without delay), while every processor is busy: the
// receiving stream, read a packet at a time as the link does and waited for
// in poll between reads, never leaves the sender with a closed window it has
// to probe. A probe answered late was how a download stalled for minutes.
TEST(TcpStream, ManyDownloadsInARowUnderLoadNeverLeaveTheSenderProbing) {
    std::atomic<bool> loading{true};
    std::vector<std::thread> load;
    const unsigned cpus = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cpus; ++i)
        load.emplace_back([&] {
            volatile unsigned long spin = 0;
            while (loading.load(std::memory_order_relaxed)) ++spin;
        });
    constexpr int kPacket = 1034;
    constexpr int kPackets = 2000;  // 2 MB a download
    int probed = 0, stalled = 0;
    for (int round = 0; round < 8 && !probed && !stalled; ++round) {
        SCOPED_TRACE(round);
        StreamPair p;
        ASSERT_TRUE(p.Open());
        int on = 1;
        setsockopt(p.other, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::atomic<int> probes{0};
        std::thread sender([&] {
            std::vector<uint8_t> packet(kPacket, 0xEA);
            for (int i = 0; i < kPackets; ++i) {
                for (size_t done = 0; done < packet.size();) {
                    const ssize_t n = send(p.other, packet.data() + done, packet.size() - done, MSG_DONTWAIT);
                    if (n > 0) {
                        done += static_cast<size_t>(n);
                        continue;
                    }
                    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
                    // The window closed. It reopens as the reader takes the
                    // bytes; a window that stays shut until the kernel's
                    // probe (200 ms at the least) is a stall.
                    const auto waited = std::chrono::steady_clock::now();
                    pollfd w{p.other, POLLOUT, 0};
                    while (poll(&w, 1, 1000) == 0) {
                    }
                    if (std::chrono::steady_clock::now() - waited >= std::chrono::milliseconds(200)) ++probes;
                }
            }
        });
        std::vector<uint8_t> buf(kPacket);
        int got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (got < kPackets && std::chrono::steady_clock::now() < deadline) {
            uint32_t n = kPacket;
            ASSERT_EQ(p.stream.Read(buf.data(), &n), 0);
            if (!p.stream.readPending) {
                ++got;
                continue;
            }
            // The rest of this packet comes through Idle once the socket says so.
            while (p.stream.readPending && std::chrono::steady_clock::now() < deadline) {
                pollfd r{p.stream.sock, POLLIN, 0};
                poll(&r, 1, 20);
                p.stream.NoteReadable();
                ASSERT_EQ(p.stream.Idle(), 0);
            }
            if (!p.stream.readPending) ++got;
        }
        sender.join();
        stalled = got < kPackets ? 1 : 0;
        probed = probes.load();
    }
    loading = false;
    for (std::thread& t : load) t.join();
    EXPECT_EQ(stalled, 0) << "a download did not finish in a minute";
    EXPECT_EQ(probed, 0) << "the sender waited for a window probe";
}

TEST(TcpStream, ShortReadCompletesInPlaceAndLengthStays) {
    StreamPair p;
    ASSERT_TRUE(p.Open());
    std::vector<uint8_t> data(100);
    for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(send(p.other, data.data(), 40, 0), 40);
    ASSERT_TRUE(p.Until([&] {
        long n = 0;
        p.stream.GetTCPCharCount(&n);
        return n == 40;
    }));
    uint8_t buf[100] = {};
    uint32_t len = 100;
    ASSERT_EQ(p.stream.Read(buf, &len), 0);
    EXPECT_EQ(len, 100u);
    EXPECT_EQ(p.stream.readPending, 1);
    EXPECT_EQ(0, std::memcmp(buf, data.data(), 40));
    EXPECT_EQ(buf[40], 0);
    ASSERT_EQ(send(p.other, data.data() + 40, 60, 0), 60);
    ASSERT_TRUE(p.Until([&] { return p.stream.readPending == 0; }));
    EXPECT_EQ(0, std::memcmp(buf, data.data(), 100));
}

TEST(TcpStream, PartialWriteStaysPendingUntilIdleSendsTheRest) {
    StreamPair p;
    ASSERT_TRUE(p.Open());
    volatile int16_t* busy = nullptr;
    uint8_t small[10] = {1};
    ASSERT_EQ(p.stream.WriteMulti(small, sizeof small, &busy), 0);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(*busy, 0) << "a write that went out whole";
    // More than the socket takes at once while nobody reads.
    std::vector<uint8_t> big(8 << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + 7);
    ASSERT_EQ(p.stream.WriteMulti(big.data(), static_cast<uint32_t>(big.size()), &busy), 0);
    EXPECT_EQ(*busy, 1);
    EXPECT_EQ(p.stream.writePending, 1);
    big.assign(big.size(), 0);  // the stream keeps its own copy of what is left
    // Read everything on the other side while the stream's Idle sends the rest.
    std::vector<uint8_t> got;
    uint8_t chunk[65536];
    ASSERT_TRUE(p.Until([&] {
        ssize_t n = recv(p.other, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) got.insert(got.end(), chunk, chunk + n);
        return got.size() == 10 + (8u << 20);
    }));
    EXPECT_EQ(*busy, 0);
    EXPECT_EQ(got[0], 1);
    bool same = true;
    for (size_t i = 0; i < (8u << 20) && same; ++i) same = got[10 + i] == static_cast<uint8_t>(i * 31 + 7);
    EXPECT_TRUE(same) << "bytes in order and whole";
}

TEST(TcpStream, PeerCloseIsPermanentAndCloseWaitDiscards) {
    StreamPair p;
    ASSERT_TRUE(p.Open());
    uint32_t flags = 0x10;
    uint32_t count = 0;
    EXPECT_EQ(p.stream.Status(&flags, &count), 0);
    EXPECT_EQ(flags & 0x04, 0x04u) << "line up";
    EXPECT_EQ(flags & 0x10, 0u) << "nothing waiting";
    // The close wait drops what still arrives and ends when the peer closes.
    EXPECT_EQ(p.stream.TCPStatus(tsClose), 1);
    ASSERT_EQ(send(p.other, "late data", 9, 0), 9);
    ASSERT_TRUE(p.Until([&] {
        long n = 0;
        p.stream.GetTCPCharCount(&n);
        return n > 0;
    }));
    EXPECT_EQ(p.stream.TCPStatus(tsClose), 1);
    long left = -1;
    p.stream.GetTCPCharCount(&left);
    EXPECT_EQ(left, 0) << "discarded";
    close(p.other);
    p.other = -1;
    ASSERT_TRUE(p.Until([&] { return p.stream.TCPStatus(tsClose) == 0; }));
    // From now on the stream is dead.
    flags = 0x10;
    EXPECT_EQ(p.stream.Status(&flags, &count), kZOVErrLinkFailed);
    EXPECT_EQ(flags, 0x08u);
    EXPECT_EQ(p.stream.Write("x", 1), kZOVErrLinkFailed);
    uint8_t b[4];
    uint32_t n = 4;
    EXPECT_EQ(p.stream.Read(b, &n), 0);
    EXPECT_EQ(p.stream.readPending, 0) << "a read after the close does nothing";
}
