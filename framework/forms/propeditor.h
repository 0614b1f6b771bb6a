// The property editor dialog: a form dialog that edits the properties of one
// property object. Each editable field of its form is tied to one property of
// the object, optionally to a bit field inside a 32-bit property; the dialog
// fills the fields from the object, writes them back on Apply or OK, and can
// reset the form to the template's defaults.
//
// A field names its property by the box's related-property value (property 81,
// 32-bit): bits 16-31 the property id, bits 8-15 the bit count and bits 0-7 the
// bit shift of a bit field. Without it the field is tied to the property named
// by its field id and sub-index. The id used with the object is the field id
// in the low 16 bits and the sub-index in the high 16 bits.
#pragma once

#include <cstdint>

#include "framework/forms/formdialog.h"

class CPropertyRoot;

// The box property that ties a field to a property of the edited object.
inline constexpr int32_t kBoxPropRelatedProperty = 81;
// No bit field: count and shift.
inline constexpr int kNoBitField = -1;

class CPropEditDlg : public CFormDialog {
public:
    CPropEditDlg() = default;
    // Forgets itself as the newest preference dialog.
    ~CPropEditDlg() override;

    // Keeps the object and form, opens the dialog and fills it.
    int IPropEditDlg(CPropertyRoot* object, int16_t formId, CForm* form);

    void SetObjectToEdit(CPropertyRoot* object) { mObject = object; }
    CPropertyRoot* GetObjectToEdit() const { return mObject; }

    // Fills the form from the object.
    void Populate();
    // Stores every field that takes part into the object, then tells the
    // object its properties are complete.
    void Apply();
    // Reloads the form from its template: the fields show the template's values.
    void Restore();
    // Sets the text of field 1006 to the printing caption and remembers the
    // view and command to notify on OK.
    void OpenedForPrinting(CView* view, long command);

    // The property a box is tied to. Answers 1 when the box names one, 0 when
    // its related-property value is refused (a bit count of 0 with a shift, or
    // a shift of 32 or more): such a box is tied to nothing. A count of 32 or
    // more means the whole word (no bit field).
    static int GetRelatedPropertyFromBox(CBox* box, int32_t* id, int32_t* subIndex, int32_t* bitCount,
                                         int32_t* bitShift);
    static void UpdateObjectFromBox(CBox* box, CPropertyRoot* object);
    // (value >> shift) & (2^count - 1); a count of 32 or more is the whole
    // word shifted; a count of 0 or below, or a shift outside 0-31, gives 0.
    static int32_t GetBitFieldFromLong(int32_t value, int32_t shift, int32_t count);
    // The value with `count` bits at `shift` replaced by the low bits of the
    // field; an unusable count or shift leaves the value unchanged.
    static int32_t SetBitFieldInLong(int32_t value, int32_t field, int32_t shift, int32_t count);
    // Whether the box is edited by the dialog: editable or administrator-only
    // boxes, never tab groups.
    static int TakesPart(CBox* box);

    long DoCommand(long cmd) override;
    void UpdateMenus() override;

protected:
    CPropertyRoot* mObject = nullptr;
    int16_t mResourceID = 0;
    CView* mNotifyView = nullptr;
    long mNotifyCommand = 0;
};
