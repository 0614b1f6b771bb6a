// The paragraph dialog: alignment, space above, line spacing, the indents and
// the tab list of the paragraphs of the selection, each edit applied to the
// document at once through the dialog's transaction.
#include <algorithm>
#include <string>

#include "document/styles.h"
#include "editor/doceditpane.h"
#include "editor/propertydialogs.h"
#include "framework/forms/fixedlist.h"

namespace {

// These numbers tie the code to the form: SetPropertiesToForm writes the fields through them, and
// FieldChanged gets one of them to say which field was edited.
enum : int16_t {
    kAlignmentField = 1014,
    kSpaceAboveField = 1015,
    kLineSpaceField = 1024,
    kLeftSideField = 1006,
    kRightSideField = 1007,
    kFirstLineField = 1008,
    kDefaultTabsField = 1010,
    kNewTabField = 1023,
    kTabListField = 1011,
};
// Within a pair, the previous-stop command lies an even distance from kCmdLeftToPrevTab and the
// next-stop command an odd one. MoveToTabStop reads the direction from that parity, so renumbering
// must keep it.
enum : long {
    kCmdLeftToPrevTab = 562,
    kCmdLeftToNextTab = 563,
    kCmdRightToPrevTab = 564,
    kCmdRightToNextTab = 565,
    kCmdFirstToPrevTab = 566,
    kCmdFirstToNextTab = 567,
    kCmdAddTab = 553,
    kCmdClearTabs = 554,
};
// Which attributes an edit sets: text word 0x80 the line spacing; paragraph
// word 1 alignment, 8 the tabs, 64 the space above, 0x80, 0x100 and 0x200 the
// left, right and first-line indents.
constexpr uint32_t kTextLineSpacing = 0x80;
constexpr uint32_t kParaAlignment = 0x1, kParaTabs = 0x8, kParaSpaceAbove = 64, kParaLeft = 0x80, kParaRight = 0x100,
                   kParaFirst = 0x200;
// The paragraph attributes that the defaults and "Save as Default" carry.
constexpr tStyleModeSet kParagraphDefaults{0, 128, 0xFFFF9FEF, 0};

}  // namespace

// Null while there is no transaction. The editing methods below test this result before they copy
// the style.
const CStyle* CParaPropFormDlg::Working() const { return transaction ? transaction->WorkingStyle() : nullptr; }

int CParaPropFormDlg::SetPropertiesToForm() {
    const CStyle* style = Working();
    if (!mForm || !style) return 0;
    // FieldChanged returns at once while this is set, so values written here are not applied to
    // the document again as edits.
    filling = 1;
    mForm->SetLong(kAlignmentField, style->alignment);
    mForm->SetLong(kSpaceAboveField, style->paraSpacing);
    mForm->SetLong(kLineSpaceField, style->lineSpacing);
    mForm->SetLong(kLeftSideField, style->leftIndent);
    mForm->SetLong(kRightSideField, style->rightIndent);
    // The style keeps the first line relative to the left indent, while the field shows its
    // position: a left indent of 36 with a first indent of -18 shows 18.
    mForm->SetLong(kFirstLineField, style->leftIndent + style->firstIndent);
    mForm->SetLong(kDefaultTabsField, style->GetTabInterval() > 0 ? style->GetTabInterval() : 36);
    if (auto* list = dynamic_cast<CFixedList*>(mForm->GetGroupPtr(kTabListField))) {
        list->SetListCount(0);
        // Entry 0 of the tab list holds the default interval, so the rows start with entry 1: a
        // tabCount of 3 gives two rows, and row 0 shows tabs[1].
        for (int32_t i = 1; i < style->tabCount && i < style->GetTabCapacity(); ++i) {
            const std::string row = std::to_string(style->tabs[size_t(i)]);
            mForm->InsertSubField(kTabListField, -1, row.data(), int32_t(row.size()));
        }
        list->DrawImmediate(kDrawAll);
    }
    filling = 0;
    return 1;
}

// The change is a copy of the working style with one thing altered; the mode bits name the
// attribute that the update is to take from it.
void CParaPropFormDlg::Apply(CStyle* change, uint32_t textModes, uint32_t paraModes) {
    tStyleModeSet modes;
    modes.text = textModes;
    modes.para = paraModes;
    UpdateStyle(change, &modes);
}

void CParaPropFormDlg::FieldChanged(int16_t field) {
    const CStyle* working = Working();
    if (filling || !mForm || !working || !PaneAlive()) return;
    CTextStyle change(working);
    // The number is read once for whichever field changed. The cases clamp it to their own range
    // before it reaches the style, so a line spacing of 80 is applied as 100.
    const int32_t value = mForm->GetLong(field);
    switch (field) {
        case kAlignmentField:
            change.alignment = value;
            Apply(&change, 0, kParaAlignment);
            break;
        case kSpaceAboveField:
            change.SetParagraphSpacing(int16_t(std::clamp(value, 0, 200)));
            Apply(&change, 0, kParaSpaceAbove);
            break;
        case kLineSpaceField:
            change.SetLineSpacingPercent(int16_t(std::clamp(value, 100, 500)));
            Apply(&change, kTextLineSpacing, 0);
            break;
        case kLeftSideField:
            change.SetLeftIndent(int16_t(std::clamp(value, 0, 500)));
            Apply(&change, 0, kParaLeft);
            break;
        case kRightSideField:
            change.SetRightIndent(int16_t(std::clamp(value, 0, 500)));
            Apply(&change, 0, kParaRight);
            break;
        // With a left indent of 36, an entry of 10 is stored as -26 and an entry of 50 as 14.
        case kFirstLineField:
            // The field shows where the first line starts; the style keeps it
            // from the left side.
            change.SetFirstIndent(int16_t(std::clamp(value, 0, 500) - change.leftIndent));
            Apply(&change, 0, kParaFirst);
            break;
        case kDefaultTabsField:
            // An empty list has no entry 0 to hold the interval, so the list is reset before the
            // write.
            if (change.tabs.empty()) change.ResetTabList();
            change.tabs[0] = int16_t(std::clamp(value, 5, 2000));
            Apply(&change, 0, kParaTabs);
            break;
        default:
            break;
    }
}

// Moves one indent to the neighbouring tab stop. A negative answer from the stop search means
// there is none, and the document is left as it is.
void CParaPropFormDlg::MoveToTabStop(long cmd) {
    const CStyle* working = Working();
    if (!working || !PaneAlive()) return;
    CTextStyle change(working);
    // For example, 565 - 562 is 3, odd, so the search goes forward; 566 - 562 is 4, even, so it
    // goes back.
    const bool next = (cmd - kCmdLeftToPrevTab) % 2 == 1;
    auto stop = [&](int32_t from) { return next ? change.NextTabStop(from, 0) : change.PrevTabStop(from, 0); };
    switch (cmd) {
        case kCmdLeftToPrevTab:
        case kCmdLeftToNextTab: {
            const int16_t at = stop(change.leftIndent);
            if (at < 0) return;
            change.SetLeftIndent(std::max<int16_t>(at, 0));
            Apply(&change, 0, kParaLeft);
            break;
        }
        case kCmdRightToPrevTab:
        case kCmdRightToNextTab: {
            // The right edge of the text column falls on the stop.
            const int32_t width = pane->GetLayoutRect().right - pane->GetLayoutRect().left;
            // The right indent counts from the right edge, so it is turned into a position and
            // back: with a width of 500 and an indent of 20 the search starts at 480, and a stop
            // at 432 makes the indent 68. A stop beyond the width gives 0.
            const int16_t at = stop(width - change.rightIndent);
            if (at < 0) return;
            change.SetRightIndent(int16_t(std::clamp<int32_t>(width - at, 0, 500)));
            Apply(&change, 0, kParaRight);
            break;
        }
        // The first-line pair lands here, as DoCommand passes on just the six tab-stop commands.
        // The search uses the line's position, and the left indent is taken off again: a stop at
        // 72 with a left indent of 36 stores 36.
        default: {
            const int16_t at = stop(change.leftIndent + change.firstIndent);
            if (at < 0) return;
            change.SetFirstIndent(int16_t(std::max<int32_t>(at, 0) - change.leftIndent));
            Apply(&change, 0, kParaFirst);
            break;
        }
    }
}

void CParaPropFormDlg::AddTab() {
    const CStyle* working = Working();
    if (!mForm || !working || !PaneAlive()) return;
    CTextStyle change(working);
    if (change.tabs.empty()) change.ResetTabList();
    // A negative answer means that no stop was added, and then no change is sent to the document.
    if (change.AddTabStop(std::clamp(mForm->GetLong(kNewTabField), 5, 2000)) < 0) return;
    Apply(&change, 0, kParaTabs);
}

void CParaPropFormDlg::ClearSelectedTabs() {
    const CStyle* working = Working();
    if (!mForm || !working || !PaneAlive()) return;
    // The rows selected when the button was clicked, last first so that the
    // earlier rows keep their places.
    std::vector<int32_t> rows(size_t(std::max<int16_t>(working->tabCount, 1)), -1);
    // On the way in this is the room in the buffer, on the way out the number of selected rows.
    // The buffer has at least one element, and its -1 filling is skipped when the stops are
    // deleted.
    int32_t count = int32_t(rows.size());
    if (mForm->GetSelections(kTabListField, rows.data(), &count) != 1) count = 0;
    rows.resize(size_t(std::clamp<int32_t>(count, 0, int32_t(rows.size()))));
    SetSelections(rows);
    if (rows.empty()) return;
    CTextStyle change(working);
    // With rows 0 and 2 selected, stop 3 goes first and then stop 1. The other way round, deleting
    // stop 1 would move stop 3 to place 2.
    std::sort(rows.rbegin(), rows.rend());
    for (int32_t row : rows)
        if (row >= 0) change.DeleteTabStop(row + 1);  // row 0 is the first explicit stop
    Apply(&change, 0, kParaTabs);
}

long CParaPropFormDlg::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdLeftToPrevTab:
        case kCmdLeftToNextTab:
        case kCmdRightToPrevTab:
        case kCmdRightToNextTab:
        case kCmdFirstToPrevTab:
        case kCmdFirstToNextTab:
            // The field being edited is completed before the command reads the working style.
            if (mForm) mForm->FldComplete();
            MoveToTabStop(cmd);
            return 1;
        case kCmdAddTab:
            if (mForm) mForm->FldComplete();
            AddTab();
            return 1;
        case kCmdClearTabs:
            ClearSelectedTabs();
            return 1;
        default:
            return CTextPropFormDlg::DoCommand(cmd);
    }
}

void CParaPropFormDlg::SetToDefaults() {
    CTextStyle defaults;
    defaults.CopyFromStyle(&pane->GetDefaultStyle());
    transaction->UpdateStyle(&defaults, &kParagraphDefaults, 1);
}

void CParaPropFormDlg::SaveAsDefault() {
    const CStyle* working = Working();
    if (!working || !PaneAlive()) return;
    // The working style's paragraph attributes are written into the pane's default style itself,
    // which is then saved; the paragraphs of the document are not touched here.
    pane->GetStyleManager().ModifyStyle(&pane->GetDefaultStyle(), &kParagraphDefaults, working, 1);
    pane->SaveDefaultParagraphStyle();
}

// ---- The pane ----

int CDocEditPane::FormatParagraphs() {
    // A pane has one paragraph dialog at a time; while it is open, a further call answers 1 and
    // leaves it alone.
    if (dialogs[kDialogParagraphs]) return 1;
    int32_t from = 0, to = 0;
    GetSelection(&from, &to);
    // The selection is widened to paragraph bounds, since the dialog's attributes belong to whole
    // paragraphs.
    GetParagraphBounds(&from, &to);
    auto* dialog = new CParaPropFormDlg(this, from, to);
    dialog->SetForm(new CTextPropForm(dialog));
    // The slot is filled before the dialog opens and emptied before a dialog that failed to open
    // is disposed of, so it does not keep a pointer to a dead dialog.
    dialogs[kDialogParagraphs] = dialog;
    if (dialog->OpenDialog(kParaPropFormID) != 0) {
        dialogs[kDialogParagraphs] = nullptr;
        dialog->Dispose();
        return 0;
    }
    return 1;
}
