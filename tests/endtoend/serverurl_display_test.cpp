// The real program on the X display, logged in to a world whose desktop holds
// URL rows the server marks to open themselves (status 0x8200): nothing goes to
// the desktop's URL handler at login (xdg-open is a logger first on PATH); each
// address is shown in a question instead. While such a box is up, a second start
// with a zov:// URL is answered at once and its hand-over is carried out once the
// boxes are closed. A user who allows an address and says not to be asked again
// for the server gets the server's next address opened without a question, and a
// mailto handed to the desktop carries only its plain header fields.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kServerurlDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "row type=17 name=\"News Page\" status=0x8200\n"
    "row type=17 name=\"Mail Files\" status=0x8200\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Announcements rows=3 title=\"Company News\" rect=60,120,420,700\n"
    "url name=\"News Page\" address=http://www.example.com/news\n"
    "url name=\"Mail Files\" address=mailto:ann@example.com?attach=/etc/passwd&subject=Hi&deletefile=1\n";

// The server is named by the address and port the link really reaches.
const char kQuestion[] = "[message box] Quenvar: The server \"127.0.0.1:";
const char kAgain[] = "[message box] Quenvar: Don't ask again for the server \"127.0.0.1:";


class DisplayServerURLs : public ::testing::Test {
protected:
    void SetUp() override {
        why = display.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(peer.Start(kServerurlDisplayWorld, &why)) << why;
        ASSERT_TRUE(home.Make(peer.Port()));
        ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
        // The desktop's URL handler only notes what it is given.
        const std::string bin = home.Path() + "/bin";
        mkdir(bin.c_str(), 0700);
        launches = home.Path() + "/launched.txt";
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << launches << "'\n";
        chmod((bin + "/xdg-open").c_str(), 0700);
        client = std::make_unique<Client>(home, "client");
        const char* path = std::getenv("PATH");
        client->AddEnv("PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"));
        ASSERT_TRUE(client->StartOnDisplay());
        ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with 3 row(s)")) << peer.Text();
    }
    void TearDown() override {
        if (client) client->Signal(SIGTERM);
    }
    // Waits until the program asked `n` questions starting with `text`.
    bool Asked(const char* text, size_t n) {
        return WaitUntil([&] { return Count(client->ErrText(), text) >= n; }, 20000);
    }
    // Answers the box on the screen by keys; the box takes them when it opens.
    void Answer(const std::string& keys) {
        SettleDialog();
        Xdo("key --delay 150 " + keys);
    }
    std::string Launched() const { return ReadFile(launches); }
    // Clicks the left one (Yes) of the buttons (two or three) of the box titled
    // "Quenvar" on the screen: the desktop's boxes take no Tab, so Yes, which is
    // not the default, is clicked. The buttons are centred side by side at the
    // bottom, each about 88 pixels from the next.
    bool ClickYes(int buttons = 2) {
        SettleDialog();
        const std::string line = qvtest::CommandOutput("xwininfo -root -tree | grep -F '\"Quenvar\": ' | tail -n 1");
        // "... 312x150+0+0  +484+437": the size, then the place on the screen.
        std::smatch m;
        if (!std::regex_search(line, m, std::regex(R"((\d+)x(\d+)[-+]\d+[-+]\d+\s+\+(-?\d+)\+(-?\d+))"))) return false;
        const int w = std::stoi(m[1]), h = std::stoi(m[2]), x = std::stoi(m[3]), y = std::stoi(m[4]);
        const std::string where = std::to_string(x + w / 2 - 44 * (buttons - 1)) + " " + std::to_string(y + h - 22);
        return std::system(("xdotool mousemove " + where + " click 1").c_str()) == 0;
    }

    qvtest::DisplaySession display;
    std::string why;
    WorldPeer peer;
    ClientHome home;
    std::unique_ptr<Client> client;
    std::string launches;
};

TEST_F(DisplayServerURLs, RowsThatOpenThemselvesLaunchNothingAndAsk) {
    // The server sent the first address; it is shown, and nothing was launched.
    ASSERT_TRUE(peer.WaitFor("url obj=")) << peer.Text();
    ASSERT_TRUE(Asked(kQuestion, 1)) << client->ErrText();
    EXPECT_NE(client->ErrText().find(kQuestion + std::to_string(peer.Port()) + "\" asks to open this address:"),
              std::string::npos)
        << client->ErrText();
    EXPECT_NE(client->ErrText().find("http://www.example.com/news"), std::string::npos) << client->ErrText();
    EXPECT_EQ(Launched(), "");

    // A second start hands its URL over while the box is up: it is answered
    // and ends, and the hand-over waits for the boxes to close.
    Client second(home, "second");
    ASSERT_TRUE(second.Start({"zov://demo@127.0.0.1/Announcements"}));
    EXPECT_EQ(second.Wait(), 0) << second.ErrText();
    EXPECT_EQ(second.ErrText().find("did not answer"), std::string::npos) << second.ErrText();
    EXPECT_TRUE(WaitUntil([&] { return home.Log().find("Hand-over held until the open box is closed") != std::string::npos; }))
        << home.Log();
    EXPECT_EQ(peer.Text().find("path 1003=Announcements"), std::string::npos) << "carried out under the box";

    // Return says No (the default) to each address.
    Answer("Return");
    ASSERT_TRUE(Asked(kQuestion, 2)) << client->ErrText();
    EXPECT_NE(client->ErrText().find("mailto:ann@example.com"), std::string::npos) << client->ErrText();
    Answer("Return");
    EXPECT_TRUE(WaitUntil([&] { return Count(home.Log(), "Server URL not opened: ") >= 2; })) << home.Log();

    // The held hand-over was carried out once the boxes were gone.
    EXPECT_TRUE(peer.WaitFor("[1] path 1003=Announcements")) << peer.Text() << home.Log();
    EXPECT_EQ(Count(client->ErrText(), kAgain), 0u);
    EXPECT_EQ(Launched(), "");
}

TEST_F(DisplayServerURLs, CancelSaysNoToEveryAddressOfTheLoginAtOnce) {
    ASSERT_TRUE(Asked(kQuestion, 1)) << client->ErrText();
    // Escape is the question's Cancel: no to this address and to the next,
    // which is not asked about.
    Answer("Escape");
    EXPECT_TRUE(WaitUntil([&] { return Count(home.Log(), "Server URL not opened: ") >= 2; })) << home.Log();
    EXPECT_NE(home.Log().find("Server URLs not opened until the next login"), std::string::npos) << home.Log();
    EXPECT_EQ(Count(client->ErrText(), kQuestion), 1u) << client->ErrText();
    EXPECT_EQ(Count(client->ErrText(), kAgain), 0u) << client->ErrText();
    EXPECT_EQ(Launched(), "");
}

TEST_F(DisplayServerURLs, AnAllowedServerIsNotAskedAgainAndAMailtoKeepsOnlyItsHeaders) {
    ASSERT_TRUE(Asked(kQuestion, 1)) << client->ErrText();
    EXPECT_EQ(Launched(), "");
    // Yes to the address (Yes, No, Cancel), then Yes to "don't ask again".
    ASSERT_TRUE(ClickYes(3));
    ASSERT_TRUE(Asked(kAgain, 1)) << client->ErrText() << qvtest::CommandOutput("xwininfo -root -tree | grep Quenvar");
    ASSERT_TRUE(ClickYes());
    // The first address opens, and the second without a question.
    ASSERT_TRUE(WaitUntil([&] { return Count(Launched(), "\n") >= 2; })) << Launched() << client->ErrText();
    EXPECT_EQ(Launched(), "http://www.example.com/news\nmailto:ann@example.com?subject=Hi\n");
    EXPECT_EQ(Count(client->ErrText(), kQuestion), 1u) << client->ErrText();
    // The answer is kept for the server.
    EXPECT_NE(ReadFile(home.Path() + "/QVIC.INI").find("127.0.0.1:" + std::to_string(peer.Port()) + "=1"),
              std::string::npos)
        << ReadFile(home.Path() + "/QVIC.INI");
}

// A URL row the user opens whose hand-over to the desktop fails (its opener
// ends with 4: the browser failed) is told in a box that says what failed and
// names the address.
TEST(DisplayURLRow, AHandOverThatFailsIsToldInABoxWithTheReason) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string bin = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qv-urlrow-" +
                            std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + bin + "'").c_str()), 0);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 4\n";
    chmod((bin + "/xdg-open").c_str(), 0700);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "/usr/bin:/bin";
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    ShownDesktop shown;
    const std::string started = shown.Start("server version=5910\n"
                                            "user name=demo password=Secret\n"
                                            "row type=17 name=\"Quenvar Web Site\" status=0x200\n"
                                            "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 "
                                            "layout=5:20,7:180,0:60,2:130\n"
                                            "url name=\"Quenvar Web Site\" address=http://www.example.com/site\n",
                                            {}, 1);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(started.empty()) << started;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    const char box[] = "Cannot launch application";
    ASSERT_TRUE(WaitUntil([&] { return shown.client->ErrText().find(box) != std::string::npos; }, 20000))
        << shown.client->ErrText() << shown.peer.Text();
    const std::string err = shown.client->ErrText();
    EXPECT_NE(err.rfind("[message box]", err.find(box)), std::string::npos) << err;
    const std::string text = err.substr(err.find(box));
    EXPECT_NE(text.find("failed"), std::string::npos) << text;
    EXPECT_NE(text.find("http://www.example.com/site"), std::string::npos) << text;
    // The box is answered and goes; the program ends on SIGTERM.
    SettleDialog();
    Xdo("key --delay 150 Return");
    EXPECT_TRUE(WaitUntil([] { return TopDialog().empty(); }, 10000));
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
    std::system(("rm -rf '" + bin + "'").c_str());
}

}  // namespace
