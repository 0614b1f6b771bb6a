// Forms in the harness: a form pane that logs its action hook, a stand-in for
// the button class (until the buttons are built) that logs its presses, and a
// text dump of a form's box tree with focus and values.
#pragma once

#include <string>
#include <vector>

#include "framework/forms/form.h"

class CRezFmt;

namespace qvharness {

// Opens a fixture resource file (a native path) as the in-memory slot of the
// resource chain; null when it cannot be opened. The caller disposes it after
// clearing the slot.
CRezFmt* OpenFixtureResources(const std::string& path);

// The lines logged by the harness forms and stand-in buttons.
std::vector<std::string>& FormLog();

// Registers the stand-in button under class 35 when no button class is
// registered there.
void EnsureFormStandIns();

// A form that logs "action N box ID" for each call of its action hook.
class CHarnessForm : public CForm {
public:
    void FormActionHook(CBox* box, tFormActionInfo* info) override;
};

// One line per box, indented two spaces per level:
//   CLASS id ID bounds L,T,R,B attrs 0xA [cmd C] [tab T] [fore 0xF back 0xB]
//   [value V] [text "..."] [hidden] [selected] [focus]
std::string DumpBoxTree(const CForm* form);
std::string DumpBoxTree(CGroup* root, const CBox* focus);

}  // namespace qvharness
