// The real program on the X display against the peer's world: a message that
// carries another message as an attachment shows it as a line of its
// envelope, and a double click on that line opens the attached message in a
// window of its own (request 68 with the attachment's reference); a user
// whose preferences say pictures are not to be shown gets a message's text
// without its pictures, which are never asked for; a link of a message's text
// becomes a bookmark from the File menu.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/test_home.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kWorldStart[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=1 rect=60,120,300,700\n";


// The desktop's Mailbox opened and its first row double-clicked: the window
// titled `title` is on the screen; empty, else what went wrong.
std::string OpenFirstMessage(ShownDesktop& shown, const std::string& title, std::string* window) {
    Geometry m;
    std::string why = shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 1 row(s)", "Mailbox", &m);
    if (!why.empty()) return why;
    if (std::system(("xdotool mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1").c_str()) != 0)
        return "xdotool failed";
    if (!shown.peer.WaitFor("[1] message obj=52")) return shown.peer.Text();
    if (!WaitUntil([&] { return !FindWindow(title).empty(); })) return "no window titled " + title;
    *window = FindWindow(title);
    Settle(*window);
    return {};
}

// The world's message "Note forwarded" carries a file and, at index 1, the
// message "Budget figures"; it is opened and its envelope lists both. Empty,
// else what went wrong.
std::string OpenForwardedNote(ShownDesktop& shown, std::string* window) {
    std::string why = shown.Start(std::string(kWorldStart) +
                                  "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" "
                                  "subject=\"Note forwarded\" body=\"The note is attached.\" attachments=1 "
                                  "rect=40,360,640,900\n"
                                  "attached folder=Mailbox row=0 index=1 name=\"Budget figures\" "
                                  "subject=\"Budget figures\" from=\"Cy Diaz\" body=\"Figures for the budget.\"\n");
    if (!why.empty()) return why;
    why = OpenFirstMessage(shown, "Note forwarded", window);
    if (!why.empty()) return why;
    if (!shown.peer.WaitFor("[1] attached obj=52 index=1 name=\"Budget figures\"")) return shown.peer.Text();
    return {};
}

// The permission bits of the file at `path`.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 07777u;
}

// The umask the program inherits from this test.
unsigned UserUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<unsigned>(mask);
}

// The program ends on SIGTERM with status 0 (under the sanitizers) and the
// server stops cleanly.
void ExpectAttachmentsCleanExit(ShownDesktop& shown) {
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

TEST(DisplayMessageAttachments, ADoubleClickOnAnAttachedMessagesLineOpensItInItsOwnWindow) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    std::string message;
    why = OpenForwardedNote(shown, &message);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;

    // The envelope's attachments field lists the file, then the message, one
    // line each under the date (below the window's title and menu bars).
    const Geometry g = GeometryOf(message);
    Xdo("windowfocus --sync " + message);
    Xdo("mousemove " + Pt(g.x + 120, g.y + 182) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] attached obj=52 index=1 opened as obj=53")) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return !FindWindow("Budget figures").empty(); })) << peer.Text();
    // Opened once, and not as a file.
    Settle(FindWindow("Budget figures"), kNothingMoreMs);
    const std::string t = peer.Text();
    EXPECT_EQ(t.find("opened as obj="), t.rfind("opened as obj=")) << t;
    EXPECT_EQ(t.find("request 22"), std::string::npos) << t;

    ExpectAttachmentsCleanExit(shown);
}

// The line's right-click menu offers View File first; choosing it opens the
// attached message as the double click does.
TEST(DisplayMessageAttachments, ViewFileFromAnAttachmentLinesRightClickMenuOpensTheAttachedMessage) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    std::string message;
    why = OpenForwardedNote(shown, &message);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry g = GeometryOf(message);
    Xdo("windowfocus --sync " + message);
    // The attached message's line is selected first, then its menu asked for.
    Xdo("mousemove " + Pt(g.x + 120, g.y + 182) + " click 1");
    SettleUnderPointer();
    Xdo("click 3");
    // The pop-up's first item is chosen with the mouse (Return alone in the
    // attachments field would view the line too).
    std::string popup;
    ASSERT_TRUE(WaitUntil([&] {
        popup = qvtest::CommandOutput("xdotool search --onlyvisible --name '^Pop-up menu$' 2>/dev/null");
        return !popup.empty();
    })) << shown.client->ErrText();
    const Geometry p = GeometryOf(popup.substr(0, popup.find('\n')));
    Xdo("mousemove " + Pt(p.x + 30, p.y + 10) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] attached obj=52 index=1 opened as obj=53")) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return !FindWindow("Budget figures").empty(); })) << peer.Text();
    EXPECT_EQ(peer.Text().find("request 22"), std::string::npos) << peer.Text();

    ExpectAttachmentsCleanExit(shown);
}

// With the caret in a link of a message's text, File > Add to Bookmarks (the
// item above Exit) makes a bookmark of that link.
TEST(DisplayMessageAttachments, AddToBookmarksMakesABookmarkOfTheLinkAtTheCaret) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(std::string(kWorldStart) +
                      "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Plans\" "
                      "body=\"See http://quenvar.example/plans/q3.html today.\" rect=40,360,640,900\n");
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    std::string message;
    why = OpenFirstMessage(shown, "Plans", &message);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry g = GeometryOf(message);
    Xdo("windowfocus --sync " + message);
    // A click on "See" at the start of the text, then the caret moves into
    // the link.
    Xdo("mousemove " + Pt(g.x + 16, g.y + 172) + " click 1");
    SettleUnderPointer();
    Xdo("key --delay 60 Right Right Right Right Right Right");
    SettleUnderPointer();
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("key Up Up Return");
    ASSERT_TRUE(peer.WaitFor("url-item create sub=69 form=69 name=q3.html")) << peer.Text() << shown.client->ErrText();
    EXPECT_TRUE(peer.WaitFor("text=http://quenvar.example/plans/q3.html")) << peer.Text();

    ExpectAttachmentsCleanExit(shown);
}

TEST(DisplayMessageAttachments, WithPicturesOffInThePreferencesAMessageShowsItsTextAndAsksForNoPicture) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(std::string(kWorldStart) + "pref id=2098 value=0\n" +
                      "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Pictures from the trip\" "
                      "body=\"Three pictures:\" pictures=3 rect=40,360,640,900\n");
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    std::string message;
    why = OpenFirstMessage(shown, "Pictures from the trip", &message);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(peer.WaitFor("has 3 picture(s)")) << peer.Text();
    // Once the message window has drawn all it is going to, none is asked for.
    Settle(message, kNothingMoreMs);
    EXPECT_EQ(peer.Text().find(" index="), std::string::npos) << peer.Text();
    EXPECT_FALSE(FindWindow("Pictures from the trip").empty());

    ExpectAttachmentsCleanExit(shown);
}

// A new message starts with the user's signature from the preferences, on
// lines of its own after two empty ones, and it goes with the body.
// A message's file saved from its line's right-click menu: Save Attachment
// asks where the file goes in the save dialog (the path typed into its name
// field), and the file is there with the bytes the server sent.
TEST(DisplayMessageAttachments, SaveAttachmentAsksWhereAndTheFileIsThereWithItsBytes) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "sha256sum"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    // The server's file of the world's first row is the one it sends for
    // the message's first attachment; the mailbox is shown first.
    why = shown.Start("server version=5910\n"
                      "user name=demo password=Secret\n"
                      "file name=zz.txt size=12 seed=6 date=0\n"
                      "row type=24 name=Mailbox\n"
                      "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
                      "folder name=Mailbox rows=1 rect=60,120,300,700\n"
                      "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"The file\" "
                      "body=\"The file is attached.\" attachments=1 rect=40,360,640,900\n",
                      {}, 2);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Mailbox\" opened with 1 row(s)")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Mailbox").empty(); })) << peer.Text();
    Settle(FindWindow("Mailbox"));
    const Geometry m = GeometryOf(FindWindow("Mailbox"));
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("The file").empty(); })) << peer.Text();
    const std::string message = FindWindow("The file");
    Settle(message);
    const Geometry g = GeometryOf(message);
    Xdo("windowfocus --sync " + message);
    // The file's line is selected, then its menu asked for; its second item
    // is Save Attachment (View File comes first).
    Xdo("mousemove " + Pt(g.x + 120, g.y + 163) + " click 1");
    SettleUnderPointer();
    Xdo("click 3");
    std::string popup;
    ASSERT_TRUE(WaitUntil([&] {
        popup = qvtest::CommandOutput("xdotool search --onlyvisible --name '^Pop-up menu$' 2>/dev/null");
        return !popup.empty();
    })) << shown.client->ErrText();
    const Geometry p = GeometryOf(popup.substr(0, popup.find('\n')));
    Xdo("mousemove " + Pt(p.x + 30, p.y + 32) + " click 1");
    // Where it goes is asked for; the name the server gave is offered.
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Save File").empty(); })) << shown.client->ErrText();
    const std::string saved = shown.home.Path() + "/Saved";
    ASSERT_EQ(std::system(("mkdir -p '" + saved + "'").c_str()), 0);
    SettleUnderPointer();
    Xdo("key ctrl+a");
    Xdo("type --delay 20 '" + saved + "/kept.txt'");
    Xdo("key Return");
    ASSERT_TRUE(peer.WaitFor("download sent 12 bytes")) << peer.Text();
    const std::string file = saved + "/kept.txt";
    ASSERT_TRUE(WaitUntil([&] {
        return qvtest::CommandOutput("stat -c %s '" + file + "' 2>/dev/null") == "12\n";
    })) << peer.Text() << shown.home.Log();
    // The bytes are those the server sent (its log names their digest).
    const std::string sum = qvtest::CommandOutput("sha256sum '" + file + "'");
    ASSERT_GE(sum.size(), 64u);
    EXPECT_NE(peer.Text().find("size=12 sha256=" + sum.substr(0, 64)), std::string::npos) << peer.Text() << sum;
    // A new file of the user (the umask's permissions, marked read-only as
    // every finished download), dated now: this server sends no date.
    EXPECT_EQ(ModeOf(file), (0666u & ~UserUmask()) & ~0222u);
    const long age = std::stol(qvtest::CommandOutput("echo $(( $(date +%s) - $(stat -c %Y '" + file + "') ))"));
    EXPECT_LT(age, 3600) << "modified " << age << " seconds ago";
    EXPECT_GT(age, -60) << "modified " << age << " seconds ago";
    // Nothing went to the private download folder.
    EXPECT_TRUE(qvtest::CommandOutput("ls '" + shown.home.Path() + "/tmp/qvctemp' 2>/dev/null").find("file1.txt") ==
                std::string::npos);

    ExpectAttachmentsCleanExit(shown);
}

// The number of pure red pixels window `window` shows.
long RedPixels(const std::string& window, const std::string& file) {
    if (std::system(("import -window " + window + " '" + file + "' 2>/dev/null").c_str()) != 0) return -1;
    const std::string n = qvtest::CommandOutput("convert '" + file +
                                                "' -fill black +opaque red -fill white -opaque red "
                                                "-format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
    return n.empty() ? -1 : std::atol(n.c_str());
}

// A picture another program copied, pasted into a new message, copied there
// and pasted into a second new message: the second message shows it and
// carries it as an attachment of its own, whole.
TEST(DisplayMessageAttachments, APictureCopiedFromOneNewMessageIntoAnotherShowsThereAndIsItsAttachment) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xclip", "convert", "import"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string png = qvtest::Home() + "/red.png";
    ASSERT_EQ(std::system(("convert -size 60x40 xc:red '" + png + "'").c_str()), 0);
    ShownDesktop shown;
    std::string world = kWorldStart;
    world.replace(world.find("password=Secret"), 15, "password=Secret privileges=0x40");
    why = shown.Start(world);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    // A new message, its body clicked into, and the picture pasted there.
    auto newMessage = [&](int* draft) {
        const std::vector<std::string> before = VisibleWindows();
        const size_t seen = peer.Text().size();
        Xdo("windowfocus --sync " + shown.window);
        Xdo("key ctrl+n");
        std::string window;
        EXPECT_TRUE(WaitUntil([&] {
            const std::string t = peer.Text();
            const size_t at = t.find("compose obj=", seen);
            if (at == std::string::npos || t.find(" opened", at) == std::string::npos) return false;
            *draft = std::atoi(t.c_str() + at + 12);
            return true;
        })) << peer.Text();
        window = SettleNewWindow(before);
        EXPECT_FALSE(window.empty());
        const Geometry g = GeometryOf(window);
        Xdo("mousemove " + Pt(g.x + g.w / 2, g.y + g.h - 60) + " click 1");
        SettleUnderPointer();
        return window;
    };
    int first = -1, second = -1;
    const std::string one = newMessage(&first);
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(std::system(("xclip -i -loops 500 -selection clipboard -t image/png '" + png + "' >/dev/null 2>&1").c_str()),
              0);
    Xdo("key ctrl+v");
    ASSERT_TRUE(peer.WaitFor("attachment obj=" + std::to_string(first) + " index=0")) << peer.Text();
    Settle(one);
    Xdo("key ctrl+a");
    Xdo("key ctrl+c");
    Settle(one);
    const std::string t = peer.Text();
    const size_t at = t.find("attachment obj=" + std::to_string(first) + " index=0");
    const size_t bytes = t.find(" bytes=", at);
    ASSERT_NE(bytes, std::string::npos) << t;
    const std::string whole = t.substr(bytes, t.find('\n', bytes) - bytes);  // " bytes=N sha256=X"

    const std::string two = newMessage(&second);
    ASSERT_FALSE(two.empty());
    ASSERT_NE(first, second);
    Xdo("key ctrl+v");
    ASSERT_TRUE(peer.WaitFor("attachment obj=" + std::to_string(second) + " index=0")) << peer.Text();
    const std::string after = peer.Text();
    const size_t line = after.find("attachment obj=" + std::to_string(second) + " index=0");
    EXPECT_EQ(after.substr(after.find(" bytes=", line), whole.size()), whole) << after;
    Settle(two);
    // The picture shows in the second message (not an empty box).
    EXPECT_GE(RedPixels(two, qvtest::Home() + "/second.png"), 60 * 40 / 2);
    ExpectAttachmentsCleanExit(shown);
}

// Two of a message's files saved at once from their lines' right-click menu:
// Save Attachment asks once, in the folder browser, where both go (no save
// dialog per file); the files are fetched into that folder.
TEST(DisplayMessageAttachments, SavingTwoAttachmentsAsksOnceForTheirFolder) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start("server version=5910\n"
                      "user name=demo password=Secret\n"
                      "file name=zz.txt size=12 seed=6\n"
                      "row type=24 name=Mailbox\n"
                      "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
                      "folder name=Mailbox rows=1 rect=60,120,300,700\n"
                      "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"The files\" "
                      "body=\"Both files are attached.\" attachments=2 rect=40,360,640,900\n",
                      {}, 2);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Mailbox\" opened with 1 row(s)")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Mailbox").empty(); })) << peer.Text();
    Settle(FindWindow("Mailbox"));
    const Geometry m = GeometryOf(FindWindow("Mailbox"));
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("The files").empty(); })) << peer.Text();
    const std::string message = FindWindow("The files");
    Settle(message);
    const Geometry g = GeometryOf(message);
    Xdo("windowfocus --sync " + message);
    // Both lines selected (the second with Control held), then their menu;
    // its second item is Save Attachment.
    Xdo("mousemove " + Pt(g.x + 120, g.y + 163) + " click 1");
    SettleUnderPointer();
    Xdo("keydown ctrl mousemove " + Pt(g.x + 120, g.y + 178) + " click 1 keyup ctrl");
    SettleUnderPointer();
    Xdo("click 3");
    std::string popup;
    ASSERT_TRUE(WaitUntil([&] {
        popup = qvtest::CommandOutput("xdotool search --onlyvisible --name '^Pop-up menu$' 2>/dev/null");
        return !popup.empty();
    })) << shown.client->ErrText();
    const Geometry p = GeometryOf(popup.substr(0, popup.find('\n')));
    Xdo("mousemove " + Pt(p.x + 30, p.y + 32) + " click 1");
    // One question, in the folder browser, for both files.
    const std::string browser = FindWindow("Browse for Folder");
    ASSERT_FALSE(browser.empty()) << shown.client->ErrText();
    EXPECT_FALSE(WindowShown("Save File"));
    const std::string saved = shown.home.Path() + "/Saved";
    ASSERT_EQ(std::system(("mkdir -p '" + saved + "'").c_str()), 0);
    Xdo("windowfocus --sync " + browser);
    Settle(browser);
    Xdo("key ctrl+a");
    Xdo("type --delay 20 '" + saved + "'");
    Xdo("key Return");
    // The first file arrives there whole (the test server sends its one file
    // for the first attachment), and the second is asked of the server for
    // the same folder: no save dialog came between them.
    const std::string first = saved + "/file1.txt";
    EXPECT_TRUE(WaitUntil([&] { return qvtest::CommandOutput("stat -c %s '" + first + "' 2>/dev/null") == "12\n"; }))
        << qvtest::CommandOutput("ls -la '" + saved + "'") << peer.Text();
    EXPECT_TRUE(peer.WaitFor("download obj=52 sub=1 ")) << peer.Text();
    EXPECT_FALSE(WindowShown("Save File"));
    EXPECT_FALSE(WindowShown("Browse for Folder"));
    ExpectAttachmentsCleanExit(shown);
}

// View File on the sound file a voice message carries (the demo's "Voice from
// Ann"), once its voice pane holds it: the file comes into the private
// download folder, whole, and the desktop's player is handed it.
TEST(DisplayMessageAttachments, ViewFileOnAVoiceMessagesFileFetchesItAndHandsItToTheDesktopsPlayer) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "sha256sum"});
    if (!why.empty()) GTEST_SKIP() << why;
    // The desktop's handler only notes what it is given.
    const std::string bin = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qv-viewfile-" +
                            std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + bin + "'").c_str()), 0);
    const std::string launches = bin + "/launched.txt";
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << launches << "'\n";
    chmod((bin + "/xdg-open").c_str(), 0700);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "/usr/bin:/bin";
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    ShownDesktop shown;
    why = shown.Start("server version=5910\n"
                      "user name=demo password=Secret\n"
                      "voice name=\"Voice from Ann\" tone=4 status=0x80 attachment=\"Hello.wav\"\n"
                      "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n",
                      {}, 1);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Voice from Ann").empty(); })) << peer.Text();
    // The voice pane fetches the sound as the message opens.
    ASSERT_TRUE(peer.WaitFor("done bytes=64044")) << peer.Text();
    const std::string message = FindWindow("Voice from Ann");
    Settle(message);
    const Geometry g = GeometryOf(message);
    Xdo("windowfocus --sync " + message);
    Xdo("mousemove " + Pt(g.x + 120, g.y + 163) + " click 1");
    SettleUnderPointer();
    Xdo("click 3");
    std::string popup;
    ASSERT_TRUE(WaitUntil([&] {
        popup = qvtest::CommandOutput("xdotool search --onlyvisible --name '^Pop-up menu$' 2>/dev/null");
        return !popup.empty();
    })) << shown.client->ErrText();
    const Geometry p = GeometryOf(popup.substr(0, popup.find('\n')));
    // The first item is View File.
    Xdo("mousemove " + Pt(p.x + 30, p.y + 10) + " click 1");
    const std::string file = shown.home.Path() + "/tmp/qvctemp/Hello.wav";
    ASSERT_TRUE(WaitUntil([&] { return qvtest::CommandOutput("cat '" + launches + "' 2>/dev/null") == file + "\n"; }))
        << qvtest::CommandOutput("ls -la '" + shown.home.Path() + "/tmp/qvctemp' 2>&1") << peer.Text()
        << shown.home.Log() << shown.client->ErrText();
    EXPECT_EQ(qvtest::CommandOutput("stat -c %s '" + file + "'"), "64044\n");
    EXPECT_EQ(qvtest::CommandOutput("head -c 4 '" + file + "'"), "RIFF");
    EXPECT_EQ(ModeOf(file), (0666u & ~UserUmask()) & ~0222u);

    ExpectAttachmentsCleanExit(shown);
    std::system(("rm -rf '" + bin + "'").c_str());
}

TEST(DisplayMessageAttachments, ANewMessageStartsWithTheUsersSignature) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    std::string world = kWorldStart;
    // The user may send mail (privilege 0x40).
    world.replace(world.find("password=Secret"), 15, "password=Secret privileges=0x40");
    why = shown.Start(world + "person name=\"Ann Lee\" class=1\npref id=1109 text=\"Ann Lee, Sales\"\n");
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Xdo("windowfocus --sync " + shown.window);
    Xdo("key ctrl+n");
    ASSERT_TRUE(peer.WaitFor("[1] compose obj=")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("New Message").empty(); })) << peer.Text();
    const std::string message = FindWindow("New Message");
    Settle(message);
    const Geometry g = GeometryOf(message);
    // A recipient, completed against the directory; then File > Send.
    Xdo("windowfocus --sync " + message);
    Xdo("type --delay 60 'Ann Lee'");
    Xdo("mousemove " + Pt(g.x + 294, g.y + 123) + " click 1");
    ASSERT_TRUE(peer.WaitFor("name=\"Ann Lee\" matches=1")) << peer.Text();
    SettleUnderPointer();
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 36, g.y + 72) + " click 1");
    ASSERT_TRUE(peer.WaitFor("] sent obj=51")) << peer.Text() << shown.client->ErrText();
    // (The server writes line breaks as "\n".)
    EXPECT_NE(peer.Text().find("body=\"\\n\\nAnn Lee, Sales\\n\""), std::string::npos) << peer.Text();

    ExpectAttachmentsCleanExit(shown);
}

}  // namespace
