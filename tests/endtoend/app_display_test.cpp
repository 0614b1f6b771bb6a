// The real program on the X display (Xvfb under tools/test): the error box of a
// damaged home document is on the screen, and the Return key closes it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

TEST(DisplayApp, TheErrorBoxOfADamagedHomeDocumentIsOnTheScreenAndReturnClosesIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xprop", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ClientHome home;
    ASSERT_TRUE(home.Make(1));
    const std::string damaged = "damaged";
    { std::ofstream(home.Doc("home.qv"), std::ios::binary) << damaged; }
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay());
    ASSERT_TRUE(WaitUntil([&] { return client.ErrText().find("[message box]") != std::string::npos; }))
        << client.ErrText();

    // The box is the dialog window on the screen; its part of the screen shows
    // more than a plain background (frame, text, button).
    std::string box;
    ASSERT_TRUE(WaitUntil([&] { return !(box = ShownDialog()).empty(); }));
    // "--shell" prints one NAME=value line each.
    std::string geometry = qvtest::CommandOutput("xdotool getwindowgeometry --shell " + box);
    auto value = [&](const std::string& name) {
        size_t at = ("\n" + geometry).find("\n" + name + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    const int x = value("X"), y = value("Y"), w = value("WIDTH"), h = value("HEIGHT");
    ASSERT_GE(x, 0) << geometry;
    ASSERT_GE(y, 0) << geometry;
    ASSERT_GT(w, 100) << geometry;
    ASSERT_GT(h, 50) << geometry;
    const std::string shot = home.Path() + "/box.png";
    ASSERT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    std::string colours = qvtest::CommandOutput("convert '" + shot + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                                  std::to_string(x) + "+" + std::to_string(y) + " -format %k info:");
    EXPECT_GE(std::atoi(colours.c_str()), 3) << colours;

    ASSERT_EQ(std::system(("xdotool key --window " + box + " Return").c_str()), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return qvtest::CommandOutput("xdotool search --onlyvisible --name '.*' 2>/dev/null").find(box + "\n") == std::string::npos;
    }));
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(Count(client.ErrText(), "[message box]"), 1u) << client.ErrText();
    EXPECT_EQ(ReadFile(home.Doc("home.qv")), damaged);
}

// The box runs in a process of its own that the display library forks: a
// program killed outright while the box is up takes the box with it, rather
// than leaving it on the screen for ever, answering nobody.
TEST(DisplayApp, AProgramKilledWhileItsBoxIsUpTakesTheBoxWithIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xprop"});
    if (!why.empty()) GTEST_SKIP() << why;
    ClientHome home;
    ASSERT_TRUE(home.Make(1));
    { std::ofstream(home.Doc("home.qv"), std::ios::binary) << "damaged"; }
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay());
    std::string box;
    ASSERT_TRUE(WaitUntil([&] { return !(box = ShownDialog()).empty(); })) << client.ErrText();
    client.Signal(SIGKILL);
    EXPECT_EQ(client.Wait(), -1);
    EXPECT_TRUE(WaitUntil([] { return ShownDialog().empty(); }, 5000)) << "the box stayed on the screen";
}

// On a desktop without a session bus, the display's start does not have
// libdbus launch one: that fork (made while the start-up thread runs) could
// leave the program blocked for good reading from its child before any window
// showed. Traced here: nothing runs dbus-launch before the first box shows.
TEST(DisplayApp, WithoutASessionBusTheDisplayStartsWithoutLaunchingOne) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xprop", "strace"});
    if (!why.empty()) GTEST_SKIP() << why;
    ClientHome home;
    ASSERT_TRUE(home.Make(1));
    { std::ofstream(home.Doc("home.qv"), std::ios::binary) << "damaged"; }
    const std::string trace = home.Path() + "/exec.trace";
    const std::string program = home.Path() + "/qvclient";
    std::ofstream(program) << "#!/bin/sh\n"
                              "exec strace -f -qq -e trace=execve -o '" + trace +
                                  "' env -u DBUS_SESSION_BUS_ADDRESS '" + BinaryDir() + "/bin/qvclient' \"$@\"\n";
    chmod(program.c_str(), 0755);
    Client client(home, "client");
    client.UseProgram(program);
    ASSERT_TRUE(client.StartOnDisplay());
    ASSERT_TRUE(WaitUntil([&] { return !ShownDialog().empty(); })) << client.ErrText();
    // The program runs under strace as the process that ran env: its number
    // starts the trace's first line.
    std::string execs = qvtest::CommandOutput("cat '" + trace + "'");
    const pid_t traced = static_cast<pid_t>(std::atoi(execs.c_str()));
    ASSERT_GT(traced, 0) << execs;
    kill(traced, SIGKILL);
    EXPECT_NE(client.Wait(), -2) << "strace stayed after the program ended";
    execs = qvtest::CommandOutput("cat '" + trace + "'");
    ASSERT_NE(execs.find("bin/qvclient"), std::string::npos) << execs;
    EXPECT_EQ(execs.find("dbus-launch"), std::string::npos) << execs;
}

}  // namespace
