// Pop-up editors: fields edited in a pop-up rather than in a pane over the
// field. CPopUpContent is the mixin every pop-up derives from first: it records
// the field being edited, keeps windows from activating while the pop-up is up
// and tells the focused handler that a pop-up opened (247) and whether it
// closed without a choice (248). CListEditor is the list dropped down under a
// choice field; CComboListEditor the list that stays open under a combo box.
#pragma once

#include <cstdint>

#include "framework/windows/listpane.h"

class CBox;
class CComboBoxField;
class CCommandHandler;

// Commands of the pop-ups.
enum : long {
    kCmdPopUpOpened = 247,
    kCmdPopUpCancelled = 248,
    kCmdPopUpChosen = 251,
    kCmdPopUpDiscard = 255,
};

// Milliseconds after the set-up before a press that began on the field turns
// into a press in the list.
inline constexpr uint32_t kPopUpPressDelay = 275;

// Set while a pop-down list takes over the mouse from the click that opened it:
// the form's click handling then ends without dragging the field.
extern int gEditorTracking;

class CPopUpContent {
public:
    explicit CPopUpContent(CCommandHandler* notify);
    virtual ~CPopUpContent();

    // Writes the pop-up's value into the source field and marks its form dirty.
    virtual void SetSourceFieldsData() = 0;

    CBox* GetSourceField() const { return mSource; }
    void SetSourceField(CBox* source) { mSource = source; }
    int GetDirectApply() const { return mDirectApply; }
    void SetDirectApply(int on) { mDirectApply = on; }
    CCommandHandler* GetNotifyHandler() const { return mNotify; }
    int IsValidated() const { return mValidated; }

    // Closes every pop-up still open, without a choice, as the form would: for
    // the program's end, when nothing else closes them and their windows would
    // outlive the program's state.
    static void CloseAll();
    static int OpenCount();

protected:
    CBox* mSource = nullptr;
    int mDirectApply = 0;
    CCommandHandler* mNotify = nullptr;
    int mValidated = 0;
};

class CListEditor : public CPopUpContent, public CListPane {
public:
    explicit CListEditor(CCommandHandler* notify);
    ~CListEditor() override;

    // List pane.
    void Click(TQPoint where) override;
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The low 16 bits become the initial and the selected row: 2.
    long SetData(unsigned char* data, long length) override;
    int IsDirty() override;
    void DoubleClick(TQPoint where) override;
    int MouseUp(TQPoint where) override;

    // Pop-up.
    void SetSourceFieldsData() override;
    // Fills the list; nothing here.
    virtual void Populate() {}
    // The user has chosen: the form completes the field.
    virtual void DoValidate();

    // Places the list (attribute 0x80: on the screen, under the point), fills
    // it and selects the source field's value: 0, or the list pane's error.
    int IListEditor(int id, long attributes, TQPoint where, int width, int height, CView* parent,
                    CCommandHandler* boss, CBox* source, int16_t cellWidth, int16_t cellHeight);
    // Hands a button still held from the opening click to the list: waits while
    // it is down until the mouse enters the list.
    void StartTracking();

    int16_t GetInitialRow() const { return mInitialRow; }
    int GetButtonWentDown() const { return mButtonDown; }
    uint32_t GetSetUpTime() const { return mSetUpTime; }

protected:
    int16_t mInitialRow = 0;
    int mButtonDown = 0;
    uint32_t mSetUpTime = 0;
};

class CComboListEditor : public CListEditor {
public:
    explicit CComboListEditor(CComboBoxField* combo);

    void DoKeyDown(char ch, char key) override;
    void LostFocus() override;
    void GotFocus() override;
    void DoValidate() override;

    CComboBoxField* GetCombo() const { return mCombo; }

protected:
    CComboBoxField* mCombo = nullptr;
};
