// Fuzz target for charset translation: any bytes between any pair of the
// registry's charsets, with any line-end mode and destination room. A
// translation stays inside its source and destination and reports no more than
// it was given. (That a text given in pieces translates as in one piece is
// checked for well-formed text by the unit tests: damaged text, such as a lead
// byte with no trail before a control byte, can still come out differently.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/charsets.h"

namespace {

// The charsets the registry serves between: the multibyte forms, a few code
// pages and the program's own numbers.
const uint16_t kCharsets[] = {932, 10001, 20001, 20002, 936, 10025, 20004, 949, 10003, 20003,
                              1252, 1250, 1251, 10000, 10029, 437, 850, 20005};

uint16_t Translate(const std::vector<uint8_t>& src, size_t from, size_t length, uint16_t srcCharset,
                   uint16_t dstCharset, tEOLType eol, uint16_t room, std::vector<uint8_t>& out) {
    // The source and destination are exactly the sizes given, so that the
    // sanitizer sees any access beyond them.
    std::vector<uint8_t> piece(src.begin() + static_cast<long>(from), src.begin() + static_cast<long>(from + length));
    std::vector<uint8_t> dst(room ? room : 1);
    uint16_t dstLen = room;
    const uint16_t consumed = TQTranslate(piece.empty() ? nullptr : piece.data(), static_cast<uint16_t>(length),
                                          srcCharset, room ? dst.data() : nullptr, &dstLen, dstCharset, eol);
    if (consumed > length || dstLen > room) std::abort();
    out.assign(dst.begin(), dst.begin() + dstLen);
    return consumed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = TQInitTranslators() == 0;
    if (!ready) std::abort();
    if (size < 4 || size > 8000) return 0;
    const uint16_t srcCharset = kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])];
    const uint16_t dstCharset = kCharsets[data[1] % (sizeof kCharsets / sizeof kCharsets[0])];
    const auto eol = static_cast<tEOLType>(data[2] % 8);
    const uint16_t room = static_cast<uint16_t>(data[3] * 97);
    const std::vector<uint8_t> text(data + 4, data + size);

    std::vector<uint8_t> whole;
    const uint16_t consumed = Translate(text, 0, text.size(), srcCharset, dstCharset, eol, room, whole);

    (void)consumed;
    // The piece paths (a text cut anywhere, the rest from where the call
    // stopped) stay inside their buffers too.
    if (text.size() >= 2) {
        const size_t cut = 1 + data[3] % (text.size() - 1);
        std::vector<uint8_t> first, second;
        const uint16_t taken = Translate(text, 0, cut, srcCharset, dstCharset, eol, 0xFFFF, first);
        if (taken < text.size())
            Translate(text, taken, text.size() - taken, srcCharset, dstCharset, eol, 0xFFFF, second);
    }
    return 0;
}
