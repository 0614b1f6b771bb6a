/*
 * Builds form templates in memory as property streams and serves them as resources, so that forms
 * can be loaded without resource files. The template functions describe a form element by element
 * in a PropStream and return its bytes. For the preferences form, one page table drives both the
 * template and the list of expected defaults; only the General page is written out in both places.
 * TemplateModule registers the test field class, keeps the bytes it is given, registers a resource
 * table that points into them, and makes it the current resource file until it is destroyed.
 */
#include "tests/framework/prefs_fixtures.h"

#include <cstdio>

#include "foundation/resource_chain.h"

namespace prefsfixtures {

using formfixtures::PropStream;

// Ties property numbers in a template to members: the Value row lets property 11 set Value, and
// the macro adds the box rows. The row with the null name ends the table, which is static, so the
// pointer stays valid.
const tPropListItem* CTestValueField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CTestValueField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CTestValueField)
        {"Value", kPropInt32, QV_PROPERTY_OFFSET(CTestValueField, Value), 0, 11},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

namespace {

CPropertyRoot* NewTestValueField() { return new CTestValueField; }

Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

constexpr int32_t kEditable = 0xA00;
constexpr int32_t kHidden = 0x100;

}  // namespace

void RegisterTestFields() {
    // A static local is initialised once, so repeated calls, one for each TemplateModule, register
    // the class a single time.
    static const bool done = CPropertyRoot::RegisterClass(CTestValueField::kClassID, NewTestValueField) >= 0;
    (void)done;
}

namespace {

// The kinds of field the preferences form uses.
enum class Kind { Check, Text, Numeric, Choice, Period, Colour, Font };

struct PrefField {
    Kind kind;
    int id;
    const char* caption;
    int32_t value;             // the initial value (text fields start empty)
    // A number can use this too: field 1116 passes "80;240", which AddField writes as property 10.
    const char* choices = "";  // labels and values of a choice; a font picker's face
    int32_t min = 0, max = 0;  // the range of a number
    const char* format = "";   // how a number is shown, when not plainly
};

struct PrefPage {
    const char* title;
    std::vector<PrefField> fields;
    // Whether the dialog offers the page as a tab. The fields of a page it
    // does not offer stay in the form, in a hidden group after the buttons,
    // so that their preferences keep their defaults and stored values.
    bool offered = true;
};

std::string HalfHours() {
    std::string list;
    for (int step = 0; step < 48; ++step) {
        // Step 18 gives 32400 seconds and the item "9:00=32400"; the last, step 47, gives
        // "23:30=84600". The semicolon goes before each item but the first, so the list has no
        // empty item at either end.
        const int seconds = step * 1800;
        char item[32];
        std::snprintf(item, sizeof item, "%s%d:%02d=%d", step == 0 ? "" : ";", seconds / 3600, seconds / 60 % 60,
                      seconds);
        list += item;
    }
    return list;
}

const std::vector<PrefPage>& Pages() {
    // The table keeps a c_str() pointer into this string for field 1152, so the string must be
    // built first and live as long as the table.
    static const std::string halfHours = HalfHours();
    static const std::vector<PrefPage> pages = {
        {"Calendaring",
         {{Kind::Check, 1150, "Show week numbers", 0},
          {Kind::Choice, 1151, "Week starts on:", 1,
           "Sunday=1;Monday=2;Tuesday=3;Wednesday=4;Thursday=5;Friday=6;Saturday=7"},
          {Kind::Choice, 1152, "Work day starts:", 32400, halfHours.c_str()},
          {Kind::Period, 1153, "Work day length:", 28800},
          {Kind::Period, 1154, "Event start interval:", 3600},
          {Kind::Period, 1155, "Event duration:", 3600}}},
        {"Edit",
         {{Kind::Font, 2000, "Font:", 0},
          {Kind::Numeric, 2001, "Size:", 10, "", 1, 200},
          {Kind::Colour, 2002, "Color:", 0},
          {Kind::Check, 2400, "Ignore words in UPPERCASE", 1},
          {Kind::Check, 2401, "Ignore words with numbers", 1},
          {Kind::Check, 2402, "Ignore quoted text", 1},
          {Kind::Check, 2403, "Automatically check on send", 0},
          {Kind::Check, 2404, "Enable suggestions", 1},
          {Kind::Check, 2405, "Ignore URLs", 1},
          {Kind::Check, 2406, "Split contracted words", 0},
          {Kind::Check, 2407, "Split compound words", 0},
          {Kind::Font, 2180, "Font:", 0},
          {Kind::Numeric, 2181, "Size:", 18, "", 1, 200},
          {Kind::Colour, 2182, "Color:", 0},
          {Kind::Choice, 2102, "Content view:", 0, "Normal=0;Page Width=1"}}},
        {"View",
         {{Kind::Numeric, 2090, "Content zoom:", 100, "", 25, 400, "%ld %%"},
          {Kind::Check, 2089, "Set font:", 0},
          {Kind::Font, 2060, "Quoted text", 0},
          {Kind::Check, 2088, "Set size:", 0},
          {Kind::Numeric, 2061, "Size:", 10, "", 1, 200},
          {Kind::Check, 2064, "Quoted text bold", 0},
          {Kind::Check, 2087, "Set color:", 0},
          {Kind::Colour, 2062, "Color:", 0},
          {Kind::Check, 2065, "Quoted text italic", 0},
          {Kind::Check, 2063, "Gray background", 1},
          {Kind::Check, 2066, "Quoted text underlined", 0},
          {Kind::Colour, 2032, "Link text", 0x0000FF00},
          {Kind::Check, 2034, "Links bold", 0},
          {Kind::Check, 2035, "Links italic", 0},
          {Kind::Check, 2036, "Links underlined", 1},
          {Kind::Check, 2098, "Always show images", 1},
          {Kind::Check, 2057, "Set color:", 1}}},
        {"Viewing",
         {{Kind::Check, 1100, "Newest items first", 0},
          {Kind::Check, 1101, "Hide read items", 0},
          {Kind::Choice, 8030, "Time zone:", 0, "Local time=0;Universal time=1"},
          {Kind::Choice, 1276, "Window layout:", 0, "Side by side=0;Above and below=1;List only=2"}}},
        {"Mail Rules",
         {{Kind::Check, 1107, "Apply mail rules to new mail", 0}, {Kind::Text, 1106, "Rules file:", 0}}},
        {"Signature",
         {{Kind::Check, 1108, "Add signature to new messages", 0}, {Kind::Text, 1109, "Signature:", 0}}},
        {"Chat",
         {{Kind::Check, 1102, "Refuse invitations", 0},
          {Kind::Check, 1103, "Sounds during chat and invitations", 1}}},
        {"Paging",
         {{Kind::Numeric, 1116, "Pager characters:", 80, "80;240", 1, 240},
          {Kind::Check, 1118, "Page the subject", 1},
          {Kind::Check, 1120, "Page the size", 0},
          {Kind::Check, 1121, "Page the body", 0}}},
        {"Voice",
         {{Kind::Check, 3300, "Voice 3300", 0},
          {Kind::Check, 3301, "Voice 3301", 0},
          {Kind::Check, 3308, "Voice 3308", 0},
          {Kind::Check, 3306, "Voice 3306", 0},
          {Kind::Check, 3307, "Voice 3307", 0},
          {Kind::Text, 3510, "Voice 3510:", 0},
          {Kind::Check, 3500, "Voice 3500", 0},
          {Kind::Text, 3511, "Voice 3511:", 0},
          {Kind::Check, 3501, "Voice 3501", 0},
          {Kind::Check, 3400, "Voice 3400", 0},
          {Kind::Check, 3401, "Voice 3401", 0},
          {Kind::Check, 3403, "Voice 3403", 0},
          {Kind::Check, 3408, "Voice 3408", 0},
          {Kind::Check, 3409, "Voice 3409", 0},
          {Kind::Check, 1277, "Voice 1277", 0}},
         false},
        {"Web", {{Kind::Numeric, 5510, "Web 5510:", 20, "", 0, 1000}, {Kind::Check, 5512, "Web 5512", 0}}, false},
    };
    return pages;
}

constexpr int kPageTop = 0, kPageBottom = 200, kFormWidth = 660;

// Writes one field with its top left corner at the given place. A check box carries its own
// caption and takes the full width of 310; the other kinds get a label 120 wide and the field in
// the remaining 190. Text and Font fields get no initial value.
void AddField(PropStream& s, const PrefField& f, int top, int left) {
    constexpr int width = 310, labelWidth = 120;
    if (f.kind == Kind::Check) {
        s.Class(27).Int16(1, f.id).Rect(2, top, left, top + 16, left + width).Int32(3, kEditable);
        s.Raw(9, 13, TextBytes(f.caption));
        // A zero state is not written at all. Check boxes keep their state in property 85, the
        // other kinds with a value in property 11.
        if (f.value != 0) s.Int16(85, f.value);
        return;
    }
    // The label's ID is the field's plus 10000, so 2001 gets label 12001. A new field's ID must
    // leave that sum within 16 bits and clear of other IDs.
    s.Class(17).Int16(1, 10000 + f.id).Rect(2, top, left, top + 16, left + labelWidth).Raw(9, 13, TextBytes(f.caption));
    const int fieldLeft = left + labelWidth, fieldRight = left + width;
    switch (f.kind) {
        case Kind::Text:
            s.Class(17).Int16(1, f.id).Rect(2, top, fieldLeft, top + 16, fieldRight).Int32(3, kEditable);
            break;
        case Kind::Numeric:
            s.Class(21).Int16(1, f.id).Rect(2, top, fieldLeft, top + 16, fieldRight).Int32(3, kEditable);
            s.Int32(21, f.min).Int32(22, f.max).Int32(11, f.value);
            if (*f.choices != 0) s.Raw(10, 13, TextBytes(f.choices));
            if (*f.format != 0) s.Raw(27, 13, TextBytes(f.format));
            break;
        case Kind::Choice:
            s.Class(28).Int16(1, f.id).Rect(2, top, fieldLeft, top + 16, fieldRight).Int32(3, kEditable);
            s.Raw(10, 13, TextBytes(f.choices)).Int32(11, f.value);
            break;
        case Kind::Period:
            s.Class(30).Int16(1, f.id).Rect(2, top, fieldLeft, top + 16, fieldRight).Int32(3, kEditable);
            s.Int32(11, f.value);
            break;
        case Kind::Colour:
            s.Class(58).Int16(1, f.id).Rect(2, top, fieldLeft, top + 16, fieldRight).Int32(3, kEditable);
            s.Int32(11, f.value);
            break;
        case Kind::Font:
            s.Class(81).Int16(1, f.id).Rect(2, top, fieldLeft, top + 16, fieldRight).Int32(3, kEditable);
            if (*f.choices != 0) s.Raw(9, 13, TextBytes(f.choices));
            break;
        case Kind::Check:
            break;
    }
}

}  // namespace

std::vector<PrefDefault> PrefsFormDefaults() {
    // PrefsFormTemplate writes the General page by hand, not from Pages(), so its six fields are
    // listed here, and a change there must be made here too. The third value is true for fields
    // that hold text and not a number.
    std::vector<PrefDefault> all = {{10101, 0}, {10000, 1}, {10001, 1}, {10004, 0}, {10002, 0, true}, {10102, 0, true}};
    // Pages that are not offered are included, since their fields are in the form too.
    for (const PrefPage& page : Pages())
        for (const PrefField& f : page.fields)
            all.push_back({f.id, f.value, f.kind == Kind::Text || f.kind == Kind::Font,
                           f.kind == Kind::Font ? f.choices : ""});
    return all;
}

// A Class call starts an element that the following calls describe; Begin opens its children and
// End closes them. The nesting here is form, tab control, page, field. Rect takes the property
// number, then top, left, bottom and right.
Bytes PrefsFormTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 250, kFormWidth).PString(25, "Preferences").Int16(77, 0x159);
    s.Begin();
    s.Class(63).Int16(1, 9000).Rect(2, kPageTop, 0, kPageBottom, kFormWidth).Int32(3, kEditable);
    s.Begin();
    s.Class(66).Rect(2, kPageTop, 0, kPageBottom, kFormWidth).Int32(3, kEditable).Raw(25, 13, TextBytes("General"));
    s.Begin();
    struct Check {
        int id, top;
        const char* caption;
        int state;
    };
    // Boxes of a page are placed from the page's top, which lies below the tab strip.
    const Check checks[] = {{10101, 12, "Make this the default mail program", 0},
                            {10000, 32, "3-D look", 1},
                            {10001, 52, "Active scrolling", 1},
                            {10004, 72, "Use the forms background", 0}};
    for (const Check& c : checks) {
        s.Class(27).Int16(1, c.id).Rect(2, c.top, 10, c.top + 16, 300).Int32(3, kEditable);
        s.Raw(9, 13, TextBytes(c.caption));
        if (c.state != 0) s.Int16(85, c.state);
    }
    s.Class(17).Int16(1, 20002).Rect(2, 94, 10, 110, 110).Raw(9, 13, TextBytes("Background image:"));
    s.Class(62).Int16(1, 10002).Rect(2, 92, 115, 112, 300).Int32(3, kEditable);
    s.Class(17).Int16(1, 20102).Rect(2, 119, 10, 135, 110).Raw(9, 13, TextBytes("Download folder:"));
    s.Class(62).Int16(1, 10102).Rect(2, 117, 115, 137, 300).Int32(3, kEditable);
    s.End();
    // Two columns of up to nine rows, from the page's top (below the tab
    // strip), all within the page.
    auto addFields = [&s](const PrefPage& page) {
        // Rows are 19 apart, so the ninth ends at 6 + 19 * 8 + 16 = 174, above the page bottom of
        // 200, and the right column ends at 335 + 310 = 645 of 660. A page holds 18 fields at
        // most: a 19th would land on the 10th. View has 17.
        for (size_t n = 0; n < page.fields.size(); ++n)
            AddField(s, page.fields[n], 6 + 19 * static_cast<int>(n % 9), n < 9 ? 8 : 335);
    };
    for (const PrefPage& page : Pages()) {
        if (!page.offered) continue;
        s.Class(66).Rect(2, kPageTop, 0, kPageBottom, kFormWidth).Int32(3, kEditable);
        s.Raw(25, 13, TextBytes(page.title));
        s.Begin();
        addFields(page);
        s.End();
    }
    // Closes the tab control, so that the buttons below belong to the form and not to one page.
    s.End();
    struct Button {
        int id, left;
        const char* caption;
        int command;
        bool isDefault;
    };
    const Button buttons[] = {{1, 10, "OK", 100, true}, {2, 94, "Cancel", 101, false}, {3, 178, "Apply", 99, false},
                              {4, 262, "Reset", 105, false}};
    for (const Button& b : buttons) {
        s.Class(35).Int16(1, b.id).Rect(2, 214, b.left, 238, b.left + 76).Int32(3, b.isDefault ? 0x8000 : 0);
        s.Int32(14, b.command).Raw(9, 13, TextBytes(b.caption));
    }
    for (const PrefPage& page : Pages()) {
        if (page.offered) continue;
        // The group takes the same rectangle as the tab control, so without kHidden its fields
        // would lie over the pages.
        s.Class(11).Rect(2, kPageTop, 0, kPageBottom, kFormWidth).Int32(3, kEditable | kHidden);
        s.Begin();
        addFields(page);
        s.End();
    }
    s.End();
    return s.Finish();
}

// The fields are not uniform: 2003 has no property 3 and so lacks kEditable, and the child of 2100
// has neither ID nor rectangle. Evening them out would lose those cases.
Bytes PropEditTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).PString(25, "Edit");
    s.Begin();
    s.Class(CTestValueField::kClassID).Int16(1, 1).Rect(2, 10, 10, 26, 100).Int32(3, kEditable);
    // Three numbers packed into one: 2000 in the upper 16 bits, 1 in the second byte and 3 in the
    // lowest, together 0x07D00103.
    s.Int32(81, (2000 << 16) | (1 << 8) | 3);
    s.Class(CTestValueField::kClassID).Int16(1, 2001).Rect(2, 30, 10, 46, 100).Int32(3, kEditable).Int32(11, 7);
    s.Class(17).Int16(1, 2002).Rect(2, 50, 10, 70, 200).Int32(3, kEditable);
    s.Class(CTestValueField::kClassID).Int16(1, 2003).Rect(2, 75, 10, 91, 100).Int32(11, 99);
    s.Class(12).Int16(1, 2100).Rect(2, 100, 10, 116, 100).Int32(3, kEditable).Int16(4, CTestValueField::kClassID);
    s.Begin();
    s.Class(CTestValueField::kClassID).Int32(3, kEditable).Int32(11, 5);
    s.End();
    s.End();
    return s.Finish();
}

// Shares IDs 1150, 1152, 10000 and 1109 with the preferences form, but not all values: 1150 starts
// at 1 here and at 0 there, and 1109 has a text. Field 50 is not in that form and lacks kEditable.
Bytes DefaultsTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 150, 300).PString(25, "Defaults");
    s.Begin();
    s.Class(CTestValueField::kClassID).Int16(1, 1150).Rect(2, 10, 10, 26, 100).Int32(3, kEditable).Int32(11, 1);
    s.Class(CTestValueField::kClassID).Int16(1, 1152).Rect(2, 30, 10, 46, 100).Int32(3, kEditable).Int32(11, 32400);
    s.Class(CTestValueField::kClassID).Int16(1, 10000).Rect(2, 50, 10, 66, 100).Int32(3, kEditable).Int32(11, 1);
    s.Class(17).Int16(1, 1109).Rect(2, 70, 10, 90, 200).Int32(3, kEditable).Raw(9, 13, TextBytes("Regards"));
    s.Class(CTestValueField::kClassID).Int16(1, 50).Rect(2, 95, 10, 111, 100).Int32(11, 3);
    s.End();
    return s.Finish();
}

// Numbers start at -1 and texts empty, so that a 0 set later can be told from a field that was
// left alone.
Bytes KeywordTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 150, 300).PString(25, "Connection");
    s.Begin();
    s.Class(17).Int16(1, 3001).Rect(2, 10, 10, 30, 200).Int32(3, kEditable);
    s.Class(CTestValueField::kClassID).Int16(1, 3002).Rect(2, 35, 10, 51, 100).Int32(3, kEditable).Int32(11, -1);
    s.Class(CTestValueField::kClassID).Int16(1, 3003).Rect(2, 55, 10, 71, 100).Int32(3, kEditable).Int32(11, -1);
    s.Class(17).Int16(1, 3004).Rect(2, 75, 10, 95, 200).Int32(3, kEditable);
    s.Class(CTestValueField::kClassID).Int16(1, 3005).Rect(2, 100, 10, 116, 100).Int32(3, kEditable).Int32(11, -1);
    s.End();
    return s.Finish();
}

TemplateModule::TemplateModule(std::vector<std::pair<int16_t, Bytes>> templates) {
    // The templates may name the test class, so it must be registered before a form is built from
    // them.
    RegisterTestFields();
    fData.reserve(templates.size());
    for (auto& t : templates) {
        fData.push_back(std::move(t.second));
        // The data pointer stays null until the loop below. The size comes from the stored bytes,
        // as t.second has been moved from.
        fEntries.push_back(QvResourceEntry{"QVft", 0, nullptr, static_cast<unsigned>(t.first), nullptr,
                                           static_cast<uint32_t>(fData.back().size())});
    }
    // Pointers are taken only once both vectors have their final size. From here on neither may
    // change, because the registered table points into fEntries and the entries point into fData.
    for (size_t i = 0; i < fEntries.size(); ++i) fEntries[i].data = fData[i].data();
    fTable = QvResourceTable{fEntries.data(), static_cast<uint32_t>(fEntries.size())};
    // The address of a member is registered, so the object must stay where it is until the
    // destructor runs.
    fInstance = QvRegisterResourceModule(&fTable);
    fFile = new CWinResFile;
    fFile->IByInstance(fInstance);
    TQSetCurrentResMem(fFile);
}

// Undoes the constructor in reverse: the file is disposed before the module it was opened on is
// unregistered. The current file becomes null, not the one set earlier, so an outer TemplateModule
// does not become current again.
TemplateModule::~TemplateModule() {
    TQSetCurrentResMem(nullptr);
    fFile->Dispose();
    QvUnregisterResourceModule(fInstance);
}

}  // namespace prefsfixtures
