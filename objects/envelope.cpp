#include "objects/envelope.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/registries.h"
#include "client/rezretriever.h"
#include "foundation/debug_out.h"
#include "foundation/timezones.h"
#include "framework/windows/viewhandle.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "framework/forms/choice.h"
#include "framework/forms/group.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "framework/windows/win.h"
#include "framework/windows/wind.h"
#include "link/byteorder.h"
#include "objects/attachbox.h"
#include "objects/formdoc.h"
#include "objects/namevalidate.h"

namespace {

constexpr int32_t kButtonClass = 35;
constexpr int32_t kCheckBoxClass = 27;
// The editable-form option: set, the form is read-only.
constexpr uint32_t kOptionReadOnly = 0x200;
// Object flag: the loader may take templates the server supplied.
constexpr uint32_t kObjFlagServerForms = 0x40000;
// Attribute 9 of request 9 is the object's subject.
constexpr int16_t kAttrSubject = 9;
// Servers before this version take at most 65,000 bytes of a field.
constexpr int kBigFieldVersion = 5533;
constexpr int32_t kOldFieldLimit = 65000;
// The named time zones ('STR ' 131), a list of choices ("name=value;").
constexpr int16_t kNamedTimeZones = 131;
// The icon box as the template names it, and the server version from which
// a message being written may choose its icon.
constexpr int16_t kTemplateIconBox = 1;
constexpr int kIconChoiceVersion = 5561;
// The second time-zone field (where an event ends).
constexpr int16_t kTimeZoneEndFieldID = 8031;

}  // namespace

int PropToFldType(int32_t property, int32_t dataKind) {
    switch (property) {
        case 9:
        case 10:
            return kFldTypeText;
        case 11:
        case 12:
            switch (dataKind) {
                case 2: return kFldTypeShort;
                case 3: case 11: return kFldTypeLong;
                case 7: case 8: case 10: case 13: return kFldTypeText;
                case 9: return kFldTypeBinary;
                default:
                    TQprintf("PropDataKindToFldType unhandled DataKind:%d\n", static_cast<int>(dataKind));
                    return -1;
            }
        case 28:
            return kFldTypeBinary;
        case 13:
            return kFldTypeRaw;
        case 14:
            return kFldTypeButton;
        default:
            TQprintf("PropToFldType: Validation default PropID\n");
            return static_cast<int>(property) + 1000;
    }
}

void GetFldIdAndSubFld(CBox* box, int16_t* field, int16_t* line) {
    *field = -1;
    *line = -1;
    if (!box || !box->GetOwner()) return;
    box->GetOwner()->GetFldIdAndSubFld(box, field, line);
}

int CEnvelope::IEnvelope(int viewId, RECT* bounds, CView* parent, CQVObject* object, CFormDoc* doc,
                         uint32_t resType, int16_t formId, bool editable, const tMLItem* item, int printType) {
    fObject = object;
    fDoc = doc;
    fPrintType = printType;
    const int serverForms = object && (object->GetObjFlags() & kObjFlagServerForms) ? 1 : 0;
    auto* boss = dynamic_cast<CCommandHandler*>(parent);
    struct {
        uint32_t kind;
        int16_t id;
    } tries[] = {{resType, formId}, {kSettingsFormKind, formId}, {kProgramFormKind, kFallbackFormID}};
    int error = -1;
    for (const auto& t : tries) {
        error = IGetForm(viewId, kWFChildPane, bounds, parent, boss, t.kind, t.id, nullptr, serverForms);
        if (error == 0) {
            fLoadedKind = t.kind;
            fLoadedID = t.id;
            break;
        }
    }
    if (error != 0) {
        unsigned char empty[1] = {0};
        if (object) object->ReportAnError(0, kErrFormNotFound, empty);
        return kErrFormNotFound;
    }
    if (formId > 7899) SetDefaultBtn(15, 1);
    if (formId == 125)
        if (CBox* box = GetBoxPtr(1217)) box->SetAttrs(box->GetAttrs() | kBoxPassword);
    PreFill(editable, item);
    if (!SelectFirstEditable(0, nullptr)) SelectField(kEnvSubject);
    return 0;
}

void CEnvelope::PreFill(bool editable, const tMLItem* item) {
    SetEditable(editable ? 1 : 0);
    if (!editable) SetMode(kFormReadOnly);
    // The template's attachment line is a blank: each attachment brings a
    // line of its own.
    DropTemplateLine(kEnvAttachments);
    ShowHideField(37, editable ? 0 : 1);
    ShowHideField(38, editable ? 0 : 1);
    // The date and the status line are the server's to fill, never the
    // user's: Tab passes them by (from the subject of a message being
    // written it goes on to the body).
    for (int16_t id : {kEnvDate, kEnvStatusLine})
        if (CBox* box = GetBoxPtr(id)) box->SetTabPos(0);
    // The template's icon box shows the item's icon; newer servers let the
    // writer of a message choose it.
    if (CBox* icon = GetBoxPtr(kTemplateIconBox)) icon->SetID(kEnvIconBox);
    CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
    if (CBox* icon = GetBoxPtr(kEnvIconBox); icon && editable && conn && conn->GetServerVersion() >= kIconChoiceVersion)
        icon->SetAttrs((icon->GetAttrs() | kBoxEditable | kBoxTransparent) & ~kBoxProtected);
    if (editable) {
        ShowHideField(kEnvBccLabel, 0);
        ShowHideField(kEnvBcc, 0);
    } else {
        // A received message shows the names that came, without a blank
        // line before them; Cc, Bcc and attachments show when data for them
        // arrives.
        for (const int16_t* field = NameValFldIds; *field; ++field) DropTemplateLine(*field);
        for (int16_t id : {kEnvCcLabel, kEnvCc, kEnvBccLabel, kEnvBcc, kEnvAttachLabel, kEnvAttachments})
            ShowHideField(id, 0);
    }
    MakeNameFields(editable);
    if (item) {
        if (ConstStringPtr subject = item->GetSubject()) SetText(kEnvSubject, subject + 1, subject[0]);
        SetLong(kEnvIconBox, std::abs(static_cast<int32_t>(item->fIconID)));
        SetApproveButtons((item->Status() & 0x2) == 0);
    }
    PreFillTimeZones();
}

void CEnvelope::DropTemplateLine(int16_t field) {
    CGroup* group = GetGroupPtr(field);
    if (!group || group->GetNumChildren() == 0) return;
    // Only the template's blank: a line that holds something stays.
    CBox* first = group->GetNthChild(0);
    if (field == kEnvAttachments ? dynamic_cast<CAttachBox*>(first) != nullptr : !LineText(field, 0).empty()) return;
    DelSubField(field, 0);
}

void CEnvelope::PreFillTimeZones() {
    auto* zone = dynamic_cast<CFieldWithChoices*>(GetBoxPtr(kTimeZoneFieldID));
    const char* own = nullptr;
    const int32_t ownLength = zone ? zone->GetDropDownData(&own) : 0;
    if (!own || ownLength <= 0) return;
    TQHandle named = TQGetSingleString(kNamedTimeZones, GetSystemCharset());
    if (!named) return;
    const auto* text = static_cast<const char*>(TQLock(named, nullptr));
    const std::string zones = text ? std::string(text, strnlen(text, TQGetHandleSize(named))) : std::string();
    TQUnLock(named, 0);
    TQDispose(&named);
    if (zones.empty()) return;
    std::string choices(own, static_cast<size_t>(ownLength));
    // The form is prepared again when the item's information arrives: the
    // named zones join the template's choices once.
    if (choices.size() >= zones.size() && choices.compare(choices.size() - zones.size(), zones.size(), zones) == 0)
        return;
    if (choices.back() != ';') choices += ';';
    choices += zones;
    for (int16_t id : {kTimeZoneFieldID, kTimeZoneEndFieldID})
        SetEnums(id, choices.c_str(), static_cast<int32_t>(choices.size() + 1));
}

bool CEnvelope::SetLongFromServer(int16_t field, int16_t line, int32_t value) {
    CBox* box = GetBoxPtr(field, line);
    if (!box) return false;
    if (field == kTimeZoneFieldID && !TQIsValidTimeZone(value)) value = 0;
    SetLong(box, value);
    return true;
}

void CEnvelope::SetFormOptions(uint32_t options) {
    fOptions = options;
    SetMode((options & kOptionReadOnly) ? kFormReadOnly : kFormNormal);
}

void CEnvelope::SetApproveButtons(bool flag) {
    auto set = [this](int16_t id, bool protect) {
        CBox* box = GetBoxPtr(id);
        if (!box) return;
        const uint32_t attrs = protect ? (box->GetAttrs() | kBoxProtected) : (box->GetAttrs() & ~kBoxProtected);
        if (attrs == box->GetAttrs()) return;
        box->SetAttrs(attrs);
        box->Inval(0);
    };
    set(37, flag);
    set(38, !flag);
}

int CEnvelope::Validate(CBox* box) {
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(box, &field, &line);
    if (field < 0 && box) field = box->GetID();
    const bool dirty = IsDirty() != 0;
    if (IsNameField(field) && box && NameLine(field, line) == box) {
        // The name waits for the user's pick in the list opened for it: the
        // list comes to the front instead of a second look-up, and the line
        // is left as typed (the pick fills it). A drag entering the envelope
        // (validation suppressed) brings nothing forward.
        CQVObject* chooser = fValidationMode != kValidationSuppressed ? OpenChooser() : nullptr;
        if (chooser) {
            fLastValidation = kNameSeveral;
            chooser->Select();
            return 1;
        }
        const int16_t lines = CountLines(field);
        const int answer = NameListComplete(box, field, line);
        // An emptied line went with its box.
        if (CountLines(field) < lines) return 1;
        if (answer == 0 && dirty && fDoc) fDoc->MarkChanged();
        return answer == 0 || answer == 4 ? CForm::Validate(box) : 0;
    }
    if (field == kEnvSubject) {
        if (dirty) SendSubject();
        return CForm::Validate(box);
    }
    if (field == 34 || field == 36) {
        int32_t value = 0;
        if (GetLong(box, &value) && gApp) gApp->PostCommand((field == 34 ? 308 : 300) + value, 0);
        return CForm::Validate(box);
    }
    CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
    if (LoggedInWithLink(conn) && dirty && field >= 1000) SendBoxDataToServer(box, field, line);
    return CForm::Validate(box);
}

CQVObject* CEnvelope::OpenChooser() const {
    tOpenChooserFinder find = ClientRegistries().openChooser.Find(0);
    return fObject && find ? find(fObject) : nullptr;
}

void CEnvelope::SendSubject() {
    CBox* box = GetBoxPtr(kEnvSubject);
    if (!box || !fObject) return;
    char text[256] = {};
    int32_t length = sizeof text - 1;
    if (!GetText(box, text, &length)) length = 0;
    length = std::clamp<int32_t>(length, 0, 255);
    // The subject in the server's character set, at most 81 bytes.
    char translated[kSubjectMax + 1] = {};
    int32_t out = kSubjectMax;
    out = fObject->Translate(text, length, static_cast<uint16_t>(GetCharset(box)), translated, &out,
                             fObject->GetServerCharset());
    out = std::clamp<int32_t>(out, 0, kSubjectMax);
    unsigned char title[kSubjectMax + 1] = {static_cast<unsigned char>(out)};
    std::memcpy(title + 1, translated, static_cast<size_t>(out));
    if (CWind* wind = GetWind()) wind->SetTitle(title);
    CQVConnObject* conn = fObject->GetCQVConnObj();
    if (!LoggedInWithLink(conn)) return;
    tReqData record{};
    uint8_t* r = record.bytes;
    ZOVPut16(r, static_cast<uint16_t>(fObject->GetObjID()));
    ZOVPut16(r + 2, kAttrSubject);
    r[6] = static_cast<uint8_t>(out);
    std::memcpy(r + 7, translated, static_cast<size_t>(out));
    conn->SendZOV(kReqFieldData, &record, false);
}

void CEnvelope::SendBoxDataToServer(CBox* box, int16_t field, int16_t line) {
    if (!box || !fObject) return;
    int32_t property = 0, kind = 0;
    box->GetPrimaryProperty(&property, &kind);
    if (box->IsA(kButtonClass)) {
        fObject->SendFieldDataToServer(field, line, nullptr, 0, kFldTypeButton);
        return;
    }
    if (kind == 2 || kind == 3) {
        int32_t value = 0;
        if (!box->GetLong(&value)) {
            TQprintf("SendBoxDataToServer: field %d gave no number\n", static_cast<int>(field));
            return;
        }
        const int type = box->IsA(kCheckBoxClass) ? kFldTypeCheck : PropToFldType(property, kind);
        if (type < 0) return;
        if (kind == 2) {
            const int16_t v = static_cast<int16_t>(value);
            fObject->SendFieldDataToServer(field, line, &v, 2, type);
        } else {
            fObject->SendFieldDataToServer(field, line, &value, 4, type);
        }
        return;
    }
    const bool binary = property == 13 || property == 28;
    const int32_t size = binary ? box->HowMuchBinary() : box->HowMuchText();
    std::vector<uint8_t> data(static_cast<size_t>(std::max<int32_t>(size, 0)) + 1);
    const int32_t got = binary ? box->GetBinary(data.data(), size) : box->GetText(data.data(), size + 1);
    CQVConnObject* conn = fObject->GetCQVConnObj();
    if (got > kOldFieldLimit && conn && conn->GetServerVersion() < kBigFieldVersion) {
        unsigned char empty[1] = {0};
        fObject->ReportAnError(0, kErrFieldTooLong, empty);
        return;
    }
    const int type = box->IsA(kCheckBoxClass) ? kFldTypeCheck : PropToFldType(property, kind);
    if (type < 0) return;
    fObject->SendFieldDataToServer(field, line, data.data(), std::max<int32_t>(got, 0), type);
}

void CEnvelope::BoxIsMissingResource(CBox* box, TQOSType type, int16_t id) {
    CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
    if (!box || !conn) return;
    const tViewHandle self = GetHandle();
    const int16_t boxID = box->GetID();
    FetchBoxResource(conn, type, id, [self, boxID](int error, TQOSType) {
        if (error) return;
        auto* form = dynamic_cast<CForm*>(ViewFromHandle(self));
        if (CBox* shown = form ? form->GetBoxPtr(boxID) : nullptr) shown->Inval(kDrawAll);
    });
}
