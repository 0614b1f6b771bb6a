// The editor's own resources: the edit toolbar and the control bar templates
// built here from their tables agree byte for byte with what the program
// ships, and the texts and icons the editor names are there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winuser.h"
#include "platform/resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A property stream: records of length, id, kind and data, numbers big-endian;
// an id or length above 255 is written as 0 and 32 bits.
class Stream {
public:
    // Each stream opens with property 253 holding 2, the bytes 4, 253, 2, 0, 2: length, id, kind
    // and a two-byte number.
    Stream() { I16(253, 2); }
    Stream& Raw(int id, int kind, const Bytes& data) {
        // The length counts the id, the kind and the data but not itself. The id takes one byte,
        // or five when escaped; 254 bytes of text under a small id give 256, so the length is then
        // written as 0 and 32 bits.
        const size_t length = (id < 256 ? 1 : 5) + 1 + data.size();
        if (length < 256) {
            out.push_back(uint8_t(length));
        } else {
            out.push_back(0);
            Put(uint32_t(length), 4);
        }
        if (id < 256) {
            out.push_back(uint8_t(id));
        } else {
            out.push_back(0);
            Put(uint32_t(id), 4);
        }
        out.push_back(uint8_t(kind));
        out.insert(out.end(), data.begin(), data.end());
        return *this;
    }
    Stream& I16(int id, int v) { return Raw(id, 2, Be(uint32_t(v), 2)); }
    Stream& I32(int id, int32_t v) { return Raw(id, 3, Be(uint32_t(v), 4)); }
    Stream& Rect(int top, int left, int bottom, int right) {
        Bytes d;
        for (int v : {top, left, bottom, right}) {
            Bytes b = Be(uint32_t(v), 2);
            d.insert(d.end(), b.begin(), b.end());
        }
        return Raw(2, 12, d);
    }
    // The text follows a one-byte count, so a title can hold at most 255 bytes. Text below writes
    // no count, as the record's length gives its end.
    Stream& Title(const std::string& t) {
        Bytes d{uint8_t(t.size())};
        d.insert(d.end(), t.begin(), t.end());
        return Raw(25, 7, d);
    }
    Stream& Text(int id, const std::string& t) { return Raw(id, 13, Bytes(t.begin(), t.end())); }
    Stream& Box(int classId, int id) { return I16(250, classId).I16(1, id); }
    Stream& Begin() { return Raw(251, 0, {}); }
    Stream& End() { return Raw(252, 0, {}).Raw(255, 0, {}); }
    Bytes out;

private:
    // Keeps the lowest n bytes, highest first: Be(999, 2) gives 3 and 231. A negative number keeps
    // its two's complement bits, so -1 becomes 0xFFFF in 16 bits.
    static Bytes Be(uint32_t v, int n) {
        Bytes b;
        for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
        return b;
    }
    void Put(uint32_t v, int n) {
        Bytes b = Be(v, n);
        out.insert(out.end(), b.begin(), b.end());
    }
};

constexpr int32_t kEditable = 0x800;

// The edit toolbar: button groups separated by spacers.
Bytes EditToolbar() {
    Stream s;
    s.I16(29, 0).I16(31, 4).I16(250, 13).Rect(0, 0, 29, 491).Title("Document Editor").Begin();
    const std::vector<std::vector<int>> groups = {{16, 17}, {30, 31, 32, 33, 36}, {563, 562}, {530, 511, 703}, {355, 515}};
    // Spacers take ids from the same count as buttons: the first group gets 1 and 2, the spacer 3,
    // the second group 4 to 8. Adding a command shifts the id of everything that follows.
    int id = 1;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g) s.Box(90, id++).Rect(0, 0, 22, 8).I16(14, 999);
        for (int command : groups[g]) s.Box(35, id++).Rect(0, 0, 22, 23).I16(14, command);
    }
    return s.End().out;
}

// The control bar: three groups of fields and the dirty indicator.
Bytes ControlBar() {
    // The result is compared byte for byte, so the order of the calls counts as much as their
    // values.
    Stream s;
    s.I16(250, 13).Rect(0, 0, 65, 506).Title("Editor Control Bar").Begin();
    s.Box(81, 1020).Rect(3, 2, 20, 162).I32(3, kEditable).I32(14, 4000);
    s.Box(61, 1021).Rect(3, 164, 20, 210).I32(3, kEditable);
    s.Text(10, "8=8;10=10;12=12;14=14;16=16;18=18;20=20;24=24;36=36;48=48;72=72");
    s.Box(58, 1022).Rect(3, 212, 20, 246).I32(3, kEditable).I16(12, 153);
    s.Box(28, 1012).Rect(3, 248, 20, 306).I32(3, kEditable).Text(10, "Left=0;Center=1;Right=-1");
    s.Box(61, 1060).Rect(3, 308, 20, 406).I32(3, kEditable);
    s.Text(10, "Signature=7;Image=1;Page Break=2;Horizontal Line=3;Marker=5;Background=8");
    s.Box(28, 1061).Rect(25, 2, 42, 88).I32(3, kEditable);
    s.Text(10, "Original Size=100;25%=25;50%=50;75%=75;150%=150;200%=200;400%=400;Other Size=1000").I32(11, 100);
    s.Box(28, 1062).Rect(25, 90, 42, 170).I32(3, kEditable);
    s.Text(10, "Right=0;Left=1;Inline Top=3;Inline Bottom=4;Inline Center=5").I32(11, 1);
    s.Box(21, 1063).Rect(48, 2, 65, 88).I32(3, kEditable);
    s.I32(21, 1).I32(22, 25).I32(23, 1).I32(11, 1).Text(27, "Thickness: %ld");
    s.Box(21, 1065).Rect(48, 90, 65, 180).I32(3, kEditable);
    s.I32(21, 250).I32(22, 1000).I32(23, 1).I32(20, 10).I32(11, 900).Text(27, " Width: %ld%%");
    s.Box(58, 1064).Rect(48, 182, 65, 216).I32(3, kEditable).I16(12, 153);
    s.Box(33, 1025).Rect(3, 490, 19, 506).I32(3, 0x80).I16(12, 15511);
    return s.End().out;
}

// A missing resource comes back as no bytes, which differs from both built streams and fails the
// icon check, so a test reports it instead of reading through null. The bytes are copied out of
// the loaded module.
Bytes Shipped(const char* type, int id) {
    HMODULE program = QvProgramInstance();
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(id), type);
    if (!found) return {};
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(program, found)));
    return Bytes(bytes, bytes + SizeofResource(program, found));
}

TEST(EditorResources, TheEditToolbarAndTheControlBarAreShippedAsTheirTablesSay) {
    EXPECT_EQ(Shipped("QVtb", 300), EditToolbar()) << "resources/editor.rc";
    EXPECT_EQ(Shipped("QVft", 350), ControlBar()) << "resources/editor.rc";
}

TEST(EditorResources, EveryIconTheEditorDrawsIsShipped) {
    std::vector<int> ids = {15500, 15501, 15502, 15503, 15504, 15505, 15506, 15511, 15512};
    // A command's toolbar icon has id 11000 plus the command, 11016 for command 16. The list
    // repeats the commands in EditToolbar's groups and has to be kept in step with them.
    for (int command : {16, 17, 30, 31, 32, 33, 36, 563, 562, 530, 511, 703, 355, 515}) ids.push_back(11000 + command);
    for (int id : ids) EXPECT_FALSE(Shipped("cicn", id).empty()) << id;
}

TEST(EditorResources, TheControlTextsAreInTheirLists) {
    const struct {
        int16_t list, item;
        const char* text;
    } texts[] = {{613, 3, "Replaced ^1 occurrence(s)"}, {613, 4, "None found."}, {613, 10, "Insert..."},
                 {614, 13, "Page Break"},                {614, 18, "Font"},        {614, 36, "Changes Saved"}};
    for (const auto& t : texts) {
        // Item i of list n is string n x 16 + i - 1.
        char s[256] = {};
        // List 613, item 3 is string 613 x 16 + 3 - 1 = 9810. Items above 16 run into the numbers
        // of the following lists: item 36 of list 614 is 9859, the same as item 4 of list 616.
        // LoadStringA returns 0 when there is no such string.
        ASSERT_GT(LoadStringA(QvProgramInstance(), UINT(t.list * 16 + t.item - 1), s, sizeof s), 0)
            << t.list << "." << t.item;
        EXPECT_STREQ(s, t.text);
    }
}

}  // namespace
