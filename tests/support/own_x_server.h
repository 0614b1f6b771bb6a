// An X server of a test's own (Xvfb), started with a screen of the given
// depth: the program's look on screens other than the test display's (xvfb-run
// starts its screen at a depth of 8 unless told otherwise). Stopped when it
// goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/display_session.h"

namespace qvtest {

class OwnXServer {
public:
    OwnXServer() = default;
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // The display's name (":N"), or empty when no server could be started.
    std::string Start(int depth) {
        if (!HaveTool("Xvfb")) return {};
        int fds[2];
        if (pipe(fds) != 0) return {};
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = "1280x1024x" + std::to_string(depth);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return {};
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        return number.empty() ? std::string() : ":" + number;
    }

    ~OwnXServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

}  // namespace qvtest
