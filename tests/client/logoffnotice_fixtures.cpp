/*
 * Builds the logoff notice's form as one byte stream: the dialog first, then between Begin and End
 * the notice line, four labelled rows and two buttons. A Class call starts each item and the
 * properties after it belong to that item, so calls can't be reordered freely.
 */
#include "tests/client/logoffnotice_fixtures.h"

#include <string>

namespace logofffixtures {

namespace {

using formfixtures::Bytes;
using formfixtures::PropStream;

constexpr int kDialogAttrs = 0x548;
constexpr int kText = 13;
constexpr uint32_t kDefaultButton = 0x8000;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Writes two items side by side, the label first: for top 36 both run from 36 to 54, the label up
// to 180 and the field, left without text, from 184.
void Row(PropStream& s, int label, int field, int classId, int top, const std::string& text) {
    s.Class(17).Int16(1, label).Rect(2, top, 10, top + 18, 180).Raw(9, kText, Text(text));
    s.Class(classId).Int16(1, field).Rect(2, top, 184, top + 18, 330);
}

}  // namespace

Bytes LogoffNoticeTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 180, 340).PString(25, "Logged Off").Int16(77, kDialogAttrs);
    s.Begin();
    s.Class(17).Int16(1, 1001).Rect(2, 10, 10, 28, 330).Raw(9, kText, Text("You have been logged off."));
    Row(s, 1021, 1013, 59, 36, "Logged off at:");
    Row(s, 1022, 1014, 21, 58, "Seconds connected:");
    Row(s, 1023, 1015, 21, 80, "Items sent:");
    Row(s, 1024, 1016, 21, 102, "Items received:");
    s.Class(35).Int16(1, 1002).Rect(2, 146, 170, 170, 250).Int32(14, 1).Raw(9, kText, Text("Exit"));
    s.Class(35).Int16(1, 1003).Rect(2, 146, 256, 170, 330).Int32(3, kDefaultButton).Int32(14, 4);
    s.Raw(9, kText, Text("OK"));
    s.End();
    return s.Finish();
}

}  // namespace logofffixtures
