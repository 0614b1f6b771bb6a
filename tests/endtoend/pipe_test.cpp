// End to end over a local pipe: the client's link (port type 15) against the
// test peer running as the pipe server in a process of its own.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "link/framing.h"
#include "link/session.h"
#include "link/transports/pipe.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "tests/endtoend/peer_process.h"
#include "tests/support/unprivileged.h"

namespace {

using peere2e::PeerProcess;

constexpr int kCode = 100;

// The heartbeat clock of this process: the system-wide one the peer uses, plus
// an offset the test moves on to make the peer's heartbeat look old.
std::atomic<uint32_t> gOffset{0};
uint32_t OffsetClock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms / 16) + gOffset.load();
}

bool AnotherUser(int, uid_t* uid) {
    *uid = geteuid() + 1;
    return true;
}

// Record i: bytes 0 and 1 equal and every byte non-zero, in a whole record.
std::vector<uint8_t> Record(int i, int size) {
    std::vector<uint8_t> r(kZOVMaxRecord);
    for (int j = 0; j < std::max(size, 2); ++j) r[j] = static_cast<uint8_t>(1 + (j < 2 ? i : i * 7 + j) % 255);
    return r;
}

class PipeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The rendezvous socket goes to the private temporary folder of the
        // test's home, which the peer shares through the environment.
        const char* x = std::getenv("XDG_RUNTIME_DIR");
        if (x) xdg_ = x;
        unsetenv("XDG_RUNTIME_DIR");
        gOffset = 0;
        ZOVSetPipeClock(OffsetClock);
        ZOVSetPipePeerUid(nullptr);
        ZOVRegisterPipePorts();
    }
    void TearDown() override {
        for (tLinkCB* l : links) ZOVDispose(l);
        peer.Stop();
        ZOVSetPipePeerUid(nullptr);
        ZOVSetPipeClock(nullptr);
        if (!xdg_.empty()) setenv("XDG_RUNTIME_DIR", xdg_.c_str(), 1);
    }

    void StartPeer(const std::string& script, const std::vector<std::string>& extra = {}) {
        std::string why;
        ASSERT_TRUE(peer.Start(kPipePortType, script, &why, extra)) << why;
    }
    int Open(tLinkCB** link) {
        int rc = ZOVOpen(link, kPipePortType, "SERVER Quenvar\n", nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        if (rc == 0) links.push_back(*link);
        return rc;
    }
    // Polls until the data phase; the first error otherwise (-1: time).
    int Connect(tLinkCB* link) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            int rc = ZOVIdle(link);
            if (rc) return rc;
            uint32_t st = 0;
            rc = ZOVStatus(link, &st, nullptr);
            if (rc) return rc;
            if (link->phase == kZOVPhaseData) return 0;
            WaitForServer(link, 20);
        }
        return -1;
    }
    // Waits until the server wakes this side, at most `ms`; before the pipe is
    // open there is nothing to wait on but the time.
    void WaitForServer(tLinkCB* link, int ms) {
        auto* sess = static_cast<CSessMdm*>(link->session);
        auto* pipe = sess ? dynamic_cast<CSerPipe*>(sess->stream) : nullptr;
        int fd = pipe && pipe->IsOpen() ? pipe->WakeFd() : -1;
        if (fd < 0) {
            poll(nullptr, 0, 1);
            return;
        }
        pipe->rx->notify.store(1u, std::memory_order_relaxed);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) > 0) {
            uint64_t v = 0;
            while (read(fd, &v, sizeof v) > 0) {
            }
        }
    }
    bool TranscriptHas(const std::string& text) { return peer.TranscriptText().find(text) != std::string::npos; }

    PeerProcess peer;
    std::vector<tLinkCB*> links;
    std::string xdg_;
};

TEST_F(PipeEndToEnd, RecordsFlowBothWaysAndASecondClientFindsTheServerFull) {
    const int kCount = 300;
    StartPeer("handshake\necho 100 count=" + std::to_string(kCount) + "\nawait-close\n", {"--free-slots", "1"});
    tLinkCB* link = nullptr;
    ASSERT_EQ(Open(&link), 0);
    ASSERT_EQ(Connect(link), 0) << peer.TranscriptText();
    int max = ZOVPacketSize(link);
    ASSERT_GT(max, 0);

    // The server's only free slot is taken: a second client gets no pipe.
    tLinkCB* second = nullptr;
    EXPECT_EQ(Open(&second), 1018);

    // Records of every size from 0 to the packet size, each echoed whole.
    auto sizeOf = [&](int i) { return i * max / (kCount - 1); };
    int received = 0;
    auto take = [&]() {
        for (;;) {
            int code = 0, isReply = -1;
            uint8_t rec[kZOVMaxRecord];
            int rc = ZOVReceive(link, &code, rec, &isReply);
            if (rc || !code) return rc;
            EXPECT_EQ(code, kCode);
            std::vector<uint8_t> want = Record(received, sizeOf(received));
            EXPECT_EQ(0, std::memcmp(rec, want.data(), sizeOf(received))) << "record " << received;
            ++received;
        }
    };
    for (int i = 0; i < kCount; ++i) {
        std::vector<uint8_t> rec = Record(i, sizeOf(i));
        ASSERT_EQ(ZOVSendPacked(link, kCode, rec.data(), sizeOf(i), 1), 0) << i;
        ASSERT_EQ(take(), 0);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (received < kCount && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(ZOVIdle(link), 0);
        ASSERT_EQ(take(), 0);
        WaitForServer(link, 20);
    }
    EXPECT_EQ(received, kCount);

    // An orderly close: the peer sees the client go and ends normally.
    ASSERT_EQ(ZOVClose(link), 0);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (static_cast<CSessMdm*>(link->session)->state != kMdmIdle && std::chrono::steady_clock::now() < deadline) {
        ZOVIdle(link);
        WaitForServer(link, 20);
    }
    EXPECT_EQ(static_cast<CSessMdm*>(link->session)->state, kMdmIdle);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    EXPECT_TRUE(TranscriptHas("client closed")) << peer.TranscriptText();
}

TEST_F(PipeEndToEnd, LostHeartbeatFailsTheLinkWith1027) {
    StartPeer("handshake\nexpect 100\nstall\n");
    tLinkCB* link = nullptr;
    ASSERT_EQ(Open(&link), 0);
    ASSERT_EQ(Connect(link), 0) << peer.TranscriptText();
    std::vector<uint8_t> rec = Record(1, 4);
    ASSERT_EQ(ZOVSendPacked(link, kCode, rec.data(), 4, 1), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!TranscriptHas("stalled") && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(ZOVIdle(link), 0);
        WaitForServer(link, 20);
    }
    ASSERT_TRUE(TranscriptHas("stalled")) << peer.TranscriptText();
    uint32_t st = 0;
    EXPECT_EQ(ZOVStatus(link, &st, nullptr), 0) << "the peer's heartbeat is still fresh";
    gOffset += kPipeHeartbeatTicks + 2;
    EXPECT_EQ(ZOVStatus(link, &st, nullptr), kZOVErrLinkFailed);
}

TEST_F(PipeEndToEnd, ServerRefusesAClientOfAnotherUser) {
    StartPeer("handshake\n", {"--refuse-users"});
    tLinkCB* link = nullptr;
    EXPECT_EQ(Open(&link), 1018);
}

TEST_F(PipeEndToEnd, ClientRefusesAServerOfAnotherUser) {
    StartPeer("handshake\n");
    ZOVSetPipePeerUid(AnotherUser);
    tLinkCB* link = nullptr;
    EXPECT_EQ(Open(&link), kZOVErrUnreachable);
}

// The peer check with a real second user: the kernel's record of who made a
// connection, or who listens, is what decides.
TEST(PipePeerCredentials, ConnectionsOfARealSecondUserAreNotOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "a second real user needs the superuser";
    int other = qvtest::OtherUserId();
    if (other <= 0) GTEST_SKIP() << "no unprivileged account";
    ZOVSetPipePeerUid(nullptr);
    char dir[] = "/tmp/qvcred-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    chmod(dir, 0755);
    auto bindAt = [&](const char* name, sockaddr_un* a) {
        *a = sockaddr_un{};
        a->sun_family = AF_UNIX;
        std::snprintf(a->sun_path, sizeof a->sun_path, "%s/%s", dir, name);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(a), sizeof *a) != 0) return -1;
        chmod(a->sun_path, 0777);
        return fd;
    };

    // A server of this user: its own connection is own, another user's is not.
    sockaddr_un mine{};
    int server = bindAt("mine", &mine);
    ASSERT_GE(server, 0);
    ASSERT_EQ(listen(server, 4), 0);
    int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&mine), sizeof mine), 0);
    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(ZOVPipePeerIsOwnUser(accepted));
    EXPECT_TRUE(ZOVPipePeerIsOwnUser(client));
    close(accepted);
    close(client);
    int connected = qvtest::RunAsUser(other, [&] {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        return connect(s, reinterpret_cast<sockaddr*>(&mine), sizeof mine) == 0 ? 0 : errno;
    });
    ASSERT_EQ(connected, 0) << "the second user could not connect";
    accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_FALSE(ZOVPipePeerIsOwnUser(accepted));
    close(accepted);
    close(server);

    // A server where another user listens: a client of this user refuses it.
    sockaddr_un theirs{};
    int foreign = bindAt("theirs", &theirs);
    ASSERT_GE(foreign, 0);
    ASSERT_EQ(qvtest::RunAsUser(other, [&] { return listen(foreign, 4) == 0 ? 0 : errno; }), 0);
    client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&theirs), sizeof theirs), 0);
    EXPECT_FALSE(ZOVPipePeerIsOwnUser(client));
    close(client);
    close(foreign);
    std::filesystem::remove_all(dir);
}

}  // namespace
