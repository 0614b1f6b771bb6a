// Helpers of the tests that run the real program against the test peer serving
// a world: the peer (qvpeer --world), a private home folder for the program
// with its connection file and settings documents (written by the independent
// tests/tools/qvsettings.py, never by the client), and the program itself.
// Waits poll for what the test looks for, within a bounded real time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "tests/endtoend/peer_process.h"
#include "tests/support/test_home.h"

extern char** environ;

namespace appe2e {

using peere2e::BinaryDir;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's text up to its last line end: a line the writer has not ended
// yet is left out, so that a reader never takes part of a line for all of it.
inline std::string ReadWholeLines(const std::string& path) {
    std::string text = ReadFile(path);
    text.resize(text.rfind('\n') + 1);  // npos + 1 is 0
    return text;
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The digest a settings document stores: MD5 of the user ID and the password
// cut to 12 characters, upper-cased.
inline std::string Digest(const std::string& user, std::string password) {
    password = password.substr(0, 12);
    for (char& c : password) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string text = user + password;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr);
    static const char* d = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        hex += d[md[i] >> 4];
        hex += d[md[i] & 15];
    }
    return hex;
}

// A document that logs in by itself to the peer on this machine.
inline std::string AutoLoginDoc(const std::string& user, const std::string& password) {
    return "AUTOLOGIN = 1\rUSERID = \"" + user + "\"\rMD5DIGEST = \"" + Digest(user, password) +
           "\"\rSERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r";
}

// True once `done` says so, polling every 10 ms for at most `ms`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

inline std::string NewFolder(const std::string& prefix) {
    std::string tmpl = qvtest::Home() + "/" + prefix + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    char* d = mkdtemp(buf.data());
    if (d) chmod(d, 0700);
    return d ? d : "";
}

// A child process whose output goes to files; ended by SIGKILL when still
// running at the end.
class Process {
public:
    ~Process() { Kill(); }
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
               const std::string& err) {
        std::vector<char*> args, envp;
        std::vector<std::string> a = argv, e = env;
        bool headless = false;
        for (const std::string& mine : env) headless |= mine == "QV_DISPLAY=headless";
        for (char** p = environ; *p; ++p) {
            std::string v = *p;
            // A program started headless never reaches the desktop's display.
            bool overridden = headless && v.rfind("DISPLAY=", 0) == 0;
            for (const std::string& mine : env) overridden |= v.rfind(mine.substr(0, mine.find('=') + 1), 0) == 0;
            if (!overridden) e.push_back(v);
        }
        for (std::string& s : a) args.push_back(s.data());
        for (std::string& s : e) envp.push_back(s.data());
        args.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }
    void Signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    pid_t Pid() const { return pid_; }
    // The exit status once it ended within `ms` (-1 killed by a signal, -2 still running).
    int Wait(int ms = 30000) {
        if (pid_ <= 0) return exit_;
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, ms)) return -2;
        pid_ = -1;
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_;
    }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int exit_ = -1;
};

// qvpeer serving a world described by the text.
// The demo world as tools/run serves it, its data files (forms, icons) found
// beside the world file in the source tree.
inline std::string DemoWorld() {
    std::string world = ReadFile(qvtest::SourceDir() + "/tests/peer/worlds/demo.world");
    const std::string folder = qvtest::SourceDir() + "/tests/peer/worlds/";
    for (size_t at = world.find(" data="); at != std::string::npos; at = world.find(" data=", at + 1))
        if (world[at + 6] != '/') world.insert(at + 6, folder);
    return world;
}

// The title of the demo user's desktop window in the demo world: the
// desktop, and whose it is.
inline constexpr const char* kDemoDesktopTitle = "Desktop / Demo User";

// Whether a line of a world file makes a desktop row: its row, voice, file
// and document lines.
inline bool IsDesktopRowLine(const std::string& line) {
    for (const char* directive : {"row ", "voice ", "file ", "document "})
        if (line.rfind(directive, 0) == 0) return true;
    return false;
}

// The number of desktop rows in the demo world.
inline int DemoRows() {
    int rows = 0;
    std::istringstream world(DemoWorld());
    for (std::string line; std::getline(world, line);) rows += IsDesktopRowLine(line) ? 1 : 0;
    return rows;
}

class WorldPeer {
public:
    // What clients store is kept in the file `path` (qvpeer --state), as the
    // demo server keeps it; call before Start.
    void KeepState(const std::string& path) { state_ = path; }
    // Clients speak the serial link (a modem's line carried over TCP), not
    // the stream link; call before Start.
    void SpeakSerialLink() { serial_ = true; }
    bool Start(const std::string& world, std::string* why) {
        dir_ = NewFolder("world");
        std::ofstream(dir_ + "/test.world") << world;
        std::vector<std::string> argv = {BinaryDir() + "/bin/qvpeer", "--world", dir_ + "/test.world", "--transcript",
                                         Transcript()};
        if (!state_.empty()) argv.insert(argv.end(), {"--state", state_});
        if (serial_) argv.insert(argv.end(), {"--port-type", "9"});
        if (!proc_.Start(argv, {}, dir_ + "/port.txt", dir_ + "/peer.err")) {
            *why = "cannot start the peer";
            return false;
        }
        if (!WaitUntil([&] { return ReadFile(dir_ + "/port.txt").find('\n') != std::string::npos; }, 10000) ||
            std::sscanf(ReadFile(dir_ + "/port.txt").c_str(), "PORT %d", &port_) != 1) {
            *why = "the peer named no port: " + ReadFile(dir_ + "/peer.err");
            return false;
        }
        return true;
    }
    int Port() const { return port_; }
    // The world server's process (each client's session runs in a child of it).
    pid_t Pid() const { return proc_.Pid(); }
    std::string Transcript() const { return dir_ + "/transcript.txt"; }
    // The lines the peer has written whole.
    std::string Text() const { return ReadWholeLines(Transcript()); }
    bool WaitFor(const std::string& line, int ms = 30000) const {
        return WaitUntil([&] { return Text().find(line) != std::string::npos; }, ms);
    }
    int Stop() {
        proc_.Signal(SIGTERM);
        return proc_.Wait();
    }

private:
    Process proc_;
    std::string dir_;
    std::string state_;
    bool serial_ = false;
    int port_ = 0;
};

// The program's home: QVIC.INI with DEBUG=1 (the log), the connection file
// "ZOV/TCP-IP.ZOV" for the peer's port and the folder "settings".
class ClientHome {
public:
    bool Make(int port) { return Use(NewFolder("home"), port); }
    // The same in a folder that exists (this test process's own home).
    bool Use(const std::string& dir, int port) {
        dir_ = dir;
        if (dir_.empty()) return false;
        mkdir((dir_ + "/ZOV").c_str(), 0700);
        mkdir((dir_ + "/settings").c_str(), 0700);
        std::ofstream(dir_ + "/QVIC.INI") << "[QVSetup]\nDEBUG=1\n";
        std::ofstream(dir_ + "/ZOV/TCP-IP.ZOV") << "CONNTYPE 8\rTCPREMPORT " << port << "\r";
        return true;
    }
    std::string Path() const { return dir_; }
    std::string Doc(const std::string& name) const { return dir_ + "/settings/" + name; }
    // A settings document written by the independent writer.
    bool WriteDoc(const std::string& name, const std::string& text) const {
        std::string escaped;
        for (char c : text) escaped += c == '\r' ? std::string("\\r") : c == '\'' ? std::string("'\\''") : std::string(1, c);
        std::string cmd = "python3 '" + qvtest::SourceDir() + "/tests/tools/qvsettings.py' write '" + Doc(name) +
                          "' '" + escaped + "'";
        return std::system(cmd.c_str()) == 0;
    }
    std::string Log() const { return ReadFile(dir_ + "/state/QVIC.LOG"); }

private:
    std::string dir_;
};

// The program, headless, in a home.
class Client {
public:
    Client(const ClientHome& home, std::string name) : home_(home), name_(std::move(name)) {}
    // Runs this program file instead of the build's (a copy in a folder of
    // its own, with files beside it).
    void UseProgram(const std::string& path) { program_ = path; }
    // Adds "NAME=value" to the environment of the next start (a PATH whose first
    // folder holds a logging xdg-open, for instance).
    void AddEnv(const std::string& entry) { env_.push_back(entry); }
    bool Start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        return proc_.Start(argv, Env({"QV_HOME=" + home_.Path(), "QV_DISPLAY=headless"}), Out(), Err());
    }
    // On the X display, every message box also written to standard error.
    bool StartOnDisplay(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        return proc_.Start(argv, Env({"QV_HOME=" + home_.Path(), "QV_DISPLAY=sdl", "QV_TRACE_BOXES=1"}), Out(),
                           Err());
    }
    pid_t Pid() const { return proc_.Pid(); }
    std::string Out() const { return home_.Path() + "/" + name_ + ".out"; }
    std::string Err() const { return home_.Path() + "/" + name_ + ".err"; }
    std::string ErrText() const { return ReadFile(Err()); }
    void Signal(int sig) { proc_.Signal(sig); }
    int Wait(int ms = 30000) { return proc_.Wait(ms); }
    // Running its main loop: its window is published for a second start.
    bool WaitRunning() const {
        return WaitUntil([&] { return access((home_.Path() + "/tmp/windows").c_str(), F_OK) == 0; });
    }

private:
    std::string Program() const { return program_.empty() ? BinaryDir() + "/bin/qvclient" : program_; }
    std::vector<std::string> Env(std::vector<std::string> env) const {
        env.insert(env.end(), env_.begin(), env_.end());
        return env;
    }

    const ClientHome& home_;
    std::string name_;
    std::string program_;
    std::vector<std::string> env_;
    Process proc_;
};

}  // namespace appe2e
