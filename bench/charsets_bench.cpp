// Translation throughput, each beside iconv doing the same translation of the
// same text in the same run: Windows Latin-1 to Mac Roman through the program's
// table, Shift-JIS to EUC through the multibyte translator at several sizes per
// call, and the system charset (Latin-1) to UTF-8 from 1 KiB to 16 MiB.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/charsets.h"
#include "foundation/multibyte.h"
#include "platform/resources.h"
#include "platform/textconv.h"

namespace {

// Translations take 16-bit lengths: one call moves at most this much text.
constexpr size_t kTextSize = 60000;

// Latin-1 text: ASCII words with accented letters that Mac Roman also has.
const std::string& LatinText(size_t size = kTextSize) {
    static std::string text;
    if (text.size() < size) {
        const unsigned char accented[] = {0xE9, 0xE8, 0xE0, 0xFC, 0xF6, 0xE4, 0xF1, 0xE7, 0xC9, 0xDF, 0xE2, 0xEA};
        std::mt19937 gen(1252);
        text.clear();
        while (text.size() < size) {
            unsigned r = gen() % 100;
            if (r < 8) text += static_cast<char>(accented[gen() % sizeof accented]);
            else if (r < 20) text += ' ';
            else text += static_cast<char>('a' + gen() % 26);
        }
    }
    return text;
}

// Shift-JIS text: two-byte characters of the common rows mixed with ASCII.
const std::string& ShiftJISText() {
    static std::string text;
    if (text.empty()) {
        std::mt19937 gen(932);
        while (text.size() < kTextSize - 2) {
            if (gen() % 4 == 0) {
                text += static_cast<char>('a' + gen() % 26);
                continue;
            }
            // JIS rows 0x30-0x4E (first-level kanji, all assigned), cells 0x21-0x7E.
            unsigned row = 0x30 + gen() % 0x1F;
            unsigned cell = 0x21 + gen() % 0x5E;
            unsigned lead = ((row + 1) >> 1) + (row >= 0x5F ? 0xB0 : 0x70);
            unsigned trail = (row % 2 == 0) ? cell + 0x7E : (cell <= 0x5F ? cell + 0x1F : cell + 0x20);
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
        }
    }
    return text;
}

std::string ProgramTable(unsigned id) {
    HMODULE module = QvProgramInstance();
    HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), "CHST");
    if (!r) return {};
    return std::string(static_cast<const char*>(LockResource(LoadResource(module, r))), SizeofResource(module, r));
}

// iconv converting a whole text into a buffer big enough for it; the figures
// only count when it takes all of the text.
class Iconv {
public:
    Iconv(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The bytes written, or -1 when iconv did not take the whole text.
    long Convert(const char* text, size_t size, std::vector<char>& out) {
        if (out.size() < size * 3 + 16) out.resize(size * 3 + 16);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text);
        size_t inLeft = size;
        char* o = out.data();
        size_t outLeft = out.size();
        if (iconv(cd_, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return -1;
        return static_cast<long>(o - out.data());
    }

private:
    iconv_t cd_;
};

void BM_Table1252ToMacRoman(benchmark::State& state) {
    std::string table = ProgramTable(129);
    CTableTranslator t;
    Iconv reference("CP1252", "MACINTOSH");
    const std::string& text = LatinText();
    std::vector<char> out(0xFFFF), refOut;
    if (t.ILoadTable(table.data(), static_cast<uint32_t>(table.size())) != 0 || !reference.ok() ||
        reference.Convert(text.data(), text.size(), refOut) < 0) {
        state.SkipWithError("no table 129, or iconv cannot convert the text");
        return;
    }
    const tEOLType eol = state.range(0) ? kEOLDestination : kEOLUntouched;
    qvbench::SideBySide(
        state, static_cast<int64_t>(text.size()),
        [&] {
            uint16_t outLen = 0xFFFF;
            benchmark::DoNotOptimize(
                t.Translate(text.data(), static_cast<uint16_t>(text.size()), out.data(), &outLen, eol));
        },
        [&] { benchmark::DoNotOptimize(reference.Convert(text.data(), text.size(), refOut)); });
}

// Translates the whole text, call after call, `piece` source bytes at most per
// call; returns the source bytes taken.
size_t ShiftJISToEUC(CMultiByteTranslator& t, const std::string& text, size_t piece, std::vector<char>& out) {
    size_t at = 0;
    while (at < text.size()) {
        uint16_t outLen = static_cast<uint16_t>(out.size());
        const uint16_t srcLen = static_cast<uint16_t>(std::min(piece, text.size() - at));
        uint16_t consumed = t.Translate(text.data() + at, srcLen, out.data(), &outLen, kEOLUntouched);
        if (consumed == 0) break;
        at += consumed;
    }
    return at;
}

// The argument is the source size of each call: the cost per byte must not
// grow with it.
void BM_MultiByteShiftJISToEUC(benchmark::State& state) {
    CMultiByteTranslator t;
    t.IMultiByteTranslator(932, 20001);
    Iconv reference("SHIFT_JIS", "EUC-JP");
    const std::string& text = ShiftJISText();
    const size_t piece = static_cast<size_t>(state.range(0));
    std::vector<char> out(0xFFFF), refOut;
    if (ShiftJISToEUC(t, text, piece, out) != text.size() || !reference.ok() ||
        reference.Convert(text.data(), text.size(), refOut) < 0) {
        state.SkipWithError("a translator stopped before the end of the text");
        return;
    }
    qvbench::SideBySide(
        state, static_cast<int64_t>(text.size()), [&] { benchmark::DoNotOptimize(ShiftJISToEUC(t, text, piece, out)); },
        [&] {
            // iconv in the same pieces.
            for (size_t at = 0; at < text.size(); at += piece) {
                size_t n = std::min(piece, text.size() - at);
                // A piece may end inside a character: iconv then stops one byte short.
                benchmark::DoNotOptimize(reference.Convert(text.data() + at, n, refOut));
            }
        });
}

// The system charset (Windows Latin-1) to UTF-8, as text leaves the program.
void BM_SystemToUtf8(benchmark::State& state) {
    QvSetSystemCodePage(1252);
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string text = LatinText(size).substr(0, size);
    Iconv reference("CP1252", "UTF-8");
    std::vector<char> refOut;
    if (!reference.ok() || reference.Convert(text.data(), text.size(), refOut) < 0 || QvToUtf8(text).empty()) {
        state.SkipWithError("iconv cannot convert the text");
        return;
    }
    qvbench::SideBySide(
        state, static_cast<int64_t>(size), [&] { benchmark::DoNotOptimize(QvToUtf8(text)); },
        [&] {
            // Like ours, the reference hands back the result as a string.
            const long n = reference.Convert(text.data(), text.size(), refOut);
            std::string result(refOut.data(), static_cast<size_t>(n < 0 ? 0 : n));
            benchmark::DoNotOptimize(result.data());
        });
}

}  // namespace

BENCHMARK(BM_Table1252ToMacRoman)->Arg(0)->Arg(1);
BENCHMARK(BM_MultiByteShiftJISToEUC)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(32768)->Arg(60000);
BENCHMARK(BM_SystemToUtf8)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
