// Shared pieces of the exchange tests: the program's debug output captured as
// lines, and other programs run while this process keeps serving its own
// descriptors (so a child can talk to a service of this process).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "platform/eventloop.h"

extern char** environ;

namespace fwtest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string>& DebugLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void CaptureDebug(const char* text) { DebugLines().push_back(text); }
inline bool DebugHas(const std::string& text) {
    for (const auto& l : DebugLines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

struct ChildResult {
    int status = -1;  // exit status, -1 when it could not run or was killed
    std::string out;
    int outFd = -1;   // a child left running: its output
};

inline std::string BuiltProgram(const char* name) {
    const char* dir = std::getenv("QV_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/bin/" + name;
}

// Runs the program with the arguments; serves this process's descriptors until it
// ends (at most about 30 seconds). When `untilLine` is given, returns as soon as
// that line was printed, leaving the child running (*pid set).
inline ChildResult RunServing(const std::vector<std::string>& args, pid_t* runningPid = nullptr,
                              const std::string& untilLine = "") {
    ChildResult r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    bool open = true;
    for (int slices = 0; slices < 600; ++slices) {
        QvPollDescriptors(open ? 0 : 20);
        pollfd p{fds[0], POLLIN, 0};
        if (open && poll(&p, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) open = false;
            else r.out.append(buf, static_cast<size_t>(n));
        }
        if (!untilLine.empty() && r.out.find(untilLine + "\n") != std::string::npos) {
            r.outFd = fds[0];
            if (runningPid) *runningPid = pid;
            r.status = 0;
            return r;
        }
        int status = 0;
        if (!open && waitpid(pid, &status, WNOHANG) == pid) {
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            close(fds[0]);
            return r;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    return r;
}

// Collects the rest of a running child's output and its exit status.
inline ChildResult FinishChild(pid_t pid, int outFd) {
    ChildResult r;
    char buf[4096];
    for (;;) {
        ssize_t n = read(outFd, buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, static_cast<size_t>(n));
    }
    close(outFd);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace fwtest
