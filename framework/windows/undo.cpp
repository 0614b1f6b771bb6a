// The undo chain: recording, group replay and the bounded history.
#include "framework/windows/undo.h"

#include "foundation/reslookup.h"

CAction::CAction(tActionID id, CAction* previous, CUndoer* undoer)
    : mPrevious(previous), mUndoer(undoer), mActionID(id) {}

CAction::~CAction() {
    // An action that never joined a chain was not counted, so deleting it leaves mGroupEnds alone.
    if (mInChain && mEndOfLink && mUndoer) --mUndoer->mGroupEnds;
}

void CAction::SetEndOfLink(int flag) {
    // Adds the difference between the new mark and the old one: 1 to 0 gives -1, 0 to 1 gives +1,
    // an unchanged mark gives 0. The old mark is read here, so the assignment has to come after.
    if (mInChain && mUndoer) mUndoer->mGroupEnds += (flag ? 1 : 0) - (mEndOfLink ? 1 : 0);
    mEndOfLink = flag;
}

// Recurses towards older actions until the previous one has its end mark set, because that one
// closes the group before. With marks 1, 0, 0, 1, undoing the last action also undoes the two
// before it. The base action starts with its mark set, which stops the walk at the head. mPrevious
// is read after UndoAction, so that call must not delete the action.
void CAction::Undo() {
    if (mUndoer) mUndoer->UndoAction(mActionID, this);
    if (mPrevious && mPrevious->GetEndOfLink() == 0) mPrevious->Undo();
}

void CAction::Redo() {
    if (mUndoer) mUndoer->RedoAction(mActionID, this);
    if (mEndOfLink == 0 && mNext) mNext->Redo();
}

void CAction::GetDescriptor(StringPtr text) {
    if (!TQGetIndString(text, kActionNameList, static_cast<int16_t>(mActionID))) text[0] = 0;
}

CUndoer::CUndoer() {
    mBase = new CAction(kActionBase, nullptr, this);
    mCurrent = mBase;
}

CUndoer::~CUndoer() { DisposeActions(1); }

void CUndoer::NewAction(CAction* action) {
    if (!mCurrent || !action) return;
    // The redo tail goes, oldest first.
    CAction* tail = mCurrent->GetNextAction();
    mCurrent->SetNextAction(nullptr);
    while (tail) {
        CAction* next = tail->GetNextAction();
        delete tail;
        tail = next;
    }
    // A full history loses its oldest group.
    const int groups = mGroupEnds;
    CAction* first = mBase->GetNextAction();
    // With 20 ends still counted once the redo tail has gone, 20 + 1 > 20 and the group right
    // after the base is dropped.
    if (groups + 1 > kMaxUndoGroups && first) {
        CAction* last = first;
        while (!last->GetEndOfLink() && last->GetNextAction()) last = last->GetNextAction();
        CAction* rest = last->GetNextAction();
        // Cutting the group loose makes the deletion loop below stop at its last action.
        last->SetNextAction(nullptr);
        mBase->SetNextAction(rest);
        if (rest) rest->SetPreviousAction(mBase);
        // The current action ends the chain, in a later group: it stays.
        for (CAction* a = first; a;) {
            CAction* next = a->GetNextAction();
            delete a;
            a = next;
        }
    }
    action->SetPreviousAction(mCurrent);
    mCurrent->SetNextAction(action);
    mCurrent = action;
    // From here on SetEndOfLink and the destructor adjust the count. A mark set before joining is
    // added once, on the next line.
    action->mInChain = 1;
    if (action->mEndOfLink) ++mGroupEnds;
}

void CUndoer::StartUndo() {
    if (mCurrent) mCurrent->Undo();
}

void CUndoer::StartRedo() {
    if (mCurrent && mCurrent->GetNextAction()) mCurrent->GetNextAction()->Redo();
}

void CUndoer::FinalizeUndo() {
    if (mCurrent && mCurrent->GetActionID() != kActionBase && mCurrent->GetPreviousAction())
        mCurrent = mCurrent->GetPreviousAction();
}

void CUndoer::FinalizeRedo() {
    if (mCurrent && mCurrent->GetNextAction()) mCurrent = mCurrent->GetNextAction();
}

int CUndoer::CanUndo() const {
    return mCurrent && mCurrent->GetPreviousAction() && mCurrent->GetActionID() != kActionBase;
}

int CUndoer::CanRedo() const { return mCurrent && mCurrent->GetNextAction(); }

void CUndoer::GetRedoName(StringPtr text) {
    text[0] = 0;
    if (!mCurrent) return;
    CAction* a = mCurrent->GetNextAction();
    if (!a) return;
    while (!a->GetEndOfLink() && a->GetNextAction()) a = a->GetNextAction();
    a->GetDescriptor(text);
}

tActionID CUndoer::GetPreviousActionID() const {
    if (!mCurrent || !mCurrent->GetPreviousAction()) return kActionNone;
    return mCurrent->GetPreviousAction()->GetActionID();
}

tActionID CUndoer::GetNextActionID() const {
    if (!mCurrent || !mCurrent->GetNextAction()) return kActionNone;
    return mCurrent->GetNextAction()->GetActionID();
}

// Walks to the newest action and works back, reading the previous link before the deletion.
// Counted actions take themselves out of mGroupEnds as they go.
void CUndoer::DisposeActions(int all) {
    if (!mBase) return;
    CAction* a = mBase;
    while (a->GetNextAction()) a = a->GetNextAction();
    while (a) {
        if (a == mBase && !all) {
            mBase->SetNextAction(nullptr);
            mCurrent = mBase;
            return;
        }
        CAction* previous = a->GetPreviousAction();
        if (a == mBase) mBase = nullptr;
        delete a;
        a = previous;
    }
    mCurrent = nullptr;
    mBase = nullptr;
}
