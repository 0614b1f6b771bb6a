// The native styled-text stream at size: writing and reading a styled document
// of 1 MiB of text (runs of about 80 bytes in four text styles and fonts, a link
// every 20 runs and a 2 KiB picture every 50), and reading every run back out as
// a consumer does. Bytes processed are the stream's bytes, so the rate is MB/s
// of stream. The reference in each iteration is a memcpy of the same number of
// bytes: the floor any serialization of this content must pay.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "document/docexchange.h"

namespace {

tCmpStylRec TextStyle(uint16_t face, int16_t size) {
    tCmpStylRec r = CmpDefaultTextStyle();
    r.face = face;
    r.size = size;
    r.lineSpacing = 100;
    return r;
}

void Fill(CDocExchange* x, size_t bytes) {
    x->SetContentCharset(1252);
    const tCmpStylRec styles[] = {TextStyle(0, 10), TextStyle(0x1, 12), TextStyle(0x2, 10), TextStyle(0x14, 9)};
    const char* fonts[] = {"Arial", "Times New Roman", "Courier New", "Arial"};
    const int16_t tabs[] = {36};
    tCmpStylRec picture;
    picture.classID = 209;
    tCmpStylRec marker;
    marker.classID = 210;
    tCmpObjRec png;
    png.classID = 49;
    png.dataType = 24;
    tCmpObjRec link;
    link.classID = 50;
    link.dataType = 15;
    std::vector<uint8_t> pngData(2048);
    for (size_t i = 0; i < pngData.size(); ++i) pngData[i] = uint8_t(i * 7);
    static const char words[] = "The quick brown fox jumps over the lazy dog while the styled text goes on. ";
    size_t written = 0;
    for (int n = 0; written < bytes; ++n) {
        CRunContainer c;
        c.length = int32_t(sizeof words - 1);
        c.SetTextRef(words, c.length);
        c.SetStyle(styles[n % 4]);
        c.SetTabListRef(tabs, 1);
        c.SetFont(tCmpFontRec{});
        c.SetFontNameRef(fonts[n % 4]);
        x->AppendStyleRun(&c);
        written += sizeof words - 1;
        if (n % 50 == 25) {
            CRunContainer p;
            p.length = 1;
            p.SetTextRef("*", 1);
            p.SetStyle(picture);
            p.SetTabListRef(tabs, 1);
            p.SetObject(png);
            pngData[0] = uint8_t(n);  // a different picture each time
            p.SetObjDataRef(pngData.data(), int32_t(pngData.size()));
            p.SetAttachNameRef("pic.png");
            x->AppendStyleRun(&p);
        } else if (n % 20 == 10) {
            CRunContainer l;
            l.length = 6;
            l.SetTextRef("[Link]", 6);
            l.SetStyle(marker);
            l.SetObject(link);
            const std::string dest = "http://example.invalid/" + std::to_string(n);
            l.SetLinkDestRef(dest.c_str());
            x->AppendStyleRun(&l);
        }
    }
}

struct Document {
    CDocExchange exchange;
    std::vector<uint8_t> stream;
    Document() {
        Fill(&exchange, 1 << 20);
        exchange.ExportTQContent(&stream, 1252, true);
        // From here on the content is as a reader sees it.
        exchange.ImportTQContent(stream.data(), stream.size(), 1252);
        exchange.ExportTQContent(&stream, 1252, true);
    }
};

Document& Doc() {
    static Document doc;
    return doc;
}

void NativeWrite1MiB(benchmark::State& state) {
    Document& d = Doc();
    std::vector<uint8_t> out, copy(d.stream.size());
    qvbench::SideBySide(
        state, int64_t(d.stream.size()),
        [&] {
            d.exchange.ExportTQContent(&out, 1252, true);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            std::memcpy(copy.data(), d.stream.data(), d.stream.size());
            benchmark::DoNotOptimize(copy.data());
        });
    state.counters["stream_bytes"] = double(d.stream.size());
}
BENCHMARK(NativeWrite1MiB)->Unit(benchmark::kMillisecond);

void NativeRead1MiB(benchmark::State& state) {
    Document& d = Doc();
    std::vector<uint8_t> copy(d.stream.size());
    CDocExchange x;
    qvbench::SideBySide(
        state, int64_t(d.stream.size()),
        [&] { benchmark::DoNotOptimize(x.ImportTQContent(d.stream.data(), d.stream.size(), 1252)); },
        [&] {
            std::memcpy(copy.data(), d.stream.data(), d.stream.size());
            benchmark::DoNotOptimize(copy.data());
        });
}
BENCHMARK(NativeRead1MiB)->Unit(benchmark::kMillisecond);

// Reading the stream and then every run through the run container, as the RTF
// writer and the editor's paste do.
void NativeReadRuns1MiB(benchmark::State& state) {
    Document& d = Doc();
    std::vector<uint8_t> copy(d.stream.size());
    CDocExchange x;
    qvbench::SideBySide(
        state, int64_t(d.stream.size()),
        [&] {
            x.ImportTQContent(d.stream.data(), d.stream.size(), 1252);
            tCmpHeader h;
            x.GetHeader(&h);
            CRunContainer c;
            int32_t start = 0;
            for (int32_t i = 0; i < h.runCount; ++i) x.GetStyleRun(i, &c, &start, 1252);
            benchmark::DoNotOptimize(start);
        },
        [&] {
            std::memcpy(copy.data(), d.stream.data(), d.stream.size());
            benchmark::DoNotOptimize(copy.data());
        });
}
BENCHMARK(NativeReadRuns1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
