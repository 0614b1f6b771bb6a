// Undo and redo through the pane: putting a record's content back or taking it
// out again, and telling the host of it by the rules of each kind of action.
#include <string>

#include "editor/doceditpane.h"
#include "foundation/handles.h"

namespace {
// Whether the host hears of a replayed edit.
bool ReportReplay(tActionID as, const tStyleTextUndo* record) {
    // Clear and typing follow the flags kept in the record, formatting is not reported, and other
    // actions are.
    switch (as) {
    case kActionClear: return (record->flags & kUndoDeleteReported) != 0;
    case kActionTyping: return (record->flags & kUndoInsertReported) != 0;
    case kActionFormatting: case kActionFormattingDel: return false;
    default: return true;
    }
}
}  // namespace

// Puts a record's content back at its offset and is the counterpart of DoDelete: a point style
// record applies its applied style here and its previous one there. Records of a kind past
// kUndoProperties are ignored before the caret is hidden.
void CDocEditPane::DoInsert(tActionID as, tStyleTextUndo* record, int relayout) {
    if (!record || record->kind > kUndoProperties) return;
    ModifyCaret(kCaretHide);
    switch (record->kind) {
    case kUndoPointStyle:
        if (record->point && record->point->applied) {
            // ApplyStyle is given no offset, so the caret has to be at the record's place first.
            SetSelect(record->offset, record->offset, 0, 0, 0);
            tStyleModeSet modes = kCompleteStyleModeSet;
            modes.object = 0;
            ApplyStyle(record->point->applied.get(), &modes, 0);
        }
        break;
    case kUndoPlainText:
        if (InsertPlain(record->offset, record->bytes.data(), int32_t(record->bytes.size()))) {
            keepGoalColumn = 1;
            // The caret goes behind the text put back: 5 bytes at offset 10 leave it at 15.
            const int32_t end = record->offset + int32_t(record->bytes.size());
            SetSelect(end, end, 0, 0, 0);
            if (ReportReplay(as, record))
                CallInsertHook(record->offset, record->bytes.data(), int32_t(record->bytes.size()));
        }
        break;
    case kUndoContent: {
        // The inserted length is measured by the growth of the text: at offset 20, a text growing
        // from 100 to 130 puts the caret at 50.
        const int32_t before = textLength;
        if (record->parcel && InsertFromParcel(record->offset, record->parcel.get(), 0, 0, 20000)) {
            const int32_t end = record->offset + (textLength - before);
            SetSelect(end, end, 0, 0, 0);
            if (ReportReplay(as, record)) {
                TQHandle h = 0;
                std::string inserted;
                // The text is copied out while the handle is locked, and the handle is disposed of
                // here. When the parcel gives no text, the host still hears of the insertion, with
                // a length of 0.
                if (record->parcel->GetText(&h) && h) {
                    inserted.assign(static_cast<const char*>(TQLock(h, nullptr)), TQGetHandleSize(h));
                    TQUnLock(h, 0);
                    TQDispose(&h);
                }
                CallInsertHook(record->offset, inserted.data(), int32_t(inserted.size()));
            }
        }
        break;
    }
    case kUndoProperties:
        if (record->props && record->props->doc) {
            const tDocProps& d = *record->props->doc;
            SetInitialPageParams(d.props.viewMode, d.authorPageWidth, d.authorPageHeight);
            UpdateDocProps(&d.props, 0x1F, 0);
        }
        break;
    }
    // Layout runs only when the caller asks for it, and before the bounds and scroll position are
    // adjusted, so that these start from the new lines. Without a window both adjustments are
    // skipped.
    if (relayout) CalcLines(1);
    if (GetWindHnd()) {
        AdjustBounds();
        AdjustScroll();
    }
}

// Takes a record's content out again. A properties record changes nothing in the switch, but the
// layout and scroll steps below still run for it.
void CDocEditPane::DoDelete(tActionID as, tStyleTextUndo* record, int relayout) {
    if (!record || record->kind > kUndoProperties) return;
    ModifyCaret(kCaretHide);
    switch (record->kind) {
    case kUndoPointStyle:
        if (record->point && record->point->previous) {
            SetSelect(record->offset, record->offset, 0, 0, 0);
            tStyleModeSet modes = kCompleteStyleModeSet;
            modes.object = 0;
            ApplyStyle(record->point->previous.get(), &modes, 0);
        }
        break;
    case kUndoPlainText:
    case kUndoContent:
        keepGoalColumn = 1;
        // The caret moves to the start before the range goes, so the selection does not point into
        // removed text. Offset 10 with length 5 removes bytes 10 to 14.
        SetSelect(record->offset, record->offset, 0, 0, 0);
        DeleteText(record->offset, record->offset + record->length, kActionNone, 0);
        if (ReportReplay(as, record)) CallDeleteHook(record->offset, record->length);
        break;
    default: break;
    }
    if (relayout) CalcLines(1);
    if (GetWindHnd()) {
        AdjustBounds();
        AdjustScroll();
    }
}

void CDocEditPane::DisposeUndoChain() {
    // The background image goes along with the undo actions unless bit 0x2 of bgFlags is set.
    undoer.DisposeActions(0);
    if (docProps.bgImage && !(docProps.bgFlags & 0x2)) docProps.SetBGImage(nullptr);
}
