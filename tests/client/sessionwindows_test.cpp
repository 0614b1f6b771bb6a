// The client's own small windows, headless: the login form the program ships,
// the message dialog that a logoff warning re-uses and a logoff closes, the
// four warning texts, the recently used documents of the login window, and
// the session status window's rows (empty before login, numbered again from 1
// when the window opens again).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/about.h"
#include "client/applmain.h"
#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/errdialog.h"
#include "client/login.h"
#include "client/logoffnotice.h"
#include "client/qvapp.h"
#include "client/sessionstatus.h"
#include "foundation/charsets.h"
#include "foundation/datasource.h"
#include "foundation/reslookup.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "platform/resources.h"
#include "tests/client/errdialog_fixtures.h"
#include "tests/client/login_fixtures.h"
#include "tests/client/logoffnotice_fixtures.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"

namespace {

TEST(ClientForms, TheProgramShipsTheLoginMessageAndLogoffFormsTheirTestsDescribe) {
    EXPECT_EQ(ShippedFormTemplate(kLoginFormID), loginfixtures::LoginFormTemplate()) << "resources/login.rc";
    EXPECT_EQ(ShippedFormTemplate(kMessageDialogFormID), errdialogfixtures::MessageDialogTemplate()) << "resources/errdialog.rc";
    EXPECT_EQ(ShippedFormTemplate(kLogoffNoticeFormID), logofffixtures::LogoffNoticeTemplate()) << "resources/logoffnotice.rc";
}

class ClientWindowsTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_EQ(TQInitTranslators(), 0);
    }
    void TearDown() override {
        if (CErrDialog::gErrDialog) CErrDialog::gErrDialog->Dispose();
        if (CSessionStatus* s = CSessionStatus::Get()) s->Dispose();
        ClearPostedCommands();
        TQDestroyTranslators();
        FrameworkTest::TearDown();
    }
    ProgramResourceChain chain_;
};

TEST_F(ClientWindowsTest, ASecondMessageReusesTheDialogAndListZeroClosesIt) {
    DisplayError(kLogoffWarningList, "first text");
    CErrDialog* dialog = CErrDialog::gErrDialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(fwtest::TitleOf(dialog), "Logoff Warning");
    EXPECT_EQ(fwtest::BoxText(dialog->GetForm(), 1000), "first text");
    EXPECT_EQ(fwtest::BoxText(dialog->GetForm(), 1001), "Stay Connected");
    // The button grew to its text, its right edge kept.
    const RECT button = dialog->GetForm()->GetBoxPtr(1001)->GetBounds();
    EXPECT_EQ(button.right, 350);

    DisplayError(kLogoffWarningList, "second text");
    EXPECT_EQ(CErrDialog::gErrDialog, dialog);
    EXPECT_EQ(fwtest::BoxText(dialog->GetForm(), 1000), "second text");

    DisplayError(0, nullptr);
    RunPostedCommands();
    Drain();
    EXPECT_EQ(CErrDialog::gErrDialog, nullptr);
    // With no dialog open, list 0 does nothing.
    DisplayError(0, nullptr);
    EXPECT_EQ(PostedCommandCount(), 0);
}

TEST_F(ClientWindowsTest, TheLogoffNoticeNamesTheSiteAndUserAndShowsTheReplysValues) {
    auto* notice = new CLogoffNotice;
    ASSERT_EQ(notice->ILogoffNotice(), 0);
    const int32_t values[3] = {3600, 12, 7};
    notice->Fill("Harbour", "ann", 3000000000u, values);
    EXPECT_EQ(fwtest::TitleOf(notice), "Harbour : ann");
    CForm* form = notice->GetForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(form->GetLong(1013)), 3000000000u);
    EXPECT_EQ(form->GetLong(1014), 3600);
    EXPECT_EQ(form->GetLong(1015), 12);
    EXPECT_EQ(form->GetLong(1016), 7);
    notice->Dispose();
}

TEST_F(ClientWindowsTest, EachWarningReasonHasItsText) {
    struct Case {
        int reason;
        const char* text;
    } cases[] = {
        {0, "User ann will be logged off from Harbour in 5 minutes due to inactivity."},
        {1, "User ann will be logged off from Harbour in 5 minutes because your daily time limit has expired."},
        {2, "User ann will be logged off from Harbour in 5 minutes."},
        {3, "The Harbour server will shut down in 5 minutes. Please logoff now."},
        {4, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LogoffWarningText(c.reason, "Harbour", 300, "ann"), c.text) << c.reason;
}

TEST_F(ClientWindowsTest, RecentDocumentsMoveToTheTopAndTheOldestFallsOff) {
    ASSERT_EQ(TQCreateLocalPrefs(), 0);
    ASSERT_NE(TQGetLocalPrefs(), nullptr);
    auto entries = [] {
        std::vector<std::string> out;
        for (int16_t id = 10090; id <= 10099; ++id) {
            char buf[256];
            int32_t length = 255;
            out.push_back(TQGetLocalPrefs()->GetString(id, 0, buf, &length) ? std::string(buf, length) : "");
        }
        return out;
    };
    for (int i = 9; i >= 0; --i) ReIndexConnections("doc" + std::to_string(i) + ".qv");
    EXPECT_EQ(entries()[0], "doc0.qv");
    EXPECT_EQ(entries()[9], "doc9.qv");
    // A name already at 10093 moves to the top; 10090-10092 move down one.
    ReIndexConnections("DOC3.qv");
    std::vector<std::string> e = entries();
    EXPECT_EQ((std::vector<std::string>(e.begin(), e.begin() + 5)),
              (std::vector<std::string>{"DOC3.qv", "doc0.qv", "doc1.qv", "doc2.qv", "doc4.qv"}));
    // A new name pushes the last one out.
    ReIndexConnections("new.qv");
    e = entries();
    EXPECT_EQ(e[0], "new.qv");
    EXPECT_EQ(e[9], "doc8.qv");
    RenameAConnection("doc1.qv", "renamed.qv");
    EXPECT_EQ(entries()[3], "renamed.qv");
    TQDestroyLocalPrefs();
}

TEST_F(ClientWindowsTest, SessionRowsAreEmptyBeforeLoginAndNumberedFromOneEachTimeTheWindowOpens) {
    CQVClientConnObj older;
    CQVClientConnObj newer;
    older.SetUserID(reinterpret_cast<ConstStringPtr>("\x03" "ann"));
    newer.SetUserID(reinterpret_cast<ConstStringPtr>("\x03" "bob"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CSessionStatus::GlobCmd();
        CSessionStatus* wind = CSessionStatus::Get();
        ASSERT_NE(wind, nullptr);
        EXPECT_EQ(fwtest::TitleOf(wind), "Connections List");
        EXPECT_EQ(older.GetUserData(), 1u);
        EXPECT_EQ(newer.GetUserData(), 2u);
        CSessionStatusVexPane* pane = wind->Pane();
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->GetRows(), 2);
        // The newest is on top.
        EXPECT_EQ(pane->VexRowToDSRow(0), 2);
        CSessionStatusDataStore* store = pane->Store();
        auto cell = [&](int32_t row, int32_t col) {
            char buf[256];
            tDSData d;
            d.kind = tDSData::kText;
            d.text = buf;
            d.length = 255;
            if (store->GetCellData(row, col, &d) != 0) return std::string("<none>");
            return std::string(buf, static_cast<size_t>(d.length));
        };
        EXPECT_EQ(cell(1, 2), "ann");
        EXPECT_EQ(cell(2, 2), "bob");
        for (int col : {1, 3, 4}) EXPECT_EQ(cell(1, col), "") << col;
        EXPECT_EQ(cell(1, 5), "0");
        EXPECT_EQ(cell(3, 2), "<none>");
        EXPECT_EQ(cell(1, 6), "<none>");
        unsigned char title[256];
        store->GetColTitle(4, title, 255);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Time Left");
        wind->Dispose();
        Drain();
        EXPECT_EQ(CSessionStatus::Get(), nullptr);
    }
}

TEST(SessionPeriod, NegativeIsADashZeroIsEmptyElseHoursMinutesSeconds) {
    ProgramResourceChain chain;
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {{-1, "-"}, {0, ""}, {59, "00:00:59"}, {3599, "00:59:59"}, {3600 * 25 + 61, "25:01:01"}};
    for (const Case& c : cases) {
        char out[64];
        SessionPeriodText(c.seconds, out, 63);
        EXPECT_STREQ(out, c.text) << c.seconds;
    }
}

// A connection whose login reply a test writes.
class ReplyConn : public CQVClientConnObj {
public:
    uint8_t* Reply() { return MutableLoginReply()->bytes; }
};

// The site name's length byte is the server's: whatever it says, no more
// than the 31 bytes the 78-byte record holds after it are read, in the
// session list as in the logoff texts.
TEST_F(ClientWindowsTest, TheSiteNameIsReadWithinTheLoginReply) {
    struct Case {
        uint8_t length;
        std::string expected;
    } cases[] = {
        {0, ""},
        {7, "Harbour"},
        {31, "Harbour" + std::string(24, 'x')},
        {32, "Harbour" + std::string(24, 'x')},
        {255, "Harbour" + std::string(24, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.length});
        // The record is followed by bytes that must never show.
        uint8_t reply[kLoginReplySize + 64];
        std::memset(reply, '#', sizeof reply);
        HostPut16(reply + kLoginReplyCharset, static_cast<int16_t>(GetSystemCharset()));
        reply[46] = c.length;
        std::memcpy(reply + 47, ("Harbour" + std::string(24, 'x')).data(), 31);
        EXPECT_EQ(SiteNameOfLoginReply(reply, GetSystemCharset()), c.expected);
    }
    ReplyConn conn;
    conn.SetSessionState(kStateLoggedIn);
    HostPut16(conn.Reply() + kLoginReplyCharset, static_cast<int16_t>(GetSystemCharset()));
    conn.Reply()[46] = 255;
    std::memset(conn.Reply() + 47, 'y', kLoginReplySize - 47);
    EXPECT_EQ(CQVApp::TranslateSiteName(&conn), std::string(31, 'y'));
    CSessionStatus::GlobCmd();
    CSessionStatus* wind = CSessionStatus::Get();
    ASSERT_NE(wind, nullptr);
    char buf[256];
    tDSData d;
    d.kind = tDSData::kText;
    d.text = buf;
    d.length = 255;
    ASSERT_EQ(wind->Pane()->Store()->GetCellData(1, 1, &d), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(d.length)), std::string(31, 'y'));
    conn.SetSessionState(kStateNone);
    wind->Dispose();
    Drain();
}

// The time left of a session: a daily limit of a whole day (86400 seconds)
// or more, or none, is no limit; below it the rest is shown.
TEST_F(ClientWindowsTest, TheTimeLeftCountsOnlyLimitsBelowADay) {
    struct Case {
        int32_t limit;
        bool shown;
    } cases[] = {{86399, true}, {86400, false}, {86401, false}, {0, false}, {-1, false}, {3600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        ReplyConn conn;
        conn.SetSessionState(kStateLoggedIn);
        HostPut32(conn.Reply() + 14, c.limit);
        CSessionStatus::GlobCmd();
        CSessionStatus* wind = CSessionStatus::Get();
        ASSERT_NE(wind, nullptr);
        char buf[256];
        tDSData d;
        d.kind = tDSData::kText;
        d.text = buf;
        d.length = 255;
        ASSERT_EQ(wind->Pane()->Store()->GetCellData(1, 4, &d), 0);
        const std::string text(buf, static_cast<size_t>(d.length));
        if (c.shown)
            EXPECT_NE(text, "-");
        else
            EXPECT_EQ(text, "-");
        conn.SetSessionState(kStateNone);
        wind->Dispose();
        Drain();
    }
}

// Help > About: one about box with the version in its second line; asked
// again, the same box.
TEST_F(ClientWindowsTest, AboutShowsTheVersionOnce) {
    CAbout::GlobCmd();
    CAbout* about = CAbout::gAbout;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(fwtest::TitleOf(about), "About Quenvar Client");
    EXPECT_EQ(fwtest::BoxText(about->GetForm(), 1002), std::string("Version ") + ClientVersionText());
    CAbout::GlobCmd();
    EXPECT_EQ(CAbout::gAbout, about);
    about->Dispose();
    Drain();
    EXPECT_EQ(CAbout::gAbout, nullptr);
}

TEST_F(ClientWindowsTest, TheStateColumnShowsAPictureForEveryStateTheLinkReports) {
    // A connection without a link yet reports state 0; the column asks for
    // icon 800 + the state, and the program has a picture for each state a
    // link reports: not connected, the modem's steps, its failures, connected
    // (18 on a network) and closing.
    CQVClientConnObj conn;
    conn.SetUserID(reinterpret_cast<ConstStringPtr>("\x03" "ann"));
    CSessionStatus::GlobCmd();
    CSessionStatus* wind = CSessionStatus::Get();
    ASSERT_NE(wind, nullptr);
    tDSData d;
    d.kind = tDSData::kNumber;
    ASSERT_EQ(wind->Pane()->Store()->GetCellData(static_cast<int32_t>(conn.GetUserData()), 0, &d), 0);
    EXPECT_EQ(d.value, 800);
    constexpr TQOSType kColourIcon = FourCC('c', 'i', 'c', 'n');
    for (int state : {0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 23, 25, 26, 27, 28})
        EXPECT_GT(TQGetResourceSize(kColourIcon, static_cast<int16_t>(800 + state)), 0) << "state " << state;
    wind->Dispose();
    Drain();
}

}  // namespace
