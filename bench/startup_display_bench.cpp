// Start-up on an X display: the client started with QV_DISPLAY=sdl the way a
// user starts it, logging in by itself to the test peer, beside a trivial SDL2
// program that maps one window (bin/qvsdlwindow), both run as processes in the
// same iterations. The benchmark watches the X server for top-level windows
// being mapped:
//   first_ms    from the start to the client's first window mapped;
//   desktop_ms  from the start to the logged-in desktop's window ("Desktop")
//               mapped;
//   ref_ms      from the start to the trivial program's window mapped;
//   ratio_first, ratio_desktop  ref_ms over first_ms and desktop_ms (0.5 means
//               the client takes twice as long).
// The benchmark runs on an X server of its own (Xvfb) when Xvfb is installed,
// else on $DISPLAY; with neither it is skipped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/login_home.h"
#include "bench/run_length.h"

// Last: Xlib defines names (Status, None, Bool) that the headers above use.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program file `name` in a folder of PATH, or empty.
std::string OnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string all = path;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string candidate = all.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Starts `argv` with this process's environment, `env` entries replacing
// those of the same names; output dropped. -1 when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> all = env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        for (const std::string& mine : env) replaced |= v.rfind(mine.substr(0, mine.find('=') + 1), 0) == 0;
        if (!replaced) all.push_back(v);
    }
    std::vector<std::string> args = argv;
    std::vector<char*> argp, envp;
    for (std::string& a : args) argp.push_back(a.data());
    for (std::string& v : all) envp.push_back(v.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Ends a child with SIGTERM, and with SIGKILL when it has not ended 10 s later.
void End(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        poll(nullptr, 0, 10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// An X server to start the programs on, with a connection that is told of
// every top-level window mapped.
class XServer {
public:
    // Empty when ready, else why not.
    std::string Start() {
        const std::string xvfb = OnPath("Xvfb");
        if (!xvfb.empty()) {
            // The server writes its display number to the pipe (opened without
            // close-on-exec, so that it inherits the end it writes to).
            int fds[2];
            if (pipe(fds) != 0) return "no pipe";
            server_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-noreset",
                             "-nolisten", "tcp"},
                            {});
            close(fds[1]);
            std::string number;
            pollfd p{fds[0], POLLIN, 0};
            char c = 0;
            while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
            close(fds[0]);
            if (server_ < 0 || number.empty()) return "Xvfb did not start";
            name_ = ":" + number;
        } else if (const char* display = std::getenv("DISPLAY"); display && *display) {
            name_ = display;
        } else {
            return "no X display (neither Xvfb nor DISPLAY)";
        }
        // A window may be gone by the time it is asked about: such errors are
        // not the benchmark's end.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) return "cannot open the display " + name_;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
        return {};
    }
    ~XServer() {
        if (display_) XCloseDisplay(display_);
        End(server_);
    }
    const std::string& Name() const { return name_; }

    // Starts the program and answers the seconds from its start to its first
    // top-level window mapped (`first`) and to a mapped window titled `title`
    // (`titled`; not looked for when title is empty), then ends it. False when
    // it did not start, ended, or showed no such window within 60 s.
    bool Time(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& title,
              double* first, double* titled) {
        Drain();
        const auto start = Clock::now();
        const pid_t pid = Spawn(argv, env);
        if (pid < 0) return false;
        bool haveFirst = false, haveTitled = title.empty();
        const auto deadline = start + std::chrono::seconds(60);
        while (!(haveFirst && haveTitled)) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                Window w = 0;
                if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(display_)) {
                    w = e.xmap.window;
                    // Told of its title changing while it is shown.
                    XSelectInput(display_, w, PropertyChangeMask);
                    if (!haveFirst) {
                        *first = std::chrono::duration<double>(Clock::now() - start).count();
                        haveFirst = true;
                    }
                } else if (e.type == PropertyNotify && e.xproperty.atom == XA_WM_NAME) {
                    w = e.xproperty.window;
                } else {
                    continue;
                }
                if (!haveTitled && Titled(w, title)) {
                    *titled = std::chrono::duration<double>(Clock::now() - start).count();
                    haveTitled = true;
                }
            }
            if (haveFirst && haveTitled) break;
            if (waitpid(pid, nullptr, WNOHANG) == pid || Clock::now() > deadline) {
                End(pid);
                return false;
            }
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 50);
        }
        End(pid);
        return true;
    }

private:
    void Drain() {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
        }
    }
    bool Titled(Window w, const std::string& title) {
        char* name = nullptr;
        const bool same = XFetchName(display_, w, &name) && name && title == name;
        if (name) XFree(name);
        return same;
    }

    pid_t server_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

std::string BinFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

void BM_StartUpToWindowOnDisplay(benchmark::State& state) {
    XServer x;
    if (const std::string why = x.Start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    qvbench::LoginHome home;
    if (!home.Start("server version=6200\nuser name=demo password=demo\nrow type=1 name=News\n"
                    "folder name=News rows=20\n")) {
        state.SkipWithError("no peer or home");
        return;
    }
    const std::string display = "DISPLAY=" + x.Name();
    const std::vector<std::string> clientEnv = {display, "QV_DISPLAY=sdl", "QV_HOME=" + home.home};
    double first = 0, desktop = 0, reference = 0;
    for (auto _ : state) {
        double f = 0, d = 0, r = 0, unused = 0;
        if (!x.Time({BinFolder() + "/qvclient", home.document}, clientEnv, "Desktop", &f, &d)) {
            state.SkipWithError("the client showed no desktop");
            return;
        }
        if (!x.Time({BinFolder() + "/qvsdlwindow"}, {display}, {}, &r, &unused)) {
            state.SkipWithError("the trivial SDL program showed no window");
            return;
        }
        first += f;
        desktop += d;
        reference += r;
        state.SetIterationTime(d);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_ms"] = first * 1000 / runs;
    state.counters["desktop_ms"] = desktop * 1000 / runs;
    state.counters["ref_ms"] = reference * 1000 / runs;
    if (first > 0) state.counters["ratio_first"] = reference / first;
    if (desktop > 0) state.counters["ratio_desktop"] = reference / desktop;
}

}  // namespace

BENCHMARK(BM_StartUpToWindowOnDisplay)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(qvbench::Size(7, 1));
