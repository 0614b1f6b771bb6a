// The connection's own commands against the test server, with the program in
// this process: the administration menu of an administrator and its server
// controls (asked first; nothing sent without "Continue"), the typed folders
// of new servers, and the user's preference edits going back to the server.
#include <string>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/protocol_shapes.h"
#include "client/registries.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "framework/forms/propeditor.h"
#include "framework/windows/prefs.h"
#include "objects/propeditform.h"
#include "tests/endtoend/home_session.h"
#include "tests/support/scripted_display.h"

namespace {

using namespace appe2e;

bool ConnOnMenuBar(long command) {
    HMENU sub = nullptr;
    return gMenuBar && LocateCommand(gMenuBar->GetMenuHandle(), static_cast<int32_t>(command), &sub) >= 0;
}

struct Logged {
    HomeSession session;
    CQVClientConnObj* conn = nullptr;

    // `document`: the home document's text in place of the usual one.
    void Start(const std::string& world, const std::string& document = "") {
        std::string why;
        ASSERT_TRUE(session.Start(world, &why, [&] {
            if (!document.empty()) session.home.WriteDoc("home.qv", document);
        })) << why;
        ASSERT_TRUE(session.PassUntil([&] { return (conn = LoggedInClient()) != nullptr; })) << session.peer.Text();
    }
    bool Saw(const std::string& line) {
        return session.PassUntil([&] { return session.peer.Text().find(line) != std::string::npos; }, 15000);
    }
    bool Has(const std::string& line) const { return session.peer.Text().find(line) != std::string::npos; }
};

TEST(ConnCommands, AnAdministratorsServerControlsAreAskedFirstAndTheTypedFoldersOpenByTheirIds) {
    Logged l;
    ASSERT_NO_FATAL_FAILURE(l.Start("server version=5910\nuser name=demo password=Secret desktop=321 privileges=0x80\n"));
    EXPECT_GT(gMenuBar->GetAddedMenuPosition(), 0);
    for (long c : {200L, 207L, 213L, 214L, 215L, 216L, 217L, 220L, 223L, 224L}) EXPECT_TRUE(ConnOnMenuBar(c)) << c;

    // Nobody answers: the question is closed as Cancel and nothing goes out.
    // "Continue" sends the control code of the command; a command of the
    // range without a code asks and sends nothing.
    TQClearRecordedDialogs();
    TQScriptDialogAnswers({{2}});
    EXPECT_EQ(l.session.app->DoCommand(215), 1);
    TQScriptDialogAnswers({{1001}, {1001}, {1001}});
    EXPECT_EQ(l.session.app->DoCommand(218), 1);
    EXPECT_EQ(l.session.app->DoCommand(214), 1);
    EXPECT_EQ(l.session.app->DoCommand(224), 1);
    const std::vector<TQRecordedDialog> asked = TQRecordedDialogs();
    ASSERT_EQ(asked.size(), 4u);
    for (const TQRecordedDialog& d : asked) EXPECT_EQ(d.title, "Administration Confirm Action");
    EXPECT_TRUE(l.Saw("control code=12 ")) << l.session.peer.Text();
    const std::string text = l.session.peer.Text();
    EXPECT_EQ(Count(text, "control code="), 2u) << text;
    EXPECT_LT(text.find("control code=1 "), text.find("control code=12 ")) << text;

    // The address book is object 1, sub id 7; the mailbox 1, 1.
    EXPECT_EQ(l.session.app->DoCommand(338), 1);
    EXPECT_TRUE(l.Saw("request 63 obj=1 sub=7")) << l.session.peer.Text();
    EXPECT_EQ(l.session.app->DoCommand(347), 1);
    EXPECT_TRUE(l.Saw("request 63 obj=1 sub=1")) << l.session.peer.Text();

    // A message to every user: the line typed goes as request 39, cut to 100
    // characters; cancelled or left empty, nothing goes.
    const std::string longLine = "Lunch is served at noon. " + std::string(90, 'x');
    TQClearRecordedDialogs();
    TQScriptDialogAnswers({{1002, {{1007, "never sent"}}}, {1001, {{1007, ""}}}, {1001, {{1007, longLine}}}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l.session.app->DoCommand(208), 1);
    EXPECT_TRUE(l.Saw("broadcast text=" + longLine.substr(0, 100) + "\n")) << l.session.peer.Text();
    ASSERT_EQ(TQRecordedDialogs().size(), 3u);
    EXPECT_EQ(TQRecordedDialogs()[0].title, "Broadcast");
    EXPECT_EQ(Count(l.session.peer.Text(), "broadcast text="), 1u) << l.session.peer.Text();

    // Online help opens on this connection: a form's own page for About this
    // Window, the administrators' contents otherwise.
    EXPECT_TRUE(l.conn->DoOnlineHelp(278, 5120));
    EXPECT_TRUE(l.Saw(" 1003=EN 1003=OnlineHelp 1003=form 1003=5120\n")) << l.session.peer.Text();
    EXPECT_TRUE(l.conn->DoOnlineHelp(252, 5120));
    EXPECT_TRUE(l.Saw(" 1003=EN 1003=OnlineHelp 1003=A0\n")) << l.session.peer.Text();
    EXPECT_TRUE(l.session.End()) << l.session.peer.Text();
    EXPECT_EQ(l.session.peer.Stop(), 0);
}

TEST(ConnCommands, AUserOfAnOldServerHasNeitherTheAdministrationMenuNorTypedFolders) {
    Logged l;
    // A server this old takes the password itself, which the document allows.
    ASSERT_NO_FATAL_FAILURE(l.Start("server version=5349\nuser name=demo password=Secret desktop=321\n",
                                    "AUTOLOGIN = 1\rUSERID = \"demo\"\rPASSWORD = \"Secret\"\rLEGACYLOGIN = 1\r"
                                    "SERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r"));
    EXPECT_EQ(gMenuBar->GetAddedMenuPosition(), 0);
    EXPECT_FALSE(ConnOnMenuBar(213));
    // The mailbox goes out after the address book would have: once it is
    // seen, the address book was never asked for.
    EXPECT_EQ(l.session.app->DoCommand(338), 1);
    EXPECT_EQ(l.session.app->DoCommand(347), 1);
    EXPECT_TRUE(l.Saw("request 63 obj=1 sub=1")) << l.session.peer.Text();
    EXPECT_FALSE(l.Has("sub=7"));
    EXPECT_TRUE(l.session.End()) << l.session.peer.Text();
    EXPECT_EQ(l.session.peer.Stop(), 0);
}

// Edited preferences go back through the open preferences object: flags
// 1100-1105 as 16-bit values of type 6 (1103 also sets bit 0x80 of the login
// reply's flags word), other numbers as type 14, texts as type 0; local
// preferences (from 10000) stay on this machine.
TEST(ConnCommands, EditedPreferencesGoBackToTheServerByTheirKinds) {
    Logged l;
    ASSERT_NO_FATAL_FAILURE(l.Start("server version=5910\nuser name=demo password=Secret desktop=321\n"));
    l.conn->EditPrefs(149);
    ASSERT_TRUE(l.session.PassUntil([&] { return gpPrefDlg != nullptr; }, 15000)) << l.session.peer.Text();
    CGlobalPrefs* prefs = l.conn->GetConnPrefs();
    ASSERT_NE(prefs, nullptr);
    const uint8_t* flags = l.conn->GetLoginReplyPtr()->bytes + kLoginReplyFlags;
    EXPECT_EQ(flags[0] & 0x80, 0);

    prefs->SetLong(1103, 0, 1);
    EXPECT_TRUE(l.Saw("pref-edit obj=40 id=1103 type=6 value=0001")) << l.session.peer.Text();
    EXPECT_EQ(flags[0] & 0x80, 0x80);
    prefs->SetLong(1103, 0, 0);
    EXPECT_TRUE(l.Saw("pref-edit obj=40 id=1103 type=6 value=0000")) << l.session.peer.Text();
    EXPECT_EQ(flags[0] & 0x80, 0);

    prefs->SetLong(1150, 0, 70000);
    EXPECT_TRUE(l.Saw("pref-edit obj=40 id=1150 type=14 value=00011170")) << l.session.peer.Text();
    prefs->SetString(1106, 0, "rules", 5);
    EXPECT_TRUE(l.Saw("pref-edit obj=40 id=1106 type=0 value=0572756c6573")) << l.session.peer.Text();

    CGlobalPrefs* local = TQGetLocalPrefs();
    ASSERT_NE(local, nullptr);
    prefs->SetLong(10001, 0, 0);
    int32_t value = -1;
    EXPECT_EQ(local->GetLong(10001, 0, &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Count(l.session.peer.Text(), "id=10001"), 0u);

    // Reset to Default, then Apply: the server hears of the reset (request 11,
    // kind 20) before anything else; OK closes the form with its changes,
    // so the object is not closed as cancelled.
    auto* form = dynamic_cast<CQVCPropEditForm*>(gpPrefDlg->GetForm());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ClosesAsCancelled());
    form->DoCommand(105);
    EXPECT_TRUE(form->ResetRequested());
    form->DoCommand(99);
    EXPECT_TRUE(l.Saw("clear layout obj=40 00280014" "00000000" "ffff")) << l.session.peer.Text();
    EXPECT_FALSE(form->ResetRequested());
    EXPECT_FALSE(form->ClosesAsCancelled());
    gpPrefDlg->DoCommand(100);
    EXPECT_TRUE(l.session.PassUntil([] { return gpPrefDlg == nullptr; }, 15000));
    EXPECT_EQ(Count(l.session.peer.Text(), "clear layout"), 1u);

    // Opened again and cancelled: the object is closed on the server.
    l.conn->EditPrefs(149);
    ASSERT_TRUE(l.session.PassUntil([&] { return gpPrefDlg != nullptr; }, 15000)) << l.session.peer.Text();
    gpPrefDlg->DoCommand(101);
    EXPECT_TRUE(l.Saw("close obj=40")) << l.session.peer.Text();
    EXPECT_EQ(Count(l.session.peer.Text(), "clear layout"), 1u);
    EXPECT_TRUE(l.session.End()) << l.session.peer.Text();
    EXPECT_EQ(l.session.peer.Stop(), 0);
}

// OK on the preferences sends a preference the server holds only when the
// user changed it: untouched, none of them goes; after one field is edited,
// that one alone (as the server's recorded requests show).
TEST(ConnCommands, PreferencesOkSendsOnlyTheHeldPreferencesTheUserChanged) {
    Logged l;
    ASSERT_NO_FATAL_FAILURE(l.Start("server version=5910\nuser name=demo password=Secret desktop=321\n"
                                    "pref id=1152 value=32400\npref id=1153 value=5\npref id=5510 value=20\n"
                                    "pref id=1106 text=rules\n"));
    const auto sent = [&](const char* id) { return Count(l.session.peer.Text(), std::string("pref-edit obj=40 id=") + id + " "); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "one field edited" : "untouched");
        l.conn->EditPrefs(149);
        ASSERT_TRUE(l.session.PassUntil([&] { return gpPrefDlg != nullptr; }, 15000)) << l.session.peer.Text();
        CForm* form = gpPrefDlg->GetForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->GetLong(1153), 5) << "the form shows what the server holds";
        if (round == 1) {
            ASSERT_TRUE(form->SetLong(1153, 6));
            form->SetDirtyFlag(1);
        }
        gpPrefDlg->DoCommand(100);
        ASSERT_TRUE(l.session.PassUntil([] { return gpPrefDlg == nullptr; }, 15000));
        if (round == 1) ASSERT_TRUE(l.Saw("pref-edit obj=40 id=1153 ")) << l.session.peer.Text();
        EXPECT_EQ(sent("1152"), 0u) << l.session.peer.Text();
        EXPECT_EQ(sent("1153"), size_t(round)) << l.session.peer.Text();
        EXPECT_EQ(sent("5510"), 0u) << l.session.peer.Text();
        EXPECT_EQ(sent("1106"), 0u) << l.session.peer.Text();
    }
    EXPECT_TRUE(l.session.End()) << l.session.peer.Text();
    EXPECT_EQ(l.session.peer.Stop(), 0);
}

// What a user sets in the preferences stays on the server: the program
// started again against it shows the value set, not the server's first one.
TEST(ConnCommands, PreferencesSetAreShownAgainAfterARestart) {
    Logged l;
    ASSERT_NO_FATAL_FAILURE(l.Start("server version=5910\nuser name=demo password=Secret desktop=321\n"
                                    "pref id=1153 value=5\n"));
    // The value the preferences form shows when opened, closed again with OK
    // after `change` (when given) set field 1153.
    const auto shown = [&](int change) {
        l.conn->EditPrefs(149);
        if (!l.session.PassUntil([&] { return gpPrefDlg != nullptr; }, 15000)) return -1L;
        CForm* form = gpPrefDlg->GetForm();
        if (!form) return -1L;
        const long value = form->GetLong(1153);
        if (change >= 0) {
            form->SetLong(1153, change);
            form->SetDirtyFlag(1);
        }
        gpPrefDlg->DoCommand(100);
        if (!l.session.PassUntil([] { return gpPrefDlg == nullptr; }, 15000)) return -1L;
        return value;
    };
    // Started again against the same server: the second session logs in.
    const auto restart = [&](int session) {
        if (!l.session.End()) return false;
        QvClockUseFake(true);
        l.session.app = appstage::NewApp();
        if (l.session.app->IQVApp("") != 0) return false;
        l.session.app->DoCommand(kCmdConnectToHome);
        l.conn = nullptr;
        return l.session.PassUntil([&] { return (l.conn = LoggedInClient()) != nullptr; }) &&
               l.Saw("[" + std::to_string(session) + "] ");
    };
    EXPECT_EQ(shown(6), 5);
    ASSERT_TRUE(l.Saw("pref-edit obj=40 id=1153 ")) << l.session.peer.Text();
    ASSERT_TRUE(restart(2)) << l.session.peer.Text();
    EXPECT_EQ(shown(-1), 6) << l.session.peer.Text();

    l.session.app->DoCommand(kCmdAppQuit);
    appstage::EndApp(l.session.app);
    l.session.app = nullptr;
    QvClockUseFake(false);
    EXPECT_TRUE(l.session.peer.WaitFor("[2] logoff answered")) << l.session.peer.Text();
    EXPECT_EQ(l.session.peer.Stop(), 0);
}

// The program quits with the preferences dialog open: the connection, its
// preferences and its preferences object go first. The dialog, still asked
// for its menus and its buttons meanwhile, touches nothing of what went,
// applies nothing, and closes at the next pass.
TEST(ConnCommands, QuittingWithThePreferencesDialogOpenLeavesWhatWentAlone) {
    Logged l;
    ASSERT_NO_FATAL_FAILURE(l.Start("server version=5910\nuser name=demo password=Secret desktop=321\n"));
    l.conn->EditPrefs(149);
    ASSERT_TRUE(l.session.PassUntil([&] { return gpPrefDlg != nullptr; }, 15000)) << l.session.peer.Text();
    auto* form = dynamic_cast<CQVCPropEditForm*>(gpPrefDlg->GetForm());
    ASSERT_NE(form, nullptr);
    l.session.app->DoCommand(kCmdAppQuit);
    ASSERT_EQ(CQVConnObject::First(), nullptr) << "the connection did not go with the quit";
    ASSERT_NE(gpPrefDlg, nullptr);
    EXPECT_EQ(gpPrefDlg->GetObjectToEdit(), nullptr);
    form->UpdateMenus();
    form->DoCommand(kCmdDialogReset);
    form->DoCommand(kCmdDialogApply);
    EXPECT_TRUE(l.session.PassUntil([] { return gpPrefDlg == nullptr; }, 5000)) << "the dialog stayed open";
    EXPECT_TRUE(l.session.End()) << l.session.peer.Text();
    EXPECT_EQ(Count(l.session.peer.Text(), "clear layout"), 0u) << l.session.peer.Text();
    EXPECT_EQ(l.session.peer.Stop(), 0);
}

// A guest login carries bit 0x2000 of the login bits; the user's own does not.
TEST(ConnCommands, AGuestLoginCarriesTheGuestBit) {
    Logged l;
    ASSERT_NO_FATAL_FAILURE(l.Start("server version=5910\nuser name=demo password=Secret desktop=321\n"));
    EXPECT_TRUE(l.Has("[1] login bits=00a3")) << l.session.peer.Text();
    EXPECT_EQ(l.session.app->Connect(nullptr, true), 0);
    EXPECT_TRUE(l.Saw("[2] login bits=20a3")) << l.session.peer.Text();
    EXPECT_TRUE(l.session.End()) << l.session.peer.Text();
    EXPECT_EQ(l.session.peer.Stop(), 0);
}

// Installed chat extensions: their codes reach the session object after the
// login (field 10000 on, type 7); a New Chat command opens a chat of the
// extension's code under its name; a command no extension has is refused
// with 4063. Command 352 makes a new message to the address it is given.
TEST(ConnCommands, ChatExtensionsAndAddressedMessagesRunOnTheConnection) {
    static const tChatExtension kWhiteboard{7, "Whiteboard"}, kPlain{0, "Plain"};
    auto& extensions = ClientRegistries().chatExtensions;
    const CChatExtensionRegistry saved = extensions;
    struct Restore {
        CChatExtensionRegistry saved;
        ~Restore() { ClientRegistries().chatExtensions = saved; }
    } restore{saved};
    ASSERT_TRUE(extensions.Register(10004, &kWhiteboard));
    ASSERT_TRUE(extensions.Register(10005, &kPlain));

    Logged l;
    ASSERT_NO_FATAL_FAILURE(l.Start("server version=5910\nuser name=demo password=Secret desktop=321\n"));
    // Two fields: 10000 (0x2710) and 10001 (0x2711), each length 4, type 7.
    EXPECT_TRUE(l.Saw("chat codes 271000040007" "0007" "271100040007" "0000")) << l.session.peer.Text();
    EXPECT_EQ(l.conn->DoCommand(10004), 1);
    EXPECT_TRUE(l.Saw("request 63 obj=7 sub=0")) << l.session.peer.Text();
    GlobErrCode = 0;
    EXPECT_EQ(l.conn->DoCommand(10006), 1);
    EXPECT_EQ(l.conn->NewChatByCmd(10006), 4063);

    EXPECT_EQ(l.conn->DoCommand(352, "bob@example.org?subject=Quarterly"), 1);
    EXPECT_TRUE(l.Saw("compose-subject")) << l.session.peer.Text();
    EXPECT_TRUE(l.Has("\"Quarterly\"")) << l.session.peer.Text();
    EXPECT_TRUE(l.session.End()) << l.session.peer.Text();
    EXPECT_EQ(l.session.peer.Stop(), 0);
}

}  // namespace
