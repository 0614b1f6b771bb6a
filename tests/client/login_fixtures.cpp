/*
 * Builds the login window's form as one byte stream. The helpers append to the same PropStream: a
 * Class call starts an item, and the numbered properties after it belong to that item until the
 * next Class call. The order of the calls is therefore the order of the items in the form, and
 * each Begin needs its End before Finish hands back the bytes.
 */
#include "tests/client/login_fixtures.h"

#include <string>

namespace loginfixtures {

namespace {

using formfixtures::Bytes;
using formfixtures::PropStream;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

constexpr int kText = 13;
constexpr int kDialogAttrs = 0x548;
constexpr uint32_t kEditable = 0x800;
constexpr uint32_t kPassword = 0x200000;
constexpr uint32_t kDefaultButton = 0x8000;

enum { kString = 17, kCombo = 61, kRadioGroup = 67, kRadio = 68, kIcon = 32, kButton = 35 };

// Returns the stream so that callers can chain the item's further properties; bounds go in as top,
// left, bottom, right.
PropStream& Box(PropStream& s, int classId, int id, int top, int left, int bottom, int right, uint32_t attrs = 0) {
    s.Class(classId).Int16(1, id).Rect(2, top, left, bottom, right);
    // Zero attributes write no property 3 at all, as for the text item 2011.
    if (attrs) s.Int32(3, static_cast<int32_t>(attrs));
    return s;
}

void Label(PropStream& s, int id, int top, const std::string& text) {
    Box(s, kString, id, top, 10, top + 18, 88).Raw(9, kText, Text(text));
}

void Button(PropStream& s, int id, int left, int right, int command, const std::string& text, uint32_t attrs = 0) {
    Box(s, kButton, id, 256, left, 280, right, attrs).Int32(14, command).Raw(9, kText, Text(text));
}

}  // namespace

Bytes LoginFormTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 290, 340).PString(25, "Quenvar Login").Int16(77, kDialogAttrs);
    s.Begin();
    Label(s, 1201, 10, "Location:");
    Box(s, kCombo, 2006, 8, 90, 28, 330, kEditable).Int32(26, 255);
    Label(s, 1202, 36, "Server:");
    Box(s, kString, 2011, 36, 90, 54, 330);
    Box(s, kRadioGroup, 1010, 60, 10, 104, 330, kEditable).Int16(4, kRadio).Raw(9, kText, Text("Log in as"));
    // The two buttons nest in the group between this Begin and its End; their tops of 18 count
    // from the group, which itself starts at 60.
    s.Begin();
    Box(s, kRadio, 2009, 18, 10, 36, 110, kEditable).Int32(81, 1).Raw(9, kText, Text("Guest"));
    Box(s, kRadio, 2010, 18, 120, 36, 300, kEditable).Int32(81, 2).Raw(9, kText, Text("Registered user"));
    s.End();
    Label(s, 1101, 112, "User ID:");
    // Property 26 is the longest entry, 15 characters here.
    Box(s, kString, 1004, 110, 90, 130, 250, kEditable).Int32(26, 15);
    Label(s, 1102, 138, "Password:");
    Box(s, kString, 1006, 136, 90, 156, 250, kEditable | kPassword).Int32(26, 12);
    Label(s, 1005, 164, "Ticket:");
    Box(s, kString, 1011, 162, 90, 182, 330, kEditable).Int32(26, 255);
    Box(s, kIcon, 2001, 196, 10, 228, 42);
    Box(s, kString, 2002, 196, 50, 214, 330);
    Box(s, kString, 2003, 216, 50, 246, 330, 0x40000);
    Button(s, 1003, 10, 100, 327, "Work Offline");
    Button(s, 2008, 106, 166, 5, "Save");
    Button(s, 1007, 186, 256, 101, "Cancel");
    Button(s, 1008, 262, 330, 330, "Connect", kDefaultButton);
    s.End();
    return s.Finish();
}

}  // namespace loginfixtures
