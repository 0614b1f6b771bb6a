// Templates and a test field for the form dialog, property editor, preferences
// and keyword form tests, built with the form fixture builders; and a resource
// module that serves the templates as 'QVft' resources while a test runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/resfile.h"
#include "framework/forms/box.h"
#include "platform/resources.h"
#include "tests/framework/form_fixtures.h"

namespace prefsfixtures {

using formfixtures::Bytes;

// A field that holds one 32-bit value, set by the template as property 11:
// enough to stand for any field with a number.
class CTestValueField : public CBox {
public:
    static constexpr int32_t kClassID = 257;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override { return classId == kClassID || CBox::IsA(classId); }
    int GetLong(int32_t* value) override {
        *value = Value;
        return 1;
    }
    int SetLong(int32_t value) override {
        Value = value;
        return 1;
    }
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override {
        *id = 11;
        *kind = 3;
    }
    int32_t Value = 0;
};

// Registers CTestValueField (once).
void RegisterTestFields();

// The preferences form as the program ships it ('QVft' 127): a tab group whose
// first page holds the General preferences and the others one group each,
// then the OK, Cancel, Apply and Reset buttons, then a hidden group for each
// group of preferences the dialog does not offer (Voice, Web).
Bytes PrefsFormTemplate();

// Every preference the form defines, with the initial value of its field.
struct PrefDefault {
    int id;
    int32_t value;
    bool text = false;     // held as text: text fields (empty) and font pickers (a face)
    std::string initial;  // the initial text
};
std::vector<PrefDefault> PrefsFormDefaults();

// 'QVft' 500: the property editor's form, titled "Edit", 200 x 300:
//   1     value field tied to bit 3 of property 2000 (count 1, shift 3)
//   2001  value field, initial value 7
//   2002  string field (text)
//   2003  value field that is not editable
//   2100  box array of value fields, one row
Bytes PropEditTemplate();
// 'QVft' 501: a preferences form: value fields 1150 (initial 1), 1152 (32400)
// and 10000 (1), the string field 1109 and a non-editable value field 50.
Bytes DefaultsTemplate();
// 'QVft' 600: a keyword form: string fields 3001 (server), 3004 (user), value
// fields 3002 (port, 32-bit) and 3003 (retries, 16-bit), and a choice field
// stand-in 3005 (a value field); the value fields start at -1 (no value).
Bytes KeywordTemplate();

// A resource module holding 'QVft' templates, current while it lives.
class TemplateModule {
public:
    explicit TemplateModule(std::vector<std::pair<int16_t, Bytes>> templates);
    ~TemplateModule();

private:
    std::vector<Bytes> fData;
    std::vector<QvResourceEntry> fEntries;
    QvResourceTable fTable{};
    HINSTANCE fInstance = nullptr;
    CWinResFile* fFile = nullptr;
};

}  // namespace prefsfixtures
