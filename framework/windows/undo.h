// The undo chain: an undoer owns a chain of recorded actions headed by a base
// action. Actions form groups (a run whose members have the end-of-link flag 0
// except the last); one Undo reverses the newest group in effect, newest action
// first, and one Redo replays the group after it, oldest first. The history keeps
// at most 20 groups. A client derives the undoer (it performs the reversal of
// each kind of action) and, when it needs data, the action.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

// The kind of an action; also the item of its name in string list 625.
using tActionID = long;

enum : long {
    kActionNone = 0,
    kActionBase = 1,
    kActionClear = 3,
    kActionCut = 4,
    kActionPaste = 5,
    kActionTyping = 6,
    kActionFormatting = 7,
    kActionFormattingDel = 8,
    kActionStyleChange = 9,
    kActionStyleChangeDel = 10,
    kActionMove = 11,
    kActionDragDrop = 12,
    kActionReplace = 13,
    kActionPasteObject = 14,
    kActionInsert = 15,
    kActionObjectFormat = 16,
    kActionObjectFormatDel = 17,
    kActionLayoutFormat = 18,
    kActionLayoutFormatDel = 19,
};

// The string list of action names; items 1 and 2 ("Undo ", "Redo ") start the
// menu texts.
inline constexpr int16_t kActionNameList = 625;
inline constexpr int16_t kUndoPrefixItem = 1;
inline constexpr int16_t kRedoPrefixItem = 2;
// The most groups the history keeps.
inline constexpr int kMaxUndoGroups = 20;

class CUndoer;

class CAction {
public:
    CAction(tActionID id, CAction* previous, CUndoer* undoer);
    // Frees nothing of the chain; a subclass frees its own data. An action
    // of a chain leaves its undoer's count of group ends.
    virtual ~CAction();
    // Reverses this action, then the older actions of its group.
    virtual void Undo();
    // Performs this action again, then the newer actions of its group.
    virtual void Redo();
    virtual void SetPreviousAction(CAction* action) { mPrevious = action; }
    virtual void SetNextAction(CAction* action) { mNext = action; }
    virtual void SetEndOfLink(int flag);
    // The action's name (item id of list 625) as a length-prefixed string.
    virtual void GetDescriptor(StringPtr text);
    // The client's data for the reversal; none by default.
    virtual void* GetData() { return nullptr; }

    CAction* GetPreviousAction() const { return mPrevious; }
    CAction* GetNextAction() const { return mNext; }
    int GetEndOfLink() const { return mEndOfLink; }
    tActionID GetActionID() const { return mActionID; }
    CUndoer* GetUndoer() const { return mUndoer; }

private:
    friend class CUndoer;
    CAction* mPrevious;
    CAction* mNext = nullptr;
    CUndoer* mUndoer;
    int mEndOfLink = 1;
    // Set while the action is counted in its undoer's chain.
    int mInChain = 0;
    tActionID mActionID;
};

class CUndoer {
public:
    CUndoer();
    // Deletes every action, the base action included.
    virtual ~CUndoer();
    CUndoer(const CUndoer&) = delete;
    CUndoer& operator=(const CUndoer&) = delete;

    // Appends an action made with the current action as its previous one; the
    // undoer owns it from now on. Drops the redo tail, and the oldest group when
    // the history is full.
    virtual void NewAction(CAction* action);
    // Reverses one action; each call ends with FinalizeUndo.
    virtual void UndoAction(tActionID id, CAction* action) = 0;
    // Performs one action again; each call ends with FinalizeRedo. By default
    // the same as UndoAction.
    virtual void RedoAction(tActionID id, CAction* action) { UndoAction(id, action); }

    void StartUndo();
    void StartRedo();
    void FinalizeUndo();
    void FinalizeRedo();
    int CanUndo() const;
    int CanRedo() const;
    // The name of the newest action of the group Redo would replay.
    void GetRedoName(StringPtr text);
    tActionID GetPreviousActionID() const;
    tActionID GetNextActionID() const;
    // Deletes the actions, newest first; the base action stays (as the only and
    // current action) unless `all` is set.
    void DisposeActions(int all);

    CAction* GetCurrentAction() const { return mCurrent; }
    CAction* GetBaseAction() const { return mBase; }

protected:
    friend class CAction;
    CAction* mCurrent = nullptr;
    CAction* mBase = nullptr;
    // The group ends (actions whose end-of-link mark is set) in the chain
    // after the base, kept as actions join, change and go, so that recording
    // never walks the whole history.
    int mGroupEnds = 0;
};
