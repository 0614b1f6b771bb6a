// Customising toolbars. While the customise dialog exists the toolbars are in
// customise mode: every button shows enabled and a press on a button drags it
// instead of running it. The palette of the dialog lists the buttons of one
// toolbar category; the categories are the program's toolbar templates
// 11000 to 11199.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "framework/forms/formdialog.h"

class ToolBarForm;
class TBCustomizeForm;

// The customise dialog: a modeless dialog of form 154 that holds the category
// choice, the palettes and the description of the command under the mouse. At
// most one exists; while it does the toolbars are in customise mode.
class TBCustomizeDlg : public CFormDialog {
public:
    static constexpr int16_t kFormID = 154;

    TBCustomizeDlg() = default;
    ~TBCustomizeDlg() override;

    // Command 670: brings the open dialog to the front, else makes one. 0, or
    // the error that kept the dialog from opening.
    static int GlobCmd();
    // Customise mode on, the form of template 154 with its categories and
    // palettes, then the window is shown: 0 or an error.
    int InitTBDlg();

    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    // The description box shows the text (empty for none).
    void SetHelpText(const unsigned char* text, TQPoint* where) override;
    // The description box shows the help of the command, after the prefix.
    void SetHelpText(long cmd, TQPoint* where, const unsigned char* prefix) override;
    void WindowCreated() override;

    TBCustomizeForm* GetCustomizeForm() const;

    // Set while the dialog exists.
    static int gToolBarEdit;
    // The open dialog, or null.
    static TBCustomizeDlg* gTBDlg;

private:
    // Set while the form dialog is being initialised: the window is shown only
    // once its palettes are in place.
    bool mOpening = false;
};

// Whether the toolbars are being customised.
inline bool TBCustomizing() { return TBCustomizeDlg::gToolBarEdit != 0; }

// The dialog's form: the category choice (box 1000), the button palette in
// group 1002 and the spacer palette in box 1004.
class TBCustomizeForm : public CForm {
public:
    static constexpr int16_t kCategoryBox = 1000;
    static constexpr int16_t kButtonsBox = 1002;
    static constexpr int16_t kDescriptionBox = 1003;
    static constexpr int16_t kSpacerBox = 1004;
    static constexpr long kFirstCategory = 11000;
    static constexpr long kLastCategory = 11199;
    static constexpr long kSpacerTemplate = 11098;
    static constexpr int kMaxCategories = 100;
    static constexpr int kSpacerPaletteID = 10000;
    static constexpr int kButtonPaletteID = 10001;

    TBCustomizeForm() = default;
    ~TBCustomizeForm() override;

    // Fills the category list and builds both palettes. Takes the exclusion
    // block (a count and that many template ids; freed here), or null.
    void InitTBForm(int32_t* exclusions);
    // The category list text ("title=id;" for each), from every toolbar
    // template of the resource chain except the excluded ones.
    static std::string EnumQVtb(const int32_t* exclusions);
    // Builds the button palette of the current category in the rect (or where
    // the old palette was).
    void DisplayButtons(RECT* rect);
    int Validate(CBox* box) override;
    void UpdateMenus() override;

    ToolBarForm* GetButtonPalette() const { return mButtons; }
    ToolBarForm* GetSpacerPalette() const { return mSpacer; }

    // The category shown; -1 until the first dialog chooses one. It keeps its
    // value between openings of the dialog.
    static long Category;

private:
    ToolBarForm* LoadPalette(int viewID, long templateID, RECT* rect, int textShown);

    ToolBarForm* mButtons = nullptr;
    ToolBarForm* mSpacer = nullptr;
};
