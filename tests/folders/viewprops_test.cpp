// The view properties dialog of a folder window's contents table: the form
// the program ships, the fields it fills from the table and writes back
// (whole properties and runs of bits), "Default" with Cancel and with Apply,
// one dialog per table, and the picture names offered for the background.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

#include "client/schema.h"
#include "client/collayout.h"
#include "folders/fieldstore.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "folders/viewpropsdialog.h"
#include "foundation/handles.h"
#include "framework/forms/propeditor.h"
#include "framework/tables/vexcolumn.h"
#include "framework/windows/commands.h"
#include "framework/windows/prefs.h"
#include "tests/folders/folder_window_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/form_fixtures.h"

namespace folders {
namespace {

using namespace windowtest;
using formfixtures::Bytes;
using formfixtures::PropStream;

// ---------------------------------------------------------------------------
// The form, built from its layout: pages of labelled fields tied to the
// table's properties by box property 81 (id << 16 | bit count << 8 | first bit).

constexpr int32_t kEditable = 0xA00;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// For example, Related(65, 31, 0) gives 0x00411F00: property 65, 31 bits, starting at bit 0. When
// count and shift are left at 0, the field is tied to the whole property.
int32_t Related(int prop, int count = 0, int shift = 0) { return (prop << 16) | (count << 8) | shift; }

// The label gets no id, so a test cannot fetch it by number. It is 16 units tall, the same height
// as the check boxes and choices, which keeps a row lined up on one top value.
void Label(PropStream& s, int top, int left, int right, const std::string& caption) {
    s.Class(17).Rect(2, top, left, top + 16, right).Int32(3, 0x80).Raw(9, 13, Text(caption));  // protected: Tab passes it by
}

// Ties the check box to a single bit of prop: Related(3, 1, 3) is 0x00030103, bit 3 of property 3.
// Number 85 is written only when the box starts checked. Writing it as 0 for the others would add
// bytes and break the comparison with the shipped template.
void Check(PropStream& s, int id, int top, const std::string& caption, int prop, int bit, bool on = false) {
    s.Class(27).Int16(1, id).Rect(2, top, 10, top + 16, 300).Int32(3, kEditable).Int32(81, Related(prop, 1, bit));
    s.Raw(9, 13, Text(caption));
    if (on) s.Int16(85, 1);
}

// Puts a label in the left part of the row and the list beside it, from 115 to 300. The choices
// are "caption=number" pairs split by semicolons, and value is the number the list starts with,
// not a position in it.
void Choice(PropStream& s, int id, int top, const std::string& caption, int32_t related, const std::string& choices,
            int32_t value) {
    Label(s, top, 10, 110, caption);
    s.Class(28).Int16(1, id).Rect(2, top, 115, top + 16, 300).Int32(3, kEditable).Int32(81, related);
    s.Raw(10, 13, Text(choices)).Int32(11, value);
}

// Opens the page with Begin() and leaves it open, so the fields that follow become its children.
// The caller has to close each page with its own End().
void Page(PropStream& s, const std::string& title) {
    s.Class(66).Rect(2, 0, 0, 140, 356).Int32(3, kEditable).Raw(25, 13, Text(title)).Begin();
}

// Nests three levels: the form, the container 9000, and four pages inside that container. The
// pages and the container are 140 high, and the buttons are placed from 146 down, outside the
// container, so they belong to the form itself. Each Begin() needs its End() in the right place or
// the later boxes land under the wrong parent.
Bytes ViewPropertiesForm() {
    // Shared by the sort and group lists, so both offer the same columns under the same ids. The
    // tests below use these numbers: 7 for the name, 8 for the subject.
    const std::string columns = "Name=7;Subject=8;Last Modified=2;Size=6;Flag=9;Attachments=10;Icon=5;Type=0";
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 174, 356).PString(25, "View Properties").Int16(77, 0x159).Begin();
    s.Class(63).Int16(1, 9000).Rect(2, 0, 0, 140, 356).Int32(3, kEditable).Begin();

    Page(s, "Sorting");
    Choice(s, 74, 26, "Display format:", Related(74), "Icon=2;Small Icon=1;List=0", 0);
    // The sort column takes only bits 0 to 30 of property 65. Bit 31 belongs to the "Reverse sort"
    // box, so either field can be written without disturbing the other.
    Choice(s, 1001, 46, "Sort on:", Related(65, 31, 0), columns + ";None=2147482647", 2);
    Check(s, 1002, 66, "Reverse sort", 65, 31);
    Choice(s, 75, 86, "Group items on:", Related(75), columns + ";None=-1", -1);
    Check(s, 1003, 106, "Collapse all groups", 84, 1);
    s.End();

    Page(s, "Display");
    Label(s, 26, 10, 110, "Font:");
    s.Class(81).Int16(1, 15).Rect(2, 26, 115, 42, 250).Int32(3, kEditable).Int32(81, Related(15));
    Label(s, 26, 255, 285, "Size:");
    s.Class(21).Int16(1, 16).Rect(2, 26, 290, 42, 346).Int32(3, kEditable).Int32(81, Related(16));
    s.Int32(21, 0).Int32(22, 127).Int32(11, 0).Raw(10, 13, Text("Default=0"));
    // Written out instead of calling Check, because the box must end at 110 to leave room for the
    // color field that starts at 115 on the same row.
    s.Class(27).Int16(1, 1004).Rect(2, 46, 10, 62, 110).Int32(3, kEditable).Int32(81, Related(84, 1, 2));
    s.Raw(9, 13, Text("Use color:"));
    s.Class(58).Int16(1, 53).Rect(2, 46, 115, 62, 160).Int32(3, kEditable).Int32(81, Related(53)).Int32(11, 0);
    // The four boxes own bits 3, 2, 1 and 0 of property 3. Other bits of that property, such as
    // live resizing, have no field here and must survive an Apply.
    Check(s, 1005, 70, "Show column titles", 3, 3, true);
    Check(s, 1006, 86, "Show row numbers", 3, 2);
    Check(s, 1007, 102, "Show vertical gridlines", 3, 1);
    Check(s, 1008, 118, "Show horizontal gridlines", 3, 0);
    s.End();

    Page(s, "Icons");
    // Property 82 is spread over two pages: bits 0, 2 and 3 here, bits 6 and 1 on the Background
    // page.
    Check(s, 1009, 26, "Lock icon positions", 82, 0);
    Check(s, 1010, 46, "Open icons with single click", 82, 2);
    Check(s, 1011, 66, "Hide icon titles", 82, 3);
    s.End();

    Page(s, "Background");
    Label(s, 26, 10, 110, "Image:");
    s.Class(61).Int16(1, 83).Rect(2, 26, 115, 42, 300).Int32(3, kEditable).Int32(81, Related(83));
    Check(s, 1012, 50, "Use background picture", 82, 6);
    Check(s, 1013, 70, "Tile background picture", 82, 1);
    Check(s, 1014, 90, "Transparent text", 84, 0);
    s.End();

    // Closes the container 9000, so that the buttons are added to the form and not to a page.
    s.End();
    struct Button {
        int id, left;
        const char* caption;
        int command;
    };
    for (const Button& b : {Button{1, 10, "OK", 100}, Button{2, 94, "Cancel", 101}, Button{3, 178, "Apply", 99},
                            Button{4, 262, "Default", 105}}) {
        // Each button is 76 wide and they start 84 apart, which leaves gaps of 8. Only the button
        // with command 100 gets the flag 0x8000.
        s.Class(35).Int16(1, b.id).Rect(2, 146, b.left, 168, b.left + 76).Int32(3, b.command == 100 ? 0x8000 : 0);
        s.Int32(14, b.command).Raw(9, 13, Text(b.caption));
    }
    s.End();
    return s.Finish();
}

// Compares the two templates as raw bytes, so any difference in a field, a number or their order
// fails. A change to the form has to be made both in the resource and in the layout above.
TEST(ViewPropertiesForm, TheProgramShipsTheFormItsLayoutDescribes) {
    EXPECT_EQ(ShippedFormTemplate(kViewPropsFormID), ViewPropertiesForm()) << "resources/viewprops.rc";
}

// ---------------------------------------------------------------------------
// The dialog over a real folder window.

class ViewPropertiesTest : public FolderWindowTest {
protected:
    void SetUp() override {
        FolderWindowTest::SetUp();
        ASSERT_EQ(TQCreateLocalPrefs(), 0);
    }
    // The window fixture is torn down before the prefs are destroyed, so whatever it closes can
    // still reach them. This is the reverse of SetUp.
    void TearDown() override {
        FolderWindowTest::TearDown();
        TQDestroyLocalPrefs();
    }
    // A folder of one pane with a few rows, all in.
    CMessageListTable* OpenFolder(uint32_t flags = 0x40) {
        // Both the numbers 30, 10, 20 and the texts c, a, b put the rows in the order 1, 2, 0 when
        // sorted ascending, which differs from the order they are added in. A test can therefore
        // tell that a sort took place.
        Open(2, 0, 0, 3, 0x0200, flags);
        object->GotAllFieldData();
        Row(0, 4, 30, "c");
        Row(1, 4, 10, "a");
        Row(2, 4, 20, "b");
        End();
        return Upper();
    }
    // Opens the dialog through the table's command, then asks the table which dialog it holds.
    // Callers check the result for null before using it.
    CPropEditDlg* OpenDialog(CMessageListTable* table) {
        table->DoCommand(kCmdViewProperties);
        return table->GetPropDialog();
    }
    // Reads what the form shows, not what the table holds. A missing box is recorded as a failure
    // and reads as 0; ASSERT cannot be used here because the function returns a value.
    static int32_t Field(CPropEditDlg* d, int id) {
        int32_t v = 0;
        CBox* box = d->GetForm()->GetBoxPtr(static_cast<int16_t>(id), 0, 1);
        EXPECT_NE(box, nullptr) << id;
        if (box) box->GetLong(&v);
        return v;
    }
    // Changes the field in the form; the tests then send Apply or OK to carry it to the table. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    static void SetField(CPropEditDlg* d, int id, int32_t v) {
        CBox* box = d->GetForm()->GetBoxPtr(static_cast<int16_t>(id), 0, 1);
        ASSERT_NE(box, nullptr) << id;
        d->GetForm()->SetLong(box, v);
    }
    // Properties come back as raw bytes of differing width. Two bytes are sign-extended, so a
    // stored 0xFFFF reads as -1; four bytes are taken as they are; any other size reads as 0.
    static int32_t Prop(CMessageListTable* t, int id) {
        std::vector<uint8_t> bytes;
        int kind = 0;
        EXPECT_TRUE(t->GetProperty(id, &bytes, &kind)) << id;
        int32_t v = 0;
        if (bytes.size() == 2) {
            int16_t s;
            std::memcpy(&s, bytes.data(), 2);
            v = s;
        } else if (bytes.size() == 4) {
            std::memcpy(&v, bytes.data(), 4);
        }
        return v;
    }
    // Reads the property first only to learn its width, then writes the same number of bytes back.
    // A 2-byte property keeps just the low 16 bits of v; all others are written as 4 bytes.
    static void SetProp(CMessageListTable* t, int id, int32_t v) {
        std::vector<uint8_t> bytes;
        int kind = 0;
        ASSERT_TRUE(t->GetProperty(id, &bytes, &kind));
        if (bytes.size() == 2) {
            const auto s = static_cast<int16_t>(v);
            t->SetProperty(id, reinterpret_cast<const uint8_t*>(&s), 2);
        } else {
            t->SetProperty(id, reinterpret_cast<const uint8_t*>(&v), 4);
        }
    }
    static std::vector<int32_t> Columns(CMessageListTable* t) {
        std::vector<int32_t> ids;
        for (long i = 0; i < t->GetCols(); ++i) ids.push_back(static_cast<int32_t>(t->GetColumnPtr(i)->GetDSCol()));
        return ids;
    }
    // Works out the expected columns from the schema for the folder's own type and subtype, so the
    // tests need no fixed list. The handle must be unlocked before it is disposed. A null handle
    // gives an empty list, which the caller has to rule out.
    std::vector<int32_t> DefaultColumns() const {
        int32_t length = 0;
        const tMLItem& own = object->GetOwnItem();
        TQHandle h = MakeDefaultColLayout(&length, {own.fEntry.objType, own.fEntry.subType});
        std::vector<tColumnSpec> specs;
        if (h) {
            ReadColLayout(static_cast<const uint8_t*>(TQLock(h, nullptr)), length, &specs);
            TQUnLock(h, 0);
            TQDispose(&h);
        }
        std::vector<int32_t> ids;
        // Entries below 0 are no data column: the table shows no column for them.
        for (const tColumnSpec& c : specs)
            if (c.column >= 0) ids.push_back(c.column);
        return ids;
    }
};

// Drives one dialog through a chain of edits, each followed by Apply, and checks the whole
// property after each one. A field that wrote more than its own bits would show up as a changed
// neighbor.
TEST_F(ViewPropertiesTest, TheFormShowsTheTablesValuesAndWritesBackOnlyTheBitsItOwns) {
    CMessageListTable* table = OpenFolder();
    ASSERT_NE(table, nullptr);
    // Sorted descending on the subject; titles and live resizing on; the
    // pane shows the other items (0x20).
    SetProp(table, 65, static_cast<int32_t>(0x80000008u));
    SetProp(table, 3, kTableColTitles | kTableLiveResize);
    CPropEditDlg* d = OpenDialog(table);
    ASSERT_NE(d, nullptr);
    // Property 65 was set to 0x80000008: the low 31 bits give column 8, and bit 31 gives the
    // checked "Reverse sort" box.
    EXPECT_EQ(Field(d, 1001), 8);
    EXPECT_EQ(Field(d, 1002), 1);
    EXPECT_EQ(Field(d, 1005), 1);
    EXPECT_EQ(Field(d, 1008), 0);
    const int32_t paneAttrs = Prop(table, 82);
    // Without this bit set beforehand, the cases on property 82 could not show that bits without a
    // field are kept.
    ASSERT_NE(paneAttrs & 0x20, 0);

    // The cases run in order on the same table and build on each other. The first leaves
    // 0x80000007, so turning reverse off must leave 7; hiding icon titles expects 0x02 from the
    // case before it as well as its own 0x08. The expected value for property 84 is read while
    // this array is built, before any case runs.
    struct Case {
        const char* what;
        int field;
        int32_t value;
        int prop;
        int32_t expected;
    } cases[] = {
        {"sort on the name keeps the reverse bit", 1001, 7, 65, static_cast<int32_t>(0x80000007u)},
        {"reverse off keeps the column", 1002, 0, 65, 7},
        {"group on the subject", 75, 8, 75, 8},
        {"icons", 74, 2, 74, 2},
        {"column titles off keeps live resizing", 1005, 0, 3, kTableLiveResize},
        {"horizontal gridlines on", 1008, 1, 3, kTableLiveResize | kTableHGrid},
        {"tile the picture keeps the pane's item bits", 1013, 1, 82, paneAttrs | 0x02},
        {"hide icon titles", 1011, 1, 82, paneAttrs | 0x02 | 0x08},
        {"collapse groups", 1003, 1, 84, Prop(table, 84) | 0x02},
    };
    for (const Case& c : cases) {
        SetField(d, c.field, c.value);
        d->GetForm()->DoCommand(kCmdDialogApply);
        EXPECT_EQ(Prop(table, c.prop), c.expected) << c.what;
    }
    // Apply leaves the dialog open; the table was laid out again in icons.
    EXPECT_EQ(table->GetPropDialog(), d);
    EXPECT_EQ(table->GetDisplayMode(), 2);

    // The picture's name is text.
    CForm* form = d->GetForm();
    form->SetText(form->GetBoxPtr(83, 0, 1), "Sky.png", 7);
    form->DoCommand(kCmdDialogOK);
    EXPECT_EQ(table->GetBackgroundName(), "Sky.png");
    EXPECT_EQ(table->GetPropDialog(), nullptr);
}

// "Default" must touch only the form until it is applied. The test gives the table, its property 3
// and the stored prefs values unlike the template's, then checks that all three outlive Cancel.
TEST_F(ViewPropertiesTest, DefaultThenCancelChangesNothing) {
    CMessageListTable* table = OpenFolder();
    ASSERT_NE(table, nullptr);
    const std::vector<uint8_t> custom = MakeColLayout({{8, 200}, {2, 90}});
    ASSERT_TRUE(table->LoadColumnData(custom.data(), static_cast<int32_t>(custom.size())));
    TQGetLocalPrefs()->SetBinary(kUpperFieldBase, 0, custom.data(), static_cast<int32_t>(custom.size()));
    // Leaves column titles off, so a 1 in field 1005 after the reset can only come from the
    // template.
    SetProp(table, 3, kTableLiveResize);
    CPropEditDlg* d = OpenDialog(table);
    ASSERT_NE(d, nullptr);
    d->GetForm()->DoCommand(kCmdDialogReset);
    // The form shows the template's values...
    EXPECT_EQ(Field(d, 1005), 1);
    d->GetForm()->DoCommand(kCmdDialogCancel);
    // ...and the table keeps its own.
    EXPECT_EQ(table->GetPropDialog(), nullptr);
    EXPECT_EQ(Columns(table), (std::vector<int32_t>{8, 2}));
    EXPECT_EQ(Prop(table, 3), kTableLiveResize);
    EXPECT_EQ(TQGetLocalPrefs()->GetBinaryLen(kUpperFieldBase, 0), static_cast<int32_t>(custom.size()));
}

// Runs the same reset as the test before, but applies it, and follows the result into four places:
// the table's columns, the prefs, the table's properties and the folder's field data.
TEST_F(ViewPropertiesTest, DefaultThenApplyGoesBackToTheSchemaColumnsAndForgetsTheStoredLayout) {
    CMessageListTable* table = OpenFolder();
    ASSERT_NE(table, nullptr);
    const std::vector<int32_t> defaults = DefaultColumns();
    ASSERT_FALSE(defaults.empty());
    const std::vector<uint8_t> custom = MakeColLayout({{8, 200}, {2, 90}});
    // If the schema's columns happened to be 8 and 2, the later comparison would pass without any
    // reset.
    ASSERT_NE(defaults, (std::vector<int32_t>{8, 2}));
    ASSERT_TRUE(table->LoadColumnData(custom.data(), static_cast<int32_t>(custom.size())));
    TQGetLocalPrefs()->SetBinary(kUpperFieldBase, 0, custom.data(), static_cast<int32_t>(custom.size()));
    SetProp(table, 3, kTableLiveResize);
    SetProp(table, 74, 2);

    CPropEditDlg* d = OpenDialog(table);
    ASSERT_NE(d, nullptr);
    // The cast is needed to reach ResetPending(), which tells whether a "Default" is still waiting
    // to be applied.
    auto* form = dynamic_cast<CFLPanePropEditForm*>(d->GetForm());
    ASSERT_NE(form, nullptr);
    form->DoCommand(kCmdDialogReset);
    EXPECT_TRUE(form->ResetPending());
    EXPECT_EQ(form->DoCommand(kCmdDialogApply), 1);
    EXPECT_FALSE(form->ResetPending());

    EXPECT_EQ(Columns(table), defaults);
    EXPECT_EQ(TQGetLocalPrefs()->GetBinaryLen(kUpperFieldBase, 0), 0);
    // The template's column titles are back; the display mode and sort are
    // the window's defaults (list, by date), not the icons the table had.
    EXPECT_NE(Prop(table, 3) & kTableColTitles, 0);
    EXPECT_EQ(table->GetDisplayMode(), 0);
    // The folder's stored field data holds what the table now shows.
    const tFieldValue* stored = gMade->FieldData().Find(kUpperFieldBase);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bytes, table->MakeNewColLayout());
    // Property 3 is stored at the field base plus 3. A missing field counts as 0, so it fails the
    // comparison instead of reading an empty optional.
    EXPECT_EQ(gMade->FieldData().GetLong(kUpperFieldBase + 3).value_or(0) & kTableColTitles, kTableColTitles);
    // The rows were sorted again: by date, oldest first.
    EXPECT_EQ(Order(table), (std::vector<long>{1, 2, 0}));
    EXPECT_EQ(table->GetPropDialog(), d);
}

TEST_F(ViewPropertiesTest, OneDialogPerTableAndItGoesWithTheWindow) {
    CMessageListTable* table = OpenFolder();
    ASSERT_NE(table, nullptr);
    CPropEditDlg* d = OpenDialog(table);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(OpenDialog(table), d);
    // The folder closes while its dialog is open: the dialog goes too, and
    // pressing nothing in it reaches a table that is gone.
    delete object;
    // Both pointers referred to the deleted window and are cleared so that the teardown does not
    // use it again.
    object = nullptr;
    gMade = nullptr;
    // The dialog may be freed by now, so d serves only as a value to ask about and must not be
    // dereferenced.
    EXPECT_FALSE(IsValidView(d));
}

TEST(ViewPropertiesImages, PictureNamesComeFromTheImagesFolderSortedAndClean) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv_images_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sub.png");
    for (const std::string& name : std::vector<std::string>{"Sky.png", "Grass.gif", "two;names.png", std::string(65, 'x'),
                                                           std::string(64, 'y')})
        std::ofstream(dir / name) << "x";
    // Left out are the folder sub.png, the name with a semicolon, which would split in two in this
    // list, and the name of 65 characters. The one of 64 is just short enough, and a name needs no
    // extension.
    EXPECT_EQ(BuildImageList(dir.string()), "Grass.gif;Sky.png;" + std::string(64, 'y'));
    EXPECT_EQ(BuildImageList((dir / "missing").string()), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace folders
