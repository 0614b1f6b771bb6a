// The editor base: the abstract pane that edits data (form panes, text panes,
// list panes). It declares data in and out, the selection, the editable and
// dirty state, the keys that break out of the editor to its owner, and the
// text operations an input method drives, each with a do-nothing default.
#pragma once

#include <cstdint>

#include "framework/windows/pane.h"

// Names an undoable action (the kind of edit it records).
using tActionID = long;

// The command that tells an editor's owner its data changed.
inline constexpr long kCmdEditorDirty = 249;

class CEditor : public CPane {
public:
    CEditor() = default;

    virtual long SetData(unsigned char* data, long length) { return 0; }
    virtual long GetData(unsigned char* buffer, long length) { return 0; }
    virtual long HowMuchData() { return 0; }
    virtual void SetEditable(int on) { mEditable = on; }
    // Double clicks go on to the boss.
    virtual void SetPassUpDoubleClicks(int on) { mPassUpDoubleClicks = on; }
    virtual int IsDirty() { return mDirty; }
    virtual int IsEditable() { return mEditable; }
    virtual void ResetDirty() { mDirty = 0; }
    virtual void SetDirty() { mDirty = 1; }
    // Tells the owner that the data changed.
    virtual void OnDirty() { BossDoCommand(kCmdEditorDirty); }
    virtual void SetSelection(long start, long end) {}
    virtual void GetSelection(long* start, long* end) {}
    // 1: the data may be taken.
    virtual int ValidateData() { return 1; }
    virtual int InsertUndoableTyping(unsigned char* text, long length, int, tActionID action) { return 0; }
    // Provisional composition text of an input method.
    virtual int InsertTempTyping(unsigned char* text, long length) { return 0; }
    virtual void DeleteText(long start, long end, tActionID action, int) {}
    virtual long PointToOffset(TQPoint where) { return 0; }
    virtual int OffsetToPoint(long offset, TQPoint* where);
    virtual void StyleConverted(long start, long end) {}

    // The characters that break out of the editor (not owned; null for none).
    void SetBreakKeys(const char* keys) { mBreakKeys = keys; }
    // A break key is handled as a command handler handles keys (scroll keys
    // scroll, others go to the boss): 1. Any other key: 0.
    int BreakKey(char ch, char key);
    int GetPassUpDoubleClicks() const { return mPassUpDoubleClicks; }

protected:
    const char* mBreakKeys = nullptr;
    int mEditable = 0;
    int mDirty = 0;
    int mPassUpDoubleClicks = 0;
};
