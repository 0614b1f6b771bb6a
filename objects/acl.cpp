/*
 * Shows an access list as a form and carries edits back to the server. The document keeps the list
 * record of the open reply, rewrites the reply so that the base class can open it as a form, then
 * fills the form from the kept record; names arrive one by one through HandleQVName. The form
 * holds three parallel groups, entries, rights icons and preset pop-ups, and one line index
 * addresses all three, so lines are added and removed together. Validate sends a changed rights
 * mask at once, while CanClose writes the settings into the kept record and sends it whole if the
 * form is dirty.
 */
#include "objects/acl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/registries.h"
#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/forms/fixedlist.h"
#include "framework/forms/group.h"
#include "foundation/handles.h"
#include "link/records.h"

namespace {

constexpr int kReplyOpen = 7;
constexpr int kReplyOpenSpecial = 63;
constexpr int kReqSetAttribute = 9;
constexpr int16_t kAttrAclRecord = 18;
constexpr int16_t kAttrRights = 29;
constexpr uint8_t kObjTypeAcl = 11;
constexpr int kOpenRecordAt = 8;
// Follows directly on the list record (8 + 22 = 30), so clearing the record in the reply leaves
// these flags intact.
constexpr int kObjFlagsAt = 30;
// Counted from the start of the reply, unlike kListFormAt, which has the same value but counts
// from the start of the list record.
constexpr int kFormIDAt = 10;
constexpr uint32_t kListEditable = 0x1;
constexpr uint32_t kObjEditable = 0x20;
// Flag bits of the list record's first word behind the settings fields.
constexpr uint16_t kFlagSettingA = 0x80;
constexpr uint16_t kFlagSettingB = 0x40;
constexpr uint16_t kFlagSettingC = 0x2;
constexpr int kValueAt = 6;
constexpr int kListFormAt = 10;
// Name kinds of the list's fields.
constexpr int16_t kKindEntry = 29;
constexpr int16_t kKindNamesB = 30;
constexpr int16_t kKindNamesC = 19;
constexpr int kRightsMaskField = 8029;
// The low 26 bits. A value cut to them is never negative, so it can't be mistaken for kNoChoice.
constexpr uint32_t kPresetMaskBits = 0x3FFFFFF;
constexpr int32_t kNoChoice = -1;
constexpr int kOldClassesVersion = 3340;
constexpr uint32_t kEditableAttr = 0x800;
constexpr uint32_t kProtectedAttr = 0x80;
constexpr uint32_t kHiddenAttr = 0x100;
constexpr uint32_t kUserFormKind = FourCC('Q', 'V', 'u', 'f');

uint16_t RecordFlags(const uint8_t* record) {
    uint16_t flags;
    std::memcpy(&flags, record, 2);
    return flags;
}

void SetFlag(uint16_t* flags, uint16_t bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }

// The preset pop-ups of the lines take their choices from their list.
void SharePresets(const CForm* form) {
    // Copies the list's choices into its extra data once; later calls find them there and return.
    // The handle stays locked only while its bytes are copied.
    auto* list = dynamic_cast<CFixedList*>(form->GetGroupPtr(kAclPresets));
    if (!list || list->GetExtraData(kExtraChoiceText)) return;
    const TQHandle presets = list->GetEnumHandle();
    if (!presets) return;
    const void* bytes = TQLock(presets, nullptr);
    if (bytes) list->SetExtraData(kExtraChoiceText, bytes, static_cast<int32_t>(TQGetHandleSize(presets)));
    TQUnLock(presets, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// The list form.

CRightsIcons* CAclForm::RightsBox(int16_t line) const {
    // Null when the line has no box or the box is of another class, so callers test the answer
    // before using it.
    return dynamic_cast<CRightsIcons*>(GetBoxPtr(kAclRights, line));
}

// Gives a new entry its icons, with an empty record, and a hidden preset pop-up. InsertSubField
// calls it before the entry itself goes in, so `line` must already be a settled position, not a
// negative index.
void CAclForm::InsertParallel(int16_t line) {
    TQprintf("Add parallel fields at%d\n", line);
    SharePresets(this);
    const bool editable = IsEditable() != 0;
    auto* rights = new CRightsIcons(tRightsRecord{}, fListFormID);
    const RECT empty{};
    rights->IBox(editable ? kEditableAttr : kProtectedAttr, kAclRights, &empty);
    CForm::InsertSubField(kAclRights, line, rights);
    // The cast picks the overload that takes a box over the one that takes text.
    if (CForm::InsertSubField(kAclPresets, line, static_cast<CBox*>(nullptr))) SetRightsPopup(line, 0, false);
}

CBox* CAclForm::InsertSubField(int16_t groupId, int32_t index, const unsigned char* text) {
    if (groupId == kAclEntries) {
        const int32_t count = CountLines(kAclEntries);
        // A negative index counts back from the end, and the result is held within 0 to count.
        // With 3 lines, -1 gives 3 (append), -2 gives 2, -9 gives 0 and 9 gives 3. The parallel
        // groups must land on the line where the entry will go.
        InsertParallel(static_cast<int16_t>(index < 0 ? std::max(count + 1 + index, 0) : std::min(index, count)));
    }
    return CEnvelope::InsertSubField(groupId, index, text);
}

int CAclForm::DelSubField(int16_t id, int16_t subIndex) {
    if (id == kAclEntries) {
        TQprintf("delete parallel fields\n");
        CForm::DelSubField(kAclRights, subIndex);
        CForm::DelSubField(kAclPresets, subIndex);
    }
    return CEnvelope::DelSubField(id, subIndex);
}

// The inverse of ObjDataToFldId; a pair added to one switch belongs in the other too.
int16_t CAclForm::FldIdToObjData(int16_t field) const {
    switch (field) {
        case kAclEntries: return kKindEntry;
        case kAclNamesB: return kKindNamesB;
        case kAclNamesC: return kKindNamesC;
        default: return CEnvelope::FldIdToObjData(field);
    }
}

int16_t CAclForm::ObjDataToFldId(int16_t kind) const {
    switch (kind) {
        case kKindEntry: return kAclEntries;
        case kKindNamesB: return kAclNamesB;
        case kKindNamesC: return kAclNamesC;
        default: return CEnvelope::ObjDataToFldId(kind);
    }
}

void CAclForm::SetRightsPopup(int16_t line, uint32_t mask, bool shown) {
    CBox* popup = GetBoxPtr(kAclPresets, line);
    if (!popup) return;
    // Clears the choice first, so an earlier preset doesn't stay when the new mask can't be set.
    SetLong(popup, kNoChoice);
    int32_t chosen = kNoChoice;
    // The value is read back after setting: if the pop-up holds anything but the mask asked for,
    // it is put on no choice rather than show a preset the line doesn't have.
    if (SetLong(popup, static_cast<int32_t>(mask & kPresetMaskBits)) && GetLong(popup, &chosen) &&
        chosen != static_cast<int32_t>(mask & kPresetMaskBits))
        SetLong(popup, kNoChoice);
    popup->SetAttrs(shown ? (popup->GetAttrs() & ~kHiddenAttr) : (popup->GetAttrs() | kHiddenAttr));
    popup->Inval(0);
}

void CAclForm::SetBoxValidated(CBox* box, int userClass, bool validated) {
    CQVObject* object = fAclDoc;
    // For servers before version 3340, user classes outside 1 to 15 are shown as class 0.
    if (object && object->GetCQVConnObj() && object->GetCQVConnObj()->GetServerVersion() < kOldClassesVersion &&
        (userClass < 1 || userClass > 15))
        userClass = 0;
    CEnvelope::SetBoxValidated(box, userClass, validated);
    // Both start at -1, so a box that gets no field or line is left to the base class alone. The
    // rest concerns entry lines, whose icons and pop-up appear only while the name is validated.
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(box, &field, &line);
    if (field != kAclEntries || line < 0) return;
    CRightsIcons* rights = RightsBox(line);
    if (!validated) {
        SetRightsPopup(line, 0, false);
        if (rights) {
            rights->SetAttrs((rights->GetAttrs() | kHiddenAttr) & ~kRightsValidatedAttr);
            rights->Inval(0);
        }
        return;
    }
    const uint32_t mask = rights ? rights->Record().mask : 0;
    SetRightsPopup(line, mask, true);
    if (!rights) return;
    // Only the low byte of hasName counts here. The record is copied, changed and stored back,
    // which keeps the mask.
    if (!(rights->Record().hasName & 0xFF) && !LineText(kAclEntries, line).empty()) {
        tRightsRecord r = rights->Record();
        r.hasName = 1;
        rights->SetBinary(&r, kRightsRecordSize);
    }
    rights->SetAttrs((rights->GetAttrs() & ~kHiddenAttr) | kRightsValidatedAttr);
    rights->Inval(0);
}

// Without a document or a logged-in connection nothing is sent. The request holds the object ID at
// byte 0, the attribute at 2, the line at 4 and the whole 32-bit mask at 6.
void CAclForm::SendRights(int16_t line, uint32_t mask) {
    CQVConnObject* conn = fAclDoc ? fAclDoc->GetCQVConnObj() : nullptr;
    if (!LoggedIn(conn)) return;
    tReqData r{};
    HostPut16(r.bytes, fAclDoc->GetObjID());
    HostPut16(r.bytes + 2, kAttrRights);
    HostPut16(r.bytes + 4, line);
    HostPut32(r.bytes + 6, static_cast<int32_t>(mask));
    conn->SendZOV(kReqSetAttribute, &r, false);
}

int CAclForm::ValidateName(CBox* box, int16_t field, int16_t line) {
    // A line the user did not edit keeps its name and its rights.
    if (!IsDirty()) return 1;
    // Counted before the name is completed, because completion may remove the line; afterwards a
    // smaller count means that `line` no longer names this entry and its icons must not be
    // touched.
    const int16_t lines = CountLines(field);
    const int answer = NameListComplete(box, field, line);
    // An emptied entry went with its rights and presets.
    if (CountLines(field) < lines) return 1;
    // A failed completion refuses the box only while text remains; an empty line is accepted.
    if (answer != 0 && !LineText(field, line).empty()) return 0;
    if (field != kAclEntries) return 1;
    const std::string text = LineText(field, line);
    if (CRightsIcons* rights = RightsBox(line)) {
        // A fresh record replaces the old one instead of a changed copy, so the former name's mask
        // doesn't pass to the new name. The pop-up is likewise set from mask 0.
        tRightsRecord r;
        r.hasName = text.empty() ? 0 : 1;
        rights->SetBinary(&r, kRightsRecordSize);
    }
    SetRightsPopup(line, 0, true);
    return 1;
}

// Routes a box by its field. Icons and pop-up follow each other: a chosen preset is written into
// the icons, a change of the icons moves the pop-up, and either way the mask is sent.
int CAclForm::Validate(CBox* box) {
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(box, &field, &line);
    TQprintf("CAclForm::Validate FldID:%d SubFld%d\n", field, line);
    const bool nameField = field == kAclEntries || field == kAclNamesB || field == kAclNamesC;
    // While the window closes the typed text is taken as it is: no query runs.
    if (fClosing && nameField) return 1;
    if (nameField) return ValidateName(box, field, line);
    if (field == kAclPresets) {
        CRightsIcons* rights = RightsBox(line);
        if (!rights) return 1;
        // Rights need a name to belong to, so a preset chosen on an empty line only beeps and
        // sends nothing.
        if (LineText(kAclEntries, line).empty()) {
            TQBeep();
            return 1;
        }
        int32_t chosen = kNoChoice;
        GetLong(box, &chosen);
        // No choice, or the mask the line already has, causes no request.
        if (chosen == kNoChoice || static_cast<uint32_t>(chosen) == rights->Record().mask) return 1;
        tRightsRecord r = rights->Record();
        r.mask = static_cast<uint32_t>(chosen);
        rights->SetBinary(&r, kRightsRecordSize);
        SendRights(line, r.mask);
        return 1;
    }
    if (field == kAclRights) {
        CRightsIcons* rights = RightsBox(line);
        if (!rights) return 1;
        SetRightsPopup(line, rights->Record().mask, true);
        SendRights(line, rights->Record().mask);
        return 1;
    }
    return CEnvelope::Validate(box);
}

// ---------------------------------------------------------------------------
// The document.

CEnvelope* CAcl::NewEnvelope() {
    auto* form = new CAclForm(this);
    // The form ID comes from the kept list record, which starts zeroed; 0 stands for the default
    // form 103.
    int16_t formId;
    std::memcpy(&formId, fListRecord + kListFormAt, 2);
    form->SetFormID(formId ? formId : kDefaultAclForm);
    return form;
}

// The record must be saved before the reply is altered, and the reply altered before the base
// class reads it. The form is filled only after the base class has succeeded and a form exists.
int CAcl::RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) {
    if (code == kReplyOpen || code == kReplyOpenSpecial) {
        // The list record is kept; the reply is made to open as a form.
        uint8_t* r = reply->bytes + (code == kReplyOpenSpecial ? 8 : 0);
        std::memcpy(fListRecord, r + kOpenRecordAt, kAclRecordSize);
        int16_t formId;
        std::memcpy(&formId, fListRecord + kListFormAt, 2);
        if (formId == 0) formId = kDefaultAclForm;
        std::memset(r + kOpenRecordAt, 0, kAclRecordSize);
        r[2] = kObjTypeAcl;
        uint32_t flags = static_cast<uint32_t>(HostGet32(r + kObjFlagsAt));
        // The list's editable bit decides the object's editable bit, whatever that was before:
        // 0x01 becomes 0x21, and 0x20 becomes 0.
        flags = (flags & kListEditable) ? (flags | kObjEditable) : (flags & ~kObjEditable);
        HostPut32(r + kObjFlagsAt, static_cast<int32_t>(flags));
        // Bytes 10 and 11 lie within the range cleared above, so the form ID has to be written
        // after the clearing.
        HostPut16(r + kFormIDAt, formId);
    }
    if (int e = CFormDoc::RequestMatch(code, reply, openRequest)) return e;
    if ((code != kReplyOpen && code != kReplyOpenSpecial) || !GetAclForm()) return 0;
    ShowListRecord();
    return 0;
}

void CAcl::ShowListRecord() {
    CAclForm* form = GetAclForm();
    form->ShowHideField(kAclNamesB, 1);
    const uint16_t flags = RecordFlags(fListRecord);
    form->SetLong(kAclSettingA, (flags & kFlagSettingA) ? 1 : 0);
    form->SetLong(kAclSettingB, (flags & kFlagSettingB) ? 1 : 0);
    form->SetLong(kAclSettingC, (flags & kFlagSettingC) ? 1 : 0);
    int32_t value;
    std::memcpy(&value, fListRecord + kValueAt, 4);
    form->SetLong(kAclValue, value);
    // One empty entry, with its icons and preset line.
    form->DelSubField(kAclEntries, 0);
    const unsigned char empty[1] = {0};
    form->InsertSubField(kAclEntries, 0, empty);
    BuildFormPopup();
    // Editable and protected exclude each other, so setting one bit always clears the other.
    if (CGroup* rights = form->GetGroupPtr(kAclRights)) {
        const uint32_t attrs = rights->GetAttrs();
        rights->SetAttrs(ListEditable() ? ((attrs | kEditableAttr) & ~kProtectedAttr)
                                        : ((attrs | kProtectedAttr) & ~kEditableAttr));
    }
    form->SetRightsPopup(0, 0, false);
    // Cleared once the fields are filled, so that opening doesn't pass for an edit: ValidateName
    // and CanClose both go by this flag.
    form->SetDirtyFlag(0);
    AdjustFormBounds();
}

void CAcl::BuildFormPopup() {
    CAclForm* form = GetAclForm();
    if (!form) return;
    std::string choices;
    // The callback captures nothing, so the string reaches it through the data pointer. Titles are
    // Pascal strings with the length in byte 0. A form 128 titled "Memo" adds "Memo=128;", and a
    // form whose information can't be read is skipped.
    TQEnumResources(
        kUserFormKind,
        [](TQOSType type, ConstStringPtr, int16_t id, void* data) {
            tFormInfo info{};
            if (CForm::GetFormInfoRec(type, id, &info) != 0) return 0;
            auto* out = static_cast<std::string*>(data);
            out->append(reinterpret_cast<const char*>(info.title + 1), info.title[0]);
            *out += "=" + std::to_string(id) + ";";
            return 0;
        },
        &choices);
    choices += " - =0";
    // The size includes the terminating zero.
    form->SetEnums(kAclUserForms, choices.c_str(), static_cast<int32_t>(choices.size() + 1));
}

void CAcl::HandleQVName(const tMLItem& item, bool replaced) {
    CAclForm* form = GetAclForm();
    const int16_t kind = item.fEntry.objType;
    if (!form || (kind != kKindEntry && kind != kKindNamesB && kind != kKindNamesC)) {
        CFormDoc::HandleQVName(item, replaced);
        return;
    }
    ConstStringPtr name = item.GetObjName();
    const unsigned char empty[1] = {0};
    const int16_t field = form->ObjDataToFldId(kind);
    const int32_t count = form->CountLines(field);
    // An index outside the list is brought to its nearest end: with 2 lines, 5 appends at 2 and -3
    // inserts at 0.
    const int32_t line = std::clamp<int32_t>(item.fIndex, 0, count);
    // For an entry this also makes the icons and the pop-up, which is why RightsBox can find them
    // just below.
    if (CBox* box = form->InsertSubField(field, line, name ? name : empty)) {
        if (kind == kKindEntry) {
            tRightsRecord r;
            r.mask = static_cast<uint32_t>(item.GetMLLong(kRightsMaskField));
            r.hasName = 1;
            if (CRightsIcons* rights = form->RightsBox(static_cast<int16_t>(line)))
                rights->SetBinary(&r, kRightsRecordSize);
        }
        // Must follow the storing of the mask, since SetBoxValidated reads it from the icons to
        // set the pop-up.
        form->SetBoxValidated(box, 0, true);
    }
    ++fFillCounter;
    ShowFill();
}

int CAcl::CanClose() {
    CAclForm* form = GetAclForm();
    if (!form || !ListEditable()) return CFormDoc::CanClose();
    // The closing mark is set only around this validation, so that a name still in the editor is
    // accepted as typed instead of starting a directory query.
    form->SetClosing(true);
    if (form->GetEditor()) form->ValidateEditorIntoFocus();
    form->SetClosing(false);
    if (!form->IsDirty()) return CFormDoc::CanClose();
    // Starts from the kept flags so that bits the form doesn't show survive. With 0x00C1 kept, A
    // off, B on and C on, the result is 0x0043.
    uint16_t flags = RecordFlags(fListRecord);
    SetFlag(&flags, kFlagSettingA, form->GetLong(kAclSettingA) != 0);
    SetFlag(&flags, kFlagSettingB, form->GetLong(kAclSettingB) != 0);
    SetFlag(&flags, kFlagSettingC, form->GetLong(kAclSettingC) != 0);
    std::memcpy(fListRecord, &flags, 2);
    const int32_t value = form->GetLong(kAclValue);
    std::memcpy(fListRecord + kValueAt, &value, 4);
    CQVConnObject* conn = GetCQVConnObj();
    if (LoggedIn(conn)) {
        // The object ID is at byte 0, the attribute at 2 and the 22-byte record at 6; bytes 4 and
        // 5, the line number in a rights request, stay zero.
        tReqData r{};
        HostPut16(r.bytes, GetObjID());
        HostPut16(r.bytes + 2, kAttrAclRecord);
        std::memcpy(r.bytes + 6, fListRecord, kAclRecordSize);
        conn->SendZOV(kReqSetAttribute, &r, false);
    }
    // With the flag cleared, a further CanClose doesn't send the same record again.
    form->SetDirtyFlag(0);
    return CFormDoc::CanClose();
}

namespace {

CQVServObject* MakeAcl(CQVConnObject* conn, const tReplyData*) { return new CAcl(conn); }

}  // namespace

// Ties object type 11 to MakeAcl, the same type that RequestMatch writes into the reply.
bool RegisterAclObjects() { return ClientRegistries().objectTypes.Register(kObjTypeAcl, MakeAcl); }
