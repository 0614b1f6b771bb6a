// The text fields: the string field edited in place with a text edit pane, the
// text drawn flush right, the titled frame and the path picker (a text field
// with a "..." button that picks a file).
#pragma once

#include <cstdint>

#include "framework/forms/field.h"

class CEditPane;

// Extra data kind that sets a string field's text.
inline constexpr int16_t kExtraStringText = 100;
// The width of the path picker's button.
inline constexpr int kPathPickerButtonWidth = 15;
// The string list of the path picker's dialog prompt ("Browse").
inline constexpr int16_t kPathPickerPromptList = 445;

class CStringField : public CVariableDataField {
public:
    static constexpr int32_t kClassID = 17;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    // The frame (flag 2), the filled content, the text and the focus ring.
    void Draw(int flags) override;
    // Draws the whole text in the rectangle.
    void DrawStringHandle(const RECT* rect);

    // The size of the text (at most 255 bytes) in the field's font, wrapped to
    // the content width when multi-line, plus the extra; the empty rectangle for
    // no text. Always true.
    virtual int GetOptimalSize(RECT* r, int extraWidth, int extraHeight);
    // The in-place edit pane, placed at the editor rectangle; null when it
    // cannot be made.
    virtual CEditor* CreateEditor();
    // Takes the editor's text: 0, or 6001 when there is no memory for it.
    virtual int32_t GetDataFromEditor(CEditor* editor);

    int32_t GetMaxChars() const { return MaxChars; }
    void SetMaxChars(int32_t max) { MaxChars = max; }

protected:
    int32_t MaxChars = 0;
};

class CFloatRightString : public CStringField {
public:
    static constexpr int32_t kClassID = 18;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The text ends at the content's right edge, in the font current when
    // drawing starts, and may run past the left edge.
    void Draw(int flags) override;
};

class CTitledBox : public CVariableDataField {
public:
    static constexpr int32_t kClassID = 19;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // A titled box is never edited: protected, not editable, not framed.
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    // The box's areas: no inset.
    void CalcAreas() override { CBox::CalcAreas(); }
    // An etched frame with the title in a gap at its top left.
    void Draw(int flags) override;
};

class CPathPicker : public CStringField {
public:
    static constexpr int32_t kClassID = 62;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    // The content loses the button: its last 15 pixels.
    void CalcAreas() override;
    // The text field, then the "..." button.
    void Draw(int flags) override;
    // Records the point only.
    virtual void Click(TQPoint where);
    // A click on the text (or none yet) opens the text editor; a click on the
    // button shows the open dialog and puts the chosen path in the text.
    CEditor* CreateEditor() override;

    const RECT& GetButtonRect() const { return fButton; }
    TQPoint GetLastClick() const { return fLastClick; }

private:
    TQPoint fLastClick{0, 0};
    RECT fButton{0, 0, 0, 0};
};

CPropertyRoot* ClassRegCStringField();
CPropertyRoot* ClassRegCFloatRightString();
CPropertyRoot* ClassRegCTitledBox();
CPropertyRoot* ClassRegCPathPicker();
