// What a client object does for its window: locations inside the object stay
// out of the connection, relative URLs are made absolute against the object's
// own, stored column layouts fill the list, and "open parent" opens the path
// above the object.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/objectcommandhooks.h"
#include "foundation/debug_out.h"
#include "framework/tables/vexcolumn.h"
#include "framework/tables/vexpane.h"
#include "tests/foundation/program_chain.h"

namespace {

std::string gLog;
void Capture(const char* text) { gLog += text; }

// A client object that remembers the locations it was asked to show.
class LocatingObject : public CQVObject {
public:
    using CQVObject::CQVObject;
    int JumpToLocation(const std::string& name) override {
        jumps.push_back(name);
        return 0;
    }
    std::vector<std::string> jumps;
};

class ObjectURLTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        old_ = TQSetDebugSink(Capture);
    }
    void TearDown() override { TQSetDebugSink(old_); }
    CQVClientConnObj conn;
    TQDebugSink old_ = nullptr;
};

TEST_F(ObjectURLTest, ALocationURLStaysInsideTheObject) {
    LocatingObject obj(&conn);
    obj.SetFullPath("Conferences/Report", 7);
    EXPECT_EQ(obj.OpenURL("#summary", -1, nullptr, 0), 0);
    EXPECT_EQ(obj.GetFullPath(), "Conferences/Report#summary");
    // A second location replaces the first.
    EXPECT_EQ(obj.OpenURL("#end", -1, nullptr, 1), 0);
    EXPECT_EQ(obj.GetFullPath(), "Conferences/Report#end");
    EXPECT_EQ(obj.GetPathServer(), 7);
    EXPECT_EQ(obj.jumps, (std::vector<std::string>{"summary", "end"}));
    EXPECT_TRUE(conn.GetPendingURL().empty());
}

TEST_F(ObjectURLTest, RelativeURLsAreMadeAbsoluteAgainstTheBase) {
    CQVObject obj(&conn);
    const std::string base = "zov://@srv,%237/Conferences/Sales/Report";
    struct {
        const char* url;
        const char* absolute;
    } cases[] = {
        {"Notes", "zov://@srv,%237/Conferences/Sales/Notes"},
        {"../Plans", "zov://@srv,%237/Conferences/Plans"},
        {"../../Top", "zov://@srv,%237/Top"},
        {"/Mailbox/#12", "zov://@srv,%237/Mailbox/#12"},
        {"#part", "#part"},
        {"http://example.com/x", "http://example.com/x"},
        {"www.example.com", "www.example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(obj.MakeAbsoluteURL(c.url, &base), c.absolute);
    }
}

TEST_F(ObjectURLTest, URLsOfTheSameServerAreWrittenRelativeToADocument) {
    CQVObject doc(&conn);
    doc.IQVObject(22, 5, 0, 0);
    doc.SetFullPath("Conferences/Sales/Report", 0);
    const std::string own = doc.GetURL();
    const std::string root = own.substr(0, own.find("/Conferences"));
    struct {
        std::string url;
        const char* relative;
    } cases[] = {
        {root + "/Conferences/Sales/Notes", "Notes"},
        {root + "/Conferences/Sales/Report", "Report"},
        {root + "/Conferences/Sales/Sub/Doc", "Sub/Doc"},
        {root + "/Conferences/Plans", "../Plans"},
        {root + "/Mailbox/%234711", "../../Mailbox/%234711"},
        {root + "/Conferences/Sales/Mine%20and%20yours#top", "Mine%20and%20yours#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string relative = doc.MakeRelativeURL(c.url);
        EXPECT_EQ(relative, c.relative);
        // Made absolute again it names the same object.
        EXPECT_EQ(doc.MakeAbsoluteURL(relative), c.url);
    }
    // Another server, another server number and other schemes stay as they are.
    for (const std::string other : {std::string("zov://@elsewhere/Conferences/Plans"), root + ",%2399/Conferences/Plans",
                                     std::string("http://example.com/a/b")}) {
        EXPECT_EQ(doc.MakeRelativeURL(other), other);
    }

    // Other objects shorten only a location inside themselves.
    CQVObject message(&conn);
    message.IQVObject(4, 6, 0, 0);
    message.SetFullPath("Mailbox/#4711", 0);
    const std::string mine = message.GetURL();
    EXPECT_EQ(message.MakeRelativeURL(mine + "#top"), "#top");
    EXPECT_EQ(message.MakeRelativeURL(root + "/Mailbox/%234712#top"), root + "/Mailbox/%234712#top");
    EXPECT_EQ(message.MakeRelativeURL(root + "/Conferences/Plans"), root + "/Conferences/Plans");
}

TEST_F(ObjectURLTest, OpenParentOpensThePathAboveTheObject) {
    struct {
        const char* path;
        const char* opened;  // the path the connection is given; empty: none
    } cases[] = {{"A/B/C", "A/B"}, {"A", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CQVClientConnObj fresh;
        CQVObject obj(&fresh);
        obj.SetFullPath(c.path, 0);
        EXPECT_EQ(obj.DoDoCommand(348), 1);
        EXPECT_EQ(fresh.GetPendingURL(), c.opened);
    }
    CQVObject obj(&conn);
    EXPECT_EQ(obj.DoDoCommand(9999), 0);
}

TEST_F(ObjectURLTest, StoredColumnLayoutsFillThePane) {
    CQVObject obj(&conn);
    obj.OwnItem().fEntry.objType = 2;
    auto* pane = new CVexPane;
    // Column 7 is there already: it is moved, not made again.
    auto* existing = new CVexColumn(7, 50, nullptr, kColFormatText, kJustPlain, kColSortAscending, 0, 0, 0);
    ASSERT_EQ(pane->InsertColumn(&existing, 0), 0);
    CVexColumn* seven = pane->GetColumnPtr(0);

    // A count of 3 with 10 bytes is refused and changes nothing.
    const uint8_t corrupt[10] = {0, 3, 0, 5, 0, 20, 0, 7, 0, 30};
    EXPECT_EQ(obj.LoadColumnData(corrupt, sizeof corrupt, pane), -1);
    EXPECT_NE(gLog.find("LoadColumnData Discarding Corrupt Column Data\n"), std::string::npos);
    EXPECT_EQ(pane->GetCols(), 1);
    EXPECT_EQ(obj.LoadColumnData(corrupt, 1, pane), -1);

    const uint8_t layout[10] = {0, 2, 0, 5, 0, 120, 0, 7, 0, 30};
    ASSERT_EQ(obj.LoadColumnData(layout, sizeof layout, pane), 0);
    ASSERT_EQ(pane->GetCols(), 2);
    EXPECT_EQ(pane->GetColumnPtr(0)->GetDSCol(), 5);
    EXPECT_EQ(pane->GetColumnPtr(0)->GetWidth(), 120);
    EXPECT_EQ(pane->GetColumnPtr(1), seven);
    EXPECT_EQ(seven->GetWidth(), 30);
    delete pane;
}

// The directory and the history take their columns from their type's schema,
// and each column draws its cells as the schema's data kind says: an icon
// column draws icons (never their numbers as text), a date column dates.
TEST_F(ObjectURLTest, SchemaColumnsDrawTheirCellsAsTheirDataKindSays) {
    struct Case {
        int type;
        std::vector<std::pair<int, int16_t>> columns;  // column id and format, left to right
    } cases[] = {
        {7, {{5, kColFormatIcon}, {7, kColFormatText}, {5004, kColFormatText}}},
        {13, {{5, kColFormatIcon}, {26, kColFormatText}, {2, kColFormatDate}, {7, kColFormatText}}},
    };
    for (const Case& c : cases) {
        CQVObject obj(&conn);
        obj.IQVObject(c.type, 40, 0, 0);
        auto* pane = new CVexPane;
        EXPECT_EQ(obj.CreateSchemaFillColumnsIntoVexPane(pane), 0) << c.type;
        std::vector<std::pair<int, int16_t>> got;
        for (long i = 0; i < pane->GetCols(); ++i)
            got.emplace_back(pane->GetColumnPtr(i)->GetDSCol(), pane->GetColumnPtr(i)->GetFormat());
        EXPECT_EQ(got, c.columns) << "type " << c.type;
        delete pane;
    }
}

// A stored layout is read into the pane before the folder's field data has
// all come, while its schema is still empty: the columns it names are made
// from its own kind's schema all the same, so an address book's phone column
// is titled as an address book titles it, not by its number.
TEST_F(ObjectURLTest, AStoredLayoutReadBeforeTheFieldDataTakesItsTitlesFromTheFoldersKind) {
    ProgramResourceChain titles;
    CQVObject obj(&conn);
    obj.IQVObject(2, 41, 0, 0);
    obj.OwnItem().fEntry.subType = 7;
    const std::unique_ptr<CVexPane> pane(new CVexPane);
    // Name, Business Phone, Company.
    const uint8_t layout[14] = {0, 3, 0, 7, 0, 130, 0x03, 0xEF, 0, 100, 0x04, 0x03, 0, 90};
    ASSERT_EQ(obj.LoadColumnData(layout, sizeof layout, pane.get()), 0);
    ASSERT_EQ(pane->GetCols(), 3);
    const char* expected[] = {"Name", "Business Phone", "Company"};
    for (long i = 0; i < 3; ++i) {
        unsigned char title[256];
        pane->GetColumnPtr(i)->GetTitle(title);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), expected[i]) << "column " << i;
    }
    EXPECT_EQ(pane->GetColumnPtr(1)->GetWidth(), 100);
}

// The print layout form opens at the section of the object's printing kind,
// else of its sub type.
TEST(ObjectCommandRules, ThePrintLayoutSectionFollowsThePrintingKindThenTheSubType) {
    struct {
        int kind, sub, section;
    } cases[] = {{2, 0, 4}, {3, 0, 3}, {4, 7, 3}, {7, 0, 2}, {8, 0, 5}, {6, 21, 1},
                 {9, 21, 3}, {9, 22, 3}, {9, 23, 3}, {9, 28, 3}, {9, 7, 4}, {9, 24, 1}, {0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.sub));
        EXPECT_EQ(PrintLayoutSection(c.kind, c.sub), c.section);
    }
    EXPECT_EQ(OnlineHelpPath(278, 5120, false), "/OnlineHelp/form/5120");
    EXPECT_EQ(OnlineHelpPath(278, 0, true), "/OnlineHelp/A0");
    EXPECT_EQ(OnlineHelpPath(252, 5120, false), "/OnlineHelp/W0");
}

TEST_F(ObjectURLTest, SharedCommandsReachTheirSubsystemsWithTheRightContainerAndSection) {
    static std::vector<std::string> calls;
    calls.clear();
    ObjectCommandHooks().getInfo = [](CQVObject* o) { calls.push_back("info " + std::to_string(o->GetObjID())); };
    ObjectCommandHooks().newCalendarEntry = [](CQVConnObject*, long cmd, int16_t container) {
        calls.push_back(std::to_string(cmd) + " in " + std::to_string(container));
    };
    ObjectCommandHooks().editPrefs = [](CQVConnObject*, long cmd, int section) {
        calls.push_back(std::to_string(cmd) + " at " + std::to_string(section));
    };
    CQVObject calendar(&conn);
    calendar.SetObjID(33);
    calendar.OwnItem().fEntry.subType = 22;
    CQVObject folder(&conn);
    folder.SetObjID(34);
    folder.OwnItem().fEntry.subType = 7;
    for (long command : {143L, 376L, 358L, 375L, 134L}) {
        EXPECT_EQ(calendar.DoDoCommand(command), 1);
        EXPECT_EQ(folder.DoDoCommand(command), 1);
    }
    // Entries made outside a calendar folder go in object 1; a calendar
    // prints as a document (section 3), a sub type 7 folder as a message (4).
    EXPECT_EQ(calls, (std::vector<std::string>{"info 33", "info 34", "376 in 33", "376 in 1", "358 in 33", "358 in 1",
                                               "375 in 33", "375 in 1", "134 at 3", "134 at 4"}));
    ObjectCommandHooks() = {};
    // Without a subsystem to reach, the commands still count as handled.
    EXPECT_EQ(folder.DoDoCommand(143), 1);
    EXPECT_EQ(folder.DoDoCommand(376), 1);
}

}  // namespace
