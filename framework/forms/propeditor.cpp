/*
 * Ties the boxes of a form to the properties of an object and carries values both ways. Populate
 * fills the boxes from the object, and Apply writes them back and then tells the object once that
 * an edit is complete. GetRelatedPropertyFromBox decides for both directions which property, or
 * which bits of one, a box stands for. IPropEditDlg must run first, since it supplies the object
 * and opens the form on which the rest works. The dialog commands then drive Apply and Restore.
 */
#include "framework/forms/propeditor.h"

#include <cstring>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/property.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"

namespace {

constexpr TQOSType kFormTemplateType = FourCC('Q', 'V', 'f', 't');
constexpr uint16_t kFormPaneFlags = 0x7000;
constexpr int32_t kMainTabGroupClassID = 63;
constexpr int32_t kTabGroupClassID = 66;
// The caption field of print set-up forms and its text (list 137, item 13).
constexpr int16_t kPrintCaptionField = 1006;
constexpr int16_t kPrintCaptionList = 137;
constexpr int16_t kPrintCaptionItem = 13;
// The longest text stored from a field.
constexpr int32_t kMaxStoredText = 1023;
// Reason of PropertiesAllIn: an edit was applied to the whole object.
constexpr int32_t kAllInEdited = 2;

bool IsTabGroup(CBox* box) { return box->IsA(kMainTabGroupClassID) || box->IsA(kTabGroupClassID); }

bool HasBitField(int32_t count, int32_t shift) { return count != kNoBitField || shift != kNoBitField; }

// Packs both numbers into one property id, the sub-index in the high half: id 5 with sub-index 2
// gives 0x20005. PopulateOne takes it apart again.
int32_t ObjectPropertyID(int32_t id, int32_t subIndex) {
    return static_cast<int32_t>((static_cast<uint32_t>(id) & 0xFFFF) | (static_cast<uint32_t>(subIndex) << 16));
}

// Reads a number property of any integer kind as 32 bits: 0 or the object's error.
int32_t ReadLong(CPropertyRoot* object, int32_t propertyId, int32_t* value) {
    int32_t v = 0;
    int32_t length = 4;
    const int32_t result = object->GetProperty(propertyId, &v, &length, kPropInt32);
    // A result of another length counts as 0. On an error the caller's value is untouched, so the
    // return value must be checked first.
    if (result == 0) *value = length == 4 ? v : 0;
    return result;
}

struct tBoxList {
    std::vector<CBox*> boxes;
};

int32_t CollectBox(CBox* box, void* user) {
    static_cast<tBoxList*>(user)->boxes.push_back(box);
    return kForEachGoOn;
}

// Every box of the form, in tree order.
std::vector<CBox*> AllBoxes(CForm* form) {
    // The boxes are gathered before any is used, so callers loop over a fixed list and not over
    // the tree while they change fields. A missing form gives an empty list.
    tBoxList list;
    if (form != nullptr && form->GetPaneBox() != nullptr)
        form->GetPaneBox()->ForEachChild(-1, kForEachAll, CollectBox, &list);
    return list.boxes;
}

}  // namespace

// Value 0xB4 with shift 4 and count 3 gives 0xB after the shift and 3 after the mask. A field out
// of range reads as 0.
int32_t CPropEditDlg::GetBitFieldFromLong(int32_t value, int32_t shift, int32_t count) {
    if (count <= 0 || shift < 0 || shift >= 32) return 0;
    const uint32_t shifted = static_cast<uint32_t>(value) >> shift;
    // Shifting a 32-bit one by 32 or more is undefined in C++, so a full-width mask is written
    // out.
    const uint32_t mask = count >= 32 ? 0xFFFFFFFFu : ((uint32_t{1} << count) - 1);
    return static_cast<int32_t>(shifted & mask);
}

// Replaces only the bits of the field: value 0xFF, field 2, shift 4 and count 3 give mask 0x70 and
// result 0xAF. Field bits beyond the count are cut off so they cannot spill into neighbours, and
// an impossible shift or count returns the value unchanged.
int32_t CPropEditDlg::SetBitFieldInLong(int32_t value, int32_t field, int32_t shift, int32_t count) {
    if (count <= 0 || shift < 0 || shift >= 32) return value;
    const uint32_t width = count >= 32 ? 0xFFFFFFFFu : ((uint32_t{1} << count) - 1);
    const uint32_t mask = width << shift;
    const uint32_t bits = (static_cast<uint32_t>(field) << shift) & mask;
    return static_cast<int32_t>((static_cast<uint32_t>(value) & ~mask) | bits);
}

// Tab groups never carry a value of their own. Of the other boxes, those with at least one of the
// two attributes are filled and applied.
int CPropEditDlg::TakesPart(CBox* box) {
    if (box == nullptr || IsTabGroup(box)) return 0;
    return (box->GetAttrs() & (kBoxEditable | kBoxAdminOnly)) != 0;
}

// The related property packs three numbers: the property id in the high 16 bits, then 8 bits of
// count and 8 of shift. 0x03EE0204 means property 1006, 2 bits from bit 4. A box without one
// stands for the property with its own field id and sub-index. The outputs are reset first, so a
// failure leaves id 0 and no bit field.
int CPropEditDlg::GetRelatedPropertyFromBox(CBox* box, int32_t* id, int32_t* subIndex, int32_t* bitCount,
                                            int32_t* bitShift) {
    *id = 0;
    *subIndex = 0;
    *bitCount = kNoBitField;
    *bitShift = kNoBitField;
    if (box == nullptr) return 0;
    int32_t related = 0;
    int32_t length = 4;
    if (box->GetProperty(kBoxPropRelatedProperty, &related, &length, kPropInt32) == 0 && length == 4) {
        const uint32_t r = static_cast<uint32_t>(related);
        const int32_t count = static_cast<int32_t>((r >> 8) & 0xFF);
        const int32_t shift = static_cast<int32_t>(r & 0xFF);
        *id = static_cast<int32_t>(r >> 16);
        // Neither count nor shift: the whole property. A count of 32 or more
        // from the bottom bit is the whole word too.
        if ((count == 0 && shift == 0) || (count >= 32 && shift == 0)) return 1;
        // A field of no bits, or one that starts past the word, cannot be
        // mapped: the box is tied to nothing rather than to the wrong bits.
        if (count == 0 || shift >= 32) {
            TQprintf("CPropEditForm::GetRelatedPropertyFromBox bad bit field count:%d shift:%d RelatedPropID:%d\n",
                     count, shift, *id);
            *id = 0;
            return 0;
        }
        *bitCount = count;
        *bitShift = shift;
        return 1;
    }
    int16_t fieldId = box->GetID();
    int16_t sub = 0;
    if (CGroup* owner = box->GetOwner()) owner->GetFldIdAndSubFld(box, &fieldId, &sub);
    *id = fieldId;
    *subIndex = sub;
    return 1;
}

void CPropEditDlg::UpdateObjectFromBox(CBox* box, CPropertyRoot* object) {
    if (object == nullptr || box == nullptr || IsTabGroup(box)) return;
    int32_t id = 0, subIndex = 0, count = kNoBitField, shift = kNoBitField;
    GetRelatedPropertyFromBox(box, &id, &subIndex, &count, &shift);
    // Covers a failed mapping as well, because the id is then 0.
    if (id < 1) return;
    const int32_t propertyId = ObjectPropertyID(id, subIndex);

    int32_t size = 0;
    int32_t kind = 0;
    // When the object does not know the property, the box's own primary kind decides between text
    // and number.
    if (object->GetPropertyInfo(propertyId, &size, &kind) != 0) {
        int32_t primaryId = 0;
        box->GetPrimaryProperty(&primaryId, &kind);
    }

    if (kind == kPropText) {
        char text[kMaxStoredText + 1];
        int32_t n = box->GetText(text, kMaxStoredText);
        if (n < 0) n = 0;
        if (n > kMaxStoredText) n = kMaxStoredText;
        object->SetProperty(propertyId, text, n, kPropText);
        return;
    }

    int32_t value = 0;
    if (!box->GetLong(&value)) {
        TQprintf("CPropEditForm::UpdateObjectFromBox Cannot get a long from field RelatedPropID:%d\n", id);
        return;
    }
    // Several boxes can share one property, so the current value is read first and only this box's
    // bits are replaced. If that read fails nothing is written, since the other bits would be
    // lost.
    if (HasBitField(count, shift)) {
        int32_t current = 0;
        const int32_t rc = ReadLong(object, propertyId, &current);
        if (rc != 0) {
            TQprintf("CPropEditForm::UpdateObjectFromBox Cannot get bitfield long RelatedPropID:%d, rc:%d\n", id, rc);
            return;
        }
        value = SetBitFieldInLong(current, value, shift, count);
    }
    const int32_t rc = object->SetProperty(propertyId, &value, 4, kPropInt32);
    if (rc != 0) TQprintf("CPropEditForm::UpdateObjectFromBox Cannot coerce to a long RelatedPropID:%d, rc:%d\n", id, rc);
}

CPropEditDlg::~CPropEditDlg() {
    // Another dialog may have taken over the global pointer, so it is cleared only when it still
    // names this one.
    if (gpPrefDlg == this) gpPrefDlg = nullptr;
}

// The object is set before Populate, which does nothing without it. If the dialog cannot be
// opened, the error is returned and no field is filled.
int CPropEditDlg::IPropEditDlg(CPropertyRoot* object, int16_t formId, CForm* form) {
    mObject = object;
    mResourceID = formId;
    if (form != nullptr) mForm = form;
    if (int e = IFormDialog(formId, 0, 0)) return e;
    Populate();
    return 0;
}

namespace {

struct tPopulate {
    CForm* form;
};

// Called for each property the object enumerates. It finds the box with the same id and sub-index,
// and adds a missing sub-field when the sub-index is 1 or more, so a repeated field grows to match
// the object. What it cannot place is skipped, and it always asks to go on, so one odd property
// does not stop the rest.
int32_t PopulateOne(int32_t propertyId, const void* data, int32_t length, int32_t kind, void* user) {
    CForm* form = static_cast<tPopulate*>(user)->form;
    const int16_t id = static_cast<int16_t>(static_cast<uint32_t>(propertyId) & 0xFFFF);
    const int16_t subIndex = static_cast<int16_t>(static_cast<uint32_t>(propertyId) >> 16);
    CBox* box = form->GetBoxPtr(id, subIndex, 1);
    if (box == nullptr && subIndex >= 1) box = form->InsertSubField(id, subIndex, static_cast<CBox*>(nullptr));
    if (box == nullptr || !CPropEditDlg::TakesPart(box)) return kPropsGoOn;
    if (kind == kPropText) {
        form->SetText(box, data, data != nullptr ? length : 0);
    } else if (data != nullptr && (kind == kPropInt8 || kind == kPropInt16 || kind == kPropInt32 || kind == kPropLong) &&
               (length == 1 || length == 2 || length == 4)) {
        int32_t value = FormLong(data, length);
        int32_t rid = 0, sub = 0, count = kNoBitField, shift = kNoBitField;
        if (!CPropEditDlg::GetRelatedPropertyFromBox(box, &rid, &sub, &count, &shift)) return kPropsGoOn;
        // A box that holds only some bits of the property must show those bits, not the whole
        // number.
        if (HasBitField(count, shift)) value = CPropEditDlg::GetBitFieldFromLong(value, shift, count);
        form->SetLong(box, value);
    } else {
        return kPropsGoOn;
    }
    box->Inval(kDrawAll);
    return kPropsGoOn;
}

}  // namespace

// The open editor is dropped first so that it does not sit over a field being refilled. Two passes
// are needed: a bit field box may have an id different from its property's, so the enumeration,
// which looks boxes up by property id, would miss it.
void CPropEditDlg::Populate() {
    if (mObject == nullptr || mForm == nullptr) return;
    mForm->ChuckEdit();

    // Bit fields first: each takes its bits of the property it names.
    for (CBox* box : AllBoxes(mForm)) {
        if (!TakesPart(box)) continue;
        int32_t id = 0, subIndex = 0, count = kNoBitField, shift = kNoBitField;
        if (!GetRelatedPropertyFromBox(box, &id, &subIndex, &count, &shift)) continue;
        if (!HasBitField(count, shift) || id <= 0) continue;
        const int32_t propertyId = ObjectPropertyID(id, subIndex);
        int32_t size = 0, kind = 0;
        if (mObject->GetPropertyInfo(propertyId, &size, &kind) != 0) continue;
        // Bit fields are filled here only from these integer kinds; a property of another kind
        // leaves the box as it is.
        if (kind != kPropInt16 && kind != kPropInt32 && kind != kPropLong) continue;
        int32_t value = 0;
        if (ReadLong(mObject, propertyId, &value) != 0) continue;
        mForm->SetLong(box, GetBitFieldFromLong(value, shift, count));
        box->Inval(kDrawAll);
    }

    tPopulate p{mForm};
    mObject->EnumProperties(PopulateOne, &p);
    mForm->SelectFirstEditable(1, nullptr);
}

void CPropEditDlg::Apply() {
    if (mObject == nullptr || mForm == nullptr) return;
    for (CBox* box : AllBoxes(mForm))
        if (TakesPart(box)) UpdateObjectFromBox(box, mObject);
    // Sent once, after all boxes are written, so the object can react to the complete set of
    // values and not to a half-applied edit.
    mObject->PropertiesAllIn(nullptr, kAllInEdited);
}

// Loads the form again from its template into the same bounds, parent and boss. The object is
// neither read nor written, so the fields show the template's contents until Apply stores them.
void CPropEditDlg::Restore() {
    if (mForm == nullptr) return;
    RECT bounds;
    mForm->GetExteriorRect(&bounds);
    mForm->ChuckEdit();
    mForm->IGetForm(mForm->GetID(), kFormPaneFlags, &bounds, mForm->GetParent(), mForm->GetBoss(), kFormTemplateType,
                    mFormID, nullptr, 0);
    mForm->SetEditable(1);
    // The reloaded fields differ from what the object holds until they are applied.
    mForm->SetDirtyFlag(1);
    mForm->Inval();
}

// The caption is a counted string, with its length in the first byte. The view and command are
// only kept here; DoCommand posts them when the dialog is accepted with OK.
void CPropEditDlg::OpenedForPrinting(CView* view, long command) {
    unsigned char caption[256] = {0};
    if (mForm != nullptr && TQGetIndString(caption, kPrintCaptionList, kPrintCaptionItem))
        mForm->SetText(kPrintCaptionField, caption + 1, caption[0]);
    mNotifyView = view;
    mNotifyCommand = command;
}

// The values are applied before the base class sees the command, because it may close the dialog
// and its form. OK also posts the stored command, so the view acts later, on an object already
// updated. Any other command goes straight to the base class.
long CPropEditDlg::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdDialogApply:
            Apply();
            return CFormDialog::DoCommand(cmd);
        case kCmdDialogOK:
            Apply();
            if (mNotifyView != nullptr && gApp != nullptr) gApp->PostCommandToView(mNotifyView, mNotifyCommand, 0);
            return CFormDialog::DoCommand(cmd);
        case kCmdDialogReset:
            Restore();
            return CFormDialog::DoCommand(cmd);
        default:
            return CFormDialog::DoCommand(cmd);
    }
}

void CPropEditDlg::UpdateMenus() {
    CFormDialog::UpdateMenus();
    if (gMenuBar == nullptr) return;
    for (long cmd : {1L, 4L, static_cast<long>(kCmdDialogCancel), static_cast<long>(kCmdDialogReset)})
        gMenuBar->EnableCmd(cmd);
    // With nothing changed there is nothing to apply, so both commands wait for a dirty form.
    // Restore sets the dirty flag, which makes them available after a reset.
    if (mForm != nullptr && mForm->IsDirty()) {
        gMenuBar->EnableCmd(kCmdDialogApply);
        gMenuBar->EnableCmd(kCmdDialogOK);
    }
}
