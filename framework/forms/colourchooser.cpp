// The colour chooser pop-up.
#include "framework/forms/colourchooser.h"

#include <cstring>

#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/forms/field.h"
#include "framework/graphics/frames.h"
#include "framework/windows/app.h"
#include "framework/windows/fwtypes.h"
#include "framework/windows/win.h"
#include "platform/winuser.h"

// Runs a pop-up form of colour swatches. IColourChooser loads, fills and shows the form; a colour
// is then picked by mouse in Click, by Return in DoKeyDown or through the system picker in
// DoCommand. All three paths store the result in mColour and set the dirty flag, then tell the
// parent by command, except that DoCommand may write straight to the source field.
// SetSourceFieldsData carries mColour back to that field. CustomColour is static, so a colour
// picked in one chooser is offered by the next.
uint32_t CColourChooser::CustomColour = 0;

namespace {
constexpr TQOSType kChooserQVftType = FourCC('Q', 'V', 'f', 't');
}  // namespace

namespace {

constexpr char kChooserReturn = 13;
constexpr char kChooserEscape = 27;

// Goes by attributes, not by id: a framed, visible box that is no group. While the custom swatch
// is hidden it can therefore be neither hit nor chosen.
bool IsSwatch(CBox* box, void*) {
    return box != nullptr && !box->IsAGroup() && (box->GetAttrs() & kFieldFramedEntry) != 0 &&
           (box->GetAttrs() & kBoxHidden) == 0;
}

// Draws at once, because Click calls this from a loop that holds control until the button is
// released.
void Mark(CBox* box, int selected) {
    if (box == nullptr) return;
    const uint32_t attrs = box->GetAttrs();
    box->SetAttrs(selected ? (attrs | kBoxSelected) : (attrs & ~static_cast<uint32_t>(kBoxSelected)));
    box->DrawImmediate(kDrawAll);
}

}  // namespace

// Only the top left corner comes from SmartPlaceDialog; right and bottom are rebuilt from the size
// asked for. With a placed left of 300, an origin x of 20 and a width of 100, the result runs from
// 320 to 420. Without a parent the point is taken as screen coordinates.
void PlacePopUpForm(CView* parent, TQPoint where, int width, int height, RECT* out) {
    TQPoint screen = where;
    if (parent) parent->LocalToGlobal(&screen);
    RECT placed;
    SmartPlaceDialog(&placed, screen, width, height, nullptr);
    // A pop-up window's rect is given in screen coordinates moved by the
    // parent's pane origin, which the window layer takes off again.
    TQPoint origin{0, 0};
    if (parent && parent->IsA(CWin::kClassID)) static_cast<CWin*>(parent)->GetPaneOrigin(&origin);
    *out = RECT{placed.left + origin.x, placed.top + origin.y, placed.left + origin.x + width,
                placed.top + origin.y + height};
}

int CColourChooser::IColourChooser(int16_t formId, TQRGBColour colour, TQPoint where, CView* parent,
                                   CCommandHandler* boss, CBox* source) {
    SetSourceField(source);
    tFormInfo info{};
    // formId itself is replaced on fallback, so the size read here and the template loaded below
    // belong together.
    if (CForm::GetFormInfoRec(kChooserQVftType, formId, &info) != 0) {
        formId = kColourChooserFormID;
        if (CForm::GetFormInfoRec(kChooserQVftType, formId, &info) != 0) return -1;
    }
    RECT r;
    PlacePopUpForm(parent, where, info.bounds.right - info.bounds.left, info.bounds.bottom - info.bounds.top, &r);
    const int err = IGetForm(kColourChooserFormID, kPopUpFormFlags, &r, parent, boss, kChooserQVftType, formId,
                             nullptr, 0);
    if (err != 0) return err;
    // The pop-up is a window of its own, shown without being activated.
    Show();
    SetData(reinterpret_cast<unsigned char*>(&colour), 4);
    // Zero means that no custom colour is stored. Otherwise the extra swatch is shown and selected
    // whatever colour was passed in.
    if (CustomColour != 0) {
        if (CBox* custom = GetBoxPtr(kCustomSwatchID)) {
            ShowHideField(kCustomSwatchID, 1);
            custom->SetProperty(kBoxPropBackClr, &CustomColour, 4, kPropInt32);
            ChangeFocus(custom, 7);
            custom->SetAttrs(custom->GetAttrs() | kBoxSelected);
        }
    }
    if (GetWindHnd()) UpdateWindow(GetWindHnd());
    return 0;
}

// Exactly four bytes are exchanged, here and in SetData; any other length or a null pointer copies
// nothing and returns 0.
long CColourChooser::GetData(unsigned char* buffer, long length) {
    if (buffer == nullptr || length != 4) return 0;
    std::memcpy(buffer, &mColour, 4);
    return 4;
}

long CColourChooser::SetData(unsigned char* data, long length) {
    if (data == nullptr || length != 4) return 0;
    std::memcpy(&mColour, data, 4);
    return 4;
}

void CColourChooser::PostToParent(long command) {
    if (gApp != nullptr && GetParent() != nullptr) gApp->PostCommandToView(GetParent(), command, 0);
}

CBox* CColourChooser::SwatchAt(TQPoint where) const {
    CBox* hit = HitChild(where, IsSwatch, nullptr);
    return IsSwatch(hit, nullptr) ? hit : nullptr;  // the root answers when no swatch is hit
}

void CColourChooser::Click(TQPoint where) {
    if (mDialogOpen) {
        TQBeep();
        return;
    }
    CBox* swatch = SwatchAt(where);
    // Hits outside the swatches, such as on the button, are left to the form.
    if (swatch == nullptr) {
        CForm::Click(where);
        return;
    }
    if (!TQButton()) return;
    // The marked swatch follows the mouse until the button is released.
    CBox* marked = nullptr;
    CBox* under = swatch;
    Prepare();
    Mark(under, 1);
    marked = under;
    const HWND hwnd = GetWindHnd();
    while (TQButton()) {
        if (hwnd != nullptr && WindowObject(hwnd) != this) {
            UnPrepare();
            return;
        }
        TQPoint now{};
        GetMousePos(&now);
        under = SwatchAt(now);
        // Redraws only when the swatch changes. Pressing on 1003 and releasing on 1005 unmarks the
        // first, marks the second and takes the colour of 1005.
        if (under != marked) {
            if (marked) Mark(marked, 0);
            if (under) Mark(under, 1);
            marked = under;
        }
    }
    UnPrepare();
    // Released off the swatches: mColour stays as it was and no command is posted.
    if (under == nullptr) return;
    mColour = LongToTQColour(static_cast<uint32_t>(under->GetBackColour()));
    SetDirtyFlag(1);
    PostToParent(kCmdPopUpChosen);
}

void CColourChooser::DoKeyDown(char ch, char key) {
    if (ch == kChooserReturn || (ch == 0 && key == kChooserReturn)) {
        CBox* chosen = nullptr;
        // Relies on the swatch ids being consecutive, 1000 to 1016; the lowest selected one wins.
        // With none selected, Return discards like Escape.
        for (int16_t id = kFirstSwatchID; id <= kCustomSwatchID && chosen == nullptr; ++id) {
            CBox* box = GetBoxPtr(id);
            if (box && IsSwatch(box, nullptr) && box->GetSelect()) chosen = box;
        }
        if (chosen != nullptr) {
            mColour = LongToTQColour(static_cast<uint32_t>(chosen->GetBackColour()));
            SetDirtyFlag(1);
            PostToParent(kCmdPopUpChosen);
        } else {
            PostToParent(kCmdPopUpDiscard);
        }
        return;
    }
    if (ch == kChooserEscape || (ch == 0 && key == kChooserEscape)) {
        PostToParent(kCmdPopUpDiscard);
        return;
    }
    CForm::DoKeyDown(ch, key);
}

void CColourChooser::LostFocus() {
    // The system picker takes the focus while it is open, and without this test that would discard
    // the pop-up.
    if (!mDialogOpen) PostToParent(kCmdPopUpDiscard);
    CForm::LostFocus();
}

void CColourChooser::UpdateMenus() {
    if (gMenuBar) gMenuBar->EnableCmd(kCmdOtherColour);
    CForm::UpdateMenus();
}

void CColourChooser::SetCustomColour(TQRGBColour colour) {
    const uint32_t value = TQColourToLong(colour);
    for (int16_t id = kFirstSwatchID; id <= kLastStandardSwatchID; ++id) {
        CBox* box = GetBoxPtr(id);
        // A colour that a standard swatch already shows leaves the earlier custom colour in place.
        if (box && static_cast<uint32_t>(box->GetBackColour()) == value) return;
    }
    CustomColour = value;
}

long CColourChooser::DoCommand(long command) {
    if (command != kCmdOtherColour) return CForm::DoCommand(command);
    // Must be set before the picker opens and cleared after it on both outcomes, since Click and
    // LostFocus test it.
    mDialogOpen = 1;
    TQRGBColour colour = mColour;
    if (TQColourPicker(&colour)) {
        mColour = colour;
        SetCustomColour(colour);
        SetDirtyFlag(1);
        CBox* source = GetSourceField();
        // With direct apply the source field gets the colour and is validated here, and no command
        // is posted to the parent.
        if (GetDirectApply() && source != nullptr) {
            source->SetLong(static_cast<int32_t>(TQColourToLong(colour)));
            if (CForm* form = source->GetForm()) form->ForceValidate(source);
        } else {
            PostToParent(kCmdPopUpChosen);
        }
    }
    mDialogOpen = 0;
    return 0;
}

// Marks the source's form dirty but, unlike the direct path in DoCommand, does not force
// validation.
void CColourChooser::SetSourceFieldsData() {
    CBox* source = GetSourceField();
    if (source == nullptr) return;
    source->SetLong(static_cast<int32_t>(TQColourToLong(mColour)));
    if (CForm* form = source->GetForm()) form->SetDirtyFlag(1);
}
