// The colour chooser: the pop-up a colour field opens. A small form of sixteen
// colour swatches with a button that opens the system colour dialog; the last
// custom colour picked there is remembered for the rest of the run and offered
// as an extra swatch.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "framework/forms/popup.h"
#include "framework/graphics/drawing.h"

// The chooser's template ('QVft') and its fields.
inline constexpr int16_t kColourChooserFormID = 153;
enum : int16_t {
    kFirstSwatchID = 1000,
    kLastStandardSwatchID = 1015,
    kCustomSwatchID = 1016,
    kOtherColourButtonID = 1020,
};
// Pop-up forms are loaded with these pane flags.
inline constexpr uint16_t kPopUpFormFlags = 0x400;

// Places a pop-up form of the size under the point (in the parent's
// coordinates) and kept on the screen: the rect to create its window with.
void PlacePopUpForm(CView* parent, TQPoint where, int width, int height, RECT* out);

class CColourChooser : public CPopUpContent, public CForm {
public:
    explicit CColourChooser(CCommandHandler* notify) : CPopUpContent(notify) {}

    // Loads the template (153 when the one asked for is missing) under the point
    // and shows the colour: 0, or the form's error.
    int IColourChooser(int16_t formId, TQRGBColour colour, TQPoint where, CView* parent, CCommandHandler* boss,
                       CBox* source);

    long GetData(unsigned char* buffer, long length) override;
    long SetData(unsigned char* data, long length) override;
    void Click(TQPoint where) override;
    long DoCommand(long command) override;
    void DoKeyDown(char ch, char key) override;
    void LostFocus() override;
    void UpdateMenus() override;
    void SetSourceFieldsData() override;

    TQRGBColour GetColour() const { return mColour; }
    int IsDialogOpen() const { return mDialogOpen; }

    // The last custom colour (long form, 0 = none), shared by every chooser.
    static uint32_t CustomColour;

protected:
    // Remembers the colour unless it is one of the sixteen swatches.
    void SetCustomColour(TQRGBColour colour);
    // The swatch under the point, or null.
    CBox* SwatchAt(TQPoint where) const;
    void PostToParent(long command);

    TQRGBColour mColour{0, 0, 0, 0};
    int mDialogOpen = 0;
};
