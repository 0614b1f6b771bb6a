/*
 * Lets the user paste the clipboard in a chosen format. The pane opens at most one such dialog at
 * a time, and SetFormats fills the form's parallel type and name rows from the pane's clipboard
 * formats. The choice is read back by comparing the list field's text with those names, so the
 * names must stay distinct. The matching type then decides whether the background field is enabled
 * and what is handed to the pane's Paste.
 */
#include "editor/pasteformatdialog.h"

#include <cstring>

#include "editor/doceditpane.h"
#include "foundation/reslookup.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"

int IsPictureFormat(int32_t type);

namespace {

constexpr int16_t kEditLabelList = 614;
constexpr int16_t kQuotedTextItem = 17;

std::string TypeName(int32_t type) {
    Str255 name{};
    if (type == kPasteQuotedType) {
        if (!TQGetIndString(name, kEditLabelList, kQuotedTextItem)) return "Quoted Text";
    } else if (!TQDropDataTypeToStr(type, name, 255)) {
        // A type without a name is shown as its decimal number, so its row still has text to
        // match.
        return std::to_string(type);
    }
    // Str255 keeps its length in byte 0, and the characters start at byte 1.
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

}  // namespace

// ---- The form ----

void CPasteSpecialForm::ClearTypes() {
    for (int i = 0; i < kMaxPasteRows; ++i) {
        types[i] = 0;
        names[i].clear();
    }
    rows = 0;
    selected = 0;
}

void CPasteSpecialForm::AddTypeToList(int row, int32_t type) {
    if (row < 0 || row >= kMaxPasteRows) return;
    types[row] = type;
    names[row] = TypeName(type);
    // Holds the highest filled row plus one: filling row 4 of an empty list gives 5, and rows 0 to
    // 3 keep type 0, which SetSelectedType skips.
    rows = std::max(rows, row + 1);
}

// Returns the matching row, or -1 with selected left at 0 if the field is absent, unreadable or
// matches no name.
int CPasteSpecialForm::SetSelectedType() {
    selected = 0;
    CBox* list = GetBoxPtr(kPasteListField);
    if (!list) return -1;
    std::string text(256, '\0');
    int32_t length = int32_t(text.size());
    if (!GetText(list, text.data(), &length) || length < 0) return -1;
    // The reported length is capped at the buffer size, so 300 would become 256.
    text.resize(size_t(std::min<int32_t>(length, 256)));
    for (int row = 0; row < rows; ++row) {
        if (names[row] != text || types[row] == 0) continue;
        selected = types[row];
        return row;
    }
    return -1;
}

void CPasteSpecialForm::UpdateBackgroundField() {
    SetSelectedType();
    if (selected != 0 && selected != kPasteQuotedType && IsPictureFormat(selected))
        EnableField(kPasteBackgroundField);
    else
        DisableField(kPasteBackgroundField);
}

int CPasteSpecialForm::Validate(CBox* box) {
    const int result = CForm::Validate(box);
    if (box && box->GetID() == kPasteListField) UpdateBackgroundField();
    return result;
}

void CPasteSpecialForm::DoKeyDown(char ch, char key) {
    CForm::DoKeyDown(ch, key);
    UpdateBackgroundField();
}

int CPasteSpecialForm::DblClick(TQPoint where, CBox* box) {
    if (box && box->GetID() == kPasteListField) {
        // A double click takes the same path as OK.
        DoCommand(kCmdPasteChosen);
        return 1;
    }
    return CForm::DblClick(where, box);
}

long CPasteSpecialForm::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdPropOK:
        case kCmdPasteChosen: {
            if (selected == 0) SetSelectedType();
            // The pane may have gone while the dialog was open, so it is checked before use; the
            // dialog closes even if nothing was pasted.
            if (selected != 0 && pane && IsValidView(pane)) {
                const bool quoted = selected == kPasteQuotedType;
                const bool background = !quoted && GetLong(kPasteBackgroundField) == 1;
                // The quoted type is only a list marker, so Paste gets styled text plus a flag
                // instead.
                pane->Paste(quoted, quoted ? dtTQStyledText : selected, background);
            }
            if (dialog) dialog->Close();
            return 1;
        }
        case kCmdPropClose:
        case kCmdPropCancel:
            if (dialog) dialog->Close();
            return 1;
        default:
            return CForm::DoCommand(cmd);
    }
}

// ---- The dialog ----

CPasteSpecialFormDlg::CPasteSpecialFormDlg(CDocEditPane* pane, int* error) : CEditFormDlg(pane) {
    pasteForm = new CPasteSpecialForm(this, pane);
    SetForm(pasteForm);
    if (error) *error = pasteForm ? 0 : -1;
}

long CPasteSpecialFormDlg::DoCommand(long cmd) {
    if (cmd == kCmdPropCancel) {
        Close();
        return 1;
    }
    return CEditFormDlg::DoCommand(cmd);
}

int CPasteSpecialFormDlg::SetFormats() {
    if (!pasteForm || !PaneAlive() || !pasteForm->GetBoxPtr(kPasteListField)) return 0;
    pasteForm->ClearTypes();
    int cursor = 0, row = 0;
    while (row < kMaxPasteRows) {
        const int32_t type = pane->EnumClipFormats(&cursor, nullptr);
        if (!type) break;
        // Two types the user cannot tell apart (text with either kind of line
        // end is "Plain Text") are one row: the first, the one preferred.
        const std::string name = TypeName(type);
        bool listed = false;
        for (int i = 0; i < row && !listed; ++i) listed = pasteForm->names[i] == name;
        // Skipping leaves row unchanged, so a duplicate uses up no slot.
        if (listed) continue;
        pasteForm->AddTypeToList(row++, type);
        // Styled text brings a quoted row right after it: styled then plain gives styled, quoted,
        // plain. If styled text takes the last slot, the quoted row is dropped.
        if (type == dtTQStyledText && row < kMaxPasteRows) pasteForm->AddTypeToList(row++, kPasteQuotedType);
    }
    std::string choices;
    for (int i = 0; i < pasteForm->rows; ++i) {
        if (i) choices += ';';
        choices += pasteForm->names[i];
    }
    pasteForm->SetEnums(kPasteListField, choices.data(), int32_t(choices.size()));
    const std::string first = pasteForm->rows > 0 ? pasteForm->names[0] : std::string();
    pasteForm->SetText(kPasteListField, first.data(), int32_t(first.size()));
    // Brings selected and the background field into line with the preselected first row.
    pasteForm->UpdateBackgroundField();
    return 1;
}

// ---- The pane ----

void CDocEditPane::DoPasteSpecial() {
    if (CEditFormDlg* open = dialogs[kDialogPasteSpecial]) {
        // An open dialog is only brought forward; its format list is not rebuilt.
        open->Select();
        return;
    }
    int error = 0;
    auto* dialog = new CPasteSpecialFormDlg(this, &error);
    dialogs[kDialogPasteSpecial] = dialog;
    if (error != 0 || dialog->OpenDialog(kPasteSpecialFormID) != 0) {
        // The slot is cleared before disposal so that it never refers to a discarded dialog, and a
        // later call can try again.
        dialogs[kDialogPasteSpecial] = nullptr;
        dialog->Dispose();
        return;
    }
    dialog->SetFormats();
}
