// Translation throughput: Windows Latin-1 to Mac Roman through the program's
// table, and Shift-JIS to EUC through the multibyte translator, each beside iconv
// on the same text.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/multibyte.h"
#include "platform/resources.h"

namespace {

// Translations take 16-bit lengths: one call moves at most this much text.
constexpr size_t kTextSize = 60000;

// Latin-1 text: ASCII words with accented letters that Mac Roman also has.
const std::string& LatinText() {
    static std::string text;
    if (text.empty()) {
        const unsigned char accented[] = {0xE9, 0xE8, 0xE0, 0xFC, 0xF6, 0xE4, 0xF1, 0xE7, 0xC9, 0xDF, 0xE2, 0xEA};
        std::mt19937 gen(1252);
        while (text.size() < kTextSize) {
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

void BM_Table1252ToMacRoman(benchmark::State& state) {
    std::string table = ProgramTable(129);
    CTableTranslator t;
    if (t.ILoadTable(table.data(), static_cast<uint32_t>(table.size())) != 0) {
        state.SkipWithError("no table 129");
        return;
    }
    const std::string& text = LatinText();
    std::vector<char> out(0xFFFF);
    for (auto _ : state) {
        uint16_t outLen = 0xFFFF;
        benchmark::DoNotOptimize(t.Translate(text.data(), static_cast<uint16_t>(text.size()), out.data(), &outLen,
                                             kEOLUntouched));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_Table1252ToMacRomanLineEnds(benchmark::State& state) {
    std::string table = ProgramTable(129);
    CTableTranslator t;
    if (t.ILoadTable(table.data(), static_cast<uint32_t>(table.size())) != 0) {
        state.SkipWithError("no table 129");
        return;
    }
    const std::string& text = LatinText();
    std::vector<char> out(0xFFFF);
    for (auto _ : state) {
        uint16_t outLen = 0xFFFF;
        benchmark::DoNotOptimize(t.Translate(text.data(), static_cast<uint16_t>(text.size()), out.data(), &outLen,
                                             kEOLDestination));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Translates the whole text, call after call: the 7-bit form that the
// translation passes through is longer than the text, so one call with a 16-bit
// destination does not take all of it.
size_t ShiftJISToEUC(CMultiByteTranslator& t, const std::string& text, std::vector<char>& out) {
    size_t at = 0;
    while (at < text.size()) {
        uint16_t outLen = static_cast<uint16_t>(out.size());
        uint16_t consumed = t.Translate(text.data() + at, static_cast<uint16_t>(text.size() - at), out.data(), &outLen,
                                        kEOLUntouched);
        if (consumed == 0) break;
        at += consumed;
    }
    return at;
}

void BM_MultiByteShiftJISToEUC(benchmark::State& state) {
    CMultiByteTranslator t;
    t.IMultiByteTranslator(932, 20001);
    const std::string& text = ShiftJISText();
    std::vector<char> out(0xFFFF);
    if (ShiftJISToEUC(t, text, out) != text.size()) {
        state.SkipWithError("the translator stopped before the end of the text");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ShiftJISToEUC(t, text, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void RunIconv(benchmark::State& state, const char* from, const char* to, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv cannot convert");
        return;
    }
    std::vector<char> out(text.size() * 2 + 16);
    {
        // The figures only count when iconv converts the whole text.
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* o = out.data();
        size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            iconv_close(cd);
            state.SkipWithError("iconv stopped before the end of the text");
            return;
        }
    }
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* o = out.data();
        size_t outLeft = out.size();
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_Iconv1252ToMacRoman(benchmark::State& state) { RunIconv(state, "CP1252", "MACINTOSH", LatinText()); }
void BM_IconvShiftJISToEUC(benchmark::State& state) { RunIconv(state, "SHIFT_JIS", "EUC-JP", ShiftJISText()); }

}  // namespace

BENCHMARK(BM_Table1252ToMacRoman);
BENCHMARK(BM_Table1252ToMacRomanLineEnds);
BENCHMARK(BM_Iconv1252ToMacRoman);
BENCHMARK(BM_MultiByteShiftJISToEUC);
BENCHMARK(BM_IconvShiftJISToEUC);
