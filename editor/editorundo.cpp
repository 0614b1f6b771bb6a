/*
 * Replays recorded edits through the editing pane: undoing puts back what an edit took out or
 * takes out what it put in, and redoing runs the opposite operation with the same record.
 * UndoReplay picks the direction for both. A CTextAction owns its record and the pane gets a bare
 * pointer to it. The two dispose methods trim the linked chain of actions after and before the
 * current one.
 */
#include "editor/editorundo.h"

#include "editor/doceditpane.h"

// The four pointers are reset first, so at most one is set afterwards. Setting the same class
// again also starts from empty properties, and objectClass is stored even when 0 is returned.
int tBodyObjectPropsUndo::SetObjectClassID(int32_t classId) {
    picture.reset();
    link.reset();
    marker.reset();
    doc.reset();
    objectClass = classId;
    switch (classId) {
    case kClassBodyPicture: picture = std::make_unique<tPictProps>(); return 1;
    case kClassBodyLink: link = std::make_unique<tLinkProps>(); return 1;
    case kClassBodyLabel: marker = std::make_unique<tMarkerProps>(); return 1;
    case kClassBodyDocProps: doc = std::make_unique<tDocProps>(); return 1;
    default: return 0;
    }
}

CTextAction::CTextAction(tActionID id, CAction* previous, CUndoer* undoer, std::unique_ptr<tStyleTextUndo>* record)
    : CAction(id, previous, undoer) {
    if (record) data = std::move(*record);
}

namespace {
// How each kind of action is undone: whether the content goes back in
// (insert) and the kind it is replayed as.
struct tReplay {
    bool insert;
    tActionID as;
};

tReplay UndoReplay(tActionID id) {
    switch (id) {
    case kActionClear: case kActionMove: case kActionReplace: case kActionPasteObject:
        return {true, kActionClear};
    case kActionCut: return {true, kActionCut};
    case kActionPaste: case kActionDragDrop: return {false, kActionPaste};
    case kActionFormattingDel: case kActionStyleChangeDel: case kActionObjectFormatDel: case kActionLayoutFormatDel:
        return {true, id};
    default: return {false, id};
    }
}

// Null for an action that is not a CTextAction, so DoInsert and DoDelete can be handed a null
// record.
tStyleTextUndo* RecordOf(CAction* action) {
    auto* text = dynamic_cast<CTextAction*>(action);
    return text ? text->Record() : nullptr;
}
}  // namespace

void CEditorUndoer::UndoAction(tActionID id, CAction* action) {
    if (editor && action && id >= kActionClear && id <= kActionLayoutFormatDel) {
        CAction* previous = action->GetPreviousAction();
        // Undo runs backwards, so the end-of-link mark that matters is the one on the action
        // before: if that one closes its link, this action is the first of its own and is undone
        // last. Redo runs forwards and reads the action's own mark.
        const int relayout = previous ? previous->GetEndOfLink() : 1;
        const tReplay r = UndoReplay(id);
        if (r.insert) editor->DoInsert(r.as, RecordOf(action), relayout);
        else editor->DoDelete(r.as, RecordOf(action), relayout);
    }
    if (action) FinalizeUndo();
}

void CEditorUndoer::RedoAction(tActionID id, CAction* action) {
    if (editor && action && id >= kActionClear && id <= kActionLayoutFormatDel) {
        const int relayout = action->GetEndOfLink();
        const tReplay r = UndoReplay(id);
        if (r.insert) editor->DoDelete(r.as, RecordOf(action), relayout);
        else editor->DoInsert(r.as, RecordOf(action), relayout);
    }
    if (action) FinalizeRedo();
}

void CEditorUndoer::DisposeChainAfterLastAction() {
    if (!mCurrent) return;
    CAction* tail = mCurrent->GetNextAction();
    mCurrent->SetNextAction(nullptr);
    while (tail) {
        CAction* next = tail->GetNextAction();
        delete tail;
        tail = next;
    }
}

int CEditorUndoer::DisposePreviousReplace() {
    if (!mCurrent) return -1;
    CAction* a = mCurrent->GetPreviousAction();
    while (a && a->GetActionID() != kActionBase) {
        CAction* before = a->GetPreviousAction();
        // Read before the delete, as the loop still needs it to decide whether to stop.
        const int endOfLink = a->GetEndOfLink();
        delete a;
        a = before;
        if (endOfLink) break;
    }
    mCurrent->SetPreviousAction(a);
    if (a) a->SetNextAction(mCurrent);
    return 0;
}
