// qvharness: drives the UI framework headless for tests and for looking at it by
// hand. `qvharness` alone lists the verbs; each verb registers itself with
// QVHARNESS_VERB (tests/harness/verbs.h) in the file that implements it. The
// verbs that were here first are registered below.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/registration.h"
#include "client/startup.h"
#include "framework/graphics/drawing.h"
#include "platform/resources.h"
#include "tests/harness/docfixtures.h"
#include "tests/harness/exchange_verbs.h"
#include "tests/harness/mdi_app.h"
#include "tests/harness/print_verb.h"
#include "tests/harness/render.h"
#include "tests/harness/script.h"
#include "tests/harness/verbs.h"

namespace {

// Returns 2 so that a verb can end with "return Usage()". The list comes from the registry, so a
// verb registered in another file shows up here by itself.
int Usage() {
    std::fprintf(stderr, "usage:\n");
    for (const qvharness::Verb& verb : qvharness::Verbs()) {
        std::fprintf(stderr, "  %s\n", verb.usage.c_str());
    }
    return 2;
}

int RunScriptVerb(int argc, char** argv) {
    std::string scriptPath;
    // Options start at 2, after the program and the verb. An unknown word, or "--script" with
    // nothing after it, gives the usage text.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
            scriptPath = argv[++i];
        } else {
            return Usage();
        }
    }
    if (scriptPath.empty()) return Usage();
    std::ifstream in(scriptPath);
    if (!in) {
        std::fprintf(stderr, "qvharness: cannot read %s\n", scriptPath.c_str());
        return 1;
    }
    // The script is read as a whole before the framework starts, so an unreadable file fails
    // without any setup.
    std::stringstream text;
    text << in.rdbuf();

    qvharness::StartHeadless();

    std::vector<std::string> log;
    std::string error;
    bool ok = qvharness::PlayScript(text.str(), &log, &error);
    // The log is printed before the result is looked at, so a script that fails still shows what
    // was logged up to then. The flush puts it ahead of the error message when both streams go to
    // the same place.
    for (const std::string& line : log) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (!ok) {
        std::fprintf(stderr, "qvharness: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int RenderVerb(int argc, char** argv) {
    bool frames = false;
    std::string out;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            frames = true;
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            return Usage();
        }
    }
    // Both are required: --out without --frames gives the usage text too.
    if (!frames || out.empty()) return Usage();
    qvharness::StartHeadless();
    TQInitGfx();
    std::string error;
    // The result is kept until TQUnInitGfx has run, so that a failed rendering also undoes
    // TQInitGfx.
    const bool ok = qvharness::RenderFrames(out, &error);
    TQUnInitGfx();
    if (!ok) {
        std::fprintf(stderr, "qvharness: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int ExchangeVerb(int argc, char** argv) {
    // The last argument 0 keeps a QV_DISPLAY that is already set; "headless" is only the default.
    // It is set before TQWinInit so that it is in the environment when the window system starts.
    setenv("QV_DISPLAY", "headless", 0);
    TQWinInit(QvProgramInstance());
    return qvharness::RunExchangeVerb(argc, argv);
}

int PrintVerb(int argc, char** argv) {
    qvharness::StartHeadless();
    return qvharness::RunPrintVerb(argc, argv);
}

int AppVerb(int argc, char** argv) {
    // Passes on only the words after the verb. For "qvharness app" alone argc is 2, both ends of
    // the range are the same and the list is empty. main has made sure that argc is at least 2.
    return qvharness::RunAppVerb(std::vector<std::string>(argv + 2, argv + argc));
}

QVHARNESS_VERB("run", "qvharness run --script FILE    plays the script (tests/harness/script.h) and prints the dispatch log", RunScriptVerb);
QVHARNESS_VERB("doc", "qvharness doc VERB ...         native styled-text streams (tests/harness/docfixtures.h)", qvharness::DocToolMain);
QVHARNESS_VERB("render", "qvharness render --frames --out FILE.png  frame styles, focus rectangles and text", RenderVerb);
// This verb and the other two dde and automation verbs below share one function; it passes argv on
// whole, so the verb's name in argv[1] is still there to tell them apart.
QVHARNESS_VERB("dde-request", "qvharness dde-request ...      (tests/harness/exchange_verbs.h)", ExchangeVerb);
QVHARNESS_VERB("dde-execute", "qvharness dde-execute ...      (tests/harness/exchange_verbs.h)", ExchangeVerb);
QVHARNESS_VERB("automation-open", "qvharness automation-open ...  (tests/harness/exchange_verbs.h)", ExchangeVerb);
QVHARNESS_VERB("dde-serve", "qvharness dde-serve ...        (tests/harness/exchange_verbs.h)", ExchangeVerb);
QVHARNESS_VERB("print", "qvharness print --pdf FILE ... (tests/harness/print_verb.h)", PrintVerb);
QVHARNESS_VERB("app", "qvharness app [options]        the frame with document windows (tests/harness/mdi_app.h)", AppVerb);

}  // namespace

int main(int argc, char** argv) {
    // The verb is looked up before the subsystems are registered, so a missing or unknown verb
    // only prints the usage text. The number a verb returns becomes the exit status of the
    // program.
    if (argc < 2) return Usage();
    const qvharness::Verb* verb = qvharness::FindVerb(argv[1]);
    if (!verb) return Usage();
    // The templates the verbs load name the program's classes.
    if (!RegisterSubsystems()) return 2;
    return verb->run(argc, argv);
}
