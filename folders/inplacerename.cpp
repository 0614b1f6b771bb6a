// Renaming a row in place in the contents table: the wait after the second
// click, the editor over the cell and the commit to the server.
#include <cstring>

#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "folders/inplacerename.h"
#include "folders/messagelisttable.h"
#include "foundation/sysservices.h"
#include "framework/windows/textedit.h"
#include "framework/windows/wind.h"
#include "platform/winuser.h"

namespace folders {

namespace {

constexpr uint32_t kFolderItemsEditable = 0x20;
constexpr uint16_t kRowLockedStatus = 0x0004;
constexpr int kRenameEditorID = 1004;
constexpr int kRenameNameMax = 31;
constexpr int kOtherMax = 41;
constexpr int kCellTextMax = 256;
constexpr int kEditorTextMax = 255;
constexpr long kCmdSelectAllText = 23;
constexpr long kMsPerTick = 16;

// Return, Tab and 0x91 end the editing.
const char kBreakKeys[] = {'\t', '\r', static_cast<char>(0x91), 0};

}  // namespace

// Only the subject and the object name have getters of their own; another part is cut to 16 bits
// and read as a field of the row. The result 0 also covers a null folder and one whose items may
// not be changed, where nothing is sent.
int SendItemPartToServer(CQVObject* folder, const tMLItem& item, int part) {
    if (!folder || !(folder->GetObjFlags() & kFolderItemsEditable)) return 0;
    ConstStringPtr text = part == kColSubject ? item.GetSubject() : part == kFieldObjName ? item.GetObjName()
                                                                                           : item.GetMLStr(static_cast<int16_t>(part));
    // The strings start with a length byte, so the characters begin at text + 1: for "abc" the
    // call passes the letters and 3.
    return folder->SendFieldDataToServer(part, item.fIndex, text + 1, text[0], 0);
}

void CMessageListTable::StartEditTimer(long dsRow, long dsCol) {
    // Only the moment and the cell are noted here; Idle opens the editor. A double-click time of
    // 500 ms gives 500 / 16 = 31 ticks of waiting, and a further call replaces both the deadline
    // and the cell.
    fRenameDeadline = static_cast<uint32_t>(TQTickCount()) + GetDoubleClickTime() / kMsPerTick;
    fRenameRow = dsRow;
    fRenameCol = dsCol;
}

void CMessageListTable::SelectionChanged() { UpdateStatusText(); }

long CMessageListTable::Idle() {
    if (fStatusStale) {
        // Cleared before the update, so a mark set again meanwhile is kept for the next idle turn.
        fStatusStale = false;
        UpdateStatusText();
    }
    // The signed difference keeps the test right when the tick count wraps: with a deadline of 5
    // and a count of 0xFFFFFFF0 it is -21, still waiting. A row of -1 means no rename is pending,
    // and fEditor keeps a second editor from being made over the first.
    if (fRenameRow >= 0 && !fEditor &&
        static_cast<int32_t>(static_cast<uint32_t>(TQTickCount()) - fRenameDeadline) >= 0) {
        // The editor is made and measured in the table's drawing context,
        // which is given back at once: a context left prepared would be the
        // one every later drawing of the table goes to.
        Prepare();
        CreateEditor();
        UnPrepare();
    }
    if (fPreviewDeadline != kNoPreviewDeadline &&
        static_cast<int32_t>(static_cast<uint32_t>(TQTickCount()) - fPreviewDeadline) >= 0) {
        const long current = GetCurrentRow();
        const long dsRow = current >= 0 && current < GetRows() ? VexRowToDSRow(current) : -1;
        // Disarmed before the preview starts, so each deadline fires once even if idle time is
        // given out during DoPreview.
        fPreviewDeadline = kNoPreviewDeadline;
        if (dsRow >= 0 && dsRow != fPreviewRow) {
            fPreviewRow = dsRow;
            if (tMLItem* item = Item(dsRow)) DoPreview(fObject, item, GetPreviewPane(), 0);
        }
    }
    return CVexPane::Idle();
}

// Needs the table's drawing context prepared, as Idle does. A refusal sets fRenameRow to -1,
// without which Idle would try again on every turn; fEditor is set only at the end, when the pane
// is complete.
bool CMessageListTable::CreateEditor() {
    tMLItem* item = Item(fRenameRow);
    // Tested after the wait, because the row may have gone or been locked since the click.
    if (!fObject || !(fObject->GetObjFlags() & kFolderItemsEditable) || !item || (item->Status() & kRowLockedStatus)) {
        fRenameRow = -1;
        return false;
    }
    for (long v = 0; v < GetRows(); ++v) GetSetSelection(v, 0, 1);
    RECT r{};
    const long vexRow = DSRowToVexRow(fRenameRow);
    // The table display measures by view row and column, the other displays by the data source's
    // own, so only the first needs both converted.
    if (mDisplayMode == kDisplayTable)
        GetCellBounds(vexRow, DSColToVexCol(fRenameCol), &r);
    else
        GetDSCellBounds(fRenameRow, fRenameCol, &r);
    r.left += 1;
    long column = fRenameCol;
    // The icon title column holds no text of its own: it stands for the subject or the name,
    // depending on the row's flag, and the editor must work on the real one.
    if (column == kColIconTitle) column = (item->fFlags & kMLIconShowsName) ? kColSubject : kColName;
    auto* editor = new CEditPane;
    if (editor->IEditPane(kRenameEditorID, mDisplayMode == kDisplayLargeIcons ? kEditAttrCentre : 0, &r, this, this, 0) !=
        0) {
        delete editor;
        fRenameRow = -1;
        return false;
    }
    editor->SetMultiLine(0);
    editor->SetAutoScroll(1);
    char text[kCellTextMax] = {0};
    tDSData cell;
    cell.kind = tDSData::kText;
    // The length goes in as the size of the buffer and is read afterwards as the length of the
    // text.
    cell.length = kCellTextMax;
    cell.text = text;
    if (Data()) Data()->GetCellData(static_cast<int32_t>(fRenameRow), static_cast<int32_t>(column), &cell);
    editor->SetText(reinterpret_cast<unsigned char*>(text), cell.length);
    editor->SetBreakKeys(kBreakKeys);
    editor->SetMaxChars(column == kColName ? kRenameNameMax : kOtherMax);
    editor->SetEditable(1);
    editor->DoCommand(kCmdSelectAllText);
    editor->Inval();
    // The editor takes the keys.
    if (CWind* wind = GetWind()) wind->SetCurrentSubView(editor);
    editor->BecomeFocus();
    // The resolved column replaces the clicked one, so that EditorRename compares and stores the
    // same cell the editor was filled from.
    fRenameCol = column;
    fEditor = editor;
    return true;
}

// Commits and closes in one: the editor goes away whether or not the text changed, and true means
// that the data source took a changed text.
bool CMessageListTable::EditorRename() {
    bool sent = false;
    CMessageListData* data = Data();
    if (fEditor && data && fRenameRow >= 0) {
        // One byte longer than GetData may fill, so 255 typed bytes still leave a closing zero.
        unsigned char now[kEditorTextMax + 1] = {0};
        const long n = fEditor->GetData(now, kEditorTextMax);
        char was[kCellTextMax] = {0};
        tDSData cell;
        cell.kind = tDSData::kText;
        cell.length = kCellTextMax;
        cell.text = was;
        data->GetCellData(static_cast<int32_t>(fRenameRow), static_cast<int32_t>(fRenameCol), &cell);
        // The lengths are compared first, so memcmp runs only over texts of equal length. An
        // unchanged text sends nothing.
        if (n != cell.length || std::memcmp(now, was, static_cast<size_t>(n)) != 0) {
            tDSData changed;
            changed.kind = tDSData::kText;
            changed.length = static_cast<int32_t>(n);
            changed.text = reinterpret_cast<char*>(now);
            if (data->SetCellData(static_cast<int32_t>(fRenameRow), static_cast<int32_t>(fRenameCol), &changed) == 0) {
                PreCalcMLItemStuff(fRenameRow);
                // Columns from 1000 up are field numbers and go out as they are; below that, the
                // subject keeps its number and any other column means the object name.
                const int part = fRenameCol >= 1000 ? static_cast<int>(fRenameCol)
                                 : fRenameCol == kColSubject ? kColSubject
                                                             : kFieldObjName;
                if (tMLItem* item = Item(fRenameRow)) SendItemPartToServer(fObject, *item, part);
                sent = true;
            }
        }
    }
    // The members are cleared before the focus moves, so a call that comes back here during the
    // steps below finds no editor and cannot dispose of it twice.
    CEditPane* editor = fEditor;
    fEditor = nullptr;
    fRenameRow = -1;
    if (editor) {
        // The window is pointed back at the table before the editor goes, or its current subview
        // would be a disposed pane.
        if (CWind* wind = GetWind()) wind->SetCurrentSubView(this);
        BecomeFocus();
        editor->Dispose();
    }
    Inval();
    // The row stays the current one.
    if (sent) DoCommand(kCmdSelectCurrent);
    return sent;
}

}  // namespace folders
