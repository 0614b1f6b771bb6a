// The colour field.
#include "framework/forms/colourfield.h"

#include <cstring>

#include "foundation/reslookup.h"
#include "framework/forms/colourchooser.h"
#include "framework/forms/numeric_rows.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/fwtypes.h"
#include "framework/windows/pane.h"
#include "platform/winuser.h"

// Shows a colour as a painted swatch and lets the user change it in a pop-up chooser. The colour
// lives in Value in its long form; it is turned into RGB to paint the swatch and to set up the
// chooser, and turned back when the choice is read. CreateChoicesEditor opens the chooser under
// the field, and GetDataFromEditor later takes four bytes from it and stores them through SetLong.
CPropertyRoot* ClassRegCColourField() { return new CColourField; }

namespace {
constexpr int16_t kToolTipList = 1710;
constexpr int16_t kColourToolTipItem = 3;
}  // namespace

CColourField::CColourField() { ChoiceAttrs = kChoiceListOnly; }

const tPropListItem* CColourField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CColourField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CColourField)
        QV_LONG_FIELD_ROWS(CColourField) QV_CHOICE_FIELD_ROWS(CColourField)
        {"FormResID", kPropInt16, QV_PROPERTY_OFFSET(CColourField, FormResID), 0, kBoxPropResID},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CColourField::IsA(int32_t classId) const { return classId == kClassID || CFieldWithChoices::IsA(classId); }

// Names the CLongField version, so an override in CFieldWithChoices would not run from here.
int CColourField::SetLong(int32_t value) { return CLongField::SetLong(value); }

int32_t CColourField::GetToolTip(char* buffer, int32_t size) {
    return CopyListString(kToolTipList, kColourToolTipItem, buffer, size);
}

void CColourField::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id) *id = kChoicePropValue;
    if (kind) *kind = kPropInt32;
}

void CColourField::Draw(int flags) {
    if (flags & kDrawFrame) DrawFrame();
    FillContents();
    // A protected field is painted in the button face colour, so the swatch then tells nothing of
    // Value.
    const TQRGBColour colour = IsProtected() ? TQRGBColour{GetRValue(GetSysColor(COLOR_BTNFACE)),
                                                           GetGValue(GetSysColor(COLOR_BTNFACE)),
                                                           GetBValue(GetSysColor(COLOR_BTNFACE)), 0}
                                             : LongToTQColour(static_cast<uint32_t>(Value));
    const TQRGBColour old = TQRGBForeColour(colour);
    TQPaintRect(&fContents);
    TQRGBForeColour(old);
    if ((flags & kDrawFrame) && (fAttributes & kBoxEditable)) {
        // In the flat look without an icon the button is drawn one pixel shorter at top and
        // bottom. The rectangle is put back afterwards, or repeated draws would keep shrinking it.
        const RECT saved = fDropDown;
        if (!g3DLook && !ChoiceIconID) {
            fDropDown.top += 1;
            fDropDown.bottom -= 1;
        }
        DrawDropDown();
        fDropDown = saved;
    }
    DrawFocus();
}

CEditor* CColourField::CreateChoicesEditor() {
    CPane* pane = GetPane();
    if (pane == nullptr) return nullptr;
    auto* chooser = new CColourChooser(gGrunt);
    if (chooser == nullptr) return nullptr;
    const TQPoint where{fAbsBounds.left, fAbsBounds.bottom};
    if (chooser->IColourChooser(FormResID, LongToTQColour(static_cast<uint32_t>(Value)), where, pane, pane, this) != 0) {
        // A chooser whose set-up failed is not handed to the caller, so it is disposed of here.
        chooser->Dispose();
        return nullptr;
    }
    chooser->Click(TQPoint{6, 6});
    return chooser;
}

int32_t CColourField::GetDataFromEditor(CEditor* editor) {
    if (editor == nullptr) return -1;
    TQRGBColour colour{0, 0, 0, 0};
    // Unless exactly four bytes arrive, the call returns -1 with Value and fOpenEditor as they
    // were.
    if (editor->GetData(reinterpret_cast<unsigned char*>(&colour), 4) != 4) return -1;
    fOpenEditor = kNoEditor;
    SetLong(static_cast<int32_t>(TQColourToLong(colour)));
    return 0;
}
