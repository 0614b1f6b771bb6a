// Radio buttons and radio groups. A radio button is a captioned circular mark
// that is on or off; turning one on turns off the other radio buttons of its
// group. The radio group is the titled frame that holds them and answers for
// them as one field whose value is the Value of the button that is on.
#pragma once

#include <cstdint>

#include "framework/forms/checkbox.h"
#include "framework/forms/group.h"

// The Value of a radio button that has none yet.
inline constexpr int32_t kRadioValueUnset = -32123;
// The program's radio marks: off, off pressed, on, on pressed; flat, then 3-D.
inline constexpr int16_t kRadioMarkFlat = 15060;
inline constexpr int16_t kRadioMark3D = 15064;
// The size of the standard radio mark.
inline constexpr int kRadioMarkSize = 12;
// Property id of the radio group's title.
inline constexpr int32_t kRadioGroupPropTitle = 9;

class CRadioButton : public CStringField {
public:
    static constexpr int32_t kClassID = 68;

    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    int GetLong(int32_t* value) override;
    int SetLong(int32_t value) override;
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    int GetOptimalSize(RECT* rect, int extraWidth, int extraHeight) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    void DoKeyDown(int16_t character, int16_t key) override;
    int StartEditor(int16_t, int16_t) override { return 0; }
    CEditor* CreateEditor() override { return nullptr; }
    void UpdateMenus() override;
    void DrawButton(int pressed) override;
    void CalcAreas() override;
    void DrawFocus() override;
    void EraseFocus() override {}

    // Turns the other radio buttons of the owner group off and this one on, then
    // the form validates. Nothing without an owner group.
    void SetButton();

    int16_t GetState() const { return State; }
    int32_t GetValue() const { return Value; }
    void SetValue(int32_t value) { Value = value; }
    int16_t GetResourceID() const { return ResourceID; }
    const RECT& GetMarkRect() const { return fMarkRect; }

private:
    // Sets the state and draws the mark at once.
    void SetStateNow(int16_t state);
    // Draws the mark into the current drawing target.
    void DrawMark(int pressed);

    int16_t State = 0;
    int16_t ResourceID = 0;
    int32_t Value = kRadioValueUnset;

    RECT fMarkRect{};
};

class CRadioGroup : public CGroup {
public:
    static constexpr int32_t kClassID = 67;

    ~CRadioGroup() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The Value of the last radio button that is on: 1; 0 when none is on.
    int GetLong(int32_t* value) override;
    // Turns on the radio buttons of that value and off the others; 1.
    int SetLong(int32_t value) override;
    // The title.
    int32_t SetText(const void* bytes, int32_t length) override;
    int32_t GetText(void* buffer, int32_t size) override;
    int32_t HowMuchText() override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    void CalcAreas() override;
    // A complete radio button whose Value is unset or taken gets the largest
    // Value of the group plus 1.
    void InsertChild(CBox* box, int32_t index, int grow) override;
    // Radio groups never open space for inserted rows.
    void InsertSpace(int32_t, int32_t, int32_t, int32_t) override {}

    int GetTitleHeight() const { return fTitleHeight; }

private:
    TQHandle h = 0;
    int fTitleHeight = -1;
};

CPropertyRoot* ClassRegCRadioButton();
CPropertyRoot* ClassRegCRadioGroup();
