// Form templates of choice fields.
#include "tests/framework/choice_fixtures.h"

namespace choicefixtures {

namespace {

formfixtures::Bytes Text(const std::string& s) { return formfixtures::Bytes(s.begin(), s.end()); }

constexpr int kKindText = 13;

}  // namespace

formfixtures::Bytes ChoiceFieldsTemplate() {
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 300, 320).PString(25, "Choices");
    s.Begin();
    s.Class(91).Int16(1, kChoiceField).Rect(2, 10, 10, 30, 150).Int32(3, 0x800).Raw(10, kKindText, Text(kChoiceList));
    s.Class(28).Int16(1, kEnumField).Rect(2, 40, 10, 60, 150).Int32(3, 0x800).Raw(10, kKindText, Text("A;-;B"));
    // Value 1500 with multiplier 100 shows as 15; with no format it comes out as plain decimal.
    s.Class(91).Int16(1, kScaledField).Rect(2, 70, 10, 90, 150).Int32(11, 1500).Int32(20, 100);
    s.Class(91).Int16(1, kPercentField).Rect(2, 100, 10, 120, 150).Int32(11, 1500).Int32(20, 100)
        .Raw(27, kKindText, Text("%d%%"));
    // Neither conversion fits an integer: in a printf call %s would read the value as a pointer
    // and %n would write through one. The field is expected to show plain 42 instead.
    s.Class(91).Int16(1, kUnsafeFormat).Rect(2, 130, 10, 150, 150).Int32(11, 42).Raw(27, kKindText, Text("%s%n"));
    // The box is 80 high where the single-line fields are 20, which leaves room for the open list
    // below its text line.
    s.Class(61).Int16(1, kComboField).Rect(2, 160, 200, 240, 300).Int32(3, 0x800).Int16(73, 1)
        .Raw(10, kKindText, Text("Red;Green;Blue"));
    s.Class(17).Int16(1, kAfterCombo).Rect(2, 250, 200, 270, 300).Int32(3, 0x800);
    s.Class(87).Int16(1, kSizeField).Rect(2, 160, 10, 180, 60).Int32(3, 0x800).Raw(10, kKindText, Text("9;10;12;14"));
    s.End();
    return s.Finish();
}

}  // namespace choicefixtures
