// The access-control list editor over a connection to the scripted peer: the
// list record of the open reply in the list-wide settings, entries arriving
// with their rights, each change of an entry's rights sent at once as
// attribute 29 (a click on an icon, a preset), one attribute-18 record when a
// changed list closes and none for an unchanged one, calendar lists whose last
// icon is rights bit 21, and a list the user may not edit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/hostorder.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/commands.h"
#include "framework/windows/editor.h"
#include "objects/acl.h"
#include "platform/display_driver.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"
#include "tests/peer/peer_records.h"

namespace {

using cliente2e::ClientPeerTest;

constexpr int16_t kAclID = 44;
const std::string kSettings = "USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n";
const std::string kLogin = "handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=5910\n";

std::string Hex(const std::vector<uint8_t>& b) { return peer::Hex(b.data(), b.size()); }

// The open reply of the list as the wire carries it: the list record's flags
// word travels as the client keeps it (the link leaves it alone), its other
// numbers most significant byte first.
std::string OpenReply(uint16_t hostFlags, int32_t value, int16_t form, uint32_t objectFlags) {
    std::vector<uint8_t> r(36, 0);
    r[2] = 11;
    peer::PutBe16(r.data() + 4, kAclID);
    std::memcpy(r.data() + 8, &hostFlags, 2);
    peer::PutBe32(r.data() + 14, static_cast<uint32_t>(value));
    peer::PutBe16(r.data() + 18, static_cast<uint16_t>(form));
    peer::PutBe32(r.data() + 30, objectFlags);
    peer::PutBe16(r.data() + 34, 1252);
    return "take 7\nsend 135 " + Hex(r) + "\n";
}

// One entry of the list (object data 29) with its rights mask.
std::string Entry(int16_t index, const std::string& name, uint32_t mask) {
    std::vector<uint8_t> r(38, 0);
    peer::PutBe16(r.data(), kAclID);
    peer::PutBe16(r.data() + 2, 29);
    peer::PutBe16(r.data() + 4, static_cast<uint16_t>(index));
    r[10] = static_cast<uint8_t>(name.size());
    std::memcpy(r.data() + 11, name.data(), name.size());
    peer::PutBe32(r.data() + 34, mask);
    return "send 136 " + Hex(r) + "\n";
}

// What the peer receives for one entry's rights.
std::string Rights(int16_t line, uint32_t mask) {
    std::vector<uint8_t> r(10, 0);
    peer::PutBe16(r.data(), kAclID);
    peer::PutBe16(r.data() + 2, 29);
    peer::PutBe16(r.data() + 4, static_cast<uint16_t>(line));
    peer::PutBe32(r.data() + 6, mask);
    return "take 9 " + Hex(r);
}

// What the peer receives for the list's record on closing: the flags word as
// the client keeps it, the value and the form id most significant byte first.
std::string ListRecord(uint16_t hostFlags, int32_t value, int16_t form) {
    std::vector<uint8_t> record(412, 0);
    peer::PutBe16(record.data(), kAclID);
    peer::PutBe16(record.data() + 2, 18);
    std::memcpy(record.data() + 6, &hostFlags, 2);
    peer::PutBe32(record.data() + 12, static_cast<uint32_t>(value));
    peer::PutBe16(record.data() + 16, static_cast<uint16_t>(form));
    return "take 9 " + Hex(record);
}

class AclTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        old_ = QvInstallDisplayDriver(&QvNullDisplayDriver());
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
    }
    void TearDown() override {
        if (conn) conn->Disconnect(false);
        delete acl;
        qvharness::CloseStage();
        QvInstallDisplayDriver(old_);
        ClientPeerTest::TearDown();
    }
    // Logs in and opens the list; `entries` follow the open reply, `rest`
    // after them.
    void Open(const std::string& reply, const std::string& entries, int entryCount, const std::string& rest) {
        StartPeer(kLogin + reply + entries + rest);
        MakeConn(kSettings);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
        acl = new CAcl(conn);
        ASSERT_EQ(acl->SendObjOpen(kAclID, 0, 0), 0);
        ASSERT_TRUE(Drive([&] { return acl->GetObjID() == kAclID && Form() && Lines() == entryCount + 1; }))
            << peer.TranscriptText();
    }
    CAclForm* Form() { return acl->GetAclForm(); }
    int Lines() { return Form()->CountLines(kAclEntries); }
    std::vector<std::string> Taken(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : peer.Transcript())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    // Clicks the icon of a position in an entry's row.
    void ClickIcon(int16_t line, int position) {
        CRightsIcons* icons = Form()->RightsBox(line);
        ASSERT_NE(icons, nullptr);
        const RECT& c = icons->GetContentsRect();
        icons->Click(TQPoint{c.left + 18 * position + 5, c.top + 2});
    }

    CAcl* acl = nullptr;
    const QvDisplayDriver* old_ = nullptr;
    ProgramResourceChain resources_;
};

TEST_F(AclTest, RightsChangesGoAtOnceAndAChangedListSendsItsRecordOnce) {
    const std::string entries = Entry(0, "ann", 0x208) + Entry(1, "bo", 0);
    ASSERT_NO_FATAL_FAILURE(Open(OpenReply(0x0080, 7, 0, 0x1), entries, 2, "take 9 count=3\n"));
    // The list-wide settings come from the record.
    EXPECT_EQ(Form()->GetLong(kAclSettingA), 1);
    EXPECT_EQ(Form()->GetLong(kAclSettingB), 0);
    EXPECT_EQ(Form()->GetLong(kAclSettingC), 0);
    EXPECT_EQ(Form()->GetLong(kAclValue), 7);
    // Entries in order, the empty line for a new one last, each with its rights.
    EXPECT_EQ(Form()->LineText(kAclEntries, 0), "ann");
    EXPECT_EQ(Form()->LineText(kAclEntries, 1), "bo");
    EXPECT_EQ(Form()->LineText(kAclEntries, 2), "");
    ASSERT_NE(Form()->RightsBox(2), nullptr);
    EXPECT_EQ(Form()->RightsBox(0)->Record().mask, 0x208u);
    EXPECT_EQ(Form()->RightsBox(0)->Record().hasName, 1u);
    EXPECT_NE(Form()->RightsBox(0)->GetAttrs() & kRightsValidatedAttr, 0u);
    EXPECT_EQ(Form()->RightsBox(2)->GetAttrs() & kRightsValidatedAttr, 0u) << "no icons before a name";
    EXPECT_EQ(Form()->GetLong(kAclPresets, 1), 0) << "bo's rights are the None preset";

    // Bo gets "Open items" (position 12) by a click.
    ClickIcon(1, 12);
    EXPECT_EQ(Form()->RightsBox(1)->Record().mask, 1u << 12);
    // Ann gets the Read preset; choosing it again sends nothing.
    const int32_t read = (1 << 9) | (1 << 10) | (1 << 12) | (1 << 14) | (1 << 15);
    for (int i = 0; i < 2; ++i) {
        CBox* preset = Form()->GetBoxPtr(kAclPresets, 0);
        ASSERT_NE(preset, nullptr);
        ASSERT_TRUE(Form()->SetLong(preset, read));
        Form()->ForceValidate(preset);
    }
    EXPECT_EQ(Form()->RightsBox(0)->Record().mask, static_cast<uint32_t>(read));
    // The empty line names nobody: its icons take no click.
    ClickIcon(2, 3);
    EXPECT_EQ(Form()->RightsBox(2)->Record().mask, 0u);

    // Closing unchanged sends nothing; after a setting changes, one record.
    EXPECT_NE(acl->CanClose(), 0);
    Form()->SetLong(kAclSettingB, 1);
    Form()->SetDirtyFlag(1);
    EXPECT_NE(acl->CanClose(), 0);
    ASSERT_TRUE(Drive([&] { return Taken("take 9").size() == 3; })) << peer.TranscriptText();
    // Settings A and B, the flags in the client's order as they came.
    EXPECT_EQ(Taken("take 9"),
              (std::vector<std::string>{Rights(1, 1u << 12), Rights(0, static_cast<uint32_t>(read)),
                                        ListRecord(0x00C0, 7, 0)}));
}

TEST_F(AclTest, CalendarListsKeepTheirOwnIconsAndTheLastIsOpenCalendar) {
    ASSERT_NO_FATAL_FAILURE(Open(OpenReply(0, 0, 63, 0x1), Entry(0, "cy", 0), 1, "take 9\n"));
    // Position 13 is not on calendar lists; position 17 is rights bit 21.
    ClickIcon(0, 13);
    EXPECT_EQ(Form()->RightsBox(0)->Record().mask, 0u);
    ClickIcon(0, 17);
    EXPECT_EQ(Form()->RightsBox(0)->Record().mask, 1u << 21);
    ASSERT_TRUE(Drive([&] { return Taken("take 9").size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken("take 9"), (std::vector<std::string>{Rights(0, 1u << 21)}));
}

// The record sent back on closing carries the list's form id the way the open
// reply brought it, most significant byte first, next to the value.
TEST_F(AclTest, AChangedCalendarListSendsItsFormIdBackInWireOrder) {
    ASSERT_NO_FATAL_FAILURE(Open(OpenReply(0, 0x01020304, 63, 0x1), Entry(0, "cy", 0), 1, "take 9\n"));
    Form()->SetLong(kAclSettingC, 1);
    Form()->SetDirtyFlag(1);
    EXPECT_NE(acl->CanClose(), 0);
    ASSERT_TRUE(Drive([&] { return Taken("take 9").size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken("take 9"), (std::vector<std::string>{ListRecord(0x0002, 0x01020304, 63)}));
}

TEST_F(AclTest, AListTheUserMayNotEditTakesNoChangeAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Open(OpenReply(0x0080, 0, 0, 0), Entry(0, "ann", 0x208), 1, ""));
    ClickIcon(0, 12);
    EXPECT_EQ(Form()->RightsBox(0)->Record().mask, 0x208u);
    Form()->SetLong(kAclSettingB, 1);
    Form()->SetDirtyFlag(1);
    EXPECT_NE(acl->CanClose(), 0);
    for (int i = 0; i < 30; ++i) Drive([] { return true; });
    EXPECT_TRUE(Taken("take 9").empty()) << peer.TranscriptText();
}

// An entry whose name is emptied goes with its rights icons and preset, the
// server deletes the name (request 30, operation 2, at its position), and Tab
// goes on to the entry that took its place. The last line, the one to type a
// new entry into, stays when it is emptied.
TEST_F(AclTest, AnEmptiedEntryGoesWithItsRightsAndTheLastLineStays) {
    const std::string entries = Entry(0, "ann", 0x208) + Entry(1, "bo", 0x1000);
    ASSERT_NO_FATAL_FAILURE(Open(OpenReply(0x0080, 7, 0, 0x1), entries, 2, "take 30\n"));
    auto empty = [&](int16_t line) {
        Form()->SelectField(kAclEntries, line);
        ASSERT_NE(Form()->GetEditor(), nullptr);
        Form()->GetEditor()->DoKeyDown('x', 0);
        Form()->GetEditor()->DoCommand(kCmdSelectAll);
        Form()->GetEditor()->DoKeyDown(8, 8);
        gEvent.shift = false;
        Form()->HandleKey(9, 9);
    };
    auto focused = [&] {
        int16_t field = -1, line = -1;
        GetFldIdAndSubFld(Form()->GetFocus(), &field, &line);
        return std::pair<int16_t, int16_t>(field, line);
    };
    ASSERT_NO_FATAL_FAILURE(empty(0));
    ASSERT_EQ(Lines(), 2);
    EXPECT_EQ(Form()->LineText(kAclEntries, 0), "bo");
    EXPECT_EQ(Form()->LineText(kAclEntries, 1), "");
    ASSERT_NE(Form()->RightsBox(0), nullptr);
    EXPECT_EQ(Form()->RightsBox(0)->Record().mask, 0x1000u);
    EXPECT_EQ(focused(), std::make_pair(int16_t{kAclEntries}, int16_t{0}));
    ASSERT_TRUE(Drive([&] { return Taken("take 30").size() == 1; })) << peer.TranscriptText();
    // The list (44), entries (kind 29), position 0, delete, no name.
    EXPECT_EQ(Taken("take 30")[0].substr(8, 22), "002c" "001d" "0000" "02" "00" "0000" "00");

    ASSERT_NO_FATAL_FAILURE(empty(1));
    EXPECT_EQ(Lines(), 2);
    EXPECT_EQ(Form()->LineText(kAclEntries, 0), "bo");
    EXPECT_EQ(Taken("take 30").size(), 1u) << "an unvalidated line deletes nothing on the server";
}

// Enter on a name the directory accepts, typed into the list's last line:
// the line takes the directory's spelling, a new empty line (with its rights
// icons) opens after it with the focus and, once the posted command runs, its
// editor; the key opens no more than that. Enter on that empty last line then
// makes no further line: the key goes on to the next field.
TEST_F(AclTest, EnterOnAnAcceptedNameOpensAnEmptyLineAfterItToTypeTheNextInto) {
    // The look-up's answer: no error, no result list, class 1 in the name
    // word's high byte, one match, its name.
    const std::string match = "Cy Dunn";
    std::vector<uint8_t> answer(10 + match.size(), 0);
    peer::PutBe16(answer.data() + 4, 1 << 8);
    answer[8] = 1;
    answer[9] = static_cast<uint8_t>(match.size());
    std::memcpy(answer.data() + 10, match.data(), match.size());
    ASSERT_NO_FATAL_FAILURE(Open(OpenReply(0x0080, 7, 0, 0x1), Entry(0, "ann", 0x208) + Entry(1, "bo", 0), 2,
                                 "take 30\nsend 158 " + Hex(answer) + "\n"));
    auto focused = [&] {
        int16_t field = -1, line = -1;
        GetFldIdAndSubFld(Form()->GetFocus(), &field, &line);
        return std::pair<int16_t, int16_t>(field, line);
    };
    Form()->SelectField(kAclEntries, 2);
    ASSERT_NE(Form()->GetEditor(), nullptr);
    Form()->GetEditor()->DoKeyDown('c', 0);
    Form()->GetEditor()->DoKeyDown('y', 0);
    gEvent.shift = false;
    Form()->GetEditor()->DoKeyDown(13, 13);
    ASSERT_EQ(Lines(), 4) << peer.TranscriptText();
    EXPECT_EQ(Form()->LineText(kAclEntries, 2), match);
    EXPECT_TRUE(CEnvelope::IsValidated(Form()->NameLine(kAclEntries, 2)));
    EXPECT_EQ(Form()->LineText(kAclEntries, 3), "");
    EXPECT_FALSE(CEnvelope::IsValidated(Form()->NameLine(kAclEntries, 3)));
    EXPECT_NE(Form()->RightsBox(3), nullptr) << "the new line has its rights like any entry";
    EXPECT_EQ(focused(), std::make_pair(int16_t{kAclEntries}, int16_t{3}));
    EXPECT_EQ(Form()->GetEditor(), nullptr) << "the editor opens by the posted command";
    RunPostedCommands();
    ASSERT_NE(Form()->GetEditor(), nullptr);
    EXPECT_EQ(focused(), std::make_pair(int16_t{kAclEntries}, int16_t{3}));
    // The list (44), entries (kind 29), after the two names, look up, a list
    // may come, "cy".
    ASSERT_EQ(Taken("take 30").size(), 1u) << peer.TranscriptText();
    EXPECT_EQ(Taken("take 30")[0].substr(8, 26), "002c" "001d" "0002" "00" "0e" "0000" "02" "6379");

    // Enter on the empty last line: no line more, and the focus leaves the list.
    Form()->GetEditor()->DoKeyDown(13, 13);
    EXPECT_EQ(Lines(), 4);
    EXPECT_NE(focused().first, kAclEntries);
    EXPECT_EQ(Taken("take 30").size(), 1u);
}

// Enter on a line that is not being edited: after a name, an empty line
// opens after it with the focus and its editor; on the empty last line its
// own editor opens and no line is added. Nothing is looked up.
TEST_F(AclTest, EnterOnALineNotBeingEditedOpensTheLineAfterAName) {
    ASSERT_NO_FATAL_FAILURE(Open(OpenReply(0x0080, 7, 0, 0x1), Entry(0, "ann", 0x208) + Entry(1, "bo", 0), 2, ""));
    auto focused = [&] {
        int16_t field = -1, line = -1;
        GetFldIdAndSubFld(Form()->GetFocus(), &field, &line);
        return std::pair<int16_t, int16_t>(field, line);
    };
    Form()->SelectField(kAclEntries, 0);
    Form()->ChuckEdit();
    ASSERT_EQ(Form()->GetEditor(), nullptr);
    gEvent.shift = false;
    Form()->DoKeyDown(13, 13);
    ASSERT_EQ(Lines(), 4) << peer.TranscriptText();
    EXPECT_EQ(Form()->LineText(kAclEntries, 0), "ann");
    EXPECT_EQ(Form()->LineText(kAclEntries, 1), "");
    EXPECT_EQ(Form()->LineText(kAclEntries, 2), "bo");
    EXPECT_NE(Form()->RightsBox(1), nullptr);
    EXPECT_EQ(focused(), std::make_pair(int16_t{kAclEntries}, int16_t{1}));
    EXPECT_NE(Form()->GetEditor(), nullptr);

    // The empty last line: its editor, no new line.
    Form()->SelectField(kAclEntries, 3);
    Form()->ChuckEdit();
    Form()->DoKeyDown(13, 13);
    EXPECT_EQ(Lines(), 4);
    EXPECT_EQ(focused(), std::make_pair(int16_t{kAclEntries}, int16_t{3}));
    EXPECT_NE(Form()->GetEditor(), nullptr);
    Form()->ChuckEdit();
    EXPECT_TRUE(Taken("take 30").empty()) << peer.TranscriptText();
}

// Conference and calendar lists: which rights bit, icon and tooltip each
// position has.
TEST(AclRights, PositionsMapToBitsIconsAndTooltipsByListKind) {
    const struct {
        int16_t form;
        int position;
        int bit;
        int16_t icon;
        int16_t tipList, tipItem;
    } cases[] = {
        {103, 0, 0, 9350, 248, 1},   {103, 4, 4, 9354, 248, 5},  {103, 13, 13, 9363, 248, 14},
        {103, 17, -1, 9367, 248, 18}, {63, 4, 4, 9382, 248, 5},   {63, 9, 9, 9383, 247, 1},
        {64, 11, 11, 9384, 247, 2},  {63, 12, 12, 9385, 248, 13}, {63, 13, -1, 9363, 248, 14},
        {64, 17, 21, 9386, 247, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RightsBitOfPosition(c.form, c.position), c.bit) << c.form << " " << c.position;
        EXPECT_EQ(ResolveIconID(c.form, static_cast<int16_t>(9350 + c.position)), c.icon) << c.form << " " << c.position;
        int16_t list = 248, item = static_cast<int16_t>(c.position + 1);
        ResolveStrID(c.form, &list, &item);
        EXPECT_EQ(list, c.tipList) << c.form << " " << c.position;
        EXPECT_EQ(item, c.tipItem) << c.form << " " << c.position;
    }
}

}  // namespace
