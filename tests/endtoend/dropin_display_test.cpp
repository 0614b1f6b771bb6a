// The real program on the X display: other programs drag styled text with a
// picture (RTF as pandoc writes it), a picture of their own (a PNG) and HTML
// into a new message's body over XDND (the tests' drag source). The body then
// shows both pictures, carries each as an attachment of the message, byte for
// byte, and holds the text with its accent, its bold and the HTML's italic, as
// another program reads it back from a copy.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace appe2e;

const char kDropInWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x40\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=1 rect=60,120,300,700\n";

// Drags the files, each as its type ("text/rtf=/path/doc.rtf"), onto the point
// of the screen; what the drag source printed, and its exit status.
std::string DragIn(int x, int y, const std::vector<std::string>& offers, int* status) {
    std::string cmd = std::string("'") + XDND_SOURCE_PATH + "' " + std::to_string(x) + " " + std::to_string(y);
    for (const std::string& o : offers) cmd += " '" + o + "'";
    int wait = -1;
    const std::string out = qvtest::CommandOutput(cmd + " 2>&1", &wait);
    *status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return out;
}

std::string Sha256Of(const std::string& path) {
    const std::string out = qvtest::CommandOutput("sha256sum '" + path + "'");
    return out.substr(0, out.find(' '));
}

// The pixels of the colour the window shows.
long ColourPixels(const std::string& window, const std::string& colour, const std::string& shot) {
    if (std::system(("import -window " + window + " '" + shot + "' 2>/dev/null").c_str()) != 0) return -1;
    const std::string n = qvtest::CommandOutput("convert '" + shot + "' -fill black +opaque '" + colour +
                                                "' -fill white -opaque '" + colour +
                                                "' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
    return n.empty() ? -1 : std::atol(n.c_str());
}

// The attachment line of the message's picture `index`, from " bytes=" on.
std::string AttachmentBytes(const std::string& peerText, int draft, int index) {
    const size_t at = peerText.find("attachment obj=" + std::to_string(draft) + " index=" + std::to_string(index));
    if (at == std::string::npos) return {};
    const size_t bytes = peerText.find(" bytes=", at);
    if (bytes == std::string::npos) return {};
    return peerText.substr(bytes, peerText.find('\n', bytes) - bytes);
}

TEST(DisplayDropIn, RtfWithAPictureAndAPngDraggedInFromAnotherProgramShowAndAreAttached) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xclip", "convert", "import", "pandoc", "sha256sum"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = qvtest::Home();
    ASSERT_EQ(std::system(("convert -size 60x40 xc:red '" + dir + "/red.png'").c_str()), 0);
    ASSERT_EQ(std::system(("convert -size 50x30 xc:blue '" + dir + "/blue.png'").c_str()), 0);
    std::ofstream(dir + "/doc.md") << "caf\xC3\xA9 **bold** ![](red.png)\n";
    int status = -1;
    const std::string made =
        qvtest::CommandOutput("cd '" + dir + "' && pandoc -s -f markdown -t rtf doc.md -o doc.rtf 2>&1", &status);
    ASSERT_EQ(status, 0) << made;

    ShownDesktop shown;
    why = shown.Start(kDropInWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const std::vector<std::string> before = VisibleWindows();
    Xdo("windowfocus --sync " + shown.window);
    Xdo("key ctrl+n");
    int draft = -1;
    ASSERT_TRUE(WaitUntil([&] {
        const std::string t = peer.Text();
        const size_t at = t.find("compose obj=");
        if (at == std::string::npos || t.find(" opened", at) == std::string::npos) return false;
        draft = std::atoi(t.c_str() + at + 12);
        return true;
    })) << peer.Text();
    const std::string window = SettleNewWindow(before);
    ASSERT_FALSE(window.empty());
    const Geometry g = GeometryOf(window);
    const int bodyX = g.x + g.w / 2, bodyY = g.y + g.h - 60;

    // The word processor's drag: RTF beside plain text, as it offers both.
    std::ofstream(dir + "/doc.txt") << "plain only";
    std::string out = DragIn(bodyX, bodyY,
                             {"text/plain;charset=utf-8=" + dir + "/doc.txt", "text/rtf=" + dir + "/doc.rtf"}, &status);
    ASSERT_EQ(status, 0) << out << shown.client->ErrText();
    EXPECT_NE(out.find("status 1 XdndActionCopy"), std::string::npos) << out;
    EXPECT_NE(out.find("request text/rtf"), std::string::npos) << out;
    EXPECT_NE(out.find("finished 1 XdndActionCopy"), std::string::npos) << out;
    ASSERT_TRUE(peer.WaitFor("attachment obj=" + std::to_string(draft) + " index=0")) << peer.Text();

    // The image program's drag: a PNG alone.
    out = DragIn(bodyX, bodyY, {"image/png=" + dir + "/blue.png"}, &status);
    ASSERT_EQ(status, 0) << out << shown.client->ErrText();
    ASSERT_TRUE(peer.WaitFor("attachment obj=" + std::to_string(draft) + " index=1")) << peer.Text();
    Settle(window);

    // A browser's drag: HTML beside plain text.
    std::ofstream(dir + "/page.html") << "<html><body><p>from <em>the web</em></p></body></html>";
    out = DragIn(bodyX, bodyY,
                 {"text/html=" + dir + "/page.html", "text/plain;charset=utf-8=" + dir + "/doc.txt"}, &status);
    ASSERT_EQ(status, 0) << out << shown.client->ErrText();
    EXPECT_NE(out.find("request text/html"), std::string::npos) << out;
    Settle(window);

    // Each picture is the message's attachment, whole.
    const std::string t = peer.Text();
    const std::string red = AttachmentBytes(t, draft, 0), blue = AttachmentBytes(t, draft, 1);
    EXPECT_NE(red.find("sha256=" + Sha256Of(dir + "/red.png")), std::string::npos) << t;
    EXPECT_NE(blue.find("sha256=" + Sha256Of(dir + "/blue.png")), std::string::npos) << t;
    // Both show in the body (whole pictures, not empty boxes).
    EXPECT_GE(ColourPixels(window, "red", dir + "/shown.png"), 60 * 40 * 9 / 10) << "see " << dir << "/shown.png";
    EXPECT_GE(ColourPixels(window, "blue", dir + "/shown.png"), 50 * 30 * 9 / 10) << "see " << dir << "/shown.png";

    // The body copied, as another program reads it: the accent and the bold
    // came with the text (not the plain text that was offered too).
    Xdo("mousemove " + Pt(bodyX, bodyY) + " click 1");
    SettleUnderPointer();
    Xdo("key ctrl+a");
    Xdo("key ctrl+c");
    Settle(window);
    const std::string markdown = qvtest::CommandOutput(
        "timeout 10 xclip -o -selection clipboard -t text/rtf | pandoc -f rtf -t markdown 2>/dev/null");
    EXPECT_NE(markdown.find("caf\xC3\xA9 **bold**"), std::string::npos) << markdown;
    EXPECT_NE(markdown.find("from *the web*"), std::string::npos) << markdown;
    EXPECT_EQ(markdown.find("plain only"), std::string::npos) << markdown;

    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// A drag the program has no use for (a type it does not know) is refused at
// once; files dragged from a file manager still come as files.
TEST(DisplayDropIn, AnUnknownTypeIsRefusedAndAFileListIsUploaded) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = qvtest::Home();
    std::ofstream(dir + "/thing.bin") << "bytes";
    ShownDesktop shown;
    why = shown.Start(kDropInWorld);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    int status = -1;
    const std::string out =
        DragIn(d.x + d.w / 2, d.y + d.h / 2, {"application/x-unknown-thing=" + dir + "/thing.bin"}, &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("status 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("request"), std::string::npos) << out;
    // A file manager's drag of a file (its name escaped in the URI) onto the
    // desktop uploads the file there, whole.
    std::ofstream(dir + "/notes 1.txt") << "twelve bytes";
    std::ofstream(dir + "/uris") << "# from a file manager\r\nfile://" + dir + "/notes%201.txt\r\n";
    const std::string files = DragIn(d.x + d.w / 2, d.y + d.h / 2, {"text/uri-list=" + dir + "/uris"}, &status);
    EXPECT_EQ(status, 0) << files;
    EXPECT_TRUE(shown.peer.WaitFor("upload obj=51 done bytes=12 sha256=" + Sha256Of(dir + "/notes 1.txt")))
        << files << shown.peer.Text();
    EXPECT_NE(shown.peer.Text().find("name=notes 1.txt"), std::string::npos) << shown.peer.Text();
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

}  // namespace
