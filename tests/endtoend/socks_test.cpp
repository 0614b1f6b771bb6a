// End to end through a real SOCKS4 proxy on loopback (dante's danted, started
// with its own configuration): the client reaches the test peer through it, and
// a destination the proxy refuses gives the SOCKS refusal.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "tests/endtoend/peer_process.h"

namespace {

// Checks the client's SOCKS4 path by running a real proxy and reading the client's connection
// state directly. Each test starts a Proxy, names it with PROXYADDR and PROXYPORT in the
// connection text, opens a link and polls it until it carries data or fails. The proxy must be
// listening before the link is opened. The fixture holds the link, while proxy and peer are locals
// of the test body, so they end before TearDown disposes of the link.
constexpr const char* kDanted = "/usr/sbin/danted";

// Binds to port 0 so that the kernel picks a free port, then reads the choice back. The port is
// not reserved once the socket closes. Answers 0 when binding or reading back fails.
int FreeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Makes a real connection and drops it at once, so each successful check appears to the listener
// as a client that sends nothing.
bool Accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// danted in the foreground with a configuration of the test's own: it takes
// clients from loopback, connects only to loopback, and refuses one port.
class Proxy {
public:
    ~Proxy() {
        // The guard matters because kill with pid -1 would signal every process the user may
        // signal. The blocking wait then reaps the child.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The proxy's port was free a moment before it binds it; when another
    // program took it meanwhile the proxy ends at once, and another port is tried.
    bool Start(int blockedPort, std::string* why) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (StartOnce(blockedPort, why)) return true;
            // Only an early exit is worth another port. A failed spawn or a time-out would not be
            // cured by one, so it ends the attempts with *why set.
            if (!exitedEarly_) return false;
        }
        return false;
    }

    bool StartOnce(int blockedPort, std::string* why) {
        exitedEarly_ = false;
        dir_ = peere2e::WorkDir();
        port_ = FreeLoopbackPort();
        std::string conf = dir_ + "/danted.conf";
        // The first matching rule decides in danted, so the block for the one refused port has to
        // stand before the pass for all of 127.0.0.1. The last rule refuses every other
        // destination.
        std::ofstream(conf) << "logoutput: " << dir_ << "/danted.log\n"
                            << "internal: 127.0.0.1 port = " << port_ << "\n"
                            << "external: 127.0.0.1\n"
                            << "clientmethod: none\n"
                            << "socksmethod: none\n"
                            << (getuid() == 0 ? "user.unprivileged: nobody\n" : "")
                            << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                            << "socks block { from: 0.0.0.0/0 to: 127.0.0.1/32 port = " << blockedPort
                            << " log: connect error }\n"
                            << "socks pass { from: 127.0.0.0/8 to: 127.0.0.1/32 }\n"
                            << "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
        std::string pidFile = dir_ + "/danted.pid";
        const char* argv[] = {kDanted, "-f", conf.c_str(), "-p", pidFile.c_str(), "-N", "1", nullptr};
        if (posix_spawn(&pid_, kDanted, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            // posix_spawn leaves the pid unspecified on failure, so it is reset for the
            // destructor. exitedEarly_ stays false and Start does not retry.
            pid_ = -1;
            *why = "cannot start danted";
            return false;
        }
        // Wait (bounded) for the proxy to listen.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepts(port_)) return true;
            // With WNOHANG, waitpid answers 0 while the child still runs. Its pid here means the
            // child has ended and been reaped, so pid_ is cleared lest the destructor signal a
            // reused number.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                exitedEarly_ = true;
                break;
            }
            poll(nullptr, 0, 20);
        }
        // Reached after an early exit and after the time-out. In the second case pid_ is still
        // set, and the destructor ends the process.
        std::ifstream log(dir_ + "/danted.log");
        *why = "danted did not start: " + std::string(std::istreambuf_iterator<char>(log), {});
        return false;
    }

    int Port() const { return port_; }

private:
    // Above 0 only while there is a child still to be ended and reaped.
    pid_t pid_ = -1;
    bool exitedEarly_ = false;
    int port_ = 0;
    std::string dir_;
};

class SocksEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kDanted, X_OK) != 0) GTEST_SKIP() << "danted (Debian package dante-server) is not installed";
        // The link's time is faked, but the wait for danted uses steady_clock and so runs in real
        // time.
        QvClockUseFake(true);
        QvClockSetFake(4000000);
        ZOVRegisterTCPPorts();
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp or a failed assertion, when link may still be
        // null.
        if (link) ZOVDispose(link);
        QvClockUseFake(false);
    }
    tLinkCB* link = nullptr;
};

}  // namespace

TEST_F(SocksEndToEnd, ConnectsThroughTheProxyAndExchanges) {
    peere2e::PeerProcess peer;
    std::string why;
    ASSERT_TRUE(peer.Start(kPortTCPStream, "handshake\necho 100 count=100\nawait-close\n", &why)) << why;
    Proxy proxy;
    ASSERT_TRUE(proxy.Start(9, &why)) << why;
    std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) +
                       "\nPROXYADDR 127.0.0.1\nPROXYPORT " + std::to_string(proxy.Port()) + "\n";
    ASSERT_EQ(ZOVOpen(&link, kPortTCPStream, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    auto* tcp = static_cast<CSerWTCP*>(static_cast<CSessMdm*>(link->session)->stream);
    EXPECT_EQ(tcp->proxy, 1);

    auto r = peere2e::PollLink(link, [&](uint32_t) { return link->phase == kZOVPhaseData; });
    ASSERT_TRUE(r.done) << "error " << r.error << "\n" << peer.TranscriptText();
    EXPECT_EQ(tcp->requestSent, 1);
    EXPECT_EQ(tcp->replyReceived, 1);
    // The second byte of a SOCKS4 reply is its result code: 90 means granted.
    EXPECT_EQ(tcp->socksReply[1], 90);
    // The proxy's end is what the client sees as its peer.
    char peerAddr[81];
    ASSERT_EQ(ZOVGetAddrStr(link, 3, peerAddr, 80), 0);
    EXPECT_EQ(std::string(peerAddr), "127.0.0.1:" + std::to_string(proxy.Port()));

    // Records both ways through the proxy, in order.
    int max = ZOVPacketSize(link), received = 0;
    for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> rec(kZOVMaxRecord, 0);
        // Sizes grow evenly from 0 to max: with max 1024, record 1 has 10 bytes, record 50 has 517
        // and record 99 has 1024.
        int size = i * max / 99;
        // The remainder plus 1 lies in 1 to 255, so no written byte is zero. The first two bytes
        // are both 1 + i % 255, and are set even when size is 0 or 1.
        for (int j = 0; j < std::max(size, 2); ++j) rec[j] = static_cast<uint8_t>(1 + (j < 2 ? i : i + j) % 255);
        ASSERT_EQ(ZOVSendPacked(link, 100, rec.data(), size, 1), 0);
    }
    r = peere2e::PollLink(link, [&](uint32_t) {
        int code = 0, isReply = 0;
        uint8_t rec[kZOVMaxRecord];
        // Takes everything that has arrived on each look; code 0 means nothing more is waiting.
        // The count is kept outside the lambda and so carries over between looks.
        while (ZOVReceive(link, &code, rec, &isReply) == 0 && code) {
            // Repeats the sender's size formula: record 0 is empty and must read as 0, while
            // record 5 must begin with 6.
            uint8_t want = received * max / 99 ? static_cast<uint8_t>(1 + received % 255) : 0;  // size 0: empty
            EXPECT_EQ(rec[0], want) << received;
            ++received;
        }
        return received == 100;
    });
    EXPECT_TRUE(r.done) << "error " << r.error << "\n" << peer.TranscriptText();
    EXPECT_NE(peer.TranscriptText().find("connect-request "), std::string::npos);

    ASSERT_EQ(ZOVClose(link), 0);
    r = peere2e::PollLink(link, [&](uint32_t) {
        return link->phase == kZOVPhaseClosing && static_cast<CSessMdm*>(link->session)->state == 0;
    });
    EXPECT_TRUE(r.done) << "error " << r.error;
    // The peer's script ends with await-close, so its exit is awaited only after the link has
    // closed.
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST_F(SocksEndToEnd, RefusedRequestGivesTheSocksError) {
    int blocked = FreeLoopbackPort();
    Proxy proxy;
    std::string why;
    ASSERT_TRUE(proxy.Start(blocked, &why)) << why;
    std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(blocked) +
                       "\nPROXYADDR 127.0.0.1\nPROXYPORT " + std::to_string(proxy.Port()) + "\n";
    ASSERT_EQ(ZOVOpen(&link, kPortTCPStream, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    // ZOVOpen has already answered 0, so the refusal shows up here: polling ends with an error
    // instead of reaching the data phase.
    auto r = peere2e::PollLink(link, [&](uint32_t) { return link->phase == kZOVPhaseData; });
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.error, kZOVErrSocksRefused);
    auto* tcp = static_cast<CSerWTCP*>(static_cast<CSessMdm*>(link->session)->stream);
    // Code 91 is SOCKS4's rejected or failed. The stream can still be read because the failed link
    // stays allocated until TearDown.
    EXPECT_EQ(tcp->socksReply[1], 91) << "the proxy's refusal";
}
