// Helpers of the end-to-end tests: starting the test peer (qvpeer) with a
// script on this machine, reading its transcript, and polling a link until something
// happens, within a bounded real time. The client's clock is the fake clock:
// the loops move it on by a fixed step per look.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "link/zov.h"
#include "platform/clock.h"
#include "platform/eventloop.h"

extern char** environ;

namespace peere2e {

inline std::string BinaryDir() {
    const char* d = std::getenv("QV_BINARY_DIR");
    return d ? d : "";
}

// A folder of this test run's own under the private test home.
inline std::string WorkDir() {
    const char* home = std::getenv("QV_HOME");
    std::string tmpl = std::string(home ? home : "/tmp") + "/peere2e.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    char* d = mkdtemp(buf.data());
    return d ? d : "";
}

class PeerProcess {
public:
    ~PeerProcess() { Stop(); }

    // Starts qvpeer with the script and further options; answers false (with
    // why) when it cannot.
    bool Start(int portType, const std::string& script, std::string* why, const std::vector<std::string>& extra = {}) {
        std::string exe = BinaryDir() + "/bin/qvpeer";
        if (access(exe.c_str(), X_OK) != 0) {
            *why = "no test peer at " + exe;
            return false;
        }
        dir_ = WorkDir();
        scriptPath_ = dir_ + "/script.txt";
        transcriptPath_ = dir_ + "/transcript.txt";
        std::ofstream(scriptPath_) << script;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        std::string type = std::to_string(portType);
        std::vector<const char*> argv = {exe.c_str(), "--port-type", type.c_str(), "--script", scriptPath_.c_str(),
                                         "--transcript", transcriptPath_.c_str()};
        for (const std::string& e : extra) argv.push_back(e.c_str());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, const_cast<char**>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = -1;
            *why = "cannot start the peer";
            return false;
        }
        // The first line of its output names the port ("READY" where there is none).
        std::string line;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1) line += c;
        close(fds[0]);
        if (line.rfind("READY", 0) == 0) {
            port_ = 0;
        } else if (std::sscanf(line.c_str(), "PORT %d", &port_) != 1) {
            *why = "the peer named no port: " + line;
            return false;
        }
        return true;
    }

    int Port() const { return port_; }

    // Waits (at most 20 s) for the peer to end; its exit status, or -1.
    int Wait() {
        if (pid_ <= 0) return exit_;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exit_;
            }
            poll(nullptr, 0, 5);
        }
        Stop();
        return -1;
    }

    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    std::vector<std::string> Transcript() const {
        std::vector<std::string> lines;
        std::ifstream in(transcriptPath_);
        std::string l;
        // A last line without its line end is still being written: left out.
        while (std::getline(in, l) && !in.eof()) lines.push_back(l);
        return lines;
    }

    std::string TranscriptText() const {
        std::string all;
        for (auto& l : Transcript()) all += l + "\n";
        return all;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int exit_ = -1;
    std::string dir_, scriptPath_, transcriptPath_;
};

// Polls the link (ZOVIdle, then ZOVStatus) until `done` says so or an error comes
// back; at most `limitMs` of real time. The fake clock moves `stepMs` per look;
// between looks the loop waits at most 1 ms for the link's socket.
struct PollResult {
    int error = 0;      // the first non-zero answer of ZOVIdle or ZOVStatus
    bool done = false;  // `done` became true
    bool timedOut = false;
};
inline PollResult PollLink(tLinkCB* link, const std::function<bool(uint32_t state)>& done, int limitMs = 15000,
                           unsigned stepMs = 16) {
    PollResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int rc = ZOVIdle(link);
        if (rc) {
            r.error = rc;
            return r;
        }
        uint32_t state = 0;
        rc = ZOVStatus(link, &state, nullptr);
        if (rc) {
            r.error = rc;
            return r;
        }
        if (done(state)) {
            r.done = true;
            return r;
        }
        QvPollDescriptors(1);
        QvClockAdvance(stepMs);
    }
    r.timedOut = true;
    return r;
}

}  // namespace peere2e
