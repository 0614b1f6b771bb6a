// Fuzz target for packet framing and the sliding-window data link: the input is
// what arrives on the byte stream of a framed serial link (port type 9) or of a
// stream link (port type 8). The link hunts for sync words, reads headers and
// payloads, checks sums, handles acknowledgements, negative acknowledgements and
// resynchronisation, and hands the records it accepts to the caller, who
// unpacks them as the session does. Nothing may read or write outside its
// buffers, and the window's bookkeeping must stay within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "foundation/debug_out.h"
#include "link/framing.h"
#include "link/records.h"
#include "platform/clock.h"

namespace {

// The byte stream: the fuzz input is read, a read finding too few bytes stays
// pending until Idle finds more (or the input ends), and writes go nowhere.
class InputStream : public CSerIO {
public:
    InputStream(const uint8_t* data, size_t size) : in_(data, data + size) {
        writingFlag = &writing_;
        readStatus = &reading_;
    }
    int Read(void* buffer, uint32_t* count) override {
        pos_ = static_cast<uint8_t*>(buffer);
        left_ = *count;
        reading_ = 1;
        Continue();
        return 0;
    }
    int Write(const void*, uint32_t) override { return 0; }
    int WriteMulti(const void*, uint32_t, volatile int16_t** busy) override {
        *busy = &done_;
        return 0;
    }
    int Status(uint32_t* state, uint32_t* count) override {
        if (count) *count = static_cast<uint32_t>(in_.size());
        (void)state;
        return 0;
    }
    int Idle() override {
        Continue();
        return 0;
    }
    void Flush(int input, int) override {
        if (input) reading_ = 0, left_ = 0;
    }
    bool Drained() const { return in_.empty(); }

private:
    void Continue() {
        while (left_ && !in_.empty()) {
            *pos_++ = in_.front();
            in_.pop_front();
            --left_;
        }
        if (!left_) reading_ = 0;
    }
    std::deque<uint8_t> in_;
    uint8_t* pos_ = nullptr;
    uint32_t left_ = 0;
    volatile int16_t writing_ = 0, reading_ = 0, done_ = 0;
};

void Quiet(const char*) {}

template <class Link>
void Run(const char* text, const uint8_t* data, size_t size) {
    Link link;
    tCfgRec cfg{text, nullptr, nullptr, nullptr, nullptr};
    if (link.IDLink(nullptr, &cfg, 0) != 0) return;
    InputStream stream(data, size);
    link.stream = &stream;
    link.pollStream = 1;
    link.writingFlag = stream.writingFlag;
    link.readStatus = stream.readStatus;
    uint8_t record[kZOVMaxRecord + 100];
    // Enough looks for every byte to be read, one at a time in the worst case.
    for (size_t looks = 0; looks < 4 * size + 64; ++looks) {
        if (link.Idle() != 0 && stream.Drained()) break;
        int code = 0, isReply = 0;
        if (link.RcvPacket(&code, record, &isReply) != 0 && stream.Drained()) break;
        if (link.tx.n < 1 || link.rx.n < 1 || link.freeSlots < 0 || link.freeSlots > link.tx.n) std::abort();
        if (link.rx.modulus && (link.rx.nextExpected < 0 || link.rx.nextExpected >= link.rx.modulus)) std::abort();
        QvClockAdvance(16);
        if (stream.Drained() && looks > size + 32) break;
    }
    link.RlsRcvBufs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static bool once = [] {
        TQSetDebugSink(Quiet);
        QvClockUseFake(true);
        return true;
    }();
    (void)once;
    QvClockSetFake(1000000);
    // The first byte picks the link and its header form.
    switch (data[0] % 4) {
        case 0: Run<CDLSerial>("QVPENCRYPT 0", data + 1, size - 1); break;
        case 1: Run<CDLSerial>("ZOV2 0 QVPWINSZ 2", data + 1, size - 1); break;
        case 2: Run<CDLStrm>("QVPENCRYPT 0", data + 1, size - 1); break;
        default: Run<CDLStrm>("ZOV2 0", data + 1, size - 1); break;
    }
    return 0;
}
