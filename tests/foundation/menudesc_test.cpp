#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/menudesc.h"
#include "foundation/resfile.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "platform/resources.h"
#include "platform/winuser.h"
#include "tests/foundation/mem_resfile.h"

namespace {

std::string gOut;
void Capture(const char* text) { gOut += text; }

// The program's own resources as the only file of the resource chain, an empty
// accelerator table and captured debug output.
class MenuDescTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {gpResMem, gpResFile, gpResRFFile, gpPrefsFile, gpLangFile, gpAppResFile};
        gpResMem = gpResFile = gpResRFFile = gpPrefsFile = gpLangFile = nullptr;
        gAppResFile.IByInstance(QvProgramInstance());
        gpAppResFile = &gAppResFile;
        InitAccelTable();
        gOut.clear();
        oldSink_ = TQSetDebugSink(Capture);
    }
    void TearDown() override {
        TQSetDebugSink(oldSink_);
        InitAccelTable();
        if (ghAccel) DestroyAcceleratorTable(ghAccel);
        ghAccel = nullptr;
        gpResMem = saved_[0];
        gpResFile = saved_[1];
        gpResRFFile = saved_[2];
        gpPrefsFile = saved_[3];
        gpLangFile = saved_[4];
        gpAppResFile = saved_[5];
    }

    std::vector<CResFile*> saved_;
    TQDebugSink oldSink_ = nullptr;
};

std::string ItemText(HMENU menu, int pos) {
    char text[256];
    GetMenuStringA(menu, static_cast<UINT>(pos), text, sizeof text, MF_BYPOSITION);
    return text;
}

// ---------------------------------------------------------------------------

TEST(MenuDescReaders, DigitsAndCase) {
    const struct {
        int c, hex, upper;
    } cases[] = {{'0', 0, '0'}, {'9', 9, '9'}, {'A', 10, 'A'}, {'F', 15, 'F'}, {'a', 10, 'A'}, {'f', 15, 'F'},
                 {'g', -1, 'G'}, {'G', -1, 'G'}, {'z', -1, 'Z'}, {'-', -1, '-'}, {'{', -1, '{'}, {0xE9, -1, 0xE9}};
    for (const auto& c : cases) {
        EXPECT_EQ(hexdigit(c.c), c.hex) << c.c;
        EXPECT_EQ(upperit(c.c), c.upper) << c.c;
    }
}

TEST(MenuDescReaders, NumbersAndHexAdvanceOnlyOnSuccess) {
    const struct {
        const char* text;
        bool ok;
        int32_t value;
        size_t consumed;
    } ints[] = {{"412S902", true, 412, 3}, {"7", true, 7, 1}, {"S902", false, 0, 0}, {"", false, 0, 0},
                {"-5", false, 0, 0}, {"0012x", true, 12, 4}};
    for (const auto& c : ints) {
        const char* p = c.text;
        int32_t v = -1;
        EXPECT_EQ(ParseInt(&p, &v), c.ok) << c.text;
        EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }

    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } hex6[] = {{"006600", true, 0x006600}, {"aBcDeF!", true, 0xABCDEF}, {"00660", false, 0}, {"00G600", false, 0}};
    for (const auto& c : hex6) {
        const char* p = c.text;
        uint32_t v = 0;
        EXPECT_EQ(ParseHex6(&p, &v), c.ok) << c.text;
        EXPECT_EQ(p - c.text, c.ok ? 6 : 0) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }

    const char* p = "086Ex";
    uint8_t a = 0, b = 0;
    ASSERT_TRUE(ParseHex4(&p, &a, &b));
    EXPECT_EQ(a, 0x08);
    EXPECT_EQ(b, 0x6E);
    EXPECT_STREQ(p, "x");
    p = "08Z1";
    EXPECT_FALSE(ParseHex4(&p, &a, &b));
    EXPECT_STREQ(p, "08Z1");
}

TEST(MenuDescReaders, PlatformPrefix) {
    const struct {
        const char* text;
        bool mine;
        const char* rest;
    } cases[] = {{"412S902", true, "412S902"}, {"-", true, "-"}, {"w419S916", true, "419S916"},
                 {"m411S901", false, nullptr}, {"u5", false, nullptr}, {"W5", false, nullptr}, {"", false, nullptr}};
    for (const auto& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(ForThisPlatform(&p), c.mine) << c.text;
        if (c.mine) {
            EXPECT_STREQ(p, c.rest);
        }
    }
}

// ---------------------------------------------------------------------------
// Accelerators

struct AccelCase {
    const char* entry;
    std::vector<tAccel> expected;  // key names compared as text (null: none)
    const char* message;           // expected debug output ("" none)
};

TEST_F(MenuDescTest, AccelEntriesParse) {
    const char* f4 = "F4";
    const char* enter = "Enter";
    const char* quoted = "a\"b";
    const AccelCase cases[] = {
        {"2w086Em086Eu086E", {{0x08, 0x6E, 2, nullptr}}, ""},
        {"1w1573\"F4\"m0871", {{0x15, 0x73, 1, const_cast<char*>(f4)}}, ""},
        {"143w110D\"Enter\"m0869", {{0x11, 0x0D, 143, const_cast<char*>(enter)}}, ""},
        {"4w0973\"F4\"w0877m0877", {{0x09, 0x73, 4, const_cast<char*>(f4)}, {0x08, 0x77, 4, nullptr}}, ""},
        {"110w0175w0926w0928w0909u0175u0926u0928u0909",
         {{0x01, 0x75, 110, nullptr}, {0x09, 0x26, 110, nullptr}, {0x09, 0x28, 110, nullptr},
          {0x09, 0x09, 110, nullptr}},
         ""},
        // A backslash takes the next character literally.
        {"7w0141\"a\\\"b\"", {{0x01, 0x41, 7, const_cast<char*>(quoted)}}, ""},
        // A name may end at the end of the text; a last backslash ends it too.
        {"7w0141\"F9", {{0x01, 0x41, 7, const_cast<char*>("F9")}}, ""},
        {"7w0141\"F9\\", {{0x01, 0x41, 7, const_cast<char*>("F9")}}, ""},
        // Another platform's quoted name is skipped with its part.
        {"8m0871\"Opt\"w0141", {{0x01, 0x41, 8, nullptr}}, ""},
        {"9w08ZZw0141", {}, "Could not parse 4 hex digits 9w08ZZw0141\n"},
        {"9w0141x", {{0x01, 0x41, 9, nullptr}}, "unrecognized Option in accel parser remainder skipped 9w0141x char:x\n"},
        {"w0141", {}, "Could not parse command w0141\n"},
    };
    for (const auto& c : cases) {
        InitAccelTable();
        gOut.clear();
        CAccelParser parser;
        parser.ParseEncodedStr(c.entry);
        EXPECT_EQ(gOut, c.message) << c.entry;
        ASSERT_EQ(gAccelTable.count, static_cast<int32_t>(c.expected.size())) << c.entry;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const tAccel& got = gAccelTable.entries[i];
            const tAccel& want = c.expected[i];
            EXPECT_EQ(got.flags, want.flags) << c.entry << " #" << i;
            EXPECT_EQ(got.key, want.key) << c.entry << " #" << i;
            EXPECT_EQ(got.command, want.command) << c.entry << " #" << i;
            if (want.keyName)
                EXPECT_STREQ(got.keyName ? got.keyName : "(null)", want.keyName) << c.entry;
            else
                EXPECT_EQ(got.keyName, nullptr) << c.entry;
        }
    }
}

TEST_F(MenuDescTest, AccelTableHoldsAtMostOneHundred) {
    CAccelParser parser;
    for (int i = 1; i <= 99; ++i) parser.ParseEncodedStr((std::to_string(i) + "w0141").c_str());
    // The 100th is stored with its name, the 101st and later are dropped.
    parser.ParseEncodedStr("500w0141\"Last\"w0142\"Dropped\"");
    parser.ParseEncodedStr("501w0143");
    EXPECT_EQ(gAccelTable.count, 100);
    EXPECT_STREQ(gAccelTable.entries[99].keyName, "Last");
    EXPECT_EQ(gAccelTable.GetAccelByCmd(501), nullptr);
    ASSERT_NE(gAccelTable.GetAccelByCmd(500), nullptr);
    EXPECT_EQ(gAccelTable.GetAccelByCmd(500)->key, 0x41);
}

TEST_F(MenuDescTest, GetAccelByCmdComparesTheLowSixteenBits) {
    CAccelParser parser;
    parser.ParseEncodedStr("2w086E");
    parser.ParseEncodedStr("2w0141");
    const tAccel* a = gAccelTable.GetAccelByCmd(2 | 0x80000000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->key, 0x6E);  // the first of the command's accelerators
    EXPECT_EQ(gAccelTable.GetAccelByCmd(3), nullptr);
}

TEST_F(MenuDescTest, WindowsAcceleratorTable) {
    EXPECT_EQ(gAccelTable.MakeWindowsAccelHandle(), nullptr);
    CAccelParser parser;
    parser.ParseEncodedStr("2w086E");    // Ctrl+n: the control character 0x0E
    parser.ParseEncodedStr("4w0973");    // Ctrl with the virtual key F4: unchanged
    parser.ParseEncodedStr("5w0061");    // plain character: upper-cased
    parser.ParseEncodedStr("6w1C7A");    // Ctrl+Alt+Shift+z: control character, Alt and Shift kept
    parser.ParseEncodedStr("7w0131");    // a virtual key is never upper-cased or shifted
    HACCEL h = gAccelTable.MakeWindowsAccelHandle();
    ASSERT_NE(h, nullptr);
    ACCEL got[8];
    ASSERT_EQ(CopyAcceleratorTableA(h, got, 8), 5);
    const ACCEL want[] = {{0x00, 0x0E, 2}, {0x09, 0x73, 4}, {0x00, 'A', 5}, {0x14, 0x1A, 6}, {0x01, 0x31, 7}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].fVirt, want[i].fVirt) << i;
        EXPECT_EQ(got[i].key, want[i].key) << i;
        EXPECT_EQ(got[i].cmd, want[i].cmd) << i;
    }
    DestroyAcceleratorTable(h);
}

TEST_F(MenuDescTest, ShortcutText) {
    CAccelParser parser;
    parser.ParseEncodedStr("2w086Ew0141");
    parser.ParseEncodedStr("1w1573\"F4\"");
    parser.ParseEncodedStr("3w1C71");
    parser.ParseEncodedStr("4w0175");    // F6 without a name: its code is 'u'
    parser.ParseEncodedStr("5w0D87");    // Ctrl+Shift+F24
    parser.ParseEncodedStr("6w0075");    // the character 'u' itself
    const struct {
        int32_t command;
        const char* start;
        int max;
        const char* expected;
    } cases[] = {
        {2, "New &Message", 255, "New &Message\tCtrl+N"},   // only the first accelerator shows
        {1, "E&xit", 255, "E&xit\tAlt+Shift+F4"},            // the key name
        {3, "Q", 255, "Q\tCtrl+Alt+Shift+Q"},               // modifier order Ctrl, Alt, Shift
        {3, "Q", 8, "Q\tCtrl+A"},                           // never beyond max
        {9, "None", 255, "None"},                           // no accelerator: unchanged
        {4, "Next", 255, "Next\tF6"},                      // a function key by its number
        {5, "Last", 255, "Last\tCtrl+Shift+F24"},
        {6, "U", 255, "U\tU"},                             // a character is still upper-cased
    };
    for (const auto& c : cases) {
        char text[300];
        std::strcpy(text, c.start);
        AppendAcceleratorStr(c.command, text, c.max);
        EXPECT_STREQ(text, c.expected) << c.command;
    }
}

// ---------------------------------------------------------------------------
// Menu entries

class MenuEntryTest : public MenuDescTest {
protected:
    void SetUp() override {
        MenuDescTest::SetUp();
        bar_.BuildBegin(0);
        ASSERT_TRUE(bar_.BuildBeginSubMenu(reinterpret_cast<ConstStringPtr>("\x04Test"), 412));
        menu_ = GetSubMenu(bar_.GetMenuHandle(), 0);
    }
    void TearDown() override {
        bar_.BuildEnd();
        MenuDescTest::TearDown();
    }
    void Parse(const char* entry) {
        CStringMenuParser parser(&bar_);
        parser.ParseEncodedStr(entry);
    }
    CMenuBar bar_;
    HMENU menu_ = nullptr;
};

TEST_F(MenuEntryTest, PlatformPrefixAndSeparators) {
    Parse("m-");
    Parse("m2");
    EXPECT_EQ(GetMenuItemCount(menu_), 0);
    Parse("-");
    Parse("w2");
    ASSERT_EQ(GetMenuItemCount(menu_), 2);
    EXPECT_TRUE(GetMenuState(menu_, 0, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(menu_, 1), 2u);
    EXPECT_EQ(ItemText(menu_, 1), "New &Message");
    EXPECT_EQ(gOut, "");
}

TEST_F(MenuEntryTest, LabelsComeFromTheCommandStrings) {
    Parse("143");   // "$wProp&erties...$mGet Info...": the Windows variant
    Parse("31eb");  // style flags: a plain item here
    Parse("1I7");   // an integer option that is not used
    ASSERT_EQ(GetMenuItemCount(menu_), 3);
    EXPECT_EQ(ItemText(menu_, 0), "Prop&erties...");
    EXPECT_EQ(ItemText(menu_, 1), "&Bold");
    EXPECT_EQ(ItemText(menu_, 2), "E&xit");
    EXPECT_EQ(GetMenuItemID(menu_, 2), 1u);
    EXPECT_EQ(gOut, "");
}

TEST_F(MenuEntryTest, MalformedEntriesReportAndStillBuild) {
    const struct {
        const char* entry;
        const char* message;
        int items;  // items added
    } cases[] = {
        {"5Q", "unrecognized Option in menu parser remainder skipped 5Q char:Q\n", 1},
        {"453Cxyz123", "Could not parse 6 hex digits 453Cxyz123\n", 1},
        {"6Ib", "Could not parse command 6Ib\n", 1},
        {"6S", "Could not parse command 6S\n", 1},
        {"x12", "", 0},  // another platform
        {"w", "Could not parse command w\n", 0},
        {"11", "Cannnot get MenuItem\n", 1},  // no label: a blank item
        {"2001", "", 1},                      // above 1000: blank without a message
    };
    for (const auto& c : cases) {
        int before = GetMenuItemCount(menu_);
        gOut.clear();
        Parse(c.entry);
        EXPECT_EQ(gOut, c.message) << c.entry;
        EXPECT_EQ(GetMenuItemCount(menu_) - before, c.items) << c.entry;
    }
    // 5Q built command 5; 453 with a failed colour is owner-drawn with colour 0;
    // an unlabelled command is a single blank.
    EXPECT_EQ(GetMenuItemID(menu_, 0), 5u);
    EXPECT_EQ(ItemText(menu_, 0), "Save &As...");
    EXPECT_EQ(GetMenuItemID(menu_, 1), 453u);
    EXPECT_TRUE(GetMenuState(menu_, 1, MF_BYPOSITION) & MF_OWNERDRAW);
    EXPECT_EQ(gRGBColourCmdMap[2], 0u);
    EXPECT_EQ(GetSubMenu(menu_, 3), nullptr);  // "6S" made an item, not a submenu
    EXPECT_EQ(ItemText(menu_, 4), " ");
    EXPECT_EQ(ItemText(menu_, 5), " ");
}

TEST_F(MenuEntryTest, ColourAndSubmenuOptions) {
    Parse("453C006600");
    EXPECT_EQ(gRGBColourCmdMap[2], 0x00660000u);
    EXPECT_TRUE(GetMenuState(menu_, 0, MF_BYPOSITION) & MF_OWNERDRAW);
    Parse("420S906");
    HMENU sizes = GetSubMenu(menu_, 1);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(ItemText(menu_, 1), "&Size");
    // Smaller and Larger, a separator, the eleven sizes and Other.
    ASSERT_EQ(GetMenuItemCount(sizes), 15);
    EXPECT_EQ(GetMenuItemID(sizes, 0), 54u);
    EXPECT_EQ(GetMenuItemID(sizes, 3), 460u);
    EXPECT_EQ(ItemText(sizes, 14), "&Other...");
    // The parser closed the submenu: the next item goes back to this menu.
    Parse("2");
    EXPECT_EQ(GetMenuItemCount(menu_), 3);
}

TEST_F(MenuEntryTest, ListsEndAtTheFirstMissingItemAndMayRunLong) {
    CStringMenuParser parser(&bar_);
    EXPECT_EQ(parser.ParseMenuFromResource(899), -1);
    EXPECT_EQ(GetMenuItemCount(menu_), 0);
    // List 902 has 30 items: it runs on into the string numbers of list 903.
    EXPECT_EQ(parser.ParseMenuFromResource(902), 0);
    ASSERT_EQ(GetMenuItemCount(menu_), 30);
    EXPECT_EQ(GetMenuItemID(menu_, 0), 2u);
    EXPECT_EQ(GetMenuItemID(menu_, 29), 1u);
}

TEST_F(MenuEntryTest, BootStrapMakesOneSubmenu) {
    CStringMenuParser parser(&bar_);
    parser.BootStrapParserFromCmdAndStrID(413, 904);
    ASSERT_EQ(GetMenuItemCount(menu_), 1);
    HMENU edit = GetSubMenu(menu_, 0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ItemText(menu_, 0), "&Edit");
    EXPECT_EQ(GetMenuItemID(edit, 0), 16u);
}

// Description lists may come from a settings document: lists whose items name
// lists again must not multiply into millions of submenus.
TEST_F(MenuEntryTest, ListsThatNameThemselvesOrMultiplyAreCut) {
    MemResFile document;
    // 950: three items, each a submenu of 950 itself.
    document.PutList(950, {"2S950", "3S950", "4S950"});
    // 951 -> 952 -> 951: a loop through two lists.
    document.PutList(951, {"2", "3S952"});
    document.PutList(952, {"4", "5S951"});
    // 960 -> 961 -> 962: sixty items in each, each naming the next list, and
    // sixty plain items at the end: 220,000 items if nothing stopped them.
    for (int16_t list = 960; list <= 962; ++list) {
        std::vector<std::string> items;
        for (int i = 0; i < 60; ++i) items.push_back(list < 962 ? "2S" + std::to_string(list + 1) : "2");
        document.PutList(list, items);
    }
    gpResFile = &document;

    {
        CStringMenuParser parser(&bar_);
        EXPECT_EQ(parser.ParseMenuFromResource(950), 0);
    }
    // Nothing of 950 can be built from within 950: its items are refused.
    EXPECT_EQ(GetMenuItemCount(menu_), 0);
    EXPECT_NE(gOut.find("Menu list 950 names itself"), std::string::npos);

    {
        CStringMenuParser parser(&bar_);
        EXPECT_EQ(parser.ParseMenuFromResource(951), 0);
    }
    ASSERT_EQ(GetMenuItemCount(menu_), 2);
    HMENU inner = GetSubMenu(menu_, 1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetMenuItemCount(inner), 1);  // "4"; "5S951" would reopen 951
    EXPECT_EQ(GetMenuItemID(inner, 0), 4u);

    gOut.clear();
    {
        CStringMenuParser parser(&bar_);
        EXPECT_EQ(parser.ParseMenuFromResource(960), 0);
    }
    EXPECT_NE(gOut.find("more than 5000 items"), std::string::npos);
    // Count what was built under the new top item(s).
    std::function<int(HMENU)> count = [&](HMENU menu) {
        int n = GetMenuItemCount(menu);
        int total = n;
        for (int i = 0; i < n; ++i)
            if (HMENU sub = GetSubMenu(menu, i)) total += count(sub);
        return total;
    };
    EXPECT_LE(count(menu_) - 3, CStringMenuParser::kMaxItems);
    EXPECT_GT(count(menu_) - 3, CStringMenuParser::kMaxItems / 2);
    gpResFile = nullptr;
}

// ---------------------------------------------------------------------------
// The program's bar

TEST_F(MenuDescTest, ProgramBarAndAccelerators) {
    CMenuBar bar;
    LoadMenuFromRezFile(&bar);
    HMENU menu = bar.GetMenuHandle();
    ASSERT_NE(menu, nullptr);
    // The other platform's first menu is left out; Help is last.
    const char* titles[] = {"&File", "&Edit", "&View", "F&ormat", "&Window", "&Help"};
    ASSERT_EQ(GetMenuItemCount(menu), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ItemText(menu, i), titles[i]);
        EXPECT_NE(GetSubMenu(menu, i), nullptr);
    }
    HMENU sub;
    int pos = LocateCommand(menu, 2, &sub);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(ItemText(sub, pos), "New &Message\tCtrl+N");
    pos = LocateCommand(menu, 143, &sub);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(ItemText(sub, pos), "Prop&erties...\tAlt+Enter");
    pos = LocateCommand(menu, 1, &sub);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(ItemText(sub, pos), "E&xit\tAlt+Shift+F4");
    // The colour commands, in menu order: their labels and the colours the
    // bar records for them (long form 0xRRGGBB00).
    const struct {
        const char* label;
        uint32_t colour;
    } colours[] = {{"&Black", 0x00000000u},   {"Gr&ay", 0x80808000u}, {"&Green", 0x00800000u},
                   {"&Yellow", 0xFFFF0000u},  {"&Orange", 0xFF800000u}, {"&Red", 0xFF000000u},
                   {"&Magenta", 0xFF00FF00u}, {"&Blue", 0x0000FF00u},   {"Bro&wn", 0x80400000u}};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(451 + i);
        Str255 label;
        ASSERT_TRUE(TQGetMenuString(label, 255, 451 + i, 0, 0, 'w'));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(label + 1), label[0]), colours[i].label);
        EXPECT_EQ(gRGBColourCmdMap[i], colours[i].colour);
    }

    ASSERT_NE(ghAccel, nullptr);
    int n = CopyAcceleratorTableA(ghAccel, nullptr, 0);
    EXPECT_EQ(n, gAccelTable.count);
    std::vector<ACCEL> table(static_cast<size_t>(n));
    CopyAcceleratorTableA(ghAccel, table.data(), n);
    bool newMessage = false;
    for (const ACCEL& a : table)
        if (a.cmd == 2) newMessage = a.key == 0x0E && a.fVirt == 0;
    EXPECT_TRUE(newMessage);
    EXPECT_EQ(gOut, "");  // every entry of the program's lists parses cleanly
}

// Every command in the program's bar has a label and a help text (string
// 22400 + command), and the item shows the label and its shortcut.
TEST_F(MenuDescTest, EveryProgramCommandHasLabelAndHelpText) {
    CMenuBar bar;
    LoadMenuFromRezFile(&bar);
    int checked = 0;
    std::vector<HMENU> pending{bar.GetMenuHandle()};
    while (!pending.empty()) {
        HMENU m = pending.back();
        pending.pop_back();
        for (int i = 0; i < GetMenuItemCount(m); ++i) {
            if (HMENU s = GetSubMenu(m, i)) {
                pending.push_back(s);
                continue;
            }
            UINT state = GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION);
            if (state & MF_SEPARATOR) continue;
            UINT cmd = GetMenuItemID(m, static_cast<UINT>(i));
            Str255 label;
            ASSERT_TRUE(TQGetMenuString(label, 255, static_cast<int32_t>(cmd), 0, 0, 'w')) << cmd;
            ASSERT_GT(label[0], 0) << cmd;
            char help[256];
            EXPECT_GT(LoadStringA(QvProgramInstance(), 22400 + cmd, help, sizeof help), 0) << cmd;
            if (!(state & MF_OWNERDRAW)) {
                char expected[256];
                PtoCstrcpy(expected, label);
                AppendAcceleratorStr(static_cast<int32_t>(cmd), expected, 255);
                EXPECT_EQ(ItemText(m, i), expected) << cmd;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

TEST_F(MenuDescTest, AddAndRemoveTheAdministrationMenu) {
    CMenuBar bar;
    LoadMenuFromRezFile(&bar);
    HMENU menu = bar.GetMenuHandle();
    EXPECT_EQ(bar.AddMenuByCmd(418, 417, 914), 0);
    ASSERT_EQ(GetMenuItemCount(menu), 7);
    EXPECT_EQ(bar.GetAddedMenuPosition(), 5);
    EXPECT_EQ(ItemText(menu, 5), "&Administration");
    EXPECT_EQ(ItemText(menu, 6), "&Help");
    HMENU admin = GetSubMenu(menu, 5);
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(GetMenuItemID(admin, 0), 200u);
    // Only one menu is added at a time.
    EXPECT_EQ(bar.AddMenuByCmd(418, 417, 914), 0);
    EXPECT_EQ(GetMenuItemCount(menu), 7);

    EXPECT_EQ(bar.RemoveMenuByCmd(418), 0);
    EXPECT_EQ(GetMenuItemCount(menu), 6);
    EXPECT_EQ(ItemText(menu, 5), "&Help");
    EXPECT_EQ(bar.GetAddedMenuPosition(), 0);
    EXPECT_EQ(bar.RemoveMenuByCmd(418), -1);
}

TEST_F(MenuDescTest, SharedBarsAreRedrawnOnlyWhereShown) {
    // A window whose bar is redrawn gets its frame recomputed.
    QvResetWindowing();
    static int calcs[2];
    static HWND windows[2];
    calcs[0] = calcs[1] = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        for (int i = 0; i < 2; ++i)
            if (h == windows[i] && msg == WM_WINDOWPOSCHANGING &&
                (reinterpret_cast<WINDOWPOS*>(l)->flags & SWP_FRAMECHANGED))
                ++calcs[i];
        return DefWindowProcA(h, msg, w, l);
    };
    wc.lpszClassName = "MenuDescRedraw";
    RegisterClassA(&wc);
    CMenuBar bar;
    LoadMenuFromRezFile(&bar);
    windows[0] = CreateWindowExA(0, "MenuDescRedraw", "a", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    windows[1] = CreateWindowExA(0, "MenuDescRedraw", "b", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    bar.ConnectToWindow(windows[0]);
    EXPECT_EQ(bar.GetAttachedWindows(), 1);
    calcs[0] = calcs[1] = 0;
    RedrawSharedMenuBars(bar.GetMenuHandle());
    EXPECT_GT(calcs[0], 0);
    EXPECT_EQ(calcs[1], 0);
    bar.DisconnectFromWindow(windows[0]);
    bar.DisconnectFromWindow(windows[1]);
    EXPECT_EQ(bar.GetAttachedWindows(), 0);
    EXPECT_EQ(GetMenu(windows[0]), nullptr);
    QvResetWindowing();
    EXPECT_TRUE(IsMenu(bar.GetMenuHandle()));
}

// Format > Colour offers the nine colours and then "Other Color...", the
// command that asks for any other colour.
TEST_F(MenuEntryTest, TheColourMenuEndsWithOtherColour) {
    Parse("421S907");
    HMENU colours = GetSubMenu(menu_, 0);
    ASSERT_NE(colours, nullptr);
    ASSERT_EQ(GetMenuItemCount(colours), 10);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(GetMenuItemID(colours, i), 451u + i) << i;
    EXPECT_EQ(GetMenuItemID(colours, 9), 57u);
    EXPECT_EQ(ItemText(colours, 9), "Other &Color...");
}

}  // namespace
