// Base64 encoding and decoding.
#include "foundation/base64.h"

#include <cstring>
#include <vector>

const char Encode64[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {
// Outside the range 0 to 63, so it cannot be mistaken for a decoded value.
constexpr uint8_t kNotInAlphabet = 0xFF;

struct DecodeTable {
    uint8_t v[256];
    constexpr DecodeTable() : v{} {
        for (int i = 0; i < 256; ++i) v[i] = kNotInAlphabet;
        for (int i = 0; i < 26; ++i) {
            v['A' + i] = static_cast<uint8_t>(i);
            v['a' + i] = static_cast<uint8_t>(26 + i);
        }
        for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<uint8_t>(52 + i);
        v['+'] = 62;
        v['/'] = 63;
        // Padding gets the value 0 so that it passes the alphabet test and adds no bits; the
        // decoder recognises it by its character instead.
        v['='] = 0;
    }
};
constexpr DecodeTable kDecode{};
}  // namespace

const uint8_t (&Decode64)[256] = kDecode.v;

// With a null output it returns the room to allocate, which can exceed the length written by one
// line break: 48 bytes with a 2-character break ask for 66, but 64 are written. No terminating
// zero is added, so callers must use the returned length.
int32_t TQEncodeBase64(const void* data, int32_t count, char* output, const char* lineBreak) {
    if (count < 0) count = 0;
    const int32_t breakLength = lineBreak != nullptr ? static_cast<int32_t>(std::strlen(lineBreak)) : 0;
    if (output == nullptr) return ((count + 2) / 3) * 4 + ((count + 2) / 48) * breakLength;

    const uint8_t* in = static_cast<const uint8_t*>(data);
    int32_t written = 0;
    int32_t groupsOnLine = 0;
    for (int32_t i = 0; i < count; i += 3) {
        // The break goes in before the 17th group, not after the 16th, so lines have 64 characters
        // and the text does not end with a break.
        if (groupsOnLine == 16) {
            if (breakLength > 0) {
                std::memcpy(output + written, lineBreak, static_cast<size_t>(breakLength));
                written += breakLength;
            }
            groupsOnLine = 0;
        }
        // A short tail is filled with zero bits and padded. The single byte 0x4D gives the indexes
        // 19 and 16, hence "TQ==".
        const int32_t n = count - i >= 3 ? 3 : count - i;
        const uint32_t b0 = in[i];
        const uint32_t b1 = n > 1 ? in[i + 1] : 0;
        const uint32_t b2 = n > 2 ? in[i + 2] : 0;
        const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        output[written++] = Encode64[(triple >> 18) & 63];
        output[written++] = Encode64[(triple >> 12) & 63];
        output[written++] = n > 1 ? Encode64[(triple >> 6) & 63] : '=';
        output[written++] = n > 2 ? Encode64[triple & 63] : '=';
        ++groupsOnLine;
    }
    return written;
}

// A null output only counts the bytes. Characters outside the alphabet, such as line breaks, are
// skipped, and a last group of fewer than 4 characters produces nothing.
int32_t TQDecodeBase64(const char* text, int32_t length, void* output) {
    if (text == nullptr || length <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(output);
    int32_t produced = 0;
    uint8_t group[4];
    int inGroup = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (Decode64[c] == kNotInAlphabet) continue;
        group[inGroup++] = c;
        if (inGroup < 4) continue;
        inGroup = 0;
        int bytes = 3;
        // Padding tells how many bytes are real: "TQ==" yields 1, and a group with a single "=" at
        // its end yields 2.
        if (group[2] == '=')
            bytes = 1;
        else if (group[3] == '=')
            bytes = 2;
        const uint32_t v = (static_cast<uint32_t>(Decode64[group[0]]) << 18) |
                           (static_cast<uint32_t>(Decode64[group[1]]) << 12) |
                           (static_cast<uint32_t>(Decode64[group[2]]) << 6) | Decode64[group[3]];
        if (out != nullptr) {
            out[produced] = static_cast<uint8_t>(v >> 16);
            if (bytes > 1) out[produced + 1] = static_cast<uint8_t>(v >> 8);
            if (bytes > 2) out[produced + 2] = static_cast<uint8_t>(v);
        }
        produced += bytes;
    }
    return produced;
}

// Only "/" is replaced; "+" and "=" stay. This differs from the common URL-safe alphabet, where
// "-" stands for "+", so the text must go back through TQDecodeBase64NoSlashes.
int32_t TQEncodeBase64NoSlashes(const void* data, int32_t count, char* output) {
    const int32_t n = TQEncodeBase64(data, count, output, nullptr);
    if (output != nullptr)
        for (int32_t i = 0; i < n; ++i)
            if (output[i] == '/') output[i] = '-';
    return n;
}

int32_t TQDecodeBase64NoSlashes(const char* text, int32_t length, void* output) {
    if (text == nullptr || length <= 0) return 0;
    // Works on a copy because the caller's text is const. An ordinary "/" still decodes as itself.
    std::vector<char> copy(text, text + length);
    for (char& c : copy)
        if (c == '-') c = '/';
    return TQDecodeBase64(copy.data(), length, output);
}
