// qvharness form-mouse: a template from a fixture resource file opened in a form
// pane of a headless window, a script of mouse presses, moves and releases
// played on the fake clock (so that the fields' tracking loops see each step),
// then the action log and, with --dump, the box tree with the values.
//
// Script lines ("#" starts a comment); times are milliseconds after the
// previous line:
//   set ID VALUE        the field's value (CForm::SetLong)
//   press X Y [MS]      the left button goes down at a point of the form
//   move X Y [MS]       the mouse moves there, the button as it was
//   release [MS]        the button comes up where the mouse is
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/windows/app.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/locations.h"
#include "platform/winuser.h"
#include "tests/scripting/scripted_input.h"
#include "tests/harness/fixture_form_stage.h"
#include "tests/harness/form_harness.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/verbs.h"
#include "tqfile/cfile.h"

namespace qvharness {

namespace {

int MouseUsage() {
    std::fprintf(stderr, "usage: qvharness form-mouse FIXTURE TYPE ID --script FILE [--dump]\n");
    return 2;
}

bool PlayMouseScript(const std::string& path, CHarnessForm* form, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    DWORD at = 0;
    POINT mouse{0, 0};
    unsigned buttons = 0;
    bool running = false;
    auto begin = [&]() {
        if (!running) {
            QvInputScriptBegin(1);
            at = 0;
            running = true;
        }
    };
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) continue;
        std::vector<long> n;
        for (std::string w; words >> w;) n.push_back(std::atol(w.c_str()));
        auto bad = [&]() {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        };
        if (verb == "set") {
            if (n.size() != 2) return bad();
            form->SetLong(static_cast<int16_t>(n[0]), static_cast<int32_t>(static_cast<uint32_t>(n[1])));
            UpdateWindow(form->GetWindHnd());
            DrainMessages();
        } else if (verb == "press" || verb == "move") {
            if (n.size() < 2) return bad();
            mouse = POINT{static_cast<LONG>(n[0]), static_cast<LONG>(n[1])};
            ClientToScreen(form->GetWindHnd(), &mouse);
            begin();
            at += n.size() > 2 ? static_cast<DWORD>(n[2]) : 20;
            if (verb == "press") {
                QvInputScriptMouse(at, mouse.x, mouse.y, buttons);
                buttons = QV_MOUSE_LEFT;
                at += 5;
            }
            QvInputScriptMouse(at, mouse.x, mouse.y, buttons);
        } else if (verb == "release") {
            if (!running) return bad();
            at += n.empty() ? 20 : static_cast<DWORD>(n[0]);
            buttons = 0;
            QvInputScriptMouse(at, mouse.x, mouse.y, 0);
            PlayInputScript();
            running = false;
        } else {
            return bad();
        }
    }
    if (running) PlayInputScript();
    return true;
}

int FormMouseVerb(int argc, char** argv) {
    if (argc < 5 || std::strlen(argv[3]) != 4) return MouseUsage();
    const TQOSType type = FourCC(argv[3][0], argv[3][1], argv[3][2], argv[3][3]);
    std::string script;
    bool dump = false;
    for (int i = 5; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--script" && i + 1 < argc) script = argv[++i];
        else if (a == "--dump") dump = true;
        else return MouseUsage();
    }
    if (script.empty()) return MouseUsage();
    FixtureFormStage stage;
    if (!OpenFixtureForm(argv[2], type, static_cast<int16_t>(std::atoi(argv[4])), false, nullptr, &stage)) return 1;
    FormLog().clear();
    std::string error;
    const bool played = PlayMouseScript(script, stage.form, &error);
    for (const std::string& line : FormLog()) std::printf("%s\n", line.c_str());
    if (dump) std::fputs(DumpBoxTree(stage.form).c_str(), stdout);
    CloseFixtureForm(&stage);
    if (!played) {
        std::fprintf(stderr, "qvharness: %s\n", error.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

}  // namespace qvharness

QVHARNESS_VERB("form-mouse",
               "qvharness form-mouse FIXTURE TYPE ID --script FILE [--dump]   plays presses, moves and releases "
               "of the mouse on a form and prints its log and box tree",
               qvharness::FormMouseVerb);
