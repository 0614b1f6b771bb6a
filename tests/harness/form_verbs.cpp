// qvharness form-dump and form-run: a template from a fixture resource file
// opened in a form pane of a headless window, its box tree printed; form-run
// first plays a script of keys and clicks on it.
//
// Script lines ("#" starts a comment):
//   key VK [CHAR] [shift] [ctrl]   a key pressed and released on the form
//   type TEXT                      characters typed one by one
//   click X Y [shift] [ctrl] [right]   a click at a point of the form
//   double-click X Y               two clicks within the double-click time
//   advance MS                     the clock moves on
//   dump                           the box tree, printed with the log
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/windows/app.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/locations.h"
#include "platform/window_display.h"
#include "platform/winuser.h"
#include "tests/scripting/scripted_input.h"
#include "tests/harness/fixture_form_stage.h"
#include "tests/harness/form_harness.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/verbs.h"
#include "tqfile/cfile.h"

namespace qvharness {

namespace {

int FormUsage(const char* verb) {
    std::fprintf(stderr, "usage: qvharness %s FIXTURE TYPE ID%s\n", verb,
                 std::strcmp(verb, "form-run") == 0 ? " --script FILE [--dump] [--png FILE]" : "");
    return 2;
}

TQOSType TypeCode(const std::string& text) {
    if (text.size() != 4) return 0;
    return FourCC(text[0], text[1], text[2], text[3]);
}

void Modifiers(bool down, bool shift, bool ctrl) {
    if (shift) QvInjectKey(VK_SHIFT, down);
    if (ctrl) QvInjectKey(VK_CONTROL, down);
}

// A press and release at a point of the pane, played as a script on the fake
// clock so that a box tracking the mouse while the button is down (a button,
// a check box) sees the release.
void Click(CWin* pane, int x, int y, bool right) {
    POINT p{x, y};
    ClientToScreen(pane->GetWindHnd(), &p);
    const unsigned button = right ? QV_MOUSE_RIGHT : QV_MOUSE_LEFT;
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, p.x, p.y, 0);
    QvInputScriptMouse(1, p.x, p.y, button);
    QvInputScriptMouse(30, p.x, p.y, 0);
    QvInputScriptMouse(31, p.x, p.y, 0);
    PlayInputScript();
}

int VirtualKeyOf(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) return std::toupper(u);
    if (std::isdigit(u) || c == ' ') return u;
    return 0;
}

bool PlayFormScript(const std::string& path, CHarnessForm* form, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        auto flag = [&args](const char* name) {
            for (const std::string& a : args)
                if (a == name) return true;
            return false;
        };
        auto bad = [&]() {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        };
        if (verb == "key") {
            if (args.empty()) return bad();
            const int vk = std::atoi(args[0].c_str());
            const char ch = args.size() > 1 && std::isdigit(static_cast<unsigned char>(args[1][0]))
                                ? static_cast<char>(std::atoi(args[1].c_str()))
                                : 0;
            Modifiers(true, flag("shift"), flag("ctrl"));
            QvInjectKey(vk, true, ch);
            QvInjectKey(vk, false, ch);
            // The key's messages are handled while Shift and Ctrl are still
            // down: the handlers read the modifiers from the key state.
            Settle();
            Modifiers(false, flag("shift"), flag("ctrl"));
            Settle();
        } else if (verb == "type") {
            const size_t at = line.find("type") + 4;
            std::string text = line.substr(std::min(line.size(), at + 1));
            for (char c : text) {
                const int vk = VirtualKeyOf(c);
                const bool shift = std::isupper(static_cast<unsigned char>(c)) != 0;
                Modifiers(true, shift, false);
                if (vk != 0) {
                    QvInjectKey(vk, true, c);
                    QvInjectKey(vk, false, c);
                } else {
                    const char one[2] = {c, 0};
                    QvInjectText(one);
                }
                Modifiers(false, shift, false);
                Settle();
            }
        } else if (verb == "click" || verb == "double-click") {
            if (args.size() < 2) return bad();
            const int x = std::atoi(args[0].c_str());
            const int y = std::atoi(args[1].c_str());
            Modifiers(true, flag("shift"), flag("ctrl"));
            Click(form, x, y, flag("right"));
            if (verb == "double-click") {
                QvClockAdvance(50);
                Click(form, x, y, false);
            }
            Modifiers(false, flag("shift"), flag("ctrl"));
        } else if (verb == "dump") {
            std::istringstream tree(DumpBoxTree(form));
            for (std::string l; std::getline(tree, l);) FormLog().push_back(l);
        } else if (verb == "advance") {
            if (args.empty()) return bad();
            QvClockAdvance(static_cast<DWORD>(std::atol(args[0].c_str())));
        } else {
            return bad();
        }
    }
    return true;
}

int FormDumpVerb(int argc, char** argv) {
    if (argc != 5) return FormUsage("form-dump");
    const TQOSType type = TypeCode(argv[3]);
    if (type == 0) return FormUsage("form-dump");
    FixtureFormStage stage;
    if (!OpenFixtureForm(argv[2], type, static_cast<int16_t>(std::atoi(argv[4])), true, new CHarnessWindow, &stage))
        return 1;
    std::fputs(DumpBoxTree(stage.form).c_str(), stdout);
    CloseFixtureForm(&stage);
    return 0;
}

int FormRunVerb(int argc, char** argv) {
    if (argc < 5) return FormUsage("form-run");
    const TQOSType type = TypeCode(argv[3]);
    std::string script;
    std::string png;
    bool dump = false;
    for (int i = 5; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--script" && i + 1 < argc) script = argv[++i];
        else if (a == "--png" && i + 1 < argc) png = argv[++i];
        else if (a == "--dump") dump = true;
        else return FormUsage("form-run");
    }
    if (type == 0 || script.empty()) return FormUsage("form-run");
    FixtureFormStage stage;
    if (!OpenFixtureForm(argv[2], type, static_cast<int16_t>(std::atoi(argv[4])), true, new CHarnessWindow, &stage))
        return 1;
    FormLog().clear();
    std::string error;
    const bool played = PlayFormScript(script, stage.form, &error);
    for (const std::string& line : FormLog()) std::printf("%s\n", line.c_str());
    if (dump) std::fputs(DumpBoxTree(stage.form).c_str(), stdout);
    if (!png.empty()) {
        stage.form->Update();
        if (!QvWriteWindowPng(stage.window->GetWindHnd(), png.c_str())) std::fprintf(stderr, "qvharness: no PNG\n");
    }
    CloseFixtureForm(&stage);
    if (!played) {
        std::fprintf(stderr, "qvharness: %s\n", error.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

QVHARNESS_VERB("form-dump", "qvharness form-dump FIXTURE TYPE ID   prints a template's box tree", FormDumpVerb);
QVHARNESS_VERB("form-run",
               "qvharness form-run FIXTURE TYPE ID --script FILE [--dump] [--png FILE]   plays keys and clicks on a form",
               FormRunVerb);

}  // namespace qvharness
