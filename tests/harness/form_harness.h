// Forms in the harness: a form pane that logs its action hook and the boxes it
// validates, a window that logs the commands reaching it, and a text dump of a form's box tree
// with focus and values.
#pragma once

#include <string>
#include <vector>

#include "foundation/rezfmt.h"
#include "framework/forms/form.h"

class CWinResFile;

namespace qvharness {

// Opens a fixture resource file (a native path) as the in-memory slot of the
// resource chain; null when it cannot be opened. The caller disposes it after
// clearing the slot.
CRezFmt* OpenFixtureResources(const std::string& path);

// The lines logged by the harness forms.
std::vector<std::string>& FormLog();

// A form that logs "action N box ID" for each call of its action hook and
// "validate ID" for each box it validates.
class CHarnessForm : public CForm {
public:
    int Validate(CBox* box) override;
    void FormActionHook(CBox* box, tFormActionInfo* info) override;
};

// The window of a harness form: logs "command N arg A" (with gCmdArg) for each
// command that reaches it, from the form or as the focus.
class CHarnessWindow : public CWin {
public:
    long DoCommand(long cmd) override;
};

// Puts the program's own resources (strings, the check-box and radio marks) at
// the end of the resource chain while it lives, as the program's start does;
// nothing when some are there already.
class ScopedProgramResources {
public:
    ScopedProgramResources();
    ~ScopedProgramResources();
    ScopedProgramResources(const ScopedProgramResources&) = delete;
    ScopedProgramResources& operator=(const ScopedProgramResources&) = delete;

private:
    CWinResFile* program_ = nullptr;
};

// One line per box, indented two spaces per level:
//   CLASS id ID bounds L,T,R,B attrs 0xA [cmd C] [tab T] [fore 0xF back 0xB]
//   [value V] [text "..."] [hidden] [selected] [focus]
std::string DumpBoxTree(const CForm* form);
std::string DumpBoxTree(CGroup* root, const CBox* focus);

}  // namespace qvharness
