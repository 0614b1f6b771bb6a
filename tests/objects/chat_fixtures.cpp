/*
 * Builds two form templates as byte streams, which a test compares for equality with the templates
 * the program ships. Each builder writes the form's own properties first, then its fields between
 * Begin and End, and returns the finished bytes. Because the comparison covers the whole stream, a
 * changed number, text or order here fails unless the shipped form changes too.
 */
#include "tests/objects/chat_fixtures.h"

namespace chatfixtures {

namespace {

using formfixtures::Bytes;
using formfixtures::PropStream;

enum { kForm = 13, kString = 17, kFixedList = 37, kCheck = 27, kButton = 35 };
constexpr int32_t kEditable = 0xA00;
constexpr int32_t kDefaultButton = 0x8000;

// Copies just the characters, with no length byte or terminator added.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The text sits two units below `top` and is 16 high: top 10 gives 12 to 28, ending level with the
// invitation's field beside it.
void Label(PropStream& s, int id, int top, int left, int right, const std::string& text) {
    s.Class(kString).Int16(1, id).Rect(2, top + 2, left, top + 18, right).Raw(9, kForm, Text(text));
}

void DefaultButton(PropStream& s, int id, int top, int left, int right, long command, const std::string& text) {
    s.Class(kButton).Int16(1, id).Rect(2, top, left, top + 22, right).Int32(3, kDefaultButton);
    s.Int32(14, static_cast<int32_t>(command)).Raw(9, kForm, Text(text));
}

}  // namespace

Bytes ChatFormTemplate() {
    PropStream s;
    // The window is made taller than the form: the form takes its upper part.
    s.Class(kForm).Rect(2, 0, 0, 230, 400).PString(25, "Chat");
    s.Begin();
    Label(s, 4101, 6, 8, 150, "Participants:");
    s.Class(kFixedList).Int16(1, 29).Rect(2, 26, 8, 122, 150).Int32(3, 0x200);
    s.Int16(4, kString).Int16(8, 14);
    Label(s, 4102, 6, 162, 390, "Message:");
    s.Class(kString).Int16(1, 21).Rect(2, 26, 162, 46, 390).Int32(3, kEditable);
    DefaultButton(s, 1010, 54, 310, 390, 152, "Send");
    // Ends at 300, left of the Send button, which starts at 310 and overlaps it in height.
    s.Class(kCheck).Int16(1, 31).Rect(2, 58, 162, 74, 300).Int32(3, kEditable).Raw(9, kForm, Text("Sounds"));
    s.End();
    return s.Finish();
}

Bytes InviteFormTemplate() {
    PropStream s;
    s.Class(kForm).Rect(2, 0, 0, 110, 320).PString(25, "Chat Invitation");
    s.Begin();
    Label(s, 4201, 10, 8, 72, "Chat:");
    s.Class(kString).Int16(1, 1000).Rect(2, 10, 80, 28, 310);
    Label(s, 4202, 36, 8, 72, "From:");
    s.Class(kString).Int16(1, 5).Rect(2, 36, 80, 54, 310);
    DefaultButton(s, 1010, 74, 220, 310, 100, "Join");
    s.End();
    return s.Finish();
}

}  // namespace chatfixtures
