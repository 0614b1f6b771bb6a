// The peer as a local pipe server (port type 15): the library's dispatcher
// listens for clients on the rendezvous socket and hands out pipes; the first
// pipe a client asks for is accepted, and the library's stream link runs over
// the server's end of it. Slots can be held back so that a second client finds
// the server full, and every client can be made to look like another user's.
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "link/framing.h"
#include "link/transports/pipe.h"
#include "link/zoverrors.h"
#include "platform/eventloop.h"
#include "tests/peer/peer_stream.h"

namespace peer {
namespace {

bool AnotherUser(int, uid_t* uid) {
    *uid = geteuid() + 1;
    return true;
}

class PipeTransport : public StreamTransport {
public:
    explicit PipeTransport(const PeerOptions& o) : options_(o) {}
    ~PipeTransport() override {
        delete link_;
        link_ = nullptr;
        delete stream_;
        ZOVEndPipeDispatcher();
    }

    bool Listen(std::string* ready) override {
        if (options_.pipeRefuseUsers) ZOVSetPipePeerUid(AnotherUser);
        std::string name = options_.pipeServer.substr(0, 31);
        unsigned char pascal[32] = {static_cast<unsigned char>(name.size())};
        std::memcpy(pascal + 1, name.data(), name.size());
        int rc = ZOVInitPipeDispatcher(pascal);
        if (rc) {
            log->Log("dispatcher error %d", rc);
            return false;
        }
        if (options_.pipeFreeSlots >= 0) {
            int freeSlots = 0;
            for (uint32_t i = 0; i < gNumPipes; ++i) freeSlots += PipeRec[i].state == kPipeFree;
            while (freeSlots-- > options_.pipeFreeSlots) FindSlot(kPipeFree, kPipeTaken);
        }
        *ready = "READY";
        return true;
    }

    bool Accept(int timeoutMs) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        uint32_t id = 0;
        while (!id && std::chrono::steady_clock::now() < deadline) {
            QvPollDescriptors(5);
            id = ZOVAcceptPipe();
        }
        if (!id) return false;
        log->Log("accepted pipe %08x", id);
        std::string text = "ORIG 0\nPIPEID " + std::to_string(id) + "\n" + options_.linkText;
        tCfgRec cfg{text.c_str(), nullptr, nullptr, nullptr, nullptr};
        stream_ = new CSerPipe;
        int rc = stream_->Init(&cfg, 1);
        if (rc) {
            log->Log("pipe error %d", rc);
            return false;
        }
        return MakeLink(stream_, kPipePortType, options_.linkText, stream_->writingFlag, stream_->readStatus);
    }

    // The dispatcher answers further clients here; the pipe's wake-up
    // descriptor is among those polled.
    bool Wait(int ms) override { return QvPollDescriptors(ms) > 0; }

    bool PeerGone() override { return !stream_->IsOpen() || stream_->PipeStatus(2) != 0; }
    bool WritePending() override { return stream_->writePending != 0; }
    int WriteRaw(const uint8_t* bytes, uint32_t length) override { return stream_->Write(bytes, length); }
    void Close() override {
        stream_->Close(1);
        stream_->Close(0);
    }

private:
    PeerOptions options_;
    CSerPipe* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<PeerTransport> MakePipeTransport(const PeerOptions& options) {
    return std::make_unique<PipeTransport>(options);
}

}  // namespace peer
