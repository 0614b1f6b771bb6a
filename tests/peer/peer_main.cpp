// qvpeer: a scriptable server for the link protocol, for the end-to-end tests.
//
//   qvpeer --port-type 8|9 --script FILE --transcript FILE
//
// Listens on 127.0.0.1 (a free port, printed as "PORT n" on standard output),
// accepts one connection, runs the connect handshake and then the script. Every
// record it takes and every event is written to the transcript, one line each.
// The data link (framing, window, checksums, scrambling) is the library's own
// listening side; the records are built and decoded by the peer's own codec.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/byteorder.h"
#include "link/framing.h"
#include "link/kwparams.h"
#include "link/records.h"
#include "link/session.h"
#include "link/transports/tcp.h"
#include "link/zoverrors.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_script.h"

namespace peer {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStepTime = std::chrono::seconds(30);

class Peer {
public:
    Peer(int portType, FILE* transcript) : portType_(portType), out_(transcript) {
        verbs_["link"] = [this](const Step& s) { return DoLink(s); };
        verbs_["handshake"] = [this](const Step& s) { return DoHandshake(s); };
        verbs_["echo"] = [this](const Step& s) { return DoEcho(s); };
        verbs_["expect"] = [this](const Step& s) { return DoExpect(s); };
        verbs_["send"] = [this](const Step& s) { return DoSend(s); };
        verbs_["sink"] = [this](const Step& s) { return DoSink(s); };
        verbs_["noise"] = [this](const Step& s) { return DoNoise(s); };
        verbs_["close"] = [this](const Step& s) { return DoClose(s); };
        verbs_["await-close"] = [this](const Step& s) { return DoAwaitClose(s); };
        // One handler per request code the peer understands on its own.
        codes_[kConnectCode] = [this](const uint8_t* p, uint32_t n) { return OnConnect(p, n); };
    }

    ~Peer() {
        delete link_;
        delete stream_;
    }

    void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(out_, fmt, ap);
        va_end(ap);
        std::fputc('\n', out_);
        std::fflush(out_);
    }

    bool Accept(int fd) {
        stream_ = CSerWTCP::NewCSerWTCP();
        if (!stream_ || stream_->Init(nullptr, fd)) return false;
        return true;
    }

    bool Run(const std::vector<Step>& steps) {
        size_t i = 0;
        // "link" lines come first: they configure the data link before it exists.
        for (; i < steps.size() && steps[i].verb == "link"; ++i) {
            if (!DoLink(steps[i])) return false;
        }
        if (!MakeLink()) return false;
        for (; i < steps.size(); ++i) {
            if (!verbs_[steps[i].verb](steps[i])) {
                Log("failed at line %d (%s)", steps[i].line, steps[i].verb.c_str());
                return false;
            }
        }
        if (!closed_) DoAwaitClose(Step{});
        return true;
    }

private:
    bool MakeLink() {
        link_ = portType_ == kPortTCPSerial ? static_cast<CDLSerial*>(new CDLSerial) : new CDLStrm;
        tCfgRec cfg{linkText_.c_str(), nullptr, nullptr, nullptr, nullptr};
        int rc = link_->IDLink(nullptr, &cfg, 0);
        if (rc) {
            Log("link error %d", rc);
            return false;
        }
        link_->stream = stream_;
        link_->pollStream = 1;
        link_->writingFlag = stream_->writingFlag;
        link_->readStatus = stream_->readStatus;
        // The connect packets travel in the form the client uses before the grant.
        link_->PreConnReq();
        Log("listening-side link port-type=%d window=%d", portType_, link_->params.window);
        return true;
    }

    // One look at the link; waits a little for the socket when nothing moved.
    bool Pump() {
        int rc = link_->Idle();
        if (rc && rc != kZOVErrNoBuffers) {
            if (stream_->peerClosed) return Closed();
            Log("link error %d", rc);
            return false;
        }
        if (stream_->peerClosed && !stream_->readPending) return Closed();
        pollfd p{stream_->sock, POLLIN, 0};
        poll(&p, 1, 2);
        return true;
    }

    bool Closed() {
        if (!closed_) Log("client closed");
        closed_ = true;
        return false;
    }

    // Takes the next record; false on a link error, a close or the time limit.
    bool Next(int* cmd, std::vector<uint8_t>* payload) {
        auto deadline = Clock::now() + kStepTime;
        uint8_t buf[kZOVMaxRecord];
        while (Clock::now() < deadline) {
            uint32_t len = 0;
            int rc = link_->RcvRaw(cmd, buf, &len);
            if (rc && rc != kZOVErrNoBuffers) {
                if (stream_->peerClosed) return Closed();
                Log("link error %d", rc);
                return false;
            }
            if (*cmd) {
                payload->assign(buf, buf + len);
                return true;
            }
            if (!Pump()) return false;
        }
        Log("timeout");
        return false;
    }

    bool DoLink(const Step& s) {
        for (auto& [k, v] : s.options) linkText_ += k + " " + v + "\n";
        return true;
    }

    bool DoHandshake(const Step& s) {
        handshake_ = &s;
        int cmd = 0;
        std::vector<uint8_t> p;
        if (!Next(&cmd, &p)) return false;
        if (cmd != kConnectCode) {
            Log("unexpected %d len=%zu before the connect request", cmd, p.size());
            return false;
        }
        return codes_[kConnectCode](p.data(), static_cast<uint32_t>(p.size()));
    }

    bool OnConnect(const uint8_t* p, uint32_t n) {
        Log("connect-request %s", Hex(p, n).c_str());
        ConnRequest req;
        if (!DecodeConnRequest(p, n, &req)) {
            Log("connect-request too short");
            return false;
        }
        Log("connect-request flags=%02x packet=%u window=%u seed=%08x link-packet=%u", req.flags, req.packetSize,
            req.window, req.seed, req.linkPacketSize);
        const Step& s = *handshake_;
        if (s.args.size() && s.args[0] == "silent") {
            Log("handshake silent");
            return true;
        }
        ConnReply rep;
        rep.result = static_cast<uint16_t>(s.Number("result", 0));
        uint8_t allowed = static_cast<uint8_t>(std::strtol(s.options.count("flags") ? s.options.at("flags").c_str() : "c0",
                                                           nullptr, 16));
        rep.flags = req.flags & allowed;
        int own = link_->params.window;
        rep.window = static_cast<uint16_t>(req.window < own ? req.window : own);
        int size = req.packetSize < link_->params.pktSize ? req.packetSize : link_->params.pktSize;
        if (!(rep.flags & 0x40) && size > 255) size = 255;
        rep.packetSize = static_cast<uint16_t>(size);
        rep.serverVersion = static_cast<int16_t>(s.Number("version", 2500));
        rep.seed = link_->ownSeed;
        rep.linkPacketSize = req.linkPacketSize;
        uint8_t wire[22];
        EncodeConnReply(rep, wire);
        int rc = link_->XmitRaw(kConnectCode, wire, sizeof wire);
        if (rc) {
            Log("link error %d", rc);
            return false;
        }
        Log("connect-reply %s", Hex(wire, sizeof wire).c_str());
        if (rep.result) return true;
        // The listening side applies the same grant to its own link, receiving
        // with the client's seed.
        uint8_t mirror[kZOVMaxRecord] = {};
        mirror[8] = rep.flags;
        ZOVPut16(mirror + 10, rep.packetSize);
        ZOVPut16(mirror + 12, rep.window);
        ZOVPut16(mirror + 14, static_cast<uint16_t>(rep.serverVersion));
        ZOVPut32(mirror + 16, req.seed);
        ZOVPut16(mirror + 20, rep.linkPacketSize);
        link_->ConnReply(mirror, 1, 0, 0);
        return true;
    }

    bool DoEcho(const Step& s) {
        if (s.args.empty()) return false;
        int code = std::atoi(s.args[0].c_str());
        long count = s.Number("count", 1);
        long every = s.Number("every", 0);
        std::vector<uint8_t> noise;
        if (s.Has("noise") && !FromHex(s.options.at("noise"), &noise)) return false;
        for (long k = 0; k < count; ++k) {
            int cmd = 0;
            std::vector<uint8_t> p;
            if (!Next(&cmd, &p)) return false;
            Log("recv %d len=%zu b0=%02x", cmd, p.size(), p.empty() ? 0 : p[0]);
            if (cmd != code) return false;
            int rc = link_->XmitRaw(cmd, p.data(), static_cast<uint32_t>(p.size()));
            if (rc) {
                Log("link error %d", rc);
                return false;
            }
            if (every > 0 && !noise.empty() && (k + 1) % every == 0) {
                rc = stream_->Write(noise.data(), static_cast<uint32_t>(noise.size()));
                if (rc) return false;
                Log("noise %s", Hex(noise.data(), noise.size()).c_str());
            }
        }
        return true;
    }

    // Takes records of CODE without a line each; a record of the marker code is
    // answered with the same bytes (the sender's sign that a batch arrived), a
    // record of the end code ends the directive.
    bool DoSink(const Step& s) {
        if (s.args.empty()) return false;
        int code = std::atoi(s.args[0].c_str());
        int marker = static_cast<int>(s.Number("marker", code + 1));
        int end = static_cast<int>(s.Number("end", code + 2));
        long taken = 0;
        for (;;) {
            int cmd = 0;
            std::vector<uint8_t> p;
            if (!Next(&cmd, &p)) return false;
            if (cmd == code) {
                ++taken;
            } else if (cmd == marker) {
                if (link_->XmitRaw(cmd, p.data(), static_cast<uint32_t>(p.size()))) return false;
            } else if (cmd == end) {
                Log("sink %d took %ld", code, taken);
                return true;
            } else {
                Log("unexpected %d", cmd);
                return false;
            }
        }
    }

    bool DoExpect(const Step& s) {
        if (s.args.empty()) return false;
        int cmd = 0;
        std::vector<uint8_t> p;
        if (!Next(&cmd, &p)) return false;
        Log("recv %d len=%zu %s", cmd, p.size(), Hex(p.data(), p.size()).c_str());
        if (cmd != std::atoi(s.args[0].c_str())) return false;
        if (s.args.size() > 1) {
            std::vector<uint8_t> want;
            if (!FromHex(s.args[1], &want) || want != p) {
                Log("mismatch");
                return false;
            }
        }
        return true;
    }

    bool DoSend(const Step& s) {
        std::vector<uint8_t> bytes;
        if (s.args.empty() || (s.args.size() > 1 && !FromHex(s.args[1], &bytes))) return false;
        int rc = link_->XmitRaw(std::atoi(s.args[0].c_str()), bytes.data(), static_cast<uint32_t>(bytes.size()));
        Log("sent %s len=%zu", s.args[0].c_str(), bytes.size());
        return rc == 0;
    }

    bool DoNoise(const Step& s) {
        std::vector<uint8_t> bytes;
        if (s.args.empty() || !FromHex(s.args[0], &bytes)) return false;
        // Let every queued packet out first, so the noise lands between packets.
        auto deadline = Clock::now() + kStepTime;
        while (stream_->writePending && Clock::now() < deadline) Pump();
        Log("noise %s", Hex(bytes.data(), bytes.size()).c_str());
        return stream_->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0;
    }

    bool DoClose(const Step&) {
        auto deadline = Clock::now() + kStepTime;
        while (stream_->writePending && Clock::now() < deadline) Pump();
        Log("peer closes");
        stream_->Close(1);
        stream_->Close(0);
        closed_ = true;
        return true;
    }

    bool DoAwaitClose(const Step&) {
        auto deadline = Clock::now() + kStepTime;
        while (!closed_ && Clock::now() < deadline) {
            // Records that still arrive are taken (and logged) so that the window
            // keeps moving while the client drains.
            int cmd = 0;
            uint8_t buf[kZOVMaxRecord];
            uint32_t len = 0;
            int rc = link_->RcvRaw(&cmd, buf, &len);
            if (rc == 0 && cmd) Log("recv %d len=%u (after the script)", cmd, len);
            if (!Pump()) break;
            if (stream_->TCPStatus(tsError) == kZOVErrLinkFailed) Closed();
        }
        if (!closed_) {
            Log("timeout");
            return false;
        }
        stream_->Close(0);
        return true;
    }

    int portType_;
    FILE* out_;
    CSerWTCP* stream_ = nullptr;
    CDLSerial* link_ = nullptr;
    std::string linkText_;
    const Step* handshake_ = nullptr;
    bool closed_ = false;
    std::map<std::string, std::function<bool(const Step&)>> verbs_;
    std::map<int, std::function<bool(const uint8_t*, uint32_t)>> codes_;
};

int Main(int argc, char** argv) {
    int portType = kPortTCPStream;
    std::string scriptPath, transcriptPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--port-type") {
            portType = std::atoi(argv[i + 1]);
        } else if (a == "--script") {
            scriptPath = argv[i + 1];
        } else if (a == "--transcript") {
            transcriptPath = argv[i + 1];
        }
    }
    if (scriptPath.empty() || transcriptPath.empty() || (portType != kPortTCPStream && portType != kPortTCPSerial)) {
        std::fprintf(stderr, "usage: qvpeer --port-type 8|9 --script FILE --transcript FILE\n");
        return 2;
    }
    std::ifstream in(scriptPath);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Step> steps;
    std::string error;
    if (!in || !ParseScript(text.str(), &steps, &error)) {
        std::fprintf(stderr, "qvpeer: %s\n", error.empty() ? "cannot read the script" : error.c_str());
        return 2;
    }
    FILE* out = std::fopen(transcriptPath.c_str(), "w");
    if (!out) return 2;
    signal(SIGPIPE, SIG_IGN);

    int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (lfd < 0 || bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lfd, 1) != 0 ||
        getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("qvpeer: listen");
        return 2;
    }
    std::printf("PORT %u\n", ntohs(a.sin_port));
    std::fflush(stdout);

    pollfd p{lfd, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) {
        std::fprintf(out, "no connection\n");
        std::fclose(out);
        return 1;
    }
    int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    close(lfd);
    int rc = 1;
    {
        Peer peer(portType, out);
        peer.Log("accepted");
        if (fd >= 0 && peer.Accept(fd) && peer.Run(steps)) rc = 0;
        peer.Log("end %d", rc);
    }
    std::fclose(out);
    return rc;
}

}  // namespace
}  // namespace peer

int main(int argc, char** argv) { return peer::Main(argc, argv); }
