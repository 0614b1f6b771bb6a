// The Service Setup dialog of the real program on the X display (Xvfb under
// tools/test): on a settings document that does not log in by itself, the
// login window's Ctrl+Shift+S opens the dialog on the document and shows its
// values (the stored digest masked in the password field); the user changes
// the number of retries and presses Return (OK is the default button); an
// independent reader of the document then finds the new number, and the
// stored digest whole, with nothing else changed. From the same dialog, Edit...
// opens the connection file the document names in a set-up dialog of its
// own, which shows the TCP fields and writes a changed remote port back.
#include <gtest/gtest.h>

#include <poll.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kSetupDisplayWorld[] =
    "server version=5910 number=1 site=\"Quenvar Demo\"\n"
    "user name=demo password=Secret desktop=321\n"
    "row type=2 name=Projects\n";

int Xdo(const std::string& args) { return std::system(("xdotool " + args).c_str()); }

// The document's keyword text as a reader of the resource file finds it
// ("\r" between lines), or "" when it cannot be read.
std::string StoredText(const std::string& path) {
    const std::string code =
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import rezdump\n"
        "t = [r[4] for r in rezdump.read_rez(sys.argv[2]) if r[0] == b'QVSD' and r[1] == 128]\n"
        "sys.stdout.write(t[0].rstrip(b'\\0').decode('latin-1') if len(t) == 1 else '')\n";
    return qvtest::CommandOutput("python3 -c \"" + code + "\" '" + qvtest::SourceDir() + "/tests/tools' '" + path +
                                 "'");
}

// A keyword's value in the text (lines end in CR or LF): quotes dropped, ""
// when absent.
std::string Value(std::string text, const std::string& keyword) {
    for (char& c : text)
        if (c == '\n') c = '\r';
    size_t at = ("\r" + text).find("\r" + keyword + " = ");
    if (at == std::string::npos) return "";
    std::string v = text.substr(at + keyword.size() + 3);
    v = v.substr(0, v.find('\r'));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}


// The titled window's id when it is shown, else "".
std::string Visible(const std::string& title) {
    return qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
}

// Starts the client on the document and opens Service Setup from its login
// window with Ctrl+Shift+S; the dialog's window, or "" (with the reason in
// *why). The keys are typed through the X server's input, as a person would:
// the modifiers go down as keys of their own. A loaded machine may still be
// drawing the window when the first keys come: they are typed again until
// the dialog shows.
std::string OpenServiceSetup(Client& client, ClientHome& home, const std::string& doc, std::string* why) {
    if (!client.StartOnDisplay({home.Doc(doc)})) return *why = "the client did not start", "";
    const std::string login = FindWindow("Quenvar Login");
    if (login.empty()) return *why = "no login window: " + client.ErrText(), "";
    Settle(login);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Xdo("windowfocus --sync " + login + " key ctrl+shift+s") != 0) break;
        if (WaitUntil([&] { return !Visible("Service Setup").empty(); }, 6000)) {
            const std::string setup = FindWindow("Service Setup");
            Settle(setup);
            return setup;
        }
    }
    *why = "Service Setup did not open: " + client.ErrText() + home.Log();
    return "";
}

// Where the Retries field lies in the dialog's window, below its title bar.
constexpr int kRetriesX = 165, kRetriesY = 276;

TEST(DisplayServiceSetup, ShowsTheDocumentsValuesAndSavesAChangedRetryCountWithTheDigestWhole) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "compare", "python3"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(peer.Start(kSetupDisplayWorld, &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    const std::string digest = Digest("demo", "Secret");
    ASSERT_EQ(digest.size(), 32u);
    ASSERT_TRUE(home.WriteDoc("demo.qv", "GUEST = 0\rAUTOLOGIN = 0\rRETRYDELAY = 5\rRETRIES = 1\rUSERID = \"demo\"\r"
                                         "MD5DIGEST = \"" + digest +
                                             "\"\rSERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r"));
    const std::string before = StoredText(home.Doc("demo.qv"));
    ASSERT_EQ(Value(before, "RETRIES"), "1") << before;

    Client client(home, "client");
    const std::string setup = OpenServiceSetup(client, home, "demo.qv", &why);
    ASSERT_FALSE(setup.empty()) << why;
    const long diff = DifferingPixels(setup, home.Path() + "/setup.png", "service_setup.png");
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 60) << "see " << home.Path() << "/setup.png";

    // Into the Retries field, its digit replaced by 4, then Return.
    const Geometry g = GeometryOf(setup);
    ASSERT_GT(g.w, 100) << g.text;
    ASSERT_EQ(Xdo("mousemove " + std::to_string(g.x + kRetriesX) + " " + std::to_string(g.y + kRetriesY) +
                  " click 1"),
              0);
    SettleUnderPointer();
    ASSERT_EQ(Xdo("key --window " + setup + " End BackSpace BackSpace"), 0);
    ASSERT_EQ(Xdo("type --window " + setup + " --delay 30 4"), 0);
    ASSERT_EQ(Xdo("key --window " + setup + " Return"), 0);

    // The dialog closes once the document is written.
    std::string after;
    ASSERT_TRUE(WaitUntil([&] {
        after = StoredText(home.Doc("demo.qv"));
        return Value(after, "RETRIES") == "4";
    })) << after
        << client.ErrText();
    EXPECT_TRUE(WaitUntil([&] { return Visible("Service Setup").empty(); }));
    EXPECT_EQ(Value(after, "MD5DIGEST"), digest) << after;
    EXPECT_EQ(after.find("PASSWORD"), std::string::npos) << after;
    for (const char* kw : {"USERID", "SERVER", "CONNVIA", "RETRYDELAY", "AUTOLOGIN", "GUEST"})
        EXPECT_EQ(Value(after, kw), Value(before, kw)) << kw << "\n" << after;
    // No login was made on the way.
    EXPECT_EQ(peer.Text().find("accepted"), std::string::npos) << peer.Text();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// Where the remote port lies in the connection file's dialog, and the Edit...
// button beside the connection file in Service Setup.
constexpr int kRemotePortX = 165, kRemotePortY = 120;
constexpr int kEditFileX = 374, kEditFileY = 198;

// A keyword's value in a connection file ("KEY = value" or "KEY value").
std::string FileValue(const std::string& path, const std::string& keyword) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : text)
        if (c == '\n') c = '\r';
    const size_t at = ("\r" + text).find("\r" + keyword);
    if (at == std::string::npos) return "";
    std::string v = text.substr(at + keyword.size());
    v = v.substr(0, v.find('\r'));
    while (!v.empty() && (v.front() == ' ' || v.front() == '=')) v.erase(0, 1);
    return v;
}

TEST(DisplayConnectionFile, EditInServiceSetupOpensTheFileAndSavesAChangedRemotePort) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "python3"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(peer.Start(kSetupDisplayWorld, &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("demo.qv", "AUTOLOGIN = 0\rUSERID = \"demo\"\rSERVER = \"127.0.0.1\"\r"
                                         "CONNVIA = \"TCP-IP.ZOV\"\r"));
    const std::string file = home.Path() + "/ZOV/TCP-IP.ZOV";
    ASSERT_EQ(FileValue(file, "TCPREMPORT"), std::to_string(peer.Port()));

    Client client(home, "client");
    const std::string setup = OpenServiceSetup(client, home, "demo.qv", &why);
    ASSERT_FALSE(setup.empty()) << why;
    const Geometry s = GeometryOf(setup);
    ASSERT_GT(s.w, 100) << s.text;
    ASSERT_EQ(Xdo("mousemove " + std::to_string(s.x + kEditFileX) + " " + std::to_string(s.y + kEditFileY) +
                  " click 1"),
              0);
    // The file's window is read and laid out first: slow on a loaded machine.
    ASSERT_TRUE(WaitUntil([&] { return !Visible("TCP-IP.ZOV").empty(); }, 30000)) << client.ErrText();
    const std::string edit = FindWindow("TCP-IP.ZOV");
    Settle(edit);
    const Geometry g = GeometryOf(edit);
    ASSERT_GT(g.w, 100) << g.text;
    ASSERT_EQ(Xdo("mousemove " + std::to_string(g.x + kRemotePortX) + " " + std::to_string(g.y + kRemotePortY) +
                  " click 1"),
              0);
    SettleUnderPointer();
    ASSERT_EQ(Xdo("key --window " + edit + " End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace"), 0);
    // A port above 32767 is written as the number it is.
    ASSERT_EQ(Xdo("type --window " + edit + " --delay 30 40000"), 0);
    ASSERT_EQ(Xdo("key --window " + edit + " Return"), 0);

    ASSERT_TRUE(WaitUntil([&] { return FileValue(file, "TCPREMPORT") == "40000"; }))
        << FileValue(file, "TCPREMPORT") << client.ErrText();
    EXPECT_TRUE(WaitUntil([&] { return Visible("TCP-IP.ZOV").empty(); }));
    EXPECT_EQ(FileValue(file, "CONNTYPE"), "8");
    EXPECT_EQ(peer.Text().find("accepted"), std::string::npos) << peer.Text();
    // Service Setup is left unchanged (found again: its window may have been
    // drawn anew meanwhile).
    EXPECT_TRUE(WaitUntil([&] {
        std::string still = Visible("Service Setup");
        if (still.empty()) return true;
        still = still.substr(0, still.find('\n'));
        Xdo("windowfocus --sync " + still + " key Escape");
        return WaitUntil([&] { return Visible("Service Setup").empty(); }, 2000);
    })) << client.ErrText();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
