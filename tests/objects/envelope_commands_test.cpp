// The envelope's commands over a connection to the scripted peer: the names a
// message arrives with fill their lines and each has its place in the
// object's list of names; résumés, the user menu and Create Mail To act on the
// focused name; a box that opens on a double click asks for the form its text
// names; removing a repeating group deletes its fields on the server; the
// named time zones join the time-zone fields once; the print layout decides
// whether the envelope prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/formmap.h"
#include "client/openrequest.h"
#include "client/registries.h"
#include "client/settingsfile.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/forms/choice.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/commands.h"
#include "framework/windows/contextmenu.h"
#include "framework/windows/menubarmemory.h"
#include "framework/forms/iconstring.h"
#include "framework/windows/prefs.h"
#include "objects/envelope.h"
#include "objects/message.h"
#include "objects/resume.h"
#include "platform/display_driver.h"
#include "tests/objects/msgwin_fixtures.h"
#include "tests/client/server_forms_fixture.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"

namespace {

using cliente2e::ClientPeerTest;
using formfixtures::Bytes;

TEST(UserMenus, OfferWhatTheServersFeaturesAndThePersonsClassAllow) {
    const uint32_t all = kFeatureResumes | kFeatureInfoForms | kFeaturePersonPrefs;
    struct Case {
        uint32_t features;
        int userClass;
        std::vector<long> commands;
    };
    const Case cases[] = {
        // People a message can go to: their calendar, then Create Mail To
        // after a separator, whatever the features.
        {all, 1, {150, 378, 377, 380, 206, 0, 349}},
        {all, 5, {150, 378, 377, 380, 206, 0, 349}},
        {all, 8, {150, 378, 377, 380, 206, 0, 349}},
        {0, 8, {0, 349}},
        {kFeatureResumes, 1, {150, 377, 0, 349}},
        // Classes 17 to 20: the calendar first, and no mail.
        {all, 17, {377, 150, 378, 380, 206}},
        {all, 20, {377, 150, 378, 380, 206}},
        {kFeatureInfoForms, 18, {378}},
        // Anybody else: no calendar, no mail.
        {all, 3, {150, 378, 380, 206}},
        {all, 21, {150, 378, 380, 206}},
        {kFeaturePersonPrefs, 16, {380, 206}},
        {0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("features " + std::to_string(c.features) + " class " + std::to_string(c.userClass));
        EXPECT_EQ(ResumeMenuCommands(c.features, c.userClass), c.commands);
    }
}

// The envelope of the tests: From (5), To and Cc as lists of name lines (9,
// 11), the subject (7), a box that opens the form its text names on a double
// click (1040), the two time-zone fields (8030, 8031) and a repeating group
// (list 1100: an editable field 1101 and a field 1102 that is not). With
// `blanks`, as the program's own templates: To, Cc and the attachments (13)
// hold a blank line each, and an icon box (1) shows the item's icon.
Bytes EnvelopeTemplate(bool blanks = false) {
    constexpr int kText = 13, kBlock = 9;
    constexpr int32_t kEditable = 0x800, kProtected = 0x80, kLines = 0x200;
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 260, 520).PString(25, "Message");
    s.Begin();
    auto label = [&](int id, const std::string& name, int top) {
        s.Class(17).Int16(1, id).Rect(2, top + 2, 8, top + 18, 68).Raw(9, kText, text(name)).Int32(3, kProtected);
    };
    label(4001, "From:", 6);
    s.Class(17).Int16(1, 5).Rect(2, 6, 72, 24, 510);
    label(4002, "To:", 28);
    auto blank = [&](int id, int top) {
        if (blanks) s.Class(17).Int16(1, id).Rect(2, top, 72, top + 18, 510).Int32(3, kEditable);
    };
    s.Class(37).Int16(1, 9).Rect(2, 28, 72, 64, 510).Int32(3, kEditable | kLines).Int16(4, 17).Int16(8, 18);
    s.Begin();
    blank(9, 28);
    s.End();
    label(10, "Cc:", 68);
    s.Class(37).Int16(1, 11).Rect(2, 68, 72, 104, 510).Int32(3, kEditable | kLines).Int16(4, 17).Int16(8, 18);
    s.Begin();
    blank(11, 68);
    s.End();
    if (blanks) {
        s.Class(37).Int16(1, 13).Rect(2, 130, 310, 148, 510).Int32(3, kLines).Int16(4, 17).Int16(8, 18);
        s.Begin();
        s.Class(17).Int16(1, 13).Rect(2, 130, 310, 148, 510);
        s.End();
        s.Class(17).Int16(1, 1).Rect(2, 6, 4, 24, 20).Int32(3, kProtected);
    }
    label(4004, "Subject:", 108);
    s.Class(17).Int16(1, 7).Rect(2, 108, 72, 126, 510).Int32(3, kEditable);
    s.Class(17).Int16(1, 1040).Rect(2, 130, 72, 148, 300).Int32(3, 0x1000).Raw(9, kText, text("Expenses"));
    s.Class(91).Int16(1, 8030).Rect(2, 152, 72, 170, 300).Int32(3, kEditable).Raw(10, kText, text("Local=0;"));
    s.Class(91).Int16(1, 8031).Rect(2, 174, 72, 192, 300).Int32(3, kEditable);
    formfixtures::PropStream group;
    group.Class(95).Rect(2, 0, 0, 22, 420);
    group.Begin();
    group.Class(17).Int16(1, 1101).Rect(2, 2, 2, 20, 200).Int32(3, kEditable);
    group.Class(17).Int16(1, 1102).Rect(2, 2, 204, 20, 400);
    group.End();
    s.Class(94).Int16(1, 1100).Rect(2, 196, 72, 256, 510).Int32(3, kEditable);
    s.Int16(4, 95).Int16(8, 22).Raw(93, kBlock, group.Finish());
    s.Begin();
    s.Class(95).Int32(3, kEditable | kLines).Rect(2, 0, 0, 22, 420);
    s.Begin();
    s.Class(17).Int16(1, 1101).Rect(2, 2, 2, 20, 200).Int32(3, kEditable);
    s.Class(17).Int16(1, 1102).Rect(2, 2, 204, 20, 400);
    s.End();
    s.End();
    s.End();
    return s.Finish();
}

constexpr int16_t kFormID = 141;
constexpr int16_t kMessageID = 33;

// Names of a kind the server sends with the object, each with its class.
std::string NamesLine(uint16_t kind, const std::vector<std::pair<std::string, int>>& names) {
    std::vector<peer::FatName> fat;
    for (const auto& [name, userClass] : names) {
        peer::FatName n;
        n.attributes = static_cast<uint16_t>(userClass);
        n.name = name;
        fat.push_back(n);
    }
    const std::vector<uint8_t> d = peer::EncodeFatNames({kMessageID, 0}, kind, fat);
    return "send 136 " + peer::Hex(d.data(), d.size()) + "\n";
}

// What the makers of addressed messages were asked for.
std::vector<std::vector<std::string>> gAddressed;
CQVServObject* RecordAddressed(CQVConnObject*, const std::vector<std::string>& to) {
    gAddressed.push_back(to);
    return nullptr;
}

class EnvelopeCommandsTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        old_ = QvInstallDisplayDriver(&QvNullDisplayDriver());
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        savedMaker_ = ClientRegistries().addressedMessage;
        ClientRegistries().addressedMessage = TRegistry<int, tAddressedMessageMaker>("addressed message");
        ClientRegistries().addressedMessage.Register(0, RecordAddressed);
        gAddressed.clear();
    }
    void TearDown() override {
        ClientRegistries().addressedMessage = savedMaker_;
        if (client_ && message && !client_->IsValidCQVServObject(message)) message = nullptr;
        if (client_) client_->Disconnect(false);
        delete message;
        message = nullptr;
        if (client_) client_->DeleteMe(nullptr);
        client_ = nullptr;
        qvharness::CloseStage();
        QvInstallDisplayDriver(old_);
        ClientPeerTest::TearDown();
    }
    bool Run(const std::function<bool()>& done) {
        for (int i = 0; i < 20000; ++i) {
            CQVConnObject::Idle(3);
            if (done()) return true;
            cliente2e::StepClock();
        }
        return false;
    }
    // Logs in with the privileges (the server's features) and opens object
    // 33 as a message being written, of the test's form: sender Ann Lee (class 1),
    // To Bo Chen (1) and Cy Dee (5), Cc Di Eve (1) and Ed Fox (3). The
    // script goes on with `rest`.
    // `flags` 0 opens it as a message that came; `blanks` gives the form the
    // blank lines of the program's templates.
    void Open(uint32_t privileges, const std::string& rest, uint32_t flags = 32, bool blanks = false) {
        StartPeer("handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=5910 privileges=" +
                  std::to_string(privileges) + "\nopen-reply id=0 error=1081\nopen-reply id=0 error=1081 reply=63\n" +
                  "open-reply id=33 type=4 form=141 flags=" + std::to_string(flags) + " charset=1252\n" +
                  NamesLine(34, {{"Ann Lee", 1}}) +
                  NamesLine(4, {{"Bo Chen", 1}, {"Cy Dee", 5}}) + NamesLine(5, {{"Di Eve", 1}, {"Ed Fox", 3}}) +
                  "end-of-data 33\n" + rest);
        client_ = new CQVClientConnObj;
        const Bytes form = EnvelopeTemplate(blanks);
        client_->UseSettingsDoc(serverforms::MakeSettingsDoc(
            "envelope.qv", "GUEST = 0\r",
            {{kFormKindServer, kFormID, form, "Message"}, {kFormKindProgram, kFormID, form, "Message"}}));
        client_->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { cliente2e::StepClock(); }, nullptr);
        const std::string where = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        ASSERT_EQ(client_->UseConnectionText(kPortTCPStream, where.c_str()), 0);
        ASSERT_EQ(client_->UseSettingsText("USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n"), 0);
        ASSERT_EQ(client_->Connect(false), 0);
        ASSERT_TRUE(Run([&] { return client_->GetSessionState() == kStateLoggedIn && CountLines("open request 63") == 1; }))
            << peer.TranscriptText();
        message = new CMessage(client_);
        ASSERT_EQ(message->SendObjOpen(kMessageID, 0, 0), 0);
        ASSERT_TRUE(Run([&] { return message->AllDataIn(); })) << peer.TranscriptText();
        form_ = message->GetForm();
        ASSERT_NE(form_, nullptr);
        ASSERT_EQ(form_->GetLoadedFormID(), kFormID);
    }
    // The hex of every record the peer took with that code.
    std::vector<std::string> Taken(int code) {
        std::vector<std::string> out;
        const std::string prefix = "take " + std::to_string(code) + " ";
        for (const std::string& l : peer.Transcript())
            if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }
    void Focus(int16_t field, int16_t line) {
        CBox* box = form_->NameLine(field, line);
        ASSERT_NE(box, nullptr) << field << "/" << line;
        form_->SelectField(box);
        ASSERT_EQ(form_->GetFocus(), box);
    }
    // The commands of the envelope's right-click menu in their order (0 a
    // separator).
    std::vector<long> PopupCommands() { return msgwinfixtures::PopupMenuCommands(form_); }

    CQVClientConnObj* client_ = nullptr;
    CMessage* message = nullptr;
    CEnvelope* form_ = nullptr;
    const QvDisplayDriver* old_ = nullptr;
    ProgramResourceChain resources_;
    TRegistry<int, tAddressedMessageMaker> savedMaker_{"addressed message"};
};

TEST_F(EnvelopeCommandsTest, TheNamesTheServerSendsFillTheirLinesAndEachHasItsPlaceInTheListOfNames) {
    ASSERT_NO_FATAL_FAILURE(Open(0, "logoff\n"));
    struct Case {
        int16_t field, line;
        std::string name;
        int16_t index;
    };
    // The sender first, then To, then Cc: 2 validated To names put the
    // second Cc name at 2 + its position 1 + 1.
    const Case cases[] = {
        {kEnvSender, 0, "Ann Lee", 0}, {kEnvTo, 0, "Bo Chen", 1}, {kEnvTo, 1, "Cy Dee", 2},
        {kEnvCc, 0, "Di Eve", 3},      {kEnvCc, 1, "Ed Fox", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form_->LineText(c.field, c.line), c.name);
        ASSERT_NO_FATAL_FAILURE(Focus(c.field, c.line));
        std::string name;
        EXPECT_EQ(form_->GetSelectedNameIndex(&name, 79), c.index);
        EXPECT_EQ(name, c.name);
        if (c.field != kEnvSender) EXPECT_TRUE(CEnvelope::IsValidated(form_->NameLine(c.field, c.line)));
    }
    // The class each line shows.
    int32_t icon = 0;
    ASSERT_TRUE(form_->NameLine(kEnvTo, 1)->GetLong(&icon));
    EXPECT_EQ(icon, 9205);
    // Cc had names: it shows.
    EXPECT_FALSE(form_->GetBoxPtr(kEnvCc)->MeOrAnyParentHidden());
    // The server's names come before the empty line to type into.
    EXPECT_EQ(form_->CountLines(kEnvTo), 3);
    EXPECT_EQ(form_->LineText(kEnvTo, 2), "");
}

TEST_F(EnvelopeCommandsTest, ResumesAskForTheFocusedNameWithTheKindOfTheirCommand) {
    std::string takes;
    for (int i = 0; i < 10; ++i) takes += "take 52\n";
    ASSERT_NO_FATAL_FAILURE(Open(0, takes + "logoff\n"));
    // A double click on the sender: the plain résumé of name 0.
    ASSERT_NO_FATAL_FAILURE(Focus(kEnvSender, 0));
    EXPECT_EQ(form_->DblClick(TQPoint{100, 12}, form_->GetFocus()), 1);
    // The commands on the second Cc name (index 4), each with its kind.
    const std::pair<long, int> commands[] = {{150, 3}, {206, 6}, {377, 9}, {378, 4},
                                             {379, 1}, {380, 2}, {381, 8}, {382, 7}};
    ASSERT_NO_FATAL_FAILURE(Focus(kEnvCc, 1));
    for (const auto& [command, kind] : commands) EXPECT_EQ(form_->DoCommand(command), 1) << command;
    // A double click on a To name.
    ASSERT_NO_FATAL_FAILURE(Focus(kEnvTo, 1));
    EXPECT_EQ(form_->DblClick(TQPoint{100, 50}, form_->GetFocus()), 1);
    ASSERT_TRUE(Run([&] { return Taken(52).size() == 10; })) << peer.TranscriptText();
    const std::vector<std::string> taken = Taken(52);
    // Object id at byte 42, the name's index at 44, the kind at 48.
    auto fields = [](const std::string& hex) { return hex.substr(84, 8) + "/" + hex.substr(96, 4); };
    EXPECT_EQ(fields(taken[0]), "00210000/0000");
    for (size_t i = 0; i < std::size(commands); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "00210004/%04x", commands[i].second);
        EXPECT_EQ(fields(taken[i + 1]), expected) << commands[i].first;
    }
    EXPECT_EQ(fields(taken[9]), "00210002/0000");
}

// Whether the message is being written or came, its names are name lines
// showing each person's class, listed from the first line (the template's
// blank lines go); the template's attachment blank goes too, and its icon
// box becomes the item's icon, which the writer of a message may choose.
TEST_F(EnvelopeCommandsTest, NamesAreNameLinesFromTheFirstLineAndTheIconBoxIsTheItemsIcon) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<std::string> to;
        bool iconEditable;
    } const cases[] = {
        {"a message being written", 32, {"Bo Chen", "Cy Dee", ""}, true},
        {"a message that came", 0, {"Bo Chen", "Cy Dee"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Open(0, "logoff\n", c.flags, true));
        std::vector<std::string> to;
        for (int16_t i = 0; i < form_->CountLines(kEnvTo); ++i) to.push_back(form_->LineText(kEnvTo, i));
        EXPECT_EQ(to, c.to);
        EXPECT_EQ(form_->LineText(kEnvCc, 0), "Di Eve");
        for (int16_t field : {kEnvSender, kEnvTo, kEnvCc}) {
            CBox* line = form_->NameLine(field, 0);
            ASSERT_NE(line, nullptr) << field;
            EXPECT_TRUE(line->IsA(CStringWithIcon::kClassID)) << field;
        }
        int32_t icon = 0;
        ASSERT_TRUE(form_->NameLine(kEnvTo, 1)->GetLong(&icon));
        EXPECT_EQ(icon, 9205) << "Cy Dee's class shows";
        CGroup* files = form_->GetGroupPtr(13);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->GetNumChildren(), 0);
        EXPECT_EQ(form_->GetBoxPtr(1), nullptr);
        CBox* iconBox = form_->GetBoxPtr(kEnvIconBox);
        ASSERT_NE(iconBox, nullptr);
        EXPECT_EQ((iconBox->GetAttrs() & kBoxEditable) != 0, c.iconEditable);
        EXPECT_EQ((iconBox->GetAttrs() & kBoxProtected) == 0, c.iconEditable);
        client_->Disconnect(false);
        delete message;
        message = nullptr;
        client_->DeleteMe(nullptr);
        client_ = nullptr;
        peer.Stop();
    }
}

// A name line that holds a name offers Add to Address Book on the menu bar
// too, not only on its right-click menu; the subject and an empty line do not.
TEST_F(EnvelopeCommandsTest, AddToAddressBookIsOnTheMenuBarForANameLine) {
    ASSERT_NO_FATAL_FAILURE(Open(0, "logoff\n"));
    auto offered = [&] {
        CMenuBar* real = gMenuBar;
        MemoryMenuBar memory(real);
        memory.TurnOffAll();
        gMenuBar = &memory;
        form_->UpdateMenus();
        gMenuBar = real;
        return memory.IsEnabled(275);
    };
    const struct {
        int16_t field, line;
        bool offered;
    } cases[] = {{kEnvSender, 0, true}, {kEnvTo, 1, true}, {kEnvCc, 0, true}, {kEnvTo, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + "/" + std::to_string(c.line));
        ASSERT_NO_FATAL_FAILURE(Focus(c.field, c.line));
        EXPECT_EQ(offered(), c.offered);
    }
    form_->SelectField(kEnvSubject);
    EXPECT_FALSE(offered());
}

TEST_F(EnvelopeCommandsTest, TheRightClickMenuOfANameIsItsUserMenuAndCreateMailToAddressesIt) {
    ASSERT_NO_FATAL_FAILURE(Open(kFeatureResumes | kFeatureInfoForms | kFeaturePersonPrefs, "logoff\n"));
    // A person of class 5: Add to Address Book, then the user menu after a
    // separator (a right-click menu holds one separator only).
    ASSERT_NO_FATAL_FAILURE(Focus(kEnvTo, 1));
    std::vector<long> popup = PopupCommands();
    const std::vector<long> person = {275, 0, 150, 378, 377, 380, 206, 349};
    ASSERT_GE(popup.size(), person.size());
    EXPECT_EQ(std::vector<long>(popup.begin(), popup.begin() + person.size()), person);
    // Class 3: no calendar, no mail.
    ASSERT_NO_FATAL_FAILURE(Focus(kEnvCc, 1));
    popup = PopupCommands();
    const std::vector<long> other = {275, 0, 150, 378, 380, 206};
    ASSERT_GE(popup.size(), other.size());
    EXPECT_EQ(std::vector<long>(popup.begin(), popup.begin() + other.size()), other);
    EXPECT_EQ(std::count(popup.begin(), popup.end(), 377), 0);
    EXPECT_EQ(std::count(popup.begin(), popup.end(), 349), 0);
    // The subject claims nothing of the user menu.
    form_->SelectField(kEnvSubject);
    popup = PopupCommands();
    EXPECT_EQ(std::count(popup.begin(), popup.end(), 349), 0);
    EXPECT_EQ(std::count(popup.begin(), popup.end(), 275), 0);
    // Create Mail To on the first To name: a new message to that name.
    ASSERT_NO_FATAL_FAILURE(Focus(kEnvTo, 0));
    EXPECT_EQ(form_->DoCommand(kCmdCreateMailTo), 1);
    ASSERT_EQ(gAddressed.size(), 1u);
    EXPECT_EQ(gAddressed[0], std::vector<std::string>{"Bo Chen"});
    // Without a focused name the command is not the envelope's.
    form_->SelectField(kEnvSubject);
    EXPECT_EQ(form_->DoCommand(kCmdCreateMailTo), 0);
    EXPECT_EQ(gAddressed.size(), 1u);
}

TEST_F(EnvelopeCommandsTest, ABoxThatOpensOnADoubleClickAsksForTheFormItsTextNames) {
    std::string takes;
    for (int i = 0; i < 6; ++i) takes += "take 7\n";
    ASSERT_NO_FATAL_FAILURE(Open(0, takes + "logoff\n"));
    CBox* box = form_->GetBoxPtr(1040);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(form_->DblClick(TQPoint{100, 140}, box), 1);
    // The form's options may forbid it: nothing goes.
    form_->SetFormOptions(0x100);
    form_->DblClick(TQPoint{100, 140}, box);
    form_->SetFormOptions(0);
    // The form's buttons 227 to 231 open lines 0 to 4 without a name; it is
    // a form that opens, so Shift held asks to close the window it came from
    // (an open of a file never does).
    for (long command = 227; command <= 231; ++command) {
        gCloseParentObjectOnOpen = 0;
        gEvent.shift = command == 231;
        EXPECT_EQ(form_->DoCommand(command), 1) << command;
        EXPECT_EQ(gCloseParentObjectOnOpen, command == 231 ? 1 : 0) << command;
    }
    gEvent.shift = false;
    gCloseParentObjectOnOpen = 0;
    ASSERT_TRUE(Run([&] { return Taken(7).size() == 6; })) << peer.TranscriptText();
    const std::vector<std::string> taken = Taken(7);
    // Object id, line, 0.
    EXPECT_EQ(taken[0].substr(0, 12), "002100000000");
    for (int line = 0; line <= 4; ++line) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "0021%04x0000", line);
        EXPECT_EQ(taken[static_cast<size_t>(line) + 1].substr(0, 12), expected) << line;
    }
}

TEST_F(EnvelopeCommandsTest, RemovingARepeatingGroupDeletesItsEditableFieldsOnTheServer) {
    ASSERT_NO_FATAL_FAILURE(Open(0, "take 11\nlogoff\n"));
    // A second group, whose editable field is focused.
    gCmdArg = 1100;
    form_->DoCommand(111);
    gCmdArg = 0;
    CBox* field = form_->GetBoxPtr(1101, 1);
    ASSERT_NE(field, nullptr);
    // Clicked into: its group is the list's focused group.
    form_->SelectField(field);
    field->GetOwner()->SetSelect(1);
    gCmdArg = 1100;
    EXPECT_EQ(form_->DoCommand(112), 1);
    gCmdArg = 0;
    EXPECT_EQ(form_->GetBoxPtr(1101, 1), nullptr);
    ASSERT_TRUE(Run([&] { return Taken(11).size() == 1; })) << peer.TranscriptText();
    // Field 1101 of line 1; field 1102 is not editable and is not sent. The
    // link converts the object id and the field of such a record; the line
    // travels as the program holds it.
    EXPECT_EQ(Taken(11)[0].substr(0, 12), "0021044d0100");
}

TEST_F(EnvelopeCommandsTest, TheTimeZoneFieldsOfferTheTemplatesChoicesAndTheNamedZonesOnce) {
    ASSERT_NO_FATAL_FAILURE(Open(0, "logoff\n"));
    char zones[0x4000] = {};
    ASSERT_TRUE(TQGetSingleString(zones, 131, sizeof zones - 1));
    ASSERT_GT(std::strlen(zones), 100u);
    const std::string expected = std::string("Local=0;") + zones;
    auto choices = [&](int16_t id) {
        auto* box = dynamic_cast<CFieldWithChoices*>(form_->GetBoxPtr(id));
        const char* text = nullptr;
        const int32_t n = box ? box->GetDropDownData(&text) : 0;
        return text ? std::string(text, static_cast<size_t>(n)) : std::string();
    };
    EXPECT_EQ(choices(8030), expected);
    EXPECT_EQ(choices(8031), expected);
    // Prepared again (the item's information came): nothing is added twice.
    form_->PreFill(false, nullptr);
    EXPECT_EQ(choices(8030), expected);
    EXPECT_EQ(choices(8031), expected);
}

TEST_F(EnvelopeCommandsTest, TheEnvelopePrintsAsThePrintLayoutSaysAndIsUnderlined) {
    ASSERT_NO_FATAL_FAILURE(Open(0, "logoff\n"));
    ASSERT_EQ(form_->GetPrintType(), 6);
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    ASSERT_NE(prefs, nullptr);
    RECT page{0, 0, 520, 2000};
    long end = 0, plainEnd = 0;
    const int plain = form_->CForm::RenderPage(&page, 0, &plainEnd);
    ASSERT_TRUE(prefs->SetLong(4508, 0, 0));
    EXPECT_EQ(form_->RenderPage(&page, 0, &end), -1);
    EXPECT_EQ(end, -1);
    ASSERT_TRUE(prefs->SetLong(4508, 0, 1));
    end = 0;
    EXPECT_EQ(form_->RenderPage(&page, 0, &end), plain + 2);
    EXPECT_EQ(end, plainEnd);
}

}  // namespace

namespace {

// A name line's place on the server is its position among the field's
// confirmed lines; lines not confirmed (typed, not found yet) have none. Both
// ways: line to position, with and without taking an unconfirmed line as the
// position after the confirmed ones before it, and position to line.
TEST_F(EnvelopeCommandsTest, ALinesServerPositionCountsTheConfirmedLinesBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(Open(0, "logoff\n"));
    // To: line 0 typed, 1 confirmed, 2 typed, 3 and 4 confirmed.
    const char* names[] = {"ann", "Bo Chen", "cy", "Di Evans", "Ed Fox"};
    const bool confirmed[] = {false, true, false, true, true};
    while (form_->CountLines(kEnvTo) > 0) form_->DelSubField(kEnvTo, 0);
    for (int16_t i = 0; i < 5; ++i) {
        CBox* line = form_->InsertSubField(kEnvTo, i, names[i], static_cast<int32_t>(std::strlen(names[i])));
        ASSERT_NE(line, nullptr) << i;
        form_->SetBoxValidated(line, 1, confirmed[i]);
    }
    ASSERT_EQ(form_->CountLines(kEnvTo), 5);
    ASSERT_EQ(form_->LineText(kEnvTo, 3), "Di Evans");
    struct Line {
        int16_t line, position, positionOrBefore;
    } const lines[] = {{0, -1, -1}, {1, 0, 0}, {2, -1, 0}, {3, 1, 1}, {4, 2, 2}, {5, -1, -1}, {-1, -1, -1}};
    for (const Line& l : lines) {
        EXPECT_EQ(form_->SubFldToServerIndex(kEnvTo, l.line, false), l.position) << "line " << l.line;
        EXPECT_EQ(form_->SubFldToServerIndex(kEnvTo, l.line, true), l.positionOrBefore) << "line " << l.line;
    }
    struct Position {
        int16_t position, line;
    } const positions[] = {{0, 1}, {1, 3}, {2, 4}, {3, -1}, {-1, -1}};
    for (const Position& p : positions)
        EXPECT_EQ(form_->ServerIndexToSubFld(kEnvTo, p.position), p.line) << "position " << p.position;
    EXPECT_EQ(form_->CountValidatedNames(kEnvTo), 3);
    // A field whose only line is not confirmed: no position names a line.
    while (form_->CountLines(kEnvCc) > 0) form_->DelSubField(kEnvCc, 0);
    ASSERT_NE(form_->InsertSubField(kEnvCc, 0, "eve", 3), nullptr);
    EXPECT_EQ(form_->ServerIndexToSubFld(kEnvCc, 0), -1);
    EXPECT_EQ(form_->SubFldToServerIndex(kEnvCc, 0, true), -1);
}

}  // namespace
