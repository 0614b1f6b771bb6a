// qvharness table: a table pane over rows of tab-separated text, driven by a
// table script, then its export, its state or a picture of it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/window_display.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/table_stage.h"
#include "tests/harness/verbs.h"

namespace qvharness {

namespace {


// Returns 2 so that the argument code can end with "return TableUsage()"; a run that fails later
// on ends with 1 instead.
int TableUsage() {
    std::fprintf(stderr,
                 "usage: qvharness table --source ROWS.tsv [--script FILE] [--export] [--state]\n"
                 "       [--show [--wait MS]] [--screenshot FILE.png] [--size W H]\n");
    return 2;
}

int RunTableVerb(int argc, char** argv) {
    std::string sourcePath, scriptPath, screenshot;
    bool exportRows = false, state = false;
    int waitMs = 300;
    TableOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last on the command line fails its test and
        // falls through to the usage text.
        const bool more = i + 1 < argc;
        if (a == "--source" && more) sourcePath = argv[++i];
        else if (a == "--script" && more) scriptPath = argv[++i];
        else if (a == "--export") exportRows = true;
        else if (a == "--state") state = true;
        else if (a == "--show") options.show = true;
        else if (a == "--wait" && more) waitMs = std::atoi(argv[++i]);
        else if (a == "--screenshot" && more) screenshot = argv[++i];
        else if (a == "--size" && i + 2 < argc) {
            // Two words are taken, so "--size 640 400" moves i on by two more; a word that is not
            // a number becomes 0 through atoi.
            options.width = std::atoi(argv[++i]);
            options.height = std::atoi(argv[++i]);
        } else return TableUsage();
    }
    if (sourcePath.empty()) return TableUsage();
    std::string text, script, error;
    if (!ReadFile(sourcePath, &text)) {
        std::fprintf(stderr, "qvharness: cannot read %s\n", sourcePath.c_str());
        return 1;
    }
    if (!scriptPath.empty() && !ReadFile(scriptPath, &script)) {
        std::fprintf(stderr, "qvharness: cannot read %s\n", scriptPath.c_str());
        return 1;
    }
    // The table reads its cells from this object, so it is declared outside the block below and
    // outlives the stage.
    TsvSource source;
    if (!source.Load(text, &error)) {
        std::fprintf(stderr, "qvharness: %s: %s\n", sourcePath.c_str(), error.c_str());
        return 1;
    }
    if (!UsePrivateHome()) {
        std::fprintf(stderr, "qvharness: cannot make a home folder\n");
        return 1;
    }
    // The last argument, 0, keeps a QV_DISPLAY that is already in the environment; the value here
    // is just a default.
    setenv("QV_DISPLAY", options.show ? "sdl" : "headless", 0);
    StartHeadless();
    if (options.show && !QvDisplayStart()) {
        std::fprintf(stderr, "qvharness: no display to show the table on\n");
        return 1;
    }
    int status = 0;
    {
        // The block around the stage makes its destructor run before QvDisplayStop.
        TableStage stage;
        // If Open fails, Play is skipped, and error holds the text of whichever call failed.
        // Without --script the script is empty and Play still runs.
        if (!stage.Open(&source, options, &error) || !stage.Play(script, &error)) {
            std::fprintf(stderr, "qvharness: %s\n", error.c_str());
            status = 1;
        } else {
            if (options.show) {
                // The script has already played on the fake clock; from here on real time has to
                // pass for the person watching.
                QvClockUseFake(false);
                // Counts sleeps rather than measured time: the default 300 gives 30 rounds of
                // pumping and sleeping 10 ms, so the real wait is a little longer. Zero or less
                // gives no round.
                for (int waited = 0; waited < waitMs; waited += 10) {
                    stage.Pump();
                    usleep(10000);
                }
            }
            stage.Pump();
            // A picture that cannot be written changes the exit status, but the state and the
            // export below are still printed.
            if (!screenshot.empty() && !QvWriteWindowPng(stage.window->GetWindHnd(), screenshot.c_str())) {
                std::fprintf(stderr, "qvharness: cannot write %s\n", screenshot.c_str());
                status = 1;
            }
            if (state)
                for (const std::string& l : stage.State()) std::printf("%s\n", l.c_str());
            if (exportRows) std::fputs(stage.Export().c_str(), stdout);
        }
    }
    if (options.show) QvDisplayStop();
    std::fflush(stdout);
    return status;
}

}  // namespace

QVHARNESS_VERB("table",
               "qvharness table --source ROWS.tsv [--script FILE] [--export] [--state] [--show [--wait MS]] "
               "[--screenshot FILE.png] [--size W H]   a table pane over the rows, driven by the script",
               RunTableVerb);

}  // namespace qvharness
