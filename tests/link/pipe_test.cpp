// Local pipes: ring arithmetic, the byte stream against a hand-made server in
// this process, and the in-process pipe. The link between two processes is
// tested end to end against the test peer.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/byteorder.h"
#include "link/framing.h"
#include "link/transports/pipe.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/eventloop.h"

namespace {

// The heartbeat clock of the tests, moved on by hand.
std::atomic<uint32_t>* SharedTicks() {
    static std::atomic<uint32_t>* t = [] {
        void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        auto* a = new (p) std::atomic<uint32_t>(100000);
        return a;
    }();
    return t;
}
uint32_t TestClock() { return SharedTicks()->load(); }
void Advance(uint32_t ticks) { SharedTicks()->fetch_add(ticks); }

// A peer-user reader that reports another user.
bool OtherUser(int, uid_t* uid) {
    *uid = geteuid() + 1;
    return true;
}

tCfgRec Cfg(const std::string& text) { return tCfgRec{text.c_str(), nullptr, nullptr, nullptr, nullptr}; }

class PipeEnv : public ::testing::Test {
protected:
    void SetUp() override {
        const char* x = std::getenv("XDG_RUNTIME_DIR");
        hadXdg_ = x != nullptr;
        if (x) xdg_ = x;
        // The rendezvous folder falls back to the test's private temp folder.
        unsetenv("XDG_RUNTIME_DIR");
        ZOVSetPipeClock(TestClock);
        ZOVSetPipePeerUid(nullptr);
        ZOVRegisterPipePorts();
    }
    void TearDown() override {
        ZOVSetPipePeerUid(nullptr);
        ZOVSetPipeClock(nullptr);
        if (hadXdg_) setenv("XDG_RUNTIME_DIR", xdg_.c_str(), 1);
    }

private:
    bool hadXdg_ = false;
    std::string xdg_;
};

// ---------------------------------------------------------------------------
// Ring arithmetic.

TEST(PipeRing, WaitingAndFreeSpaceFollowTheIndexes) {
    auto area = std::make_unique<tPipeArea>();
    area->magic = kPipeMagicClient;
    area->ringSize = kPipeRingSize;
    struct Case {
        uint32_t r, w;
        long waiting, free;
    } cases[] = {
        {0, 0, 0, 65535},
        {0, 100, 100, 65435},
        {65000, 100, 636, 64899},          // wrapped
        {65536, 0, 0, 65535},              // read index at the end = position 0
        {1, 65536, 65535, 0},              // full: one byte always stays free
        {0, 65536, -1, -1},                // would claim the whole ring
        {70000, 0, -1, -1},                // index beyond the ring
        {0, 0x80000000u, -1, -1},
    };
    for (const Case& c : cases) {
        area->readIndex = c.r;
        area->writeIndex = c.w;
        EXPECT_EQ(PipeWaiting(area.get()), c.waiting) << c.r << "/" << c.w;
        EXPECT_EQ(PipeFree(area.get()), c.free) << c.r << "/" << c.w;
    }
    // An area without a valid magic counts as empty.
    area->magic = 0;
    area->readIndex = 0;
    area->writeIndex = 10;
    EXPECT_EQ(PipeWaiting(area.get()), 0);
}

TEST(PipeIds, CounterWrapsAndIdsNameSlots) {
    EXPECT_EQ(MakePipeID(17, 3), 0x00110003u);
    EXPECT_EQ(MakePipeID(0, 3), 0u);
    EXPECT_EQ(MakePipeID(5, kPipeNoSlot), 0u);
    // 65536 counters later the sequence has wrapped past 0 to 1.
    uint32_t first = GetNextCounter();
    bool sawZero = false, wrapped = false;
    uint32_t prev = first;
    for (int i = 0; i < 65535; ++i) {
        uint32_t c = GetNextCounter();
        sawZero |= c == 0;
        if (c < prev) wrapped = (prev == 65535 && c == 1);
        prev = c;
    }
    EXPECT_FALSE(sawZero);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(prev, first);  // 65535 values in the cycle
}

// ---------------------------------------------------------------------------
// A hand-made server in this process: it answers the rendezvous with the ID and
// descriptors the test gives, so the client's checks can be driven directly.

class FakeServer {
public:
    ~FakeServer() { Stop(); }
    bool Listen() {
        path_ = ZOVPipeSocketPath();
        if (path_.empty()) return false;
        unlink(path_.c_str());
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
        return fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0;
    }
    // Answers the next client with id and fds (not closed here).
    void AnswerOnce(uint32_t id, std::vector<int> fds) {
        th_ = std::thread([this, id, fds] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            uint32_t req = 0;
            if (recv(c, &req, sizeof req, MSG_WAITALL) == sizeof req) request = req;
            uint32_t v = id;
            msghdr msg{};
            iovec iov{&v, sizeof v};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
            if (!fds.empty()) {
                msg.msg_control = control;
                msg.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
                cmsghdr* h = CMSG_FIRSTHDR(&msg);
                h->cmsg_level = SOL_SOCKET;
                h->cmsg_type = SCM_RIGHTS;
                h->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
                std::memcpy(CMSG_DATA(h), fds.data(), fds.size() * sizeof(int));
            }
            sendmsg(c, &msg, MSG_NOSIGNAL);
            close(c);
        });
    }
    void Join() {
        if (th_.joinable()) th_.join();
    }
    void Stop() {
        Join();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (!path_.empty()) unlink(path_.c_str());
    }
    std::atomic<uint32_t> request{0};

private:
    int fd_ = -1;
    std::string path_;
    std::thread th_;
};

class PipeStream : public PipeEnv {
protected:
    void SetUp() override {
        PipeEnv::SetUp();
        ASSERT_TRUE(fake.Listen());
        id = AllocPipe();
        ASSERT_NE(id, 0u);
        const tPipeSlot& s = PipeRec[id & 0xFFFF];
        view = s.view;
        fds = {s.memFd, s.wakePeer, s.wakeOwn};
    }
    void TearDown() override {
        fake.Stop();
        client.reset();
        server.reset();
        uint8_t* v = view;
        if (FindPipeAddr(v) != kPipeNoSlot && PipeRec[FindPipeAddr(v)].view == v) ZOVClosePipe(1, &v);
        PipeEnv::TearDown();
    }
    // The server's stream of the allocated pipe, opened by the listening side.
    void OpenServer() {
        server = std::make_unique<CSerPipe>();
        std::string text = "ORIG 0\nPIPEID " + std::to_string(id) + "\n";
        tCfgRec cfg = Cfg(text);
        ASSERT_EQ(server->Init(&cfg, 1), 0);
    }
    int OpenClient(const std::string& text = "SERVER Quenvar\n") {
        fake.AnswerOnce(id, fds);
        client = std::make_unique<CSerPipe>();
        tCfgRec cfg = Cfg(text);
        int rc = client->Init(&cfg, 0);
        fake.Join();
        return rc;
    }
    void OpenBoth() {
        OpenServer();
        ASSERT_EQ(OpenClient(), 0);
    }

    FakeServer fake;
    uint32_t id = 0;
    uint8_t* view = nullptr;
    std::vector<int> fds;
    std::unique_ptr<CSerPipe> server, client;
};

TEST_F(PipeStream, BytesFlowBothWaysAcrossTheRingEnd) {
    OpenBoth();
    EXPECT_EQ(fake.request.load(), kPipeAllocRequest);
    // Several passes of odd-sized blocks make the copies wrap at the ring end.
    std::vector<uint8_t> out(40000), in(40000);
    for (int pass = 0; pass < 5; ++pass) {
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + pass);
        CSerPipe* from = pass % 2 ? server.get() : client.get();
        CSerPipe* to = pass % 2 ? client.get() : server.get();
        ASSERT_EQ(from->Write(out.data(), 40000), 0);
        uint32_t n = 40000;
        std::fill(in.begin(), in.end(), 0);
        ASSERT_EQ(to->Read(in.data(), &n), 0);
        EXPECT_EQ(to->readPending, 0);
        EXPECT_EQ(in, out) << "pass " << pass;
    }
    char text[16] = "x";
    client->NetAddrToStr(nullptr, text);
    EXPECT_STREQ(text, "Local");
}

TEST_F(PipeStream, ShortReadStaysPendingUntilIdleCompletesIt) {
    OpenBoth();
    uint8_t data[100];
    for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(server->Write(data, 40), 0);
    uint8_t got[100] = {};
    uint32_t n = 100;
    ASSERT_EQ(client->Read(got, &n), 0);
    EXPECT_EQ(client->readPending, 1);
    EXPECT_EQ(got[0], 0) << "nothing is copied while the read waits";
    EXPECT_EQ(PipeWaiting(client->rx), 40);
    ASSERT_EQ(client->Idle(), 0);
    EXPECT_EQ(client->readPending, 1);
    ASSERT_EQ(server->Write(data + 40, 60), 0);
    ASSERT_EQ(client->Idle(), 0);
    EXPECT_EQ(client->readPending, 0);
    EXPECT_EQ(0, std::memcmp(got, data, 100));
}

TEST_F(PipeStream, FullRingWriteFitsAndOneMoreWaits) {
    OpenBoth();
    std::vector<uint8_t> big(65536, 0x5A);
    volatile int16_t* busy = nullptr;
    ASSERT_EQ(client->WriteMulti(big.data(), 65535, &busy), 0);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(*busy, 0);
    EXPECT_EQ(PipeFree(client->tx), 0);
    // Drain it, then a whole ring's worth never fits.
    uint32_t n = 65535;
    ASSERT_EQ(server->Read(big.data(), &n), 0);
    ASSERT_EQ(client->WriteMulti(big.data(), 65536, &busy), 0);
    EXPECT_EQ(busy, &client->writePending);
    EXPECT_EQ(*busy, 1);
    ASSERT_EQ(client->Idle(), 0);
    EXPECT_EQ(*busy, 1);
    // A second write while one waits is refused rather than lost or reordered.
    uint8_t one = 1;
    EXPECT_EQ(client->Write(&one, 1), kZOVErrNoBuffers);
    uint32_t state = kSerWritePending, count = 0;
    ASSERT_EQ(client->Status(&state, &count), 0);
    EXPECT_TRUE(state & kSerWritePending);
    EXPECT_EQ(count, 65536u);
}

TEST_F(PipeStream, PendingWriteGoesOutWhenTheReaderMakesRoom) {
    OpenBoth();
    std::vector<uint8_t> a(60000, 1), b(10000, 2), got(70000);
    ASSERT_EQ(client->Write(a.data(), 60000), 0);
    volatile int16_t* busy = nullptr;
    ASSERT_EQ(client->WriteMulti(b.data(), 10000, &busy), 0);
    EXPECT_EQ(*busy, 1);
    uint32_t n = 30000;
    ASSERT_EQ(server->Read(got.data(), &n), 0);
    ASSERT_EQ(client->Idle(), 0);
    EXPECT_EQ(*busy, 0);
    n = 40000;
    ASSERT_EQ(server->Read(got.data() + 30000, &n), 0);
    EXPECT_EQ(server->readPending, 0);
    EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 60000, [](uint8_t c) { return c == 1; }));
    EXPECT_TRUE(std::all_of(got.begin() + 60000, got.end(), [](uint8_t c) { return c == 2; }));
}

TEST_F(PipeStream, IndexesBeyondTheRingAreNeverUsed) {
    OpenBoth();
    uint8_t buf[16];
    uint32_t n = 4;
    // The server's write index into the client's ring is the peer's word.
    client->rx->writeIndex = 70000;
    EXPECT_EQ(client->Read(buf, &n), kZOVErrNoBuffers);
    EXPECT_EQ(client->Idle(), 0);
    client->rx->writeIndex = 0;
    // The client's write goes into the server's area, whose read index the
    // server owns.
    client->tx->readIndex = 0xFFFFFFF0u;
    EXPECT_EQ(client->Write(buf, 4), kZOVErrNoBuffers);
    client->tx->readIndex = 0;
    EXPECT_EQ(client->Write(buf, 4), 0);
}

TEST_F(PipeStream, HeartbeatOlderThan3600TicksFailsTheLink) {
    OpenBoth();
    uint32_t state = kSerCarrier, count = 0;
    ASSERT_EQ(client->Status(&state, &count), 0);
    EXPECT_TRUE(state & kSerCarrier);
    Advance(3600);
    ASSERT_EQ(client->Status(&state, &count), 0) << "3600 ticks is still alive";
    Advance(1);
    state = kSerCarrier;
    EXPECT_EQ(client->Status(&state, &count), kZOVErrLinkFailed);
    EXPECT_FALSE(state & kSerCarrier);
    EXPECT_FALSE(client->IsOpen()) << "the stream closed itself";
    EXPECT_EQ(client->rcClose, kZOVErrLinkFailed);
    // The server's Idle renews its own heartbeat only; the client is gone now.
    EXPECT_EQ(server->PipeStatus(2), kZOVErrLinkFailed);
}

TEST_F(PipeStream, OrderlyCloseLetsWaitingBytesBeReadFirst) {
    OpenBoth();
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(server->Write(ten, 10), 0);
    ASSERT_EQ(server->Close(1), 0);
    EXPECT_EQ(server->rcClose, 0);
    uint32_t state = kSerInputWaiting, count = 0;
    ASSERT_EQ(client->Status(&state, &count), 0) << "data still waits";
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(client->PipeStatus(3), 0) << "the peer has closed its side";
    uint8_t got[10] = {};
    uint32_t n = 10;
    ASSERT_EQ(client->Read(got, &n), 0);
    EXPECT_EQ(0, std::memcmp(got, ten, 10));
    state = 0;
    EXPECT_EQ(client->Status(&state, &count), kZOVErrLinkFailed);
    EXPECT_FALSE(client->IsOpen());
    // Each stream keeps its own close result.
    EXPECT_EQ(server->rcClose, 0);
    EXPECT_EQ(client->rcClose, kZOVErrLinkFailed);
}

TEST_F(PipeStream, NonzeroCloseResultReachesThePeer) {
    OpenBoth();
    server->rx->result = 1234;  // as ClosePipe would leave it, still attached
    server->rx->flags = kPipeAttached | kPipeClosed;
    uint8_t b = 0;
    volatile int16_t* busy = nullptr;
    EXPECT_EQ(client->WriteMulti(&b, 1, &busy), 1234);
    EXPECT_EQ(client->PipeStatus(2), 1234);
    EXPECT_FALSE(client->IsOpen());
}

TEST_F(PipeStream, ClientChecksWhatTheServerHandsOver) {
    // Area 0 must be the client's: "PipC".
    ZOVGetClientRxPipe(view)->magic = 0;
    EXPECT_EQ(OpenClient(), 1001);
    ZOVGetClientRxPipe(view)->magic = kPipeMagicClient;
    // The server's reader must be attached to area 1.
    ZOVGetServerRxPipe(view)->flags = 0;
    EXPECT_EQ(OpenClient(), kZOVErrUnreachable);
    ZOVGetServerRxPipe(view)->flags = kPipeAttached;
    // A pipe another client already holds.
    ZOVGetClientRxPipe(view)->flags = kPipeAttached;
    EXPECT_EQ(OpenClient(), 1057);
    EXPECT_EQ(ZOVGetClientRxPipe(view)->flags.load(), kPipeAttached) << "the other client's area is left alone";
    ZOVGetClientRxPipe(view)->flags = 0;
    EXPECT_EQ(OpenClient(), 0);
    EXPECT_EQ(client->parms.pipeId & 0xFFFF0000u, id & 0xFFFF0000u) << "the local ID carries the server's counter";
}

TEST_F(PipeStream, SecondClientOnTheSamePipeGets1057) {
    OpenServer();
    ASSERT_EQ(OpenClient(), 0);
    auto first = std::move(client);
    EXPECT_EQ(OpenClient(), 1057);
    EXPECT_TRUE(first->IsOpen());
    // The failed attempt freed its local slot: each open pipe holds exactly one.
    int open = 0;
    for (uint32_t i = 0; i < gNumPipes; ++i) open += PipeRec[i].state != kPipeFree;
    EXPECT_EQ(open, 2) << "the server's slot and the first client's";
}

TEST_F(PipeStream, MemoryThatCanShrinkOrHasTheWrongSizeIsRefused) {
    int loose = memfd_create("loose", MFD_CLOEXEC);
    ASSERT_GE(loose, 0);
    ASSERT_EQ(ftruncate(loose, kPipeMemSize), 0);
    fds[0] = loose;  // right size, but not sealed
    EXPECT_EQ(OpenClient(), kZOVErrUnreachable);
    ASSERT_EQ(ftruncate(loose, 4096), 0);
    EXPECT_EQ(OpenClient(), kZOVErrUnreachable);
    close(loose);
    // Too few descriptors, or ID 0: the server gave no pipe.
    fds = {PipeRec[id & 0xFFFF].memFd};
    EXPECT_EQ(OpenClient(), 1018);
    fds.clear();
    id = 0;
    EXPECT_EQ(OpenClient(), 1018);
}

TEST_F(PipeStream, ServerKeywordsAreIgnoredWhenTheClientOpens) {
    // "ORIG 0" with a valid ID would make this the server's stream of the pipe;
    // from a client's connection text it still opens a pipe of its own through
    // the server.
    std::string text = "ORIG 0\nPIPEID " + std::to_string(id) + "\n";
    EXPECT_EQ(OpenClient(text), 0);
    EXPECT_EQ(fake.request.load(), kPipeAllocRequest);
    EXPECT_EQ(client->parms.orig, 1);
    EXPECT_EQ(client->rx, ZOVGetClientRxPipe(PipeRec[client->parms.pipeId & 0xFFFF].view));
}

TEST_F(PipeStream, ServerOfAnotherUserIsRefused) {
    ZOVSetPipePeerUid(OtherUser);
    fake.AnswerOnce(id, fds);
    uint32_t got = 0;
    uint8_t* v = nullptr;
    EXPECT_EQ(ZOVOpenPipe("Quenvar", &got, &v), kZOVErrUnreachable);
    EXPECT_EQ(v, nullptr);
    fake.Stop();  // the thread saw the connection close unanswered
    EXPECT_EQ(fake.request.load(), 0u) << "no request went to that server";
}

TEST_F(PipeEnv, NoServerGives1044) {
    std::string path = ZOVPipeSocketPath();
    ASSERT_FALSE(path.empty());
    unlink(path.c_str());
    uint32_t got = 0;
    uint8_t* v = nullptr;
    EXPECT_EQ(ZOVOpenPipe("Quenvar", &got, &v), kZOVErrUnreachable);
}

TEST_F(PipeEnv, RendezvousFolderIsPrivate) {
    char tmpl[] = "/tmp/qvpipe-xdg.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("XDG_RUNTIME_DIR", tmpl, 1);
    std::string folder = ZOVPipeFolder();
    EXPECT_EQ(folder, std::string(tmpl) + "/zovpipe");
    struct stat st{};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A wider mode is narrowed; a symbolic link in its place is refused.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(ZOVPipeFolder(), folder);
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    rmdir(folder.c_str());
    ASSERT_EQ(symlink("/tmp", folder.c_str()), 0);
    EXPECT_EQ(ZOVPipeFolder(), "");
    unlink(folder.c_str());
    rmdir(tmpl);
    unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(PipeEnv, ClosePipeWithAnUnknownViewOnlyClearsThePointer) {
    uint8_t dummy[8];
    uint8_t* v = dummy;
    ZOVClosePipe(0, &v);
    EXPECT_EQ(v, nullptr);
}

// ---------------------------------------------------------------------------
// The in-process pipe: records move from one data link's transmit pool to the
// other's receive pool by reference.

TEST(MemPipe, RecordsMoveByReferenceAndFreeTheSendersSlots) {
    CDLPipe a, b;
    tCfgRec cfg{"QVPENCRYPT 0\n", nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(a.IDLink(nullptr, &cfg, 0), 0);
    ASSERT_EQ(b.IDLink(nullptr, &cfg, 0), 0);
    EXPECT_EQ(b.Idle(), 0) << "no peer yet: nothing to do";
    b.ConnectPipe(&a, 2500);
    EXPECT_EQ(b.GetServerVersion(), 2500);
    int freeAtStart = a.freeSlots;
    for (int i = 0; i < 3 * a.tx.n; ++i) {
        uint8_t rec[kZOVMaxRecord] = {};
        for (int j = 0; j < 40; ++j) rec[j] = static_cast<uint8_t>(i + j + 1);
        ASSERT_EQ(a.XmitPacket(100, 40, rec, nullptr, nullptr, 1, 0), 0) << i;
        int code = 0, isReply = 0;
        uint8_t got[kZOVMaxRecord] = {};
        ASSERT_EQ(b.RcvPacket(&code, got, &isReply), 0);
        ASSERT_EQ(code, 100) << i;
        EXPECT_EQ(0, std::memcmp(got + 2, rec + 2, 38)) << i;
        ASSERT_EQ(b.Idle(), 0);  // gives the slot back
    }
    EXPECT_EQ(a.freeSlots, freeAtStart);
}

}  // namespace
