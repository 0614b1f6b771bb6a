// A client connection against the test peer over loopback TCP: the fixture
// starts the peer with a script, makes a connection that records what it
// reports, and drives the connections' idle loop on the fake clock until
// something happens.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "client/connobject.h"
#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/tqstrings.h"
#include "link/framing.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/endtoend/peer_process.h"

namespace cliente2e {

// Everything the connection tells its owner.
class RecordingConn : public CQVConnObject {
public:
    ~RecordingConn() override { Close(); }
    void ReportAnError(int kind, int32_t code, const unsigned char* text) override {
        reported.push_back(code);
        reportTexts.push_back(PtoCString(text));
        CQVConnObject::ReportAnError(kind, code, text);
    }
    void HandleConnectError(int32_t error) override {
        connectErrors.push_back(error);
        CQVConnObject::HandleConnectError(error);
    }
    void HandleLogoff(tReplyData*) override { ++logoffs; }
    void HandleOpenUnsolicited(tReplyData* reply) override {
        ++unsolicitedOpens;
        CQVConnObject::HandleOpenUnsolicited(reply);
    }
    void DoUnsolicitedDownload(tReplyData* reply) override {
        ++unsolicitedDownloads;
        CQVConnObject::DoUnsolicitedDownload(reply);
    }
    void DoAutoOpen(tReplyData*) override { ++autoOpens; }
    void HandleUnsolicitedObjData(tReplyData*) override { ++unsolicitedData; }
    void ConnectingState(int state, int, int, int, const char*) override { states.push_back(state); }

    std::vector<int32_t> reported;
    std::vector<std::string> reportTexts;
    std::vector<int32_t> connectErrors;
    std::vector<int> states;
    int logoffs = 0, unsolicitedOpens = 0, unsolicitedDownloads = 0, autoOpens = 0, unsolicitedData = 0;
};

inline void StepClock() {
    QvPollDescriptors(1);
    QvClockAdvance(16);  // one tick per look
}

// Everything that reaches the debug output or the report hook during a test.
inline std::string gOutput;
inline void CaptureOutput(const char* text) { gOutput += text; }

// MD5 user digest and HMAC-MD5 response as Python's hashlib and hmac make
// them: an implementation independent of the client's.
struct Expected {
    std::string digest, response;
};
inline Expected PythonAnswer(const std::string& user, const std::string& password, const std::string& challenge,
                             const std::string& storedDigest = "") {
    std::string code =
        "import hashlib,hmac,sys\n"
        "u,p,c,d=sys.argv[1:5]\n"
        "d=d or hashlib.md5((u+p[:12].upper()).encode()).hexdigest()\n"
        "print(d, hmac.new(d.encode(), c.encode(), hashlib.md5).hexdigest())\n";
    std::string cmd = "python3 -c '" + code + "' '" + user + "' '" + password + "' '" + challenge + "' '" +
                      storedDigest + "'";
    Expected e;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return e;
    char a[64] = {}, b[64] = {};
    if (std::fscanf(f, "%63s %63s", a, b) == 2) {
        e.digest = a;
        e.response = b;
    }
    pclose(f);
    return e;
}

class ClientPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(5000000);
        ZOVRegisterTCPPorts();
        CQVConnObject::Initialize(10);
        gOutput.clear();
        oldSink_ = TQSetDebugSink(CaptureOutput);
        TQSetErrProc(CaptureOutput);
    }
    void TearDown() override {
        delete conn;
        conn = nullptr;
        TQSetErrProc(nullptr);
        TQSetDebugSink(oldSink_);
        QvClockUseFake(false);
    }

    void StartPeer(const std::string& script) {
        std::string why;
        ASSERT_TRUE(peer.Start(kPortTCPStream, script, &why)) << why;
    }

    // A connection to the peer with the settings text given.
    void MakeConn(const std::string& settings) {
        conn = new RecordingConn;
        conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { StepClock(); }, nullptr);
        ASSERT_NO_FATAL_FAILURE(PointAtPeer());
        ASSERT_EQ(conn->UseSettingsText(settings.c_str()), 0);
    }
    // The connection text of the peer now running.
    void PointAtPeer() {
        std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        ASSERT_EQ(conn->UseConnectionText(kPortTCPStream, text.c_str()), 0);
    }

    // Runs the idle loop until `done`, at most `limitMs` of real time;
    // records every session state seen.
    bool Drive(const std::function<bool()>& done, int limitMs = 15000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            CQVConnObject::Idle(3);
            if (seen.empty() || seen.back() != conn->GetSessionState()) seen.push_back(conn->GetSessionState());
            if (done()) return true;
            StepClock();
        }
        return false;
    }

    bool LoggedIn() { return Drive([&] { return conn->GetSessionState() == kStateLoggedIn; }); }
    bool Ended() {
        return Drive([&] { return conn->GetSessionState() == kStateNone && !conn->GetLCB(); });
    }
    bool Saw(int state) const { return std::find(seen.begin(), seen.end(), state) != seen.end(); }

    int CountLines(const std::string& prefix) {
        int n = 0;
        for (const std::string& l : peer.Transcript())
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    peere2e::PeerProcess peer;
    RecordingConn* conn = nullptr;
    std::vector<int> seen;
    TQDebugSink oldSink_ = nullptr;
};

}  // namespace cliente2e
