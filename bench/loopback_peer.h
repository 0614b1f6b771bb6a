// A qvpeer beside the benchmark program on a free loopback port, and the bare
// link to it, for benchmarks that measure the client against the test peer.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "client/connobject.h"
#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "link/zov.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/endtoend/peer_process.h"

namespace qvbench {

// One qvpeer with a script (the end-to-end tests' starter, pointed at the peer
// beside this program).
struct LoopbackPeer {
    peere2e::PeerProcess process;
    bool Start(const std::string& script) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return false;
        buf[n] = 0;
        std::string bin(buf);
        bin = bin.substr(0, bin.rfind('/'));
        setenv("QV_BINARY_DIR", bin.substr(0, bin.rfind('/')).c_str(), 1);
        std::string why;
        return process.Start(kPortTCPStream, script, &why);
    }
    std::string ConnText() { return "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(process.Port()) + "\n"; }
};

// The last record of a batch must not wait for a delayed acknowledgement.
inline void NoDelay(tLinkCB* link) {
    static_cast<CSerWTCP*>(static_cast<CSessMdm*>(link->session)->stream)->SerControl(kTCPNoDelay);
}

// The link reads ahead into its own buffers, where the socket's readiness no
// longer shows what is waiting: look a few times before sleeping on it.
inline void Rest(int* idle) {
    if (++*idle > 64) {
        QvPollDescriptors(1);
        *idle = 0;
    }
}

// A bare link to the peer, in its data phase; false when it does not get there
// within 10 seconds.
inline bool OpenRaw(LoopbackPeer& s, tLinkCB** link) {
    std::string text = s.ConnText();
    if (ZOVOpen(link, kPortTCPStream, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0)) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ZOVIdle(*link)) return false;
        uint32_t st = 0;
        ZOVStatus(*link, &st, nullptr);
        if ((*link)->phase == kZOVPhaseData) {
            NoDelay(*link);
            return true;
        }
        QvPollDescriptors(1);
    }
    return false;
}

// A connection logged in to the peer (whose script logs it in), with no delay
// on its link; null when it is not logged in within 10 seconds. The
// connection's own waits (the login, the logoff's answer, the link's close)
// count clock ticks; under the headless benchmarks' fake clock no tick would
// ever pass and a peer that does not answer would hold them for ever, so
// there every pause of theirs moves the clock by the time it waited.
inline CQVConnObject* LoggedInConnection(LoopbackPeer& peer) {
    auto* conn = new CQVConnObject;
    conn->IQVConnObject(7008, 1252, 0xA3,
                        [] {
                            QvPollDescriptors(1);
                            if (QvClockIsFake()) QvClockAdvance(1);
                        },
                        nullptr);
    std::string text = peer.ConnText();
    conn->UseConnectionText(kPortTCPStream, text.c_str());
    conn->UseSettingsText("USERID bench\nPASSWORD pw\nLEGACYLOGIN 1\n");
    conn->Connect(false);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (conn->GetSessionState() != kStateLoggedIn && std::chrono::steady_clock::now() < deadline) {
        CQVConnObject::Idle(3);
        QvPollDescriptors(1);
    }
    if (conn->GetSessionState() != kStateLoggedIn) {
        delete conn;
        return nullptr;
    }
    NoDelay(conn->GetLCB());
    return conn;
}

}  // namespace qvbench
