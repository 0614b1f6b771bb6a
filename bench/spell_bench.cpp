// The spelling check at scale: every word of 1 MiB of English text checked
// through the editing pane's spelling session (each unknown word answered with
// Skip All), beside libhunspell's own check of the same words with the same
// dictionary, in one run.
#include <benchmark/benchmark.h>

#include <hunspell/hunspell.hxx>

#include <string>
#include <vector>

#include "bench/run_length.h"
#include "bench/editor_stage.h"
#include "bench/side_by_side.h"
#include "editor/doceditpane.h"
#include "editor/lexiconport.h"
#include "foundation/resfile.h"
#include "platform/resources.h"

namespace {

// English text with a misspelling every few hundred words.
std::string SpellingText(size_t size) {
    std::string text = qvbench::MakeText(size);
    for (size_t at = 4000; at + 10 < text.size(); at += 4000) {
        size_t space = text.find(' ', at);
        if (space == std::string::npos || space + 4 >= text.size()) break;
        text.replace(space, 5, " teh ");
    }
    return text;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

void BM_SpellCheckOneMegabyte(benchmark::State& state) {
    if (LexiconFindFile("en_us.qvc").empty()) {
        state.SkipWithError("no main lexicon in the program's tools folder");
        return;
    }
    // The spelling dialog's template comes from the program's resources.
    CWinResFile resources;
    resources.IByInstance(QvProgramInstance());
    CResFile* savedResources = gpAppResFile;
    gpAppResFile = &resources;
    const std::string text = SpellingText(static_cast<size_t>(qvbench::Size(1 << 20, 64 << 10)));
    qvbench::PaneStage stage(text);
    CDocEditPane* pane = stage.pane;
    Hunspell reference("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
    const std::vector<std::string> words = Words(text);
    long checked = 0, known = 0;
    qvbench::SideBySide(
        state, int64_t(text.size()),
        [&] {
            pane->CloseSpellSession(0);
            pane->SetSelect(0, 0, 0, 0, 0);
            pane->DoCommand(kCmdSpellCheck);
            while (pane->GetSpellDialog()) pane->DoCommand(kCmdSpellSkipAll);
            checked = pane->WordsChecked();
        },
        [&] {
            known = 0;
            for (const std::string& word : words) known += reference.spell(word) ? 1 : 0;
        });
    if (checked != long(words.size()) || known == 0) state.SkipWithError("the two checks saw different words");
    pane->CloseSpellSession(0);
    gpAppResFile = savedResources;
}
BENCHMARK(BM_SpellCheckOneMegabyte)->Unit(benchmark::kMillisecond)->MinTime(qvbench::MinTime(2.0));

}  // namespace
