// An in-memory byte stream for the modem session tests: what the session writes
// is recorded, the peer's bytes are queued by the test or by a scripted
// responder that answers each written line, and reads complete as the stream's
// Idle runs, like an overlapped serial port. A data link that records what the
// session asks of it stands in for the framing link.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/byteorder.h"
#include "link/dlink.h"
#include "link/serio.h"

namespace mdmfake {

class FakeStream : public CSerIO {
public:
    FakeStream() {
        writingFlag = &writing;
        readStatus = &reading;
    }

    int Init(const tCfgRec*, uint32_t) override { return initError; }
    int Read(void* buffer, uint32_t* count) override {
        ++reads;
        dst = static_cast<unsigned char*>(buffer);
        if (count) *count = 1;
        reading = 1;
        Deliver();
        return 0;
    }
    int Write(const void* buffer, uint32_t count) override {
        std::string text(static_cast<const char*>(buffer), count);
        written += text;
        writes.push_back(text);
        writing = 1;  // finishes on the next Idle
        if (onWrite) onWrite(*this, text);
        return 0;
    }
    void Flush(int input, int output) override {
        flushes.push_back(input * 10 + output);
        if (input) {
            input_.clear();
            if (reading == 1) dst = nullptr;  // the pending read stays pending, on nothing
        }
    }
    int Status(uint32_t* state, uint32_t* count) override {
        if (state && (*state & kSerInputWaiting) && input_.empty()) *state &= ~kSerInputWaiting;
        if (count) *count = static_cast<uint32_t>(input_.size());
        return 0;
    }
    int Idle() override {
        writing = 0;
        Deliver();
        return 0;
    }
    int SerControl(int code) override {
        controls.push_back(code);
        return controlError;
    }
    int BaudSet(int speedIndex) override {
        bauds.push_back(speedIndex);
        return 0;
    }
    int Supports(int* kind) override {
        if (kind) *kind = handshakeKind;
        return 0;
    }

    // Queues bytes from the peer.
    void Feed(const std::string& bytes) {
        input_ += bytes;
        Deliver();
    }
    size_t Pending() const { return input_.size(); }

    volatile int16_t writing = 0;
    volatile int16_t reading = 0;
    int initError = 0;
    int controlError = 0;
    int handshakeKind = 0;
    int reads = 0;
    std::string written;
    std::vector<std::string> writes;
    std::vector<int> flushes, controls, bauds;
    std::function<void(FakeStream&, const std::string&)> onWrite;

private:
    void Deliver() {
        if (reading != 1 || !dst || input_.empty()) return;
        *dst = static_cast<unsigned char>(input_[0]);
        input_.erase(0, 1);
        dst = nullptr;
        reading = 0;
    }
    unsigned char* dst = nullptr;
    std::string input_;
};

// A data link that records Adapt calls and the connect request, and hands out a
// connect reply when the test puts one in.
class RecordingLink : public CDLink {
public:
    struct AdaptCall {
        int speedClass, speedIndex, cdSpeed, trace;
    };
    void Adapt(int speedClass, int speedIndex, int cdSpeed, int trace) override {
        adapts.push_back({speedClass, speedIndex, cdSpeed, trace});
    }
    int XmitPacket(int code, int, const void* record, tZOVWaitProc, void*, int, int) override {
        sentCodes.push_back(code);
        std::memcpy(lastRequest, record, sizeof lastRequest);
        return 0;
    }
    int RcvPacket(int* code, void* buffer, int* isReply) override {
        *code = 0;
        if (isReply) *isReply = 0;
        if (!replyReady) return 0;
        replyReady = false;
        *code = 51;
        std::memcpy(buffer, reply, sizeof reply);
        return 0;
    }
    int ConnReply(uint8_t* rec, int isClient, int, int) override {
        ++connReplies;
        lastReplyClient = isClient;
        std::memcpy(applied, rec, sizeof applied);
        return 0;
    }
    // Puts a connect reply with the given result in, in wire order as the
    // data link hands out a packet sent without the reply bit.
    void SetReply(uint16_t result) {
        std::memset(reply, 0, sizeof reply);
        ZOVPut16(reply, result);
        ZOVPut16(reply + 10, 512);
        ZOVPut16(reply + 12, 8);
        QVConvertReply(reply, 51);
        replyReady = true;
    }

    std::vector<AdaptCall> adapts;
    std::vector<int> sentCodes;
    uint8_t lastRequest[20] = {};
    uint8_t reply[kZOVMaxRecord] = {};
    uint8_t applied[22] = {};
    bool replyReady = false;
    int connReplies = 0;
    int lastReplyClient = -1;
};

}  // namespace mdmfake
