// Loading form templates into a tree of boxes.


#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/streams.h"
#include "foundation/sysservices.h"
#include "framework/forms/box.h"
#include "framework/forms/button.h"
#include "framework/forms/checkbox.h"
#include "framework/forms/colourfield.h"
#include "framework/forms/datefield.h"
#include "framework/forms/duplist.h"
#include "framework/forms/expander.h"
#include "framework/forms/field.h"
#include "framework/forms/fieldtext.h"
#include "framework/forms/fontpicker.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/gauge.h"
#include "framework/forms/group.h"
#include "framework/forms/iconstring.h"
#include "framework/forms/marquee.h"
#include "framework/forms/numeric.h"
#include "framework/forms/period.h"
#include "framework/forms/radio.h"
#include "framework/forms/resfield.h"
#include "framework/forms/shapefields.h"
#include "framework/forms/tabgroup.h"
#include <cstring>
#include "framework/graphics/drawing.h"
#include "framework/graphics/fontmapper.h"
#include "framework/graphics/fontpropertystream.h"

// The box classes that register themselves but that no other code names:
// naming their factories here links them wherever templates are loaded.
extern CPropertyRoot* (*const gLinkedBoxClasses[])();
// The extern declaration above gives this const array external linkage. A const at namespace scope
// is otherwise internal, and an unused internal array could be dropped together with its
// references to the factories. The two arrays below rely on the same rule.
CPropertyRoot* (*const gLinkedBoxClasses[])() = {
    ClassRegCLineField,   ClassRegCRectField,          ClassRegCRoundRectField, ClassRegCOvalField,
    ClassRegCField,       ClassRegCVariableDataField,  ClassRegCOwnerDraw,      ClassRegCStringField,
    ClassRegCFloatRightString, ClassRegCTitledBox,     ClassRegCPathPicker,
    ClassRegCResField,    ClassRegCIconField,          ClassRegCSmallIconField, ClassRegCPictField,
    // Numeric, period, gauge, colour and date fields.
    ClassRegCNumeric, ClassRegCPeriod, ClassRegCGauge, ClassRegCColourField, ClassRegCDateField, ClassRegCDate,
    ClassRegCFontPicker};
// Buttons, check boxes, radio buttons, icon strings, concatenations and marquees.
extern CPropertyRoot* (*const gLinkedButtonClasses[])();
CPropertyRoot* (*const gLinkedButtonClasses[])() = {
    ClassRegCButton,         ClassRegURLButton,    ClassRegOpenFormButton, ClassRegCDuplicationButton,
    ClassRegCDynamicTBButton, ClassRegCToolbarSpacer, ClassRegCCheckBox,    ClassRegCRadioButton,
    ClassRegCRadioGroup,     ClassRegCStringWithIcon, ClassRegCConcatenation, ClassRegCMarqueeField};
// Fixed lists, duplication lists and groups, tab groups and the group expander.
extern CPropertyRoot* (*const gLinkedListClasses[])();
CPropertyRoot* (*const gLinkedListClasses[])() = {
    ClassRegCFixedList,     ClassRegCAlwaysOpenCombo, ClassRegCDuplicationList, ClassRegCDuplicationGroup,
    ClassRegCMainTabGroup,  ClassRegCSingleTabGroup,  ClassRegCGroupExpander};

namespace {

// Equals the class that MapOldTypeToClassID gives for old type 20, so FindDefault also recognises
// buttons that came from record-file templates.
constexpr int32_t kTemplateButtonClassID = 35;
constexpr int kOldTypeButton = 20;
constexpr uint16_t kMacRoman = 10000;
constexpr int16_t kDefaultFrameAttrs = 377;

// Record types of the record-file templates and the sizes of their bodies.
enum : int16_t {
    kRecHeader = 1,
    kRecBox = 2,
    kRecFieldData = 3,
    kRecText = 4,
    kRecFont = 5,
    kRecExtra = 6,
    kRecEnd = -1,  // 0xFFFF
};
// These sizes are minimums: a longer body is accepted and a shorter one ends the load with -1.
// Each must cover the highest offset that the matching code reads.
constexpr uint16_t kHeaderSize = 68;
constexpr uint16_t kBoxSize = 40;
constexpr uint16_t kFieldDataSize = 16;
constexpr uint16_t kExtraHeaderSize = 8;
// Counts the 8 header bytes as well as the 20 bytes of numbers behind them.
constexpr uint16_t kNumericExtraSize = 28;

// The cast restores the sign, so the bytes FF FF read as -1 and not 65535.
int16_t BE16s(const uint8_t* p) { return static_cast<int16_t>(GetBE16(p)); }
int32_t BE32s(const uint8_t* p) { return static_cast<int32_t>(GetBE32(p)); }

// Mac Roman text of a template into the system charset; the byte count stays.
void FromMacRoman(const uint8_t* source, uint8_t* destination, uint8_t length) {
    uint16_t written = length;
    TQTranslate(source, length, kMacRoman, destination, &written, GetSystemCharset(), kEOLUntouched);
    // When the translation yields fewer bytes than it was given, the tail is filled with
    // untranslated source bytes. The destination thus always holds length defined bytes, and a
    // length byte stored beside it stays true.
    if (written < length) std::memcpy(destination + written, source + written, length - written);
}

// A text record: its length byte must fit its body.
bool ReadTextRecord(const uint8_t* body, uint16_t length, uint8_t* text, uint8_t* textLength) {
    // A body of 5 bytes may claim at most 4 characters. The empty body is refused first, since it
    // has no length byte to read. The text gets no terminator, and a caller's buffer must hold up
    // to 255 bytes.
    if (length < 1 || body[0] > length - 1) return false;
    *textLength = body[0];
    FromMacRoman(body + 1, text, body[0]);
    return true;
}

// Decides which member of a field-data record becomes the box's value: the 16-bit number at offset
// 2 for these old types, the 32-bit number at offset 4 for those of TakesLongValue. Other types
// take the text record, if one follows.
bool TakesShortValue(int oldType) { return oldType == 1 || oldType == 2 || oldType == 4; }
bool TakesLongValue(int oldType) {
    return oldType == 7 || oldType == 14 || oldType == 15 || oldType == 16 || oldType == 26;
}

// The extra data of a type-6 record, attached to the box.
bool AttachExtraData(CBox* box, const uint8_t* body, uint16_t length) {
    if (length < kExtraHeaderSize) return false;
    const int16_t oldKind = BE16s(body + 4);
    const int16_t kind = static_cast<int16_t>(oldKind + 80);
    const uint8_t* content = body + kExtraHeaderSize;
    const uint16_t contentSize = length - kExtraHeaderSize;
    switch (oldKind) {
        case 0:
        case 5: {
            uint8_t text[256];
            uint8_t n = 0;
            if (!ReadTextRecord(content, contentSize, text, &n)) return false;
            // The length byte is left out: the box gets the characters and their count.
            box->SetExtraData(kind, text, n);
            return true;
        }
        case 3: {
            // Checked against the whole body, because the four numbers below lie at offsets 12,
            // 16, 20 and 24 and the last ends at 28.
            if (length < kNumericExtraSize) return false;
            // Holds the fixed part in native byte order: one 16-bit number, two bytes taken as
            // they are, then four 32-bit numbers, 20 bytes in all.
            uint8_t local[kNumericExtraSize - kExtraHeaderSize];
            const int16_t first = BE16s(content);
            std::memcpy(local, &first, 2);
            std::memcpy(local + 2, content + 2, 2);  // bytes 10-11 are not a number
            static const int32_t kRangeProps[4] = {kBoxPropMin, kBoxPropMax, kBoxPropMultiplier,
                                                   kBoxPropIncrement};
            for (int i = 0; i < 4; ++i) {
                const int32_t value = BE32s(body + 12 + 4 * i);
                std::memcpy(local + 4 + 4 * i, &value, 4);
                // A zero leaves the box's property as it was, though the zero still goes into the
                // attached data.
                if (value != 0) box->SetProperty(kRangeProps[i], &value, 4, kPropInt32);
            }
            // Bytes behind the fixed part follow it unconverted. A body of 40 bytes leaves a rest
            // of 12, so the attached block is 20 + 12 = 32 bytes.
            const uint16_t rest = length - kNumericExtraSize;
            uint8_t* data = static_cast<uint8_t*>(TQNewPtr(sizeof local + rest));
            if (data == nullptr) return true;  // extra data that cannot be allocated is not attached
            std::memcpy(data, local, sizeof local);
            if (rest > 0) std::memcpy(data + sizeof local, body + kNumericExtraSize, rest);
            box->SetExtraData(kind, data, static_cast<int32_t>(sizeof local + rest));
            TQDisposPtr(data);
            return true;
        }
        case 4: {
            if (contentSize < 4) return false;
            const int32_t value = BE32s(content);
            box->SetExtraData(kind, &value, 4);
            return true;
        }
        default:
            // Content of the remaining kinds is attached in the template's own byte order, and may
            // be empty.
            box->SetExtraData(kind, content, contentSize);
            return true;
    }
}

int32_t FixUpOne(CBox* box, void*) {
    box->FixUp();
    return kForEachGoOn;
}

struct DefaultSearch {
    int16_t id = 0;
};
// The search ends at the first button marked default even if it is hidden. The id then keeps its
// 0, and a later visible default button is not considered.
int32_t FindDefault(CBox* box, void* user) {
    if (!CPropertyRoot::IsInstanceOf(box, kTemplateButtonClassID) || (box->GetAttrs() & kBoxDefaultButton) == 0)
        return kForEachGoOn;
    if (!box->MeOrAnyParentHidden()) static_cast<DefaultSearch*>(user)->id = box->GetID();
    return kForEachStop;
}

// The administrator-only bit itself stays set, so the pass can be repeated. A second run finds
// nothing to change and neither sets attributes nor redraws.
int32_t EnableAdmin(CBox* box, void*) {
    const uint32_t before = box->GetAttrs();
    if ((before & kBoxAdminOnly) == 0) return kForEachGoOn;
    const uint32_t after = (before | kBoxEditable) & ~(kBoxProtected | kBoxHidden);
    if (after != before) {
        box->SetAttrs(after);
        box->Inval(7);
    }
    return kForEachGoOn;
}

}  // namespace

// ---------------------------------------------------------------------------

tFTFormType GetFormType(const void* data, uint32_t length) {
    // Eight bytes are the longest signature compared, so this one test covers the reads below. The
    // signatures exclude each other: a record file has 4 as its fourth byte where an alias has 0,
    // and a property stream starts with 4 or 3 where both others start with 0. The order of the
    // tests therefore does not matter.
    if (data == nullptr || length < 8) return kFormTypeUnknown;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    static const uint8_t kRecordFileStart[8] = {0x00, 0x00, 0x00, 0x04, 'S', 'R', 'S', '!'};
    if (std::memcmp(b, kRecordFileStart, 8) == 0) return kFormTypeRecordFile;
    if ((b[0] == 0x04 && b[1] == 0xFD) || (b[0] == 0x03 && b[1] == 0xFA)) return kFormTypePropStream;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return kFormTypeAlias;
    return kFormTypeUnknown;
}

// Several old types may share a class: 13 and 24 both give 14. A type without a case, such as 3 or
// 21, gives 0, and LoadFromRecFile then passes over the box without failing.
int16_t MapOldTypeToClassID(int oldType) {
    switch (oldType) {
        case 0: return 17;
        case 1: return 34;
        case 2: return 32;
        case 4: return 33;
        case 5: return 16;
        case 6: return 27;
        case 7: return 28;
        case 8: return 23;
        case 9: return 24;
        case 10: return 25;
        case 11: return 26;
        case 12: return 18;
        case 13: return 14;
        case 14: return 21;
        case 15: return 29;
        case 16: return 30;
        case 20: return 35;
        case 22: return 12;
        case 23: return 13;
        case 24: return 14;
        case 25: return 15;
        case 26: return 20;
        case 27: return 31;
        case 28: return 22;
        case 29: return 19;
        default: return 0;
    }
}

void ConvertToTQRect(RECT* out, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    out->left = TQMulDiv(left, gLogPixelsX, 72);
    out->top = TQMulDiv(top, gLogPixelsY, 72);
    // The width is scaled by itself and added to the scaled left edge, so boxes of equal width
    // stay equal wherever they stand. At 96 dpi, left 36 and right 108 give 48 and 48 + 96 = 144.
    out->right = out->left + TQMulDiv(right - left, gLogPixelsX, 72);
    out->bottom = out->top + TQMulDiv(bottom - top, gLogPixelsY, 72);
}

// The caller must have checked the header's length, as bytes 52 to 59 are read here unchecked. At
// 72 dpi, top 40, left 50, bottom 255 and right 364 lose the frame to become 240 and 350, and the
// result is 0,0 to 300,200.
void ConvertFormTemplate(const uint8_t* header, RECT* out) {
    RECT r;
    r.top = BE16s(header + 52);
    r.left = BE16s(header + 54);
    r.bottom = BE16s(header + 56) - 15;  // the old window frame
    r.right = BE16s(header + 58) - 14;
    TQMapRectFrom72(&r);
    // Width and height must be taken before left and top are cleared.
    r.right -= r.left;
    r.bottom -= r.top;
    r.left = 0;
    r.top = 0;
    *out = r;
}

CBox* NewBoxByClass(int32_t classId) {
    CPropertyRoot* object = CPropertyRoot::NewRegisteredClass(classId);
    if (object == nullptr) return nullptr;
    // The id may come from a template and name a registered class that is not a box. The cast
    // below is valid only after this test, and the unwanted object has to be disposed here because
    // the caller sees only null.
    if (!CPropertyRoot::IsInstanceOf(object, CBox::kClassID)) {
        object->Dispose();
        return nullptr;
    }
    return static_cast<CBox*>(object);
}

int32_t AddBoxesFromPropStream(CPropertyStream* stream, CPaneBox* paneBox) {
    gBuildingForm = true;
    // The existing pane is handed over as the root, so the stream's tree is restored into it. That
    // also overwrites the pane's attributes, which is why LoadFormTemplate saves them before the
    // call and puts them back afterwards.
    CPropertyRoot* root = paneBox;
    const int32_t result = stream->RestoreObjectTree(&root);
    gBuildingForm = false;
    // The root's bounds came in as plain records: its areas, and those of the
    // tree below it, are computed now.
    paneBox->CalcAreas();
    paneBox->InsertSpace(0, 0, 0, 0);
    return result;
}

namespace {
int32_t FirstVersion(int32_t id, const void* data, int32_t length, int32_t kind, void* user) {
    // The first version record decides even when it is not an integer: the enumeration stops there
    // and the version stays 0.
    if (id != kPropIdVersion) return kPropsGoOn;
    if (kind == kPropInt16 || kind == kPropInt32 || kind == kPropInt8 || kind == kPropLong)
        *static_cast<int16_t*>(user) = static_cast<int16_t>(FormLong(data, length));
    return kPropsStop;
}
}  // namespace

int16_t GetStreamVersionFromProp(CPropertyStream* stream) {
    int16_t version = 0;
    stream->EnumProperties(FirstVersion, &version);
    return version;
}

// Walks the records once, in order, and ties them together through lastBox, lastOldType and
// currentArray: a box record makes a box, and the field-data and extra records behind it apply to
// that box. A font record must come before the boxes that use its number, because the number is
// looked up when the box is made. Unknown record types are skipped, while a malformed one stops
// the walk with -1 and leaves the boxes already inserted in the pane.
int32_t LoadFromRecFile(CRecordFile* file, CPaneBox* paneBox) {
    gBuildingForm = true;
    CFontMapper fonts;
    int32_t result = 0;
    CBox* lastBox = nullptr;
    int lastOldType = -1;
    CBoxArray* currentArray = nullptr;

    int16_t type = 0;
    uint16_t length = 0;
    const uint8_t* body = static_cast<const uint8_t*>(file->NextRecord(&type, &length));
    while (body != nullptr && type != kRecEnd && result == 0) {
        // Turned off when the field-data case has already fetched the following record and that
        // record still has to be handled by the next pass.
        bool readNext = true;
        switch (type) {
            case kRecHeader:
                if (length < kHeaderSize) result = -1;
                break;  // its rectangle is read only for the window header
            case kRecBox: {
                if (length < kBoxSize) {
                    result = -1;
                    break;
                }
                const int16_t id = BE16s(body);
                const int oldType = body[2];
                RECT bounds;
                ConvertToTQRect(&bounds, BE16s(body + 4), BE16s(body + 6), BE16s(body + 8), BE16s(body + 10));
                // The attributes are split across the record: the low half at offset 16, the high
                // half at offset 32. Halves of 0x0001 and 0x0002 combine to 0x00020001.
                uint32_t attrs = GetBE16(body + 16) | (static_cast<uint32_t>(GetBE16(body + 32)) << 16);
                const int16_t resId = BE16s(body + 18);
                const int16_t fontNumber = BE16s(body + 20);
                int16_t fontSize = BE16s(body + 22);
                // Size 9 is treated as no size, so no font size property is set on the box below.
                if (fontSize == 9) fontSize = 0;
                attrs &= ~kBoxSelected;
                // When a template sets both bits, editable wins over protected.
                if ((attrs & kBoxEditable) != 0) attrs &= ~kBoxProtected;
                const int16_t classId = MapOldTypeToClassID(oldType);
                CBox* box = nullptr;
                CBoxArray* array = nullptr;
                // A repeated row becomes an array that only remembers the class of its children.
                // The children are made later, one for each field-data record that follows.
                if ((attrs & kBoxRepeatedRow) != 0) {
                    array = new CBoxArray;
                    if (array != nullptr) array->SetChildType(classId);
                    box = array;
                } else {
                    box = classId != 0 ? NewBoxByClass(classId) : nullptr;
                }
                // Stored even when null, so that data records behind a box that could not be made
                // are not applied to the box before it.
                lastBox = box;
                lastOldType = oldType;
                if (box == nullptr) break;
                // The bounds are already in screen units here, so the inset is 2 pixels on each
                // side at any resolution: left 100 and right 180 become 102 and 178.
                if (oldType == kOldTypeButton && (attrs & kBoxDefaultButton) != 0) {
                    bounds.left += 2;
                    bounds.top += 2;
                    bounds.right -= 2;
                    bounds.bottom -= 2;
                }
                box->IBox(attrs, id, &bounds);
                if (array != nullptr) {
                    // The second offset is the row's scaled height: a top of 30 and a bottom of 48
                    // give 18.
                    array->SetOffsets(0, static_cast<int16_t>(bounds.bottom - bounds.top));
                    currentArray = array;
                }
                paneBox->InsertChild(box, -1, 1);
                const int32_t localFont = fontNumber != 0 ? fonts.GetLocalID(fontNumber) : 0;
                // Local ids 0 and 1 set no font property, so the box keeps the font it has.
                if (localFont > 1) box->SetProperty(kBoxPropFont, &localFont, 4, kPropInt32);
                const int32_t size = fontSize;
                if (size != 0) box->SetProperty(kBoxPropFontSize, &size, 4, kPropInt32);
                const int32_t res = resId;
                if (res != 0) box->SetProperty(kBoxPropResID, &res, 4, kPropInt32);
                break;
            }
            case kRecFieldData: {
                if (length < kFieldDataSize) {
                    result = -1;
                    break;
                }
                // Both numbers must be read before NextRecord replaces body, type and length.
                const int16_t shortValue = BE16s(body + 2);
                const int32_t longValue = BE32s(body + 4);
                body = static_cast<const uint8_t*>(file->NextRecord(&type, &length));
                // Field data may not be the last thing in the file. Some record has to follow it,
                // and the end record is enough.
                if (body == nullptr) {
                    result = -1;
                    break;
                }
                uint8_t text[256];
                uint8_t textLength = 0;
                const bool hasText = type == kRecText;
                if (hasText && !ReadTextRecord(body, length, text, &textLength)) {
                    result = -1;
                    break;
                }
                // A record other than text after the data is handled in its own right.
                readNext = hasText;
                // Data without a box is no error. Its text record has been read by now and is
                // dropped with it.
                if (lastBox == nullptr) break;
                CBox* target = lastBox;
                // A later plain box does not clear currentArray, so the attribute of lastBox has
                // to confirm that the data is meant for the array.
                if ((lastBox->GetAttrs() & kBoxRepeatedRow) != 0 && currentArray != nullptr) {
                    target = NewBoxByClass(currentArray->GetChildType());
                    if (target == nullptr) break;
                    const RECT empty{};
                    // The child takes the array's attributes without the repeated-row bit, since
                    // it is one row and not another array. It has field id 0 and empty bounds.
                    target->IBox(currentArray->GetAttrs() & ~kBoxRepeatedRow, 0, &empty);
                    currentArray->InsertChild(target, -1, 1);
                }
                // For old type 2 the 16-bit value is set even if a text record followed, and that
                // text is discarded. A type in neither list gets the text, or the 32-bit value
                // when there was none.
                if (TakesShortValue(lastOldType)) target->SetLong(shortValue);
                else if (TakesLongValue(lastOldType) || !hasText) target->SetLong(longValue);
                else target->SetText(text, textLength);
                break;
            }
            case kRecFont: {
                // The body holds a 16-bit number, a length byte and the face. The first test makes
                // sure the length byte exists, and a body of 9 bytes then allows a face of 6
                // characters.
                if (length < 3 || body[2] > length - 3) {
                    result = -1;
                    break;
                }
                const int16_t number = BE16s(body);
                unsigned char face[256];
                face[0] = body[2];
                FromMacRoman(body + 3, face + 1, body[2]);
                // The lookup uses the full face and so must come before the cut to 31 characters
                // below. An unknown face is no error: its number is simply not added to the
                // mapper.
                int32_t localId = gpSystemFontMap != nullptr ? gpSystemFontMap->GetFontIDByFace(kFontLocalID, face) : -1;
                const uint8_t charset =
                    gpSystemFontMap != nullptr && localId >= 0 ? gpSystemFontMap->GetCharSetByID(kFontLocalID, localId) : 0;
                if (face[0] > 31) face[0] = 31;  // the font table keeps faces of up to 31 characters
                if (localId >= 0) fonts.AddFont(face, number, localId, charset, 0);
                break;
            }
            case kRecExtra:
                if (lastBox != nullptr && !AttachExtraData(lastBox, body, length)) result = -1;
                else if (lastBox == nullptr && length < kExtraHeaderSize) result = -1;
                break;
            default:
                break;  // other records are skipped
        }
        if (result != 0) break;
        if (readNext) body = static_cast<const uint8_t*>(file->NextRecord(&type, &length));
    }
    gBuildingForm = false;
    return result;
}

int16_t FindDefaultButton(CGroup* root) {
    DefaultSearch search;
    root->ForEachChild(-1, kForEachAll, FindDefault, &search);
    return search.id;
}

// Passing 0 changes nothing; it does not take back what an earlier call enabled.
void EnableAdminFields(CGroup* root, int enable) {
    if (enable) root->ForEachChild(-1, kForEachAll, EnableAdmin, nullptr);
}

// A zero handle, or one whose lock yields no data, is not an error: nothing is built, the version
// stays 0 and the pane is still searched for a default button.
int32_t LoadFormTemplate(TQHandle handle, CPaneBox* paneBox, tFormTemplateLoad* out) {
    tFormTemplateLoad load;
    int32_t result = 0;
    const void* data = handle != 0 ? TQLock(handle, nullptr) : nullptr;
    if (data != nullptr) {
        const tFTFormType kind = GetFormType(data, TQGetHandleSize(handle));
        // The lock serves only to recognise the kind. The streams below are given the handle
        // itself, not this pointer.
        TQUnLock(handle, 0);
        if (kind == kFormTypeRecordFile) {
            CHandleStream stream;
            CRecordFile file;
            result = stream.IByHandle(handle);
            // A failure to open the record file is reported as -1 whatever its code, while an
            // error of the handle stream is passed on as it is.
            if (result == 0) result = file.IRecordFile(&stream) == 0 ? 0 : -1;
            if (result == 0) result = LoadFromRecFile(&file, paneBox);
            load.streamVersion = 0;
        } else if (kind == kFormTypePropStream) {
            FontPropertyStream stream;
            result = stream.LoadFromHandle(handle);
            if (result == 0) {
                const uint32_t attrs = paneBox->GetAttrs();
                result = AddBoxesFromPropStream(&stream, paneBox);
                paneBox->SetAttrs(attrs);  // the root's attributes in a template never apply
                load.streamVersion = GetStreamVersionFromProp(&stream);
                // A stream without a version record reads as 0 and is fixed up too. The pass also
                // runs when the restore failed, over whatever boxes were built.
                if (load.streamVersion < 2) paneBox->ForEachChild(-1, kForEachAll, FixUpOne, nullptr);
            }
        } else if (kind == kFormTypeAlias) {
            TQprintf("CForm::IByHandle form is an Alias\n");
            // This return and the one for an unknown kind leave out untouched, whereas a failed
            // load still fills it with the default button at 0.
            return -1;
        } else {
            TQprintf("CForm::IByHandle Unknown form version\n");
            return -1;
        }
    }
    if (result == 0) load.defaultButton = FindDefaultButton(paneBox);
    if (out != nullptr) *out = load;
    return result;
}

// ---------------------------------------------------------------------------
// Window header.

namespace {
// Carries haveBounds so that the first valid bounds record wins. Other properties that occur twice
// keep their last value.
struct HeaderState {
    tFormInfo* info;
    bool haveBounds;
};

int32_t ReadHeaderProperty(int32_t id, const void* data, int32_t length, int32_t kind, void* user) {
    HeaderState* state = static_cast<HeaderState*>(user);
    tFormInfo* info = state->info;
    // Reading ends at the first list-begin record, so a property behind it cannot replace a window
    // property that has the same id.
    if (id == kPropIdListBegin) return kPropsStop;
    // A record of the wrong kind is ignored, which leaves the default set by GetFormInfoFromHandle
    // in place.
    const bool integer = kind == kPropInt8 || kind == kPropInt16 || kind == kPropInt32 || kind == kPropLong;
    switch (id) {
        case kFormPropBounds:
            // The length of 16 matches the four 32-bit values copied below, which are stored in
            // left, top, right, bottom order.
            if (!state->haveBounds && kind == kPropRect && length == 16) {
                int32_t r[4];
                std::memcpy(r, data, sizeof r);
                info->bounds = RECT{r[0], r[1], r[2], r[3]};
                state->haveBounds = true;
            }
            break;
        case kFormPropTitle:
            if (kind == kPropPString && length >= 1) {
                const uint8_t* p = static_cast<const uint8_t*>(data);
                info->title[0] = p[0];
                std::memcpy(info->title + 1, p + 1, p[0]);
            }
            break;
        case kFormPropSplit:
            if (integer) info->split = static_cast<int16_t>(FormLong(data, length));
            break;
        case kFormPropValue:
            if (integer) info->formValue = static_cast<int16_t>(FormLong(data, length));
            break;
        case kFormPropCharset:
            if (integer) info->charset = static_cast<uint16_t>(FormLong(data, length));
            break;
        case kFormPropFrameAttrs:
            if (integer) info->frameAttrs = static_cast<int16_t>(FormLong(data, length));
            break;
        case kFormPropValue88:
            if (integer) info->formValue88 = static_cast<int16_t>(FormLong(data, length));
            break;
        case kFormPropChecksum:
            if (integer) info->checksum = static_cast<uint16_t>(FormLong(data, length));
            break;
        default:
            break;
    }
    return kPropsGoOn;
}
}  // namespace

// If the handle gives no data, info is not touched. Otherwise it is first filled with defaults, so
// a property the template lacks reads as split -1, frame attributes 377 or charset 10000, and the
// same defaults remain after a later failure.
int32_t GetFormInfoFromHandle(TQHandle handle, tFormInfo* info) {
    const void* data = handle != 0 ? TQLock(handle, nullptr) : nullptr;
    if (data == nullptr) return -1;
    const tFTFormType kind = GetFormType(data, TQGetHandleSize(handle));
    TQUnLock(handle, 0);
    std::memset(info, 0, sizeof *info);
    info->split = -1;
    info->frameAttrs = kDefaultFrameAttrs;
    info->charset = kMacRoman;
    if (kind == kFormTypePropStream) {
        CPropertyStream stream;
        int32_t result = stream.LoadFromHandle(handle);
        if (result != 0) return result;
        HeaderState state{info, false};
        return stream.EnumProperties(ReadHeaderProperty, &state);
    }
    if (kind == kFormTypeRecordFile) {
        CHandleStream stream;
        CRecordFile file;
        if (stream.IByHandle(handle) != 0 || file.IRecordFile(&stream) != 0) return -1;
        int16_t type = 0;
        uint16_t length = 0;
        const uint8_t* header = static_cast<const uint8_t*>(file.NextRecord(&type, &length));
        // The header must be the very first record. Its length is checked once here for the fixed
        // offsets below, the highest being the 16-bit value at 64.
        if (header == nullptr || type != kRecHeader || length < kHeaderSize) return -1;
        // The title has room for 31 characters, at offsets 3 to 33. A length byte of 200 is
        // therefore cut to 31.
        const uint8_t titleLength = header[2] > 31 ? 31 : header[2];
        info->title[0] = titleLength;
        FromMacRoman(header + 3, info->title + 1, titleLength);
        std::memcpy(&info->checksum, header + 38, 2);  // as the two bytes stand
        info->formValue = BE16s(header + 64);
        ConvertFormTemplate(header, &info->bounds);
        const int32_t height = info->bounds.bottom - info->bounds.top;
        // Needs the bounds converted just above, as the split is a share of the scaled height.
        // Byte 60 holds the percentage plus one: with a height of 200, a byte of 61 gives 200 * 60
        // / 100 = 120.
        info->split = static_cast<int16_t>(height * (header[60] - 1) / 100);
        info->frameAttrs = kDefaultFrameAttrs;
        info->formValue88 = 0;
        info->charset = kMacRoman;
        return 0;
    }
    TQprintf(kind == kFormTypeAlias ? "CForm::GetFormInfoByHandle Form is an Alias\n"
                                    : "CForm::GetFormInfoByHandle Unknown form version\n");
    return -1;
}
