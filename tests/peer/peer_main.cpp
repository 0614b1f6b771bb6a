// qvpeer: a scriptable server for the link protocol, for the end-to-end tests.
//
//   qvpeer --port-type 8|9|15|19 --script FILE --transcript FILE [options]
//   qvpeer --world FILE --transcript FILE [--port N] [--state FILE]   (tests/peer/peer_world.h)
//
//   --clock fake|FILE     time moves only while the link makes no progress;
//                         with a file, the clock word in it is shared with
//                         the client
//   --reply-from listener UDP: answer the connect request from the well-known
//                         port instead of a port of the connection's own
//   --server NAME         local pipe: the server's name (default Quenvar)
//   --free-slots N        local pipe: leave only N pipe slots free
//   --refuse-users        local pipe: every client counts as another user's
//
// Opens its listening end on this machine (a free TCP or UDP port of 127.0.0.1,
// printed as "PORT n" on standard output; "READY" for the local pipe), takes
// one client, runs the connect handshake and then the script. Every record it
// takes and every event is written to the transcript, one line each. The data
// link (framing, window, checksums, scrambling) is the library's own listening
// side; the records are built and decoded by the peer's own codec.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/framing.h"
#include "link/transports/pipe.h"
#include "link/transports/udp.h"
#include "platform/clock.h"
#include "tests/peer/peer_core.h"
#include "tests/peer/peer_objects.h"
#include "tests/peer/peer_runner.h"
#include "tests/peer/peer_script.h"
#include "tests/peer/peer_transport.h"
#include "tests/peer/peer_world.h"
#include "tests/support/quiet_clock.h"

namespace peer {
namespace {

constexpr int kAcceptMs = 30000;

int Usage() {
    std::fprintf(stderr,
                 "usage: qvpeer --port-type 8|9|15|19 --script FILE --transcript FILE [--clock fake|FILE]\n"
                 "              [--reply-from listener] [--server NAME] [--free-slots N] [--refuse-users]\n"
                 "       qvpeer --world FILE --transcript FILE [--port N] [--state FILE] [--port-type 8|9]\n");
    return 2;
}

int Main(int argc, char** argv) {
    PeerOptions options;
    options.portType = kPortTCPStream;
    std::string scriptPath, transcriptPath, worldPath, statePath;
    int worldPort = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--refuse-users") {
            options.pipeRefuseUsers = true;
        } else if (!hasValue) {
            return Usage();
        } else if (a == "--port-type") {
            options.portType = std::atoi(argv[++i]);
        } else if (a == "--state") {
            statePath = argv[++i];
        } else if (a == "--world") {
            worldPath = argv[++i];
        } else if (a == "--port") {
            worldPort = std::atoi(argv[++i]);
        } else if (a == "--script") {
            scriptPath = argv[++i];
        } else if (a == "--transcript") {
            transcriptPath = argv[++i];
        } else if (a == "--clock") {
            std::string c = argv[++i];
            options.fakeClock = c != "real";
            if (c != "fake" && c != "real") options.clockFile = c;
        } else if (a == "--reply-from") {
            options.replyFromListener = std::string(argv[++i]) == "listener";
        } else if (a == "--server") {
            options.pipeServer = argv[++i];
        } else if (a == "--free-slots") {
            options.pipeFreeSlots = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (!worldPath.empty()) {
        // A world is served over TCP, with the stream link or the serial one.
        bool tcp = options.portType == kPortTCPStream || options.portType == kPortTCPSerial;
        return transcriptPath.empty() || !tcp ? Usage()
                                              : RunWorld(worldPath, transcriptPath, worldPort, statePath, options.portType);
    }
    bool known = options.portType == kPortTCPStream || options.portType == kPortTCPSerial ||
                 options.portType == kUDPPortType || options.portType == kPipePortType;
    if (!known || scriptPath.empty() || transcriptPath.empty()) return Usage();

    std::ifstream in(scriptPath);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Step> steps;
    std::string error;
    if (!in || !ParseScript(text.str(), &steps, &error)) {
        std::fprintf(stderr, "qvpeer: %s\n", error.empty() ? "cannot read the script" : error.c_str());
        return 2;
    }
    // "link" lines configure the data link before it exists.
    for (const Step& s : steps) {
        if (s.verb != "link") continue;
        for (auto& [k, v] : s.options) options.linkText += k + " " + v + "\n";
    }
    FILE* file = std::fopen(transcriptPath.c_str(), "w");
    if (!file) return 2;
    signal(SIGPIPE, SIG_IGN);
    std::atomic<uint32_t>* clockWord = nullptr;
    if (options.fakeClock) {
        // Started from the real time, so that the link's seeds still differ from run to run.
        auto now = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
        QvClockUseFake(true);
        QvClockSetFake(now);
        if (!options.clockFile.empty()) {
            clockWord = QuietClock::MapShared(options.clockFile, false);
            if (!clockWord) {
                std::fprintf(stderr, "qvpeer: cannot map the clock %s\n", options.clockFile.c_str());
                std::fclose(file);
                return 2;
            }
        }
    }
    std::unique_ptr<PeerTransport> transport = options.portType == kUDPPortType ? MakeUdpTransport(options)
                                               : options.portType == kPipePortType ? MakePipeTransport(options)
                                                                                   : MakeTcpTransport(options);
    Transcript out(file);
    transport->log = &out;

    std::string ready;
    if (!transport->Listen(&ready)) {
        std::fprintf(stderr, "qvpeer: cannot listen\n");
        out.Flush();
        std::fclose(file);
        return 2;
    }
    std::printf("%s\n", ready.c_str());
    std::fflush(stdout);

    int rc = 1;
    if (!transport->Accept(kAcceptMs)) {
        out.Log("no connection");
    } else {
        Peer peer(transport.get(), &out, options.fakeClock, clockWord);
        AddCoreVerbs(&peer, &out);
        AddObjectVerbs(&peer, &out);
        if (peer.Run(steps)) rc = 0;
    }
    out.Log("end %d", rc);
    transport.reset();
    out.Flush();
    std::fclose(file);
    return rc;
}

}  // namespace
}  // namespace peer

int main(int argc, char** argv) { return peer::Main(argc, argv); }
