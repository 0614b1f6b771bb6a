// Radio buttons and radio groups.
#include "framework/forms/radio.h"

#include <algorithm>
#include <cstring>

#include "foundation/menubar.h"
#include "framework/forms/button.h"
#include "framework/forms/form.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/pane.h"

// Keeps the on/off state of radio buttons and lets their group answer for them as one number. A
// click or a space reaches SetButton, which clears the owner group's buttons, turns this one on
// through SetStateNow and then tells the pane. SetLong sends no such command: on a button it
// changes that button alone, on a group it compares each button's Value with the wanted one. The
// group can tell buttons apart only by Value, so PropertiesAllIn fills in a missing one and
// InsertChild renumbers clashes. Marks are drawn in the rectangle that CalcAreas sets, so it must
// run before drawing.
CPropertyRoot* ClassRegCRadioButton() { return new CRadioButton; }
CPropertyRoot* ClassRegCRadioGroup() { return new CRadioGroup; }

namespace {

// Null and boxes of other classes give null, so the loops below can run over groups that also hold
// captions or edit fields.
CRadioButton* AsRadio(CBox* box) {
    return box != nullptr && box->IsA(CRadioButton::kClassID) ? static_cast<CRadioButton*>(box) : nullptr;
}

// The pane box at the root of the box's tree, or null.
CPaneBox* RootOf(CBox* box) {
    while (box != nullptr && box->GetOwner() != nullptr) box = box->GetOwner();
    // A tree that is not yet attached to a pane ends in some other box; the class test keeps that
    // box from being cast to a pane box.
    return box != nullptr && box->IsA(CPaneBox::kClassID) ? static_cast<CPaneBox*>(box) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// CRadioButton
// ---------------------------------------------------------------------------
const tPropListItem* CRadioButton::GetPropertyTablePtr() const {
    // The old-state id has no row here because it has no field of its own; SetProperty turns it
    // into State. The row with a null name ends the table.
    static const tPropListItem table[] = {
        {"CRadioButton", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CRadioButton)
        {"h", kPropText, QV_PROPERTY_OFFSET(CRadioButton, h), 0, kFieldPropData},
        {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(CRadioButton, MaxChars), 0, kFieldPropMaxChars},
        {"State", kPropInt16, QV_PROPERTY_OFFSET(CRadioButton, State), 0, kCheckPropState},
        {"ResourceID", kPropInt16, QV_PROPERTY_OFFSET(CRadioButton, ResourceID), 0, kCheckPropResourceID},
        {"Value", kPropInt32, QV_PROPERTY_OFFSET(CRadioButton, Value), 0, kRadioPropValue},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CRadioButton::IsA(int32_t classId) const { return classId == kClassID || CStringField::IsA(classId); }

// Handles the old-state id by reducing a 16-bit or 32-bit number to 0 or 1, so 5 is stored as 1.
// Null data, a short buffer or another kind leaves State as it was. Nothing is redrawn.
int32_t CRadioButton::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    if (id != kCheckPropOldState) return CStringField::SetProperty(id, data, length, kind);
    if (data == nullptr) return 0;
    if (kind == kPropInt16 && length >= 2) {
        int16_t v = 0;
        std::memcpy(&v, data, 2);
        State = v != 0 ? 1 : 0;
    } else if ((kind == kPropInt32 || kind == kPropLong) && length >= 4) {
        int32_t v = 0;
        std::memcpy(&v, data, 4);
        State = v != 0 ? 1 : 0;
    }
    return 0;
}

int32_t CRadioButton::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CStringField::PropertiesAllIn(parent, reason);
    // The button may not be linked to its owner yet, in which case its own root is not a pane box
    // and the search starts again from the parent. With no root at all the version counts as 0, so
    // a button with field id 1005 gets Value 1005. Later versions start at 0, and InsertChild
    // separates equal Values.
    if (Value == kRadioValueUnset) {
        CPaneBox* root = RootOf(this);
        if (root == nullptr && parent != nullptr && CPropertyRoot::IsInstanceOf(parent, CBox::kClassID))
            root = RootOf(static_cast<CBox*>(parent));
        // Templates written before buttons had values name them by field id.
        const int16_t version = root != nullptr ? root->GetFormVersion() : 0;
        Value = version <= 0 ? fID : 0;
    }
    return result;
}

int CRadioButton::GetLong(int32_t* value) {
    if (value != nullptr) *value = State;
    return 1;
}

// Changes this button alone and leaves its neighbours as they are; SetButton is the way to switch
// within a group.
int CRadioButton::SetLong(int32_t value) {
    if (value != State) SetStateNow(static_cast<int16_t>(value));
    return 1;
}

void CRadioButton::SetExtraData(int16_t kind, const void* bytes, int32_t length) {
    // As a check box: kind 85 is the caption.
    if (kind == kExtraCheckCaption) SetText(bytes, length);
    else CBox::SetExtraData(kind, bytes, length);
}

int CRadioButton::GetOptimalSize(RECT* rect, int extraWidth, int extraHeight) {
    return MarkedFieldOptimalSize(this, ResourceID != 0 ? ResourceID : kRadioMarkFlat, rect, extraWidth, extraHeight);
}

void CRadioButton::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id != nullptr) *id = kCheckPropState;
    if (kind != nullptr) *kind = kPropInt32;
}

void CRadioButton::CalcAreas() {
    // The base call comes first because the caption's left edge is moved from where the base
    // leaves it.
    CStringField::CalcAreas();
    const RECT A = fAbsBounds;
    int mw = kRadioMarkSize, mh = kRadioMarkSize;
    RECT icon{0, 0, 0, 0};
    // The first icon of a custom set gives the size for all of its states, so the icons of one set
    // should be equally large.
    if (ResourceID != 0 && TQGetResourceIconRect(&icon, ResourceID)) {
        mw = icon.right - icon.left;
        mh = icon.bottom - icon.top;
    }
    fContents.left += mw + kCheckCaptionGap;
    fMarkRect.left = A.left;
    fMarkRect.right = A.left + mw;
    // In 64 bits: a template may place the box anywhere in the 32-bit plane.
    fMarkRect.top = static_cast<LONG>((int64_t{A.top} + A.bottom - mh + 3) / 2 - 1);
    fMarkRect.bottom = fMarkRect.top + mh;
}

void CRadioButton::Draw(int flags) {
    DrawMarkedFieldCaption(this, flags);
    DrawMark(0);
}

void CRadioButton::DrawButton(int pressed) {
    CPane* pane = GetPane();
    if (pane == nullptr) return;
    pane->Prepare();
    DrawMark(pressed);
    pane->UnPrepare();
}

void CRadioButton::DrawMark(int pressed) {
    if (MeOrAnyParentHidden()) return;
    // Each set has its icons in the order off, off pressed, on, on pressed. On and pressed gives
    // offset 3, so the 3-D standard mark is 15067. A custom set holds its 3-D icons 4 above the
    // flat ones: 200 becomes 207.
    const int offset = 2 * (State != 0 ? 1 : 0) + (pressed != 0 ? 1 : 0);
    int id;
    if (ResourceID != 0) id = ResourceID + (g3DLook ? 4 : 0) + offset;
    else id = (g3DLook ? kRadioMark3D : kRadioMarkFlat) + offset;
    TQDrawIcon(&fMarkRect, static_cast<int16_t>(id), kDrawTransparent);
}

void CRadioButton::DrawFocus() {
    if (!IsFocusShown()) return;
    RECT focus;
    // Without a caption rectangle the focus goes inside the mark, 2 pixels in on each side, which
    // leaves 8 by 8 of the standard mark.
    if (!CaptionFocusRect(this, &focus)) {
        TQSetStdColourBack(kStdColourWindowText, 0);
        focus = fMarkRect;
        GrowRect(&focus, -2);
    }
    TQPaintFocusRect(&focus);
}

void CRadioButton::Click(TQPoint) {
    // Tracking comes before the state test, so a button that is already on still follows the mouse
    // but sends no command.
    if (IsEditable() && TrackButton() && State == 0) SetButton();
}

void CRadioButton::DoKeyDown(int16_t character, int16_t) {
    if (IsEditable() && character == ' ') SetButton();
}

void CRadioButton::UpdateMenus() { UpdateMarkedFieldMenus(this); }

// Draws directly instead of invalidating, so the change shows before the next command runs.
// Without a pane the state is stored and nothing is drawn.
void CRadioButton::SetStateNow(int16_t state) {
    State = state;
    CPane* pane = GetPane();
    if (pane == nullptr) return;
    pane->Prepare();
    DrawMark(0);
    pane->UnPrepare();
}

void CRadioButton::SetButton() {
    CGroup* group = GetOwner();
    if (group == nullptr) return;
    // Looks at direct children only; buttons in a nested group keep their state. This button is in
    // the loop too, so if it was on it goes off and then on again.
    for (int32_t i = 0; i < group->GetNumChildren(); ++i) {
        CRadioButton* other = AsRadio(group->GetNthChild(i));
        if (other != nullptr && other->State != 0) other->SetStateNow(0);
    }
    SetStateNow(1);
    // Sent last, so that whoever handles the command finds the group in its final state.
    if (CPane* pane = GetPane()) pane->DoCommand(kCmdFieldComplete);
}

// ---------------------------------------------------------------------------
// CRadioGroup
// ---------------------------------------------------------------------------
CRadioGroup::~CRadioGroup() {
    if (h != 0) TQDispose(&h);
}

const tPropListItem* CRadioGroup::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CRadioGroup", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CRadioGroup)
        {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(CRadioGroup, fChildType), 0, kPropChildType},
        {"h", kPropText, QV_PROPERTY_OFFSET(CRadioGroup, h), 0, kRadioGroupPropTitle},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CRadioGroup::IsA(int32_t classId) const { return classId == kClassID || CGroup::IsA(classId); }

int CRadioGroup::GetLong(int32_t* value) {
    // Runs from the end, so the last button wins if several are on. When none is on the caller's
    // value is left untouched.
    for (int32_t i = fCount - 1; i >= 0; --i) {
        CRadioButton* radio = AsRadio(fChildren[i]);
        if (radio != nullptr && radio->GetState() != 0) {
            if (value != nullptr) *value = radio->GetValue();
            return 1;
        }
    }
    return 0;
}

int CRadioGroup::SetLong(int32_t value) {
    for (int32_t i = 0; i < fCount; ++i)
        if (CRadioButton* radio = AsRadio(fChildren[i])) {
            // Buttons that share the Value all go on, and a Value nobody has turns the whole group
            // off. Buttons already in the wanted state are skipped to avoid needless drawing.
            const int16_t want = radio->GetValue() == value ? 1 : 0;
            if (radio->GetState() != want) radio->SetLong(want);
        }
    Inval(kDrawAll);
    return 1;
}

int32_t CRadioGroup::SetText(const void* bytes, int32_t length) {
    // Null bytes are accepted with length 0, which empties the title. The result is then 0, the
    // same as for a failure.
    if (length < 0 || (length > 0 && bytes == nullptr)) return 0;
    if (h == 0) h = TQNewHandle(0);
    if (h == 0 || TQPtrToXHandle(bytes, h, static_cast<uint32_t>(length)) != 0) return 0;
    Inval(kDrawAll);
    return length;
}

int32_t CRadioGroup::GetText(void* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0 || h == 0) return 0;
    uint32_t n = std::min<uint32_t>(TQGetHandleSize(h), static_cast<uint32_t>(size));
    TQHandleToPtr(h, buffer, &n);
    return static_cast<int32_t>(n);
}

int32_t CRadioGroup::HowMuchText() { return h != 0 ? static_cast<int32_t>(TQGetHandleSize(h)) : 0; }

void CRadioGroup::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id != nullptr) *id = kCheckPropOldState;
    if (kind != nullptr) *kind = kPropInt32;
}

void CRadioGroup::CalcAreas() {
    CGroup::CalcAreas();
    GrowRect(&fContents, -2);
}

void CRadioGroup::InsertChild(CBox* box, int32_t index, int grow) {
    CRadioButton* radio = AsRadio(box);
    // Runs before the base insertion, so the scan meets the earlier children. In a group with
    // Values 0, 1 and 4 a second 1 becomes 5; an unset button in an empty group gets 0, because
    // largest starts at -1.
    if (radio != nullptr && radio->AllIn()) {
        const int32_t value = radio->GetValue();
        bool unique = value != kRadioValueUnset;
        int32_t largest = -1;
        for (int32_t i = 0; i < fCount; ++i)
            if (CRadioButton* other = AsRadio(fChildren[i])) {
                if (other == radio) continue;
                largest = std::max(largest, other->GetValue());
                if (other->GetValue() == value) unique = false;
            }
        if (!unique) radio->SetValue(largest + 1);
    }
    CGroup::InsertChild(box, index, grow);
}

void CRadioGroup::Draw(int flags) {
    // The title height needs the font, so it is measured at the first draw, -1 meaning not
    // measured yet. The contents move down by half of it once; doing so at each draw would make
    // them creep.
    if (fTitleHeight < 0) {
        SetFont();
        fTitleHeight = gFUFontInfo.ascent + gFUFontInfo.descent;
        fContents.top += fTitleHeight / 2;
    }
    if (flags == kDrawFocus) return;
    const RECT b = fAbsBounds;
    const int H = fTitleHeight;
    // The frame's top edge runs through the middle of the title. With top 100 and height 16, the
    // strip from 100 to 108 is plain background and the frame starts at 108.
    const RECT strip{b.left, b.top, b.right, b.top + H / 2};
    DrawFramedBox(&strip, kFrameFillOnly, 0, g3DLook, 0);
    const RECT rest{b.left, b.top + H / 2, b.right, b.bottom};
    DrawFramedBox(&rest, kFrameEtched, 0, g3DLook, (flags & kDrawContents) == 0);
    if ((flags & kDrawContents) != 0 && (fAttributes & kBoxOwnColours) != 0) {
        RECT inside = rest;
        GrowRect(&inside, -2);
        // The fill covers the inside of the frame, and the previous colour is put back so that the
        // title and children do not inherit it.
        const TQRGBColour old = TQRGBForeColour(LongToTQColour(fBackColour));
        TQPaintRect(&inside);
        TQRGBForeColour(old);
    }
    char text[256];
    const int32_t n = std::clamp<int32_t>(GetText(text, 255), 0, 255);
    if (n > 0) {
        SetFont();
        const int width = TQTextWidth(text, n);
        RECT title{b.left + 5, b.top, b.left + 5 + width + 5, b.top + H};
        // Keeps 5 pixels of frame visible at the right corner. With left 0, right 72 and a text 60
        // wide, the title would end at 70 and is cut to 67.
        if (b.left + 5 + width + 10 > b.right) title.right = b.right - 5;
        DrawFramedBox(&title, kFrameFillOnly, 0, g3DLook, 0);
        RECT at = title;
        at.left += 1;
        DrawStringInBox(&at, text, n);
    }
    // Children come last, since the background fill above would cover them.
    if ((flags & kDrawContents) != 0) DrawChildren();
}
