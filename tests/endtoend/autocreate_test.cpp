// New objects created and opened at once over a real connection to the test
// peer: a mail text dropped on the application makes a new message (create,
// its reply, the first object data, the open), which is filled from the text
// once its data are complete.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/autocreate.h"
#include "client/clientobject.h"
#include "client/hostorder.h"
#include "client/mailto.h"
#include "client/openrequest.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "framework/windows/app.h"
#include "tests/client/mail_fakes.h"
#include "tests/endtoend/client_fixture.h"
#include "tqfile/cfile.h"

namespace {

using cliente2e::ClientPeerTest;

const std::string kLogin = "handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=5909\n";
const std::string kSettings = "USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n";

// A new message as the message window would make it, with an envelope and a
// body that log what they are given.
class NewMessageDouble : public CQVObject, public CAutoCreateHelper {
public:
    NewMessageDouble(CQVConnObject* conn, std::string text) : CQVObject(conn), body(&envelope.log), text_(std::move(text)) {
        sendError = SendObjCreate(4, 0, 0, nullptr, 0, nullptr, nullptr, 0, -1);
    }
    void HandleReply(int code, tReplyData* reply) override {
        replies.push_back(code);
        AutoCreateHandleReply(code, reply, GetCQVConnObj(), this, this);
    }
    void HandleObjData(tReplyData* reply) override {
        CQVObject::HandleObjData(reply);
        if (HostGet16(reply->bytes + 2) == 24 && !allSeen_) {
            allSeen_ = true;
            AllDataIn();
        }
    }
    void AllDataIn() override {
        ++allDataIn;
        HandleMailTo(text_.c_str(), &envelope, &body);
    }

    mailtest::FakeEnvelope envelope;
    mailtest::FakeBody body;
    std::vector<int> replies;
    int allDataIn = 0;
    int sendError = -1;

private:
    std::string text_;
    bool allSeen_ = false;
};

NewMessageDouble* gMade = nullptr;
CQVServObject* MakeMailTo(CQVConnObject* conn, const char* text, const tMailToOrigin&) {
    gMade = new NewMessageDouble(conn, text);
    return gMade;
}

class AutoCreatePeerTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        ClientObjectViews() = {};
        OpenRequestHooks() = {};
        ClearPostedCommands();
        app = new CQVApp;
        gApp = app;
        gQVApp = app;
        gpSettingsFile = NewDiskFile();
        // The double stands in for the message window's own maker, which the
        // program registers at start-up.
        static const bool registered = [] {
            ClientRegistries().mailTo = TRegistry<int, tMailToMaker>("mailto message");
            return ClientRegistries().mailTo.Register(0, MakeMailTo);
        }();
        (void)registered;
        gMade = nullptr;
    }
    void TearDown() override {
        delete gMade;
        delete conn;
        conn = nullptr;
        delete app;
        gApp = nullptr;
        gQVApp = nullptr;
        ClearPostedCommands();
        ClientPeerTest::TearDown();
    }
    CQVApp* app = nullptr;
};

TEST_F(AutoCreatePeerTest, ADroppedMailTextCreatesOpensAndFillsANewMessage) {
    StartPeer(kLogin +
              "expect 13\n"
              // The create reply: no error, the new item is row 7 of object 42.
              "send 141 0000002a00000007\n"
              "rows 42 1 from=7 type=4 status=0x8000\n"
              // The open of row 7 of object 42 (logged as it is read).
              "open-reply id=60 type=4\n"
              "end-of-data 60\n"
              // The new message closes as the connection goes.
              "expect 12 003c0000\n"
              "logoff\n");
    MakeConn(kSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();

    std::string text = "mailto:a@x,b@y?subject=Hi&body=Text&attach=/etc/passwd&deletefile=1";
    ASSERT_EQ(app->DropData(kDropURLText, text.data(), static_cast<long>(text.size()), 0, 0), 0);
    // The text waits for its command, as a drop inside a link callback must.
    EXPECT_EQ(gMade, nullptr);
    EXPECT_EQ(PostedCommandCount(), 1);
    ClearPostedCommands();
    EXPECT_EQ(app->DoCommand(kCmdNewMailTo), 1);
    ASSERT_NE(gMade, nullptr);
    EXPECT_EQ(gMade->sendError, 0);
    ASSERT_TRUE(Drive([&] { return gMade->allDataIn > 0; })) << peer.TranscriptText() << cliente2e::gOutput;
    EXPECT_EQ(gMade->replies, (std::vector<int>{13, 8, 7}));
    EXPECT_EQ(CountLines("open request 7 002a00070000"), 1) << peer.TranscriptText();
    EXPECT_EQ(gMade->fNewObjID, 42);
    EXPECT_EQ(gMade->fNewSubID, 7);
    EXPECT_EQ(gMade->GetObjID(), 60);
    EXPECT_EQ(conn->GetPendingCreation(), nullptr);
    const std::vector<std::string> expected = {"remove 9",      "name 9 [a@x]", "name 9 [b@y]",
                                               "text 7/0 [Hi]", "focus body",   "body [Text]"};
    EXPECT_EQ(gMade->envelope.log, expected);
    EXPECT_NE(cliente2e::gOutput.find("attach dropped"), std::string::npos) << cliente2e::gOutput;
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST_F(AutoCreatePeerTest, ARefusedCreateIsReportedAndGoesNoFurther) {
    StartPeer(kLogin + "expect 13\nsend 141 04b0\nlogoff\n");
    MakeConn(kSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    gMade = new NewMessageDouble(conn, "a@x");
    ASSERT_TRUE(Drive([&] { return gMade->fCreateFailed; })) << peer.TranscriptText();
    EXPECT_EQ(conn->reported, (std::vector<int32_t>{1200}));
    EXPECT_EQ(conn->GetPendingCreation(), nullptr);
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    EXPECT_EQ(gMade->replies, (std::vector<int>{13}));
    EXPECT_EQ(gMade->allDataIn, 0);
}

}  // namespace
