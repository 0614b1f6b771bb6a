// The font picker: a combo box field whose choices are the names of the fonts
// the program knows. On a toolbar its edit pane sends the typed font straight to
// the document view that had the focus, as a font command (4000 + font id).
#pragma once

#include <cstdint>

#include "framework/forms/combo.h"
#include "framework/windows/textedit.h"

// The narrowest list of fonts.
inline constexpr int kFontPickerMinWidth = 150;

class CFontPicker : public CComboBoxField {
public:
    static constexpr int32_t kClassID = 81;

    ~CFontPicker() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    int32_t IBox(uint32_t attributes, int16_t fieldId, const RECT* bounds) override;
    int32_t GetToolTip(char* buffer, int32_t size) override;
    int ValueToStr(unsigned char* text) override;
    // The list, made from the system font table when first asked for: a form
    // holding a picker (the preferences' form, read at start-up) does not make
    // the table enumerate every installed family until the list is used.
    TQHandle GetEnumHandle() override;
    int HasChoices() override;
    CEditor* CreateEditPane() override;
    int GetMinDropDownWidth() override { return kFontPickerMinWidth; }
    void GetListSize(RECT* out) override;

    // Rebuilds the list from the system font table.
    void SetFonts();
    // Puts the text in front of the list: 0 when memory runs out.
    int AddExtraFonts(const char* text, int32_t length);

protected:
    // Makes the list pending: SetFonts runs when the list is first asked for.
    void FontsWhenNeeded();

    TQHandle fFonts = 0;
    bool fFontsPending = false;
};

// The edit pane of a font picker on a toolbar.
class FontEditPane : public CEditPane {
public:
    int IFontEditPane(int id, CView* target, long attributes, RECT* rect, CView* parent, CCommandHandler* boss,
                      int fit);
    void UpdateMenus() override;
    void DoKeyDown(char ch, char key) override;
    void LostFocus() override;

    CView* GetTarget() const { return mTarget; }

protected:
    CView* mTarget = nullptr;
};

CPropertyRoot* ClassRegCFontPicker();
