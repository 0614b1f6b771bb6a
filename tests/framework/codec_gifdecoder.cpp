// The tests' own GIF decoder: reads the header, the colour table, a graphic
// control extension and the first image, keeping every code of the stream so
// that tests can check how the writer coded it.
#include <cstring>

#include "tests/framework/codec_fixtures.h"

namespace codectest {

// Works in two stages: it first walks the blocks up to the trailer, gathering the compressed
// bytes, then expands them as LZW codes into palette indices. Fields are filled as they are read,
// so after a failure g holds whatever was decoded before it.
bool DecodeGif(const Bytes& d, GifFile& g, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    g = GifFile{};
    if (d.size() < 13) return fail("short header");
    g.version.assign(d.begin(), d.begin() + 6);
    g.width = d[6] | (d[7] << 8);
    g.height = d[8] | (d[9] << 8);
    g.packed = d[10];
    g.background = d[11];
    size_t at = 13;
    if (g.packed & 0x80) {
        // The low three bits give the table size as a power of two: 1 means 4 entries, 7 means
        // 256.
        const size_t n = size_t(1) << ((g.packed & 7) + 1);
        if (d.size() < at + n * 3) return fail("short colour table");
        for (size_t i = 0; i < n; ++i, at += 3) g.palette.push_back((d[at] << 16) | (d[at + 1] << 8) | d[at + 2]);
    }
    for (;;) {
        if (at >= d.size()) return fail("no image");
        if (d[at] == 0x21) {
            if (at + 2 >= d.size()) return fail("short extension");
            const uint8_t label = d[at + 1];
            at += 2;
            bool first = true;
            // A zero length byte ends the extension; if the data runs out first, the outer loop
            // reports "no image".
            while (at < d.size() && d[at]) {
                const size_t n = d[at];
                if (at + 1 + n > d.size()) return fail("short extension block");
                // Bit 0 of the flags says whether the index in the fourth data byte counts, so
                // transparent otherwise stays -1.
                if (label == 0xF9 && first && n == 4 && (d[at + 1] & 1)) g.transparent = d[at + 4];
                first = false;
                at += 1 + n;
            }
            ++at;
            continue;
        }
        if (d[at] != 0x2C) return fail("unknown block");
        break;
    }
    if (at + 10 > d.size()) return fail("short descriptor");
    const int w = d[at + 5] | (d[at + 6] << 8), h = d[at + 7] | (d[at + 8] << 8);
    at += 10;
    g.codeSize = d[at++];
    // Codes may straddle sub-blocks, so the blocks are joined before any bits are read.
    Bytes data;
    while (at < d.size() && d[at]) {
        const size_t n = d[at];
        if (at + 1 + n > d.size()) return fail("short data block");
        g.blockLengths.push_back(static_cast<int>(n));
        data.insert(data.end(), d.begin() + static_cast<long>(at) + 1, d.begin() + static_cast<long>(at + 1 + n));
        at += 1 + n;
    }
    if (at >= d.size()) return fail("no block terminator");
    ++at;
    if (at >= d.size() || d[at] != 0x3B) return fail("no trailer");
    if (g.codeSize < 2 || g.codeSize > 8) return fail("bad code size");
    // LZW decoding.
    const int clear = 1 << g.codeSize, end = clear + 1;
    std::vector<Bytes> table;
    auto reset = [&]() {
        // The clear and end codes take two empty slots, so new strings start at clear + 2: with
        // code size 2, at 6.
        table.assign(static_cast<size_t>(clear + 2), Bytes{});
        for (int i = 0; i < clear; ++i) table[i] = Bytes{static_cast<uint8_t>(i)};
    };
    reset();
    int width = g.codeSize + 1;
    size_t bit = 0;
    int prev = -1;
    for (;;) {
        if (bit + width > data.size() * 8) return fail("code stream ends without end code");
        int code = 0;
        // Codes are packed from the lowest bit of each byte upwards.
        for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        g.codes.push_back(code);
        if (code == clear) {
            reset();
            width = g.codeSize + 1;
            prev = -1;
            continue;
        }
        if (code == end) break;
        Bytes entry;
        if (code < static_cast<int>(table.size()) && (code < clear || code > end)) {
            entry = table[code];
        } else if (code == static_cast<int>(table.size()) && prev >= 0) {
            // The code names the entry about to be added: after code 1, code 6 in a fresh 6-entry
            // table yields 1 1.
            entry = table[prev];
            entry.push_back(table[prev][0]);
        } else {
            return fail("code not in table");
        }
        if (prev >= 0 && table.size() < 4096) {
            Bytes added = table[prev];
            added.push_back(entry[0]);
            table.push_back(added);
        }
        g.pixels.insert(g.pixels.end(), entry.begin(), entry.end());
        // Widens once the table fills the current width: 3-bit codes become 4-bit at 8 entries. At
        // 12 bits the width stays until a clear.
        if (static_cast<int>(table.size()) == (1 << width) && width < 12) ++width;
        prev = code;
    }
    // The count is checked against the image descriptor's size, not the screen size in g.
    if (g.pixels.size() != static_cast<size_t>(w) * h) return fail("pixel count differs from the size");
    return true;
}

}  // namespace codectest
