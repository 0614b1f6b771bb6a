// Base64 against the vectors and against coreutils.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/base64.h"

namespace {

// Calls the encoder twice: a null output asks for the room needed, the second call writes. The
// first answer may be larger than the text, so the string is cut to the count actually written.
std::string Encode(const std::vector<uint8_t>& data, const char* lineBreak) {
    const int32_t room = TQEncodeBase64(data.data(), static_cast<int32_t>(data.size()), nullptr, lineBreak);
    std::string out(static_cast<size_t>(room), '\0');
    const int32_t n = TQEncodeBase64(data.data(), static_cast<int32_t>(data.size()), out.data(), lineBreak);
    EXPECT_LE(n, room);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Here the size query must be exact, as the buffer is not cut down afterwards.
std::vector<uint8_t> Decode(const std::string& text) {
    const int32_t count = TQDecodeBase64(text.data(), static_cast<int32_t>(text.size()), nullptr);
    std::vector<uint8_t> out(static_cast<size_t>(count));
    EXPECT_EQ(TQDecodeBase64(text.data(), static_cast<int32_t>(text.size()), out.data()), count);
    return out;
}

// Writes the data to a file under QV_HOME, or /tmp without it, and returns what base64 prints. The
// option -w 64 must match the line length of our encoder.
std::string RunCoreutils(const std::vector<uint8_t>& data) {
    std::string path = std::string(std::getenv("QV_HOME") ? std::getenv("QV_HOME") : "/tmp") + "/b64.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    FILE* p = popen(("base64 -w 64 " + path).c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    std::remove(path.c_str());
    return out;
}

}  // namespace

TEST(Base64, Vectors) {
    EXPECT_EQ(Encode({'a', 'b', 'c'}, "\n"), "YWJj");
    EXPECT_EQ(Encode({'a', 'b'}, "\n"), "YWI=");
    EXPECT_EQ(Encode({'a'}, "\n"), "YQ==");
    EXPECT_EQ(Encode({}, "\n"), "");
    EXPECT_EQ(Decode("YWI="), (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(Decode("YQ=="), (std::vector<uint8_t>{'a'}));
    EXPECT_EQ(Decode("Y W\r\nJ\xffj"), (std::vector<uint8_t>{'a', 'b', 'c'}));  // outside the alphabet: skipped
    EXPECT_EQ(Decode("YWJjZA"), (std::vector<uint8_t>{'a', 'b', 'c'}));      // incomplete group dropped
}

TEST(Base64, AgreesWithCoreutilsOnGeneratedData) {
    std::mt19937 rng(11);
    // 48 bytes fill exactly one line of 64 characters, so 47 to 50 cover the step to a second
    // line.
    for (size_t size : {0, 1, 2, 3, 47, 48, 49, 50, 96, 1000, 4099}) {
        std::vector<uint8_t> data(size);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        std::string expect = RunCoreutils(data);
        // The tool ends its output with a line break and our encoder does not, so one is removed
        // before comparing.
        if (!expect.empty() && expect.back() == '\n') expect.pop_back();
        const std::string ours = Encode(data, "\n");
        EXPECT_EQ(ours, expect) << size;
        EXPECT_EQ(Decode(expect), data) << size;
    }
}

TEST(Base64, DashVariantLeavesTheCallersTextAlone) {
    // The first three bytes split into the 6-bit values 62, 63, 62, 63, which is "+/+/" in plain
    // Base64 and "+-+-" here. The last byte gives "AQ==".
    const std::vector<uint8_t> data = {0xFB, 0xFF, 0xBF, 0x01};  // encodes with "/"
    char out[16];
    const int32_t n = TQEncodeBase64NoSlashes(data.data(), 4, out);
    const std::string text(out, static_cast<size_t>(n));
    EXPECT_EQ(text.find('/'), std::string::npos);
    EXPECT_EQ(text, "+-+-AQ==");
    const std::string before = text;
    uint8_t back[8];
    ASSERT_EQ(TQDecodeBase64NoSlashes(text.data(), n, back), 4);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), data);
    EXPECT_EQ(text, before);
}
