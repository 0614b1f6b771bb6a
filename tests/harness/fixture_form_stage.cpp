/*
 * Sets up a form from a fixture on the fake clock, takes it down again and plays input on it.
 * OpenFixtureForm fills the caller's stage as it goes, so CloseFixtureForm can undo a partial
 * opening by skipping what is still null.
 */
#include "tests/harness/fixture_form_stage.h"

#include <cstdio>

#include "foundation/resource_chain.h"
#include "framework/windows/app.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/winuser.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/verbs.h"

namespace qvharness {

bool OpenFixtureForm(const std::string& fixture, TQOSType type, int16_t id, bool programResources, CWin* window,
                     FixtureFormStage* stage) {
    StartHeadless();
    QvClockUseFake(true);
    OpenStage()->IApp(0);
    if (programResources) stage->program = std::make_unique<ScopedProgramResources>();
    stage->rez = OpenFixtureResources(fixture);
    if (stage->rez == nullptr) {
        // The caller's window is not in the stage yet, so CloseFixtureForm would miss it. From the
        // next step on, the stage owns it.
        if (window != nullptr) window->Dispose();
        std::fprintf(stderr, "qvharness: cannot open %s\n", fixture.c_str());
        std::fprintf(stderr, "qvharness: the form did not load (-1)\n");
        CloseFixtureForm(stage);
        return false;
    }
    stage->window = window != nullptr ? window : new CWin;
    RECT bounds{40, 40, 440, 340};
    stage->window->IWin("Form", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp);
    stage->form = new CHarnessForm;
    RECT paneBounds{0, 0, 400, 300};
    const int result =
        stage->form->IGetForm(1001, kWFChildPane, &paneBounds, stage->window, stage->window, type, id, nullptr, 0);
    stage->window->Show();
    stage->form->BecomeFocus();
    DrainMessages();
    if (result == 0) return true;
    std::fprintf(stderr, "qvharness: the form did not load (%d)\n", result);
    CloseFixtureForm(stage);
    return false;
}

void CloseFixtureForm(FixtureFormStage* stage) {
    if (stage->window != nullptr) stage->window->Dispose();
    stage->window = nullptr;
    // The current-resource slot is cleared before the file is disposed, so it never names a dead
    // object.
    TQSetCurrentResMem(nullptr);
    if (stage->rez != nullptr) stage->rez->Dispose();
    stage->rez = nullptr;
    stage->program.reset();
    CloseStage();
}

void Settle() {
    DrainMessages();
    // One pass only: commands posted during the second drain stay queued.
    RunPostedCommands();
    DrainMessages();
}

void PlayInputScript() {
    RunScriptedInput();
    Settle();
}

}  // namespace qvharness
