// Check boxes: a captioned box that cycles through two or more states (clear,
// marked and, with three states, mixed) when clicked or when space is typed on
// it. The marks are colour icons of the program's own resources, so that a
// template looks the same everywhere; a template may bring its own icons.
#pragma once

#include <cstdint>

#include "framework/forms/fieldtext.h"

// Property ids of check boxes and radio buttons.
enum : int32_t {
    kCheckPropOldState = 11,   // an older id of the state
    kCheckPropResourceID = 12,
    kCheckPropNumberOfStates = 22,
    kCheckPropState = 85,
    kRadioPropValue = 81,
};

// Extra data kind that sets a check box's or radio button's caption.
inline constexpr int16_t kExtraCheckCaption = 85;

// The program's mark icons: the check mark of state s, pressed p, is
// 14999 + 2 s + p; 15000 is also the size of every standard check mark.
inline constexpr int16_t kCheckMarkIconBase = 14999;
inline constexpr int16_t kCheckMarkSizeIcon = 15000;
// A template's own check-box icons are 20 further on in the 3-D look.
inline constexpr int16_t kCheckOwnIcon3DOffset = 20;
// The standard box is at most this high.
inline constexpr int kCheckBoxMaxSize = 15;
// Space between the mark and the caption.
inline constexpr int kCheckCaptionGap = 3;
// The cursor over an editable check box or radio button.
inline constexpr int kCheckCursor = 133;

// What check boxes and radio buttons share: a caption beside a mark.
// The optimal size: the caption's and the mark icon's side by side; 0 when
// either size is not known.
int MarkedFieldOptimalSize(CStringField* field, int16_t markIcon, RECT* rect, int extraWidth, int extraHeight);
// Draws the caption as a string field does, without the editable look unless
// the field is also framed as an entry (attribute 0x8000).
void DrawMarkedFieldCaption(CStringField* field, int flags);
// The focus frame around a caption: the content rectangle, its right edge
// pulled in to the caption's end; false when the caption is empty.
bool CaptionFocusRect(CStringField* field, RECT* out);
// Enables Copy, then the field's own menu items.
void UpdateMarkedFieldMenus(CStringField* field);

class CCheckBox : public CStringField {
public:
    static constexpr int32_t kClassID = 27;

    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // The state; 1.
    int GetLong(int32_t* value) override;
    // 0 when unchanged; else the state is set and the box redrawn: 1.
    int SetLong(int32_t value) override;
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    int GetOptimalSize(RECT* rect, int extraWidth, int extraHeight) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    void DoKeyDown(int16_t character, int16_t key) override;
    int StartEditor(int16_t, int16_t) override { return 0; }
    CEditor* CreateEditor() override { return nullptr; }
    void UpdateCursor(TQPoint where) override;
    void UpdateMenus() override;
    void DrawButton(int pressed) override;
    // "[ ] ", "[x] ", "[-] " or "[?] " by the state, then the caption.
    int SaveToStream(CTextOutStream* stream) override;
    void CalcAreas() override;
    void DrawFocus() override;

    int16_t GetState() const { return State; }
    int16_t GetNumberOfStates() const { return NumberOfStates; }
    int16_t GetResourceID() const { return ResourceID; }
    const RECT& GetBoxRect() const { return fBoxRect; }
    const RECT& GetMarkRect() const { return fMarkRect; }

private:
    // The next state, drawn at once; the form then validates and is dirty.
    void Toggle();
    // Draws the box and the mark into the current drawing target.
    void DrawMark(int pressed);

    int16_t State = 0;
    int16_t ResourceID = 0;
    int16_t NumberOfStates = 2;

    RECT fBoxRect{};
    RECT fMarkRect{};
};

CPropertyRoot* ClassRegCCheckBox();
