// Two users in one chat of the test peer's world, each on a connection of its
// own (the world serves each in a process of its own): both join by the
// chat's name, a line one of them sends reaches both transcripts after the
// speaker's name, and the other's leaving shows in the first one's window and
// takes the name off its participant list. An invitation joins its chat by
// the chat's name through the client connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "objects/chatinvite.h"
#include "objects/extchat.h"
#include "platform/display_driver.h"
#include "tests/endtoend/app_process.h"
#include "tests/objects/chat_session.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"

namespace {

using chatsession::Drive;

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

    // Logs in as the user and joins the chat by its name.
    CChat* Join(const std::string& user, const std::string& password) {
        cliente2e::RecordingConn* conn = chatsession::LogIn(peer.Port(), user, password);
        if (!conn) return nullptr;
        conns.push_back(conn);
        CChat* chat = chatsession::JoinByName(conn, "Lobby Chat");
        if (chat) chats.push_back(chat);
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

// The program's connection, which makes the objects its opens answer.
class ClientConn : public CQVClientConnObj {
public:
    ~ClientConn() override { Close(); }
    void ConnectingState(int, int, int, int, const char*) override {}
};

// Logs the program's connection in as ann.
void LogInAsAnn(ClientConn* conn, appe2e::WorldPeer& peer) {
    conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { QvPollDescriptors(1); }, nullptr);
    const std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
    ASSERT_EQ(conn->UseConnectionText(kPortTCPStream, text.c_str()), 0);
    ASSERT_EQ(conn->UseSettingsText("USERID ann\nPASSWORD apple\n"), 0);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(Drive([&] { return peer.Text().find("desktop obj=") != std::string::npos; })) << peer.Text();
}

TEST_F(ChatWorldTest, JoiningFromAnInvitationOpensTheChatByItsName) {
    auto conn = std::make_unique<ClientConn>();
    LogInAsAnn(conn.get(), peer);

    // The invitation as the server would open it, with its data; the
    // connection's idle pass deletes it once it is done.
    auto& invite = *new CInviteChat(conn.get());
    tReplyData reply{};
    reply.bytes[2] = chatrecords::kInvitationObjectType;
    std::memcpy(reply.bytes + 4, "\x2A\x00", 2);
    ASSERT_EQ(invite.RequestMatch(7, &reply, nullptr), 0);
    tReplyData data{};
    const int16_t id = 42, type = chatrecords::kInvitationType;
    std::memcpy(data.bytes, &id, 2);
    std::memcpy(data.bytes + 2, &type, 2);
    data.bytes[chatrecords::kInvitationChatName] = 10;
    std::memcpy(data.bytes + chatrecords::kInvitationChatName + 1, "Lobby Chat", 10);
    data.bytes[chatrecords::kInvitationUser] = 4;
    std::memcpy(data.bytes + chatrecords::kInvitationUser + 1, "demo", 4);
    EXPECT_EQ(invite.DoCommand(kCmdJoinChat), 1) << "before its data the join is ignored";
    EXPECT_EQ(peer.Text().find("request 63 join"), std::string::npos);
    invite.HandleObjData(&data);
    EXPECT_EQ(invite.DoCommand(kCmdJoinChat), 1);
    EXPECT_TRUE(invite.GetIdleDelete()) << "the invitation goes once the chat is joined";
    ASSERT_TRUE(Drive([&] { return peer.Text().find("joined by ann") != std::string::npos; })) << peer.Text();
    EXPECT_NE(peer.Text().find("request 63 join \"Lobby Chat\""), std::string::npos) << peer.Text();
    conn->Disconnect(false);
}

TEST_F(ChatWorldTest, AParticipantsResumeOrCalendarIsAskedForWithTheChatAndTheLine) {
    CChat* demo = Join("demo", "demo");
    ASSERT_NE(demo, nullptr) << peer.Text();
    auto conn = std::make_unique<ClientConn>();
    LogInAsAnn(conn.get(), peer);
    // Goes before the connection does.
    std::unique_ptr<CChat> owned(chatsession::JoinByName(conn.get(), "Lobby Chat"));
    CChat* ann = owned.get();
    ASSERT_NE(ann, nullptr) << peer.Text();
    ASSERT_TRUE(Drive([&] { return ann->Participant(1) == "ann"; })) << peer.Text();
    const int16_t id = ann->GetObjID();
    CChatForm* form = ann->GetForm();
    // What to show: the résumé (3), the calendar (9) or, for a double click
    // on the line, the plain résumé (0).
    struct Ask {
        const char* what;
        int16_t line;
        long command;  // 0: a double click on the line
        int kind;
    } const asks[] = {
        {"Résumé on demo", 0, kCmdChatResume, 3},
        {"Open User Calendar on ann", 1, kCmdChatCalendar, 9},
        {"a double click on demo", 0, 0, 0},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.what);
        CBox* row = form->GetBoxPtr(kChatPeopleField, a.line);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(ann->ParticipantLine(row), a.line);
        form->SelectField(row);
        if (a.command)
            EXPECT_EQ(ann->DoCommand(a.command), 1);
        else
            EXPECT_EQ(form->DblClick(TQPoint{0, 0}, row), 1);
        const std::string asked = "resume obj=" + std::to_string(id) + " sub=" + std::to_string(a.line) +
                                  " kind=" + std::to_string(a.kind);
        EXPECT_TRUE(Drive([&] { return peer.Text().find(asked) != std::string::npos; })) << asked << peer.Text();
    }
    // The line field is no participant line: nothing is asked for.
    form->SelectField(kChatLineField);
    ann->DoCommand(kCmdChatResume);
    Drive([] { return false; }, 500);
    EXPECT_EQ(appe2e::Count(peer.Text(), "resume obj="), 3u) << peer.Text();
    conn->Disconnect(false);
}

TEST_F(ChatWorldTest, AnExtensionChatAsksForTheResumeItsExtensionNames) {
    auto conn = std::make_unique<ClientConn>();
    LogInAsAnn(conn.get(), peer);
    auto chat = std::make_unique<CCXChat>(conn.get());
    // A name without characters asks for nothing; a name asks for what the
    // value says (here the calendar), the chat marked as asking.
    chat->DoResume(reinterpret_cast<const unsigned char*>("\0"), 3);
    chat->DoResume(reinterpret_cast<const unsigned char*>("\4demo"), 9);
    EXPECT_NE(chat->GetOwnItem().Status() & 0x20, 0);
    ASSERT_TRUE(Drive([&] { return peer.Text().find("resume obj=") != std::string::npos; })) << peer.Text();
    Drive([] { return false; }, 300);
    EXPECT_EQ(appe2e::Count(peer.Text(), "resume obj="), 1u) << peer.Text();
    const std::string asked = "resume obj=" + std::to_string(chat->GetObjID()) + " sub=-1 kind=9";
    EXPECT_NE(peer.Text().find(asked), std::string::npos) << asked << peer.Text();
    chat.reset();
    conn->Disconnect(false);
}

}  // namespace
