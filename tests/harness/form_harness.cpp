/*
 * Gives the form verbs their fixture resources, their logging and a text picture of a form.
 * OpenFixtureResources and ScopedProgramResources fill two separate places in the resource lookup,
 * the in-memory slot and gpAppResFile. The window and form overrides add lines to the shared
 * FormLog, while DumpBoxTree walks the boxes and returns its text without logging it.
 */
#include "tests/harness/form_harness.h"

#include <filesystem>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

#include <cstdio>
#include <cstring>

#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/windows/app.h"
#include "platform/resources.h"

namespace qvharness {

CRezFmt* OpenFixtureResources(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path native = std::filesystem::absolute(path, ec);
    std::string folder;
    // Only the folder is translated to a Windows path; the file name is appended unchanged.
    if (ec || !QvWinFolder(native.parent_path().string(), folder)) return nullptr;
    CFile* file = NewDiskFile();
    if (file->IByPath((folder + "\\" + native.filename().string()).c_str()) != 0) {
        file->Dispose();
        return nullptr;
    }
    auto* rez = new CRezFmt;
    if (rez->IByFile(&file, 1) != 0) {
        // IByFile receives the pointer's address and may clear it, so the file is disposed here
        // only if it is still set.
        if (file != nullptr) file->Dispose();
        rez->Dispose();
        return nullptr;
    }
    TQSetCurrentResMem(rez);
    return rez;
}

namespace {

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Writes the box's own line first, then recurses into its children one level deeper, so the output
// reads from parent to child in child order.
void DumpBox(const CBox* box, const CBox* focus, int depth, std::string* out) {
    CBox* b = const_cast<CBox*>(box);
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    const RECT& r = b->GetBounds();
    line += std::to_string(b->ClassID()) + " id " + std::to_string(b->GetID()) + " bounds " + std::to_string(r.left) +
            "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + " attrs " +
            Hex(b->GetAttrs());
    if (b->GetCommand() != 0) line += " cmd " + std::to_string(b->GetCommand());
    if (b->GetTabPos() != 0) line += " tab " + std::to_string(b->GetTabPos());
    if ((b->GetAttrs() & kBoxOwnColours) != 0)
        line += " fore " + Hex(b->GetForeColour()) + " back " + Hex(b->GetBackColour());
    int32_t value = 0;
    if (b->GetLong(&value)) line += " value " + std::to_string(value);
    const int32_t length = b->HowMuchText();
    if (length > 0) {
        // One byte more than the text leaves room for a terminator. The result is then cut to what
        // was copied, between 0 and length: "OK" uses a buffer of 3 and ends with size 2.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        const int32_t got = b->GetText(text.data(), length + 1);
        text.resize(static_cast<size_t>(got > 0 ? std::min(got, length) : 0));
        line += " text \"" + text + "\"";
    }
    if ((b->GetAttrs() & kBoxHidden) != 0) line += " hidden";
    if ((b->GetAttrs() & kBoxSelected) != 0) line += " selected";
    if (box == focus) line += " focus";
    *out += line + "\n";
    // The cast below relies on this test.
    if (!b->IsAGroup()) return;
    CGroup* group = static_cast<CGroup*>(b);
    for (int32_t i = 0; i < group->GetNumChildren(); ++i) DumpBox(group->GetNthChild(i), focus, depth + 1, out);
}

}  // namespace

// One list for the whole process, made on first use. It keeps growing until a caller clears it, as
// form-run does before playing its script.
std::vector<std::string>& FormLog() {
    static std::vector<std::string> log;
    return log;
}

ScopedProgramResources::ScopedProgramResources() {
    // Leaving program_ null here makes the destructor do nothing, so nested scopes do not remove
    // the outer one's resources.
    if (gpAppResFile != nullptr) return;
    program_ = new CWinResFile;
    if (program_->IByInstance(QvProgramInstance()) == 0) {
        gpAppResFile = program_;
    } else {
        program_->Dispose();
        program_ = nullptr;
    }
}

ScopedProgramResources::~ScopedProgramResources() {
    if (program_ == nullptr) return;
    if (gpAppResFile == program_) gpAppResFile = nullptr;
    program_->Dispose();
}

long CHarnessWindow::DoCommand(long cmd) {
    // Logged before the base class acts, so a command comes ahead of whatever its handling logs.
    FormLog().push_back("command " + std::to_string(cmd) + " arg " + std::to_string(gCmdArg));
    return CWin::DoCommand(cmd);
}

int CHarnessForm::Validate(CBox* box) {
    FormLog().push_back("validate " + (box != nullptr ? std::to_string(box->GetID()) : std::string("none")));
    return CForm::Validate(box);
}

// Unlike Validate, this only records the call and does not pass it to CForm.
void CHarnessForm::FormActionHook(CBox* box, tFormActionInfo* info) {
    FormLog().push_back("action " + std::to_string(info->action) + " box " +
                        (box != nullptr ? std::to_string(box->GetID()) : std::string("none")));
}

// A null root gives an empty string.
std::string DumpBoxTree(CGroup* root, const CBox* focus) {
    std::string out;
    if (root != nullptr) DumpBox(root, focus, 0, &out);
    return out;
}

std::string DumpBoxTree(const CForm* form) { return DumpBoxTree(form->GetPaneBox(), form->GetFocus()); }

}  // namespace qvharness
