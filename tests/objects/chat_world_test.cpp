// Two users in one chat of the test peer's world, each on a connection of its
// own (the world serves each in a process of its own): both join by the
// chat's name, a line one of them sends reaches both transcripts after the
// speaker's name, and the other's leaving shows in the first one's window and
// takes the name off its participant list.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <cstring>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "objects/chat.h"
#include "objects/chatrecords.h"
#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/eventloop.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"

namespace {

const char kWorld[] =
    "server version=5910\n"
    "user name=demo password=demo\n"
    "user name=ann password=apple\n"
    "row type=14 name=\"Lobby Chat\"\n";

class ChatWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZOVRegisterTCPPorts();
        CQVConnObject::Initialize(10);
        old_ = QvInstallDisplayDriver(&QvNullDisplayDriver());
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        std::string why;
        ASSERT_TRUE(peer.Start(kWorld, &why)) << why;
    }
    void TearDown() override {
        for (auto& c : chats) delete c;
        for (auto& c : conns) {
            c->Disconnect(false);
            delete c;
        }
        qvharness::CloseStage();
        QvInstallDisplayDriver(old_);
        peer.Stop();
    }

    bool Drive(const std::function<bool()>& done, int limitMs = 30000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            CQVConnObject::Idle(3);
            if (done()) return true;
            QvPollDescriptors(1);
        }
        return false;
    }

    // Logs in as the user and joins the chat by its name.
    CChat* Join(const std::string& user, const std::string& password) {
        auto* conn = new cliente2e::RecordingConn;
        conns.push_back(conn);
        conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { QvPollDescriptors(1); }, nullptr);
        const std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        EXPECT_EQ(conn->UseConnectionText(kPortTCPStream, text.c_str()), 0);
        EXPECT_EQ(conn->UseSettingsText(("USERID " + user + "\nPASSWORD " + password + "\n").c_str()), 0);
        EXPECT_EQ(conn->Connect(false), 0);
        if (!Drive([&] { return conn->GetSessionState() == kStateLoggedIn; })) return nullptr;
        auto* chat = new CChat(conn);
        chats.push_back(chat);
        uint8_t record[kObjOpenSpecialSize] = {};
        const std::string name = "Lobby Chat";
        record[chatrecords::kJoinName] = static_cast<uint8_t>(name.size());
        std::memcpy(record + chatrecords::kJoinName + 1, name.data(), name.size());
        EXPECT_EQ(chat->SendObjOpenSpecial(record), 0);
        if (!Drive([&] { return chat->GetTranscript() != nullptr; })) return nullptr;
        return chat;
    }

    appe2e::WorldPeer peer;
    std::vector<cliente2e::RecordingConn*> conns;
    std::vector<CChat*> chats;
    const QvDisplayDriver* old_ = nullptr;
    ProgramResourceChain resources_;
};

TEST_F(ChatWorldTest, TwoUsersSeeEachOthersArrivalLinesAndLeaving) {
    CChat* demo = Join("demo", "demo");
    ASSERT_NE(demo, nullptr) << peer.Text();
    ASSERT_TRUE(Drive([&] { return demo->TranscriptText() == "demo has joined the chat.\r"; }))
        << demo->TranscriptText() << peer.Text();
    CChat* ann = Join("ann", "apple");
    ASSERT_NE(ann, nullptr) << peer.Text();
    const std::string both = "demo has joined the chat.\rann has joined the chat.\r";
    // The newcomer sees who is there already, then its own arrival.
    ASSERT_TRUE(Drive([&] { return ann->TranscriptText() == "ann has joined the chat.\r"; }))
        << ann->TranscriptText() << peer.Text();
    EXPECT_EQ(ann->Participant(0), "demo");
    EXPECT_EQ(ann->Participant(1), "ann");
    ASSERT_TRUE(Drive([&] { return demo->TranscriptText() == both; })) << demo->TranscriptText();

    ASSERT_EQ(ann->GetForm()->SetText(kChatLineField, "hello demo", 10), 1);
    ann->DoCommand(kCmdChatSend);
    ASSERT_TRUE(Drive([&] { return demo->TranscriptText() == both + "ann: hello demo\r"; }))
        << demo->TranscriptText() << peer.Text();
    ASSERT_TRUE(Drive([&] { return ann->TranscriptText() == "ann has joined the chat.\rann: hello demo\r"; }))
        << ann->TranscriptText();
    EXPECT_NE(peer.Text().find("chat line obj="), std::string::npos) << peer.Text();

    // Ann logs off: demo's window says so and the list keeps only demo.
    conns[1]->Disconnect(false);
    ASSERT_TRUE(Drive([&] { return demo->TranscriptText() == both + "ann: hello demo\rann has left the chat.\r"; }))
        << demo->TranscriptText() << peer.Text();
    EXPECT_EQ(demo->Participant(0), "demo");
    EXPECT_EQ(demo->Participant(1), "");
}

}  // namespace
