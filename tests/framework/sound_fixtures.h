// Sound data built from the published layouts, for the sound tests: classic
// sampled-sound resources ('snd ' format 1, big-endian) and RIFF WAVE images
// (little-endian) with any chunks the test wants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

inline void PutBE(std::string& s, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutLE(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct SndOptions {
    uint16_t formats = 1;
    uint16_t command = 0x8051;
    uint8_t encoding = 0;
    uint32_t rate = 11127u << 16;  // 16.16 fixed point
    int64_t lengthField = -1;      // -1: the real sample count
};

// 'snd ' format 1: header, one buffer command, the sound header at 20, samples at 42.
inline std::string MakeSnd(const std::string& samples, const SndOptions& o = {}) {
    std::string s;
    PutBE(s, 1, 2);            // format
    PutBE(s, o.formats, 2);    // number of data formats
    PutBE(s, 5, 2);            // sampled sound
    PutBE(s, 0x80, 4);         // initialisation options
    PutBE(s, 1, 2);            // number of commands
    PutBE(s, o.command, 2);
    PutBE(s, 0, 2);            // parameter 1
    PutBE(s, 20, 4);           // parameter 2: header offset
    PutBE(s, 0, 4);            // sample pointer
    PutBE(s, o.lengthField < 0 ? static_cast<uint32_t>(samples.size()) : static_cast<uint32_t>(o.lengthField), 4);
    PutBE(s, o.rate, 4);
    PutBE(s, 0, 4);            // loop start
    PutBE(s, 0, 4);            // loop end
    s += static_cast<char>(o.encoding);
    s += static_cast<char>(60);  // base frequency
    return s + samples;
}

struct Chunk {
    std::string id;
    std::string body;
    int64_t sizeField = -1;  // -1: the body's size
};

inline std::string MakeChunk(const Chunk& c) {
    std::string s = c.id;
    PutLE(s, c.sizeField < 0 ? static_cast<uint32_t>(c.body.size()) : static_cast<uint32_t>(c.sizeField), 4);
    s += c.body;
    if (c.body.size() & 1) s += '\0';
    return s;
}

inline std::string PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string f;
    PutLE(f, 1, 2);
    PutLE(f, channels, 2);
    PutLE(f, rate, 4);
    PutLE(f, rate * channels * bits / 8, 4);
    PutLE(f, channels * bits / 8, 2);
    PutLE(f, bits, 2);
    return f;
}

// RIFF "WAVE" with the chunks in order.
inline std::string MakeWave(const std::vector<Chunk>& chunks) {
    std::string body = "WAVE";
    for (const Chunk& c : chunks) body += MakeChunk(c);
    std::string s = "RIFF";
    PutLE(s, static_cast<uint32_t>(body.size()), 4);
    return s + body;
}

inline std::string Ramp(size_t n, int step = 3) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * step + 7) & 0xFF);
    return s;
}

}  // namespace fwtest
