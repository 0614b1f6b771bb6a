// Start-up to idle: the client started headless the way a user starts it, until
// it is done, beside a program that does nothing but is linked with the same
// libraries (bin/qvtrivial), both run as processes in the same iterations.
// "ratio" is the trivial program's time over the client's (0.5 means the client
// takes twice as long). On a fresh home every start writes its settings anew; on
// a used home it finds them written.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/run_length.h"
#include "bench/side_by_side.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string BinFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// Runs the program with QV_HOME set to `home`, headless, output dropped.
bool Run(const std::string& program, const std::string& home) {
    std::vector<std::string> env = {"QV_HOME=" + home, "QV_DISPLAY=headless"};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("QV_HOME=", 0) != 0 && v.rfind("QV_DISPLAY=", 0) != 0 && v.rfind("DISPLAY=", 0) != 0)
            env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // The program runs until it is ended: once it has published its window for
    // a second start (just before its main loop), it is ended as a user ends it.
    const std::string ready = home + "/tmp/windows";
    int status = 0;
    bool signalled = false;
    pid_t r = 0;
    while ((r = waitpid(pid, &status, WNOHANG)) == 0) {
        if (!signalled && access(ready.c_str(), F_OK) == 0) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        poll(nullptr, 0, 1);
    }
    return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string NewHome() {
    std::string base = (fs::temp_directory_path() / "qvstartup-XXXXXX").string();
    return mkdtemp(base.data()) ? base : "";
}

void StartUp(benchmark::State& state, bool fresh) {
    const std::string client = BinFolder() + "/qvclient", trivial = BinFolder() + "/qvtrivial";
    std::string home = NewHome(), spare = NewHome();
    if (home.empty() || spare.empty() || !Run(client, home)) {
        state.SkipWithError("the client does not start");
        return;
    }
    bool ok = true;
    qvbench::SideBySide(
        state, 0,
        [&] {
            if (fresh) {
                state.PauseTiming();
                fs::remove_all(home);
                fs::create_directory(home);
                fs::permissions(home, fs::perms::owner_all);
                state.ResumeTiming();
            }
            ok = Run(client, home) && ok;
        },
        [&] { ok = Run(trivial, spare) && ok; });
    if (!ok) state.SkipWithError("a run failed");
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::remove_all(spare, ec);
}

void BM_StartUpFreshHome(benchmark::State& state) { StartUp(state, true); }
void BM_StartUpUsedHome(benchmark::State& state) { StartUp(state, false); }

}  // namespace

BENCHMARK(BM_StartUpFreshHome)->Unit(benchmark::kMillisecond)->MinTime(qvbench::MinTime(2.0));
BENCHMARK(BM_StartUpUsedHome)->Unit(benchmark::kMillisecond)->MinTime(qvbench::MinTime(2.0));
