/*
 * Builds, property by property, the byte image of the toolbar customising dialog's form. A test
 * compares it byte for byte with the program's own resource, so values, texts and the order of
 * calls all count. Each Class call after Begin starts a new box, which the calls up to the next
 * Class describe.
 */
#include "tests/framework/tbcustom_fixtures.h"

#include <string>

namespace tbcustomfixtures {

namespace {

using formfixtures::Bytes;
using formfixtures::PropStream;

// Copies the characters alone, with no length byte in front and no closing zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

constexpr int kText = 13;
constexpr int kEditable = 0xA00;
constexpr int kMultiLine = 0x40000;
constexpr int kDefaultButton = 0x8000;

enum { kString = 17, kTitled = 19, kRectangle = 24, kChoice = 28, kButton = 35 };

}  // namespace

Bytes CustomizeFormTemplate() {
    PropStream s;
    // Rectangles run top, left, bottom, right after the first number, so this one is 300 high and
    // 360 wide.
    s.Class(13).Rect(2, 0, 0, 300, 360).PString(25, "Customize Toolbars").Int16(77, kDialogAttrs);
    s.Begin();
    s.Class(kString).Int16(1, 1013).Rect(2, 8, 8, 50, 352).Int32(3, kMultiLine);
    s.Raw(9, kText,
          Text("Move cursor over button to see a description. Drag the button to the toolbar. Drag button from "
               "toolbar to button box below to remove it."));
    s.Class(kString).Int16(1, 1001).Rect(2, 58, 8, 74, 80).Raw(9, kText, Text("Categories:"));
    s.Class(kChoice).Int16(1, 1000).Rect(2, 56, 82, 76, 260).Int32(3, kEditable);
    s.Class(kTitled).Int16(1, 1002).Rect(2, 84, 8, 196, 352).Raw(9, kText, Text("Buttons"));
    s.Class(kString).Int16(1, 1007).Rect(2, 206, 8, 222, 60).Raw(9, kText, Text("Spacer:"));
    s.Class(kRectangle).Int16(1, 1004).Rect(2, 204, 62, 258, 146);
    s.Class(kTitled).Int16(1, 1005).Rect(2, 204, 156, 258, 352).Raw(9, kText, Text("Description"));
    s.Class(kString).Int16(1, 1003).Rect(2, 218, 162, 254, 346).Int32(3, kMultiLine);
    // The last value, 4, is the command that closes the dialog.
    s.Class(kButton).Int16(1, 1006).Rect(2, 268, 276, 292, 352).Int32(3, kDefaultButton).Int32(14, 4);
    s.Raw(9, kText, Text("Close"));
    s.End();
    return s.Finish();
}

}  // namespace tbcustomfixtures
