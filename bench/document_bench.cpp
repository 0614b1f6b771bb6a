// The document model at size: giving a whole 128 KiB or 1 MiB document one style,
// and 10,000 random edits (typing, deleting, styling ranges, inserting objects)
// on it. Each iteration also runs a reference doing the same byte work on a plain
// string (a copy of the text; the same insertions and deletions), and the
// counter vs_string is our time over the reference's, so growth beyond the
// text's own linear cost shows as a rising ratio between the two sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "document/bodyobjects.h"
#include "document/docowner.h"
#include "document/stylemanager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ties a body text, a style manager and a default font into the smallest document owner the
// manager can work with. Each benchmark iteration builds a new BenchDoc, fills it with text and
// alternating runs, and times only the edits with its own clock readings. The same work on a
// std::string is timed next to it. Building and destroying the document fall outside both figures.
class BenchDoc : public CDocOwner {
public:
    CBodyText text;
    CStyleManager manager;
    CFontDef font;

    BenchDoc() { manager.SetOwner(this); }
    CBodyText* GetTextObject() override { return &text; }
    void GetSelection(int32_t* a, int32_t* b) override { *a = *b = 0; }
    CDocImage* FirstImage() override { return nullptr; }
    CBodyObject* GetSelObject() override { return &text; }
    void SetSelObject(CBodyObject*) override {}
    const CFontDef* GetDefaultFont() override { return &font; }
};

// Sets only the face and size; the other fields keep what CTextStyle gives them.
struct Styled : CTextStyle {
    explicit Styled(uint16_t f, int16_t s = 10) {
        face = f;
        size = s;
    }
};

// The fixed seed gives the same text on every run, with about one character in six a space.
std::string MakeText(size_t size) {
    std::string t(size, ' ');
    std::mt19937 rng(7);
    for (size_t i = 0; i < size; ++i) t[i] = (rng() % 6 == 0) ? ' ' : char('a' + rng() % 26);
    return t;
}

// A document of the text with runs of 64 bytes alternating plain and bold.
void Fill(BenchDoc& doc, const std::string& t) {
    // The text goes in before the runs, whose lengths add up to exactly its size: 2048 runs for
    // 128 KiB, 16384 for 1 MiB.
    doc.text.Insert(t.data(), 0, int32_t(t.size()));
    for (size_t at = 0; at < t.size(); at += 64) {
        auto* run = new CStyleRun;
        run->length = int32_t(std::min<size_t>(64, t.size() - at));
        CTextStyle* s = new Styled((at / 64) % 2 ? kFaceBold : 0);
        CFontDef* f = new CFontDef(&doc.font);
        s->SetFont(&f);
        run->style = s;
        doc.manager.AppendRun(run);
    }
}

void BM_ApplyStyleToWholeText(benchmark::State& state) {
    const std::string t = MakeText(size_t(state.range(0)));
    double ours = 0, reference = 0;
    for (auto _ : state) {
        // A new document each time, because the style change leaves a single run and a second pass
        // would have nothing left to merge.
        auto doc = std::make_unique<BenchDoc>();
        Fill(*doc, t);
        Styled italic(kFaceItalic, 12);
        auto t0 = Clock::now();
        doc->manager.ChangeStyle(0, int32_t(t.size()), &italic, &kCompleteStyleModeSet, nullptr, 0);
        auto t1 = Clock::now();
        std::string copy = t;
        benchmark::DoNotOptimize(copy.data());
        auto t2 = Clock::now();
        double o = std::chrono::duration<double>(t1 - t0).count();
        ours += o;
        reference += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(o);
        // Every byte now has the same style, so the thousands of runs must have merged into one;
        // any other count makes the timing meaningless.
        if (doc->manager.RunCount() != 1) state.SkipWithError("the styled text is not one run");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["vs_string"] = reference > 0 ? ours / reference : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_RandomEdits10k(benchmark::State& state) {
    const std::string t = MakeText(size_t(state.range(0)));
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<BenchDoc>();
        Fill(*doc, t);
        std::string shadow = t;
        std::mt19937 rng(11);
        // Gives 0 to n - 1, and 0 for an empty range, so an emptied document still yields a valid
        // position.
        auto pick = [&](int32_t n) { return n > 0 ? int32_t(rng() % uint32_t(n)) : 0; };
        Styled bold(kFaceBold), big(0, 14);
        CMarkerStyle marker;
        double o = 0, r = 0;
        for (int step = 0; step < 10000; ++step) {
            int32_t len = doc->text.GetLength();
            // Of eight equally likely values, 0-2 insert, 3-5 delete, 6 restyles a range and 7
            // inserts a link.
            int op = pick(8);
            int32_t at = pick(len);
            int32_t n = 1 + pick(16);
            char bytes[16];
            std::memset(bytes, 'x', sizeof bytes);
            auto t0 = Clock::now();
            if (op < 3) {
                doc->text.Insert(bytes, at, n);
                // The text is changed first, then the manager is told the place and the signed
                // byte count, since the runs are held apart from the text.
                doc->manager.ContentChanged(at, n);
            } else if (op < 6) {
                // Turns 1..16 into 1..31, cut off at the end of the text: 16 becomes 31, but only
                // 5 if five bytes remain. Deletions thus outweigh insertions, and the document
                // shrinks by roughly 20,000 bytes over the 10,000 steps.
                n = std::min(n * 2 - 1, len - at);
                if (n > 0) {
                    doc->text.Delete(at, n);
                    doc->manager.ContentChanged(at, -n);
                }
            } else if (op < 7) {
                int32_t b = std::min(len, at + 1 + pick(256));
                doc->manager.ChangeStyle(at, b, pick(2) ? &bold : &big, &kCompleteStyleModeSet, nullptr, 0);
            } else {
                doc->text.Insert("[Link]", at, 6);
                doc->manager.ContentChanged(at, 6);
                // The link is attached to the six placeholder bytes just inserted. It is passed by
                // address, and whatever the pointer holds after the call is deleted here.
                CBodyObject* link = new CBodyLink;
                doc->manager.ChangeStyle(at, at + 6, &marker, &kCompleteStyleModeSet, &link, 0);
                delete link;
            }
            auto t1 = Clock::now();
            if (op < 3) {
                shadow.insert(size_t(at), bytes, size_t(n));
            } else if (op < 6) {
                // Uses n as already clipped above, so the string loses the same bytes as the
                // document. Restyling (op 6) has no counterpart here, so its whole cost shows in
                // the ratio.
                if (n > 0) shadow.erase(size_t(at), size_t(n));
            } else if (op == 7) {
                shadow.insert(size_t(at), "[Link]", 6);
            }
            benchmark::DoNotOptimize(shadow.data());
            auto t2 = Clock::now();
            o += std::chrono::duration<double>(t1 - t0).count();
            r += std::chrono::duration<double>(t2 - t1).count();
        }
        ours += o;
        reference += r;
        state.SetIterationTime(o);
        state.counters["runs"] = doc->manager.RunCount();
        state.counters["styles"] = doc->manager.Styles().count;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["vs_string"] = reference > 0 ? ours / reference : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}

}  // namespace

// The sizes differ by a factor of eight. UseManualTime makes the library report the times given to
// SetIterationTime instead of its own.
BENCHMARK(BM_ApplyStyleToWholeText)->Arg(128 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomEdits10k)->Arg(128 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
