// The form map: the templates of the resource chain that new objects can be
// made from, sorted by title; the New menu sections built from it (server
// forms outside and inside the user range, stationery); commands mapped back
// to form ids.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/formmap.h"
#include "foundation/menubar.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "platform/winuser.h"
#include "tests/client/server_forms_fixture.h"

namespace {

using serverforms::Bytes;
using serverforms::FormTemplate;
using serverforms::Resource;

struct P {
    unsigned char b[256];
    explicit P(const char* s) { CtoPstrncpy(b, s, 255); }
    operator ConstStringPtr() const { return b; }
};

// A bar whose "New" menu holds the three section anchors, each followed by
// an item that must survive the rebuilding of the section before it.
using MenuItems = std::vector<std::pair<int, std::string>>;

class FormMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gpResFile;
        savedApp_ = gpAppResFile;
        savedBar_ = gMenuBar;
        gpAppResFile = nullptr;
        bar_.BuildBegin(0);
        bar_.BuildBeginSubMenu(P("&New"), 412);
        bar_.BuildAppendNewItem(P("(forms)"), 0, 0, 0, kFormMenuServerForms);
        bar_.BuildEndSubMenu();
        bar_.BuildBeginSubMenu(P("&Server"), 413);
        bar_.BuildAppendNewItem(P("(No Server Forms)"), 0, 0, 0, kFormMenuUserForms);
        bar_.BuildEndSubMenu();
        bar_.BuildBeginSubMenu(P("S&tationery"), 414);
        bar_.BuildAppendNewItem(P("(none)"), 0, 0, 0, kFormMenuStationery);
        bar_.BuildEndSubMenu();
        bar_.BuildEnd();
        gMenuBar = &bar_;
    }
    void TearDown() override {
        gMenuBar = savedBar_;
        gpResFile = saved_;
        gpAppResFile = savedApp_;
        if (doc_) doc_->Dispose();
    }
    void UseDoc(const std::string& name, const std::vector<Resource>& resources) {
        doc_ = serverforms::MakeSettingsDoc(name, "SERVER = \"a\"\r", resources);
        gpResFile = doc_;
    }
    // The items of top-level menu `index`: command and text.
    std::vector<std::pair<int, std::string>> Items(int index) {
        HMENU sub = GetSubMenu(bar_.GetMenuHandle(), index);
        std::vector<std::pair<int, std::string>> items;
        for (int i = 0; i < GetMenuItemCount(sub); ++i) {
            char text[256] = "";
            GetMenuStringA(sub, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            items.emplace_back(static_cast<int>(GetMenuItemID(sub, i)), text);
        }
        return items;
    }

    CMenuBar bar_;
    CMenuBar* savedBar_ = nullptr;
    CResFile* saved_ = nullptr;
    CResFile* savedApp_ = nullptr;
    CSettingsFile* doc_ = nullptr;
};

constexpr TQOSType kQVuf = kFormKindServer, kQVft = kFormKindProgram, kQVfs = kFormKindStationery;

TEST_F(FormMapTest, TheMapHoldsTitledTemplatesSortedAndTheMenusShowEachSection) {
    Bytes unreadable(100, 0xEE);
    UseDoc("forms.qv", {
                           {kQVuf, 2001, FormTemplate("Expense Report"), ""},
                           {kQVuf, 1500, FormTemplate("Bug Report"), ""},
                           {kQVuf, 950, FormTemplate("alpha"), ""},
                           {kQVuf, 161, FormTemplate("Shown by the program"), ""},
                           {kQVuf, 163, FormTemplate("Also the program's"), ""},
                           {kQVft, 2002, FormTemplate("Program Form"), ""},
                           // Short: its title is the server form's of the same id.
                           {kQVfs, 2100, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, ""},
                           {kQVuf, 2100, FormTemplate("memo"), ""},
                           // No readable header: never in the map.
                           {kQVuf, 2200, unreadable, ""},
                       });
    CFormMap map;
    map.ReBuildMapFromResources();
    std::vector<std::tuple<TQOSType, int32_t, std::string>> entries;
    for (const tFormMapEntry& e : map.Entries())
        entries.emplace_back(e.type, e.formID, std::string(reinterpret_cast<const char*>(e.name + 1), e.name[0]));
    // Sorted by title without regard to case; the pair order of equal titles
    // follows the order the types were added in ('QVuf' first).
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], std::make_tuple(kQVuf, 950, std::string("alpha")));
    EXPECT_EQ(entries[1], std::make_tuple(kQVuf, 1500, std::string("Bug Report")));
    EXPECT_EQ(entries[2], std::make_tuple(kQVuf, 2001, std::string("Expense Report")));
    EXPECT_EQ(entries[3], std::make_tuple(kQVuf, 2100, std::string("memo")));
    EXPECT_EQ(entries[4], std::make_tuple(kQVfs, 2100, std::string("memo")));
    EXPECT_EQ(entries[5], std::make_tuple(kQVft, 2002, std::string("Program Form")));
    EXPECT_FALSE(map.EntryExists(kQVuf, 161));
    EXPECT_FALSE(map.EntryExists(kQVuf, 163));
    EXPECT_TRUE(map.EntryExists(FourCC('q', 'v', 'U', 'F'), 2001));  // types compare without case

    map.BuildFormMenuFromMap(kFormMenuServerForms, kQVuf);
    map.BuildFormMenuFromMap(kFormMenuUserForms, kQVuf);
    map.BuildFormMenuFromMap(kFormMenuStationery, kQVfs);
    EXPECT_EQ(Items(0), (MenuItems{{1000, "Bug Report"}}));
    EXPECT_EQ(Items(1), (MenuItems{{11100, "alpha"}, {11101, "Expense Report"}, {11102, "memo"}}));
    EXPECT_EQ(Items(2), (MenuItems{{8000, "memo"}}));
    struct Lookup {
        int32_t command;
        int32_t formID;
    } lookups[] = {{1000, 1500}, {11100, 950}, {11101, 2001}, {11102, 2100}, {8000, 2100},
                   {11103, -1},  {1001, -1},   {8001, -1}};
    for (const Lookup& l : lookups) EXPECT_EQ(map.CmdToFormID(l.command), l.formID) << l.command;
}

TEST_F(FormMapTest, RebuildingASectionReplacesItsItemsAndAnEmptySectionLeavesAPlaceholder) {
    UseDoc("two.qv", {{kQVuf, 2001, FormTemplate("One"), ""}, {kQVuf, 2002, FormTemplate("Two"), ""}});
    CFormMap map;
    map.ReBuildMapFromResources();
    map.BuildFormMenuFromMap(kFormMenuUserForms, kQVuf);
    EXPECT_EQ(Items(1), (MenuItems{{11100, "One"}, {11101, "Two"}}));
    // The document loses its forms: the next build leaves one separator.
    doc_->Dispose();
    doc_ = nullptr;
    UseDoc("none.qv", {});
    map.ReBuildMapFromResources();
    EXPECT_TRUE(map.Entries().empty());
    map.BuildFormMenuFromMap(kFormMenuUserForms, kQVuf);
    EXPECT_EQ(Items(1), (MenuItems{{11100, "-"}}));
    EXPECT_EQ(map.CmdToFormID(11100), -1);
    EXPECT_EQ(map.CmdToFormID(11101), -1);
}

TEST(FormMapRange, UserRangeBounds) {
    for (int32_t id : {900, 950, 999, 2000, 3999}) EXPECT_TRUE(CFormMap::IsFormDocInUserRange(id)) << id;
    for (int32_t id : {899, 1000, 1999, 4000, -1, 0}) EXPECT_FALSE(CFormMap::IsFormDocInUserRange(id)) << id;
}

}  // namespace
