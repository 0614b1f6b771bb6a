/*
 * Writes the progress form into a PropStream as one flat run of calls: the form's own properties,
 * then its controls between Begin and End, so call order matters.
 */
#include "tests/transfer/xfrprogress_fixtures.h"

#include <string>

namespace xfrprogressfixtures {

namespace {

using formfixtures::Bytes;
using formfixtures::PropStream;

constexpr int kDialogAttrs = 0x548;
constexpr int kText = 13;
constexpr int kCommandClose = 4;

// Only the characters; no terminator or length is added here.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The height is fixed at 18: top 32 gives 32 to 50, level with the field beside it.
void Label(PropStream& s, int id, int top, int left, int right, const std::string& text) {
    s.Class(17).Int16(1, id).Rect(2, top, left, top + 18, right).Raw(9, kText, Text(text));
}

}  // namespace

// The two forms differ only in the title, the first label and the percent label.
Bytes ProgressTemplate(bool download) {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 176, 340).PString(25, download ? "Download" : "Upload").Int16(77, kDialogAttrs);
    s.Begin();
    Label(s, 1010, 10, 10, 120, download ? "Downloading file:" : "Uploading file:");
    s.Class(17).Int16(1, 1100).Rect(2, 10, 124, 28, 330);
    Label(s, 1011, 32, 10, 120, "File size:");
    s.Class(21).Int16(1, 1101).Rect(2, 32, 124, 50, 330);
    Label(s, 1012, 54, 10, 120, "Transferred:");
    s.Class(21).Int16(1, 1102).Rect(2, 54, 124, 72, 330);
    s.Class(21).Int16(1, 1103).Rect(2, 76, 10, 94, 44);
    // The differing capital must stay, since the comparison is byte for byte.
    Label(s, 1013, 76, 48, 120, download ? "% complete" : "% Complete");
    s.Class(22).Int16(1, 1003).Rect(2, 78, 124, 92, 330);
    Label(s, 1014, 98, 10, 120, "Time remaining:");
    s.Class(21).Int16(1, 1104).Rect(2, 98, 124, 116, 330);
    s.Class(27).Int16(1, 1202).Rect(2, 120, 10, 136, 330).Int32(3, 0).Raw(9, kText, Text("Open when done"));
    s.Class(35).Int16(1, 1001).Rect(2, 142, 256, 166, 330).Int32(3, 0x8000).Int32(14, kCommandClose);
    // Still belongs to the Class(35) control above.
    s.Raw(9, kText, Text("Cancel"));
    s.End();
    return s.Finish();
}

}  // namespace xfrprogressfixtures
