// A client connection of this process logged in to the test peer serving a
// world, for the transfer tests: it records the errors it reports, and the
// idle loop runs until something happens.
#pragma once

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/tqstrings.h"
#include "link/framing.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/waitwork.h"
#include "tests/endtoend/app_process.h"
#include "transfer/xfrnames.h"

namespace xfrtest {

class RecordingClientConn : public CQVClientConnObj {
public:
    ~RecordingClientConn() override { Close(); }
    void ReportAnError(int, int32_t code, const unsigned char*) override { reported.push_back(code); }
    void HandleConnectError(int32_t error) override { reported.push_back(error); }
    void ConnectingState(int, int, int, int, const char*) override {}
    std::vector<int32_t> reported;
};

// A length-prefixed copy of a name, for the transfers' calls.
struct PName {
    explicit PName(const std::string& s) { CtoPstrncpy(bytes, s.c_str(), 255); }
    unsigned char bytes[256];
    operator ConstStringPtr() const { return bytes; }
};

inline std::string gOutput;
inline void CaptureOutput(const char* text) { gOutput += text; }

inline std::string Sha256OfBytes(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}
inline std::string Sha256OfFile(const std::string& path) { return Sha256OfBytes(appe2e::ReadFile(path)); }

inline long long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The SHA-256 the peer logged for the file object `obj`.
inline std::string PeerFileSha(const std::string& transcript, int obj) {
    std::smatch m;
    std::regex re("file obj=" + std::to_string(obj) + " size=[0-9]+ sha256=([0-9a-f]+)");
    return std::regex_search(transcript, m, re) ? m[1].str() : "";
}
// The first number after `prefix` in the transcript (-1 when none).
inline long PeerNumber(const std::string& transcript, const std::string& prefix) {
    const size_t at = transcript.find(prefix);
    return at == std::string::npos ? -1 : std::strtol(transcript.c_str() + at + prefix.size(), nullptr, 10);
}

class PeerTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The peer runs on the real clock in its own process: so does the
        // connection here.
        ZOVRegisterTCPPorts();
        CQVConnObject::Initialize(10);
        gOutput.clear();
        oldSink_ = TQSetDebugSink(CaptureOutput);
    }
    void TearDown() override {
        delete conn;
        conn = nullptr;
        TQSetDebugSink(oldSink_);
        if (started_) peer.Stop();
    }

    // Starts the peer on the world and logs in as demo; the desktop opens.
    void LogIn(const std::string& world) {
        std::string why;
        ASSERT_TRUE(peer.Start(world, &why)) << why;
        started_ = true;
        conn = new RecordingClientConn;
        conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { StepClock(); }, nullptr);
        const std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        ASSERT_EQ(conn->UseConnectionText(kPortTCPStream, text.c_str()), 0);
        ASSERT_EQ(conn->UseSettingsText("USERID demo\nPASSWORD demo\n"), 0);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(Drive([&] { return conn->GetSessionState() == kStateLoggedIn; })) << peer.Text();
        ASSERT_TRUE(Drive([&] { return Peer().find("desktop obj=") != std::string::npos; })) << peer.Text();
    }

    // Rests as the program's loop does: what was left for the rest is done
    // (a download's held bytes written), then it waits at most a millisecond
    // for the link.
    static void StepClock() {
        QvRunBeforeSleep();
        QvPollDescriptors(1);
    }
    // Runs the idle loop until `done`, within `limitMs` of real time.
    bool Drive(const std::function<bool()>& done, int limitMs = 60000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            CQVConnObject::Idle(3);
            if (done()) return true;
            StepClock();
        }
        return false;
    }
    // Until no transfer is under way.
    bool DriveTransfers(int limitMs = 120000) {
        return Drive([&] { return conn->GetTransferCount() == 0; }, limitMs);
    }
    std::string Peer() const { return peer.Text(); }
    // Has the connection take the server for one of `version` (the peer
    // serves every version's transfers alike).
    void ServerVersionIs(int16_t version) {
        auto* reply = const_cast<tLoginReply*>(conn->GetLoginReplyPtr());
        std::memcpy(reply->bytes + kLoginReplyVersion, &version, sizeof version);
    }
    // The private download folder, emptied.
    static std::string EmptyDownloadFolder() {
        const std::string folder = PrivateDownloadFolder();
        if (!folder.empty())
            for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
        return folder;
    }

    appe2e::WorldPeer peer;
    RecordingClientConn* conn = nullptr;

private:
    TQDebugSink oldSink_ = nullptr;
    bool started_ = false;
};

inline const char kWorldHead[] =
    "server version=5910\n"
    "user name=demo password=demo\n";

}  // namespace xfrtest
