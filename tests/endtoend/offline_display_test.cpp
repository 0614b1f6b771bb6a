// Offline login in the real program on the X display. The login window's
// Work Offline button logs in to the local offline server: the program dials
// the local pipe "!QVpr", and when nothing answers there it starts the
// program `orvik` beside itself and dials again while it comes up; on the
// way out it asks the offline server it started to shut down (request 53,
// code 2). Here `orvik` is a script that runs the test server on the local
// pipe. Without `orvik` beside the program the button does nothing and the
// program says in its log why offline login is not there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// The settings document: nothing logs in by itself; the digest is kept.
std::string OfflineDoc() {
    return "AUTOLOGIN = 0\rGUEST = 0\rUSERID = \"demo\"\rMD5DIGEST = \"" + Digest("demo", "Secret") +
           "\"\rSERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r";
}

// The program in a folder of its own, with `orvik` beside it when `offline`
// is given (the script it runs). Empty when the copy failed.
std::string ProgramFolder(const std::string& home, const std::string& offline) {
    const std::string dir = home + "/program";
    mkdir(dir.c_str(), 0700);
    const std::string program = dir + "/qvclient";
    const std::string from = BinaryDir() + "/bin/qvclient";
    if (std::system(("ln '" + from + "' '" + program + "' 2>/dev/null || cp '" + from + "' '" + program + "'").c_str()) !=
        0)
        return {};
    if (!offline.empty()) {
        std::ofstream(dir + "/orvik") << offline;
        chmod((dir + "/orvik").c_str(), 0755);
    }
    return program;
}

// Clicks the login window's Work Offline button (the left one of the row of
// buttons 10 to 34 pixels above the form's bottom edge; a menu bar may sit
// above the form).
bool ClickWorkOffline(const std::string& login) {
    const Geometry g = GeometryOf(login);
    if (g.w <= 0) return false;
    const std::string at = std::to_string(g.x + 55) + " " + std::to_string(g.y + g.h - 22);
    return std::system(("xdotool mousemove " + at + " click 1").c_str()) == 0;
}

TEST(DisplayOfflineLogin, WorkOfflineStartsTheOfflineServerLogsInAndShutsItDownOnTheWayOut) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ClientHome home;
    ASSERT_TRUE(home.Make(1));
    ASSERT_TRUE(home.WriteDoc("offline.qv", OfflineDoc()));
    // The local pipe's rendezvous in a folder of this test's own.
    const std::string runtime = home.Path() + "/run";
    mkdir(runtime.c_str(), 0700);
    const std::string script = home.Path() + "/offline.script", transcript = home.Path() + "/offline.transcript";
    std::ofstream(script) << "handshake version=5910\n"
                             "challenge <1896.697170952@quenvar.example>\n"
                             "login user=demo method=3\n"
                             "login-reply version=5910 server=3\n"
                             // The session's data: opened, and ended at once.
                             "serve 7 count=1\n"
                             "send 136 00060018000000008000\n"
                             "await-close\n";
    const std::string orvik = "#!/bin/sh\n"
                              "echo started >> '" + home.Path() + "/orvik.runs'\n"
                              "exec '" + BinaryDir() + "/bin/qvpeer' --port-type 15 --server '!QVpr' --script '" +
                              script + "' --transcript '" + transcript + "' > /dev/null\n";
    const std::string program = ProgramFolder(home.Path(), orvik);
    ASSERT_FALSE(program.empty());
    Client client(home, "client");
    client.UseProgram(program);
    client.AddEnv("XDG_RUNTIME_DIR=" + runtime);
    ASSERT_TRUE(client.StartOnDisplay({home.Doc("offline.qv")}));

    const std::string login = FindWindow("Quenvar Login");
    ASSERT_FALSE(login.empty()) << client.ErrText() << home.Log();
    Settle(login);
    ASSERT_TRUE(ClickWorkOffline(login));
    // The window says what kind of login runs.
    EXPECT_FALSE(FindWindow("Quenvar Work Offline").empty()) << home.Log();
    // Nothing answered on the local pipe: the offline server was started,
    // once, and dialled again.
    ASSERT_TRUE(WaitUntil([&] { return home.Log().find("LaunchORV 0\n") != std::string::npos; })) << home.Log();
    // The dial again comes after the launch, in its own time.
    EXPECT_TRUE(WaitUntil([&] { return home.Log().find("Attempting Retry\n") != std::string::npos; })) << home.Log();
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(transcript).find("login-reply") != std::string::npos; }))
        << ReadFile(transcript) << home.Log();
    ASSERT_TRUE(WaitUntil([&] { return home.Log().find("Logged in: ") != std::string::npos; }))
        << home.Log() << ReadFile(transcript);
    EXPECT_EQ(ReadFile(home.Path() + "/orvik.runs"), "started\n");

    // On the way out the offline server is asked to shut down.
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText() << home.Log();
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(transcript).find("recv 53 len=") != std::string::npos; }, 10000))
        << ReadFile(transcript);
}

TEST(DisplayOfflineLogin, WithoutTheOfflineServerWorkOfflineDoesNothingAndTheLogSaysWhy) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ClientHome home;
    ASSERT_TRUE(home.Make(1));
    ASSERT_TRUE(home.WriteDoc("offline.qv", OfflineDoc()));
    const std::string program = ProgramFolder(home.Path(), "");
    ASSERT_FALSE(program.empty());
    Client client(home, "client");
    client.UseProgram(program);
    ASSERT_TRUE(client.StartOnDisplay({home.Doc("offline.qv")}));
    const std::string login = FindWindow("Quenvar Login");
    ASSERT_FALSE(login.empty()) << client.ErrText() << home.Log();
    EXPECT_NE(home.Log().find("No offline server (" + home.Path() + "/program/orvik): Connect Offline is not available"),
              std::string::npos)
        << home.Log();
    Settle(login);
    ASSERT_TRUE(ClickWorkOffline(login));
    Settle(login, kNothingMoreMs);
    EXPECT_FALSE(WindowShown("Quenvar Work Offline"));
    EXPECT_TRUE(WindowShown("Quenvar Login"));
    EXPECT_EQ(home.Log().find("LaunchORV"), std::string::npos) << home.Log();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
}

}  // namespace
