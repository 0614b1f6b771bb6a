/*
 * Builds the message dialog's form as a byte stream: the dialog's own records come first, then its
 * two child items between Begin and End, and Finish yields the result.
 */
#include "tests/client/errdialog_fixtures.h"

#include <string>

namespace errdialogfixtures {

namespace {

using formfixtures::Bytes;
using formfixtures::PropStream;

constexpr int kDialogAttrs = 0x548;
constexpr int kText = 13;
constexpr uint32_t kMultiLine = 0x40000;
constexpr uint32_t kDefaultButton = 0x8000;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

Bytes MessageDialogTemplate() {
    PropStream s;
    // Rectangles run top, left, bottom, right, so 0, 0, 130, 360 is 360 wide.
    s.Class(13).Rect(2, 0, 0, 130, 360).PString(25, "Message").Int16(77, kDialogAttrs);
    s.Begin();
    s.Class(17).Int16(1, 1000).Rect(2, 10, 10, 86, 350).Int32(3, kMultiLine);
    s.Class(35).Int16(1, 1001).Rect(2, 96, 250, 120, 350).Int32(3, kDefaultButton).Int32(14, 4);
    s.Raw(9, kText, Text("OK"));
    s.End();
    return s.Finish();
}

}  // namespace errdialogfixtures
