// Server URLs run by the application: texts of other schemes are left alone,
// document names from a URL stay bare names of the settings folder, values
// that would change the keyword text are refused, and a server first seen in
// a URL gets a document of its own without logging in by itself.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/openurl.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "client/settingsfile.h"
#include "framework/windows/app.h"
#include "framework/exchange/urlprotocol.h"
#include "platform/shellopen.h"
#include "tests/client/conn_test_support.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

namespace {

namespace fs = std::filesystem;

class AppURLTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = qvtest::Home() + "/settings";
        mkdir(settings.c_str(), 0700);
        ClearPostedCommands();
        app = new CQVApp;
        gQVApp = app;
        gpSettingsFile = NewDiskFile();
    }
    void TearDown() override {
        delete app;
        gQVApp = nullptr;
        ClearPostedCommands();
    }
    size_t DocumentCount() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(settings)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    std::string settings;
    CQVApp* app = nullptr;
};

TEST_F(AppURLTest, UnsafeOrForeignURLsMakeNoDocument) {
    const size_t before = DocumentCount();
    struct {
        const char* url;
        int result;
    } cases[] = {
        {"http://example.com/", -1},
        {"mailto:a@b", -1},
        {"zov://@..%2F..%2Fevil", kErrSettingsMissing},
        {"zov://@srv;..%2Fother.qv", kErrSettingsMissing},
        // A folder below "settings", or a drive, is no bare name either.
        {"zov://@srv;sub%2Fother.qv", kErrSettingsMissing},
        {"zov://@srv;c:other.qv", kErrSettingsMissing},
        {"zov://@srv;sub%5Cother.qv", kErrSettingsMissing},
        {"zov://@a%22b", kErrSettingsValue},
        {"zov://@a%0DCONNVIA", kErrSettingsValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(app->ExecuteURL(c.url, 0, true, nullptr, 0, nullptr, nullptr), c.result);
        EXPECT_EQ(DocumentCount(), before);
    }
    EXPECT_FALSE(fs::exists(fs::path(qvtest::Home()).parent_path() / "evil.qv"));
    EXPECT_FALSE(fs::exists(fs::path(qvtest::Home()) / "other.qv"));
}

TEST_F(AppURLTest, AServerFirstSeenGetsAGuestDocumentAndNoLoginOfItsOwn) {
    char name[256] = "";
    // The login window comes next; this process has no forms to make it
    // from, which the URL's answer says (out of memory for the window).
    EXPECT_EQ(app->ExecuteURL("zov://newserver/Mailbox", 0, true, name, 255, nullptr, nullptr), 6001);
    EXPECT_STREQ(name, "newserver.qv");
    EXPECT_TRUE(fs::exists(settings + "/newserver.qv"));
    const std::string& text = app->GetSettingsText();
    EXPECT_NE(text.find("GUEST = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("AUTOLOGIN = 0"), std::string::npos) << text;
    EXPECT_NE(text.find("SERVER = \"newserver\""), std::string::npos) << text;
    EXPECT_NE(text.find("CONNVIA = \"TCP-IP.ZOV\""), std::string::npos) << text;
    // No login started by itself, though a URL without user logs in as a
    // guest without asking once its document is known.
    EXPECT_EQ(app->Connecting(), nullptr);
    EXPECT_EQ(PostedCommandCount(), 0);
}

// A URL item opens a server URL on the application's own road (here the
// server first seen gets its document), and hands every other URL to the
// desktop's opener; a server URL never reaches the desktop.
TEST_F(AppURLTest, AURLItemsServerURLTakesTheApplicationsRoadAndOthersGoToTheDesktop) {
    const fs::path record = fs::path(qvtest::Home()) / "item-opened.txt";
    const fs::path opener = fs::path(qvtest::Home()) / "item-opener.sh";
    {
        std::ofstream o(opener);
        o << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    fs::remove(record);
    QvSetUrlOpener(opener.string());
    struct Case {
        const char* url;
        const char* document;  // made by the application's road, else null
        bool desktop;          // handed to the desktop's opener
    } cases[] = {
        {"zov://itemserver/Mailbox", "itemserver.qv", false},
        {"ZOV://otherserver/Projects", "otherserver.qv", false},
        {"http://quenvar.example/site", nullptr, true},
        {"https://quenvar.example/zov://inside", nullptr, true},
    };
    std::vector<std::string> handed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const size_t before = DocumentCount();
        OpenItemURL(c.url, nullptr);
        if (c.document) {
            EXPECT_TRUE(fs::exists(settings + "/" + c.document));
        } else {
            EXPECT_EQ(DocumentCount(), before);
        }
        if (c.desktop) handed.push_back(c.url);
    }
    QvSetUrlOpener("");
    std::ifstream in(record);
    std::vector<std::string> opened;
    for (std::string l; std::getline(in, l);) opened.push_back(l);
    EXPECT_EQ(opened, handed);
}

// The mail library is answered "made" only for a mail whose message was
// made, and "refused" for one the client could not make, once each.
std::vector<std::string>* gShimLog = nullptr;
CQVServObject* gShimMade = nullptr;
CQVServObject* MakeNoMail(CQVConnObject*, const char* mailto, const tMailToOrigin&) {
    gShimLog->push_back(std::string("refused ") + mailto);
    return nullptr;
}
CQVServObject* MakeMail(CQVConnObject*, const char* mailto, const tMailToOrigin&) {
    gShimLog->push_back(std::string("made ") + mailto);
    return gShimMade;
}

TEST_F(AppURLTest, TheMailLibraryIsToldMadeOnlyForAMailWhoseMessageWasMade) {
    clienttest::TestConn conn;
    conn.SetSessionState(kStateLoggedIn);
    std::vector<std::string> log, objectLog;
    clienttest::LogObject made(&conn, 7, &objectLog);
    gShimLog = &log;
    gShimMade = &made;
    auto& registry = ClientRegistries().mailTo;
    const tMailToMaker saved = registry.Find(0);
    registry.Remove(0);
    struct Case {
        const char* mailto;
        tMailToMaker maker;
        long answer;
    } cases[] = {
        {"mailto:ann?subject=refused", MakeNoMail, -1},
        {"mailto:ann?subject=made", MakeMail, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mailto);
        registry.Remove(0);
        ASSERT_TRUE(registry.Register(0, c.maker));
        EXPECT_EQ(app->MailShimRequest(c.mailto, false), kURLKeptWaiting);
        app->DoCommand(kCmdNewMailTo);
        ASSERT_EQ(log.size(), static_cast<size_t>(&c - cases + 1));
        EXPECT_EQ(app->MailShimRequest(c.mailto, false), c.answer);
    }
    registry.Remove(0);
    if (saved) registry.Register(0, saved);
    gShimLog = nullptr;
    gShimMade = nullptr;
}

}  // namespace
