// The stage of the form verbs (form-dump, form-run, form-mouse): a template
// from a fixture resource file opened in a form pane of a shown headless window
// on the fake clock, and the playing of a timed input script on it.
#pragma once

#include <memory>
#include <string>

#include "foundation/rezfmt.h"
#include "tests/harness/form_harness.h"

namespace qvharness {

struct FixtureFormStage {
    std::unique_ptr<ScopedProgramResources> program;  // when the verb asks for them
    CWin* window = nullptr;
    CHarnessForm* form = nullptr;
    CRezFmt* rez = nullptr;
};

// Starts the application, opens the fixture and loads template (type, id) into
// a 400 x 300 form of `window` (made here if null), which is shown and focused.
// False, after saying why on stderr and closing the stage, when the fixture
// cannot be opened or the form does not load.
bool OpenFixtureForm(const std::string& fixture, TQOSType type, int16_t id, bool programResources, CWin* window,
                     FixtureFormStage* stage);
void CloseFixtureForm(FixtureFormStage* stage);

// Delivers the input script's events to their end, then the queued messages and
// the commands they posted (as the application's idle pass would).
void PlayInputScript();
// Delivers the queued messages, runs the commands they posted, then delivers
// what those queued.
void Settle();

}  // namespace qvharness
