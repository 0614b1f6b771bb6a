/*
 * Builds the bytes of one form template and pairs them with the icon and picture it names, so that
 * a test can write a complete resource file. Each object goes into the stream as a class number
 * followed by tagged properties, and Begin and End enclose the children of the object just
 * written. An object's own properties therefore precede its Begin, and each Begin needs its End.
 * Children are placed in their parent's coordinates, not the form's.
 */
#include "tests/framework/allfields_fixtures.h"

#include "foundation/handles.h"
#include "tests/framework/resfields_fixtures.h"

namespace allfieldsfixtures {

using formfixtures::PropStream;

namespace {

constexpr int kKindText = 13;
constexpr int kKindBlock = 9;
constexpr uint32_t kEditable = 0x800;
constexpr uint32_t kSelectable = 0x200;
// Shared by the group's height and the list's spacing, so the two stay equal: group 1 lands at 22
// to 44.
constexpr int kDupPitch = 22;

// Copies the characters alone, with neither a length byte nor a closing zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Returns the stream so that a caller can chain further properties, which then belong to this same
// object.
PropStream& Box(PropStream& s, int classId, int id, int top, int left, int bottom, int right, uint32_t attrs) {
    return s.Class(classId).Int16(1, id).Rect(2, top, left, bottom, right).Int32(3, static_cast<int32_t>(attrs));
}

// The two string fields of one duplicated group, in the group's coordinates.
void GroupFields(PropStream& s) {
    Box(s, 17, kAllDupFieldA, 2, 2, 20, 90, kEditable);
    Box(s, 17, kAllDupFieldB, 2, 94, 20, 170, kEditable);
}

// Finished as a stream of its own, because the list carries it whole as the value of property 93.
Bytes GroupTemplate() {
    PropStream s;
    s.Class(95).Rect(2, 0, 0, kDupPitch, 179);
    s.Begin();
    GroupFields(s);
    s.End();
    return s.Finish();
}

}  // namespace

Bytes AllFieldsTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 300, 400).PString(25, "All fields");
    s.Begin();

    // The tab group first, so that the first Tab puts the focus on its page.
    Box(s, 63, kTabs, 10, 10, 90, 200, kEditable);
    s.Begin();
    const char* titles[] = {"First", "Second"};
    const int fields[] = {kAllTabField0, kAllTabField1};
    for (int t = 0; t < 2; ++t) {
        s.Class(66).Rect(2, 0, 0, 60, 190).Int32(3, kEditable).Raw(25, kKindText, Text(titles[t]));
        s.Begin();
        Box(s, 17, fields[t], 10, 10, 28, 150, kEditable);
        s.End();
    }
    s.End();

    Box(s, 17, kString, 10, 210, 28, 300, kEditable).Raw(9, kKindText, Text("Text"));
    Box(s, 91, kChoice, 10, 310, 28, 390, kEditable).Raw(10, kKindText, Text("Low;Medium=5;High"));
    // Range 1 to 10, step 2, value 9: one more step would give 11, past the maximum.
    Box(s, 21, kNumeric, 35, 210, 53, 290, kEditable).Int32(21, 1).Int32(22, 10).Int32(23, 2).Int32(11, 9);
    Box(s, 30, kPeriod, 35, 300, 53, 390, kEditable).Raw(97, 1, {2});
    Box(s, 22, kGauge, 60, 210, 76, 313, 0).Int32(11, 50);
    // The value exceeds a signed 32-bit maximum; the cast keeps its bit pattern.
    Box(s, 58, kColour, 60, 320, 80, 360, kEditable).Int32(11, static_cast<int32_t>(0xFF000000u));
    Box(s, 59, kDate, 85, 210, 103, 330, kEditable).Int16(96, 1);
    Box(s, 61, kCombo, 85, 340, 103, 390, kEditable).Raw(10, kKindText, Text("Red;Green;Blue"));

    Box(s, 27, kAllThreeStateBox, 100, 10, 118, 120, kEditable).Int16(22, 3).Raw(9, kKindText, Text("Three states"));
    Box(s, 67, kAllRadioGroup, 110, 210, 190, 330, kEditable).Int16(4, 68).Raw(9, kKindText, Text("Choice"));
    s.Begin();
    const char* names[] = {"One", "Two", "Three"};
    // Tops are relative to the group at 110: for n = 1 the button spans 37 to 55, thus 147 to 169
    // on the form, which holds kRadio2Y at 155.
    for (int n = 0; n < 3; ++n)
        Box(s, 68, kAllRadioFirst + n, 15 + 22 * n, 5, 33 + 22 * n, 115, kEditable).Int32(81, n + 1)
            .Raw(9, kKindText, Text(names[n]));
    s.End();

    Box(s, 37, kFixedList, 125, 10, 185, 120, kEditable | kSelectable).Int16(4, 17).Int16(8, 14);
    s.Begin();
    // Six rows of 14 need 84, more than the list's height of 60.
    for (int r = 0; r < 6; ++r)
        s.Class(17).Int32(3, kEditable | kSelectable).Raw(9, kKindText, Text("Row " + std::to_string(r)));
    s.End();

    Box(s, 82, kExpander, 125, 130, 165, 200, kEditable);
    s.Begin();
    Box(s, 12, kExpanderRows, 0, 0, 40, 60, kEditable).Int16(4, 17).Int16(8, 20);
    s.Begin();
    for (int r = 0; r < 2; ++r) s.Class(17).Int32(3, kEditable);
    s.End();
    s.End();

    Box(s, 94, kDupList, 195, 10, 255, 200, kEditable).Int16(4, 95).Int16(8, kDupPitch)
        .Raw(93, kKindBlock, GroupTemplate());
    s.Begin();
    // Group 0, present from the start; GroupFields gives it the same ids as the template, so ids
    // repeat once a group is added.
    s.Class(95).Int32(3, kEditable | kSelectable).Rect(2, 0, 0, kDupPitch, 179);
    s.Begin();
    GroupFields(s);
    s.End();
    s.End();
    // Property 94 ties the button to its list by id.
    Box(s, 96, kDupButton, 262, 10, 284, 80, 0).Int32(14, 111).Raw(9, kKindText, Text("Add")).Int32(94, kDupList);

    Box(s, 38, kAllIconString, 195, 210, 213, 330, 0).Int16(12, 15001).Raw(9, kKindText, Text("Icon text"));
    Box(s, 69, kAllMarquee, 220, 210, 238, 310, 0).Raw(9, kKindText, Text("Scrolling news"));
    Box(s, 32, kIconField, 195, 340, 227, 372, 0x8000).Int16(12, resfieldtest::kIconID);
    Box(s, 34, kPictureField, 232, 340, 257, 390, 0x8000).Int16(12, resfieldtest::kPictID);

    Box(s, 23, kLine, 245, 210, 247, 310, 0);
    Box(s, 24, kRectangle, 262, 90, 284, 130, 0x20000).Int32(41, 0x00A0A000);
    Box(s, 25, kRoundRect, 262, 140, 284, 200, 0);
    Box(s, 26, kOval, 262, 210, 284, 260, 0);
    Box(s, 35, kAllOKButton, 262, 320, 284, 390, 0x8000).Int32(14, 100).Raw(9, kKindText, Text("OK"));
    s.End();
    return s.Finish();
}

// The icon and picture ids must equal those the template's fields 4000 and 4001 name.
std::vector<formfixtures::tFixtureResource> AllFieldsResources() {
    return {
        {FourCC('Q', 'V', 'f', 't'), kAllFieldsFormID, AllFieldsTemplate()},
        {FourCC('c', 'i', 'c', 'n'), resfieldtest::kIconID, resfieldtest::GreenIcon(resfieldtest::kIconSize)},
        {FourCC('P', 'I', 'C', 'T'), resfieldtest::kPictID, resfieldtest::ResourcePicture()},
    };
}

bool WriteAllFieldsFixtureFile(const std::string& native) {
    return formfixtures::WriteFixtureResourceFile(native, AllFieldsResources());
}

}  // namespace allfieldsfixtures
