// The local DDE channel: one server per service name, private socket files, and
// conversations that end on frames breaking the rules.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/dde.h"
#include "platform/eventloop.h"

namespace {

int gExecutes = 0;
HDDEDATA Server(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) {
    if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(1);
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
        name = DdeCreateStringHandleA(server, "QVTEST", CP_WINANSI);
        ASSERT_NE(DdeNameService(server, name, nullptr, DNS_REGISTER), nullptr);
        gExecutes = 0;
    }
    void TearDown() override { DdeUninitialize(server); }

    // A raw peer: sends bytes, serves the server, answers what came back (empty
    // when the server closed the conversation without a word).
    std::vector<BYTE> Raw(const std::vector<BYTE>& bytes) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::string path = QvDdeServicePath("QVTEST");
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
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
