// The real program on the X display writing a message to the peer's world:
// Ctrl+N creates a new message (request 13) and opens it; a partial name
// typed in the To line is looked up (request 30) and replaced by the
// directory's spelling; the subject and the body go to the server as they are
// typed; File > Attach uploads a file (request 27); File > Send while the
// upload runs asks first, and the send (request 26) goes once the last packet
// is in. The peer's record of the sent message holds what was typed and the
// attachment's bytes.
#include <gtest/gtest.h>

#include <poll.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kComposeDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x40\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "person name=\"Ann Lee\" class=1\n"
    "person name=\"Bo Chen\" class=5\n"
    "person name=\"Bob Dale\" class=1\n";

// The height in the new message's window of the last line above its split
// bar.
constexpr int kLineY = 130;

// File > Attach... in the window at `g`: the open dialog titled `title` takes
// the path typed into its name field, then Return. False when it did not come.
bool AttachByFileMenu(const Geometry& g, const std::string& title, const std::string& path) {
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 44, g.y + 90) + " click 1");
    if (!WaitUntil([&] { return !FindWindow(title).empty(); })) return false;
    // The open dialog has the keyboard in its name field.
    const std::string dialog = FindWindow(title);
    Xdo("windowfocus --sync " + dialog);
    Settle(dialog);
    Xdo("key ctrl+a");
    Xdo("type --delay 20 '" + path + "'");
    Xdo("key Return");
    return true;
}

TEST(DisplayCompose, ANewMessageIsAddressedWrittenAttachedAndSent) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "sha256sum"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(peer.Start(kComposeDisplayWorld, &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
    // The file to attach: large enough that its upload takes a while.
    const std::string file = home.Path() + "/figures.bin";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 2 * 1024 * 1024; ++i) out.put(static_cast<char>((i * 7 + i / 1024) & 0xFF));
    }
    const std::string sha = qvtest::CommandOutput("sha256sum '" + file + "' | cut -c1-64").substr(0, 64);
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay());
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with 1 row(s)")) << peer.Text();
    const std::string desktop = FindWindow("Desktop");
    ASSERT_FALSE(desktop.empty());
    Settle(desktop);
    Xdo("windowfocus --sync " + desktop);
    Xdo("key ctrl+n");
    ASSERT_TRUE(peer.WaitFor("[1] create type=4 row=1")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] compose obj=")) << peer.Text();
    const std::string message = FindWindow("New Message");
    ASSERT_FALSE(message.empty()) << peer.Text();
    Settle(message);
    const Geometry g = GeometryOf(message);
    // The To line has the focus: a partial name; a click into the subject
    // completes it.
    Xdo("windowfocus --sync " + message);
    Xdo("type --delay 60 'bo c'");
    Xdo("mousemove " + Pt(g.x + 294, g.y + 123) + " click 1");
    EXPECT_TRUE(peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=14 name=\"bo c\" matches=1")) << peer.Text();
    SettleUnderPointer();
    Xdo("type --delay 60 'Figures for May'");
    Xdo("key Tab");
    EXPECT_TRUE(peer.WaitFor("compose-subject obj=51 \"Figures for May\"")) << peer.Text();
    Xdo("mousemove " + Pt(g.x + 250, g.y + 300) + " click 1");
    SettleUnderPointer();
    Xdo("type --delay 60 'Here they are.'");
    // File > Attach...: the path of the file, then Return.
    ASSERT_TRUE(AttachByFileMenu(g, "Attach File", file));
    ASSERT_TRUE(peer.WaitFor("attach-upload obj=")) << peer.Text() << client.ErrText();
    // File > Send while the file is on its way: the question, then OK.
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 36, g.y + 72) + " click 1");
    ASSERT_TRUE(WaitUntil([&] { return client.ErrText().find("[message box] Warning: File Transfer") != std::string::npos; }))
        << client.ErrText();
    const std::string box = SettleDialog();
    // Its OK button, the left one of OK and Cancel.
    Xdo("mousemove " + MessageBoxButton(box, 0, 2) + " click 1");
    ASSERT_TRUE(peer.WaitFor("] sent obj=51", 180000)) << peer.Text() << client.ErrText();
    const std::string t = peer.Text();
    EXPECT_NE(t.find("sent obj=51 to=[Bo Chen] cc=[] bcc=[] subject=\"Figures for May\" body=\"Here they are.\" "
                     "attachments=[figures.bin:" + sha + "] pending=0"),
              std::string::npos)
        << t;
    // The send came once the last packet was in.
    EXPECT_LT(t.find("attachment obj=51 index=0 name=figures.bin bytes=2097152 sha256=" + sha), t.find("] sent obj=51"))
        << t;
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// A name that matches several people opens the directory list with the
// matches; Down and Return pick the second, which fills the To line and goes
// to the server (request 34, the list's row 1, kind 0 for the asking field);
// the list closes and the message is sent to the name picked.
TEST(DisplayCompose, AnAmbiguousNameIsPickedFromTheDirectoryList) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(peer.Start(kComposeDisplayWorld, &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay());
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with 1 row(s)")) << peer.Text();
    const std::string desktop = FindWindow("Desktop");
    ASSERT_FALSE(desktop.empty());
    Settle(desktop);
    Xdo("windowfocus --sync " + desktop);
    Xdo("key ctrl+n");
    ASSERT_TRUE(peer.WaitFor("[1] compose obj=")) << peer.Text();
    const std::string message = FindWindow("New Message");
    ASSERT_FALSE(message.empty()) << peer.Text();
    Settle(message);
    const Geometry g = GeometryOf(message);
    Xdo("windowfocus --sync " + message);
    Xdo("type --delay 60 'bo'");
    Xdo("mousemove " + Pt(g.x + 294, g.y + 123) + " click 1");
    EXPECT_TRUE(peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=14 name=\"bo\" matches=2")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Directory").empty(); })) << client.ErrText();
    Settle(FindWindow("Directory"));
    Xdo("windowfocus --sync " + FindWindow("Directory"));
    Xdo("key Down Return");
    ASSERT_TRUE(peer.WaitFor("pick obj=51 list=52 index=1 kind=0 pos=0 name=\"Bob Dale\"")) << peer.Text();
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Directory"); })) << "the list stays open";
    EXPECT_TRUE(peer.WaitFor("list-closed id=52")) << peer.Text();
    // File > Send.
    Xdo("windowfocus --sync " + message);
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 36, g.y + 72) + " click 1");
    ASSERT_TRUE(peer.WaitFor("] sent obj=51")) << peer.Text() << client.ErrText();
    EXPECT_NE(peer.Text().find("sent obj=51 to=[Bob Dale] cc=[]"), std::string::npos) << peer.Text();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// A name typed in the To line and not completed when the window closes is
// looked up first, for a unique match only (mode 15): "bo c" matches one
// person and the window closes; "zz" matches nobody, and the program asks
// whether to close without it; its Close button closes the window.
TEST(DisplayCompose, ANameTypedWhenTheWindowClosesIsLookedUpFirst) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desktop;
    ASSERT_EQ(desktop.Start(kComposeDisplayWorld), "");
    Client& client = *desktop.client;
    struct Typed {
        const char* name;
        int object;
        const char* lookup;
        bool asks;
    };
    const Typed cases[] = {{"bo c", 51, "lookup obj=51 kind=4 pos=0 mode=15 name=\"bo c\" matches=1", false},
                           {"zz", 52, "lookup obj=52 kind=4 pos=0 mode=15 name=\"zz\" matches=0", true}};
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.name);
        Xdo("windowfocus --sync " + desktop.window);
        Xdo("key ctrl+n");
        const std::string compose = "[1] compose obj=" + std::to_string(c.object);
        ASSERT_TRUE(desktop.peer.WaitFor(compose)) << desktop.peer.Text();
        const std::string message = FindWindow("New Message");
        ASSERT_FALSE(message.empty());
        Settle(message);
        Xdo("windowfocus --sync " + message);
        Xdo(std::string("type --delay 60 '") + c.name + "'");
        Xdo("key ctrl+w");
        EXPECT_TRUE(desktop.peer.WaitFor(c.lookup)) << desktop.peer.Text();
        if (c.asks) {
            const std::string box = FindWindow("Close");
            ASSERT_FALSE(box.empty()) << client.ErrText();
            EXPECT_TRUE(WindowShown("New Message")) << "the window waits for the answer";
            Settle(box);
            // Its Close button, at the right of the bottom row.
            const Geometry b = GeometryOf(box);
            Xdo("mousemove " + Pt(b.x + b.w - 52, b.y + b.h - 17) + " click 1");
        }
        EXPECT_TRUE(desktop.peer.WaitFor("close obj=" + std::to_string(c.object))) << desktop.peer.Text();
        EXPECT_TRUE(WaitUntil([] { return !WindowShown("New Message"); })) << client.ErrText();
    }
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(desktop.peer.Stop(), 0);
}

// Ctrl+N on the desktop and the new message on the screen, settled; the To
// line has the keys. Its window and geometry; empty, else what went wrong.
std::string NewMessageShown(ShownDesktop& desktop, std::string* message, Geometry* g) {
    Xdo("windowfocus --sync " + desktop.window);
    Xdo("key ctrl+n");
    if (!desktop.peer.WaitFor("[1] compose obj=")) return desktop.peer.Text();
    *message = FindWindow("New Message");
    if (message->empty()) return "no new message";
    Settle(*message);
    *g = GeometryOf(*message);
    Xdo("windowfocus --sync " + *message);
    return {};
}

// File > Send in the window at `g`.
void SendByFileMenu(const Geometry& g) {
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 36, g.y + 72) + " click 1");
}

// A message written with the keyboard alone: Tab goes from the To line to Cc,
// to the subject and from there on to the body (the date and the status line
// below the subject are not the writer's), where the text typed goes.
TEST(DisplayCompose, TabLeadsFromTheSubjectToTheBody) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desktop;
    ASSERT_EQ(desktop.Start(kComposeDisplayWorld), "");
    std::string message;
    Geometry g;
    ASSERT_EQ(NewMessageShown(desktop, &message, &g), "");
    Xdo("type --delay 60 'bo c'");
    Xdo("key Tab");
    ASSERT_TRUE(desktop.peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=14 name=\"bo c\" matches=1")) << desktop.peer.Text();
    SettleUnderPointer();
    Xdo("key Tab");
    Xdo("type --delay 60 'Figures'");
    Xdo("key Tab");
    EXPECT_TRUE(desktop.peer.WaitFor("compose-subject obj=51 \"Figures\"")) << desktop.peer.Text();
    SettleUnderPointer();
    Xdo("type --delay 60 'Here they are.'");
    SettleUnderPointer();
    SendByFileMenu(g);
    ASSERT_TRUE(desktop.peer.WaitFor("] sent obj=51")) << desktop.peer.Text() << desktop.client->ErrText();
    EXPECT_NE(desktop.peer.Text().find("sent obj=51 to=[Bo Chen] cc=[] bcc=[] subject=\"Figures\" body=\"Here they are.\""),
              std::string::npos)
        << desktop.peer.Text();
    desktop.client->Signal(SIGTERM);
    EXPECT_EQ(desktop.client->Wait(), 0) << desktop.client->ErrText();
    EXPECT_EQ(desktop.peer.Stop(), 0);
}

// The pixels of the selection's colour (navy) in the rectangle of the
// window's picture; -1 when the picture cannot be made or read.
long NavyPixels(const std::string& window, const std::string& shot, int x, int y, int w, int h) {
    if (std::system(("import -window " + window + " '" + shot + "'").c_str()) != 0) return -1;
    const std::string n = qvtest::CommandOutput("convert '" + shot + "' -crop " + std::to_string(w) + "x" +
                                                std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                                " +repage -fill black +opaque '#000080' -fill white -opaque '#000080'"
                                                " -format '%[fx:round(mean*w*h)]' info:");
    return n.empty() || !std::isdigit(static_cast<unsigned char>(n[0])) ? -1 : std::atol(n.c_str());
}

// A message sent while its empty Cc line has the keys (Tab went there from
// the To line): once sent, the envelope is read only and the Cc line is drawn
// as the empty line it is, not as a band of the selection's colour, also
// when it is clicked.
TEST(DisplayCompose, AnEmptyCcLineIsDrawnEmptyOnceTheMessageIsSent) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desktop;
    ASSERT_EQ(desktop.Start(kComposeDisplayWorld), "");
    std::string message;
    Geometry g;
    ASSERT_EQ(NewMessageShown(desktop, &message, &g), "");
    Xdo("type --delay 60 'bo c'");
    Xdo("key Tab");
    ASSERT_TRUE(desktop.peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=14 name=\"bo c\" matches=1")) << desktop.peer.Text();
    SettleUnderPointer();
    SendByFileMenu(g);
    ASSERT_TRUE(desktop.peer.WaitFor("] sent obj=51 to=[Bo Chen] cc=[]")) << desktop.peer.Text() << desktop.client->ErrText();
    // The Cc line's inside, in the window's picture: grey, as the lines
    // around it.
    const std::string shot = desktop.home.Path() + "/sent.png";
    long navy = -1;
    for (int i = 0; i < 10; ++i) {
        Settle(message);
        navy = NavyPixels(message, shot, 90, 98, 400, 8);
        if (navy == 0) break;
    }
    EXPECT_EQ(navy, 0) << "see " << shot;
    // A click on the empty line, which takes the focus there, selects
    // nothing that would show.
    Xdo("mousemove " + Pt(g.x + 200, g.y + 101) + " click 1");
    for (int i = 0; i < 10; ++i) {
        Settle(message);
        navy = NavyPixels(message, shot, 90, 98, 400, 8);
        if (navy == 0) break;
    }
    EXPECT_EQ(navy, 0) << "see " << shot;
    desktop.client->Signal(SIGTERM);
    EXPECT_EQ(desktop.client->Wait(), 0) << desktop.client->ErrText();
    EXPECT_EQ(desktop.peer.Stop(), 0);
}

// A new message whose server holds the first part of an attachment's upload:
// the world starts every new message with "half.bin", of which it has the
// first 100,000 bytes of the file the test writes. Ctrl+N opens it and a
// click selects the attachment's line; the window's geometry once it settled.
class PartialAttachment {
public:
    std::string Start(Geometry* g) {
        char dir[] = "/tmp/qvpartialXXXXXX";
        if (!mkdtemp(dir)) return "no temporary folder";
        folder_ = dir;
        file = folder_ + "/half.bin";
        {
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < 300000; ++i) out.put(static_cast<char>((i * 13 + i / 977) & 0xFF));
        }
        sha = qvtest::CommandOutput("sha256sum '" + file + "' | cut -c1-64").substr(0, 64);
        const std::string world = std::string(kComposeDisplayWorld) + "draft-attachment name=half.bin from=" + file + " held=100000\n";
        if (std::string why = desktop.Start(world); !why.empty()) return why;
        Xdo("windowfocus --sync " + desktop.window);
        Xdo("key ctrl+n");
        if (!desktop.peer.WaitFor("[1] compose obj=")) return desktop.peer.Text();
        window = FindWindow("New Message");
        if (window.empty()) return "no message window";
        Settle(window);
        *g = GeometryOf(window);
        Xdo("mousemove " + Pt(g->x + 110, g->y + 163) + " click 1");
        SettleUnderPointer();
        return {};
    }
    // The program ends cleanly, and so does the server.
    void End() {
        desktop.client->Signal(SIGTERM);
        EXPECT_EQ(desktop.client->Wait(), 0) << desktop.client->ErrText();
        EXPECT_EQ(desktop.peer.Stop(), 0);
    }
    ~PartialAttachment() {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    ShownDesktop desktop;
    std::string window, file, sha;

private:
    std::string folder_;
};

// A new message with a partial attachment, its line selected, on the display.
class DisplayComposeAttachments : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = display.Open({"xdotool", "sha256sum"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(m.Start(&g), "");
    }
    qvtest::DisplaySession display;
    PartialAttachment m;
    Geometry g;
};

// Delete on the attachment's line asks, and its Delete button has the server
// delete the attachment (request 11, kind 7, index 0).
TEST_F(DisplayComposeAttachments, DeletingAnAttachmentLineAsksAndTellsTheServer) {
    Client& client = *m.desktop.client;
    Xdo("key Delete");
    const std::string box = FindWindow("Delete Attachment");
    ASSERT_FALSE(box.empty()) << client.ErrText();
    Settle(box);
    const Geometry b = GeometryOf(box);
    Xdo("mousemove " + Pt(b.x + 358, b.y + 61) + " click 1");
    ASSERT_TRUE(m.desktop.peer.WaitFor("attachment-delete obj=51 index=0 name=half.bin"))
        << m.desktop.peer.Text() << client.ErrText();
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Delete Attachment"); }));
    m.End();
}

// File > Attach on the partial attachment's line asks for its file and goes
// on from where the server stopped: the server ends with the whole file, of
// which the program sent only what the server lacked.
TEST_F(DisplayComposeAttachments, AttachOnAPartialAttachmentGoesOnWithItsUpload) {
    Client& client = *m.desktop.client;
    // File > Attach...
    ASSERT_TRUE(AttachByFileMenu(g, "Resume Upload", m.file)) << client.ErrText();
    ASSERT_TRUE(m.desktop.peer.WaitFor("into=51 index=0 name=half.bin from=100000"))
        << m.desktop.peer.Text() << client.ErrText();
    ASSERT_TRUE(m.desktop.peer.WaitFor("attachment obj=51 index=0 name=half.bin bytes=300000 sha256=" + m.sha, 120000))
        << m.desktop.peer.Text() << client.ErrText();
    m.End();
}

// A file attached to a new message once its window is open: the window's
// split leaves room for the header only, so the header scrolls to show the
// file's line above the split bar. A click there selects the line, and Delete
// asks about deleting the attachment.
TEST(DisplayComposeAttachLater, TheLineOfAFileAttachedLaterShowsAboveTheSplitBar) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    char dir[] = "/tmp/qvattachXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/notes.bin";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 5000; ++i) out.put(static_cast<char>(i & 0xFF));
    }
    ShownDesktop desktop;
    ASSERT_EQ(desktop.Start(kComposeDisplayWorld), "");
    Client& client = *desktop.client;
    Xdo("windowfocus --sync " + desktop.window);
    Xdo("key ctrl+n");
    ASSERT_TRUE(desktop.peer.WaitFor("[1] compose obj=")) << desktop.peer.Text();
    const std::string message = FindWindow("New Message");
    ASSERT_FALSE(message.empty());
    Settle(message);
    const Geometry g = GeometryOf(message);
    ASSERT_TRUE(AttachByFileMenu(g, "Attach File", file)) << client.ErrText();
    ASSERT_TRUE(desktop.peer.WaitFor("attachment obj=51 index=0 name=notes.bin bytes=5000"))
        << desktop.peer.Text() << client.ErrText();
    SettleUnderPointer();
    // The line is the last thing above the split bar.
    Xdo("windowfocus --sync " + message);
    Xdo("mousemove " + Pt(g.x + 110, g.y + kLineY) + " click 1");
    SettleUnderPointer();
    Xdo("key Delete");
    EXPECT_TRUE(WaitUntil([] { return !FindWindow("Delete Attachment").empty(); })) << client.ErrText();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(desktop.peer.Stop(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
