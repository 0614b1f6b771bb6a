#include "tests/harness/form_harness.h"

#include <filesystem>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

#include <cstdio>
#include <cstring>

#include "framework/windows/app.h"

namespace qvharness {

CRezFmt* OpenFixtureResources(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path native = std::filesystem::absolute(path, ec);
    std::string folder;
    if (ec || !QvWinFolder(native.parent_path().string(), folder)) return nullptr;
    CFile* file = NewDiskFile();
    if (file->IByPath((folder + "\\" + native.filename().string()).c_str()) != 0) {
        file->Dispose();
        return nullptr;
    }
    auto* rez = new CRezFmt;
    if (rez->IByFile(&file, 1) != 0) {
        if (file != nullptr) file->Dispose();
        rez->Dispose();
        return nullptr;
    }
    TQSetCurrentResMem(rez);
    return rez;
}

namespace {

constexpr int32_t kButtonClassID = 35;

// Stands in for the button class: a box that answers as a button, logs a
// press on Return or on a click released inside it, and posts its command.
class CStandInButton : public CBox {
public:
    const tPropListItem* GetPropertyTablePtr() const override {
        static const tPropListItem table[] = {
            {"CButton", kPropCString, 0, 0, kButtonClassID},
            QV_BOX_PROPERTY_ROWS(CStandInButton)
            {nullptr, 0, 0, 0, 0},
        };
        return table;
    }
    bool IsA(int32_t classId) const override { return classId == kButtonClassID || CBox::IsA(classId); }
    int StartEditor(int16_t, int16_t) override { return 0; }
    void DoKeyDown(int16_t character, int16_t key) override {
        if (key == 13 || character == 13 || character == ' ') Press();
    }
    void Click(TQPoint) override {
        if (TrackButton()) Press();
    }
    void Draw(int flags) override {
        DrawFrame();
        if ((flags & kDrawFocus) != 0) DrawFocus();
    }

private:
    void Press() {
        FormLog().push_back("press " + std::to_string(fID) + " cmd " + std::to_string(fCommand));
        if (gApp != nullptr && fCommand != 0) gApp->PostCommand(fCommand, 0);
    }
};

CPropertyRoot* NewStandInButton() { return new CStandInButton; }

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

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
        std::string text(static_cast<size_t>(length) + 1, '\0');
        const int32_t got = b->GetText(text.data(), length + 1);
        text.resize(static_cast<size_t>(got > 0 ? std::min(got, length) : 0));
        line += " text \"" + text + "\"";
    }
    if ((b->GetAttrs() & kBoxHidden) != 0) line += " hidden";
    if ((b->GetAttrs() & kBoxSelected) != 0) line += " selected";
    if (box == focus) line += " focus";
    *out += line + "\n";
    if (!b->IsAGroup()) return;
    CGroup* group = static_cast<CGroup*>(b);
    for (int32_t i = 0; i < group->GetNumChildren(); ++i) DumpBox(group->GetNthChild(i), focus, depth + 1, out);
}

}  // namespace

std::vector<std::string>& FormLog() {
    static std::vector<std::string> log;
    return log;
}

void EnsureFormStandIns() {
    CPropertyRoot* existing = CPropertyRoot::NewRegisteredClass(kButtonClassID);
    if (existing != nullptr) {
        existing->Dispose();
        return;
    }
    CPropertyRoot::RegisterClass(kButtonClassID, NewStandInButton);
}

void CHarnessForm::FormActionHook(CBox* box, tFormActionInfo* info) {
    FormLog().push_back("action " + std::to_string(info->action) + " box " +
                        (box != nullptr ? std::to_string(box->GetID()) : std::string("none")));
}

std::string DumpBoxTree(CGroup* root, const CBox* focus) {
    std::string out;
    if (root != nullptr) DumpBox(root, focus, 0, &out);
    return out;
}

std::string DumpBoxTree(const CForm* form) { return DumpBoxTree(form->GetPaneBox(), form->GetFocus()); }

}  // namespace qvharness
