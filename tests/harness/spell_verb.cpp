// qvharness spell: checks the spelling of a text file in an editor window, as
// the spelling command does, skipping each unknown word; prints the unknown
// words, one a line, then the counts.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/doceditpane.h"
#include "editor/spelldialog.h"
#include "platform/locations.h"
#include "tests/harness/editor_stage.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/verbs.h"

namespace qvharness {

namespace {

// Walks through the unknown words by skipping each one as it is shown. Returns 2 for wrong
// arguments, 1 when the stage fails or the check does not finish, and 0 otherwise.
int RunSpellVerb(int argc, char** argv) {
    EditorOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // With a start position of 0, rfind tests only the beginning of the word. An option or a
        // second file name leads to the usage text.
        if (a.rfind("--", 0) != 0 && options.file.empty()) {
            options.file = a;
        } else {
            std::fprintf(stderr, "usage: qvharness spell FILE\n");
            return 2;
        }
    }
    if (options.file.empty()) {
        std::fprintf(stderr, "usage: qvharness spell FILE\n");
        return 2;
    }
    if (!UsePrivateHome()) {
        std::fprintf(stderr, "qvharness: cannot make a home folder\n");
        return 1;
    }
    // The last argument of 0 keeps a QV_DISPLAY that the caller has already set.
    setenv("QV_DISPLAY", "headless", 0);
    StartHeadless();
    int status = 0;
    {
        // The inner block closes the editor before the function returns, on the early return as
        // well.
        EditorStage stage;
        std::string error;
        if (!stage.Open(options, &error)) {
            std::fprintf(stderr, "qvharness: %s\n", error.c_str());
            return 1;
        }
        CDocEditPane* pane = stage.pane;
        pane->SetSelect(0, 0, 0, 0, 0);
        pane->DoCommand(kCmdSpellCheck);
        stage.Pump();
        // The pane is asked for its dialog again on each round, because the skip may have closed
        // it; no dialog means that no word is waiting.
        while (CSpellDialog* dialog = pane->GetSpellDialog()) {
            char word[80];
            // Goes in as the room offered and is used afterwards as the length of the word, which
            // is printed by count and needs no zero at the end.
            int32_t length = 64;
            if (!dialog->GetFieldText(kSpellWordField, 0, word, &length)) break;
            std::printf("%.*s\n", int(length), word);
            pane->DoCommand(kCmdSpellSkip);
            stage.Pump();
        }
        // Also catches the break above, which leaves the session unfinished. The counts are
        // printed in either case.
        if (pane->GetSpellSessionState() != 2) {
            std::fprintf(stderr, "qvharness: the check did not complete\n");
            status = 1;
        }
        std::printf("checked %d unknown %d\n", pane->WordsChecked(), pane->UnknownWords());
    }
    std::fflush(stdout);
    return status;
}

}  // namespace

QVHARNESS_VERB("spell",
               "qvharness spell FILE\n"
               "                 checks the spelling of a text file in an editor window, skipping each unknown\n"
               "                 word; prints the unknown words, one a line, then the counts",
               RunSpellVerb);

}  // namespace qvharness
