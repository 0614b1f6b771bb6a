// Ending a connection, headless: with transfers running the connection asks
// first (the transfers dialog) and ends when the user says so or when the
// last transfer is done, quitting the program then when quitting asked; the
// files left for viewing go with it. Which open connection a login or a URL
// may use: the same server and the same user (case aside), never another
// user's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/qvapp.h"
#include "client/xfersfinishdlg.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "tests/client/object_test_support.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/test_home.h"

namespace {

// Where the login reply holds the server's number.
constexpr int kServerNumberAt = 42;

// A connection logged in as far as these checks look: its state, server
// number, user and settings text.
class LoggedInConn : public CQVClientConnObj {
public:
    LoggedInConn(int32_t serverNumber, const char* user, const char* server = "srv") {
        SetSessionState(kStateLoggedIn);
        HostPut32(MutableLoginReply()->bytes + kServerNumberAt, serverNumber);
        // The settings text first: it sets the user ID it holds (none).
        UseSettingsText(("SERVER = \"" + std::string(server) + "\"\rCONNVIA = \"TCP-IP.ZOV\"\r").c_str());
        unsigned char id[16];
        CtoPstrncpy(id, user, 15);
        SetUserID(id);
    }
    ~LoggedInConn() override { SetSessionState(kStateNone); }
};

ConstStringPtr P(const char* text) {
    static unsigned char buf[4][256];
    static int next = 0;
    unsigned char* out = buf[next++ % 4];
    CtoPstrncpy(out, text, 255);
    return out;
}

TEST(ConnectionChoice, ADuplicateLoginIsTheSameServerAndTheSameUser) {
    struct Case {
        int32_t number;
        const char* user;
        bool duplicate;
    } cases[] = {{7, "ann", true}, {7, "ANN", true}, {7, "bob", false}, {8, "ann", false}};
    LoggedInConn first(7, "ann");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.number));
        LoggedInConn second(c.number, c.user);
        EXPECT_EQ(second.CheckForDuplicateConnObj(), c.duplicate ? &first : nullptr);
    }
}

TEST(ConnectionChoice, AURLUsesAnOpenConnectionOnlyForItsServerAndUser) {
    LoggedInConn conn(7, "ann", "harbour.example");
    struct Case {
        const char* server;
        int32_t number;
        const char* user;
        bool guest;
        bool used;
    } cases[] = {
        {"harbour.example", 0, "ann", false, true},
        {"HARBOUR.example", 0, "Ann", false, true},
        {"harbour.example", 0, "bob", false, false},
        {"harbour.example", 0, "", false, true},
        {"other.example", 0, "ann", false, false},
        {"x", 7, "ann", false, true},
        {"x", 8, "ann", false, false},
        {"harbour.example", 0, "ann", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.user);
        EXPECT_EQ(CQVApp::UseConnection(&conn, "Mailbox", c.number, c.server, c.guest, P(c.user)), c.used);
    }
}

class TransfersDialogTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        chain_ = std::make_unique<ProgramResourceChain>();
        ClearPostedCommands();
        app = new CQVApp;
        gQVApp = app;
    }
    void TearDown() override {
        // The application deletes the connections left.
        delete app;
        gQVApp = nullptr;
        ClearPostedCommands();
        chain_.reset();
        FrameworkTest::TearDown();
    }
    // The quit command is the only one these paths post.
    static bool QuitPosted() { return PostedCommandCount() > 0; }
    CQVApp* app = nullptr;
    // The program's forms (the transfers dialog's among them).
    std::unique_ptr<ProgramResourceChain> chain_;
};

TEST_F(TransfersDialogTest, QuittingWithATransferAsksAndTheLastTransferEndsIt) {
    auto* conn = new LoggedInConn(7, "ann");
    conn->IncrementTransfers();
    EXPECT_EQ(app->Disconnect(conn, 1, 0), 0);
    CXfersFinishDlg* dialog = conn->GetXfersDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(fwtest::TitleOf(dialog), "Transfers in Progress");
    EXPECT_FALSE(conn->IsMarkedForDeletion());
    EXPECT_TRUE(conn->QuitsAfterDisconnect());
    // Still running: nothing happens.
    conn->TransferFinished();
    EXPECT_EQ(conn->GetXfersDialog(), dialog);
    conn->DecrementTransfers();
    conn->TransferFinished();
    EXPECT_EQ(conn->GetXfersDialog(), nullptr);
    EXPECT_TRUE(conn->IsMarkedForDeletion());
    EXPECT_TRUE(QuitPosted());
    Drain();
}

TEST_F(TransfersDialogTest, DisconnectNowEndsAtOnceAndCancelStays) {
    for (long answer : {long{kCmdDialogOK}, long{kCmdDialogCancel}}) {
        SCOPED_TRACE(answer);
        ClearPostedCommands();
        auto* conn = new LoggedInConn(7, "ann");
        conn->IncrementTransfers();
        EXPECT_EQ(app->Disconnect(conn, 1, 0), 0);
        CXfersFinishDlg* dialog = conn->GetXfersDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->DoCommand(answer);
        Drain();
        EXPECT_EQ(conn->GetXfersDialog(), nullptr);
        const bool now = answer == kCmdDialogOK;
        EXPECT_EQ(conn->IsMarkedForDeletion(), now);
        EXPECT_EQ(QuitPosted(), now);
        EXPECT_FALSE(conn->QuitsAfterDisconnect());
        if (!now) {
            // Asked again, the dialog comes back; a second ask while it is
            // open ends the connection.
            EXPECT_EQ(app->Disconnect(conn, 0, 0), 0);
            EXPECT_NE(conn->GetXfersDialog(), nullptr);
            EXPECT_EQ(app->Disconnect(conn, 0, 0), 1);
            EXPECT_EQ(conn->GetXfersDialog(), nullptr);
            EXPECT_TRUE(conn->IsMarkedForDeletion());
        }
        Drain();
    }
}

TEST_F(TransfersDialogTest, WithoutTransfersTheConnectionEndsAndViewedFilesGo) {
    const std::string folder = qvtest::Home() + "/tmp/qvctemp";
    std::string made = qvtest::Home() + "/tmp";
    mkdir(made.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::ofstream(folder + "/viewed.txt") << "seen";
    chmod((folder + "/viewed.txt").c_str(), 0400);
    std::ofstream(folder + "/kept.bin") << "partial";
    auto* conn = new LoggedInConn(7, "ann");
    EXPECT_EQ(app->Disconnect(conn, 0, 0), 1);
    EXPECT_EQ(conn->GetXfersDialog(), nullptr);
    EXPECT_TRUE(conn->IsMarkedForDeletion());
    EXPECT_NE(access((folder + "/viewed.txt").c_str(), F_OK), 0);
    EXPECT_EQ(access((folder + "/kept.bin").c_str(), F_OK), 0);
    EXPECT_FALSE(QuitPosted());
}

}  // namespace
