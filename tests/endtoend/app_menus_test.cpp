// The application's variable menus in this process against the test peer: the
// connection files of the home folder listed from command 7000, the logged-in
// connection named by its server from command 11000, the administration
// toolbar hidden from users without the administrator privilege, and the
// scratch folder emptied at start-up.
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/enclosingwind.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/tqstrings.h"
#include "foundation/resfile.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/locations.h"
#include "platform/resources.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/app_stage.h"

namespace {

using namespace appe2e;

// The program's own resources (menu descriptions and labels), as its start-up
// makes them current.
class ProgramResources {
public:
    ProgramResources() {
        if (gpAppResFile) return;
        file_ = new CWinResFile;
        if (file_->IByInstance(QvProgramInstance()) == 0) {
            gpAppResFile = file_;
        } else {
            file_->Dispose();
            file_ = nullptr;
        }
    }
    ~ProgramResources() {
        if (!file_) return;
        if (gpAppResFile == file_) gpAppResFile = nullptr;
        file_->Dispose();
    }
    bool Ready() const { return gpAppResFile != nullptr; }

private:
    CWinResFile* file_ = nullptr;
};

std::string Label(long command) {
    unsigned char text[256];
    gMenuBar->GetMenuLabel(static_cast<int32_t>(command), text, 255);
    char c[256];
    PtoCstrncpy(c, text, 255);
    return c;
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The first visible top-level window that encloses a server object's view.
HWND ShownEnclosingWindow() {
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w) && dynamic_cast<CQVEnclosingWind*>(WindowObject(w))) return w;
    return nullptr;
}

// The exclusion list as a vector (count first), freed; empty for none.
std::vector<int32_t> Exclusions(CQVApp* app) {
    int32_t* list = app->GetTBExclusions();
    if (!list) return {};
    std::vector<int32_t> v(list, list + 1 + list[0]);
    TQDisposPtr(list);
    return v;
}

TEST(AppMenus, ConnectionFilesConnectionsAndTheAdministrationToolbarFollowTheDiskAndTheLogin) {
    struct Case {
        uint32_t privileges;
        std::vector<int32_t> excludedWhenLoggedIn;
    };
    const Case cases[] = {
        {0, {1, kCmdAdminToolbar}},
        {0x10, {1, kCmdAdminToolbar}},  // another privilege does not count
        {kPrivilegeAdministrator, {}},
    };
    ProgramResources resources;
    ASSERT_TRUE(resources.Ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.privileges);
        WorldPeer peer;
        std::string why;
        ASSERT_TRUE(peer.Start("server version=5910\nuser name=demo password=Secret desktop=321 privileges=" +
                                   std::to_string(c.privileges) + "\nrow type=2 name=Projects\n",
                               &why))
            << why;
        ClientHome home;
        ASSERT_TRUE(home.Use(qvtest::Home(), peer.Port()));
        // Connection files are those with the extension "zov" in any case.
        std::ofstream(home.Path() + "/ZOV/dial.zov") << "CONNTYPE 8\r";
        std::ofstream(home.Path() + "/ZOV/readme.txt") << "not a connection file";
        mkdir((home.Path() + "/ZOV/folder.zov").c_str(), 0700);
        ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
        // What an earlier run left in the scratch folder.
        const std::string scratch = QvTempFolder() + "/" + kClientTempFolder;
        mkdir(scratch.c_str(), 0700);
        std::ofstream(scratch + "/left.tmp") << "old";

        QvClockUseFake(true);
        QvClockSetFake(1000000);
        CQVApp* app = appstage::NewApp();
        ASSERT_EQ(app->IQVApp(""), 0);
        EXPECT_EQ(app->ConnectionFiles(), (std::vector<std::string>{"TCP-IP", "dial"}));
        EXPECT_TRUE(FilesIn(scratch).empty());
        EXPECT_EQ(Exclusions(app), (std::vector<int32_t>{1, kCmdAdminToolbar}));

        app->DoCommand(kCmdConnectToHome);
        bool loggedIn = WaitUntil(
            [&] {
                appstage::Pass(app);
                QvPollDescriptors(1);
                QvClockAdvance(16);
                return app->NumLoggedIn() == 1;
            },
            30000);
        ASSERT_TRUE(loggedIn) << peer.Text() << "error " << GlobErrCode;
        // The desktop's window comes with its own menu bar, which gets the
        // variable menus.
        bool windowMenus = WaitUntil(
            [&] {
                appstage::Pass(app);
                QvPollDescriptors(1);
                QvClockAdvance(16);
                return gMenuBar && Label(kCmdFirstConnection) == "127.0.0.1";
            },
            30000);
        ASSERT_TRUE(windowMenus) << peer.Text();
        auto* conn = dynamic_cast<CQVClientConnObj*>(CQVConnObject::First());
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(conn->GetMenuCommand(), kCmdFirstConnection);
        EXPECT_EQ(Label(kCmdFirstConnection + 1), "");
        EXPECT_EQ(Label(kCmdFirstConnectionFile), "TCP-IP");
        EXPECT_EQ(Label(kCmdFirstConnectionFile + 1), "dial");
        EXPECT_EQ(Label(kCmdFirstConnectionFile + 2), "");
        // The anchors were renumbered.
        EXPECT_EQ(Label(kCmdConnectionsAnchor), "");
        EXPECT_EQ(Label(kCmdFormsAnchor), "");
        EXPECT_EQ(Label(kCmdFirstServerForm), "(No Server Forms)");
        EXPECT_EQ(Label(kCmdFirstExtensionItem), "(No Extensions)");
        EXPECT_EQ(Exclusions(app), c.excludedWhenLoggedIn);

        // The connection's item brings its window (the desktop's, once shown)
        // forward.
        HWND desktop = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                appstage::Pass(app);
                QvPollDescriptors(1);
                QvClockAdvance(16);
                desktop = ShownEnclosingWindow();
                return desktop != nullptr;
            },
            30000));
        HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        SetActiveWindow(other);
        ASSERT_EQ(GetActiveWindow(), other);
        EXPECT_EQ(app->DoCommand(kCmdFirstConnection), 1);
        EXPECT_EQ(GetActiveWindow(), desktop);
        DestroyWindow(other);

        // A file added since start-up shows once the menus are rebuilt.
        std::ofstream(home.Path() + "/ZOV/Backup.ZOV") << "CONNTYPE 8\r";
        app->ModifyNewMenu();
        EXPECT_EQ(app->ConnectionFiles(), (std::vector<std::string>{"Backup", "TCP-IP", "dial"}));
        EXPECT_EQ(Label(kCmdFirstConnectionFile + 2), "dial");
        EXPECT_EQ(Label(kCmdFirstConnection), "127.0.0.1");

        app->DoCommand(kCmdAppQuit);
        EXPECT_EQ(CQVConnObject::First(), nullptr);
        appstage::EndApp(app);
        QvClockUseFake(false);
        EXPECT_TRUE(peer.WaitFor("[1] logoff answered")) << peer.Text();
        EXPECT_EQ(peer.Stop(), 0);
        unlink((home.Path() + "/ZOV/Backup.ZOV").c_str());
        unlink((home.Path() + "/ZOV/dial.zov").c_str());
    }
}

}  // namespace
