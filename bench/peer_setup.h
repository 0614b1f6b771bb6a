// A logged-in connection of this process to the test peer serving a world,
// for the benchmarks of transfers, and plain TCP moving the same bytes over
// loopback (a forked process sends or takes them) as their reference.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/run_length.h"
#include "client/connobject.h"
#include "framework/windows/timer.h"
#include "link/framing.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "platform/eventloop.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "tests/endtoend/app_process.h"
#include "tqfile/cfile.h"

namespace qvbench {

// A connection that records the last error it reports; `Base` is the
// connection class (the client's own opens the desktop after the login).
template <class Base = CQVConnObject>
class BenchConn : public Base {
public:
    ~BenchConn() override { this->Close(); }
    void ReportAnError(int, int32_t code, const unsigned char*) override { lastError = code; }
    int32_t lastError = 0;
};

template <class Base = CQVConnObject>
struct PeerSetup {
    appe2e::WorldPeer peer;
    BenchConn<Base>* conn = nullptr;
    std::string folder;
    bool ok = false;

    // `folder` is made below `home` for the files of the run.
    PeerSetup(const std::string& world, const std::string& home) {
        if (appe2e::BinaryDir().empty()) setenv("QV_BINARY_DIR", (QvProgramFolder() + "/..").c_str(), 0);
        std::string why;
        if (!peer.Start(world, &why)) return;
        ZOVRegisterTCPPorts();
        CQVConnObject::Initialize(10);
        conn = new BenchConn<Base>;
        conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { QvPollDescriptors(0); }, nullptr);
        const std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        conn->UseConnectionText(kPortTCPStream, text.c_str());
        conn->UseSettingsText("USERID demo\nPASSWORD demo\n");
        if (conn->Connect(false) != 0) return;
        ok = Drive([&] { return conn->GetSessionState() == kStateLoggedIn; });
        folder = home + "/files";
        mkdir(folder.c_str(), 0700);
    }
    ~PeerSetup() {
        // Another benchmark's application may have ended every connection
        // already: only one still listed is deleted here.
        for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
            if (c == conn) {
                delete conn;
                break;
            }
        peer.Stop();
    }
    // The connection's idle pass and the timers (the robots count and send in
    // slices run by their timers), as the application's loop runs them, until
    // `done`; false after ten minutes, or one in a smoke run.
    bool Drive(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Smoke() ? 60 : 600);
        while (std::chrono::steady_clock::now() < end) {
            CQVConnObject::Idle(3);
            CTimer::gSanity();
            if (done()) return true;
            QvPollDescriptors(0);
        }
        return false;
    }
    CFile* FileAt(const std::string& path) {
        CFile* file = CFile::NewDiskFile();
        std::string win;
        QvPathFromNative(path, win);
        file->IByPath(win.c_str());
        return file;
    }
};

// Plain TCP: a forked process sends `bytes` to us (download) or takes them
// from us (upload); the file is read or written here as the transfer does.
inline void PlainTcp(const std::string& path, bool download, uint64_t bytes) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const pid_t child = fork();
    if (child == 0) {
        int s = accept(listener, nullptr, nullptr);
        std::vector<char> buffer(65536, 'x');
        uint64_t moved = 0;
        while (moved < bytes) {
            const ssize_t n = download ? write(s, buffer.data(), std::min<uint64_t>(buffer.size(), bytes - moved))
                                       : read(s, buffer.data(), buffer.size());
            if (n <= 0) break;
            moved += static_cast<uint64_t>(n);
        }
        close(s);
        _exit(0);
    }
    close(listener);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<char> buffer(65536);
    if (download) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ssize_t n;
        while ((n = read(s, buffer.data(), buffer.size())) > 0) out.write(buffer.data(), n);
    } else {
        std::ifstream in(path, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            if (write(s, buffer.data(), static_cast<size_t>(in.gcount())) <= 0) break;
        }
    }
    close(s);
    waitpid(child, nullptr, 0);
}

}  // namespace qvbench
