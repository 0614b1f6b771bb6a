// Find and replace at scale: a case-insensitive search of 1 MiB for a match at
// its end beside std::search with a case-folding predicate on the same bytes,
// and Replace All of 10,000 matches beside Replace All of 1,000 matches, whose
// time per replacement must not grow with the number of matches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

#include "bench/run_length.h"
#include "bench/editor_stage.h"
#include "bench/side_by_side.h"
#include "editor/doceditpane.h"

namespace {

// Both lists and the options are static members of CDocEditPane, so one call sets the search for
// each pane on the stage. The lists are emptied first, which keeps strings from an earlier
// benchmark or iteration out of this one.
void UseFindText(const std::string& find, const std::string& with) {
    CDocEditPane::DisposeFindLists();
    CDocEditPane::AddFindStringToList(&CDocEditPane::pFindList, find.data(), long(find.size()));
    CDocEditPane::AddFindStringToList(&CDocEditPane::pReplaceList, with.data(), long(with.size()));
    CDocEditPane::FindOptions = tFindOptions{0, 0, 1, 1, 1};
}

void BM_FindOneMegabyteCaseInsensitive(benchmark::State& state) {
    const std::string needle = "Needle In The Haystack";
    std::string text = qvbench::MakeText(1 << 20);
    // Overwrites the last 22 bytes instead of appending, so the text stays exactly 1 MiB and the
    // match starts at 1,048,576 - 22 = 1,048,554. The needle's capitals differ from the search
    // string, so only a case-folding search finds it.
    text.replace(text.size() - needle.size(), needle.size(), needle);
    qvbench::PaneStage stage(text);
    UseFindText("needle in the haystack", "");
    const std::string pattern = CDocEditPane::pFindList->text;
    const long length = long(text.size());
    long ours = -1, reference = -1;
    // The casts matter: std::toupper is undefined for a negative char other than EOF.
    const auto fold = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    qvbench::SideBySide(
        state, int64_t(text.size()),
        [&] { ours = stage.pane->DoSearch(pattern.data(), int32_t(pattern.size()), 0, length, 0); },
        [&] {
            auto at = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), fold);
            reference = at == text.end() ? -1 : long(at - text.begin());
        });
    // Agreement alone would not do, since both results would also be equal at -1 had neither
    // search found anything; hence the second test against the known offset.
    if (ours != reference || ours != length - long(needle.size())) state.SkipWithError("the searches disagree");
    CDocEditPane::DisposeFindLists();
}
BENCHMARK(BM_FindOneMegabyteCaseInsensitive)->Unit(benchmark::kMicrosecond)->MinTime(qvbench::MinTime(2.0));

// Text with `matches` occurrences of "cat", one in every 40 bytes or so.
std::string MatchesText(int matches) {
    std::string t;
    // Each piece holds exactly one "cat" and no "dog", so the replacement count equals `matches`
    // in either direction.
    for (int i = 0; i < matches; ++i) t += (i % 7 == 6) ? "the message body has a cat\r" : "some words and a cat ";
    return t;
}

void BM_ReplaceAllTimePerReplacement(benchmark::State& state) {
    qvbench::PaneStage big(MatchesText(10000));
    qvbench::PaneStage small(MatchesText(1000));
    using Clock = std::chrono::steady_clock;
    double bigSeconds = 0, smallSeconds = 0;
    long bigCount = 0, smallCount = 0;
    bool forth = true;
    // Puts the selection back at offset 0 and starts a fresh session, so each run begins from the
    // same state; returns the number of replacements.
    auto replaceAll = [&](qvbench::PaneStage& stage) {
        stage.pane->SetSelect(0, 0, 0, 0, 0);
        stage.pane->CloseFindReplaceSession();
        stage.pane->OpenFindReplaceSession(-1);
        return stage.pane->ReplaceAll();
    };
    for (auto _ : state) {
        // Swapping direction each pass lets the previous pass's output serve as input, with no
        // text to rebuild. The words are equally long, so the document's size holds too. This
        // setup falls before the first clock reading.
        UseFindText(forth ? "cat" : "dog", forth ? "dog" : "cat");
        forth = !forth;
        const auto a = Clock::now();
        bigCount += replaceAll(big);
        const auto b = Clock::now();
        smallCount += replaceAll(small);
        const auto c = Clock::now();
        bigSeconds += std::chrono::duration<double>(b - a).count();
        smallSeconds += std::chrono::duration<double>(c - b).count();
    }
    // Counts add up over the passes: 3 iterations must give 30,000 and 3,000.
    if (bigCount != long(state.iterations()) * 10000 || smallCount != long(state.iterations()) * 1000) {
        state.SkipWithError("a Replace All missed matches");
        return;
    }
    // For example, 50 ms over 10,000 is 5 us each and 4 ms over 1,000 is 4 us, a ratio of 1.25.
    const double perBig = bigSeconds / double(bigCount), perSmall = smallSeconds / double(smallCount);
    // Above 1: a replacement among 10,000 costs more than one among 1,000.
    state.counters["ratio"] = perBig / perSmall;
    state.counters["us_per_replacement_10000"] = perBig * 1e6;
    state.counters["us_per_replacement_1000"] = perSmall * 1e6;
    CDocEditPane::DisposeFindLists();
}
BENCHMARK(BM_ReplaceAllTimePerReplacement)->Unit(benchmark::kMillisecond)->MinTime(qvbench::MinTime(2.0));

}  // namespace
