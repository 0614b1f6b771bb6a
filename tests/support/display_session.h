// Tests that run on a real X display (Xvfb under tools/test): the check that one
// is there with the tools the test drives it with, one test at a time per display
// (tests that run at once would take each other's keys, clicks and clipboard),
// and the message loop run in real time while the desktop answers.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/winuser.h"
#include "tests/support/test_home.h"

namespace qvtest {

inline bool HaveTool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Holds the display for one test and asks for the SDL2 driver; gives both back
// when it goes.
class DisplaySession {
public:
    // Empty when the display can be used, else why not (the test skips then).
    std::string Open(std::initializer_list<const char*> tools) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return "no X display (DISPLAY is not set); run the tests under xvfb-run to check the display";
        for (const char* tool : tools)
            if (!HaveTool(tool)) return std::string(tool) + " is needed (tools/bootstrap installs it)";
        std::string lock = "/tmp/qvclient-display-" + std::to_string(getuid()) + "-" + display + ".lock";
        lockFd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0 || flock(lockFd_, LOCK_EX) != 0) return "cannot lock " + lock;
        const char* old = std::getenv("QV_DISPLAY");
        hadMode_ = old != nullptr;
        savedMode_ = old ? old : "";
        setenv("QV_DISPLAY", "sdl", 1);
        changedEnv_ = true;
        return std::string();
    }

    ~DisplaySession() {
        if (changedEnv_) {
            if (hadMode_)
                setenv("QV_DISPLAY", savedMode_.c_str(), 1);
            else
                unsetenv("QV_DISPLAY");
        }
        if (lockFd_ >= 0) close(lockFd_);  // lets the next test have the display
    }

private:
    int lockFd_ = -1;
    std::string savedMode_;
    bool hadMode_ = false;
    bool changedEnv_ = false;
};

// Runs the message loop for `ms` of real time.
inline void RunMessages(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        usleep(5000);
    }
}

// Runs the message loop until `done` holds or `ms` have passed.
template <typename F>
bool RunMessagesUntil(F done, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        RunMessages(20);
        if (done()) return true;
    }
    return done();
}

// The whole screen as 0x00RRGGBB values, read with ImageMagick's import.
inline bool GrabScreen(std::vector<uint32_t>& out, int& w, int& h) {
    w = GetSystemMetrics(SM_CXSCREEN);
    h = GetSystemMetrics(SM_CYSCREEN);
    std::string path = Home() + "/screen.rgb";
    std::string cmd = "import -window root -depth 8 'rgb:" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() != static_cast<size_t>(w) * h * 3) return false;
    out.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
    return true;
}

}  // namespace qvtest
