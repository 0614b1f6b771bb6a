// The program on an X server that goes away under it: asked to end, it ends
// soon, instead of waiting for answers from a server that is no more.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/support/command_output.h"

namespace {

using namespace appe2e;

TEST(VanishedDisplay, TheProgramEndsSoonAfterItsXServerWent) {
    // An X server of this test's own, on a display number no one uses.
    int number = 0;
    std::string socket;
    for (int n = 200 + getpid() % 500;; ++n) {
        socket = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat st {};
        if (stat(socket.c_str(), &st) != 0 && stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) != 0) {
            number = n;
            break;
        }
    }
    const std::string dir = NewFolder("xserver");
    Process xserver;
    ASSERT_TRUE(xserver.Start({"/usr/bin/Xvfb", ":" + std::to_string(number), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"},
                              {}, dir + "/x.out", dir + "/x.err"));
    ASSERT_TRUE(WaitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, 20000)) << ReadFile(dir + "/x.err");
    const std::string display = ":" + std::to_string(number);
    setenv("DISPLAY", display.c_str(), 1);

    ClientHome home;
    ASSERT_TRUE(home.Make(1));
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay());
    // Its first window is on the screen.
    ASSERT_TRUE(WaitUntil([&] {
        return !qvtest::CommandOutput("DISPLAY=" + display + " xdotool search --onlyvisible --name '.' 2>/dev/null")
                    .empty();
    }, 30000)) << client.ErrText();

    xserver.Kill();
    client.Signal(SIGTERM);
    // Ends within five seconds, whatever its exit status.
    const int status = client.Wait(5000);
    if (status == -2) client.Signal(SIGKILL);
    EXPECT_NE(status, -2) << client.ErrText();
    client.Wait();
    unsetenv("DISPLAY");
}

}  // namespace
