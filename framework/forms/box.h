// The box: the element every form is built of. A box has a field id by which
// its form finds it, bounds relative to its owner, an attribute word, a command
// number, font and colours, a tab position and a list of extra data blocks.
// Groups and the field classes derive from it.
#pragma once

#include <cstdint>

#include "foundation/handles.h"
#include "foundation/property.h"
#include "foundation/resfile.h"
#include "framework/graphics/drawing.h"
#include "platform/wintypes.h"

class CEditor;
class CForm;
class CGroup;
class CPane;
class CPaneBox;
class CTextOutStream;

// Attribute bits the framework interprets.
enum : uint32_t {
    kBoxTextStyle = 0x7F,
    kBoxUnderline = 0x04,
    kBoxProtected = 0x80,
    kBoxHidden = 0x100,
    kBoxSelectable = 0x200,
    kBoxRepeatedRow = 0x400,
    kBoxEditable = 0x800,
    kBoxDoubleClickCommand = 0x1000,
    kBoxSelected = 0x2000,
    kBoxDoesNotPush = 0x4000,
    kBoxDefaultButton = 0x8000,
    kBoxGreyed = 0x10000,
    kBoxOwnColours = 0x20000,
    kBoxMultiLine = 0x40000,
    kBoxRightAligned = 0x80000,
    kBoxCentredMultiLine = 0x100000,
    kBoxPassword = 0x200000,
    kBoxCentred = 0x800000,
    kBoxTextAtBottom = 0x2000000,
    kBoxAdminOnly = 0x4000000,
    kBoxTransparent = 0x8000000,
    kBoxTextAtTop = 0x10000000,
    kBoxMarked = 0x80000000,
};

// Property ids of boxes as they travel in templates.
enum : int32_t {
    kBoxPropID = 1,
    kBoxPropBounds = 2,
    kBoxPropAttrs = 3,
    kBoxPropResID = 12,
    kBoxPropCmd = 14,
    kBoxPropFont = 15,
    kBoxPropFontSize = 16,
    kBoxPropMultiplier = 20,
    kBoxPropMin = 21,
    kBoxPropMax = 22,
    kBoxPropIncrement = 23,
    kBoxPropHelpText = 30,
    kBoxPropForeClr = 40,
    kBoxPropBackClr = 41,
    kBoxPropTabPos = 102,
};

// Kinds of extra data blocks.
enum tExtraDataKind : int16_t {
    kExtraChoiceText = 80,
    kExtraChoiceData = 81,
    kExtraNumericRange = 83,
    kExtraLong = 84,
    kExtraText = 85,
};

// A block of extra data attached to a box; the box owns the chain.
class CExtraData : public CRoot {
public:
    CExtraData* fNext = nullptr;
    int16_t fKind = kExtraChoiceText;
};

// Extra data holding a copy of the caller's bytes.
class COtherExtraData : public CExtraData {
public:
    ~COtherExtraData() override;
    TQHandle fData = 0;

    uint32_t Size() const { return fData != 0 ? TQGetHandleSize(fData) : 0; }
};

// Draw flags of boxes: contents, frame, focus; 7 = all.
enum : int { kDrawContents = 1, kDrawFrame = 2, kDrawFocus = 4, kDrawAll = 7 };

// Command 251: the field is complete; the form validates the focused field.
inline constexpr long kCmdFieldComplete = 251;

// What a form tells its owner about a focus change, click or key.
struct tFormActionInfo {
    int16_t action;
    int16_t x, y;        // the last click
    int16_t character;   // the last character
    int16_t key;         // the last key
    int16_t modifiers;   // 1 = Shift, 2 = Ctrl
    int32_t ticks;       // the event's time
};

// The action info of the current event: its modifiers and time with the
// given action, last click and last key.
tFormActionInfo MakeFormActionInfo(int16_t action, TQPoint where, int16_t character, int16_t key);

// State bits of a box.
enum : uint16_t { kBoxStateFocusShown = 0x1, kBoxStateOnToolbar = 0x4 };

class CBox : public CPropertyRoot {
public:
    static constexpr int32_t kClassID = 10;

    CBox();
    ~CBox() override;

    // CPropertyRoot
    int32_t SaveProperties(CPropertyStream* stream) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    virtual int32_t IBox(uint32_t attributes, int16_t fieldId, const RECT* bounds);
    virtual void SetAttrs(uint32_t attributes);
    virtual void SetBounds(const RECT* bounds);
    virtual CGroup* GetOwner() const { return fOwner; }
    virtual void SetOwner(CGroup* owner);
    virtual int GetLong(int32_t* value) { return 0; }
    virtual int SetLong(int32_t value) { return 0; }
    virtual int32_t SetText(const void* bytes, int32_t length) { return 0; }
    virtual int32_t GetText(void* buffer, int32_t size) { return 0; }
    virtual int32_t HowMuchText() { return 0; }
    virtual int32_t SetBinary(const void* bytes, int32_t length) { return 0; }
    virtual int32_t GetBinary(void* buffer, int32_t size) { return 0; }
    virtual int32_t HowMuchBinary() { return 0; }
    virtual void SetExtraData(int16_t kind, const void* bytes, int32_t length);
    virtual CExtraData* GetExtraData(int16_t kind) const;
    virtual int IsAGroup() const { return 0; }
    virtual int IsEditable() const;
    virtual int IsProtected() const;
    virtual void SetSelect(int select);
    virtual int GetSelect() const { return (fAttributes & kBoxSelected) != 0; }
    virtual void SetEditable(int editable);
    virtual int ShowHide(int show);
    virtual CPane* GetPane() const;
    virtual void Inval(int flags);
    virtual int ChanceToMove(int32_t x, int32_t dx, int32_t y, int32_t dy);
    virtual void CalcAreas();
    virtual int32_t GetToolTip(char* buffer, int32_t size);
    virtual int32_t GetHelpText(char* buffer, int32_t size) { return GetText(buffer, size); }
    virtual void OwnerAboutToBeShownHidden(int show) {}
    virtual int GetOptimalSize(RECT* rect, int32_t a, int32_t b) { return 0; }
    virtual void GetPrimaryProperty(int32_t* propertyId, int32_t* kind) {
        if (propertyId != nullptr) *propertyId = 0;
        if (kind != nullptr) *kind = 0;
    }
    virtual void Draw(int flags) {}
    virtual void Click(TQPoint where);
    virtual void ChildClick(CBox* child) {}
    virtual int ClickWithEditor(CForm* form, CEditor* editor, TQPoint where) { return 0; }
    virtual int DblClick(TQPoint where) { return 0; }
    virtual void DoKeyDown(int16_t character, int16_t key);
    virtual int DoKeyDownExtra(int16_t character, int16_t key) { return 0; }
    // Builds the action info and calls the form's FormActionHook.
    virtual void CallActionHook(int16_t action, TQPoint where, int16_t character, int16_t key, CForm* form);
    // 1 when the box may open an editor for this key.
    virtual int StartEditor(int16_t character, int16_t key) { return 1; }
    virtual CEditor* CreateEditor() { return nullptr; }
    // Takes the data of its editor: 0, or -1 when there is nothing to take.
    virtual int32_t GetDataFromEditor(CEditor* editor) { return -1; }
    virtual void UpdateCursor(TQPoint where);
    virtual long DoCommand(long command) { return 0; }
    virtual void UpdateMenus() {}
    // Follows the mouse while its button is down, showing the box pressed
    // while the mouse is inside: 1 when released inside.
    virtual int TrackButton();
    virtual void ButtonStillDown(int inside) {}
    virtual void DrawButton(int pressed);
    virtual int SaveToStream(CTextOutStream* stream);
    virtual void DrawFocus();
    virtual void EraseFocus();

    uint32_t GetAttrs() const { return fAttributes; }
    int16_t GetID() const { return fID; }
    void SetID(int16_t id) { fID = id; }
    const RECT& GetBounds() const { return fBounds; }
    const RECT& GetFullBounds() const { return fAbsBounds; }
    const RECT& GetContentsRect() const { return fContents; }
    int32_t GetCommand() const { return fCommand; }
    int16_t GetTabPos() const { return fTabPos; }
    void SetTabPos(int16_t position) { fTabPos = position; }
    COLORREF GetForeColour() const { return fForeColour; }
    COLORREF GetBackColour() const { return fBackColour; }
    int16_t GetFontID() const { return fFont; }
    // The font and size the box draws with, resolved up the owner chain.
    void GetFontAndSize(int16_t* font, int16_t* size, int wantFont, int wantSize) const;
    void CalcAbsBounds(RECT* out) const;
    int MeOrAnyParentHidden() const;
    bool Initialised() const { return fInitialised; }
    uint16_t GetState() const { return fState; }
    void SetOnToolbar(int on) { fState = on ? (fState | kBoxStateOnToolbar) : (fState & ~kBoxStateOnToolbar); }
    // The form that shows the box (null when its pane is no form) and its root.
    CForm* GetForm() const;
    CPaneBox* GetPaneBox() const;
    // Selects the box's font, size and style into the drawing layer and loads
    // gFUFontInfo with its metrics.
    void SetFont();
    void DrawStringInBox(const RECT* rect, const char* bytes, int32_t length);
    void FillContents();
    void DrawFrame(const RECT* rect = nullptr);
    void DrawImmediate(int flags);
    void ShowFocus(int show, int atOnce);
    // The largest point size at which the text (the box's own, up to 255
    // bytes, when null) fits the contents rectangle, less one; -1 for no text.
    int16_t GetLargestFontSize(const char* text, int32_t length);
    void SetLargestFontSize(const char* text, int32_t length) { fFontSize = GetLargestFontSize(text, length); }
    int IsFocusShown() const { return (fState & kBoxStateFocusShown) != 0; }
    // Adjusts the bounds of a box from a template laid out for older field metrics.
    void FixUp();

protected:
    // Declared properties, in table order.
    int16_t fID = 0;
    RECT fBounds{};
    uint32_t fAttributes = 0;
    int32_t fCommand = 0;
    int16_t fFont = 0;
    int16_t fFontSize = 0;
    COLORREF fForeColour = 0;
    COLORREF fBackColour = 0;
    int16_t fTabPos = 0;

    CExtraData* fExtra = nullptr;
    CGroup* fOwner = nullptr;
    RECT fContents{};
    RECT fAbsBounds{};
    uint16_t fState = 0;
    bool fInitialised = false;
};

CPropertyRoot* ClassRegCBox();

// Metrics of the font a box selected last (SetFont).
extern TQFontInfo gFUFontInfo;

// A coordinate computed in 64 bits and held well inside the range of a RECT
// field. Bounds come from templates, so sums of them must not overflow; the
// margin keeps the insets, widths and centres that drawing code takes of a
// clamped rectangle inside 32 bits too. No real form comes near the limit.
inline constexpr int64_t kCoordLimit = int64_t{1} << 29;
inline LONG ClampCoord(int64_t value) {
    return static_cast<LONG>(value < -kCoordLimit ? -kCoordLimit : value > kCoordLimit ? kCoordLimit : value);
}

// The property rows of a box, for the tables of its subclasses.
#define QV_BOX_PROPERTY_ROWS(Class)                                                       \
    {"ID", kPropInt16, QV_PROPERTY_OFFSET(Class, fID), 0, kBoxPropID},                    \
    {"Bounds", kPropRect, QV_PROPERTY_OFFSET(Class, fBounds), 0, kBoxPropBounds},         \
    {"Attrs", kPropInt32, QV_PROPERTY_OFFSET(Class, fAttributes), 0, kBoxPropAttrs},      \
    {"Cmd", kPropInt32, QV_PROPERTY_OFFSET(Class, fCommand), 0, kBoxPropCmd},             \
    {"Font", kPropInt16, QV_PROPERTY_OFFSET(Class, fFont), 0, kBoxPropFont},              \
    {"FontSize", kPropInt16, QV_PROPERTY_OFFSET(Class, fFontSize), 0, kBoxPropFontSize},  \
    {"ForeClr", kPropInt32, QV_PROPERTY_OFFSET(Class, fForeColour), 0, kBoxPropForeClr},  \
    {"BackClr", kPropInt32, QV_PROPERTY_OFFSET(Class, fBackColour), 0, kBoxPropBackClr},  \
    {"TabPos", kPropInt16, QV_PROPERTY_OFFSET(Class, fTabPos), 0, kBoxPropTabPos},
