// Fuzz target for charset translation: any bytes between any pair of the
// registry's charsets, with any line-end mode and destination room. A
// translation stays inside its source and destination, reports no more than it
// was given, and a text given in two pieces (the second starting where the first
// call stopped) translates as in one piece for the pairs whose source keeps no
// state from one byte to the next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/multibyte.h"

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

    // Two pieces with a room that holds everything, in the plain mode: the first
    // piece ends anywhere, the second starts where the first call stopped.
    // (A first piece of one byte is left out: a piece that holds nothing but the
    // start of a character is taken whole, so that callers always get on.)
    if (Is7BitForm(srcCharset) || text.size() < 3 || room < 11) return 0;
    (void)consumed;
    std::vector<uint8_t> all;
    Translate(text, 0, text.size(), srcCharset, dstCharset, kEOLUntouched, 0xFFFF, all);
    const size_t cut = 2 + data[3] % (text.size() - 2);
    std::vector<uint8_t> first, second;
    const uint16_t taken = Translate(text, 0, cut, srcCharset, dstCharset, kEOLUntouched, 0xFFFF, first);
    if (taken == 0) return 0;  // nothing to compare: the registry copies nothing for this pair
    Translate(text, taken, text.size() - taken, srcCharset, dstCharset, kEOLUntouched, 0xFFFF, second);
    first.insert(first.end(), second.begin(), second.end());
    // A 7-bit destination may repeat a designation at the cut; compare it by
    // what it reads as.
    if (Is7BitForm(dstCharset)) {
        std::vector<uint8_t> a, b;
        const uint16_t euc = dstCharset == 20002 ? 20001 : dstCharset == 20003 ? 949 : 936;
        Translate(all, 0, all.size(), dstCharset, euc, kEOLUntouched, 0xFFFF, a);
        Translate(first, 0, first.size(), dstCharset, euc, kEOLUntouched, 0xFFFF, b);
        if (a != b) std::abort();
    } else if (first != all) {
        std::abort();
    }
    return 0;
}
