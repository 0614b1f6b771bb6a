// qvharness: drives the UI framework headless for tests and for looking at it by
// hand.
//
//   qvharness run --script FILE    plays the script (see tests/harness/script.h)
//                                  and prints the dispatch log
//   qvharness doc VERB ...         native styled-text streams (tests/harness/docfixtures.h)
//   qvharness render --frames --out FILE.png
//                                  draws the frame styles, focus rectangles
//                                  and text through the drawing layer
//   qvharness dde-request | dde-execute | automation-open | dde-serve ...
//                                  see tests/harness/exchange_verbs.h
//   qvharness print --pdf FILE ...  see tests/harness/print_verb.h
//   qvharness app [options]        the frame with document windows (see
//                                  tests/harness/mdi_app.h)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/startup.h"
#include "platform/resources.h"
#include "platform/wingdi.h"
#include "tests/harness/docfixtures.h"
#include "framework/graphics/drawing.h"
#include "tests/harness/render.h"
#include "tests/harness/exchange_verbs.h"
#include "tests/harness/print_verb.h"
#include "tests/harness/mdi_app.h"
#include "tests/harness/script.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qvharness run --script FILE\n       qvharness doc VERB ...\n       qvharness render --frames --out FILE.png\n       qvharness dde-request | dde-execute | automation-open | dde-serve ...\n       qvharness print --pdf FILE ...\n       qvharness app [options]\n");
    return 2;
}

// Headless, with the program's own resources, and the tests' pinned fonts so
// that what is measured or drawn is the same on every machine.
void StartHeadless() {
    setenv("QV_DISPLAY", "headless", 0);
    const char* source = std::getenv("QV_SOURCE_DIR");
    QvUsePinnedFonts(source && *source ? source : QV_SOURCE_DIR);
    TQWinInit(QvProgramInstance());
}

int Render(int argc, char** argv) {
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
    if (!frames || out.empty()) return Usage();
    StartHeadless();
    TQInitGfx();
    std::string error;
    const bool ok = qvharness::RenderFrames(out, &error);
    TQUnInitGfx();
    if (!ok) {
        std::fprintf(stderr, "qvharness: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string verb = argv[1];
    if (verb == "doc") return qvharness::DocToolMain(argc, argv);
    if (verb == "render") return Render(argc, argv);
    if (qvharness::IsExchangeVerb(verb)) {
        setenv("QV_DISPLAY", "headless", 0);
        TQWinInit(QvProgramInstance());
        return qvharness::RunExchangeVerb(argc, argv);
    }
    if (verb == "print") {
        setenv("QV_DISPLAY", "headless", 0);
        const char* src = std::getenv("QV_SOURCE_DIR");
        QvUsePinnedFonts(src && *src ? src : QV_SOURCE_DIR);
        TQWinInit(QvProgramInstance());
        return qvharness::RunPrintVerb(argc, argv);
    }
    if (verb == "app") return qvharness::RunAppVerb(std::vector<std::string>(argv + 2, argv + argc));
    if (verb != "run") return Usage();
    std::string scriptPath;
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
    std::stringstream text;
    text << in.rdbuf();

    StartHeadless();

    std::vector<std::string> log;
    std::string error;
    bool ok = qvharness::PlayScript(text.str(), &log, &error);
    for (const std::string& line : log) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (!ok) {
        std::fprintf(stderr, "qvharness: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
