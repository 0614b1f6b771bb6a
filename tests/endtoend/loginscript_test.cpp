// End to end over loopback TCP: a login script runs against the test peer before
// the connect handshake, on the serial framing link (no modem on a TCP line).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/ports_tcp.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "task/timers.h"
#include "tests/endtoend/peer_process.h"

namespace {

using peere2e::PeerProcess;
using peere2e::PollLink;

// Checks that a link opened with a login script runs that script to its end before it asks the
// peer for a connection. The fixture puts the process on a fake clock, starts a peer that sends a
// hex-coded prompt as raw noise, and opens the link to the peer's port. Each test then polls the
// link, judging the outcome by the link's phase, error and session state and by the peer's
// transcript.
std::string LoginScriptHexOf(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that a byte above 0x7f cannot give a negative index; 'l' (0x6c) becomes "6c".
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class LoginScriptEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(7000000);
        ZOVRegisterTCPPorts();
    }
    void TearDown() override {
        // The link is still null when the peer failed to start, and it is disposed before the real
        // clock returns.
        if (link) ZOVDispose(link);
        QvClockUseFake(false);
    }
    void Open(const std::string& peerScript, const char* loginScript) {
        std::string why;
        ASSERT_TRUE(peer.Start(kPortTCPSerial, peerScript, &why)) << why;
        conn = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\nMODEM 0\n";
        ASSERT_EQ(ZOVOpen(&link, kPortTCPSerial, conn.c_str(), nullptr, nullptr, loginScript, nullptr, nullptr, 0),
                  0);
    }
    CSessMdm* Session() const { return static_cast<CSessMdm*>(link->session); }

    PeerProcess peer;
    tLinkCB* link = nullptr;
    std::string conn;
};

TEST_F(LoginScriptEndToEnd, WaitsForThePromptSendsAndConnects) {
    Open("noise " + LoginScriptHexOf("Welcome\r\nlogin: ") + "\nhandshake\nawait-close\n",
         "WAITFOR \"login:\" -t600\r\nSEND \"ann\\r\"\r\n");
    std::vector<int> states;
    auto r = PollLink(link, [&](uint32_t) {
        int s = Session()->state;
        // Only changes are kept, so polls that see 3, 3, 4 record 3, 4.
        if (states.empty() || states.back() != s) states.push_back(s);
        return link->phase == kZOVPhaseData;
    });
    ASSERT_TRUE(r.done) << "error " << r.error << "\n" << peer.TranscriptText();
    // The script ran (its states) before the connect request.
    auto at = [&](int s) { return std::find(states.begin(), states.end(), s) - states.begin(); };
    // A state never seen gets the index states.size(), so this holds only if the script state was
    // recorded.
    ASSERT_LT(at(kMdmScriptNext), static_cast<long>(states.size()));
    EXPECT_LT(at(kMdmScriptNext), at(kMdmConnReq));
    EXPECT_LT(at(kMdmConnReq), at(kMdmConnReply));
    EXPECT_EQ(states.back(), kMdmConnected);
    std::string t = peer.TranscriptText();
    EXPECT_NE(t.find("connect-request"), std::string::npos) << t;
    ASSERT_EQ(ZOVClose(link), 0);
    auto closed = PollLink(link, [&](uint32_t) { return link->phase == kZOVPhaseClosing && Session()->state == 0; });
    EXPECT_TRUE(closed.done) << "error " << closed.error;
}

TEST_F(LoginScriptEndToEnd, APromptThatNeverComesTimesOut) {
    // "logon:" differs from the awaited "login:" by one letter, so the wait runs out.
    Open("noise " + LoginScriptHexOf("Welcome\r\nlogon: ") + "\nhandshake\nawait-close\n",
         "WAITFOR login: -t60\r\nSEND \"ann\\r\"\r\n");
    uint32_t start = GetTickCount();
    auto r = PollLink(link, [&](uint32_t) { return link->phase == kZOVPhaseData; });
    EXPECT_FALSE(r.done);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.error, kZOVErrWaitForTimeout);
    // The script's -t60 counts ticks, converted here to compare with GetTickCount's milliseconds.
    EXPECT_GE(GetTickCount() - start, TicksToMs(60));
    std::string t = peer.TranscriptText();
    // The failed script must end the attempt before any handshake.
    EXPECT_EQ(t.find("connect-request"), std::string::npos) << t;
}

}  // namespace
