// The marker and link lists: every marker or link of the document, with
// buttons that show, edit or open the selected one.
#include <cstring>

#include "document/stylemanager.h"
#include "editor/doceditpane.h"
#include "editor/propertydialogs.h"
#include "foundation/reslookup.h"
#include "framework/forms/fixedlist.h"
#include "framework/windows/app.h"

namespace {

enum : int16_t { kListField = 1000, kShowButton = 1001, kEditButton = 1002, kOpenButton = 1003 };
enum : long { kCmdShowItem = 704, kCmdEditItem = 530, kCmdOpenItem = 600 };
constexpr int16_t kUntitledItem = 15;

}  // namespace

CMarkerListFormDlg::CMarkerListFormDlg(CDocEditPane* pane, int links) : CEditFormDlg(pane), links(links) {
    SetForm(new CMarkerListForm(this));
}

// Takes the first text that is present and not empty: a label's name, a link's title, the link's
// URL, then a string from the resources and at last a fixed word. A link with an empty title and a
// URL therefore shows the URL.
std::string CMarkerListFormDlg::RowText(const CBodyObject* object) {
    if (auto* label = dynamic_cast<const CBodyLabel*>(object); label && label->labelName && !label->labelName->empty())
        return *label->labelName;
    if (auto* link = dynamic_cast<const CBodyLink*>(object)) {
        if (link->title && !link->title->empty()) return *link->title;
        if (link->targetURL && !link->targetURL->empty()) return *link->targetURL;
    }
    Str255 untitled{};
    if (TQGetIndString(untitled, 614, kUntitledItem))
        return std::string(reinterpret_cast<const char*>(untitled + 1), untitled[0]);
    return "untitled";
}

// Rebuilds items and the visible rows in the same order, so a row number doubles as an index into
// items. Anything that changes one must change the other, because SelectedRow and DoCommand rely
// on the match.
int CMarkerListFormDlg::SetItemList() {
    items.clear();
    if (!PaneAlive() || !mForm) return 0;
    const int32_t wanted = links ? kClassBodyLink : kClassBodyLabel;
    int32_t at = 0;
    // Runs don't store their offset, so it is summed up on the way; the old run's length must be
    // added before r moves on.
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; at += r->length, r = r->next)
        if (r->object && r->object->ClassID() == wanted) items.push_back({r->object, at, at + r->length});
    auto* list = dynamic_cast<CFixedList*>(mForm->GetGroupPtr(kListField));
    if (!list) return 0;
    list->SetListCount(0);
    for (const tItem& item : items) {
        const std::string text = RowText(item.object);
        mForm->InsertSubField(kListField, -1, text.data(), int32_t(text.size()));
    }
    list->DrawImmediate(kDrawAll);
    return int(items.size());
}

// Gives a row only when GetSelections returns exactly 1 and the row lies within items; otherwise
// -1, which the callers take as nothing to act on.
int CMarkerListFormDlg::SelectedRow() {
    if (!mForm) return -1;
    int32_t rows[2] = {-1, -1};
    int32_t count = 2;
    if (mForm->GetSelections(kListField, rows, &count) != 1 || rows[0] < 0 || rows[0] >= int32_t(items.size()))
        return -1;
    return rows[0];
}

void CMarkerListFormDlg::UpdateButtons() {
    if (!mForm) return;
    const bool one = SelectedRow() >= 0;
    for (int16_t button : {kShowButton, kEditButton, kOpenButton}) {
        if (one)
            mForm->EnableField(button);
        else
            mForm->DisableField(button);
    }
}

int CMarkerListFormDlg::SetPropertiesToForm() {
    // The list comes first, since UpdateButtons checks the selected row against the size of items.
    SetItemList();
    UpdateButtons();
    return 1;
}

long CMarkerListFormDlg::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdShowItem:
        case kCmdEditItem:
        case kCmdOpenItem: {
            const int row = SelectedRow();
            if (row < 0 || !PaneAlive()) return 1;
            // Copies the entry, so its offsets stay usable even if items is rebuilt during the
            // calls below.
            const tItem item = items[size_t(row)];
            if (cmd == kCmdOpenItem) {
                pane->OpenLinkFromDialog(dynamic_cast<CBodyLink*>(item.object));
                return 1;
            }
            pane->SetSelect(item.start, item.end, 0, 0, 1);
            pane->SetSelObject(item.object);
            if (pane->GetWindHnd()) pane->ShiftIntoView(nullptr, 1);
            if (cmd == kCmdEditItem) pane->FormatSelectedObject(0);
            return 1;
        }
        case kCmdPropCancel:
        case kCmdPropClose:
            Close();
            return 1;
        default:
            return CEditFormDlg::DoCommand(cmd);
    }
}

void CMarkerListForm::Click(TQPoint where) {
    // The base class handles the click first, so that the buttons follow the new selection and not
    // the old one.
    CForm::Click(where);
    if (dialog) dialog->UpdateButtons();
}

// ---- The pane ----

int CDocEditPane::ListMarkers(int links) {
    const tDialogKind kind = links ? kDialogLinkList : kDialogMarkerList;
    // Each kind has one slot: a list that is already open is brought up again instead of a second
    // one being made.
    if (CEditFormDlg* open = dialogs[kind]) {
        open->Select();
        return 1;
    }
    DisposeForms(0);
    CMarkerListFormDlg* dialog = links ? new CLinkListFormDlg(this) : new CMarkerListFormDlg(this, 0);
    // The slot is filled before the dialog opens, so a failed opening has to clear it before
    // Dispose, or the next call would select a dead dialog.
    dialogs[kind] = dialog;
    if (dialog->OpenDialog(links ? kLinkListFormID : kMarkerListFormID) != 0) {
        dialogs[kind] = nullptr;
        dialog->Dispose();
        return 0;
    }
    return 1;
}
