/*
 * Starts a program and polls for its end up to a deadline, then either returns its exit status or
 * leaves it running and remembers its pid. Remembered children are collected at the start of the
 * next run, so no thread or signal handler is needed. Opening a URL is one such run, with the exit
 * status turned into a message. The opener name and the pid list are plain globals without a lock.
 */
#include "platform/shellopen.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace {

std::string gOpener;
std::vector<pid_t> gRunning;  // started programs not yet reaped

// WNOHANG keeps this from waiting on a program that still runs. ECHILD means the child was already
// collected elsewhere, so its pid is dropped too.
void ReapFinished() {
    for (auto it = gRunning.begin(); it != gRunning.end();) {
        int status = 0;
        pid_t r = waitpid(*it, &status, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD))
            it = gRunning.erase(it);
        else
            ++it;
    }
}

}  // namespace

int QvRunProgram(const std::string& program, const std::vector<std::string>& args, int waitMs) {
    ReapFinished();
    if (program.empty()) return -1;
    std::vector<char*> argv;
    // The array points into the caller's strings, which outlive the spawn; the cast only suits the
    // C signature.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return -1;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return -1;
        }
        if (r < 0 && errno != EINTR) return -1;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s gives
        // 1000 - 800 = 200 ms. The child is checked before the deadline, so even a wait of 0 looks
        // once.
        long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= waitMs) {
            // Without this entry the ended child would stay a zombie.
            gRunning.push_back(pid);
            return kQvProgramStillRunning;
        }
        timespec step{0, 2 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

void QvSetUrlOpener(const std::string& program) { gOpener = program; }

bool QvOpenUrlWithDesktop(const std::string& utf8Url, std::string* why) {
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (utf8Url.empty()) return fail("The address is empty.");
    // The opener would take a leading hyphen as an option.
    if (utf8Url[0] == '-') return fail("The address starts with '-'.");
    // xdg-open hands the URL to the browser and normally ends at once; one that
    // keeps running has started its handler.
    const std::string opener = gOpener.empty() ? "xdg-open" : gOpener;
    const int status = QvRunProgram(opener, {utf8Url}, 3000);
    if (status == 0 || status == kQvProgramStillRunning) return true;
    if (status < 0) return fail("The desktop's opener (" + opener + ") could not be started.");
    // xdg-open's own exit codes.
    switch (status) {
        case 3: return fail("The desktop has no program for this kind of address (" + opener + " ended with 3).");
        case 4: return fail("The desktop's program for this address failed (" + opener + " ended with 4).");
        default: return fail("The desktop's opener (" + opener + ") ended with " + std::to_string(status) + ".");
    }
}
