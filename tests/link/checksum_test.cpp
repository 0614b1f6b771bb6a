// The link's packet checksums and scrambler against plain byte-by-byte
// definitions written here: every length up to two packets and more, several
// keystream states, start addresses of every alignment and packets that end
// exactly where their memory ends, with the processor's vector loops and with
// the plain ones. Besides the values, each case checks the bytes left in the
// packet, the keystream state left behind and that nothing around the packet
// changes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "link/checksum.h"

namespace {

// The keystream one byte at a time: byte i of a run takes byte i % 4 of the
// state, most significant first, and the state advances after every fourth
// byte and after the run's last.
void RefScramble(uint8_t* p, uint32_t n, uint32_t* state) {
    uint32_t s = *state;
    for (uint32_t i = 0; i < n; ++i) {
        p[i] ^= static_cast<uint8_t>(s >> (24 - 8 * (i % 4)));
        if (i % 4 == 3 || i + 1 == n) s = s * kZOVScrambleMul + kZOVScrambleInc;
    }
    *state = s;
}

// CRC-16/XMODEM one bit at a time.
uint16_t RefCrc(const uint8_t* p, uint32_t n) {
    uint16_t crc = 0;
    for (uint32_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The sum of the 4-byte groups read most significant byte first (a short last
// group padded with zeros), its halves added without the carry.
uint16_t RefWordSum(const uint8_t* p, uint32_t n) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; ++i) s += static_cast<uint32_t>(p[i]) << (24 - 8 * (i % 4));
    return static_cast<uint16_t>((s >> 16) + (s & 0xFFFF));
}

// Memory for one packet: either with guard bytes on both sides and a start of
// a chosen alignment, or a heap block of exactly the packet's size, so that
// the address checker of the test build catches any access past its end.
class Area {
public:
    static constexpr uint32_t kGuard = 40;
    Area(uint32_t len, int placement) : len_(len) {
        if (placement < 3) {
            size_ = kGuard + 3 + len + kGuard;
            offset_ = kGuard + static_cast<uint32_t>(placement == 2 ? 3 : placement);
        } else {
            size_ = len;
            offset_ = 0;
        }
        mem_.reset(new uint8_t[size_ ? size_ : 1]);
    }
    void Fill(const std::vector<uint8_t>& noise, const uint8_t* packet) {
        std::memcpy(mem_.get(), noise.data(), size_);
        if (len_) std::memcpy(packet_(), packet, len_);
    }
    uint8_t* Packet() { return packet_(); }
    std::vector<uint8_t> All() const { return {mem_.get(), mem_.get() + size_}; }

private:
    uint8_t* packet_() { return mem_.get() + offset_; }
    uint32_t len_;
    uint32_t size_ = 0;
    uint32_t offset_ = 0;
    std::unique_ptr<uint8_t[]> mem_;
};

// Collects the first few mismatches so that a fault shows as a handful of
// readable cases, not as thousands of failures.
struct Mismatches {
    int count = 0;
    std::string first;
    void Check(bool ok, const std::string& what) {
        if (ok) return;
        if (++count <= 8) first += what + "\n";
    }
};

// The transmit forms, each with the checksum it gives over the scrambled packet.
struct Transmit {
    const char* name;
    tZOVXmitChkFn fn;
    uint16_t (*ref)(const uint8_t*, uint32_t);
};
const Transmit kTransmit[] = {{"CalcCRC4e", CalcCRC4e, RefCrc}, {"CalcCS4e", CalcCS4e, RefWordSum}};

constexpr const char* kPlacements[] = {"aligned", "start +1", "start +3", "ending at its memory's end"};

void RunTable(Mismatches& m) {
    std::mt19937 rng(20261215);
    const uint32_t states[] = {0u, 0xFFFFFFFFu, kZOVScrambleStart, 0x8BADF00Du};
    std::vector<uint8_t> noise(Area::kGuard * 2 + 3 + 2200);
    std::vector<uint8_t> data(2200);
    for (uint32_t len = 0; len <= 2100; ++len) {
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const uint16_t crc = RefCrc(data.data(), len);
        const uint16_t wordSum = RefWordSum(data.data(), len);
        for (int placement = 0; placement < 4; ++placement) {
            for (uint32_t start : states) {
                const std::string where = "length " + std::to_string(len) + ", " + kPlacements[placement] +
                                          ", state " + std::to_string(start) + ": ";
                Area area(len, placement);
                area.Fill(noise, data.data());
                const std::vector<uint8_t> before = area.All();

                // The plain checksums read and leave everything as it was.
                uint32_t s = start;
                m.Check(CalcCRC4(area.Packet(), len) == crc, where + "CalcCRC4");
                m.Check(CalcCRC4d(area.Packet(), len, &s) == crc, where + "CalcCRC4d");
                m.Check(CalcCS4(area.Packet(), len) == wordSum, where + "CalcCS4");
                m.Check(CalcCS4d(area.Packet(), len, &s) == wordSum, where + "CalcCS4d");
                m.Check(s == start && area.All() == before, where + "the plain checksums change nothing");

                // What the transmit forms leave: the header as it was, the rest
                // scrambled, the state one step on per group.
                std::vector<uint8_t> scrambled(data.begin(), data.begin() + len);
                uint32_t after = start;
                if (len > 8) RefScramble(scrambled.data() + 8, len - 8, &after);
                Area expect(len, placement);
                expect.Fill(noise, scrambled.data());

                for (const Transmit& t : kTransmit) {
                    area.Fill(noise, data.data());
                    s = start;
                    const uint16_t got = t.fn(area.Packet(), len, &s);
                    m.Check(got == t.ref(scrambled.data(), len), where + t.name + " value");
                    m.Check(area.All() == expect.All(), where + t.name + " bytes");
                    m.Check(s == after, where + t.name + " state");
                }

                // The receive copy: the whole payload descrambled in place and
                // copied; nothing beside either changes.
                std::vector<uint8_t> plain(data.begin(), data.begin() + len);
                after = start;
                RefScramble(plain.data(), len, &after);
                area.Fill(noise, data.data());
                expect.Fill(noise, plain.data());
                Area dest(len, 3 - placement);
                std::vector<uint8_t> destNoise(noise.rbegin(), noise.rend());
                dest.Fill(destNoise, destNoise.data());
                Area destExpect(len, 3 - placement);
                destExpect.Fill(destNoise, plain.data());
                s = start;
                CopyPktCRC(area.Packet(), dest.Packet(), len, &s);
                m.Check(area.All() == expect.All(), where + "CopyPktCRC payload");
                m.Check(dest.All() == destExpect.All(), where + "CopyPktCRC copy");
                m.Check(s == after, where + "CopyPktCRC state");
            }
        }
    }
}

class ChecksumLoops : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ZOVChecksumUseVector(GetParam()); }
    void TearDown() override { ZOVChecksumUseVector(true); }
};

}  // namespace

TEST_P(ChecksumLoops, MatchTheByteByByteDefinitions) {
    Mismatches m;
    RunTable(m);
    EXPECT_EQ(m.count, 0) << m.first;
}

// A copy whose destination overlaps the payload (the same bytes, or shifted
// either way) gives what descrambling in place and then moving gives.
TEST_P(ChecksumLoops, CopyOntoAnOverlappingDestination) {
    std::mt19937 rng(7);
    for (uint32_t len : {0u, 5u, 64u, 100u, 1024u}) {
        for (int shift : {0, -3, 5, -64, 70}) {
            std::vector<uint8_t> mem(len + 300);
            for (auto& b : mem) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> expect = mem;
            uint8_t* payload = mem.data() + 100;
            uint32_t s = kZOVScrambleStart, after = kZOVScrambleStart;
            RefScramble(expect.data() + 100, len, &after);
            std::memmove(expect.data() + 100 + shift, expect.data() + 100, len);
            CopyPktCRC(payload, payload + shift, len, &s);
            EXPECT_EQ(mem, expect) << "length " << len << " shift " << shift;
            EXPECT_EQ(s, after) << "length " << len << " shift " << shift;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VectorAndPlain, ChecksumLoops, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vector" : "Plain"; });
