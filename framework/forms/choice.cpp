// Long-value fields and fields with choices.
#include "framework/forms/choice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/formatting.h"
#include "foundation/resource_chain.h"
#include "foundation/sysservices.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "framework/forms/popup.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/pane.h"
#include "framework/windows/textedit.h"

// Keeps a 32-bit Value and, for fields with choices, a text matched to it through a list of
// label=value entries. A new value goes through ConvertToString, which takes the label from the
// list or else formats the number; a new text goes through StrToValue, which looks the value up.
// CreateEditor opens a text editor or a pop-down list, depending on the list-only setting and
// fLastClick, and GetDataFromEditor brings the result back into both Value and text. CFormsField
// builds its list from form resources.
CPropertyRoot* ClassRegCLongField() { return new CLongField; }
CPropertyRoot* ClassRegCFieldWithChoices() { return new CFieldWithChoices; }
CPropertyRoot* ClassRegCEnum() { return new CEnum; }
CPropertyRoot* ClassRegCFormsField() { return new CFormsField; }

namespace {

// The most bytes of a format, a text or a label that are used.
constexpr int32_t kMaxShortText = 255;
// Width and precision a number format may ask for.
constexpr int kMaxFormatWidth = 255;
// The label of a separator entry.
const unsigned char kSeparatorLabel[] = {1, '-'};
// Extra data kinds of the list of choices and of the number format.
constexpr int16_t kExtraEnums = kExtraChoiceText;
constexpr int16_t kExtraFormat = kExtraChoiceData;

// The bytes of a handle (text up to its first NUL).
std::string HandleText(TQHandle h) {
    if (h == 0) return {};
    const uint32_t size = TQGetHandleSize(h);
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(h, &state));
    if (p == nullptr) return {};
    // strnlen stops at the handle's size, so bytes without a closing NUL are read no further than
    // their end.
    std::string text(p, strnlen(p, size));
    TQUnLock(h, state);
    return text;
}

// Replaces the bytes of *h (made when missing): false when out of memory.
bool SetHandleBytes(TQHandle* h, const void* bytes, int32_t length) {
    if (length < 0) length = 0;
    if (*h == 0) *h = TQNewHandle(0);
    if (*h == 0) return false;
    return TQPtrToXHandle(bytes, *h, static_cast<uint32_t>(length)) == 0;
}

// A handle whose first byte is NUL counts as empty too, the same as no handle at all.
bool HasBytes(TQHandle h) { return h != 0 && TQGetHandleSize(h) > 0 && !HandleText(h).empty(); }

void CopyPString(unsigned char* out, const char* text, size_t length) {
    // The length byte of a Pascal string holds at most 255, so longer text is cut there.
    const size_t n = std::min<size_t>(length, kMaxShortText);
    out[0] = static_cast<unsigned char>(n);
    // An empty text may come without a buffer.
    if (n > 0) std::memcpy(out + 1, text, n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Number formats
// ---------------------------------------------------------------------------
bool CNumberFormat::Parse(const char* text, int32_t length) {
    // Everything is reset first, so a format that fails halfway leaves mValid false and Format
    // then writes nothing.
    mValid = false;
    mPrefix.clear();
    mSuffix.clear();
    mConversion.clear();
    if (text == nullptr || length <= 0) return false;
    // Cutting at the first NUL matters for the strchr tests below as well, since strchr would find
    // a NUL in any set.
    const size_t n = strnlen(text, static_cast<size_t>(std::min(length, kMaxShortText)));
    bool haveConversion = false;
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        // Literal text goes to the prefix until the conversion has been read and to the suffix
        // after it.
        std::string& literal = haveConversion ? mSuffix : mPrefix;
        if (c != '%') {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == '%') {
            literal += '%';
            i += 2;
            continue;
        }
        // Format hands over a single value, so a second conversion would read an argument that is
        // not there.
        if (haveConversion) return false;  // a second conversion
        std::string conversion = "%";
        ++i;
        while (i < n && std::strchr("-+ #0", text[i]) != nullptr) conversion += text[i++];
        int width = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            width = width * 10 + (text[i] - '0');
            // The test runs on every digit, so width cannot overflow: %300d passes 3 and 30 and
            // fails at 300.
            if (width > kMaxFormatWidth) return false;
            conversion += text[i++];
        }
        if (i < n && text[i] == '.') {
            conversion += text[i++];
            int precision = 0;
            while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
                precision = precision * 10 + (text[i] - '0');
                if (precision > kMaxFormatWidth) return false;
                conversion += text[i++];
            }
        }
        // The length letter is dropped because Format passes an int or unsigned; %ld is stored as
        // %d.
        if (i < n && text[i] == 'l') ++i;  // the value is 32 bits either way
        // Only integer conversions are accepted. A star for the width ends up here too and is
        // refused, as no argument would supply it.
        if (i >= n || std::strchr("diuxXo", text[i]) == nullptr) return false;
        conversion += text[i++];
        mConversion = conversion;
        haveConversion = true;
    }
    // Text without a conversion is not a valid format. From "Nr. %05ld!" come the prefix "Nr. ",
    // the conversion "%05d" and the suffix "!", so 42 is shown as "Nr. 00042!".
    mValid = haveConversion;
    return mValid;
}

int32_t CNumberFormat::Format(int32_t value, char* out, int32_t size) const {
    if (!mValid || out == nullptr || size <= 0) return 0;
    char number[kMaxShortText + 1];
    const char kind = mConversion.back();
    // The argument type has to match the conversion: -1 prints as -1 with d but as 4294967295 with
    // u.
    if (kind == 'd' || kind == 'i')
        std::snprintf(number, sizeof number, mConversion.c_str(), static_cast<int>(value));
    else
        std::snprintf(number, sizeof number, mConversion.c_str(), static_cast<unsigned>(value));
    std::string text = mPrefix + number + mSuffix;
    // The result is cut to the buffer or to 255 bytes, whichever is less. No NUL is added, so
    // callers must use the returned count.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(text.size(), std::min(size, kMaxShortText)));
    std::memcpy(out, text.data(), static_cast<size_t>(n));
    return n;
}

int32_t FormatLongValue(const char* format, int32_t length, int32_t value, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return 0;
    CNumberFormat parsed;
    // A missing, empty or unusable format falls through to the plain decimal number.
    if (parsed.Parse(format, length)) return parsed.Format(value, out, size);
    Str255 decimal;
    TQNumToString(value, decimal);
    const int32_t n = std::min<int32_t>(decimal[0], size);
    std::memcpy(out, decimal + 1, static_cast<size_t>(n));
    return n;
}

// ---------------------------------------------------------------------------
// CLongField
// ---------------------------------------------------------------------------
CLongField::~CLongField() { TQDispose(&hSprintfFmt); }

const tPropListItem* CLongField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CLongField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CLongField)
        QV_LONG_FIELD_ROWS(CLongField)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CLongField::IsA(int32_t classId) const { return classId == kClassID || CField::IsA(classId); }

int CLongField::GetLong(int32_t* value) {
    if (value != nullptr) *value = Value;
    return 1;
}

int CLongField::SetLong(int32_t value) {
    if (value == Value) return 0;
    Value = value;
    Inval(kDrawContents);
    return 1;
}

void CLongField::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id != nullptr) *id = kChoicePropValue;
    if (kind != nullptr) *kind = kPropInt32;
}

// ---------------------------------------------------------------------------
// CFieldWithChoices
// ---------------------------------------------------------------------------
CFieldWithChoices::CFieldWithChoices() { hText = TQNewHandle(0); }

CFieldWithChoices::~CFieldWithChoices() {
    TQDispose(&hText);
    TQDispose(&hEnums);
}

const tPropListItem* CFieldWithChoices::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CFieldWithChoices", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CFieldWithChoices)
        QV_LONG_FIELD_ROWS(CFieldWithChoices)
        QV_CHOICE_FIELD_ROWS(CFieldWithChoices)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CFieldWithChoices::IsA(int32_t classId) const { return classId == kClassID || CLongField::IsA(classId); }

int32_t CFieldWithChoices::SaveProperties(CPropertyStream* stream) {
    if (!ChooseFromListOnly()) return CLongField::SaveProperties(stream);
    // The text of a list-only field follows from its value.
    TQHandle text = hText;
    // With the handle out of the way the base class finds no text to write. It must be put back
    // afterwards, or the field would lose its text and nothing would dispose of the handle.
    hText = 0;
    const int32_t result = CLongField::SaveProperties(stream);
    hText = text;
    return result;
}

void CFieldWithChoices::SetAttrs(uint32_t attributes) {
    const uint32_t before = fAttributes;
    CLongField::SetAttrs(attributes);
    // The attributes are stored again as passed, whatever the base class made of them.
    fAttributes = attributes;
    if (AllIn() && ((before & kBoxProtected) == 0 || (before & kBoxEditable) == 0)) {
        // The drop-down button exists only in an editable field, so the areas depend on the
        // attributes. Before the properties are all in there is nothing to lay out yet.
        CalcAreas();
        Inval(kDrawAll);
    }
}

int CFieldWithChoices::SetLong(int32_t value) {
    if (value == Value) return 0;
    Value = value;
    if (!ConvertToString()) return 0;
    Inval(kDrawContents);
    return 1;
}

int32_t CFieldWithChoices::SetText(const void* bytes, int32_t length) {
    // A null buffer is accepted with length 0, which empties the text; with a positive length it
    // is refused.
    if (length < 0 || (length > 0 && bytes == nullptr)) return 0;
    Str255 label;
    // Only the first 255 bytes take part in the lookup, while the handle below receives the whole
    // text.
    CopyPString(label, static_cast<const char*>(bytes), static_cast<size_t>(length));
    int32_t value = kNoChoiceValue;
    StrToValue(label, &value);
    // Text that matches no entry sets kNoChoiceValue, which marks the field as holding free text.
    Value = value;
    SetHandleBytes(&hText, bytes, length);
    Inval(kDrawContents);
    return length;
}

int32_t CFieldWithChoices::GetText(void* buffer, int32_t size) {
    if (hText == 0 || buffer == nullptr || size <= 0) return 0;
    // At most size bytes are copied and no NUL is added; the return value is the only mark of the
    // end.
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(TQGetHandleSize(hText), static_cast<uint32_t>(size)));
    uint8_t state = 0;
    const void* p = TQLock(hText, &state);
    if (p == nullptr) return 0;
    std::memcpy(buffer, p, static_cast<size_t>(n));
    TQUnLock(hText, state);
    return n;
}

int32_t CFieldWithChoices::HowMuchText() { return hText != 0 ? static_cast<int32_t>(TQGetHandleSize(hText)) : 0; }

void CFieldWithChoices::SetExtraData(int16_t kind, const void* bytes, int32_t length) {
    if (kind != kExtraEnums) {
        CLongField::SetExtraData(kind, bytes, length);
        return;
    }
    if (length > 0 && bytes != nullptr) {
        // This has to be read before the bytes are replaced. Only a first list can make the
        // drop-down button appear, so a list that replaces another needs no new layout.
        const bool hadList = HasBytes(hEnums);
        if (!SetHandleBytes(&hEnums, bytes, length)) return;
        if (AllIn() && !hadList) CalcAreas();
        // New labels may name the same value differently, so the text is made again from Value.
        // Free text has no value to rebuild it from and is left alone.
        if (Value != kNoChoiceValue) ConvertToString();
        Inval(kDrawContents);
    } else {
        TQDispose(&hEnums);
        // Without its own list the field may still use its owner's, so CalcAreas asks again
        // whether there are choices.
        if (AllIn()) CalcAreas();
    }
}

void CFieldWithChoices::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id != nullptr) *id = kChoicePropText;
    if (kind != nullptr) *kind = kPropText;
}

int CFieldWithChoices::FindSubstitute(unsigned char* label) {
    const char* list = nullptr;
    const int32_t length = GetDropDownData(&list);
    int32_t index = 0;
    Str255 found;
    // The search is by Value. Without a list or a matching entry the label is left untouched and 0
    // is returned.
    if (length <= 0 || !TQSearchEnumerations(Value, list, length, found, &index)) return 0;
    if (label != nullptr) std::memcpy(label, found, static_cast<size_t>(found[0]) + 1);
    return 1;
}

// Returns 1 when the text is a label from the list and 0 when it is a formatted number;
// ConvertToString relies on that difference.
int CFieldWithChoices::ValueToStr(unsigned char* text) {
    if (text == nullptr) return 0;
    if (FindSubstitute(text)) return 1;
    // A Multiplier of 0 counts as 1, which avoids a division by zero. The division drops the
    // remainder: 1250 with a Multiplier of 100 shows 12.
    const int64_t divisor = Multiplier != 0 ? Multiplier : 1;
    // The division is done in 64 bits because the lowest 32-bit value divided by -1 does not fit;
    // the clamp makes it 2147483647.
    const auto shown = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(Value) / divisor, INT32_MIN, INT32_MAX));
    std::string format = HandleText(hSprintfFmt);
    if (format.empty()) {
        // The field's own format comes first; one attached as extra data is used only when that is
        // empty.
        if (const auto* extra = static_cast<const COtherExtraData*>(GetExtraData(kExtraFormat)))
            format = HandleText(extra->fData);
    }
    char out[kMaxShortText];
    const int32_t n = FormatLongValue(format.data(), static_cast<int32_t>(format.size()), shown, out, kMaxShortText);
    CopyPString(text, out, static_cast<size_t>(n));
    return 0;
}

int CFieldWithChoices::ConvertToString() {
    Str255 text;
    const int choice = ValueToStr(text);
    // A list-only field never shows a bare number: a value without an entry leaves the old text
    // and returns 0.
    if (!choice && ChooseFromListOnly()) return 0;
    SetHandleBytes(&hText, text + 1, text[0]);
    return 1;
}

int CFieldWithChoices::StrToValue(const unsigned char* text, int32_t* value) {
    const char* list = nullptr;
    const int32_t length = GetDropDownData(&list);
    int32_t found = 0;
    if (text != nullptr && length > 0 && TQSearchForStr(list, length, text, &found)) {
        if (value != nullptr) *value = found;
        return 1;
    }
    // The value is set on failure as well, so a caller cannot go on with a stale one.
    if (value != nullptr) *value = kNoChoiceValue;
    return 0;
}

TQHandle CFieldWithChoices::GetEnumHandle() {
    // The field's own list wins over the one its owner holds for several fields. The handle still
    // belongs to whichever of them holds it, so callers must not dispose of it.
    if (HasBytes(hEnums)) return hEnums;
    if (fOwner != nullptr) {
        if (const auto* extra = static_cast<const COtherExtraData*>(fOwner->GetExtraData(kExtraEnums)))
            if (HasBytes(extra->fData)) return extra->fData;
    }
    return 0;
}

int CFieldWithChoices::HasChoices() { return GetEnumHandle() != 0 ? 1 : 0; }

int32_t CFieldWithChoices::GetDropDownData(const char** text) {
    const TQHandle h = GetEnumHandle();
    // The pointer is cleared first, so every early return leaves a null pointer together with
    // length 0.
    if (text != nullptr) *text = nullptr;
    if (h == 0) return 0;
    const auto* p = static_cast<const char*>(TQLock(h, nullptr));
    if (p == nullptr) return 0;
    TQUnLock(h, 0);
    if (text != nullptr) *text = p;
    return static_cast<int32_t>(strnlen(p, TQGetHandleSize(h)));
}

void CFieldWithChoices::CalcAreas() {
    CLongField::CalcAreas();
    // An empty rectangle fails each hit test of the form x >= left and x < right, so a field
    // without a button cannot be clicked there.
    fDropDown = RECT{0, 0, 0, 0};
    if ((fAttributes & kBoxEditable) == 0 || !HasChoices()) return;
    const LONG right = fContents.right;
    fContents.right -= kDropDownWidth;
    // If the button would use up the whole width, it takes over the field's full bounds. fContents
    // then has no width, and Draw leaves out the frame and the text.
    if (fContents.right > fContents.left)
        fDropDown = RECT{fContents.right, fContents.top, right, fContents.bottom};
    else
        fDropDown = fAbsBounds;
}

void CFieldWithChoices::Draw(int flags) {
    const bool hasWidth = fContents.right > fContents.left;
    const bool editable = (fAttributes & kBoxEditable) != 0;
    if (flags & kDrawFrame) {
        if (hasWidth) {
            const uint32_t saved = fAttributes;
            // The flag is set directly and only for DrawFrame. Going through SetAttrs could lay
            // the field out again and invalidate it in the middle of drawing.
            if (editable) fAttributes |= kFieldFramedEntry;
            DrawFrame();
            fAttributes = saved;
        }
        if (editable && HasChoices()) DrawDropDown();
    }
    if ((flags & (kDrawContents | kDrawFocus)) && hasWidth) {
        // The background is filled first, or the old text would show through a shorter new one.
        FillContents();
        char text[kMaxShortText];
        const int32_t n = std::max<int32_t>(0, GetText(text, kMaxShortText));
        // Grey marks an editable field that is protected for now; one that was never editable
        // keeps its normal text colour.
        const bool grey = editable && (fAttributes & kBoxProtected) != 0;
        if (grey) TQGrayText();
        DrawStringInBox(&fContents, text, n);
        if (grey) TQTextNormal();
    }
    DrawFocus();
}

void CFieldWithChoices::DrawDropDown() {
    RECT r = fDropDown;
    const bool disabled = (fAttributes & kBoxEditable) == 0 || (fAttributes & kBoxProtected) != 0;
    if (ChoiceIconID != 0) {
        int16_t id = ChoiceIconID;
        // The disabled look is the icon with the next id, used only when that icon exists;
        // otherwise the normal one is drawn.
        if (disabled && TQGetMacIcon(static_cast<int16_t>(id + 1)) != 0) id = static_cast<int16_t>(id + 1);
        TQDrawIcon(&r, id, 0x200);
        return;
    }
    if (g3DLook) {
        DrawFramedBox(&r, kFrameButton, 1, 1, 0);
    } else {
        RECT frame = r;
        frame.top -= 1;
        frame.right -= 1;
        TQFrameRect(&frame);
        if (fOwner == nullptr || !fOwner->IsA(kFixedListClassID)) {
            // The shadow: a line along the bottom and up the right side.
            PaintLine(frame.left + 1, frame.bottom, frame.right - frame.left, 1);
            PaintLine(frame.right, frame.top + 1, 1, frame.bottom - frame.top);
        }
    }
    // Centres the 9 by 9 arrow: a button 15 wide gives dx = 3.
    const int dx = (r.right - r.left - 9) / 2;
    const int dy = (r.bottom - r.top - 9) / 2;
    RECT arrow{r.left + dx, r.top + dy, r.left + dx + 9, r.top + dy + 9};
    TQDrawIcon(&arrow, disabled ? kDropDownArrowDisabledIcon : kDropDownArrowIcon, 0x200);
}

void CFieldWithChoices::Click(TQPoint where) {
    // The point is stored before the base class handles the click, because CreateEditor chooses
    // the kind of editor from it.
    fLastClick = where;
    CLongField::Click(where);
}

int CFieldWithChoices::StartEditor(int16_t character, int16_t key) {
    const int start = CLongField::StartEditor(character, key);
    // In a list-only field the space is the one character that reports a started editor; typed
    // letters return 0.
    if (start && ChooseFromListOnly()) return character == ' ';
    return start;
}

CEditor* CFieldWithChoices::CreateEditor() {
    if ((fAttributes & kBoxEditable) == 0) return nullptr;
    CEditor* editor = nullptr;
    int opened = kNoEditor;
    // Where the click fell does not matter in a list-only field: it opens the pop-down or, without
    // choices, nothing.
    if (ChooseFromListOnly()) {
        if (HasChoices()) {
            editor = CreateChoicesEditor();
            opened = kPopDownEditor;
        }
        fOpenEditor = editor != nullptr ? opened : kNoEditor;
        return editor;
    }
    const int x = fLastClick.x;
    // An x of -1 means no click is pending, as when the editor is opened from the keyboard, and
    // that leads to the text editor.
    if (x == -1 || (x >= fContents.left && x < fContents.right)) {
        editor = CreateEditPane();
        opened = kTextEditor;
    } else if (x >= fDropDown.left && x < fDropDown.right && HasChoices()) {
        editor = CreateChoicesEditor();
        opened = kPopDownEditor;
    }
    fOpenEditor = editor != nullptr ? opened : kNoEditor;
    // The click is used up here, so that a later opening without a click is not taken for one on
    // the button.
    fLastClick = TQPoint{-1, -1};
    return editor;
}

int CFieldWithChoices::ClickWithEditor(CForm* form, CEditor* editor, TQPoint where) {
    // Returning 0 leaves the click to the caller; past this test every path returns 1.
    if (ChooseFromListOnly() || form == nullptr) return 0;
    const bool popDownOpen = editor != nullptr && editor->GetID() == kPopUpEditorViewID;
    const bool inContent = where.x >= fContents.left && where.x < fContents.right;
    const bool inButton = where.x >= fDropDown.left && where.x < fDropDown.right && HasChoices();
    if (inContent && popDownOpen) {
        // The pop-down has to go before the new editor is made, and fLastClick must be set before
        // CreateEdit so that the click in the text area selects the text editor.
        form->ChuckEdit();
        fLastClick = where;
        form->CreateEdit();
        // The editor is fetched from the form again, since the one passed in has just been thrown
        // away.
        if (CEditor* text = form->GetEditor()) {
            text->BecomeFocus();
            text->DoCommand(kCmdSelectAll);
        }
        return 1;
    }
    if (inButton && !popDownOpen) {
        // The typed text is validated first. If an editor is still there afterwards, the pop-down
        // is not opened over it.
        form->ValidateEditorIntoFocus();
        if (form->GetEditor() != nullptr) return 1;
        fLastClick = where;
        form->CreateEdit();
        return 1;
    }
    if (inButton && popDownOpen) {
        // A second click on the button closes the list without taking a row, so Value and text
        // stay as they were.
        form->ChuckEdit();
        fOpenEditor = kNoEditor;
        return 1;
    }
    return 1;
}

CEditor* CFieldWithChoices::CreateEditPane() { return SetUpEditPane(new CEditPane); }

// Takes over the pane: it is either returned ready for use or disposed of on failure, so the
// caller must not touch it after a null result.
CEditor* CFieldWithChoices::SetUpEditPane(CEditPane* pane) {
    if (pane == nullptr) return nullptr;
    pane->SetMultiLine(0);
    pane->SetPassword(0);
    RECT r;
    GetEditorBounds(&r);
    // fit is 1 when the editor's rectangle starts one pixel above the contents, as with contents
    // at 50 and the editor at 49.
    const int fit = r.top == fContents.top - 1;
    CPane* owner = GetPane();
    if (pane->IEditPane(kEditorViewID, static_cast<long>(fAttributes), &r, owner, owner, fit) != 0) {
        pane->Dispose();
        return nullptr;
    }
    pane->SetBreakKeys(FormBreakKeysSingleLine);
    // The extra byte keeps the vector from being empty, so data() is valid and size() - 1 is the
    // full text length even when there is no text.
    std::vector<unsigned char> text(static_cast<size_t>(std::max<int32_t>(HowMuchText(), 0)) + 1);
    const int32_t got = GetText(text.data(), static_cast<int32_t>(text.size()) - 1);
    pane->SetData(text.data(), std::max<int32_t>(got, 0));
    return pane;
}

CListEditor* CFieldWithChoices::CreatePopDown(int* row) {
    // Row -1 stands for no current row, and stays so when Value matches no entry.
    if (row != nullptr) *row = -1;
    const TQHandle list = GetEnumHandle();
    if (list == 0) return nullptr;
    const int32_t entries = TQCountEnumerations(list, kSeparatorLabel);
    if (entries <= 0) return nullptr;
    // The list grows with its entries up to kPopDownMaxRows; further entries are still appended
    // below.
    const int rows = std::min<int32_t>(entries, kPopDownMaxRows);
    auto* popDown = new CListEditor(gGrunt);
    if (popDown == nullptr) return nullptr;
    // Selecting the font gives the row height; at least 1 keeps the list from having no height.
    const int rowHeight = std::max(1, SelectFieldFont());
    // The list is never narrower than the field it hangs under.
    const int width = std::max<int>(fAbsBounds.right - fAbsBounds.left, GetMinDropDownWidth());
    CPane* pane = GetPane();
    const int error = popDown->IListEditor(kPopUpEditorViewID, kPopDownAttributes,
                                           TQPoint{fAbsBounds.left, fAbsBounds.bottom}, width, rowHeight * rows, pane,
                                           pane, this, static_cast<int16_t>(width), static_cast<int16_t>(rowHeight));
    if (error != 0) {
        popDown->Dispose();
        return nullptr;
    }
    popDown->SetBreakKeys(FormBreakKeys);
    int index = 0;
    ForEachChoice(HandleText(list), [&](ConstStringPtr label, int32_t value) {
        // Separators are neither shown nor counted. The row numbers therefore agree with those
        // GetDataFromEditor looks up with the same separator label.
        if (IsChoiceSeparator(label)) return false;
        popDown->AppendItem(label);
        // When several entries share a value, the first one is marked, because row is set only
        // while it is still negative.
        if (value == Value && row != nullptr && *row < 0) *row = index;
        ++index;
        return false;
    });
    return popDown;
}

CEditor* CFieldWithChoices::CreateChoicesEditor() {
    int row = -1;
    CListEditor* popDown = CreatePopDown(&row);
    if (popDown == nullptr) return nullptr;
    // The list editor exchanges its row as four raw bytes, so the number goes through a 32-bit
    // variable here and in GetDataFromEditor.
    int32_t data = row;
    popDown->SetData(reinterpret_cast<unsigned char*>(&data), 4);
    popDown->Update();
    // PostMessageA only queues the button release, so it is already waiting when StartTracking
    // begins.
    if (CPane* pane = GetPane()) PostMessageA(pane->GetWindHnd(), WM_LBUTTONUP, 0, 0);
    popDown->StartTracking();
    return popDown;
}

int32_t CFieldWithChoices::GetDataFromEditor(CEditor* editor) {
    if (editor == nullptr) return -1;
    if (editor->GetID() == kPopUpEditorViewID) {
        int32_t row = -1;
        if (editor->GetData(reinterpret_cast<unsigned char*>(&row), 4) != 4 || row < 0) {
            fOpenEditor = kNoEditor;
            return 0;  // no row chosen: the field keeps its value
        }
        const char* list = nullptr;
        const int32_t length = GetDropDownData(&list);
        int32_t value = 0;
        // Turns the row back into a value: with A=1, a separator and B=5, row 1 gives 5.
        if (length > 0 && TQGetNthEnumeration(static_cast<int16_t>(row), list, length, &value, kSeparatorLabel)) {
            // Value is set directly because SetLong returns early for an equal value; this way the
            // text is made again even when the same row is picked.
            Value = value;
            ConvertToString();
            Inval(kDrawContents);
        }
        fOpenEditor = kNoEditor;
        return 0;
    }
    const long length = editor->HowMuchData();
    if (length < 0) return kChoiceErrNoText;
    std::vector<unsigned char> text(257);
    // At most 256 bytes of typed text are taken; the rest is dropped.
    const long got = editor->GetData(text.data(), std::min<long>(length, 256));
    fOpenEditor = kNoEditor;
    // SetText also looks the typed text up, so typing a label exactly as listed has the same
    // effect as picking it.
    SetText(text.data(), static_cast<int32_t>(std::clamp<long>(got, 0, 256)));
    return 0;
}

// ---------------------------------------------------------------------------
// CEnum
// ---------------------------------------------------------------------------
CEnum::CEnum() { ChoiceAttrs = kChoiceListOnly; }

const tPropListItem* CEnum::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CEnum", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CEnum)
        QV_LONG_FIELD_ROWS(CEnum)
        QV_CHOICE_FIELD_ROWS(CEnum)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CEnum::IsA(int32_t classId) const { return classId == kClassID || CFieldWithChoices::IsA(classId); }

int32_t CEnum::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CFieldWithChoices::PropertiesAllIn(parent, reason);
    // SaveProperties leaves out the text of a list-only field, so it is rebuilt here, once the
    // value and the list have both been read.
    if (reason == kAllInRecordsEnd && ChooseFromListOnly()) ConvertToString();
    return result;
}

// Goes past CFieldWithChoices, whose primary property is the text, back to the value.
void CEnum::GetPrimaryProperty(int32_t* id, int32_t* kind) { CLongField::GetPrimaryProperty(id, kind); }

void CEnum::DoKeyDown(int16_t character, int16_t key) {
    if ((fAttributes & kBoxEditable) != 0 && (character == ' ' || character == 13 || key == 13)) {
        // Space and Return act like a click. The point is of no account for a list-only field,
        // since CreateEditor does not look at it there.
        Click(TQPoint{0, 0});
        return;
    }
    CFieldWithChoices::DoKeyDown(character, key);
}

void CEnum::GetListSize(RECT* out) {
    if (out != nullptr) *out = fAbsBounds;
}

// ---------------------------------------------------------------------------
// CFormsField
// ---------------------------------------------------------------------------
CFormsField::~CFormsField() { TQDispose(&fFormList); }

const tPropListItem* CFormsField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CFormsField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CFormsField)
        QV_LONG_FIELD_ROWS(CFormsField)
        QV_CHOICE_FIELD_ROWS(CFormsField)
        {"FormTypes", kPropInt32, QV_PROPERTY_OFFSET(CFormsField, FormTypes), 0, kChoicePropFormTypes},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CFormsField::IsA(int32_t classId) const { return classId == kClassID || CEnum::IsA(classId); }

int32_t CFormsField::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    if (id == kChoicePropFormTypes && data != nullptr) {
        // Starts from the current setting, so data of an unexpected length counts as no change and
        // keeps the list.
        int32_t value = FormTypes;
        if (length == 1) value = *static_cast<const int8_t*>(data);
        else if (length == 2) {
            int16_t v;
            // Copied byte by byte because data need not be aligned for a 16-bit read.
            std::memcpy(&v, data, 2);
            value = v;
        } else if (length == 4) {
            std::memcpy(&value, data, 4);
        }
        // The list was collected for the old FormTypes, so it is dropped and GetEnumHandle builds
        // it anew. The base class stores the new setting only afterwards, which is why the two can
        // still be compared here.
        if (value != FormTypes) TQDispose(&fFormList);
    }
    return CEnum::SetProperty(id, data, length, kind);
}

void CFormsField::GetPrimaryProperty(int32_t* id, int32_t* kind) { CLongField::GetPrimaryProperty(id, kind); }

namespace {

// Collects the entries across all the EnumResources calls, so forms from both files and of all
// three types end up in one list.
struct FormListBuilder {
    std::string text;
    TQOSType type = 0;
};

tEnumRezReturnCode AddFormEntry(TQOSType type, int16_t id, ConstStringPtr name, void* user) {
    auto* builder = static_cast<FormListBuilder*>(user);
    std::string label;
    // The resource's own name is preferred and the form's title is the fallback. If neither is
    // there the label stays empty and the entry shows only the id.
    if (name != nullptr && name[0] > 0) {
        label.assign(reinterpret_cast<const char*>(name) + 1, name[0]);
    } else {
        tFormInfo info{};
        if (CForm::GetFormInfoRec(type, id, &info) == 0)
            label.assign(reinterpret_cast<const char*>(info.title) + 1, info.title[0]);
    }
    // A name holding the list's own separators would break the entry apart.
    for (char& c : label)
        if (c == ';' || c == '=') c = ' ';
    // Room for 255 bytes of label plus the id twice: a 16-bit id takes up to 6 characters, so the
    // longest entry has 272 bytes and a NUL.
    char entry[kMaxShortText + 32];
    // A form named Order with id 128 becomes "Order (128)=128;". The id in the label keeps forms
    // of the same name apart, and the one after the equals sign becomes Value.
    std::snprintf(entry, sizeof entry, "%.*s (%d)=%d;", static_cast<int>(std::min<size_t>(label.size(), kMaxShortText)),
                  label.c_str(), id, id);
    builder->text += entry;
    return kEnumRezContinue;
}

}  // namespace

TQHandle CFormsField::GetEnumHandle() {
    // The list is built on first use and kept until FormTypes changes, so forms added to a file
    // later do not appear in it.
    if (fFormList != 0) return fFormList;
    FormListBuilder builder;
    const TQOSType types[] = {FourCC('Q', 'V', 'f', 't'), FourCC('Q', 'V', 'u', 'f'), FourCC('Q', 'V', 'f', 's')};
    const int32_t typeBits[] = {kFormTypesQVft, kFormTypesQVuf, kFormTypesQVfs};
    // A file whose bit is not set becomes a null entry, which the loop skips just like a file that
    // is not open.
    CResFile* files[] = {(FormTypes & kFormTypesAppFile) ? gpAppResFile : nullptr,
                         (FormTypes & kFormTypesCurrentFile) ? gpResFile : nullptr};
    for (CResFile* file : files) {
        if (file == nullptr) continue;
        // types and typeBits run in parallel, so a new form type needs an entry at the same place
        // in both and a higher loop limit.
        for (int t = 0; t < 3; ++t)
            if (FormTypes & typeBits[t]) file->EnumResources(types[t], AddFormEntry, &builder);
    }
    // Finding no forms is not remembered; the next call searches the files again.
    if (builder.text.empty()) return 0;
    SetHandleBytes(&fFormList, builder.text.data(), static_cast<int32_t>(builder.text.size()));
    // The field keeps ownership of this handle: its destructor or a change of FormTypes disposes
    // of it.
    return fFormList;
}
