// Fields that hold a 32-bit value and show it as text.
//
// CLongField is the plain long-value field. CFieldWithChoices adds the text form
// of the value, an optional list of choices ("Low;Medium=5;High") and a
// drop-down button that opens the choices in a pop-down, so that the user may
// type a text or pick a choice. CEnum allows list values only; CFormsField is a
// choice field listing the form templates of the resources.
//
// A template's number format is parsed once: literal text with exactly one
// integer conversion; anything else shows the value in plain decimal. The format
// is never handed to printf as it stands.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/formatting.h"
#include "foundation/handles.h"
#include "framework/forms/field.h"

class CEditPane;
class CListEditor;

// Property ids.
enum : int32_t {
    kChoicePropText = 9,
    kChoicePropEnums = 10,
    kChoicePropValue = 11,
    kChoicePropFormat = 27,
    kChoicePropFormTypes = 72,
    kChoicePropChoiceAttrs = 86,
    kChoicePropChoiceIcon = 99,
};

// The value of a text that is no choice.
inline constexpr int32_t kNoChoiceValue = 0x7FFFFFFF;
// ChoiceAttrs bit: choose from the list only.
inline constexpr int32_t kChoiceListOnly = 1;
// Width of the drop-down button.
inline constexpr int kDropDownWidth = 13;
// Rows a pop-down shows at once.
inline constexpr int kPopDownMaxRows = 20;
// Icons of the standard drop-down arrow, enabled and disabled.
inline constexpr int16_t kDropDownArrowIcon = 135;
inline constexpr int16_t kDropDownArrowDisabledIcon = 136;
// The pop-down's attributes.
inline constexpr long kPopDownAttributes = 0xB0;
// Error: the text editor cannot deliver its text.
inline constexpr int32_t kChoiceErrNoText = 6001;

// FormTypes bits.
enum : int32_t {
    kFormTypesAppFile = 0x1,
    kFormTypesCurrentFile = 0x2,
    kFormTypesQVft = 0x4,
    kFormTypesQVuf = 0x8,
    kFormTypesQVfs = 0x10,
};

// Calls visit(label, value) for every entry of a list of choices with the
// running values, separators included; stops when visit answers true.
template <typename Visit>
void ForEachChoice(const std::string& list, Visit visit) {
    const char* cursor = list.data();
    const char* end = cursor + list.size();
    int32_t value = -1;
    Str255 label;
    while (cursor < end) {
        const char* before = cursor;
        if (!TQParseEnumerations(&cursor, end, label, &value) && label[0] == 0 && cursor == before) break;
        if (visit(static_cast<ConstStringPtr>(label), value)) return;
        if (cursor == before) break;
    }
}

// The label "-" marks a separator: no row of a list, but it takes a value.
inline bool IsChoiceSeparator(ConstStringPtr label) { return label[0] == 1 && label[1] == '-'; }

// A number format read from a template: literal text around exactly one integer
// conversion (%[flags][width][.prec][l](d|i|u|x|X|o)), "%%" standing for a
// percent sign. Anything else is not a valid format.
class CNumberFormat {
public:
    // Parses at most the first 255 bytes; false (and no valid format) otherwise.
    bool Parse(const char* text, int32_t length);
    bool IsValid() const { return mValid; }
    // Formats the value into at most 255 bytes: the length.
    int32_t Format(int32_t value, char* out, int32_t size) const;

private:
    bool mValid = false;
    std::string mPrefix, mSuffix;
    std::string mConversion;  // e.g. "%-5ld"
};

// Formats `value` with the template format text (length bytes), or in plain
// decimal when the text is no valid format; the length written (at most 255).
int32_t FormatLongValue(const char* format, int32_t length, int32_t value, char* out, int32_t size);

class CLongField : public CField {
public:
    static constexpr int32_t kClassID = 20;

    CLongField() = default;
    ~CLongField() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int GetLong(int32_t* value) override;
    // A different value is stored and the content redrawn: 1; else 0.
    int SetLong(int32_t value) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;

    int32_t GetMultiplier() const { return Multiplier; }
    int32_t GetMin() const { return Min; }
    int32_t GetMax() const { return Max; }
    int32_t GetIncrement() const { return Increment; }
    TQHandle GetFormatHandle() const { return hSprintfFmt; }

protected:
    int32_t Value = 0;
    int32_t Multiplier = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Increment = 0;
    TQHandle hSprintfFmt = 0;
};

class CFieldWithChoices : public CLongField {
public:
    static constexpr int32_t kClassID = 91;

    CFieldWithChoices();
    ~CFieldWithChoices() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // Overrides, in slot order.
    int32_t SaveProperties(CPropertyStream* stream) override;
    void SetAttrs(uint32_t attributes) override;
    int SetLong(int32_t value) override;
    int32_t SetText(const void* bytes, int32_t length) override;
    int32_t GetText(void* buffer, int32_t size) override;
    int32_t HowMuchText() override;
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    int ClickWithEditor(CForm* form, CEditor* editor, TQPoint where) override;
    int StartEditor(int16_t character, int16_t key) override;
    CEditor* CreateEditor() override;
    int32_t GetDataFromEditor(CEditor* editor) override;
    void CalcAreas() override;

    // Added operations, in slot order.
    // The text from the value: 1 when the text was set, 0 when it was kept.
    virtual int ConvertToString();
    // The label of the value's choice (1), or the value as a number (0).
    virtual int ValueToStr(unsigned char* text);
    // The value of the choice labelled with the text (1); else 0x7FFFFFFF (0).
    virtual int StrToValue(const unsigned char* text, int32_t* value);
    virtual TQHandle GetEnumHandle();
    virtual int HasChoices();
    virtual CEditor* CreateChoicesEditor();
    virtual CEditor* CreateEditPane();
    virtual int GetMinDropDownWidth() { return 0; }

    // Non-virtual.
    int ChooseFromListOnly() const { return (ChoiceAttrs & kChoiceListOnly) != 0; }
    // The pop-down of choices, with the row of the current value in *row (-1
    // when no entry matches); null for no rows.
    CListEditor* CreatePopDown(int* row);
    // The list of choices as bytes: a pointer into the handle and its length.
    int32_t GetDropDownData(const char** text);
    // The label of the choice whose value is Value: 1 when there is one.
    int FindSubstitute(unsigned char* label);
    void DrawDropDown();
    // Sets a new text editor up over the field with the field's text: the
    // editor, or null (the pane disposed) when it cannot be opened.
    CEditor* SetUpEditPane(CEditPane* pane);

    const RECT& GetDropDownRect() const { return fDropDown; }
    TQPoint GetLastClick() const { return fLastClick; }
    void SetLastClick(TQPoint where) { fLastClick = where; }
    int32_t GetChoiceAttrs() const { return ChoiceAttrs; }
    int16_t GetChoiceIconID() const { return ChoiceIconID; }
    // Which editor is open: 0 none, 1 the text editor, 2 the pop-down.
    int GetOpenEditor() const { return fOpenEditor; }

protected:
    enum : int { kNoEditor = 0, kTextEditor = 1, kPopDownEditor = 2 };

    TQHandle hText = 0;
    int32_t MaxChars = 0;
    int32_t ChoiceAttrs = 0;
    TQHandle hEnums = 0;
    int16_t ChoiceIconID = 0;

    TQPoint fLastClick{-1, -1};
    int fOpenEditor = kNoEditor;
    RECT fDropDown{0, 0, 0, 0};
};

class CEnum : public CFieldWithChoices {
public:
    static constexpr int32_t kClassID = 28;

    CEnum();

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void DoKeyDown(int16_t character, int16_t key) override;
    // The field's absolute bounds: where a combo box places its list.
    virtual void GetListSize(RECT* out);
};

class CFormsField : public CEnum {
public:
    static constexpr int32_t kClassID = 60;

    ~CFormsField() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    // The cached list of the chosen form resources, built once.
    TQHandle GetEnumHandle() override;

    int32_t GetFormTypes() const { return FormTypes; }

protected:
    int32_t FormTypes = 0;
    TQHandle fFormList = 0;
};

CPropertyRoot* ClassRegCLongField();
CPropertyRoot* ClassRegCFieldWithChoices();
CPropertyRoot* ClassRegCEnum();
CPropertyRoot* ClassRegCFormsField();

// Property-table rows of a long-value field, and those a field with choices
// adds after them; the classes derived from them list both after the box rows.
#define QV_LONG_FIELD_ROWS(Class)                                                          \
    {"Value", kPropInt32, QV_PROPERTY_OFFSET(Class, Value), 0, kChoicePropValue},          \
    {"Multiplier", kPropInt32, QV_PROPERTY_OFFSET(Class, Multiplier), 0, kBoxPropMultiplier}, \
    {"Min", kPropInt32, QV_PROPERTY_OFFSET(Class, Min), 0, kBoxPropMin},                   \
    {"Max", kPropInt32, QV_PROPERTY_OFFSET(Class, Max), 0, kBoxPropMax},                   \
    {"Increment", kPropInt32, QV_PROPERTY_OFFSET(Class, Increment), 0, kBoxPropIncrement}, \
    {"hSprintfFmt", kPropText, QV_PROPERTY_OFFSET(Class, hSprintfFmt), 0, kChoicePropFormat},

#define QV_CHOICE_FIELD_ROWS(Class)                                                          \
    {"hText", kPropText, QV_PROPERTY_OFFSET(Class, hText), 0, kChoicePropText},              \
    {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(Class, MaxChars), 0, kFieldPropMaxChars},    \
    {"ChoiceAttrs", kPropInt32, QV_PROPERTY_OFFSET(Class, ChoiceAttrs), 0, kChoicePropChoiceAttrs}, \
    {"hEnums", kPropText, QV_PROPERTY_OFFSET(Class, hEnums), 0, kChoicePropEnums},           \
    {"ChoiceIconID", kPropInt16, QV_PROPERTY_OFFSET(Class, ChoiceIconID), 0, kChoicePropChoiceIcon},
