// The tests' drop target program of the X desktop (tests/tools/
// xdnd_target.cpp) run for one test: started at a place on the screen with the
// types it asks for on a drop, its folder of what it was told and given read
// back, and ended with the test. XDND_TARGET_PATH names the program (defined
// for the sources that include this).
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace qvtest {

struct DropTarget {
    std::string dir;
    pid_t pid = -1;

    ~DropTarget() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Starts the target at (x, y), 200 x 150, asking for `types` on a drop;
    // true once its window is up.
    bool Start(int x, int y, const std::vector<std::string>& types) {
        char tmpl[] = "/tmp/qvxdnd-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        std::vector<std::string> args = {XDND_TARGET_PATH, dir, std::to_string(x), std::to_string(y), "200", "150",
                                          "Drop Here"};
        args.insert(args.end(), types.begin(), types.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, XDND_TARGET_PATH, nullptr, nullptr, argv.data(), environ) != 0) return false;
        return Wait([&] { return std::filesystem::exists(dir + "/ready"); });
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Finished() { return Wait([&] { return std::filesystem::exists(dir + "/done"); }); }

    template <typename F>
    static bool Wait(F done, int ms = 10000) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (done()) return true;
            poll(nullptr, 0, 20);
        }
        return done();
    }
};

}  // namespace qvtest
