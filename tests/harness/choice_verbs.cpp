// qvharness choice-run: a form from a template file (a property stream) in a
// headless window, a time-scripted drag played over it on the fake clock, then
// the values and texts of the fields asked for.
//
// Script lines ("#" starts a comment); times are milliseconds after the press:
//   press-dropdown ID        the button goes down on the drop-down of field ID
//   press X Y                the button goes down at a point of the form
//   move MS row N | X Y      the mouse, button held, over row N (from 1) of the
//                            pop-down of the last field pressed, or at a point
//   release MS row N | X Y   the button comes up there
//   show ID                  prints "field ID value V text "T"" at the end
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/forms/choice.h"
#include "framework/windows/app.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/harness/choice_harness.h"
#include "tests/harness/form_harness.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/verbs.h"

namespace qvharness {

namespace {

int ChoiceUsage() {
    std::fprintf(stderr, "usage: qvharness choice-run TEMPLATE --script FILE\n");
    return 2;
}

TQHandle ReadTemplate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    TQHandle h = TQNewHandle(static_cast<uint32_t>(bytes.size()));
    if (h != 0 && !bytes.empty() && TQPtrToXHandle(bytes.data(), h, static_cast<uint32_t>(bytes.size())) != 0)
        TQDispose(&h);
    return h;
}

struct Played {
    std::vector<tMouseStep> steps;
    std::vector<int> shown;
};

// Reads the script into mouse steps, opening pop-downs to find their rows.
bool ReadScript(const std::string& path, CForm* form, Played* played, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    CFieldWithChoices* field = nullptr;
    std::vector<POINT> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) continue;
        std::vector<std::string> a;
        for (std::string w; words >> w;) a.push_back(w);
        auto bad = [&]() {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        };
        if (verb == "press-dropdown" && a.size() == 1) {
            CBox* box = form->GetBoxPtr(static_cast<int16_t>(std::atoi(a[0].c_str())), 0);
            if (box == nullptr || !box->IsA(CFieldWithChoices::kClassID)) return bad();
            field = static_cast<CFieldWithChoices*>(box);
            rows = PopDownRowCentres(form, field, kPopDownMaxRows);
            const RECT b = field->GetDropDownRect();
            const POINT p = FormToScreen(form, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
            QvInjectMouse(p.x, p.y, 0);
            played->steps.emplace_back(1, p, QV_MOUSE_LEFT);
        } else if (verb == "press" && a.size() == 2) {
            const POINT p = FormToScreen(form, std::atoi(a[0].c_str()), std::atoi(a[1].c_str()));
            QvInjectMouse(p.x, p.y, 0);
            played->steps.emplace_back(1, p, QV_MOUSE_LEFT);
        } else if ((verb == "move" || verb == "release") && a.size() == 3) {
            const DWORD at = static_cast<DWORD>(std::atol(a[0].c_str()));
            POINT p;
            if (a[1] == "row") {
                const int row = std::atoi(a[2].c_str());
                if (row < 1 || row > static_cast<int>(rows.size())) return bad();
                p = rows[static_cast<size_t>(row - 1)];
            } else {
                p = FormToScreen(form, std::atoi(a[1].c_str()), std::atoi(a[2].c_str()));
            }
            played->steps.emplace_back(at, p, verb == "move" ? QV_MOUSE_LEFT : 0u);
        } else if (verb == "show" && a.size() == 1) {
            played->shown.push_back(std::atoi(a[0].c_str()));
        } else {
            return bad();
        }
    }
    return true;
}

int ChoiceRunVerb(int argc, char** argv) {
    if (argc != 5 || std::string(argv[3]) != "--script") return ChoiceUsage();
    TQHandle h = ReadTemplate(argv[2]);
    if (h == 0) {
        std::fprintf(stderr, "qvharness: cannot read %s\n", argv[2]);
        return 1;
    }
    StartHeadless();
    QvClockUseFake(true);
    OpenStage()->IApp(0);
    auto* window = new CWin;
    RECT bounds{40, 40, 480, 420};
    window->IWin("Choices", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp);
    auto* form = new CHarnessForm;
    RECT paneBounds{0, 0, 440, 380};
    const int loaded = form->IByHandle(1001, kWFChildPane, &paneBounds, window, window, h, 1);
    TQDispose(&h);
    int status = 0;
    if (loaded != 0) {
        std::fprintf(stderr, "qvharness: the form did not load (%d)\n", loaded);
        status = 1;
    } else {
        window->Show();
        form->BecomeFocus();
        DrainMessages();
        Played played;
        std::string error;
        if (!ReadScript(argv[4], form, &played, &error)) {
            std::fprintf(stderr, "qvharness: %s\n", error.c_str());
            status = 2;
        } else {
            PlayMouseSteps(played.steps);
            for (int id : played.shown) {
                CBox* box = form->GetBoxPtr(static_cast<int16_t>(id), 0);
                if (box == nullptr) {
                    std::printf("field %d missing\n", id);
                    continue;
                }
                int32_t value = 0;
                box->GetLong(&value);
                char text[256];
                const int32_t n = box->GetText(text, 255);
                std::printf("field %d value %d text \"%.*s\"\n", id, value, n > 0 ? n : 0, text);
            }
        }
    }
    window->Dispose();
    CloseStage();
    return status;
}

}  // namespace

QVHARNESS_VERB("choice-run",
               "qvharness choice-run TEMPLATE --script FILE   plays a time-scripted drag over a form of choice fields",
               ChoiceRunVerb);

}  // namespace qvharness
