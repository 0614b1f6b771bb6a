// The local DDE channel: one server per service name, private socket files, and
// conversations that end on frames breaking the rules.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/dde.h"
#include "platform/eventloop.h"

namespace {

int gExecutes = 0;
DWORD gServer = 0;
constexpr DWORD kRequestAnswerSize = 4000;  // what a request is answered with
HDDEDATA Server(UINT type, UINT, HCONV, HSZ, HSZ item, HDDEDATA, uintptr_t, uintptr_t) {
    if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(1);
    if (type == XTYP_REQUEST) {
        std::vector<BYTE> bytes(kRequestAnswerSize, 'a');
        return DdeCreateDataHandle(gServer, bytes.data(), kRequestAnswerSize, 0, item, CF_TEXT, 0);
    }
    if (type == XTYP_EXECUTE) {
        ++gExecutes;
        return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(DDE_FACK));
    }
    return nullptr;
}

class Dde : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DdeInitializeA(&server, Server, APPCLASS_STANDARD, 0), DMLERR_NO_ERROR);
        gServer = server;
        name = DdeCreateStringHandleA(server, "QVTEST", CP_WINANSI);
        ASSERT_NE(DdeNameService(server, name, nullptr, DNS_REGISTER), nullptr);
        gExecutes = 0;
    }
    void TearDown() override { DdeUninitialize(server); }

    // A raw peer's socket, connected to the service.
    static int RawConnect(int fd = -1) {
        if (fd < 0) fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::string path = QvDdeServicePath("QVTEST");
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }

    // A raw peer: sends bytes, serves the server, answers what came back (empty
    // when the server closed the conversation without a word).
    std::vector<BYTE> Raw(const std::vector<BYTE>& bytes) {
        int fd = RawConnect();
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        for (int i = 0; i < 6; ++i) QvPollDescriptors(20);
        std::vector<BYTE> got(64);
        ssize_t n = recv(fd, got.data(), got.size(), MSG_DONTWAIT);
        got.resize(n > 0 ? static_cast<size_t>(n) : 0);
        close(fd);
        QvPollDescriptors(0);
        return got;
    }

    DWORD server = 0;
    HSZ name = nullptr;
};

TEST_F(Dde, OneServerPerNameInAPrivateSocket) {
    struct stat st{};
    ASSERT_EQ(lstat(QvDdeServicePath("QVTEST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
    DWORD other = 0;
    DdeInitializeA(&other, Server, APPCLASS_STANDARD, 0);
    EXPECT_EQ(DdeNameService(other, DdeCreateStringHandleA(other, "QVTEST", CP_WINANSI), nullptr, DNS_REGISTER), nullptr);
    // Names that could leave the folder are refused.
    EXPECT_EQ(DdeNameService(other, DdeCreateStringHandleA(other, "../x", CP_WINANSI), nullptr, DNS_REGISTER), nullptr);
    DdeUninitialize(other);
    // The first server still answers; once it stops, the name is free again.
    DWORD client = 0;
    DdeInitializeA(&client, nullptr, APPCMD_CLIENTONLY, 0);
    HCONV conv = DdeConnect(client, DdeCreateStringHandleA(client, "qvtest", CP_WINANSI),
                            DdeCreateStringHandleA(client, "any", CP_WINANSI), nullptr);
    ASSERT_NE(conv, nullptr);
    BYTE data[] = "x";
    DWORD flags = 0;
    EXPECT_NE(DdeClientTransaction(data, 2, conv, nullptr, CF_TEXT, XTYP_EXECUTE, 1000, &flags), nullptr);
    EXPECT_EQ(flags, DDE_FACK);
    EXPECT_EQ(gExecutes, 1);
    DdeUninitialize(client);
    DdeNameService(server, name, nullptr, DNS_UNREGISTER);
    EXPECT_NE(lstat(QvDdeServicePath("QVTEST").c_str(), &st), 0);
    EXPECT_NE(DdeNameService(server, name, nullptr, DNS_REGISTER), nullptr);
}

TEST_F(Dde, FramesBreakingTheRulesEndTheConversation) {
    std::vector<BYTE> connect = {14, 0, 0, 0, 1, 6, 0, 'Q', 'V', 'T', 'E', 'S', 'T', 3, 0, 't', 'o', 'p'};
    EXPECT_EQ(Raw(connect), (std::vector<BYTE>{2, 0, 0, 0, 0x81, 1}));
    // An execute before any connect, a frame longer than the limit, a length that
    // runs past the frame: closed, nothing executed.
    std::vector<BYTE> early = {7, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0};
    EXPECT_TRUE(Raw(early).empty());
    std::vector<BYTE> huge = {0xFF, 0xFF, 0, 0, 1};
    EXPECT_TRUE(Raw(huge).empty());
    std::vector<BYTE> overrun = connect;
    overrun.insert(overrun.end(), {7, 0, 0, 0, 3, 1, 0, 0x10, 0, 0, 0});
    EXPECT_EQ(Raw(overrun), (std::vector<BYTE>{2, 0, 0, 0, 0x81, 1}));
    EXPECT_EQ(gExecutes, 0);
    // A well-formed execute after a connect is served.
    std::vector<BYTE> good = connect;
    good.insert(good.end(), {8, 0, 0, 0, 3, 1, 0, 1, 0, 0, 0, 'x'});
    EXPECT_EQ(Raw(good), (std::vector<BYTE>{2, 0, 0, 0, 0x81, 1, 5, 0, 0, 0, 0x83, 0x00, 0x80, 0, 0}));
    EXPECT_EQ(gExecutes, 1);
}

// Another user's program: it cannot reach the service's socket, and were the
// socket and its folder open to everybody, its conversation would be closed
// without a word before anything is served.
TEST_F(Dde, AnotherUsersProgramIsNeverServed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
    const std::string path = QvDdeServicePath("QVTEST");
    const std::string folder = std::filesystem::path(path).parent_path();
    // The child runs as "nobody", connects, sends a connect and an execute and
    // answers (its exit status) how many bytes came back, or 255 when it could
    // not connect.
    auto asNobody = [&]() -> int {
        const pid_t child = fork();
        if (child == 0) {
            if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(254);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(255);
            std::vector<BYTE> frames = {14, 0, 0, 0, 1, 6, 0, 'Q', 'V', 'T', 'E', 'S', 'T', 3, 0, 't', 'o', 'p',
                                        8,  0, 0, 0, 3, 1, 0, 1,   0,   0,   0,   'x'};
            send(fd, frames.data(), frames.size(), MSG_NOSIGNAL);
            timeval wait{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            BYTE got[64];
            const ssize_t n = recv(fd, got, sizeof got, 0);
            _exit(n > 0 ? static_cast<int>(n) : 0);
        }
        int status = -1;
        for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i) QvPollDescriptors(10);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(asNobody(), 255);
    struct stat folderMode{}, socketMode{};
    ASSERT_EQ(stat(folder.c_str(), &folderMode), 0);
    ASSERT_EQ(stat(path.c_str(), &socketMode), 0);
    // Every folder above, too, is opened for the test.
    std::vector<std::pair<std::string, mode_t>> opened;
    for (std::filesystem::path p = folder; p != p.root_path(); p = p.parent_path()) {
        struct stat st{};
        if (stat(p.c_str(), &st) == 0 && (st.st_mode & 0001) == 0) {
            opened.push_back({p.string(), st.st_mode & 07777});
            chmod(p.c_str(), (st.st_mode & 07777) | 0111);
        }
    }
    chmod(path.c_str(), 0666);
    EXPECT_EQ(asNobody(), 0);
    for (const auto& [p, mode] : opened) chmod(p.c_str(), mode);
    chmod(path.c_str(), socketMode.st_mode & 07777);
    EXPECT_EQ(gExecutes, 0);
}

const std::vector<BYTE> kConnectFrame = {14, 0, 0, 0, 1, 6, 0, 'Q', 'V', 'T', 'E', 'S', 'T', 3, 0, 't', 'o', 'p'};
const std::vector<BYTE> kConnectAnswer = {2, 0, 0, 0, 0x81, 1};

// A peer that sends many requests and reads none of the answers fills its
// socket: the server keeps the rest of its answers for later and goes on
// serving everyone else at once; the slow peer loses nothing.
TEST_F(Dde, APeerThatNeverReadsHoldsUpNobody) {
    DWORD client = 0;
    DdeInitializeA(&client, nullptr, APPCMD_CLIENTONLY, 0);
    HCONV conv = DdeConnect(client, DdeCreateStringHandleA(client, "QVTEST", CP_WINANSI),
                            DdeCreateStringHandleA(client, "any", CP_WINANSI), nullptr);
    ASSERT_NE(conv, nullptr);

    constexpr int kRequests = 200;  // 800 KB of answers: more than a socket holds
    std::vector<BYTE> flood = kConnectFrame;
    for (int i = 0; i < kRequests; ++i) flood.insert(flood.end(), {6, 0, 0, 0, 2, 1, 0, 1, 0, 'i'});
    int slow = RawConnect();
    ASSERT_EQ(send(slow, flood.data(), flood.size(), MSG_NOSIGNAL), static_cast<ssize_t>(flood.size()));

    // Served while the slow peer's answers wait: well within its time-out.
    for (int round = 0; round < 3; ++round) {
        BYTE data[] = "x";
        DWORD flags = 0;
        EXPECT_NE(DdeClientTransaction(data, 2, conv, nullptr, CF_TEXT, XTYP_EXECUTE, 1000, &flags), nullptr) << round;
        EXPECT_EQ(flags, DDE_FACK);
    }
    DdeUninitialize(client);

    // The slow peer reads at last, and gets every answer.
    const size_t answer = 4 + 8 + kRequestAnswerSize;
    const size_t expected = kConnectAnswer.size() + kRequests * answer;
    std::vector<BYTE> got;
    for (int round = 0; round < 2000 && got.size() < expected; ++round) {
        QvPollDescriptors(0);
        BYTE buf[65536];
        ssize_t n = recv(slow, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) break;  // closed by the server
        if (n > 0) got.insert(got.end(), buf, buf + n);
        else QvPollDescriptors(5);
    }
    close(slow);
    ASSERT_EQ(got.size(), expected);
    EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 6), kConnectAnswer);
    const std::vector<BYTE> head = {static_cast<BYTE>((8 + kRequestAnswerSize) & 0xFF),
                                    static_cast<BYTE>((8 + kRequestAnswerSize) >> 8), 0, 0, 0x82, 1, 1, 0};
    for (int i = 0; i < kRequests; ++i) {
        auto at = got.begin() + 6 + static_cast<long>(i * answer);
        ASSERT_EQ(std::vector<BYTE>(at, at + 8), head) << i;
    }
}

// With no descriptor left, a waiting connection cannot be taken: the listener
// rests instead of waking the loop again and again, and takes the connection
// once descriptors are free.
TEST_F(Dde, AtTheDescriptorLimitTheListenerRestsAndThenServes) {
    int peer = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(peer, 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(e.path().filename().c_str()));
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(highest + 8);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd; (fd = dup(0)) >= 0;) held.push_back(fd);
    ASSERT_EQ(errno, EMFILE);

    RawConnect(peer);
    ASSERT_EQ(send(peer, kConnectFrame.data(), kConnectFrame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(kConnectFrame.size()));
    int woken = 0;
    for (int i = 0; i < 50; ++i) woken += QvPollDescriptors(0);
    EXPECT_LE(woken, 1);  // the one that found no descriptor, then rest

    for (int fd : held) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<BYTE> got(16);
    ssize_t n = -1;
    for (int i = 0; i < 100 && n <= 0; ++i) {
        QvPollDescriptors(20);
        n = recv(peer, got.data(), got.size(), MSG_DONTWAIT);
    }
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(got, kConnectAnswer);
    close(peer);
}

TEST_F(Dde, StringHandlesAndData) {
    HSZ a = DdeCreateStringHandleA(server, "WWW_OpenURL", CP_WINANSI);
    HSZ b = DdeCreateStringHandleA(server, "www_openurl", CP_WINANSI);
    EXPECT_EQ(DdeCmpStringHandles(a, b), 0);
    char buf[6];
    EXPECT_EQ(DdeQueryStringA(server, a, buf, sizeof buf, CP_WINANSI), 5u);
    EXPECT_STREQ(buf, "WWW_O");
    EXPECT_EQ(DdeQueryStringA(server, a, nullptr, 0, CP_WINANSI), 11u);
    const BYTE one[4] = {1, 0, 0, 0};
    HDDEDATA d = DdeCreateDataHandle(server, one, 4, 0, a, CF_TEXT, 0);
    EXPECT_EQ(DdeGetData(d, nullptr, 0, 0), 4u);
    BYTE got[8] = {};
    EXPECT_EQ(DdeGetData(d, got, 2, 1), 2u);
    EXPECT_EQ(got[0], 0);
    EXPECT_TRUE(DdeFreeDataHandle(d));
    EXPECT_FALSE(DdeFreeDataHandle(d));
    EXPECT_EQ(DdeCreateStringHandleA(server, std::string(256, 'x').c_str(), CP_WINANSI), nullptr);
}

}  // namespace
