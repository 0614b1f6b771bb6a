// Choice fields whose text is the value: the user types any text or picks one
// of the choices and the field keeps the text. CComboBoxField shows its choices
// in the pop-down (combo type 2) or in a list that stays open under its text
// line (combo type 1); CListBoxField is the always-open list alone;
// CSizeSelector is the font-size box of the toolbars, whose editor sends the
// typed size to the focused view as a font-size command.
#pragma once

#include <cstdint>

#include "framework/forms/choice.h"
#include "framework/windows/textedit.h"

class CComboListEditor;

// Property id and values of the combo type.
inline constexpr int32_t kComboPropType = 73;
enum : int16_t { kComboAlwaysOpen = 1, kComboPopDown = 2 };
// Where the always-open list lies inside the field's absolute bounds: 10 pixels
// in on the left, 2 on the right, below the text line when it has one (19
// pixels when made, 18 when the field is moved).
inline constexpr int kComboListLeftInset = 10;
inline constexpr int kComboListRightInset = 2;
inline constexpr int kComboListTopWhenMade = 19;
inline constexpr int kComboListTopWhenMoved = 18;
// The always-open list's attributes.
inline constexpr long kComboListAttributes = 0x30;
// The view id of the size editor.
inline constexpr int kSizeEditorViewID = 32001;
// The narrowest pop-down of the size selector.
inline constexpr int kSizeSelectorMinWidth = 40;
// String list of tooltips; item 2 is "Font Size".
inline constexpr int16_t kToolTipStringList = 1710;

class CComboBoxField : public CEnum {
public:
    static constexpr int32_t kClassID = 61;

    CComboBoxField();
    ~CComboBoxField() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    void SetBounds(const RECT* bounds) override;
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    int DoKeyDownExtra(int16_t character, int16_t key) override;
    CEditor* CreateEditor() override;

    // Makes the always-open list, below the text line when withTextLine is set;
    // null when it cannot be made.
    CComboListEditor* MakeTheEditor(int withTextLine);
    // Fills the list with the labels of the choices and selects the text's row.
    void SetDropDownData(CComboListEditor* list);
    // A row was chosen in the always-open list: its text becomes the field's.
    void SetDataFromList(const void* bytes, int32_t length);
    // Leaves the list for the next field.
    void NextPrevFocus();

    int16_t GetComboType() const { return ComboType; }
    // Set while the always-open list is being made: it does not take the focus.
    int IsMakingList() const { return fMakingList; }
    CComboListEditor* GetList() const { return fList; }

protected:
    void DeleteList();

    int16_t ComboType = kComboPopDown;
    CComboListEditor* fList = nullptr;
    int fListLook = 0;  // the 3-D look when the list was made
    int fMakingList = 0;
};

class CListBoxField : public CComboBoxField {
public:
    static constexpr int32_t kClassID = 84;

    CListBoxField();

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The box's only: the list is not moved.
    void SetBounds(const RECT* bounds) override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    CEditor* CreateEditor() override { return nullptr; }
};

class CSizeSelector : public CComboBoxField {
public:
    static constexpr int32_t kClassID = 87;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t GetToolTip(char* buffer, int32_t size) override;
    int32_t GetDataFromEditor(CEditor* editor) override;
    CEditor* CreateEditPane() override;
    int GetMinDropDownWidth() override { return kSizeSelectorMinWidth; }
};

// The size selector's editor: a number pane that, when left, sends the typed
// size to the view that had the focus when it opened.
class CSizeEditor : public CEditPane {
public:
    CSizeEditor() = default;

    void UpdateMenus() override;
    void DoKeyDown(char ch, char key) override;
    void LostFocus() override;

    int ISizeEditor(int id, CView* notify, long attributes, RECT* rect, CView* parent, CCommandHandler* boss,
                    int fit);
    // The number typed: the decimal digits of the text, 0 when there are none.
    long GetNum();
    CView* GetNotifyView() const { return mNotify; }

protected:
    CView* mNotify = nullptr;
};

CPropertyRoot* ClassRegCComboBoxField();
CPropertyRoot* ClassRegCListBoxField();
CPropertyRoot* ClassRegCSizeSelector();
