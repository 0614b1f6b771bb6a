// The test peer serving a world, seen from a bare connection: a legacy login
// on an old server, the refusals of the world's rules, and error 1212 for
// every request the world does not serve, each in a reply of its own code.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "client/connobject.h"
#include "client/sendreply.h"
#include "link/transports/transports.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/endtoend/app_process.h"

namespace {

using namespace appe2e;

// Collects what reaches it as "code:error".
struct Endpoint : CQVSendReply {
    using CQVSendReply::CQVSendReply;
    void HandleReply(int code, tReplyData* reply) override { Note(code, reply); }
    void RequestFail(int code, tReplyData* reply) override { Note(code, reply); }
    void Note(int code, const tReplyData* reply) {
        int16_t error;
        std::memcpy(&error, reply->bytes, 2);
        answers.push_back(std::to_string(code) + ":" + std::to_string(error));
    }
    std::vector<std::string> answers;
};

class WorldLogin : public ::testing::Test {
protected:
    void SetUp() override {
        ZOVRegisterTransports();
        CQVConnObject::Initialize(10);
    }
    void TearDown() override {
        if (conn) conn->DeleteMe(&conn);
        CQVConnObject::ShutDown();
    }
    // Logs in to the world as the settings text says; the state reached.
    int Login(const std::string& world, const std::string& settings) {
        std::string why;
        EXPECT_TRUE(peer.Start(world, &why)) << why;
        conn = new CQVConnObject;
        conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { QvPollDescriptors(1); }, nullptr);
        std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        conn->UseConnectionText(8, text.c_str());
        conn->UseSettingsText(settings.c_str());
        conn->Connect(false);
        WaitUntil([&] {
            CQVConnObject::Idle(3);
            QvPollDescriptors(1);
            return conn->GetSessionState() == kStateLoggedIn || conn->GetSessionState() == kStateNone;
        });
        return conn->GetSessionState();
    }
    WorldPeer peer;
    CQVConnObject* conn = nullptr;
};

TEST_F(WorldLogin, AnOldServerTakesTheClearPasswordOfAUserAllowedIt) {
    ASSERT_EQ(Login("server version=5909 number=7 site=\"Old Site\"\nuser name=old password=Pw login=legacy\n",
                    "USERID \"old\"\nPASSWORD \"pw\"\nLEGACYLOGIN 1\n"),
              kStateLoggedIn)
        << peer.Text();
    EXPECT_NE(peer.Text().find("[1] login user=old method=0 password=sent"), std::string::npos) << peer.Text();
    // The login reply carries the world's server (the connection keeps it in
    // host order).
    const uint8_t* r = conn->GetLoginReplyPtr()->bytes;
    int32_t number = 0;
    std::memcpy(&number, r + 42, 4);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 47), r[46]), "Old Site");
}

TEST_F(WorldLogin, TheWorldsRulesRefuseLogins) {
    struct Case {
        const char* what;
        std::string world, settings;
    } cases[] = {
        {"unknown user", "user name=ann password=apple\n", "USERID \"bob\"\nPASSWORD \"apple\"\n"},
        {"wrong password", "user name=ann password=apple\n", "USERID \"ann\"\nPASSWORD \"pear\"\n"},
        {"challenge for a legacy-only user", "user name=ann password=apple login=legacy\n",
         "USERID \"ann\"\nPASSWORD \"apple\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Login("server version=5910\n" + c.world, c.settings), kStateNone);
        EXPECT_TRUE(peer.WaitFor("[1] login-reply user=")) << peer.Text();
        EXPECT_NE(peer.Text().find("error=1003"), std::string::npos) << peer.Text();
        conn->DeleteMe(&conn);
        peer.Stop();
        peer = WorldPeer();
    }
}

TEST_F(WorldLogin, RequestsTheWorldDoesNotServeFailWith1212InTheirOwnCode) {
    ASSERT_EQ(Login("server version=5910\nuser name=ann password=apple limit=900\n",
                    "USERID \"ann\"\nPASSWORD \"apple\"\n"),
              kStateLoggedIn)
        << peer.Text();
    // The session limit of the user travels at offset 14.
    const uint8_t* r = conn->GetLoginReplyPtr()->bytes;
    int32_t limit = 0;
    std::memcpy(&limit, r + 14, 4);
    EXPECT_EQ(limit, 900);
    Endpoint a(conn), b(conn);
    ASSERT_EQ(a.SendObjOpen(5, 0, 0), 0);
    ASSERT_EQ(b.SendObjOpen(6, 0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] {
        CQVConnObject::Idle(3);
        QvPollDescriptors(1);
        return a.answers.size() + b.answers.size() == 2;
    })) << peer.Text();
    EXPECT_EQ(a.answers, std::vector<std::string>{"7:1212"});
    EXPECT_EQ(b.answers, std::vector<std::string>{"7:1212"});
    EXPECT_EQ(Count(peer.Text(), "reply 7 error=1212"), 2u) << peer.Text();
}

// The processor time (user and system, ms) of the peer's process serving the
// connection: the one of the processes started for this transcript whose
// parent is one of them too. -1 when there is none.
long ConnectionProcessCpuMs(const std::string& transcript) {
    std::set<int> mine;
    std::map<int, int> parents;
    std::map<int, long> cpu;
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    while (dirent* e = readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        const std::string args((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        if (args.find(std::string("--transcript") + '\0' + transcript + '\0') == std::string::npos) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // Past the command's name in parentheses: state, parent, then the
        // user and system times as fields 14 and 15 of the whole line.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        std::vector<std::string> f;
        while (rest >> field) f.push_back(field);
        if (f.size() < 13) continue;
        mine.insert(pid);
        parents[pid] = std::atoi(f[1].c_str());
        cpu[pid] = (std::atol(f[11].c_str()) + std::atol(f[12].c_str())) * 1000 / sysconf(_SC_CLK_TCK);
    }
    closedir(proc);
    for (int pid : mine)
        if (mine.count(parents[pid])) return cpu[pid];
    return -1;
}

// A logged-in connection that sends nothing leaves the peer waiting for it,
// not spinning: a second of quiet costs its process a small part of a second.
TEST_F(WorldLogin, AQuietConnectionLeavesThePeerWaiting) {
    ASSERT_EQ(Login("server version=5910\nuser name=ann password=apple\n", "USERID \"ann\"\nPASSWORD \"apple\"\n"),
              kStateLoggedIn)
        << peer.Text();
    const long before = ConnectionProcessCpuMs(peer.Transcript());
    ASSERT_GE(before, 0) << "no process serves the connection";
    const auto start = std::chrono::steady_clock::now();
    WaitUntil([&] {
        CQVConnObject::Idle(3);
        QvPollDescriptors(1);
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(2);
    });
    const long used = ConnectionProcessCpuMs(peer.Transcript()) - before;
    EXPECT_LT(used, 400) << "ms of processor time in 2 s of quiet";
    EXPECT_EQ(conn->GetSessionState(), kStateLoggedIn);
}

}  // namespace
