// The client core in the real program on the X display: Exit while a download
// runs asks first (the transfers dialog) and, answered with Disconnect Now,
// stops the download and ends the program; Help > About shows the about box
// with the version (once, however often it is chosen); a window brought to
// the front tells the server which object to serve first (request 18).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/transfer/xfr_test_support.h"

namespace {

using namespace appe2e;

// The URL Make Link writes for the folder "Announcements" of the server
// logged in as 127.0.0.1 (server number 1).
constexpr char kMadeLink[] = "zov://@127.0.0.1,%231/Announcements";

// The desktop window's place and columns, its rows sorted by name.
constexpr char kDesktopLayout[] = "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n";

// A download the server opens at login and stops sending halfway: it runs
// until it is stopped.
const char kStalledDownload[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=2 name=Projects\n"
    "file name=Big.bin size=5000000 cut-at=2000000 auto-open=1\n";

TEST(DisplayClientCore, ExitWithADownloadRunningAsksAndDisconnectNowEndsBoth) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    // The file is a row of the desktop too.
    ASSERT_EQ(shown.Start(kStalledDownload, {}, 2), "");
    // The bytes go to a partial file until the whole file is in.
    const std::string path = shown.home.Path() + "/tmp/qvctemp/Big.bin";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(path + ".qvpart") >= 2000000; })) << shown.peer.Text();

    // File > Exit (the last item): the transfers dialog instead of the end.
    ASSERT_TRUE(ChooseByKeys(shown.geometry, 'f', "Up Return"));
    const std::string dialog = FindWindow("Transfers in Progress");
    ASSERT_FALSE(dialog.empty()) << shown.client->ErrText() << shown.home.Log();
    EXPECT_EQ(shown.client->Wait(500), -2) << "the program ended without asking";
    EXPECT_NE(shown.home.Log().find("Transfers running: the connection waits"), std::string::npos);

    // Disconnect Now (the default button): the download stops, the user is
    // told where its partial bytes are, and once that box is answered the
    // program ends.
    Settle(dialog);
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + dialog + " key Return").c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] {
        return shown.client->ErrText().find("Big.bin is incomplete: the bytes received so far are in") !=
               std::string::npos;
    })) << shown.client->ErrText() << shown.home.Log();
    SettleDialog();
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText() << shown.home.Log();
    EXPECT_NE(shown.home.Log().find("Disconnect now: the transfers stop"), std::string::npos) << shown.home.Log();
    EXPECT_TRUE(shown.peer.WaitFor("logoff")) << shown.peer.Text();
    // Nothing unfinished under the file's own name.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
    shown.client.reset();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

TEST(DisplayClientCore, ExitWithADownloadRunningCancelKeepsTheConnection) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    // The file is a row of the desktop too.
    ASSERT_EQ(shown.Start(kStalledDownload, {}, 2), "");
    // The bytes go to a partial file until the whole file is in.
    const std::string path = shown.home.Path() + "/tmp/qvctemp/Big.bin";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(path + ".qvpart") >= 2000000; })) << shown.peer.Text();
    ASSERT_TRUE(ChooseByKeys(shown.geometry, 'f', "Up Return"));
    const std::string dialog = FindWindow("Transfers in Progress");
    ASSERT_FALSE(dialog.empty()) << shown.client->ErrText();
    Settle(dialog);
    // Escape is Cancel: the dialog goes, the connection and program stay.
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + dialog + " key Escape").c_str()), 0);
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Transfers in Progress"); }, 10000));
    EXPECT_EQ(shown.client->Wait(1000), -2);
    EXPECT_EQ(shown.peer.Text().find("logoff"), std::string::npos) << shown.peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

TEST(DisplayClientCore, AboutFromTheHelpMenuShowsTheVersionOnce) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start("server version=5910\nuser name=demo password=Secret\nrow type=2 name=Projects\n"), "");
    // Help > About (the last item).
    ASSERT_TRUE(ChooseByKeys(shown.geometry, 'h', "Up Return"));
    const std::string about = FindWindow("About Quenvar Client");
    ASSERT_FALSE(about.empty()) << shown.client->ErrText();
    // Chosen again, the same box comes forward.
    Settle(about);
    ASSERT_TRUE(ChooseByKeys(shown.geometry, 'h', "Up Return"));
    SettleUnderPointer();
    const std::string all = qvtest::CommandOutput("xdotool search --onlyvisible --name '^About Quenvar Client$'");
    EXPECT_EQ(Count(all, "\n"), 1u) << all;
    EXPECT_EQ(shown.Stop(), "");
}

TEST(DisplayClientCore, AWindowBroughtToTheFrontIsHintedToTheServer) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start("server version=5910\nuser name=demo password=Secret\n"
                          "row type=2 name=Alpha\nrow type=2 name=Beta\n"
                          "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
                          "folder name=Alpha rows=0 rect=60,560,300,1000\n"
                          "folder name=Beta rows=0 rect=400,560,640,1000\n",
                          {}, 2),
              "");
    // Both folders opened from the desktop, Alpha first.
    Geometry alpha, beta;
    ASSERT_EQ(shown.OpenFirstRow("[1] folder obj=51 \"Alpha\" opened", "Alpha", &alpha), "");
    const std::string second = std::to_string(shown.geometry.x + 80) + " " + std::to_string(shown.geometry.y + 61 + 18);
    ASSERT_EQ(std::system(("xdotool mousemove " + second + " click --repeat 2 --delay 80 1").c_str()), 0);
    ASSERT_TRUE(shown.peer.WaitFor("[1] folder obj=52 \"Beta\" opened")) << shown.peer.Text();
    ASSERT_FALSE(FindWindow("Beta").empty());
    Settle(FindWindow("Beta"));
    // Windows just made are served anyway: Beta, made last, is not hinted.
    EXPECT_EQ(shown.home.Log().find("Priority to object 52\n"), std::string::npos) << shown.home.Log();
    const size_t before = Count(shown.peer.Text(), "hint obj=");
    // Alpha clicked to the front: its object is hinted, once however often
    // it is clicked.
    const std::string at = std::to_string(alpha.x + alpha.w / 2) + " " + std::to_string(alpha.y + alpha.h - 40);
    ASSERT_EQ(std::system(("xdotool mousemove " + at + " click 1").c_str()), 0);
    EXPECT_TRUE(WaitUntil([&] { return Count(shown.peer.Text(), "hint obj=51\n") == 1; }))
        << shown.peer.Text() << shown.home.Log();
    EXPECT_NE(shown.home.Log().find("Priority to object 51\n"), std::string::npos) << shown.home.Log();
    PastDoubleClickTime();
    ASSERT_EQ(std::system(("xdotool mousemove " + at + " click 1").c_str()), 0);
    SettleUnderPointer(kNothingMoreMs);
    EXPECT_EQ(Count(shown.peer.Text(), "hint obj="), before + 1) << shown.peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

// A URL item holding a server URL as Make Link writes it (no user part, the
// connection's server and the folder's path) opens its folder on the
// connection already logged in, through the program's own URL road.
TEST(DisplayClientCore, AMakeLinkURLItemOpensItsObject) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start("server version=5910\nuser name=demo password=Secret\n"
                          "row type=17 name=\"Link\" status=0x200\n"
                          "row type=1 name=Announcements\n"
                          "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
                          "folder name=Announcements rows=2 rect=60,120,420,700\n"
                          "url name=\"Link\" address=" + std::string(kMadeLink) + "\n",
                          {}, 2),
              "");
    Geometry unused;
    // The rows are sorted by name: the link is the second.
    const std::string at = std::to_string(shown.geometry.x + 80) + " " + std::to_string(shown.geometry.y + 61 + 18);
    ASSERT_EQ(std::system(("xdotool mousemove " + at + " click --repeat 2 --delay 80 1").c_str()), 0);
    ASSERT_TRUE(shown.peer.WaitFor("url obj=")) << shown.peer.Text();
    EXPECT_TRUE(shown.peer.WaitFor("\"Announcements\" opened")) << shown.peer.Text() << shown.home.Log();
    // On the same connection: no second login.
    EXPECT_EQ(Count(shown.peer.Text(), "login user="), 1u) << shown.peer.Text();
    (void)unused;
    EXPECT_EQ(shown.Stop(), "");
}

// Make Link on a row of the desktop (File > Add to Bookmarks...) makes a URL
// item of the row's URL; the server puts it on the desktop, and opening that
// item opens the row's folder on the connection already logged in.
TEST(DisplayClientCore, MakeLinkOnARowMakesAURLItemThatOpensTheRow) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start("server version=5910 new-urls=desktop\nuser name=demo password=Secret\n"
                          "row type=1 name=Announcements\n"
                          "folder name=Announcements rows=2 rect=60,120,420,700\n" +
                          std::string(kDesktopLayout)),
              "");
    // The row selected, then File > Add to Bookmarks... (above the last
    // separator and Exit).
    const std::string first = std::to_string(shown.geometry.x + 80) + " " + std::to_string(shown.geometry.y + 61);
    ASSERT_EQ(std::system(("xdotool mousemove " + first + " click 1").c_str()), 0);
    SettleUnderPointer();
    ASSERT_TRUE(MenuByKeys('f', "Up Up Return"));
    const std::string made = std::string("text=") + kMadeLink + "\n";
    ASSERT_TRUE(shown.peer.WaitFor("url-item create sub=69 form=70 name=Announcements row=1"))
        << shown.peer.Text() << shown.home.Log();
    ASSERT_TRUE(shown.peer.WaitFor(made)) << shown.peer.Text();
    // The information form of the new item comes up; it is closed.
    ASSERT_TRUE(shown.peer.WaitFor("url-info form obj=")) << shown.peer.Text();
    SettleUnderPointer();
    ASSERT_EQ(std::system("xdotool key ctrl+w"), 0);
    SettleUnderPointer();
    ASSERT_TRUE(WaitUntil([&] { return WindowShown("Desktop"); }));

    // The new row, second on the desktop, opened with a double click.
    const std::string second = std::to_string(shown.geometry.x + 80) + " " + std::to_string(shown.geometry.y + 61 + 18);
    ASSERT_EQ(std::system(("xdotool mousemove " + second + " click --repeat 2 --delay 80 1").c_str()), 0);
    ASSERT_TRUE(shown.peer.WaitFor(std::string("opened row=1 with ") + kMadeLink)) << shown.peer.Text();
    EXPECT_TRUE(shown.peer.WaitFor("path 1003=Announcements")) << shown.peer.Text() << shown.home.Log();
    EXPECT_TRUE(shown.peer.WaitFor("\"Announcements\" opened")) << shown.peer.Text() << shown.home.Log();
    EXPECT_EQ(Count(shown.peer.Text(), "login user="), 1u) << shown.peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

// A resource file the server offers as a file row: opened, it is downloaded,
// checked and offered for merging into the settings document. Update takes
// its forms, pictures, icons and sounds (never its string lists), Cancel
// takes nothing; the downloaded file goes either way. A file that is no
// resource file is refused with its name.
struct MergeCase {
    const char* key;  // the key that answers the dialog
    bool merged;
};

// The resources of the served file, as the independent writer takes them.
constexpr char kServedResources[] =
    "[{\"type\": \"cicn\", \"id\": 300, \"data\": \"0102030405\"},"
    " {\"type\": \"PNGf\", \"id\": 400, \"data\": \"89504e470d0a1a0a\"},"
    " {\"type\": \"snd \", \"id\": 5301, \"data\": \"00010203\"},"
    " {\"type\": \"STR#\", \"id\": 128, \"data\": \"0001035a5a5a\"}]";

std::string ResourceLines(const std::string& path) {
    int status = -1;
    const std::string out = qvtest::CommandOutput(
        "python3 '" + qvtest::SourceDir() + "/tests/tools/rezdump.py' list '" + path + "'", &status);
    return status == 0 ? out : "unreadable: " + out;
}

TEST(DisplayClientCore, AServedResourceFileIsOfferedAndMergedOnlyWhenTheUserUpdates) {
    const MergeCase cases[] = {
        {"Return", true},   // Update, the default button
        {"Escape", false},  // Cancel
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.key);
        qvtest::DisplaySession display;
        const std::string why = display.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        const std::string spec = testing::TempDir() + "/served_resources.json";
        const std::string served = testing::TempDir() + "/served.rez";
        std::ofstream(spec) << kServedResources;
        ASSERT_EQ(std::system(("python3 '" + qvtest::SourceDir() + "/tests/tools/rezdump.py' write '" + served +
                               "' '" + spec + "'").c_str()),
                  0);
        ShownDesktop shown;
        ASSERT_EQ(shown.Start(std::string("server version=5910\nuser name=demo password=Secret\n") +
                              "file name=Update.rez from=" + served + "\n" + kDesktopLayout),
                  "");
        const std::string doc = shown.home.Doc("home.qv");
        const std::string before = ReadFile(doc);
        // The file row opened with a double click.
        const std::string at = std::to_string(shown.geometry.x + 80) + " " + std::to_string(shown.geometry.y + 61);
        ASSERT_EQ(std::system(("xdotool mousemove " + at + " click --repeat 2 --delay 80 1").c_str()), 0);
        ASSERT_TRUE(shown.peer.WaitFor("download sent")) << shown.peer.Text();
        const std::string dialog = FindWindow("Update Settings");
        ASSERT_FALSE(dialog.empty()) << shown.client->ErrText() << shown.home.Log();
        const std::string log = shown.home.Log();
        const size_t offered = log.find("Settings update offered: ");
        ASSERT_NE(offered, std::string::npos) << log;
        const std::string download = log.substr(offered + 25, log.find('\n', offered) - offered - 25);
        EXPECT_NE(download.find("Update.rez"), std::string::npos) << download;
        // Nothing is merged before the user answers.
        EXPECT_EQ(ReadFile(doc), before);
        SettleUnderPointer();
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + dialog + " key " + c.key).c_str()), 0);
        EXPECT_TRUE(WaitUntil([] { return !WindowShown("Update Settings"); }, 10000));
        // The downloaded file goes with the dialog.
        EXPECT_TRUE(WaitUntil([&] { return access(download.c_str(), F_OK) != 0; }, 10000)) << download;
        const std::string lines = ResourceLines(doc);
        if (c.merged) {
            EXPECT_TRUE(WaitUntil([&] { return ResourceLines(doc).find("snd \t5301") != std::string::npos; }, 10000))
                << ResourceLines(doc);
            const std::string after = ResourceLines(doc);
            EXPECT_NE(after.find("cicn\t300\t\t5\t0102030405\n"), std::string::npos) << after;
            EXPECT_NE(after.find("PNGf\t400\t\t8\t89504e470d0a1a0a\n"), std::string::npos) << after;
            EXPECT_NE(after.find("snd \t5301\t\t4\t00010203\n"), std::string::npos) << after;
            EXPECT_EQ(after.find("0001035a5a5a"), std::string::npos) << after;
            // The settings text is still there.
            EXPECT_NE(after.find("QVSD\t128"), std::string::npos) << after;
        } else {
            SettleUnderPointer();
            EXPECT_EQ(ReadFile(doc), before) << lines;
        }
        EXPECT_EQ(shown.Stop(), "");
    }
}

// A file named as a resource file whose contents are not one: the user is
// told which file, and the settings document stays as it was.
TEST(DisplayClientCore, AServedFileThatIsNoResourceFileIsRefusedWithItsName) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string served = testing::TempDir() + "/damaged.rez";
    // A header that puts the map far past the end of the file.
    std::ofstream(served, std::ios::binary) << std::string("\0\0\1\0\x7F\xFF\xFF\0\0\0\0\0\0\0\0\x1E", 16)
                                            << std::string(300, 'x');
    ShownDesktop shown;
    ASSERT_EQ(shown.Start("server version=5910\nuser name=demo password=Secret\nfile name=Damaged.rez from=" + served +
                          "\n" + kDesktopLayout),
              "");
    const std::string doc = shown.home.Doc("home.qv");
    const std::string before = ReadFile(doc);
    const std::string at = std::to_string(shown.geometry.x + 80) + " " + std::to_string(shown.geometry.y + 61);
    ASSERT_EQ(std::system(("xdotool mousemove " + at + " click --repeat 2 --delay 80 1").c_str()), 0);
    ASSERT_TRUE(shown.peer.WaitFor("download sent")) << shown.peer.Text();
    EXPECT_TRUE(WaitUntil([&] { return shown.home.Log().find("Settings update refused (") != std::string::npos; }))
        << shown.home.Log();
    // The box names the file.
    EXPECT_TRUE(WaitUntil([&] { return shown.client->ErrText().find("Damaged.rez") != std::string::npos; }, 10000))
        << shown.client->ErrText() << shown.home.Log();
    EXPECT_FALSE(WindowShown("Update Settings"));
    EXPECT_EQ(ReadFile(doc), before);
    SettleDialog();
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace
