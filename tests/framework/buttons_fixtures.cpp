/*
 * Builds a form template in memory as a property stream and can write it out as a resource.
 * ButtonsTemplate describes the form itself first, then opens a nested level with Begin and adds
 * one box after another through Box. The properties that only some boxes have are chained onto the
 * stream Box returns, so they must come before the next Box call, or they would land on the wrong
 * box. WriteButtonsFixtureFile builds the template again on each call and hands it to the shared
 * resource writer.
 */
#include "tests/framework/buttons_fixtures.h"

#include <filesystem>

#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

namespace buttonsfixtures {

using formfixtures::PropStream;

namespace {

constexpr int kKindText = 13;
constexpr uint32_t kEditable = 0x800;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A box of the class at (top, left, bottom, right) with its id and attributes.
PropStream& Box(PropStream& s, int classId, int id, int top, int left, int bottom, int right, uint32_t attrs) {
    // Returning the stream lets the caller chain further properties onto this same box. The
    // attributes are stored as a signed 32-bit value with the same bits.
    return s.Class(classId).Int16(1, id).Rect(2, top, left, bottom, right).Int32(3, static_cast<int32_t>(attrs));
}

}  // namespace

Bytes ButtonsTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 300, 420).PString(25, "Buttons").Int16(89, 1);
    s.Begin();
    Box(s, 35, kOKButton, 260, 330, 284, 400, 0x8000).Int32(14, kOKCommand).Raw(9, kKindText, Text("OK"));
    Box(s, 35, kRepeatButton, 260, 250, 284, 320, 0).Int32(14, kRepeatCommand).Int16(100, 1)
        .Raw(9, kKindText, Text("More"));
    Box(s, 44, kURLButton, 260, 170, 284, 240, 0).Raw(9, kKindText, Text("Site"))
        .Raw(43, kKindText, Text(kSiteURL));
    Box(s, 35, kPlainButton, 260, 90, 284, 160, 0).Raw(9, kKindText, Text("Check"));
    Box(s, 35, kIconButton, 200, 330, 250, 400, 0).Int16(12, 15001).Raw(9, kKindText, Text("Mark"));
    Box(s, 27, kThreeStateBox, 10, 10, 30, 160, kEditable).Int16(22, 3).Raw(9, kKindText, Text("Three states"));
    Box(s, 27, kPlainBox, 40, 10, 60, 160, kEditable).Int16(85, 1).Raw(9, kKindText, Text("Plain"));
    Box(s, 67, kRadioGroup, 70, 10, 170, 160, kEditable).Int16(4, 68).Raw(9, kKindText, Text("Choice"));
    s.Begin();
    const char* names[] = {"One", "Two", "Three"};
    // The buttons are 25 apart: n = 2 gives id 2023, top 70, bottom 90 and value 3.
    for (int n = 0; n < 3; ++n)
        Box(s, 68, kRadioFirst + n, 20 + 25 * n, 10, 40 + 25 * n, 140, kEditable).Int32(81, n + 1)
            .Raw(9, kKindText, Text(names[n]));
    s.End();
    Box(s, 38, kIconString, 10, 180, 30, 400, 0).Int16(12, 15001).Raw(9, kKindText, Text("Icon text"));
    Box(s, 17, kFirstName, 40, 180, 60, 280, kEditable).Raw(9, kKindText, Text("Ann"));
    Box(s, 17, kLastName, 40, 290, 60, 400, kEditable).Raw(9, kKindText, Text("Bob"));
    Box(s, 99, kConcatenation, 70, 180, 90, 400, 0).Raw(104, kKindText, Text("2050;2051;"))
        .Raw(105, kKindText, Text(", "));
    Box(s, 69, kMarquee, 100, 180, 120, 280, 0).Raw(9, kKindText, Text("Scrolling news"));
    s.End();
    return s.Finish();
}

bool WriteButtonsFixtureFile(const std::string& native) {
    return formfixtures::WriteFixtureResourceFile(native, {{FourCC('Q', 'V', 'f', 't'), kButtonsFormID, ButtonsTemplate()}});
}

}  // namespace buttonsfixtures
