// Push buttons of forms and toolbars.
//
// CButton is a string field whose text is its caption, with an optional colour
// icon beside or above the caption. Pressing it (mouse, Return or space) runs its
// action: post its command with the field id, open help, or have the form
// validate with the button as the trigger; with auto-repeat set it fires again
// and again, faster and faster, while it is held. The subclasses change only the
// action: URLButton opens its URL with the desktop's handler, OpenFormButton and
// CDuplicationButton post their command with a form id or a duplication-group
// id, and CDynamicTBButton is a toolbar button made at run time.
// CToolbarSpacer is the separator between the buttons of a toolbar.
//
// A form built from a server template ('QVuf') may give a button any command;
// such a button never posts a command that acts on the whole program (quit,
// preferences, connections, toolbars of every window): see
// IsApplicationCommand.
#pragma once

#include <cstdint>

#include "framework/forms/fieldtext.h"

// Property ids of buttons.
enum : int32_t {
    kButtonPropResourceID = 12,
    kButtonPropHelpID = 90,
    kButtonPropAutoRepeat = 100,
    kButtonPropDefaultBtn = 101,
    kButtonPropBtnTextPosition = 106,
    kButtonPropCanDisplayText = 107,
    kURLButtonPropURL = 43,
    kOpenFormButtonPropFormID = 87,
    kDuplicationButtonPropGroupID = 94,
    kSpacerPropStyle = 48,
};

// Extra data kinds a button reads: its command and its icon.
enum : int16_t { kExtraButtonCommand = 84, kExtraButtonIcon = 99 };

// Attribute bits of buttons beyond those of the box.
enum : uint32_t {
    kButtonDown = 0x20000000,      // shown pressed (a marked toolbar command)
    kButtonIconOnly = 0x40000000,  // the caption is neither measured nor drawn
};

// Commands of buttons.
enum : long {
    kCmdButtonHelp = 278,       // opens help at the button's HelpID
    kCmdOpenNewForm = 277,      // OpenFormButton's default
    kCmdURLButton = 605,        // URLButton's default
};

// The longest tooltip a button keeps (characters, without the terminator).
inline constexpr int kButtonToolTipMax = 49;
// Gaps between the firings of a held auto-repeat button, in ticks.
inline constexpr long kAutoRepeatFirstGap = 30;
inline constexpr long kAutoRepeatStep = 4;
inline constexpr long kAutoRepeatShortestGap = 4;
// Space between a button's icon and its caption.
inline constexpr int kButtonIconGap = 3;
// How long Return or space shows a button pressed, in ticks.
inline constexpr long kButtonKeyPressTicks = 10;

// Whether a command acts on the whole program rather than on the form or its
// window; a button of a server template is not allowed to post one.
bool IsApplicationCommand(long command);

// Where a button's icon and caption go inside its content rectangle, for an
// icon of iw x ih, a caption of tw x th and the caption placement (0 side by
// side, otherwise the icon above the caption). An empty result is all zeros.
void GetTextAndIconPlacement(const RECT& content, int iw, int ih, int tw, int th, int textPosition, RECT* icon,
                             RECT* caption);
// The standard face of a button: 3-D or flat, pressed or not, framed as the
// default button under attribute 0x8000.
void DrawButtonBackground(int down, const RECT* rect, uint32_t attributes);
// Clips a rectangle to another.
void EnsureInsideRect(RECT* rect, const RECT* inside);
// Grows a rectangle by n pixels on every side (shrinks it for a negative n).
inline void GrowRect(RECT* r, int n) {
    r->left -= n;
    r->top -= n;
    r->right += n;
    r->bottom += n;
}

class CButton : public CStringField {
public:
    static constexpr int32_t kClassID = 35;

    CButton();

    // CPropertyRoot
    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t SaveProperties(CPropertyStream* stream) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // CBox
    int32_t IBox(uint32_t attributes, int16_t fieldId, const RECT* bounds) override;
    // Sets the icon to the low 16 bits; redraws when it changed; 1.
    int SetLong(int32_t value) override;
    int32_t GetToolTip(char* buffer, int32_t size) override;
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    int GetOptimalSize(RECT* rect, int extraWidth, int extraHeight) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    void DoKeyDown(int16_t character, int16_t key) override;
    int StartEditor(int16_t, int16_t) override { return 0; }
    CEditor* CreateEditor() override { return nullptr; }
    void UpdateCursor(TQPoint where) override;
    void ButtonStillDown(int inside) override;
    void DrawButton(int pressed) override;
    // A button's content is its whole bounds.
    void CalcAreas() override { CBox::CalcAreas(); }

    // Copies at most 49 characters of the text as the tooltip.
    void SetToolTip(const char* text);

    int16_t GetResourceID() const { return ResourceID; }
    int32_t GetHelpID() const { return HelpID; }
    int16_t GetAutoRepeat() const { return AutoRepeat; }
    int16_t GetDefaultBtn() const { return DefaultBtn; }
    int16_t GetBtnTextPosition() const { return BtnTextPosition; }
    void SetBtnTextPosition(int16_t position) { BtnTextPosition = position; }
    int16_t GetCanDisplayText() const { return CanDisplayText; }
    const char* GetOwnToolTip() const { return fToolTip; }
    bool MissingIconAsked() const { return fMissingIconAsked; }
    // The gap before the next auto-repeat firing and when it is due (ticks).
    long GetRepeatInterval() const { return fRepeatInterval; }
    long GetNextFiring() const { return fNextFiring; }

    // The icon and caption rectangles the button draws in now.
    void GetPlacement(RECT* icon, RECT* caption);

protected:
    // The action of a press.
    virtual void DoButton();
    // Posts a command with an argument, unless the button belongs to a server
    // template and the command acts on the whole program: 1 when posted.
    int PostButtonCommand(long command, long argument);
    // Runs the command at once (auto-repeat) under the same rule.
    int RunButtonCommand(long command);
    // Sizes of the icon and of the caption.
    void GetTextAndIconRect(int* iw, int* ih, int* tw, int* th);
    // Draws the button into the current drawing target.
    void DrawButtonHere(int pressed);

    // Declared properties, after the string field's.
    int16_t ResourceID = 0;
    int32_t HelpID = 0;
    int16_t AutoRepeat = 0;
    int16_t DefaultBtn = 0;
    int16_t BtnTextPosition = 1;
    int16_t CanDisplayText = 0;

    char fToolTip[kButtonToolTipMax + 1] = {};
    bool fMissingIconAsked = false;
    long fRepeatInterval = kAutoRepeatFirstGap;
    long fNextFiring = 0;
};

class URLButton : public CButton {
public:
    static constexpr int32_t kClassID = 44;

    URLButton();
    ~URLButton() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The box's: the caption is always written.
    int32_t SaveProperties(CPropertyStream* stream) override;
    // The URL, so that the user sees where a press goes before pressing.
    int32_t GetToolTip(char* buffer, int32_t size) override;
    // Copies at most size bytes of the URL (no terminator); the count.
    int32_t GetHelpText(char* buffer, int32_t size) override;

    // The URL and its length.
    int32_t GetURL(char* buffer, int32_t size) const;
    int32_t SetURL(const char* text, int32_t length);

protected:
    // Opens the URL (1 to 255 bytes) with the desktop's handler.
    void DoButton() override;

    TQHandle hURL = 0;
};

class OpenFormButton : public CButton {
public:
    static constexpr int32_t kClassID = 46;

    OpenFormButton();
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t GetFormID() const { return FormID; }

protected:
    // Posts the command with the form id.
    void DoButton() override;

    int32_t FormID = 0;
};

class CDuplicationButton : public CButton {
public:
    static constexpr int32_t kClassID = 96;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t GetDuplicationGroupID() const { return DuplicationGroupID; }

protected:
    // Posts the command with the duplication group's id.
    void DoButton() override;

    int32_t DuplicationGroupID = 0;
};

class CDynamicTBButton : public CButton {
public:
    static constexpr int32_t kClassID = 98;

    CDynamicTBButton();
    // A toolbar button with an icon and a command; the flag has no effect.
    CDynamicTBButton(int16_t iconID, long command, int flag);
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
};

// The spacer's styles: a vertical separator line, or a horizontal one.
enum tSpacerStyle : int16_t { kSpacerVertical = 0, kSpacerHorizontal = 1 };

class CToolbarSpacer : public CField {
public:
    static constexpr int32_t kClassID = 90;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void CalcAreas() override { CBox::CalcAreas(); }
    void Draw(int flags) override;
    void SetStyle(tSpacerStyle style) { SpacerStyle = style; }
    int16_t GetStyle() const { return SpacerStyle; }

protected:
    int16_t SpacerStyle = kSpacerVertical;
};

CPropertyRoot* ClassRegCButton();
CPropertyRoot* ClassRegURLButton();
CPropertyRoot* ClassRegOpenFormButton();
CPropertyRoot* ClassRegCDuplicationButton();
CPropertyRoot* ClassRegCDynamicTBButton();
CPropertyRoot* ClassRegCToolbarSpacer();
