// A download's progress window in the real program on the X display (Xvfb
// under tools/test): a file the server opens at login downloads with its
// progress window showing, titled with the percentage and the file's name
// (brought up to date at most once a second, as packets arrive); the server
// stops sending at 40 %, and Cancel (the default button, Return)
// stops the transfer: the server object is closed, the window goes, and the
// local file keeps the partial marker for a later resume. A folder tree
// downloaded from the desktop's pop-up menu asks for the destination folder
// in the folder browser (Cancel fetches nothing) and shows the File Transfer
// window, which says "Completed" in its title and closes with Return; a single
// file is saved where the user says in the save dialog. A download cut short by the server leaves nothing under the file's
// own name, and a message box names the file and where its bytes are. A
// document sent past its announced length is refused: nothing of it is
// written, and the File Transfer window opens its log.
#include <gtest/gtest.h>

#include <poll.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>

#include "foundation/sidecar.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/noise_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/transfer/xfr_test_support.h"
#include "transfer/robotwindow.h"

namespace {

using namespace appe2e;

// Serves `world` and writes the home document that logs demo in; false with
// the reason.
bool ServeAndWriteHome(const std::string& world, WorldPeer& peer, ClientHome& home, std::string* why) {
    if (!peer.Start(world, why)) return false;
    if (!home.Make(peer.Port()) || !home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret"))) {
        *why = "cannot write the home document";
        return false;
    }
    return true;
}

TEST(DisplayTransfer, TheProgressWindowShowsTheDownloadAndCancelStopsIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(ServeAndWriteHome("server version=5910\n"
                                  "user name=demo password=Secret\n"
                                  "row type=2 name=Projects\n"
                                  "file name=Big.bin size=5000000 cut-at=2000000 auto-open=1\n",
                                  peer, home, &why))
        << why;
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay({home.Doc("test.qv")}));

    // The server stops at 2,000,000 of 5,000,000 bytes, which go to the
    // download's partial file.
    const std::string path = home.Path() + "/tmp/qvctemp/Big.bin.qvpart";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(path) == 2000000; })) << peer.Text() << home.Log();
    const std::string window = FindWindow("[0-9]+% Big.bin");
    ASSERT_FALSE(window.empty()) << peer.Text() << home.Log() << client.ErrText();
    const std::string title = qvtest::CommandOutput("xdotool getwindowname " + window);
    const int percent = std::atoi(title.c_str());
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 40) << title;
    EXPECT_EQ(peer.Text().find("close obj=51"), std::string::npos) << peer.Text();

    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window + " key Return").c_str()), 0);
    EXPECT_TRUE(peer.WaitFor("[1] close obj=51")) << peer.Text() << home.Log();
    EXPECT_TRUE(WaitUntil([&] {
        return qvtest::CommandOutput("xdotool search --onlyvisible --name '% Big.bin$' 2>/dev/null").empty();
    }));
    QvSidecarInfo info;
    ASSERT_EQ(QvReadSidecar(path, info), 0);
    EXPECT_TRUE(info.present && info.type == FourCC('Q', 'V', 'p', 'f'));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/tmp/qvctemp/Big.bin"));

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// The server goes in the middle of a download: no file is left under the
// download's own name, its bytes stay in the partial file, and a message box
// on the screen names the file and where those bytes are.
TEST(DisplayTransfer, ADownloadCutByTheServersEndLeavesNoFileUnderItsNameAndABoxNamesIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xprop"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(ServeAndWriteHome("server version=5910\n"
                                  "user name=demo password=Secret\n"
                                  "row type=2 name=Projects\n"
                                  "file name=Cut.bin size=5000000 cut-at=1000000 auto-open=1\n",
                                  peer, home, &why))
        << why;
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay({home.Doc("test.qv")}));
    const std::string folder = home.Path() + "/tmp/qvctemp";
    const std::string partial = folder + "/Cut.bin.qvpart";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(partial) == 1000000; }))
        << peer.Text() << home.Log() << client.ErrText();
    // The server goes.
    peer.Stop();
    const std::string named = "Cut.bin is incomplete: the bytes received so far are in " + partial;
    ASSERT_TRUE(WaitUntil([&] {
        const std::string err = client.ErrText();
        const size_t box = err.find("[message box] ");
        return box != std::string::npos && err.find(named, box) != std::string::npos;
    })) << client.ErrText();
    // The box is a dialog window on the screen, and Return closes it.
    std::string box;
    ASSERT_TRUE(WaitUntil([&] { return !(box = ShownDialog()).empty(); })) << client.ErrText();
    ASSERT_EQ(std::system(("xdotool key --window " + box + " Return").c_str()), 0);
    EXPECT_TRUE(WaitUntil([&] { return ShownDialog().empty(); }));
    struct stat st {};
    EXPECT_NE(stat((folder + "/Cut.bin").c_str(), &st), 0);
    QvSidecarInfo info;
    ASSERT_EQ(QvReadSidecar(partial, info), 0);
    EXPECT_TRUE(info.present && info.type == FourCC('Q', 'V', 'p', 'f'));
    EXPECT_EQ(xfrtest::FileSize(partial), 1000000);
    client.Signal(SIGKILL);
    client.Wait();
}


// Answers an open or save dialog, or the folder browser, that just opened: the
// text of its name (or folder) field replaced by `path`, then Return.
void AnswerPathBox(const std::string& box, const std::string& path) {
    // The box has the keyboard and has drawn its text selected first: keys
    // sent before would go to the window under it.
    Xdo("windowfocus --sync " + box);
    Settle(box);
    Xdo("key ctrl+a");
    Xdo("type --delay 20 '" + path + "'");
    Xdo("key Return");
}

// Starts the program on the display and waits for its desktop window: the
// window's id, or empty with the reason.
std::string StartAndFindDesktop(Client& client, ClientHome& home, WorldPeer& peer, std::string* why) {
    if (!client.StartOnDisplay({home.Doc("test.qv")})) {
        *why = "the program did not start";
        return {};
    }
    const std::string desktop = peer.WaitFor("desktop obj=") ? FindWindow("Desktop") : std::string();
    if (desktop.empty())
        *why = peer.Text() + client.ErrText();
    else
        Settle(desktop);
    return desktop;
}

// Picks the fourth item (the download of a file or folder, after Open,
// Properties and Copy; `downs` other than 4 for a row whose menu has more
// items before it) of the pop-up menu of the desktop's first row (`top`: the
// desktop's geometry) until `arrived` answers a window.
// On a loaded machine the pop-up can come after the keys meant for it: it is
// dismissed and asked for again. The window, or empty.
std::string DownloadFirstRow(const Geometry& top, const std::function<std::string()>& arrived, int downs = 4) {
    Xdo("mousemove " + Pt(top.x + 80, top.y + 61) + " click 1");
    SettleUnderPointer();
    std::string window;
    for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
        Xdo("mousemove " + Pt(top.x + 80, top.y + 61) + " click 3");
        if (WaitMenus(1, 5000)) SettleUnderPointer();
        std::string keys = "key";
        for (int i = 0; i < downs; ++i) keys += " Down";
        Xdo(keys + " Return");
        window = arrived();
        if (window.empty()) Xdo("key Escape");
    }
    return window;
}

TEST(DisplayTransfer, DownloadFromTheDesktopShowsTheFileTransferWindow) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(ServeAndWriteHome("server version=5910\n"
                                  "user name=demo password=Secret\n"
                                  "tree path=Tree kind=folder date=100\n"
                                  "tree path=Tree/a.bin kind=file size=5000 seed=3 date=101\n"
                                  "tree path=Tree/Sub kind=folder date=102\n"
                                  "tree path=Tree/Sub/b.bin kind=file size=300 seed=0 date=103\n"
                                  "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n",
                                  peer, home, &why))
        << why;
    Client client(home, "client");
    const std::string desktop = StartAndFindDesktop(client, home, peer, &why);
    ASSERT_FALSE(desktop.empty()) << why;
    const Geometry top = GeometryOf(desktop);
    // The row's pop-up menu: its fourth item is the download (after Copy;
    // labelled as on a message's menu, "Save Attachment..."). The folder
    // browser asks where the tree goes.
    const auto browser = [] { return FindWindow("Browse for Folder"); };
    std::string box = DownloadFirstRow(top, browser);
    ASSERT_FALSE(box.empty()) << peer.Text() << home.Log();
    // Cancel: nothing is fetched and no window says "Downloading".
    Xdo("windowfocus --sync " + box);
    Settle(box);
    Xdo("key Escape");
    EXPECT_TRUE(WaitUntil([] {
        return qvtest::CommandOutput("xdotool search --onlyvisible --name '^Browse for Folder$' 2>/dev/null").empty();
    }));
    // Long enough for a request to have reached the server's transcript.
    Settle(desktop, 1000);
    EXPECT_TRUE(qvtest::CommandOutput("xdotool search --onlyvisible --name '^File Transfer' 2>/dev/null").empty());
    EXPECT_TRUE(qvtest::CommandOutput("xdotool search --onlyvisible --name 'Downloading' 2>/dev/null").empty());
    EXPECT_EQ(peer.Text().find("tree open"), std::string::npos) << peer.Text();

    // The browser opens on the download folder (home/tmp/qvctemp) in its
    // parent. A click in the tree's empty part below the rows gives the tree
    // the keyboard; Left goes up to the home folder and lists its folders, a
    // typed "z" selects "Zeta", and Return chooses it.
    const std::string chosen = home.Path() + "/Zeta";
    std::filesystem::create_directories(chosen);
    box = DownloadFirstRow(top, browser);
    ASSERT_FALSE(box.empty()) << peer.Text() << home.Log();
    Xdo("windowfocus --sync " + box);
    Settle(box);
    const Geometry b = GeometryOf(box);
    Xdo("mousemove " + Pt(b.x + 120, b.y + 250) + " click 1");
    Settle(box);
    Xdo("key Left");
    Settle(box);
    Xdo("type z");
    Settle(box);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return peer.Text().find("tree open path=Tree ") != std::string::npos; }))
        << peer.Text() << home.Log();
    const std::string window = FindWindow("File Transfer : Completed");
    ASSERT_FALSE(window.empty()) << peer.Text() << home.Log();
    const Geometry g = GeometryOf(window);
    EXPECT_GT(g.w, 300) << g.text;
    EXPECT_GT(g.h, 200) << g.text;
    EXPECT_EQ(xfrtest::FileSize(chosen + "/Tree/a.bin"), 5000);
    EXPECT_EQ(xfrtest::FileSize(chosen + "/Tree/Sub/b.bin"), 300);
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/tmp/qvctemp/Tree"));

    // Return presses the default button, which now reads "Close".
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window + " key Return").c_str()), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return qvtest::CommandOutput("xdotool search --onlyvisible --name '^File Transfer' 2>/dev/null").empty();
    }));
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST(DisplayTransfer, DownloadingOneFileAsksWhereToSaveIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(ServeAndWriteHome("server version=5910\n"
                                  "user name=demo password=Secret\n"
                                  "file name=single.bin size=900 seed=4\n"
                                  "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n",
                                  peer, home, &why))
        << why;
    const std::string saved = home.Path() + "/Saved";
    std::filesystem::create_directories(saved);
    Client client(home, "client");
    const std::string desktop = StartAndFindDesktop(client, home, peer, &why);
    ASSERT_FALSE(desktop.empty()) << why;
    const Geometry top = GeometryOf(desktop);
    // The row's pop-up menu, its fourth item (as for a folder); the save
    // dialog asks where the file goes.
    const std::string box = DownloadFirstRow(top, [] { return FindWindow("Save File"); });
    ASSERT_FALSE(box.empty()) << peer.Text() << home.Log();
    ASSERT_NO_FATAL_FAILURE(AnswerPathBox(box, saved + "/picked.bin"));
    ASSERT_FALSE(FindWindow("File Transfer : Completed").empty()) << peer.Text() << home.Log();
    EXPECT_EQ(xfrtest::FileSize(saved + "/picked.bin"), 900);
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/tmp/qvctemp/single.bin"));
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// A document whose server sends more text than it announced is refused: the
// File Transfer window says an item failed, its log names it, and no file is
// left under its name where the user said to download the folder.
TEST(DisplayTransfer, ADocumentSentPastItsAnnouncedLengthIsRefused) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(ServeAndWriteHome("server version=5910\n"
                                  "user name=demo password=Secret\n"
                                  "tree path=Tree kind=folder date=100\n"
                                  "tree path=Tree/flood.txt kind=doc text=" + std::string(4000, 'f') +
                                      " announce=10 date=101\n"
                                  "tree path=Tree/fine.txt kind=doc text=fine date=102\n"
                                  "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n",
                                  peer, home, &why))
        << why;
    Client client(home, "client");
    const std::string desktop = StartAndFindDesktop(client, home, peer, &why);
    ASSERT_FALSE(desktop.empty()) << why;
    const Geometry top = GeometryOf(desktop);
    const std::string chosen = home.Path() + "/Chosen";
    const std::string box = DownloadFirstRow(top, [] { return FindWindow("Browse for Folder"); });
    ASSERT_FALSE(box.empty()) << peer.Text() << home.Log();
    ASSERT_NO_FATAL_FAILURE(AnswerPathBox(box, chosen));
    ASSERT_TRUE(peer.WaitFor("tree download path=Tree/flood.txt ")) << peer.Text() << home.Log();
    ASSERT_TRUE(peer.WaitFor("tree download path=Tree/fine.txt ")) << peer.Text() << home.Log();
    const std::string window = FindWindow("File Transfer : Completed");
    ASSERT_FALSE(window.empty()) << peer.Text() << home.Log();
    // The window grew by its log pane, which names what could not be written
    // (the form alone is above 200 pixels high, as a robot's window is).
    EXPECT_TRUE(WaitUntil([&] { return GeometryOf(window).h > 200 + kRobotLogHeight; }))
        << GeometryOf(window).text;
    EXPECT_FALSE(std::filesystem::exists(chosen + "/Tree/flood.txt"));
    EXPECT_EQ(ReadFile(chosen + "/Tree/fine.txt"), "fine");
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// Upload opens the open dialog: a folder typed into its name field opens in
// it, two of its three files are chosen in its list by keyboard (a typed
// letter, then Shift+Down) and Return uploads those two, not the third.
TEST(DisplayTransfer, UploadFromTheFileMenuSendsTheFilesChosenInTheOpenDialog) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(ServeAndWriteHome("server version=5910\n"
                                  "user name=demo password=Secret\n"
                                  "desktop flags=0x4048 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n",
                                  peer, home, &why))
        << why;
    const std::string folder = home.Path() + "/Outbox";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/note.txt", std::ios::binary) << std::string(300, 'n');
    std::ofstream(folder + "/one.bin", std::ios::binary) << std::string(1500, 'o');
    std::ofstream(folder + "/two.bin", std::ios::binary) << std::string(700, 't');
    Client client(home, "client");
    const std::string desktop = StartAndFindDesktop(client, home, peer, &why);
    ASSERT_FALSE(desktop.empty()) << why;
    // A click in the rows' empty part: the folder's commands are on the menus.
    const Geometry top = GeometryOf(desktop);
    Xdo("mousemove " + Pt(top.x + 150, top.y + 200) + " click 1");
    SettleUnderPointer();
    // File, then its third item, Upload.
    Xdo("key alt+f");
    ASSERT_TRUE(WaitMenus(1)) << "the File menu did not drop";
    SettleUnderPointer();
    Xdo("mousemove " + Pt(top.x + 45, top.y + 90) + " click 1");
    const std::string dialog = FindWindow("Upload File");
    ASSERT_FALSE(dialog.empty()) << client.ErrText();
    Xdo("windowfocus --sync " + dialog);
    Settle(dialog);
    // The folder's path in the name field opens the folder.
    Xdo("type --delay 20 '" + folder + "'");
    Xdo("key Return");
    Settle(dialog);
    // In the list: a click on "one.bin" (the second row, after "note.txt"),
    // then a click with Control held on "two.bin" takes it as well.
    const Geometry g = GeometryOf(dialog);
    Xdo("mousemove " + Pt(g.x + 100, g.y + 105) + " click 1");
    Settle(dialog);
    Xdo("keydown ctrl mousemove " + Pt(g.x + 100, g.y + 120) + " click 1 keyup ctrl");
    Settle(dialog);
    Xdo("key Return");
    const std::string window = FindWindow("File Transfer : Completed");
    ASSERT_FALSE(window.empty()) << peer.Text() << home.Log() << client.ErrText();
    // Both files arrive whole; the third was not chosen.
    EXPECT_TRUE(peer.WaitFor("name=one.bin options=0 container=50 size=1500")) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("done bytes=1500 sha256=" + xfrtest::Sha256OfBytes(std::string(1500, 'o'))))
        << peer.Text();
    EXPECT_TRUE(peer.WaitFor("name=two.bin options=0 container=50 size=700")) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("done bytes=700 sha256=" + xfrtest::Sha256OfBytes(std::string(700, 't'))))
        << peer.Text();
    EXPECT_EQ(peer.Text().find("note.txt"), std::string::npos) << peer.Text();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST(DisplayTransfer, APictureInsertedIntoANewMessageGoesToTheServer) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(ServeAndWriteHome("server version=5910\n"
                                  "user name=demo password=Secret privileges=0x40\n"
                                  "row type=24 name=Mailbox\n"
                                  "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n",
                                  peer, home, &why))
        << why;
    const std::string png = NoisePng(120);
    ASSERT_FALSE(png.empty());
    const std::string picture = home.Path() + "/trip.png";
    std::ofstream(picture, std::ios::binary) << png;
    Client client(home, "client");
    const std::string desktop = StartAndFindDesktop(client, home, peer, &why);
    ASSERT_FALSE(desktop.empty()) << why;
    Xdo("windowfocus --sync " + desktop);
    Xdo("key ctrl+n");
    ASSERT_TRUE(peer.WaitFor("[1] compose obj=")) << peer.Text();
    const std::string message = FindWindow("New Message");
    ASSERT_FALSE(message.empty()) << peer.Text();
    Pause(1500);
    const Geometry g = GeometryOf(message);
    // Into the body, then the control bar's Insert box: Image. The open
    // dialog takes the picture's path typed into its name field.
    Xdo("mousemove " + Pt(g.x + 250, g.y + 300) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(g.x + 399, g.y + 203) + " click 1");
    Pause(1000);
    Xdo("mousemove " + Pt(g.x + 330, g.y + 230) + " click 1");
    const std::string box = FindWindow("Insert Image");
    ASSERT_FALSE(box.empty()) << client.ErrText();
    ASSERT_NO_FATAL_FAILURE(AnswerPathBox(box, picture));
    // The picture's bytes arrive whole as an attachment of the new message,
    // sent from memory.
    const std::string sha = xfrtest::Sha256OfBytes(png);
    ASSERT_TRUE(peer.WaitFor(" bytes=" + std::to_string(png.size()) + " sha256=" + sha, 60000))
        << peer.Text() << client.ErrText();
    const std::string t = peer.Text();
    EXPECT_NE(t.find("attachment obj=51 index=0 name="), std::string::npos) << t;
    EXPECT_NE(t.find("options=2 index=-1"), std::string::npos) << t;
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
