// Message windows over a connection to the scripted peer, headless: the
// program's fallback and placeholder forms, the field-data types of the
// envelope, the body filling from text and style records, and the edits going
// back in the layouts the server reads: the subject (request 9, attribute 9,
// at most 81 bytes), typed text (request 10, kind 6, at its offset), long
// deletions cut for old servers (request 11), and the style streams after 480
// quiet ticks (the new-format one only from version 5565), and a send held back
// until the body's spelling check completes. A template the program lacks is
// fetched behind the placeholder form; the status record fills its fields and
// goes back (request 9, attribute 3) when an option changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/enclosingwind.h"
#include "client/connobject.h"
#include "client/settingsfile.h"
#include "client/objectcommandhooks.h"
#include "client/openrequest.h"
#include "editor/spellcheck.h"
#include "framework/forms/fixedlist.h"
#include "framework/graphics/fontpropertystream.h"
#include "framework/windows/app.h"
#include "platform/eventloop.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/commands.h"
#include "framework/windows/contextmenu.h"
#include "framework/windows/menubarmemory.h"
#include "framework/windows/prefs.h"
#include "framework/windows/timer.h"
#include "framework/windows/undo.h"
#include "document/bodyobjects.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "document/styles.h"
#include "framework/windows/fwtypes.h"
#include "foundation/handles.h"
#include "objects/addtoaddressbook.h"
#include "objects/body.h"
#include "document/textmeasure.h"
#include "tests/support/command_output.h"
#include "tests/support/pdf_print_answer.h"
#include "client/urlrequests.h"
#include "platform/clock.h"
#include "objects/envelope.h"
#include "objects/namevalidate.h"
#include "objects/message.h"
#include "platform/display_driver.h"
#include "platform/resources.h"
#include "foundation/charsets.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "folders/dirlist.h"
#include "framework/forms/iconstring.h"
#include "framework/graphics/icons.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "foundation/reslookup.h"
#include "tests/client/conn_test_support.h"
#include "tests/client/server_forms_fixture.h"
#include "tests/editor/spell_fixture.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/toolbar_app.h"
#include "tests/objects/msgwin_fixtures.h"
#include "tests/peer/peer_bodypictures.h"
#include "tests/peer/peer_records.h"
#include "document/docexchange.h"
#include "objects/attachbox.h"
#include "document/doctypes.h"
#include "foundation/errors.h"
#include "platform/locations.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "client/objparcel.h"
#include "framework/exchange/parceltypes.h"
#include "framework/exchange/parcel.h"
#include "platform/paths.h"
#include "objects/bodyattach.h"
#include "client/attachuploadsite.h"
#include "client/transferhooks.h"
#include "client/documenthooks.h"
#include "tests/support/scripted_display.h"
#include "tqfile/cfile.h"
#include "tests/support/scripted_file_dialogs.h"
#include "framework/forms/group.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/textoutstream.h"
#include "document/docimage.h"

namespace {

using cliente2e::ClientPeerTest;

TEST(MessageForms, TheProgramShipsTheFallbackPlaceholderAndDocumentFormsTheTestsDescribe) {
    EXPECT_EQ(ShippedFormTemplate(kFallbackFormID), msgwinfixtures::FallbackEnvelopeTemplate()) << "resources/objectforms.rc";
    EXPECT_EQ(ShippedFormTemplate(kPlaceholderFormID), msgwinfixtures::PlaceholderTemplate()) << "resources/objectforms.rc";
    EXPECT_EQ(ShippedFormTemplate(kDocumentFormID), msgwinfixtures::DocumentTemplate()) << "resources/objectforms.rc";
}

TEST(MessageForms, FormKindsAndFieldDataTypesFollowTheirTables) {
    struct KindCase {
        int16_t id;
        uint32_t kind;
    };
    for (const KindCase& c : {KindCase{0, kProgramFormKind}, KindCase{127, kProgramFormKind},
                              KindCase{128, kServerFormKind}, KindCase{7899, kServerFormKind},
                              KindCase{7900, kProgramFormKind}, KindCase{-5, kProgramFormKind}})
        EXPECT_EQ(FormIDtoFormKind(c.id), c.kind) << c.id;
    struct TypeCase {
        int32_t property, kind;
        int type;
    };
    for (const TypeCase& c : {TypeCase{9, 0, 0}, TypeCase{10, 5, 0}, TypeCase{11, 2, 7}, TypeCase{12, 3, 14},
                              TypeCase{11, 11, 14}, TypeCase{12, 7, 0}, TypeCase{11, 13, 0}, TypeCase{12, 9, 122},
                              TypeCase{11, 4, -1}, TypeCase{28, 0, 122}, TypeCase{13, 0, 101}, TypeCase{14, 0, 110},
                              TypeCase{40, 0, 1040}})
        EXPECT_EQ(PropToFldType(c.property, c.kind), c.type) << c.property << "/" << c.kind;
}

// Object data for the body as the link hands it over (host order).
tReplyData ObjData(int16_t id, int16_t type, const std::string& bytes, bool last) {
    tReplyData r{};
    std::memcpy(r.bytes, &id, 2);
    std::memcpy(r.bytes + 2, &type, 2);
    const auto word = static_cast<uint16_t>(bytes.size() | (last ? 0x8000 : 0));
    std::memcpy(r.bytes + 8, &word, 2);
    std::memcpy(r.bytes + 10, bytes.data(), bytes.size());
    return r;
}

// Script lines of the server's side of a template fetch (request 68), in the
// wire's byte order: a refusal, or the fetch object's reply, the file
// information with the size, the bytes in one chunk and the end.
std::string HexOf(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (uint8_t b : bytes) {
        h += digits[b >> 4];
        h += digits[b & 15];
    }
    return h;
}
void PutBe(std::vector<uint8_t>* v, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) (*v)[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}
std::string ObjDataLine(int16_t id, int16_t type, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> r(10 + bytes.size());
    PutBe(&r, 0, static_cast<uint16_t>(id), 2);
    PutBe(&r, 2, static_cast<uint16_t>(type), 2);
    PutBe(&r, 8, static_cast<uint16_t>(bytes.size() | 0x8000), 2);
    std::copy(bytes.begin(), bytes.end(), r.begin() + 10);
    return "send 136 " + HexOf(r) + "\n";
}
std::string RefuseFetch() {
    std::vector<uint8_t> r(44);
    PutBe(&r, 0, 1081, 2);
    return "take 68\nsend 196 " + HexOf(r) + "\n";
}
std::string ServeFetch(int16_t obj, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> reply(44);
    PutBe(&reply, 12, static_cast<uint16_t>(obj), 2);
    std::vector<uint8_t> info(152);
    PutBe(&info, 0, static_cast<uint16_t>(obj), 2);
    PutBe(&info, 2, 43, 2);
    PutBe(&info, 136, static_cast<uint32_t>(data.size()), 4);
    return "take 68\nsend 196 " + HexOf(reply) + "\nsend 136 " + HexOf(info) + "\n" + ObjDataLine(obj, 12, data) +
           ObjDataLine(obj, 24, {});
}
const std::string kSettings = "USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n";
std::string Login(int version, uint32_t privileges = 0) {
    const std::string v = std::to_string(version);
    // The legacy login of a 5909 handshake; the login reply names the version
    // and the privilege and feature word.
    return "handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=" + v +
           " privileges=" + std::to_string(privileges) + "\n";
}

class MessagePeerTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        old_ = QvInstallDisplayDriver(&QvNullDisplayDriver());
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
    }
    void TearDown() override {
        if (conn) conn->Disconnect(false);
        delete message;
        message = nullptr;
        qvharness::CloseStage();
        QvInstallDisplayDriver(old_);
        ClientPeerTest::TearDown();
    }

    // Logs in to a server of the version, opens object 33 as a message whose
    // open reply carries the flags (0x20: editable); the rest of the script
    // follows the open.
    // `reply` adds to the open reply (as " form=161").
    void Open(int version, uint32_t flags, const std::string& rest, uint32_t privileges = 0,
              const std::string& reply = "") {
        StartPeer(Login(version, privileges) + "open-reply id=33 type=4 flags=" + std::to_string(flags) +
                  " charset=1252" + reply + "\n" + rest);
        MakeConn(kSettings);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
        message = new CMessage(conn);
        if (beforeOpen) beforeOpen(message);
        ASSERT_EQ(message->SendObjOpen(33, 0, 0), 0);
        ASSERT_TRUE(Drive([&] { return message->GetObjID() == 33; })) << peer.TranscriptText();
        ASSERT_NE(message->GetForm(), nullptr);
        ASSERT_NE(message->GetBody(), nullptr);
        ASSERT_NE(message->GetBody()->GetPane(), nullptr);
    }

    // The hex of every record the peer took with that code.
    std::vector<std::string> Taken(int code) {
        std::vector<std::string> out;
        const std::string prefix = "take " + std::to_string(code) + " ";
        for (const std::string& l : peer.Transcript())
            if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }

    // Moves the clock by whole ticks and runs the timers that come due.
    void Ticks(int ticks) {
        QvClockAdvance(static_cast<DWORD>(ticks) * 16);
        CTimer::gSanity();
    }

    CMessage* message = nullptr;
    // Runs on the new message before it is opened (the row it was opened from).
    std::function<void(CMessage*)> beforeOpen;
    const QvDisplayDriver* old_ = nullptr;
    ProgramResourceChain resources_;
};

// A message whose form the program lacks: the placeholder shows while the
// template comes; the data the server sent before it stopped are held and
// fill the real form; the server is told to stop and to go on (request 66).
class TemplateFetchTest : public MessagePeerTest {
protected:
    void TearDown() override {
        if (client_ && message && !client_->IsValidCQVServObject(message)) message = nullptr;
        if (client_) client_->Disconnect(false);
        delete message;
        message = nullptr;
        // The fetched template lived in the connection's memory.
        TQSetCurrentResMem(nullptr);
        if (client_) client_->DeleteMe(nullptr);
        client_ = nullptr;
        MessagePeerTest::TearDown();
    }
    // The client's own connection, which keeps fetched templates.
    bool Run(const std::function<bool()>& done) {
        for (int i = 0; i < 20000; ++i) {
            CQVConnObject::Idle(3);
            if (done()) return true;
            cliente2e::StepClock();
        }
        return false;
    }
    void Check(int16_t formId, const std::string& fetch, uint32_t kind, int16_t shown) {
        const std::string subject = "Quarterly plan";
        std::vector<uint8_t> subjectBytes = {static_cast<uint8_t>(subject.size())};
        subjectBytes.insert(subjectBytes.end(), subject.begin(), subject.end());
        const std::string body = "Hello there";
        // The connection first asks for the server's preferences (object
        // 6) and then for the desktop, both of which this server refuses.
        // The server takes its time before it answers the fetch, so that
        // the placeholder can be seen.
        StartPeer(Login(5910) + "open-reply id=0 error=1081\nopen-reply id=0 error=1081 reply=63\n" +
                  "open-reply id=33 type=4 charset=1252 form=" + std::to_string(formId) + "\n" +
                  ObjDataLine(33, 9, subjectBytes) + ObjDataLine(33, 6, {body.begin(), body.end()}) +
                  ObjDataLine(33, 24, {}) + "take 66\nstall 300\n" + fetch + "take 66\nlogoff\n");
        client_ = new CQVClientConnObj;
        // A settings document keeps what the server hands out.
        CSettingsFile* doc = serverforms::MakeSettingsDoc("fetch.qv", "GUEST = 0\r", {});
        client_->UseSettingsDoc(doc);
        client_->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { cliente2e::StepClock(); }, nullptr);
        const std::string where = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        ASSERT_EQ(client_->UseConnectionText(kPortTCPStream, where.c_str()), 0);
        ASSERT_EQ(client_->UseSettingsText(kSettings.c_str()), 0);
        ASSERT_EQ(client_->Connect(false), 0);
        ASSERT_TRUE(Run([&] { return client_->GetSessionState() == kStateLoggedIn && CountLines("open request 63") == 1; }))
            << peer.TranscriptText();
        message = new CMessage(client_);
        ASSERT_EQ(message->SendObjOpen(33, 0, 0), 0);
        ASSERT_TRUE(Run([&] { return !client_->IsValidCQVServObject(message) || message->GetObjID() == 33; }))
            << peer.TranscriptText();
        ASSERT_TRUE(client_->IsValidCQVServObject(message)) << peer.TranscriptText();
        ASSERT_TRUE(message->IsRetrievingForm());
        EXPECT_EQ(message->GetForm()->GetLoadedFormID(), kPlaceholderFormID);
        EXPECT_EQ(message->GetForm()->GetLoadedKind(), kProgramFormKind);
        // The user makes the window taller while the form comes: the body
        // under the placeholder grows with it, and its editing pane too.
        CQVEnclosingWind* wind = message->GetDirectedWind();
        ASSERT_NE(wind, nullptr);
        RECT tall{};
        wind->GetExteriorRect(&tall);
        tall.bottom = tall.top + 560;
        wind->SetExteriorRect(&tall);
        placeholderBody = message->GetBody();
        ASSERT_NE(placeholderBody, nullptr);
        placeholderBody->GetExteriorRect(&placeholderBodyRect);
        ExpectEditPaneFillsBody();
        ASSERT_TRUE(Run([&] { return !message->IsRetrievingForm() && Taken(66).size() == 2; }))
            << peer.TranscriptText();
        ExpectEditPaneFillsBody();
        CEnvelope* form = message->GetForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->GetLoadedFormID(), shown);
        EXPECT_EQ(form->GetLoadedKind(), kind);
        EXPECT_TRUE(message->AllDataIn());
        char text[100] = {};
        int32_t length = sizeof text;
        ASSERT_TRUE(form->GetText(form->GetBoxPtr(kEnvSubject), text, &length));
        EXPECT_EQ(std::string(text, static_cast<size_t>(length)), subject);
        CDocEditPane* pane = message->GetBody()->GetPane();
        std::string inPane(static_cast<size_t>(pane->HowMuchData()), '\0');
        pane->GetTextAtOffset(0, inPane.data(), static_cast<int32_t>(inPane.size()));
        EXPECT_EQ(inPane, body);
        // Stop (mode 0), then go on from the end of data (mode 1, 24 at byte 14).
        const std::vector<std::string> fills = Taken(66);
        EXPECT_EQ(fills[0].substr(0, 8), "00210000");
        EXPECT_EQ(fills[1], "00210001" "00000000" "0001" "00000000" "0018" "00000000") << peer.TranscriptText();
    }

    // The body's editing pane fills the body and no more: a pane taller than
    // its body would hide its bottom lines and its bar's lower arrow under
    // the window's bars, and page on by more than shows.
    void ExpectEditPaneFillsBody() {
        CBody* body = message->GetBody();
        ASSERT_NE(body, nullptr);
        CDocEditPane* pane = body->GetPane();
        ASSERT_NE(pane, nullptr);
        RECT room{}, inside{};
        body->GetUseableRect(&room);
        pane->GetExteriorRect(&inside);
        EXPECT_GE(inside.top, room.top);
        EXPECT_LE(inside.right, room.right);
        EXPECT_EQ(inside.bottom, room.bottom) << "the pane is " << inside.bottom - inside.top << " px tall in a body of "
                                              << room.bottom - room.top;
        // A page down moves by what shows, less the line kept in view.
        RECT shows{};
        GetClientRect(pane->GetWindHnd(), &shows);
        int line = 0, page = 0;
        pane->GetScrollAmount(1, &line, &page);
        EXPECT_EQ(page, shows.bottom - line);
        EXPECT_LE(shows.bottom, room.bottom - inside.top);
    }

    CQVClientConnObj* client_ = nullptr;
    // The body under the placeholder form and its rect then.
    CBody* placeholderBody = nullptr;
    RECT placeholderBodyRect{};
};

TEST_F(TemplateFetchTest, AServedTemplateReplacesThePlaceholder) {
    Check(2001, ServeFetch(700, ShippedFormTemplate(kFallbackFormID)), kServerFormKind, 2001);
}

// Asked for under both kinds that can hold it and refused: the program's
// message form takes the data.
TEST_F(TemplateFetchTest, ATemplateFoundNowhereFallsBackToTheProgramsMessageForm) {
    Check(2002, RefuseFetch() + RefuseFetch(), kProgramFormKind, kFallbackFormID);
}

// A served template that asks for another window style: the window is made
// again with it, keeps its title, and the held data fill the new form.
TEST_F(TemplateFetchTest, ATemplateOfAnotherWindowStyleGetsAWindowOfThatStyle) {
    constexpr int16_t kStyle = 0x0379;
    Check(2003, ServeFetch(700, msgwinfixtures::FallbackEnvelopeTemplate(kStyle)), kServerFormKind, 2003);
    EXPECT_EQ(message->GetWindowStyle(), kStyle);
    ASSERT_NE(message->GetDirectedWind(), nullptr);
    unsigned char title[256] = {0};
    message->GetDirectedWind()->GetTitle(title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Quarterly plan");
}

TEST_F(TemplateFetchTest, ATemplateOfTheSameWindowStyleKeepsTheWindow) {
    Check(2004, ServeFetch(700, msgwinfixtures::FallbackEnvelopeTemplate()), kServerFormKind, 2004);
    EXPECT_EQ(message->GetWindowStyle(), kDefaultFormStyle);
    // The body stays, with its text, and gives the taller envelope room: its
    // editing pane (checked in Check) follows it.
    EXPECT_EQ(message->GetBody(), placeholderBody);
    RECT now{};
    message->GetBody()->GetExteriorRect(&now);
    EXPECT_LT(now.bottom - now.top, placeholderBodyRect.bottom - placeholderBodyRect.top);
    EXPECT_GT(now.bottom - now.top, 100);
}

// The options of a message being written live in its status record: a
// change sends the whole 40-byte record (request 9, attribute 3) once; a
// choice that changes nothing sends nothing; the status line follows.
TEST_F(MessagePeerTest, ChangingAnOptionSendsTheStatusRecordOnceAndTheStatusLineFollows) {
    Open(5910, 0x20, "take 9 count=2\nlogoff\n");
    message->DoCommand(301);  // Priority Urgent
    message->DoCommand(301);  // again: nothing changes
    message->DoCommand(316);  // receipt on read
    ASSERT_TRUE(Drive([&] { return Taken(9).size() == 2; })) << peer.TranscriptText();
    const std::string zeros(72, '0');
    // Object 33, attribute 3, two unused bytes; the options word at byte 36
    // of the record as the object keeps it.
    EXPECT_EQ(Taken(9)[0], "002100030000" + zeros + "2000" "0000");
    EXPECT_EQ(Taken(9)[1], "002100030000" + zeros + "2100" "0000");
    EXPECT_EQ(message->GetStatusOptions(), 0x21);
    CEnvelope* form = message->GetForm();
    char text[100] = {};
    int32_t length = sizeof text;
    ASSERT_TRUE(form->GetText(form->GetBoxPtr(kEnvStatusLine), text, &length));
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "Urgent Message");
    message->DoCommand(300);
    EXPECT_EQ(message->GetStatusOptions(), 0x01) << "back to normal priority";
}

TEST_F(MessagePeerTest, ASeventyThousandCharacterDeletionIsCutForOldServersAndWholeForNewOnes) {
    // Version 5400 takes at most 32,767 characters a request, at the same
    // offset; 5401 takes the whole length as a 32-bit value at byte 10.
    Open(5400, 0x20, "take 11 count=3\nlogoff\n");
    message->GetBody()->DeleteHook(12, 70000);
    ASSERT_TRUE(Drive([&] { return Taken(11).size() == 3; })) << peer.TranscriptText();
    const std::vector<std::string> old = Taken(11);
    EXPECT_EQ(old[0], "00210006" "0000000c" "7fff" "00000000") << peer.TranscriptText();
    EXPECT_EQ(old[1], "00210006" "0000000c" "7fff" "00000000");
    EXPECT_EQ(old[2], "00210006" "0000000c" "1172" "00000000");
}

TEST_F(MessagePeerTest, ANewServerGetsADeletionWholeAtByteTen) {
    Open(5401, 0x20, "take 11\nlogoff\n");
    message->GetBody()->DeleteHook(12, 70000);
    ASSERT_TRUE(Drive([&] { return Taken(11).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(11)[0], "00210006" "0000000c" "0000" "00011170");
}

TEST_F(MessagePeerTest, ALongSubjectGoesAsAttributeNineOfEightyOneBytes) {
    Open(5910, 0x20, "take 9\nlogoff\n");
    CEnvelope* form = message->GetForm();
    const std::string subject(100, 's');
    form->SetText(kEnvSubject, subject.data(), static_cast<int32_t>(subject.size()));
    form->SetDirtyFlag(1);
    form->Validate(form->GetBoxPtr(kEnvSubject));
    ASSERT_TRUE(Drive([&] { return Taken(9).size() == 1; })) << peer.TranscriptText();
    // Object 33, attribute 9, two unused bytes, the subject cut to 81 bytes.
    std::string want = "002100090000" "51";
    for (int i = 0; i < 81; ++i) want += "73";
    EXPECT_EQ(Taken(9)[0], want);
}

// Form actions go to the server as field data of type 117 on the field acted
// on, when the form's options ask for that kind of action; keystrokes in a
// password box never go, nor actions on the program's own fields (below 1000).
TEST_F(MessagePeerTest, FormActionsGoAsTheOptionsAskAndNeverAPasswordBoxsKeystrokes) {
    struct Case {
        const char* what;
        uint32_t options;
        int16_t box;  // 0: none; -1: the form itself
        int16_t action;
        bool password;
        const char* sent;  // the record's field and line; null: nothing goes
    };
    const Case cases[] = {
        {"a key when keys are asked for", kOptionReportKeys, 4004, kActionKey, false, "0fa4" "0000"},
        {"a key in a password box", kOptionReportKeys, 4004, kActionKey, true, nullptr},
        {"a key when only focus and clicks are asked for", kOptionReportFocus | kOptionReportClicks, 4004,
         kActionKey, false, nullptr},
        {"a click", kOptionReportClicks, 4005, kActionClick, false, "0fa5" "0000"},
        {"a click on the form itself", kOptionReportClicks, -1, kActionClickEmpty, false, "1f49" "0000"},
        {"the form gaining the focus", 0x7, 4004, 8, false, nullptr},
        {"the focus on a program field", kOptionReportFocus, kEnvTo, kActionFocusByTab, false, nullptr},
        {"a tab chosen, without a box and without options", 0, 0, kActionTabChosen, false, "1f49" "ffff"},
    };
    int expected = 0;
    for (const Case& c : cases) expected += c.sent ? 1 : 0;
    Open(5910, 0x20, "take 9 count=" + std::to_string(expected) + "\nlogoff\n");
    CEnvelope* form = message->GetForm();
    std::vector<std::string> want;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->SetFormOptions(c.options);
        CBox* box = c.box < 0 ? form->GetPaneBox() : c.box ? form->GetBoxPtr(c.box) : nullptr;
        if (c.box > 0) ASSERT_NE(box, nullptr);
        const uint32_t attrs = box ? box->GetAttrs() : 0;
        if (box && c.password) box->SetAttrs(attrs | kBoxPassword);
        tFormActionInfo info{c.action, 10, 20, 'p', 80, 1, 0x01020304};
        form->FormActionHook(box, &info);
        if (box) box->SetAttrs(attrs);
        if (!c.sent) continue;
        // Object 33, the field and line, a zero word, 18 bytes: type 117, the
        // action, x, y, the shift state, the character, the key and the time.
        char action[5];
        std::snprintf(action, sizeof action, "%04x", static_cast<unsigned>(c.action));
        want.push_back(std::string("0021") + c.sent + "0000" "0012" "0075" + action +
                       "000a" "0014" "0001" "0070" "0050" "01020304");
    }
    ASSERT_TRUE(Drive([&] { return Taken(9).size() == want.size(); })) << peer.TranscriptText();
    EXPECT_EQ(Taken(9), want) << peer.TranscriptText();
}

// With clicks reported, a double click on a list of lines (a fixed list) is
// the list's own business and does not go; one on any other box does.
// The server asks for the form's properties (field 8008, kind 123): they go
// back as field 8008 of kind 118, the property stream of the form shown.
TEST_F(MessagePeerTest, AskedForItsFormTheDocumentSendsTheFormsPropertyStream) {
    Open(5910, 0x20, "take 9\ntake 10 count=200\nlogoff\n");
    FontPropertyStream stream;
    ASSERT_EQ(message->GetForm()->GetPaneBox()->SaveProperties(&stream), 0);
    ASSERT_EQ(stream.WriteEnd(), 0);
    TQHandle handle = TQNewHandle(0);
    ASSERT_EQ(stream.WriteToHandle(handle), 0);
    const std::vector<uint8_t> expected = formfixtures::FromHandle(handle);
    TQDispose(&handle);
    ASSERT_GT(expected.size(), 20u);
    const uint8_t ask[2] = {123, 0};
    message->HandleFieldData(8008, 0, ask, 2, 0);
    // The stream follows its request 9 in request-10 packets: object, field,
    // index, offset, length, then the bytes.
    auto received = [&] {
        std::string hex;
        for (const std::string& p : Taken(10)) hex += p.size() > 24 ? p.substr(24) : std::string();
        return hex;
    };
    std::string want;
    for (uint8_t b : expected) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        want += two;
    }
    ASSERT_TRUE(Drive([&] { return received().size() >= want.size(); })) << peer.TranscriptText();
    ASSERT_EQ(Taken(9).size(), 1u);
    EXPECT_EQ(Taken(9)[0].substr(0, 12), "0021" "1f48" "0000") << "object 33, field 8008, index 0";
    EXPECT_NE(Taken(9)[0].find("0076"), std::string::npos) << "kind 118: " << Taken(9)[0];
    EXPECT_EQ(received(), want);
    for (const std::string& p : Taken(10)) EXPECT_EQ(p.substr(0, 12), "0021" "1f48" "0000");
}

TEST_F(MessagePeerTest, ADoubleClickOnAFixedListIsNotReported) {
    Open(5910, 0x20, "take 9\nlogoff\n");
    CEnvelope* form = message->GetForm();
    form->SetFormOptions(kOptionReportClicks);
    CGroup* list = form->GetGroupPtr(kEnvAttachments);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsA(CFixedList::kClassID));
    // The list as a server field of its own.
    const int16_t id = list->GetID();
    list->SetID(4006);
    tFormActionInfo info{kActionDoubleClick, 10, 20, 0, 0, 0, 0x01020304};
    form->FormActionHook(list, &info);
    list->SetID(id);
    CBox* box = form->GetBoxPtr(4005);
    ASSERT_NE(box, nullptr);
    form->FormActionHook(box, &info);
    ASSERT_TRUE(Drive([&] { return Taken(9).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(9)[0].substr(0, 8), "00210fa5") << "only the plain box's double click";
}

TEST_F(MessagePeerTest, TypingGoesAtItsOffsetAndTheCompactStylesFollowAfterFourHundredEightyQuietTicks) {
    // Version 5564: each quiet spell sends the typing and the compact style
    // stream (32) whole at offset 0, never the new-format one.
    Open(5564, 0x20, "take 10 count=2\ntake 10 count=2\nlogoff\n");
    CDocEditPane* pane = message->GetBody()->GetPane();
    unsigned char hello[] = "Hello";
    ASSERT_EQ(pane->InsertUndoableTyping(hello, 5, 1, kActionTyping), 1);
    Ticks(479);
    EXPECT_TRUE(Taken(10).empty()) << peer.TranscriptText();
    Ticks(1);
    ASSERT_TRUE(Drive([&] { return Taken(10).size() == 2; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(10)[0], "00210006" "0000" "00000000" "0005" "48656c6c6f");
    EXPECT_EQ(Taken(10)[1].substr(0, 12), "002100200000") << Taken(10)[1];
    EXPECT_EQ(Taken(10)[1].substr(12, 8), "00000000") << Taken(10)[1];
    // Typing between "He" and "llo" goes at offset 2.
    pane->SetSelection(2, 2);
    unsigned char xy[] = "xy";
    ASSERT_EQ(pane->InsertUndoableTyping(xy, 2, 1, kActionTyping), 1);
    Ticks(480);
    ASSERT_TRUE(Drive([&] { return Taken(10).size() == 4; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(10)[2], "00210006" "0000" "00000002" "0002" "7879");
    EXPECT_EQ(Taken(10)[3].substr(0, 20), "00210020000000000000") << Taken(10)[3];
}

TEST_F(MessagePeerTest, FromVersion5565TheNewFormatStylesFollowTheCompactOnes) {
    Open(5565, 0x20, "take 10 count=3\nlogoff\n");
    CDocEditPane* pane = message->GetBody()->GetPane();
    unsigned char hello[] = "Hello";
    ASSERT_EQ(pane->InsertUndoableTyping(hello, 5, 1, kActionTyping), 1);
    Ticks(480);
    ASSERT_TRUE(Drive([&] { return Taken(10).size() == 3; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(10)[0], "00210006" "0000" "00000000" "0005" "48656c6c6f");
    EXPECT_EQ(Taken(10)[1].substr(0, 20), "00210020000000000000") << Taken(10)[1];
    EXPECT_EQ(Taken(10)[2].substr(0, 20), "0021002a000000000000") << Taken(10)[2];
    // What the server keeps is a native stream of its own: its runs dress the
    // five characters typed, and it carries no text (that went as kind 6).
    std::vector<uint8_t> record;
    ASSERT_TRUE(peer::FromHex(Taken(10)[2], &record));
    ASSERT_GE(record.size(), 12u);
    const size_t count = ((record[10] << 8) | record[11]) & 0x7FFF;
    ASSERT_EQ(record.size(), 12 + count);
    CDocExchange stream;
    ASSERT_EQ(stream.ImportTQContent(record.data() + 12, count, 1252), 1);
    tCmpHeader header;
    stream.GetHeader(&header);
    EXPECT_EQ(header.textLength, 0);
    ASSERT_GE(header.runCount, 1);
    int32_t dressed = 0;
    for (int32_t i = 0; i < header.runCount; ++i) {
        tCmpRunRec run;
        ASSERT_EQ(stream.GetRun(i, &run), 1);
        dressed += run.length;
    }
    EXPECT_EQ(dressed, 5);
}

TEST_F(MessagePeerTest, ABodyClearedWholeDeletesTheServersStyleStreamInsteadOfSendingOne) {
    Open(5910, 0x20, "take 10\ntake 11 count=2\nlogoff\n");
    CDocEditPane* pane = message->GetBody()->GetPane();
    unsigned char hi[] = "Hi";
    ASSERT_EQ(pane->InsertUndoableTyping(hi, 2, 1, kActionTyping), 1);
    pane->Flush();
    ASSERT_TRUE(Drive([&] { return Taken(10).size() == 1; })) << peer.TranscriptText();
    pane->DeleteText(0, 2, kActionClear, 1);
    Ticks(480);
    ASSERT_TRUE(Drive([&] { return Taken(11).size() == 2; })) << peer.TranscriptText();
    // The deletion of both characters, then the compact stream cleared:
    // offset 0 and length -1 at byte 10.
    EXPECT_EQ(Taken(11)[0], "00210006" "00000000" "0000" "00000002");
    EXPECT_EQ(Taken(11)[1], "00210020" "00000000" "0000" "ffffffff");
}

// A style field the body cannot read is deleted on the server (request 11,
// offset 0, length -1), the compact one (32) and the native one (42) alike.
TEST_F(MessagePeerTest, AStyleFieldThatCannotBeReadIsDeletedOnTheServer) {
    Open(5910, 0x20, "take 11 count=2\nlogoff\n");
    // Compact styles of a version the reader refuses.
    tReplyData compact = ObjData(33, kODOldStyles, std::string("\1\0\0\0\0\0\0\1\0\1" "\0\0\0" "\2\0\x0c", 16), true);
    message->HandleObjData(&compact);
    ASSERT_TRUE(Drive([&] { return Taken(11).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(11)[0], "00210020" "00000000" "0000" "ffffffff");
    // A native stream that holds nothing.
    tReplyData native = ObjData(33, kODNewStyles, "", true);
    message->HandleObjData(&native);
    ASSERT_TRUE(Drive([&] { return Taken(11).size() == 2; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(11)[1], "0021002a" "00000000" "0000" "ffffffff");
}

TEST_F(MessagePeerTest, WithCheckingOnSendTheMessageIsSentOnlyWhenTheBodysCheckCompletes) {
    spelltest::ToolsWithEnglish();
    // Flushed for sending, the typing and the two style streams go first.
    Open(5910, 0x20, "take 10 count=3\ntake 26\nlogoff\n");
    CDocEditPane* pane = message->GetBody()->GetPane();
    // "Automatically check on send", which the pane reads as the send asks.
    CGlobalPrefs prefs;
    prefs.SetLong(2403, 0, 1);
    pane->SetPrefs(&prefs);
    struct tUnbind {
        CDocEditPane* pane;
        ~tUnbind() { pane->SetPrefs(nullptr); }
    } unbind{pane};
    unsigned char typed[] = "helo there";
    ASSERT_EQ(pane->InsertUndoableTyping(typed, 10, 1, kActionTyping), 1);
    message->DoCommand(152);
    ASSERT_NE(pane->GetSpellDialog(), nullptr) << "the check starts instead of the send";
    EXPECT_TRUE(pane->CanEdit());
    Drive([] {
        gApp->Idle();
        return false;
    }, 300);
    EXPECT_TRUE(Taken(26).empty()) << peer.TranscriptText();
    pane->DoCommand(kCmdSpellSkip);
    EXPECT_EQ(pane->GetSpellDialog(), nullptr) << "no other unknown word";
    // The kept command is posted to the pane, which hands it on to the message.
    ASSERT_TRUE(Drive([&] {
        gApp->Idle();
        return Taken(26).size() == 1;
    })) << peer.TranscriptText();
    EXPECT_FALSE(pane->CanEdit()) << "a sent message is read-only";
    pane->CloseSpellSession(0);
}

// The body as the server fills it, without a link: text that comes before the
// styles waits for the end of data and is then placed in one piece under them.
class MessageBodyTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        TQInitTranslators();
    }
    void TearDown() override {
        delete message;
        FrameworkTest::TearDown();
    }
    // A message of the charset, opened from a reply in host order; read-only
    // unless its flags say it is a draft (0x20).
    void Open(uint16_t charset, int32_t dataLength, uint32_t flags = 0) {
        message = new CMessage(&conn);
        tReplyData r{};
        r.bytes[2] = 4;
        const int16_t id = 40;
        std::memcpy(r.bytes + 4, &id, 2);
        std::memcpy(r.bytes + 12, &dataLength, 4);
        std::memcpy(r.bytes + 30, &flags, 4);
        std::memcpy(r.bytes + 34, &charset, 2);
        ASSERT_EQ(message->RequestMatch(7, &r, nullptr), 0);
        ASSERT_NE(message->GetBody(), nullptr);
        ASSERT_NE(message->GetBody()->GetPane(), nullptr);
    }
    void Feed(int16_t type, const std::string& bytes, bool last) {
        tReplyData r = ObjData(40, type, bytes, last);
        message->HandleObjData(&r);
    }
    std::string PaneText() {
        CDocEditPane* pane = message->GetBody()->GetPane();
        std::string text(static_cast<size_t>(pane->HowMuchData()), '\0');
        pane->GetTextAtOffset(0, text.data(), static_cast<int32_t>(text.size()));
        return text;
    }

    ProgramResourceChain resources_;
    clienttest::TestConn conn;
    CMessage* message = nullptr;
};

// A new document (type 22, no form of its own) opens with the program's
// document form, which takes no room: the whole window is its text, which
// has the keys. A new message keeps its header above the text and starts
// there.
TEST_F(MessageBodyTest, ANewDocumentIsAllTextAndANewMessageStartsInItsHeader) {
    const struct {
        uint8_t type;
        int16_t form;
        bool headerShown;
    } cases[] = {{22, kDocumentFormID, false}, {4, 141, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        delete message;
        message = new CMessage(&conn);
        tReplyData r{};
        r.bytes[2] = c.type;
        const int16_t id = 40;
        std::memcpy(r.bytes + 4, &id, 2);
        const uint32_t editable = 0x20;
        std::memcpy(r.bytes + 30, &editable, 4);
        const uint16_t charset = 1252;
        std::memcpy(r.bytes + 34, &charset, 2);
        ASSERT_EQ(message->RequestMatch(7, &r, nullptr), 0);
        ASSERT_NE(message->GetForm(), nullptr);
        ASSERT_NE(message->GetBody(), nullptr);
        EXPECT_EQ(message->GetFormID(), c.form);
        RECT header{};
        message->GetForm()->GetExteriorRect(&header);
        EXPECT_EQ(header.bottom > header.top, c.headerShown);
        CQVEnclosingWind* wind = message->GetDirectedWind();
        ASSERT_NE(wind, nullptr);
        EXPECT_EQ(wind->GetCurrentSubView(),
                  c.headerShown ? static_cast<CView*>(message->GetForm()) : static_cast<CView*>(message->GetBody()));
    }
}

// A text object's status record (object data 3, no author name before its
// values): the date goes to field 3, the value at 32 to field 44, the
// priority to field 36 and, with the object's kind, to the status line.
TEST_F(MessageBodyTest, TheStatusRecordShowsItsDateValueAndPriority) {
    auto* doc = new CFormDoc(&conn);
    tReplyData open{};
    open.bytes[2] = 5;
    const int16_t id = 41;
    std::memcpy(open.bytes + 4, &id, 2);
    // Opened with the envelope that has a status line (a text's own form,
    // 96, has no fields).
    const int16_t formID = kFallbackFormID;
    std::memcpy(open.bytes + 10, &formID, 2);
    ASSERT_EQ(doc->RequestMatch(7, &open, nullptr), 0);
    ASSERT_NE(doc->GetForm(), nullptr);
    ASSERT_EQ(doc->GetFormID(), kFallbackFormID);
    tReplyData r{};
    const int16_t type = 3;
    std::memcpy(r.bytes, &id, 2);
    std::memcpy(r.bytes + 2, &type, 2);
    const uint32_t date = 3'900'000'000u;  // host order: the link converted it
    std::memcpy(r.bytes + 8, &date, 4);
    // After the header, in the server's order: the value, the options (bulk
    // priority) and the charset.
    const uint8_t tail[8] = {0, 0, 0, 77, 0x00, 0x40, 0x04, 0xE4};
    std::memcpy(r.bytes + 16, tail, sizeof tail);
    doc->HandleObjData(&r);
    CEnvelope* form = doc->GetForm();
    char text[100] = {};
    int32_t length = sizeof text;
    ASSERT_TRUE(form->GetText(form->GetBoxPtr(kEnvStatusLine), text, &length));
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "Bulk Text");
    EXPECT_EQ(doc->GetStatusOptions(), 0x40);
    length = sizeof text;
    ASSERT_TRUE(form->GetText(form->GetBoxPtr(kEnvDate), text, &length));
    EXPECT_GT(length, 0) << "the date is shown";
    delete doc;
}

// The account form (109): Save stores the digest of the password typed, all
// twelve characters of it, in the connection's settings document; closing
// hands the user ID to a connection that has none.
TEST_F(MessageBodyTest, TheAccountFormKeepsAPasswordOfTheFullTwelveCharacters) {
    // The server's account form, kept in the settings document.
    const formfixtures::Bytes form = msgwinfixtures::AccountTemplate();
    CSettingsFile* settings = serverforms::MakeSettingsDoc(
        "account.qv", "GUEST = 0\r", {{kProgramFormKind, kAccountFormID, {form.begin(), form.end()}, ""}});
    auto* client = new CQVClientConnObj;
    client->UseSettingsDoc(settings);
    auto* doc = new CFormDoc(client);
    tReplyData open{};
    open.bytes[2] = 12;
    const int16_t id = 42, formId = kAccountFormID;
    std::memcpy(open.bytes + 4, &id, 2);
    std::memcpy(open.bytes + 10, &formId, 2);
    ASSERT_EQ(doc->RequestMatch(7, &open, nullptr), 0);
    ASSERT_EQ(doc->GetForm()->GetLoadedFormID(), kAccountFormID);
    const std::string password = "abcdefghijkl";
    doc->GetForm()->SetText(kAccountUserField, "carol", 5);
    doc->GetForm()->SetText(kAccountPasswordField, password.data(), static_cast<int32_t>(password.size()));
    EXPECT_EQ(doc->CanClose(), 1);
    EXPECT_EQ(PtoCString(client->GetUserID()), "carol");
    EXPECT_TRUE(client->HasPassword());
    EXPECT_EQ(doc->DoCommand(5), 1);
    std::string text;
    ASSERT_TRUE(settings->GetSettingsText(&text));
    auto digestOf = [](const std::string& pw) {
        unsigned char user[16], pass[16], digest[40] = {};
        CtoPstrncpy(user, "carol", 15);
        CtoPstrncpy(pass, pw.c_str(), 15);
        MD5User(user, pass, digest);
        return PtoCString(digest);
    };
    EXPECT_NE(text.find(digestOf(password)), std::string::npos) << text;
    EXPECT_EQ(text.find(digestOf(password.substr(0, 11))), std::string::npos) << text;
    client->DeleteMe(nullptr);
    TQSetCurrentResMem(nullptr);
}

// OK (100) and Cancel (101) of the program's connecting form (110): OK lets
// go of the connection's hold on its last open object and the form goes;
// Cancel disconnects. That form closes at once, even while transfers run.
// OK on any other form closes its window with close options 0. Closing the
// logon form lets go of the hold too.
TEST_F(MessageBodyTest, TheConnectingFormsButtonsAndOKOnOtherFormsCloseTheirOwnWay) {
    auto* client = new CQVClientConnObj;
    auto open = [&](int16_t formId, int16_t id) {
        auto* doc = new CFormDoc(client);
        tReplyData r{};
        r.bytes[2] = 12;
        std::memcpy(r.bytes + 4, &id, 2);
        std::memcpy(r.bytes + 10, &formId, 2);
        EXPECT_EQ(doc->RequestMatch(7, &r, nullptr), 0);
        EXPECT_EQ(doc->GetFormID(), formId);
        return doc;
    };
    CFormDoc* connecting = open(kConnectingFormID, 43);
    ASSERT_EQ(client->GetMinimumOpenObjects(), 1);
    connecting->DoCommand(100);
    EXPECT_EQ(client->GetMinimumOpenObjects(), 0);
    EXPECT_TRUE(connecting->GetIdleDelete());

    CFormDoc* again = open(kConnectingFormID, 44);
    again->IncrementUploads();
    EXPECT_EQ(again->CanClose(), 1) << "the connecting form does not wait for transfers";
    EXPECT_EQ(again->GetCloseOptions(), 1u);
    EXPECT_TRUE(again->GetDirectedWind()->IsVisible());
    again->SetCloseOptions(0);
    ClearPostedCommands();
    EXPECT_EQ(again->DoCommand(101), 1);
    EXPECT_EQ(again->GetCloseOptions(), 1u);
    EXPECT_EQ(PostedCommandCount(), 1) << "Cancel posts the disconnect";
    ClearPostedCommands();
    again->DecrementUploads();

    CFormDoc* plain = open(kFallbackFormID, 45);
    plain->SetCloseOptions(1);
    CQVEnclosingWind* wind = plain->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(plain->DoCommand(100), 1);
    EXPECT_EQ(plain->GetCloseOptions(), 0u);
    EXPECT_EQ(plain->GetObjFlags() & 0x20000u, 0u) << "the view is not closed by the object";
    EXPECT_NE(plain->GetDirectedWind(), nullptr) << "the window closes after the button's command";
    app->Idle();
    EXPECT_EQ(plain->GetDirectedWind(), nullptr);
    client->DeleteMe(nullptr);

    // Closing the logon form (90) also lets go of that hold.
    client = new CQVClientConnObj;
    CFormDoc* logon = open(90, 46);
    ASSERT_EQ(client->GetMinimumOpenObjects(), 1);
    logon->DoCommand(kCmdClose);
    EXPECT_EQ(client->GetMinimumOpenObjects(), 0);
    client->DeleteMe(nullptr);
}

TEST_F(MessageBodyTest, TextBeforeTheStylesWaitsForTheEndOfDataAndIsDressedByThem) {
    const std::string text = "First line\rSecond line\rThird";
    Open(1252, static_cast<int32_t>(text.size()));
    Feed(kODBodyText, text.substr(0, 17), false);
    Feed(kODBodyText, text.substr(17), true);
    EXPECT_EQ(message->GetBody()->PendingText(), text);
    EXPECT_EQ(PaneText(), "");
    // Compact styles: three runs (bold from 0, red from 11, plain from 23)
    // over three styles in Arial 12.
    const std::string styles("\0\0\0\0\0\0\0\3\0\3"
                             "\0\0\1" "\0\x0b\2" "\0\x17\0"
                             "\2\0\x0c" "\2\1\x0c" "\2\x80\x0c\xc0\0\0",
                             31);
    Feed(kODOldStyles, styles, true);
    EXPECT_TRUE(message->GetBody()->StylesRestored());
    Feed(kODEndOfData, "", true);
    EXPECT_EQ(PaneText(), text);
    EXPECT_TRUE(message->GetBody()->PendingText().empty());
    std::vector<int32_t> runs;
    for (CStyleRun* run = message->GetBody()->GetPane()->GetStyleManager().FirstRun(); run; run = run->next)
        runs.push_back(run->length);
    EXPECT_EQ(runs, (std::vector<int32_t>{11, 12, 5}));
}

// A received message is read only: the right-click menu of its body offers
// Copy for a selection and no command that would change the text or how it
// looks, and those commands, sent all the same (a key, another menu), change
// nothing.
TEST_F(MessageBodyTest, AReceivedBodyOffersCopyButNoEditingOrFormattingAndTakesNone) {
    const std::string text = "Release plan\rfor Friday";
    Open(1252, static_cast<int32_t>(text.size()));
    Feed(kODBodyText, text, true);
    Feed(kODEndOfData, "", true);
    ASSERT_EQ(PaneText(), text);
    CBodyPane* pane = message->GetBody()->GetPane();
    pane->SetSelect(0, 7, 0, 0, 0);
    const std::vector<long> menu = msgwinfixtures::RightClickMenuCommandsWithin(pane);
    EXPECT_EQ(std::count(menu.begin(), menu.end(), 19), 1) << "Copy";
    // Undo, Redo, Cut, Paste, Clear; bold, italic, underline, plain and the
    // other faces, smaller and larger, reset to default, the first colour;
    // alignment, indents, paragraphs, the selection's and the document's
    // formats; the insertions and the link.
    const long editing[] = {16,  17,  18,  20,  21,  30,  31,  32,  33,  38,  39,  40,  54,  55,
                            105, kFirstColourCmd, 558, 559, 560, 562, 563, 511, 530, 510, 708, 501, 555, 700,
                            703, 540, 709, 506};
    for (long c : editing) EXPECT_EQ(std::count(menu.begin(), menu.end(), c), 0) << "command " << c;
    const CTextStyle before(pane->NearestTextStyle(2, 1));
    for (long c : {31L, 32L, 33L, 55L, 563L, 560L, 105L}) {
        SCOPED_TRACE(c);
        pane->SetSelect(0, 7, 0, 0, 0);
        pane->DoCommand(c);
        const CTextStyle* now = pane->NearestTextStyle(2, 1);
        EXPECT_EQ(now->face, before.face);
        EXPECT_EQ(now->size, before.size);
        EXPECT_EQ(now->leftIndent, before.leftIndent);
        EXPECT_EQ(now->alignment, before.alignment);
    }
    TQTextStyle red{};
    red.colour = TQRGBColour{0xFF, 0, 0, 0};
    pane->DoStyle(kStyleColour, &red);
    EXPECT_EQ(pane->NearestTextStyle(2, 1)->foreColour, before.foreColour);
    EXPECT_EQ(PaneText(), text);
}

// The body's text arrives in pieces after its styles, with pauses long enough
// that each piece is placed as it comes. The runs the styles prepared dress
// the text as it arrives; a run nothing but an object (a picture) may fill is
// never given part of its text before the body is complete. A hostile stream
// whose object run is longer than the whole text loses its styles at the end
// of the data, never its text.
TEST_F(MessageBodyTest, TextArrivingInPiecesFillsThePreparedRunsAndIsAlwaysShownWhole) {
    const std::string text = "First line\rSecond line\rThird";
    struct Case {
        const char* what;
        int objectRun;           // the run made a picture's (-1: none)
        int32_t objectLength;    // its length, when made a picture's
        std::vector<size_t> cuts;
        std::vector<int32_t> runs;  // after the end of data; empty: not checked
    };
    const Case cases[] = {
        {"plain runs, three pieces", -1, 0, {8, 20}, {11, 12, 5}},
        {"a piece ends inside the middle run", -1, 0, {15}, {11, 12, 5}},
        {"a picture run within the text", 1, 12, {5, 14, 26}, {11, 12, 5}},
        {"a picture run longer than the text", 1, 400, {5, 14, 26}, {}},
        {"a picture run first, longer than the text", 0, 400, {3}, {}},
    };
    const std::string styles("\0\0\0\0\0\0\0\3\0\3"
                             "\0\0\1" "\0\x0b\2" "\0\x17\0"
                             "\2\0\x0c" "\2\1\x0c" "\2\x80\x0c\xc0\0\0",
                             31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(1252, static_cast<int32_t>(text.size()));
        Feed(kODOldStyles, styles, true);
        ASSERT_TRUE(message->GetBody()->StylesRestored());
        CStyleManager& manager = message->GetBody()->GetPane()->GetStyleManager();
        if (c.objectRun >= 0) {
            CStyleRun* run = manager.FirstRun();
            for (int i = 0; i < c.objectRun; ++i) run = run->next;
            CBodyObject* picture = new CBodyPicture;
            ASSERT_TRUE(manager.AddObject(&picture));
            run->object = picture;
            run->length = c.objectLength;
        }
        size_t from = 0;
        std::vector<size_t> cuts = c.cuts;
        cuts.push_back(text.size());
        for (size_t cut : cuts) {
            QvClockAdvance(61 * 16);
            Feed(kODBodyText, text.substr(from, cut - from), cut == text.size());
            from = cut;
            // What the pane shows is always the start of the text.
            EXPECT_EQ(text.compare(0, PaneText().size(), PaneText()), 0) << PaneText();
        }
        Feed(kODEndOfData, "", true);
        EXPECT_EQ(PaneText(), text);
        EXPECT_TRUE(message->GetBody()->PendingText().empty());
        std::vector<int32_t> runs;
        int32_t total = 0;
        for (CStyleRun* run = manager.FirstRun(); run; run = run->next) {
            runs.push_back(run->length);
            total += run->length;
        }
        EXPECT_EQ(total, static_cast<int32_t>(text.size()));
        if (!c.runs.empty()) EXPECT_EQ(runs, c.runs);
        delete message;
        message = nullptr;
    }
}

TEST_F(MessageBodyTest, ADoubleByteCharacterSplitBetweenTwoRecordsIsKeptWhole) {
    if (!IsMultiByte(932)) GTEST_SKIP() << "no double-byte charset";
    Open(932, 4);
    // 0x82 0xA0 is one character: its first byte ends the first record.
    Feed(kODBodyText, "A\x82", false);
    EXPECT_EQ(message->GetBody()->PendingText().find('\x82'), std::string::npos);
    Feed(kODBodyText, "\xa0" "B", true);
    const std::string pending = message->GetBody()->PendingText();
    ASSERT_GE(pending.size(), 3u);
    EXPECT_EQ(pending.front(), 'A');
    EXPECT_EQ(pending.back(), 'B');
    EXPECT_EQ(pending.find('?'), std::string::npos) << pending;
}

// A body dressed by compact styles, which have no page breaks of their own:
// each form feed of its text becomes a page break object.
TEST_F(MessageBodyTest, FormFeedsOfATextDressedByCompactStylesBecomePageBreaks) {
    const std::string text = "one\ftwo\fthree";
    Open(1252, static_cast<int32_t>(text.size()));
    // One run over the whole text, in Arial 12.
    const std::string styles("\0\0\0\0\0\0\0\1\0\1" "\0\0\0" "\2\0\x0c", 16);
    Feed(kODOldStyles, styles, true);
    ASSERT_TRUE(message->GetBody()->StylesRestored());
    Feed(kODBodyText, text, true);
    Feed(kODEndOfData, "", true);
    ASSERT_EQ(PaneText(), text);
    std::vector<int32_t> breaks;
    int32_t at = 0;
    for (CStyleRun* run = message->GetBody()->GetPane()->GetStyleManager().FirstRun(); run; run = run->next) {
        if (run->object && run->object->ClassID() == kClassBodyPageBreak) breaks.push_back(at);
        at += run->length;
    }
    EXPECT_EQ(breaks, (std::vector<int32_t>{3, 7}));
}

TEST_F(MessageBodyTest, FieldDataFillsTheEnvelopeAndAnUnknownLineIsRefusedPastTheListLimit) {
    Open(1252, 0);
    CEnvelope* form = message->GetForm();
    ASSERT_NE(form, nullptr);
    // A converted text value: type 100 and the bytes.
    std::string value("\x64\0" "Ann Lee", 9);
    message->HandleFieldData(kEnvSender, 0, reinterpret_cast<const uint8_t*>(value.data()), 9, 0);
    char got[64] = {};
    int32_t n = sizeof got - 1;
    ASSERT_TRUE(form->GetText(form->GetBoxPtr(kEnvSender), got, &n));
    EXPECT_EQ(std::string(got, static_cast<size_t>(n)), "Ann Lee");
    message->HandleFieldData(kEnvSender, 1025, reinterpret_cast<const uint8_t*>(value.data()), 9, 0);
    ASSERT_FALSE(conn.reported.empty());
    EXPECT_EQ(conn.reported.back(), kErrTooManyItems);
}

// Tab and Shift+Tab in a draft's envelope go from field to field; the labels
// beside them never take the focus.
TEST_F(MessageBodyTest, TabInADraftsEnvelopeMovesBetweenTheFieldsAndSkipsTheirLabels) {
    Open(1252, 0, 0x20);
    CEnvelope* form = message->GetForm();
    ASSERT_NE(form, nullptr);
    auto focused = [&] {
        int16_t field = -1, line = -1;
        GetFldIdAndSubFld(form->GetFocus(), &field, &line);
        return form->GetFocus() && field < 0 ? form->GetFocus()->GetID() : field;
    };
    struct Move {
        int16_t from;
        bool backward;
        int16_t to;
    };
    const Move moves[] = {{kEnvTo, false, kEnvCc}, {kEnvCc, false, kEnvSubject}, {kEnvSubject, true, kEnvCc},
                          {kEnvCc, true, kEnvTo}};
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.from << (m.backward ? " back" : " on"));
        form->SelectField(m.from);
        ASSERT_EQ(focused(), m.from);
        gEvent.shift = m.backward;
        form->HandleKey(9, 9);
        gEvent.shift = false;
        EXPECT_EQ(focused(), m.to);
    }
    // The date and the status line below the subject are the server's, no
    // tab stops: the subject is the envelope's last, and Tab from it wraps to
    // the envelope's first (as it leaves for the next pane, the body); back
    // from there Shift+Tab comes to the subject again.
    form->SelectField(kEnvSubject);
    ASSERT_EQ(focused(), kEnvSubject);
    form->HandleKey(9, 9);
    EXPECT_NE(focused(), kEnvDate);
    EXPECT_NE(focused(), kEnvStatusLine);
    EXPECT_NE(focused(), kEnvSubject);
    gEvent.shift = true;
    form->HandleKey(9, 9);
    gEvent.shift = false;
    EXPECT_EQ(focused(), kEnvSubject);
}

// The server's answer to a look-up (request 30) in the wire's order: no
// error, the result list, the match's class in the name word's high byte,
// the match class and the match's name.
std::string LookUpReply(int16_t list, int userClass, int matchClass, const std::string& name) {
    std::vector<uint8_t> r(10 + name.size());
    PutBe(&r, 2, static_cast<uint16_t>(list), 2);
    PutBe(&r, 4, static_cast<uint16_t>(userClass << 8), 2);
    r[8] = static_cast<uint8_t>(matchClass);
    r[9] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 10);
    return "send 158 " + HexOf(r) + "\n";
}
// A directory name of a result list (object data 10): the header, the name
// word's three bytes in the client's order (a match flag in the third), the
// name.
std::string DirNameLine(int16_t list, int16_t index, int userClass, const std::string& name) {
    std::vector<uint8_t> r(21 + name.size());
    PutBe(&r, 0, static_cast<uint16_t>(list), 2);
    PutBe(&r, 2, 10, 2);
    PutBe(&r, 4, static_cast<uint16_t>(index), 2);
    r[9] = static_cast<uint8_t>(userClass);
    r[10] = 0x01;
    r[11] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 12);
    return "send 136 " + HexOf(r) + "\n";
}

// A message whose To line, completed with "bo", matches several people: the
// server's answer names result list kList with "Bo Chen" first and "Bob
// Dale" (class `secondClass`) as its data; `rest` follows in the script.
class DirListPickTest : public MessagePeerTest {
protected:
    static constexpr int16_t kList = 70;
    void OpenList(int secondClass, const std::string& rest) {
        Open(5910, 0x20,
             "take 30\n" + LookUpReply(kList, 1, 2, "Bo Chen") + DirNameLine(kList, 1, secondClass, "Bob Dale") +
                 ObjDataLine(kList, 24, {}) + rest);
        form = message->GetForm();
        typed = form->NameLine(kEnvTo, 0);
        ASSERT_NE(typed, nullptr);
        form->SetText(typed, "bo", 2);
        form->SetDirtyFlag(1);
        // Not accepted: the line waits for the pick.
        EXPECT_EQ(form->Validate(typed), 0);
        ASSERT_TRUE(Drive([&] {
            list = dynamic_cast<folders::CDirList*>(conn->ObjIDToCQVServObject(kList));
            return list && list->GetTable() && list->GetTable()->GetRows() == 2 && list->GetRows()->GetRows() == 2;
        })) << peer.TranscriptText();
    }
    std::string RowName(int32_t row) {
        ConstStringPtr n = list->GetRows()->GetMLItemPtr(row)->GetObjName();
        return std::string(reinterpret_cast<const char*>(n + 1), n[0]);
    }

    // The row picked in the list fills the To line, validated (request 34
    // tells the server); then the message closes, before the connection: a
    // disconnect flushes the To line and may look its name up again, which
    // these scripts do not answer.
    void PickIntoToAndClose(int32_t row, const std::string& name) {
        list->GetTable()->SetCurrentItem(row, 1, 1, 1);
        list->DoCommand(folders::kCmdDirListSelect);
        ASSERT_TRUE(Drive([&] { return Taken(34).size() == 1; })) << peer.TranscriptText();
        EXPECT_EQ(form->LineText(kEnvTo, 0), name);
        EXPECT_TRUE(CEnvelope::IsValidated(form->NameLine(kEnvTo, 0)));
        form->ChuckEdit();
        delete message;
        message = nullptr;
    }

    CEnvelope* form = nullptr;
    CBox* typed = nullptr;
    folders::CDirList* list = nullptr;
};

// A name with several matches opens the directory list for the To line: the
// answer's match is its first row and the server's names follow. The name
// picked there replaces what was typed, validated with the person's class
// icon, and the server is told (request 34:
// the list, the row's index, kind 0 for the asking field, the position).
TEST_F(DirListPickTest, SeveralMatchesOpenTheDirectoryListAndThePickedNameFillsTheLine) {
    OpenList(5, "take 34\nlogoff\n");
    ASSERT_EQ(Taken(30).size(), 1u);
    // Object 33, To (kind 4), position 0, look up, a list may come, "bo".
    EXPECT_EQ(Taken(30)[0].substr(0, 30), "002100040000000e0000" "02626f") << peer.TranscriptText();
    EXPECT_EQ(list->GetKind(), folders::kDirListForField);
    EXPECT_EQ(list->GetRequester(), message);
    EXPECT_EQ(RowName(0), "Bo Chen");
    EXPECT_EQ(RowName(1), "Bob Dale");
    // A message's list offers the field buttons; the asking field's is the default.
    EXPECT_FALSE(list->GetForm()->GetBoxPtr(static_cast<int16_t>(folders::kCmdDirListTo))->MeOrAnyParentHidden());
    EXPECT_TRUE(list->GetForm()->GetBoxPtr(static_cast<int16_t>(folders::kCmdDirListSelect))->MeOrAnyParentHidden());

    list->GetTable()->SetCurrentItem(1, 1, 1, 1);
    list->DoCommand(folders::kCmdDirListSelect);
    ASSERT_TRUE(Drive([&] { return Taken(34).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(34)[0].substr(0, 16), "0046" "0001" "0000" "0000");
    EXPECT_EQ(form->LineText(kEnvTo, 0), "Bob Dale");
    CBox* picked = form->NameLine(kEnvTo, 0);
    EXPECT_TRUE(CEnvelope::IsValidated(picked));
    int32_t icon = 0;
    ASSERT_TRUE(picked->GetLong(&icon));
    EXPECT_EQ(icon, 9205);
    // This form's To field is one line: the name takes it.
    EXPECT_EQ(form->CountLines(kEnvTo), 1);
    // The message goes before the connection: a disconnect flushes the To
    // line and may look its name up again, and this script answers no more
    // look-ups (on the tests' clock, which stands still, that wait would not end).
    delete message;
    message = nullptr;
}

// A pick once the asking message is gone reaches nothing and sends nothing:
// the list forgot the message when it closed, so that no object made later at
// its address is taken for it.
TEST_F(DirListPickTest, APickAfterTheAskingMessageClosedDoesNothing) {
    OpenList(1, "logoff\n");
    delete message;
    message = nullptr;
    EXPECT_EQ(list->GetRequester(), nullptr);
    list->GetTable()->SetCurrentItem(0, 1, 1, 1);
    list->DoCommand(folders::kCmdDirListTo);
    list->DoCommand(folders::kCmdDirListSelect);
    Drive([] { return false; }, 300);
    EXPECT_TRUE(Taken(34).empty()) << peer.TranscriptText();
}

// The right-click menu of the form, built as a right click builds it: only
// the pane answers, its boss detached. Null when the menu cannot be made.
CRightMouseMenuBar* BuildRightClickMenu(CEnvelope* form) {
    CMenuBar* real = gMenuBar;
    auto* bar = new CRightMouseMenuBar;
    if (bar->IRightMouseMenuBar(real) != 0) {
        bar->Dispose();
        return nullptr;
    }
    CCommandHandler* boss = form->GetBoss();
    form->ICommandHandler(nullptr);
    gMenuBar = bar;
    form->DoCommand(kCmdBuildWindowMenu);
    gMenuBar = real;
    form->ICommandHandler(boss);
    return bar;
}

// The right-click menu of a message being written offers its options as the
// status record has them: the priorities where the server has them (feature
// 0x800000), the sensitivities always, the receipts only with feature
// 0x100000, which this server lacks.
TEST_F(MessagePeerTest, TheRightClickMenuOffersTheOptionsTheServerHasCheckedAsTheyStand) {
    Open(5910, 0x20, "take 9\nlogoff\n", 0x800000);
    message->DoCommand(310);  // Private
    ASSERT_TRUE(Drive([&] { return Taken(9).size() == 1; })) << peer.TranscriptText();
    CRightMouseMenuBar* bar = BuildRightClickMenu(message->GetForm());
    ASSERT_NE(bar, nullptr);
    HMENU popup = bar->GetPopup();
    auto has = [&](UINT command) { return GetMenuState(popup, command, MF_BYCOMMAND) != static_cast<UINT>(-1); };
    auto checked = [&](UINT command) { return (GetMenuState(popup, command, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    char label[64] = {};
    GetMenuStringA(popup, 301, label, sizeof label, MF_BYCOMMAND);
    EXPECT_EQ(std::string(label), "&Urgent");
    for (UINT command = 300; command <= 302; ++command) EXPECT_EQ(checked(command), command == 300) << command;
    for (UINT command = 308; command <= 311; ++command) {
        EXPECT_TRUE(has(command)) << command;
        EXPECT_EQ(checked(command), command == 310) << command;
    }
    EXPECT_FALSE(has(316));
    EXPECT_FALSE(has(322));
    bar->Dispose();
}

// Typing in the list's pattern searches again once it has rested six ticks
// (the idle command 337): request 30 for the list itself with the kinds shown
// (local 0x04 and remote 0x08) and the pattern. An answer with fewer names
// leaves only those.
TEST_F(DirListPickTest, ThePatternTypedInTheListSearchesAgainAndFewerNamesReplaceTheRows) {
    OpenList(5, "take 30\n" + LookUpReply(kList, 5, 1, "Bob Dale") + DirNameLine(kList, 0, 5, "Bob Dale") +
                    ObjDataLine(kList, 24, {}) + "logoff\n");
    folders::CDLBtnForm* buttons = list->GetForm();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->PatternText(), "bo");
    buttons->ChuckEdit();
    buttons->SetText(buttons->GetBoxPtr(folders::kDirListPatternField), "bob", 3);
    buttons->DoCommand(folders::kCmdDirListIdle);
    Ticks(5);
    buttons->DoCommand(folders::kCmdDirListIdle);
    EXPECT_EQ(Taken(30).size(), 1u) << "searched before the pattern rested";
    // The rest ends six or seven ticks after the pattern changed (the due tick
    // is made odd, so that zero can mean "none"); two more ticks pass both.
    Ticks(2);
    ASSERT_TRUE(Drive([&] {
        buttons->DoCommand(folders::kCmdDirListIdle);
        return Taken(30).size() == 2;
    })) << peer.TranscriptText();
    EXPECT_EQ(Taken(30)[1].substr(0, 28), "0046" "0004" "0000" "00" "0c" "0000" "03" "626f62");
    ASSERT_TRUE(Drive([&] { return list->GetRows()->GetRows() == 1 && list->GetTable()->GetRows() == 1; }))
        << peer.TranscriptText();
    EXPECT_EQ(RowName(0), "Bob Dale");
    // The typed line is left as it was, unvalidated; nothing is looked up again.
    form->SetText(typed, "", 0);
    form->SetDirtyFlag(0);
}

// A received message whose body holds three pictures, each an embedded
// attachment named in the native style stream: the server sends the
// attachment records, the text and the styles, and the pictures are then
// fetched by request 68 one at a time, the next only once the one before has
// ended and been closed (request 12).
class BodyPicturesTest : public MessagePeerTest {
protected:
    static constexpr int kPictures = 3;

    // The message's data: its attachments, its text and its styles in pieces,
    // the end.
    static std::string MessageData(const peer::PictureBody& body) {
        std::string lines;
        for (std::vector<uint8_t> a : body.attachments) {
            PutBe(&a, 0, 33, 2);
            lines += "send 136 " + HexOf(a) + "\n";
        }
        lines += ObjDataLine(33, 6, {body.text.begin(), body.text.end()});
        for (size_t at = 0; at < body.styles.size(); at += 400) {
            const size_t n = std::min<size_t>(400, body.styles.size() - at);
            std::vector<uint8_t> r(10 + n);
            PutBe(&r, 0, 33, 2);
            PutBe(&r, 2, 42, 2);
            PutBe(&r, 8, static_cast<uint16_t>(n | (at + n >= body.styles.size() ? 0x8000 : 0)), 2);
            std::copy(body.styles.begin() + static_cast<long>(at), body.styles.begin() + static_cast<long>(at + n),
                      r.begin() + 10);
            lines += "send 136 " + HexOf(r) + "\n";
        }
        return lines + ObjDataLine(33, 24, {});
    }
    // The pictures in the order the body names them.
    std::vector<CDocImage*> Images() {
        std::vector<CDocImage*> out;
        CDocEditPane* pane = message && message->GetBody() ? message->GetBody()->GetPane() : nullptr;
        for (CDocImage* i = pane ? pane->FirstImage() : nullptr; i; i = i->next) out.insert(out.begin(), i);
        return out;
    }
    // The objects closed (request 12), by their ids.
    std::vector<std::string> Closed() {
        std::vector<std::string> ids;
        for (const std::string& r : Taken(12)) ids.push_back(r.substr(0, 4));
        return ids;
    }
    // The hex of request 68 for attachment `index` of object 33.
    static std::string Reference(int index) {
        std::vector<uint8_t> r = {0x00, 0x18, 0x00, 0x01, 0x03, 0xe8, 0x00, 0x04, 0x00, 0x07, 0x00, 0x21,
                                  0x03, 0xe9, 0x00, 0x04, 0x00, 0x07, 0xff, 0xff, 0x03, 0xf1, 0x00, 0x04,
                                  0x00, 0x07, 0x00, static_cast<uint8_t>(index)};
        return HexOf(r);
    }

    peer::PictureBody body_ = peer::MakePictureBody("Three pictures follow.", kPictures, 1252);
};

TEST_F(BodyPicturesTest, ThreePicturesAreFetchedOneAtATimeAndShown) {
    std::string rest = MessageData(body_);
    // Each picture's object closes once its end came, and only then is the
    // next picture asked for.
    for (int i = 0; i < kPictures; ++i) rest += ServeFetch(static_cast<int16_t>(40 + i), peer::PicturePng(i)) + "take 12\n";
    rest += "logoff\n";
    Open(5910, 0, rest);
    ASSERT_TRUE(Drive([&] {
        const std::vector<CDocImage*> images = Images();
        return images.size() == kPictures &&
               std::all_of(images.begin(), images.end(), [](CDocImage* i) { return i->GetViewState() == kViewReadyToView; }) &&
               Taken(12).size() == kPictures;
    })) << peer.TranscriptText();
    const std::vector<std::string> asked = Taken(68);
    ASSERT_EQ(asked.size(), static_cast<size_t>(kPictures)) << peer.TranscriptText();
    for (int i = 0; i < kPictures; ++i) {
        EXPECT_EQ(asked[static_cast<size_t>(i)].substr(0, 56), Reference(i)) << i;
        CDocImage* image = Images()[static_cast<size_t>(i)];
        EXPECT_EQ(image->AttachName().value_or(""), peer::PictureName(i));
        TQPoint size{};
        image->GetSize(&size);
        EXPECT_EQ(size.x, 96) << i;
        EXPECT_EQ(size.y, 64) << i;
    }
    // The three downloads closed their objects, 40 to 42, in turn.
    EXPECT_EQ(Closed(), (std::vector<std::string>{"0028", "0029", "002a"}));
    // The text is all there around the pictures, and nothing waits.
    CBody* body = message->GetBody();
    EXPECT_EQ(body->GetCurrentDownload(), nullptr);
    EXPECT_EQ(body->GetPane()->HowMuchData(), static_cast<long>(body_.text.size()));
    EXPECT_EQ(body->BytesReceived(), body->BytesExpected());
}

// The window closes while the second picture is arriving: the body goes with
// it and every download in its queue goes, the third is never asked for, and
// the rest of the second picture that still comes touches nothing of the
// closed body (the address sanitizer would see it).
TEST_F(BodyPicturesTest, ClosingTheWindowDuringTheFetchDisposesOfTheQueue) {
    const std::vector<uint8_t> second = peer::PicturePng(1);
    ASSERT_GT(second.size(), 40u);
    const std::vector<uint8_t> head(second.begin(), second.begin() + 40), tail(second.begin() + 40, second.end());
    std::vector<uint8_t> reply(44), info(152);
    PutBe(&reply, 12, 41, 2);
    PutBe(&info, 0, 41, 2);
    PutBe(&info, 2, 43, 2);
    PutBe(&info, 136, static_cast<uint32_t>(second.size()), 4);
    std::vector<uint8_t> firstChunk(10 + head.size());
    PutBe(&firstChunk, 0, 41, 2);
    PutBe(&firstChunk, 2, 12, 2);
    PutBe(&firstChunk, 8, static_cast<uint16_t>(head.size()), 2);
    std::copy(head.begin(), head.end(), firstChunk.begin() + 10);
    // After the window closed: the message and the second download close
    // (in either order), then the rest of the picture comes anyway.
    const std::string rest = MessageData(body_) + ServeFetch(40, peer::PicturePng(0)) + "take 12\ntake 68\n" +
                             "send 196 " + HexOf(reply) + "\nsend 136 " + HexOf(info) + "\nsend 136 " +
                             HexOf(firstChunk) + "\n" + "take 12 count=2\n" + ObjDataLine(41, 12, tail) +
                             ObjDataLine(41, 24, {}) + "logoff\n";
    Open(5910, 0, rest);
    CBody* body = message->GetBody();
    ASSERT_TRUE(Drive([&] {
        CBodyAttach* current = body->GetCurrentDownload();
        return current && current->AttachmentIndex() == 1 && current->Received() == 40;
    })) << peer.TranscriptText();
    EXPECT_EQ(Images()[0]->GetViewState(), kViewReadyToView);
    EXPECT_EQ(Images()[1]->GetViewState(), kViewDownloading);
    // The body goes with its window; the downloads it queued must not
    // reach it afterwards.
    message->GetDirectedWind()->Close();
    body = nullptr;
    EXPECT_EQ(message->GetBody(), nullptr);
    ASSERT_TRUE(Drive([&] { return Taken(12).size() == 3; })) << peer.TranscriptText();
    // Let the rest of the picture arrive and the idle pass delete what went.
    Drive([] { return false; }, 500);
    std::vector<std::string> closed = Closed();
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<std::string>{"0021", "0028", "0029"}));
    EXPECT_EQ(Taken(68).size(), 2u) << "the third picture was asked for";
    if (!conn->IsValidCQVServObject(message)) message = nullptr;
}

// The largest block any handle holds now.
uint32_t LargestHandleBlock() {
    uint32_t largest = 0;
    for (uint32_t i = 0; i < gNumTableEntries; ++i)
        if (!(gpTagTable[i].flags & kTQTagFree)) largest = std::max(largest, gpTagTable[i].allocSize);
    return largest;
}

// A picture whose size the server announces as 2 GiB, of which 10 bytes come:
// the body holds what came, not what was announced.
TEST_F(BodyPicturesTest, AnAnnouncedSizeCostsNothingUntilTheDataComes) {
    std::vector<uint8_t> reply(44), info(152), chunk(20);
    PutBe(&reply, 12, 40, 2);
    PutBe(&info, 0, 40, 2);
    PutBe(&info, 2, 43, 2);
    PutBe(&info, 136, 0x7FFFFFFFu, 4);
    PutBe(&chunk, 0, 40, 2);
    PutBe(&chunk, 2, 12, 2);
    PutBe(&chunk, 8, 10, 2);
    for (int i = 0; i < 10; ++i) chunk[static_cast<size_t>(10 + i)] = static_cast<uint8_t>(i);
    Open(5910, 0,
         MessageData(body_) + "take 68\nsend 196 " + HexOf(reply) + "\nsend 136 " + HexOf(info) + "\nsend 136 " +
             HexOf(chunk) + "\nlogoff\n");
    CBody* body = message->GetBody();
    ASSERT_TRUE(Drive([&] {
        CBodyAttach* current = body->GetCurrentDownload();
        return current && current->AttachmentIndex() == 0 && current->Received() == 10;
    })) << peer.TranscriptText();
    EXPECT_LT(LargestHandleBlock(), 1u << 20);
}

// A picture announced as 10 bytes whose server goes on sending past them: the
// chunks past the announced size are dropped, so the body never holds more
// than was announced (here 300 kB more came), and the picture is not shown.
TEST_F(BodyPicturesTest, ChunksPastTheAnnouncedSizeAreDropped) {
    constexpr int kPast = 300, kPastBytes = 1000;
    std::vector<uint8_t> reply(44), info(152), chunk(20), past(10 + kPastBytes, 'x');
    PutBe(&reply, 12, 40, 2);
    PutBe(&info, 0, 40, 2);
    PutBe(&info, 2, 43, 2);
    PutBe(&info, 136, 10, 4);
    PutBe(&chunk, 0, 40, 2);
    PutBe(&chunk, 2, 12, 2);
    PutBe(&chunk, 8, 10, 2);
    PutBe(&past, 0, 40, 2);
    PutBe(&past, 2, 12, 2);
    PutBe(&past, 4, 0, 4);
    PutBe(&past, 8, kPastBytes, 2);
    std::string script = MessageData(body_) + "take 68\nsend 196 " + HexOf(reply) + "\nsend 136 " + HexOf(info) +
                         "\nsend 136 " + HexOf(chunk) + "\n";
    const std::string pastLine = "send 136 " + HexOf(past) + "\n";
    for (int i = 0; i < kPast; ++i) script += pastLine;
    Open(5910, 0, script + "logoff\n");
    CBody* body = message->GetBody();
    ASSERT_TRUE(Drive([&] {
        CBodyAttach* current = body->GetCurrentDownload();
        return current && current->AttachmentIndex() == 0 && current->Received() == 10 + kPast * kPastBytes;
    })) << peer.TranscriptText();
    EXPECT_LT(LargestHandleBlock(), static_cast<uint32_t>(kPast * kPastBytes / 2));
    EXPECT_NE(Images()[0]->GetViewState(), kViewReadyToView);
}

// A received message with two files attached: each has its own line in the
// envelope, which draws the document's record (name and size, written out
// as "name, tab, subject, tab, size"). Save Attachment downloads the selected
// files, View File fetches only the first of them to be opened, and a line is
// picked for the user when none is selected; a deleted attachment's line goes
// and the lines after it follow their records' new indexes.
class AttachmentLinesTest : public MessagePeerTest {
protected:
    struct Fetch {
        int16_t index;
        int32_t options;
    };
    static std::vector<Fetch>& Fetches() {
        static std::vector<Fetch> fetches;
        return fetches;
    }
    static int Record(const tMLItem& item, CQVConnObject*, int32_t options, int*, int*, int* result, CDirectedView*,
                      uint16_t) {
        Fetches().push_back({item.fIndex, options});
        *result = 0;
        return 3;
    }
    // A save: the file the user named, which the transfer takes over.
    static int RecordSave(CQVConnObject*, const tMLItem& item, CFile* file) {
        char name[256] = {0};
        file->GetFileName(name);
        Fetches().push_back({item.fIndex, 0});
        SavedNames().push_back(name);
        file->Dispose();
        return 0;
    }
    static std::vector<std::string>& SavedNames() {
        static std::vector<std::string> names;
        return names;
    }
    // A download of several rows by the download robot: the rows' indices and
    // the robot's options.
    struct TreeDownload {
        std::vector<int16_t> indices;
        int32_t options;
    };
    static std::vector<TreeDownload>& TreeDownloads() {
        static std::vector<TreeDownload> downloads;
        return downloads;
    }
    static int RecordTree(CQVConnObject*, const std::vector<tMLItem>& rows, int32_t options) {
        TreeDownload d{{}, options};
        for (const tMLItem& row : rows) d.indices.push_back(row.fIndex);
        TreeDownloads().push_back(d);
        return 0;
    }
    void SetUp() override {
        MessagePeerTest::SetUp();
        saved_ = TransferHooks().downloadOrView;
        savedInto_ = TransferHooks().downloadIntoFile;
        savedTree_ = TransferHooks().downloadTree;
        TransferHooks().downloadOrView = Record;
        TransferHooks().downloadIntoFile = RecordSave;
        TransferHooks().downloadTree = RecordTree;
        Fetches().clear();
        SavedNames().clear();
        TreeDownloads().clear();
    }
    void TearDown() override {
        TransferHooks().downloadOrView = saved_;
        TransferHooks().downloadIntoFile = savedInto_;
        TransferHooks().downloadTree = savedTree_;
        QvClearRecordedFileDialogs();
        MessagePeerTest::TearDown();
    }
    std::vector<CAttachBox*> Lines() {
        std::vector<CAttachBox*> out;
        CGroup* group = message->GetForm()->GetGroupPtr(kEnvAttachments);
        for (int32_t i = 0; group && i < group->GetNumChildren(); ++i)
            out.push_back(dynamic_cast<CAttachBox*>(group->GetNthChild(i)));
        return out;
    }
    void Select(std::initializer_list<int> lines) {
        std::vector<CAttachBox*> all = Lines();
        for (size_t i = 0; i < all.size(); ++i)
            all[i]->SetSelect(std::find(lines.begin(), lines.end(), static_cast<int>(i)) != lines.end());
    }

    decltype(TransferHooks().downloadOrView) saved_ = nullptr;
    decltype(TransferHooks().downloadIntoFile) savedInto_ = nullptr;
    decltype(TransferHooks().downloadTree) savedTree_ = nullptr;
};

TEST_F(AttachmentLinesTest, EachFileHasALineThatSavesViewsAndFollowsDeletions) {
    std::string rest;
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> a =
            peer::AttachmentRecord(i, "file" + std::to_string(i + 1) + ".txt", false, 12 * (i + 1), 0x54455854u, 0);
        PutBe(&a, 0, 33, 2);
        rest += "send 136 " + HexOf(a) + "\n";
    }
    rest += ObjDataLine(33, 24, {}) + "take 11\nlogoff\n";
    Open(5910, 0x20, rest);
    ASSERT_TRUE(Drive([&] { return Lines().size() == 2; })) << peer.TranscriptText();
    class Out : public CTextOutStream {
    public:
        int Write(const unsigned char* text, long length) override {
            s.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
            return 0;
        }
        std::string s;
    };
    const char* const kWritten[] = {"file1.txt\t\t12K", "file2.txt\t\t24K"};
    for (int i = 0; i < 2; ++i) {
        CAttachBox* line = Lines()[static_cast<size_t>(i)];
        ASSERT_NE(line, nullptr);
        int32_t index = -1;
        EXPECT_TRUE(line->GetLong(&index));
        EXPECT_EQ(index, i);
        Out out;
        line->SaveToStream(&out);
        EXPECT_EQ(out.s, kWritten[i]);
    }

    struct Case {
        const char* what;
        std::initializer_list<int> selected;
        long command;
        std::vector<std::pair<int16_t, int32_t>> fetched;  // index, options
    };
    // Saving one file asks where it goes (offering its own name); viewing
    // fetches the file to be shown.
    std::string folder;
    ASSERT_TRUE(QvPathFromNative(std::filesystem::temp_directory_path().string(), folder));
    const Case cases[] = {
        {"save the second", {1}, 161, {{1, 0}}},
        {"view the first of both", {0, 1}, 339, {{0, 1}}},
        {"view the second", {1}, 339, {{1, 1}}},
        {"nothing selected: the first line", {}, 161, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.selected);
        Fetches().clear();
        SavedNames().clear();
        QvClearRecordedFileDialogs();
        std::vector<std::string> answers, names;
        for (const auto& f : c.fetched)
            if (f.second == 0) {
                names.push_back("saved" + std::to_string(f.first) + ".txt");
                answers.push_back(folder + "\\" + names.back());
            }
        QvScriptFileDialogAnswers(answers);
        EXPECT_EQ(message->DoCommand(c.command), 1);
        std::vector<std::pair<int16_t, int32_t>> got;
        for (const Fetch& f : Fetches()) got.emplace_back(f.index, f.options);
        EXPECT_EQ(got, c.fetched);
        EXPECT_EQ(SavedNames(), names);
        ASSERT_EQ(QvRecordedFileDialogs().size(), names.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(QvRecordedFileDialogs()[i].initialName,
                      "file" + std::to_string(c.fetched[i].first + 1) + ".txt");
    }
    EXPECT_TRUE(TreeDownloads().empty());
    // Saving both goes through the download robot, which asks once for the
    // folder they go into: no file is asked for one by one.
    Select({0, 1});
    Fetches().clear();
    QvClearRecordedFileDialogs();
    EXPECT_EQ(message->DoCommand(161), 1);
    EXPECT_TRUE(Fetches().empty());
    EXPECT_TRUE(QvRecordedFileDialogs().empty());
    ASSERT_EQ(TreeDownloads().size(), 1u);
    EXPECT_EQ(TreeDownloads()[0].indices, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(TreeDownloads()[0].options, 299);
    // A save the user cancels fetches nothing.
    Select({0});
    Fetches().clear();
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({""});
    EXPECT_EQ(message->DoCommand(161), 1);
    EXPECT_TRUE(Fetches().empty());
    EXPECT_EQ(QvRecordedFileDialogs().size(), 1u);

    // The first attachment goes (request 11: the object, part 7, index 0);
    // the second's line now shows record 0.
    message->DeleteAttachment(0);
    ASSERT_TRUE(Drive([&] { return Taken(11).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(11)[0].substr(0, 12), "002100070000");
    ASSERT_EQ(Lines().size(), 1u);
    int32_t index = -1;
    Lines()[0]->GetLong(&index);
    EXPECT_EQ(index, 0);
    Out out;
    Lines()[0]->SaveToStream(&out);
    EXPECT_EQ(out.s, "file2.txt\t\t24K");
}

// Enter on an attachment line, no editor open, views the selected file as
// View File does.
TEST_F(AttachmentLinesTest, EnterOnTheAttachmentsViewsTheSelectedFile) {
    std::vector<uint8_t> a = peer::AttachmentRecord(0, "file1.txt", false, 12, 0x54455854u, 0);
    PutBe(&a, 0, 33, 2);
    Open(5910, 0x20, "send 136 " + HexOf(a) + "\n" + ObjDataLine(33, 24, {}) + "logoff\n");
    ASSERT_TRUE(Drive([&] { return Lines().size() == 1; })) << peer.TranscriptText();
    CEnvelope* form = message->GetForm();
    form->SelectField(Lines()[0]);
    form->ChuckEdit();
    Select({0});
    Fetches().clear();
    form->DoKeyDown(13, 13);
    EXPECT_TRUE(Fetches().empty()) << "the view is posted, not run in the key";
    RunPostedCommands();
    ASSERT_EQ(Fetches().size(), 1u);
    EXPECT_EQ(Fetches()[0].index, 0);
    EXPECT_EQ(Fetches()[0].options, 1);
    EXPECT_EQ(Lines().size(), 1u);
}

// A picture put into a draft's body goes to the server as an attachment of
// the message under the picture's name, its bytes straight from memory, with
// a site reporting to the body.
class PictureUploadTest : public MessagePeerTest {
protected:
    struct Upload {
        int16_t object;
        std::string name, bytes;
        CAttachUploadSite* site;
    };
    static std::vector<Upload>& Uploads() {
        static std::vector<Upload> uploads;
        return uploads;
    }
    static int Record(CQVConnObject*, int16_t objectID, const std::string& name, TQHandle* data,
                      CAttachUploadSite* site) {
        const auto* bytes = static_cast<const char*>(TQLock(*data, nullptr));
        Uploads().push_back({objectID, name, std::string(bytes, TQGetHandleSize(*data)), site});
        TQUnLock(*data, 0);
        // The transfer takes the handle over.
        TQDispose(data);
        return 0;
    }
    void SetUp() override {
        MessagePeerTest::SetUp();
        saved_ = TransferHooks().uploadAttachmentFromMemory;
        TransferHooks().uploadAttachmentFromMemory = Record;
        Uploads().clear();
    }
    void TearDown() override {
        TransferHooks().uploadAttachmentFromMemory = saved_;
        MessagePeerTest::TearDown();
    }
    decltype(TransferHooks().uploadAttachmentFromMemory) saved_ = nullptr;
};

TEST_F(PictureUploadTest, APictureInsertedIntoADraftIsUploadedUnderItsNameFromMemory) {
    Open(5910, 0x20, ObjDataLine(33, 24, {}) + "logoff\n");
    CDocEditPane* pane = message->GetBody()->GetPane();
    const std::vector<uint8_t> png = peer::PicturePng(2);
    TQHandle data = 0;
    ASSERT_EQ(TQPtrToHandle(png.data(), &data, static_cast<uint32_t>(png.size())), 0);
    ASSERT_EQ(pane->InsertImage(&data, dtPNG, 0, 0), 1);
    if (data) TQDispose(&data);
    ASSERT_NE(pane->FirstImage(), nullptr);
    const std::string name = pane->FirstImage()->AttachName().value_or("");
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(Uploads().size(), 1u);
    const Upload& u = Uploads()[0];
    EXPECT_EQ(u.object, 33);
    EXPECT_EQ(u.name, name);
    EXPECT_EQ(u.bytes, std::string(png.begin(), png.end()));
    // The site speaks for the body that holds the picture.
    ASSERT_NE(u.site, nullptr);
    EXPECT_TRUE(u.site->BodyHoldsImage());
}

// The addresses of a server form's help and button fields: the server's own
// open at once, web pages and plain mail addresses only once the user agrees,
// and everything else (other schemes, an address naming another host without
// a scheme, a mail address that would attach or delete a file, however it is
// spelled or escaped) never.
TEST(FormURLs, OnlyTheServersOwnWebPagesAndPlainMailAddressesOpen) {
    struct Case {
        const char* url;
        tFormURLUse use;
    };
    const Case cases[] = {
        {"zov://server/Help/Index", tFormURLUse::kOpen},
        {"ZOV://server/Help", tFormURLUse::kOpen},
        {"Help/Next", tFormURLUse::kOpen},
        {"#section-2", tFormURLUse::kOpen},
        {"/Help/page:2", tFormURLUse::kOpen},
        {"http://example.com/help", tFormURLUse::kAskFirst},
        {"HTTPS://example.com/help", tFormURLUse::kAskFirst},
        {"mailto:ann@example.com", tFormURLUse::kAskFirst},
        {"mailto:ann@example.com?subject=Hello&body=Hi", tFormURLUse::kAskFirst},
        {"mailto:ann@example.com?attach=/etc/passwd", tFormURLUse::kRefused},
        {"mailto:ann@example.com?subject=x&Attach=/etc/passwd", tFormURLUse::kRefused},
        {"mailto:ann@example.com?subject=x%26attach%3D%2Fetc%2Fpasswd", tFormURLUse::kRefused},
        {"mailto:ann@example.com?subject=x%2526attach%253D%252Fetc", tFormURLUse::kRefused},
        {"mailto:ann@example.com?deletefile=1", tFormURLUse::kRefused},
        {"file:///etc/passwd", tFormURLUse::kRefused},
        {"javascript:alert(1)", tFormURLUse::kRefused},
        {"data:text/html,hello", tFormURLUse::kRefused},
        {"ftp://example.com/x", tFormURLUse::kRefused},
        {"//other.example.com/Help", tFormURLUse::kRefused},
        {"", tFormURLUse::kRefused},
    };
    for (const Case& c : cases) EXPECT_EQ(FormURLUse(c.url), c.use) << c.url;
}


// A picture's request: {items' length 24, 1, item 1000 the message, item
// 1001 -1 for the body, item 1009 the attachment index}, each item a short.
TEST(BodyAttachRecord, TheReferenceOfAnAttachmentPacksThreeShortItems) {
    tReqData record{};
    ASSERT_EQ(PackAttachmentOOQ(&record, 0x1234, -1, 7), 0);
    int16_t length = 0, count = 0;
    std::memcpy(&length, record.bytes, 2);
    std::memcpy(&count, record.bytes + 2, 2);
    EXPECT_EQ(length, 24);
    EXPECT_EQ(count, 1);
    const uint8_t items[24] = {0x03, 0xe8, 0, 4, 0, 7, 0x12, 0x34, 0x03, 0xe9, 0, 4, 0, 7, 0xff, 0xff,
                               0x03, 0xf1, 0, 4, 0, 7, 0, 7};
    EXPECT_EQ(std::memcmp(record.bytes + 4, items, sizeof items), 0);
}

// The commands a message window answers for its own document and for its
// attachment lines: Delete on selected lines of a new message deletes those
// attachments on the server (request 11, kind 7, each at its index as it
// stands once the ones before it went) after asking, else Delete deletes the
// document; History opens the row's history; Upload on a partial attachment
// selected alone goes on with it; Next and Previous go through the list the
// document came from. The folder views and transfers are stood in for by
// recording hooks.
class DocumentCommandsTest : public AttachmentLinesTest {
protected:
    struct Call {
        std::string what;
        int16_t container = 0, index = 0;
        std::string name, path;
    };
    static std::vector<Call>& Calls() {
        static std::vector<Call> calls;
        return calls;
    }
    static std::string Name(const tMLItem& item) {
        ConstStringPtr n = item.GetObjName();
        return n ? std::string(reinterpret_cast<const char*>(n + 1), n[0]) : std::string();
    }
    void SetUp() override {
        AttachmentLinesTest::SetUp();
        // Questions are answered as each test says.
        QvInstallDisplayDriver(&QvScriptedDisplayDriver());
        QvClearRecordedMessageBoxes();
        saved_ = DocumentHooks();
        DocumentHooks().deleteItem = [](CQVConnObject*, tMLItem& item) {
            Calls().push_back({"delete", item.fContainerID, item.fIndex});
        };
        DocumentHooks().openHistory = [](CQVConnObject*, tMLItem& item) {
            Calls().push_back({"history", item.fContainerID, item.fIndex});
        };
        DocumentHooks().setReUseView = [](void* view) { Calls().push_back({view ? "reuse" : "reuse-none"}); };
        DocumentHooks().resumeAttachment = [](CQVConnObject*, int16_t object, int16_t index, const std::string& name,
                                              uint16_t, const std::string& path) {
            Calls().push_back({"resume", object, index, name, path});
            return 0;
        };
        Calls().clear();
        TQClearRecordedDialogs();
    }
    void TearDown() override {
        TQScriptDialogAnswers({});
        DocumentHooks() = saved_;
        AttachmentLinesTest::TearDown();
    }
    // A new message (or with `flags` another) holding files named as given,
    // those in `partial` with an upload that stopped part way.
    void OpenWithFiles(uint32_t flags, const std::vector<std::string>& names, const std::string& takes,
                       std::initializer_list<int> partial = {}) {
        std::string rest;
        for (size_t i = 0; i < names.size(); ++i) {
            std::vector<uint8_t> a = peer::AttachmentRecord(static_cast<int>(i), names[i], false, 4, 0x54455854u, 0);
            PutBe(&a, 0, 33, 2);
            if (std::find(partial.begin(), partial.end(), static_cast<int>(i)) != partial.end()) a[15] |= 0x04;
            rest += "send 136 " + HexOf(a) + "\n";
        }
        rest += ObjDataLine(33, 24, {}) + takes + "logoff\n";
        Open(5910, flags, rest, 0x40);
        ASSERT_TRUE(Drive([&] { return Lines().size() == names.size(); })) << peer.TranscriptText();
    }
    std::vector<std::string> LineNames() {
        std::vector<std::string> out;
        for (CAttachBox* line : Lines())
            if (const tMLItem* item = line ? line->Record() : nullptr) out.push_back(Name(*item));
        return out;
    }
    bool Hidden(int16_t field) {
        CBox* box = field == kEnvAttachments ? message->GetForm()->GetGroupPtr(field) : message->GetForm()->GetBoxPtr(field);
        return box && (box->GetAttrs() & kBoxHidden);
    }
    // The texts of the dialogs shown since the last look.
    std::vector<std::string> DialogTexts() {
        std::vector<std::string> out;
        for (const TQRecordedDialog& d : TQRecordedDialogs()) {
            std::string text = d.title;
            // The message of a message box, the prompt of a string box.
            if (const TQRecordedControl* c = d.Control(d.templateId == 2 ? 1005 : 1006)) text += " | " + c->text;
            out.push_back(text);
        }
        TQClearRecordedDialogs();
        return out;
    }
    // Which of the commands the window's menus offer (as a right-click menu
    // builds them when `rightClick`).
    std::vector<long> Offered(bool rightClick, std::initializer_list<long> asked) {
        CMenuBar* real = gMenuBar;
        MemoryMenuBar memory(real);
        memory.TurnOffAll();
        gMenuBar = &memory;
        CApp::RightMouseMenuDisplayed = rightClick ? 1 : 0;
        message->UpdateMenus();
        CApp::RightMouseMenuDisplayed = 0;
        gMenuBar = real;
        std::vector<long> out;
        for (long c : asked)
            if (memory.IsEnabled(static_cast<int32_t>(c))) out.push_back(c);
        return out;
    }
    // The commands the right-click menu of the envelope offers with `line`
    // focused and selected alone.
    std::vector<long> LinePopup(int line, std::initializer_list<long> asked) {
        CEnvelope* form = message->GetForm();
        Select({line});
        form->ChangeFocus(Lines()[static_cast<size_t>(line)], 0);
        CRightMouseMenuBar* bar = BuildRightClickMenu(form);
        std::vector<long> out;
        if (!bar) return out;
        for (long c : asked)
            if (GetMenuState(bar->GetPopup(), static_cast<UINT>(c), MF_BYCOMMAND) != static_cast<UINT>(-1))
                out.push_back(c);
        bar->Dispose();
        return out;
    }

    tDocumentHooks saved_;
};

TEST_F(DocumentCommandsTest, DeletingSelectedLinesAsksThenDeletesEachAttachmentAtItsIndexAsItStands) {
    OpenWithFiles(0x24, {"a.txt", "b.txt", "c.txt"}, "take 11\ntake 11\ntake 11\n");
    // Cancel: nothing goes, every line stays.
    Select({0, 2});
    TQScriptDialogAnswers({{1002}});
    EXPECT_EQ(message->DoCommand(144), 1);
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{
                                 "Delete Attachment | Are you sure you want to delete the selected attachment(s) ?"});
    Drive([] { return false; }, 200);
    EXPECT_TRUE(Taken(11).empty()) << peer.TranscriptText();
    EXPECT_EQ(LineNames(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    // Delete: a.txt at 0, then c.txt, which is at 1 once a.txt has gone. The
    // document itself is not deleted.
    TQScriptDialogAnswers({{1001}});
    EXPECT_EQ(message->DoCommand(144), 1);
    ASSERT_TRUE(Drive([&] { return Taken(11).size() == 2; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(11)[0].substr(0, 12), "002100070000");
    EXPECT_EQ(Taken(11)[1].substr(0, 12), "002100070001");
    EXPECT_EQ(LineNames(), std::vector<std::string>{"b.txt"});
    ASSERT_EQ(message->GetAttachments().size(), 1u);
    EXPECT_EQ(message->GetAttachments()[0].fIndex, 0);
    EXPECT_TRUE(Lines()[0]->GetSelect()) << "the first line is selected again";
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(Hidden(kEnvAttachments));

    // The Delete key on the last line: it goes, and so do the field and its
    // label.
    TQScriptDialogAnswers({{1001}});
    EXPECT_EQ(Lines()[0]->DoKeyDownExtra(0, 0x2E), 1);
    ASSERT_TRUE(Drive([&] { return Taken(11).size() == 3; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(11)[2].substr(0, 12), "002100070000");
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(Hidden(kEnvAttachments));
    EXPECT_TRUE(Hidden(kEnvAttachLabel));
    EXPECT_TRUE(Calls().empty());
}

// In a message that is no longer new, Delete leaves the attachments alone and
// deletes the document, after asking with its title; 396 does without asking;
// the window goes with it.
TEST_F(DocumentCommandsTest, DeleteInAReceivedMessageDeletesTheDocumentAfterAskingAnd396WithoutAsking) {
    OpenWithFiles(0x4, {"a.txt"}, "");
    Select({0});
    EXPECT_FALSE(message->GetForm()->DeleteSelectedAttachments());
    EXPECT_EQ(Lines()[0]->DoKeyDownExtra(0, 0x2E), 0) << "the key goes on";
    Str255 title = {0};
    message->GetDirectedWind()->GetTitle(title);
    const std::string shown(reinterpret_cast<const char*>(title + 1), title[0]);
    TQScriptDialogAnswers({{1002}});
    EXPECT_EQ(message->DoCommand(144), 1);
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"Delete Document | Are you sure you want to delete the "
                                                      "Quenvar Document \"" + shown + "\"?"});
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(message->GetIdleDelete());
    TQScriptDialogAnswers({{1001}});
    EXPECT_EQ(message->DoCommand(144), 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].what, "delete");
    EXPECT_EQ(Calls()[0].container, message->GetOwnItem().fContainerID);
    EXPECT_EQ(Calls()[0].index, message->GetOwnItem().fIndex);
    EXPECT_TRUE(message->GetIdleDelete());
    EXPECT_TRUE(Taken(11).empty()) << "no attachment was deleted";
    Calls().clear();
    DialogTexts();
    EXPECT_EQ(message->DoCommand(396), 1);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(DialogTexts().empty());
}

// The menus offer Delete only with the object's flag 0x4 (396 never on a
// right-click menu) and History only with 0x10000; History opens the row's
// history.
TEST_F(DocumentCommandsTest, DeleteAndHistoryAreOfferedWithTheObjectsFlags) {
    OpenWithFiles(0x10004, {}, "");
    EXPECT_EQ(Offered(false, {144, 163, 396}), (std::vector<long>{144, 163, 396}));
    EXPECT_EQ(Offered(true, {144, 163, 396}), (std::vector<long>{144, 163}));
    // The envelope's right-click menu carries them, with their labels.
    CApp::RightMouseMenuDisplayed = 1;
    CRightMouseMenuBar* bar = BuildRightClickMenu(message->GetForm());
    CApp::RightMouseMenuDisplayed = 0;
    ASSERT_NE(bar, nullptr);
    char label[64] = {};
    GetMenuStringA(bar->GetPopup(), 163, label, sizeof label, MF_BYCOMMAND);
    EXPECT_EQ(std::string(label), "&History");
    EXPECT_NE(GetMenuState(bar->GetPopup(), 144, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuState(bar->GetPopup(), 396, MF_BYCOMMAND), static_cast<UINT>(-1));
    bar->Dispose();
    EXPECT_EQ(message->DoCommand(163), 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].what, "history");
    EXPECT_EQ(Calls()[0].index, message->GetOwnItem().fIndex);
}

TEST_F(DocumentCommandsTest, DeleteAndHistoryAreNotOfferedWithoutTheObjectsFlags) {
    OpenWithFiles(0x20, {}, "");
    EXPECT_EQ(Offered(false, {144, 163, 396}), std::vector<long>{});
}

// Upload (160) on a partial attachment selected alone asks for its file and
// goes on with its upload under its name and index; on a complete one, or
// with two lines selected, it attaches a new file. A line's right-click menu
// offers it, Delete and Save Attachment.
TEST_F(DocumentCommandsTest, UploadOnAPartialAttachmentGoesOnWithItsUpload) {
    OpenWithFiles(0x20, {"done.txt", "half.bin"}, "", {1});
    EXPECT_EQ(LinePopup(1, {144, 160, 161}), (std::vector<long>{144, 160, 161}));
    EXPECT_EQ(LinePopup(0, {144, 160, 161}), (std::vector<long>{144, 160, 161}));

    // The open dialog, titled for the resume, names the file whose upload goes on.
    Select({1});
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({"C:\\home\\ann\\half.bin"});
    EXPECT_EQ(message->DoCommand(160), 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].what, "resume");
    EXPECT_EQ(Calls()[0].container, 33);
    EXPECT_EQ(Calls()[0].index, 1);
    EXPECT_EQ(Calls()[0].name, "half.bin");
    EXPECT_EQ(Calls()[0].path, "/home/ann/half.bin");
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].title, "Resume Upload");
    EXPECT_EQ(QvRecordedFileDialogs()[0].pick, pickOpen);

    for (std::initializer_list<int> selected : {std::initializer_list<int>{0}, std::initializer_list<int>{0, 1}}) {
        Calls().clear();
        Select(selected);
        QvClearRecordedFileDialogs();
        QvScriptFileDialogAnswers({""});
        EXPECT_EQ(message->DoCommand(160), 1);
        EXPECT_TRUE(Calls().empty());
        ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
        EXPECT_EQ(QvRecordedFileDialogs()[0].title, "Attach File");
    }
}

// Closing while an upload of the document runs hides the window instead; the
// document goes once the upload ends.
TEST_F(DocumentCommandsTest, ClosingDuringAnUploadHidesTheWindowUntilTheUploadEnds) {
    OpenWithFiles(0x20, {}, "");
    message->IncrementUploads();
    EXPECT_EQ(message->CanClose(), 0);
    EXPECT_FALSE(message->GetDirectedWind()->IsVisible());
    EXPECT_FALSE(message->GetIdleDelete());
    message->DecrementUploads();
    EXPECT_TRUE(message->GetIdleDelete());
}

// Next and Previous go to the list the document was opened from, with this
// window offered for what it opens; a list that is gone gets a beep.
TEST_F(DocumentCommandsTest, NextAndPreviousGoThroughTheListTheDocumentCameFrom) {
    OpenWithFiles(0x20, {}, "");
    class List : public CView {
    public:
        long DoCommand(long command) override {
            commands.push_back(command);
            reuseSet = !Calls().empty() && Calls().back().what == "reuse";
            return 1;
        }
        std::vector<long> commands;
        bool reuseSet = false;
    };
    auto* list = new List;
    list->IView(77, message->GetDirectedWind(), message->GetDirectedWind());
    message->SetSourceWindow(list);
    EXPECT_EQ(Offered(false, {141, 641}), (std::vector<long>{141, 641}));
    for (long command : {141L, 169L, 641L, 669L}) EXPECT_EQ(message->DoCommand(command), 1);
    EXPECT_EQ(list->commands, (std::vector<long>{141, 169, 641, 669}));
    EXPECT_TRUE(list->reuseSet);
    EXPECT_EQ(Calls().back().what, "reuse-none") << "the window is offered only during the call";
    delete list;
    const int beeps = QvMessageBeepCount();
    EXPECT_EQ(message->DoCommand(141), 1);
    EXPECT_EQ(QvMessageBeepCount(), beeps + 1);
    EXPECT_EQ(Offered(false, {141, 641}), std::vector<long>{});
}

// A file dropped onto the line of a partial attachment goes on with that
// attachment (its index and name, the file's own path); onto the line of a
// complete one it becomes a new attachment.
TEST_F(DocumentCommandsTest, AFileDroppedOntoAPartialAttachmentsLineGoesOnWithItsUpload) {
    OpenWithFiles(0x20, {"done.txt", "half.bin"}, "", {1});
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "qvdrop";
    std::filesystem::create_directories(folder);
    const std::string native = (folder / "half.bin").string();
    std::ofstream(native) << "the whole file";
    class FileParcel : public CParcel {
    public:
        explicit FileParcel(uint32_t ref) : ref_(ref) {}
        int GetData(int32_t item, TQHandle handle, int32_t type) override {
            if (item != 0) return kParcelNoSuchItem;
            if (type != dtCFile) return kParcelNoSuchKind;
            return !handle || PutParcelFileRef(handle, ref_) ? 0 : kParcelNoSuchKind;
        }

    private:
        uint32_t ref_;
    };
    std::string win;
    ASSERT_TRUE(QvPathFromNative(native, win));
    CFile* file = CFile::NewDiskFile();
    const uint32_t ref = ParcelFileRef(file);
    struct Release {
        uint32_t ref;
        ~Release() {
            if (CFile* taken = TakeParcelFile(ref)) taken->Dispose();
        }
    } release{ref};
    ASSERT_EQ(file->IByPath(win.c_str()), 0);
    FileParcel parcel(ref);
    static int plainUploads;
    plainUploads = 0;
    TransferHooks().uploadFilesFromParcel = [](CQVConnObject*, CParcel*, int16_t, const unsigned char*, int16_t,
                                               int) {
        ++plainUploads;
        return 0;
    };
    CEnvelope* form = message->GetForm();
    auto drop = [&](int line) {
        const RECT& b = Lines()[static_cast<size_t>(line)]->GetBounds();
        const TQPoint at{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        form->DragAction(kDragEnter, kDragCopy, at, &parcel);
        form->DragAction(kDragOver, kDragCopy, at, &parcel);
        form->DragAction(kDragDrop, kDragCopy, at, &parcel);
        RunPostedCommands();
    };
    drop(1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].what, "resume");
    EXPECT_EQ(Calls()[0].index, 1);
    EXPECT_EQ(Calls()[0].name, "half.bin");
    EXPECT_EQ(Calls()[0].path, native);
    EXPECT_EQ(plainUploads, 0);
    drop(0);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(plainUploads, 1);
    std::filesystem::remove_all(folder);
}

// Before a send, embedded attachments whose upload stopped part way leave the
// list without a word to the server; two of them in a row both go, and the
// attachments after them follow with their indexes.
TEST_F(DocumentCommandsTest, PartialEmbeddedAttachmentsInARowAllLeaveTheList) {
    struct Entry {
        const char* name;
        bool embedded, partial;
    };
    const Entry entries[] = {
        {"a.txt", false, false}, {"p1.png", true, true}, {"p2.png", true, true},
        {"b.bin", false, true},  {"p3.png", true, false},
    };
    std::string rest;
    for (size_t i = 0; i < std::size(entries); ++i) {
        std::vector<uint8_t> a = peer::AttachmentRecord(static_cast<int>(i), entries[i].name, entries[i].embedded, 4, 0, 0);
        PutBe(&a, 0, 33, 2);
        if (entries[i].partial) a[15] |= 0x04;
        rest += "send 136 " + HexOf(a) + "\n";
    }
    // A request 11 would be taken and seen.
    Open(5910, 0x20, rest + ObjDataLine(33, 24, {}) + "take 11\nlogoff\n", 0x40);
    ASSERT_TRUE(Drive([&] { return message->GetAttachments().size() == std::size(entries); })) << peer.TranscriptText();
    message->DeletePartialEmbeddedAttachments();
    std::vector<std::string> left;
    for (size_t i = 0; i < message->GetAttachments().size(); ++i) {
        EXPECT_EQ(message->GetAttachments()[i].fIndex, static_cast<int16_t>(i));
        left.push_back(Name(message->GetAttachments()[i]));
    }
    // A partial file that is not embedded stays: the user may go on with it.
    EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "b.bin", "p3.png"}));
    EXPECT_EQ(LineNames(), (std::vector<std::string>{"a.txt", "b.bin"}));
    Drive([] { return false; }, 200);
    EXPECT_TRUE(Taken(11).empty());
}

// About this Window names the window's form when no argument is given; the
// form's Cancel button (101) closes the document with close options 1.
TEST_F(DocumentCommandsTest, AboutThisWindowNamesTheFormAndCancelClosesTheDocument) {
    OpenWithFiles(0x20, {}, "");
    for (long given : {0L, 7L}) {
        gCmdArg = given;
        EXPECT_EQ(message->DoDocumentCommand(278), 0) << "the command goes on";
        EXPECT_EQ(gCmdArg, given ? given : message->GetFormID());
    }
    gCmdArg = 0;
    EXPECT_FALSE(message->GetIdleDelete());
    EXPECT_EQ(message->DoCommand(101), 1);
    EXPECT_EQ(message->GetCloseOptions(), 1u);
    EXPECT_TRUE(message->GetIdleDelete());
}

// Opens object 33 as an editable message with `count` attached files of
// 1K, "file1.txt" and on; the file at `incomplete` is still being uploaded.
class AttachmentDragTest : public AttachmentLinesTest {
protected:
    void OpenWithFiles(int count, int incomplete) {
        std::string rest;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> a =
                peer::AttachmentRecord(i, "file" + std::to_string(i + 1) + ".txt", false, 1, 0x54455854u, 0);
            PutBe(&a, 0, 33, 2);
            if (i == incomplete) a[15] |= 0x04;
            rest += "send 136 " + HexOf(a) + "\n";
        }
        rest += ObjDataLine(33, 24, {}) + "take 11\nlogoff\n";
        Open(5910, 0x20, rest);
        ASSERT_TRUE(Drive([&] { return Lines().size() == static_cast<size_t>(count); })) << peer.TranscriptText();
    }
};

// Dragged out of the envelope, the selected attachments that are complete
// leave as files of the message: server objects (type 6 in the message's
// list at their index) with a file description by name, but no URL, which
// only a container's rows have. A file still on its way up stays behind.
TEST_F(AttachmentDragTest, SelectedCompleteAttachmentsLeaveAsFilesOfTheMessage) {
    ASSERT_NO_FATAL_FAILURE(OpenWithFiles(3, 2));
    CEnvelope* form = message->GetForm();
    Select({});
    EXPECT_EQ(form->MakeAttachmentParcel(), nullptr) << "nothing selected, nothing to drag";
    Select({2});
    EXPECT_EQ(form->MakeAttachmentParcel(), nullptr) << "only an incomplete file selected";

    Select({1, 2});
    QVObjParcel* parcel = form->MakeAttachmentParcel();
    ASSERT_NE(parcel, nullptr);
    ASSERT_EQ(parcel->GetItemCount(), 1);
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(parcel->GetData(0, h, dtQVObject), 0);
    ASSERT_EQ(TQGetHandleSize(h), sizeof(tQVPrclData));
    tQVPrclData entry;
    uint8_t state = 0;
    std::memcpy(static_cast<void*>(&entry), TQLock(h, &state), sizeof entry);
    TQUnLock(h, state);
    EXPECT_EQ(entry.fEntry.objType, 6);
    EXPECT_EQ(entry.fContainerID, 33);
    EXPECT_EQ(entry.fIndex, 1);
    EXPECT_EQ(entry.fSourceObj, static_cast<CQVObject*>(message));
    const ConstStringPtr name = entry.GetObjName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "file2.txt");
    // A file of a message: described for the desktop, but no URL.
    ASSERT_EQ(parcel->GetData(0, h, dtGenericFileInfo), 0);
    ASSERT_EQ(TQGetHandleSize(h), 90u);
    const auto* info = static_cast<const uint8_t*>(TQLock(h, &state));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info), 4), "QVpf");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 11), info[10]), "file2.txt");
    TQUnLock(h, state);
    EXPECT_EQ(parcel->GetData(0, 0, dtURL), kParcelNoSuchKind);
    TQDispose(&h);
    delete parcel;

    Select({0, 1, 2});
    parcel = form->MakeAttachmentParcel();
    ASSERT_NE(parcel, nullptr);
    EXPECT_EQ(parcel->GetItemCount(), 2);
    delete parcel;
}

// Files dropped on the line of an attachment whose upload broke off finish
// that attachment (its name and index, resuming); dropped anywhere else on
// the envelope, even on a complete attachment, they become new attachments.
TEST_F(AttachmentDragTest, FilesDroppedOnAnIncompleteAttachmentResumeItsUpload) {
    ASSERT_NO_FATAL_FAILURE(OpenWithFiles(2, 1));
    struct Upload {
        std::string name;
        int16_t index;
        int resume;
    };
    static std::vector<Upload> uploads;
    uploads.clear();
    auto saved = TransferHooks().uploadFilesFromParcel;
    TransferHooks().uploadFilesFromParcel = [](CQVConnObject*, CParcel*, int16_t target, const unsigned char* name,
                                               int16_t index, int resume) {
        EXPECT_EQ(target, 33);
        uploads.push_back({name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : "(none)", index,
                           resume});
        return 0;
    };
    class FilesParcel : public CParcel {
    public:
        int GetData(int32_t item, TQHandle handle, int32_t type) override {
            if (item != 0) return kParcelNoSuchItem;
            return type == dtCFile && !handle ? 0 : kParcelNoSuchKind;
        }
    } files;
    CEnvelope* form = message->GetForm();
    auto dropAt = [&](int16_t field, int16_t line) {
        RECT r{};
        ASSERT_TRUE(form->GetFieldBounds(field, line, &r)) << field << " " << line;
        const TQPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        form->DragAction(kDragEnter, kDragCopy, at, &files);
        form->DragAction(kDragDrop, kDragCopy, at, &files);
        RunPostedCommands();
    };
    dropAt(kEnvAttachments, 1);
    dropAt(kEnvAttachments, 0);
    dropAt(kEnvSubject, 0);
    TransferHooks().uploadFilesFromParcel = saved;
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].name, "file2.txt");
    EXPECT_EQ(uploads[0].index, 1);
    EXPECT_EQ(uploads[0].resume, 1);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(uploads[i].name, "(none)") << i;
        EXPECT_EQ(uploads[i].index, -1) << i;
        EXPECT_EQ(uploads[i].resume, 0) << i;
    }
}

// Attachments that are not files: View File asks for an attached message by
// request 68 with the attachment's reference (the window it opens in is
// checked in the real program); a line of
// an attached object offers View File but not Save Attachment, and saving it
// fetches nothing.
TEST_F(AttachmentLinesTest, ViewFileAsksForAnAttachedMessageByItsReference) {
    std::vector<uint8_t> file = peer::AttachmentRecord(0, "notes.txt", false, 12, 0x54455854u, 0);
    std::vector<uint8_t> note = peer::AttachmentRecord(1, "Budget figures", false, 1, 0, 0);
    note[8] = 4;  // a message
    PutBe(&file, 0, 33, 2);
    PutBe(&note, 0, 33, 2);
    // The open of the attached message: reply 7 of a message (type 4, object
    // 34) with no body, then its end of data.
    std::vector<uint8_t> opened(36);
    opened[2] = 4;
    PutBe(&opened, 4, 34, 2);
    std::string rest = "send 136 " + HexOf(file) + "\nsend 136 " + HexOf(note) + "\n" + ObjDataLine(33, 24, {}) +
                       "take 68\nsend 135 " + HexOf(opened) + "\n" + ObjDataLine(34, 24, {}) + "logoff\n";
    Open(5910, 0, rest);
    ASSERT_TRUE(Drive([&] { return Lines().size() == 2; })) << peer.TranscriptText();

    // The attached message's line alone: View File, but no Save Attachment.
    struct Enabled : CMenuBar {
        bool EnableCmd(int32_t command) override {
            on.push_back(command);
            return true;
        }
        std::vector<int32_t> on;
    } menus;
    CMenuBar* real = gMenuBar;
    gMenuBar = &menus;
    Select({1});
    message->GetForm()->EnableSaveAttachemtInMenu();
    gMenuBar = real;
    EXPECT_EQ(menus.on, std::vector<int32_t>{339});

    // Viewing the file and the message: the file is viewed and ends the
    // walk, as only the first viewable line opens.
    Select({0, 1});
    Fetches().clear();
    EXPECT_EQ(message->DoCommand(339), 1);
    ASSERT_EQ(Fetches().size(), 1u);
    EXPECT_EQ(Fetches()[0].index, 0);
    // The message's line: asked for by its reference {1000 message 33, 1001
    // -1, 1009 index 1}, and nothing is downloaded.
    Select({1});
    Fetches().clear();
    EXPECT_EQ(message->DoCommand(339), 1);
    EXPECT_TRUE(Fetches().empty());
    ASSERT_TRUE(Drive([&] { return !Taken(68).empty(); })) << peer.TranscriptText();
    EXPECT_EQ(Taken(68)[0].substr(0, 56), "0018000103e80004000700210" "3e900040007ffff03f1000400070001");
    // Saving the message's line alone fetches nothing and asks for nothing.
    Select({1});
    Fetches().clear();
    EXPECT_EQ(message->DoCommand(161), 1);
    EXPECT_TRUE(Fetches().empty());
    EXPECT_EQ(Taken(68).size(), 1u);
}

// Pictures the text no longer holds lose their embedded attachments when the
// body flushes: in a draft whose second picture was deleted, only that
// attachment goes (request 11 for part 7, index 1) once the deletion can no
// longer be undone; a received message's flush deletes nothing.
TEST_F(BodyPicturesTest, AFlushLetsThePictureTheTextLostGoAndNoOther) {
    struct Case {
        const char* what;
        uint32_t flags;
        int reason;  // of the flush: 0 the window closes, 3 the quiet time passed
        // What the server takes after the pictures: the deletion of the
        // picture's place in the text (11), for a draft the style streams
        // (10) and the attachment's deletion.
        std::string requests;
        std::vector<std::string> deleted;  // request 11 for part 7: object, part, index
    };
    const Case cases[] = {
        {"a draft closing", 0x20, 0, "take 11\ntake 10 count=2\ntake 11\n", {"002100070001"}},
        {"a draft after a pause: the deletion can still be undone", 0x20, 3, "take 11\ntake 10 count=2\n", {}},
        {"a received message closing", 0, 0, "take 11\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string rest = MessageData(body_);
        for (int i = 0; i < kPictures; ++i)
            rest += ServeFetch(static_cast<int16_t>(40 + i), peer::PicturePng(i)) + "take 12\n";
        Open(5910, c.flags, rest + c.requests + "logoff\n");
        ASSERT_TRUE(Drive([&] { return Taken(12).size() == kPictures; })) << peer.TranscriptText();
        CBody* body = message->GetBody();
        CDocEditPane* pane = body->GetPane();
        // The second picture's place in the text.
        int32_t from = -1, to = -1;
        for (int32_t at = 0; at < pane->HowMuchData() && from < 0; ++at) {
            int32_t start = 0, end = 0;
            auto* picture = dynamic_cast<CBodyPicture*>(pane->ObjectFromOffset(at, &start, &end));
            if (picture && picture->GetImage() && picture->GetImage()->AttachName().value_or("") == peer::PictureName(1))
                from = start, to = end;
        }
        ASSERT_GE(from, 0);
        pane->SetEditable(1);
        pane->SetSelection(from, to);
        pane->Clear();
        body->FlushToServerEar(c.reason);
        Drive([&] { return Taken(11).size() == 1 + c.deleted.size(); }, 3000);
        Drive([] { return false; }, 300);
        std::vector<std::string> deleted;
        for (const std::string& r : Taken(11))
            if (r.substr(4, 4) == "0007") deleted.push_back(r.substr(0, 12));
        EXPECT_EQ(deleted, c.deleted) << peer.TranscriptText();
        EXPECT_EQ(message->GetAttachments().size(), static_cast<size_t>(kPictures) - c.deleted.size());
        TearDown();
        SetUp();
    }
}

// The editor's saved defaults go to the user's preference object on the
// server: opened for the update (request 63 for object 6 with the flag 0x08
// in the client's byte order), and once its data are in, every value as
// field data {object, field, line}.
TEST_F(MessagePeerTest, TheBodysSavedDefaultsGoToTheServersPreferenceObjectValueByValue) {
    std::vector<uint8_t> opened(44);
    opened[10] = 23;
    PutBe(&opened, 12, 60, 2);
    PutBe(&opened, 42, 1252, 2);
    Open(5910, 0, ObjDataLine(33, 24, {}) + "take 63\nsend 191 " + HexOf(opened) + "\n" + ObjDataLine(60, 24, {}) +
                      "take 9 count=2\nlogoff\n");
    CPrefsGroup* group = message->GetBody()->CreatePrefObj();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->SetLong(2090, 0, 150));
    ASSERT_TRUE(group->SetLong(2001, 3, 14));
    group->SaveAndDispose();
    ASSERT_TRUE(Drive([&] { return Taken(9).size() == 2; })) << peer.TranscriptText();
    const std::vector<std::string> open = Taken(63);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].substr(0, 16), "0006000000000800");
    std::vector<std::string> fields;
    for (const std::string& r : Taken(9)) fields.push_back(r.substr(0, 12));
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(fields, (std::vector<std::string>{"003c07d10003", "003c082a0000"}));
}

// Links in a message's text belong to the message: a "#name" link stays in
// the message (its path records the place; nothing is opened outside), and
// the editor reads addresses against the message's own.
TEST_F(MessagePeerTest, TheBodysLinksAreReadAgainstTheMessage) {
    Open(5910, 0, ObjDataLine(33, 24, {}) + "logoff\n");
    message->SetFullPath("zov://example/Mailbox/Release plan", 0);
    CBody* body = message->GetBody();
    auto take = [](char* copy) {
        std::string s = copy ? copy : "(none)";
        delete[] copy;
        return s;
    };
    EXPECT_EQ(take(body->MakeURLAbsolute(nullptr)), message->GetURL());
    EXPECT_EQ(take(body->MakeURLRelative((message->GetURL() + "#later").c_str())), "#later");
    EXPECT_EQ(body->GetDocumentURL(), message->GetURL());
    EXPECT_EQ(body->GetEditPane()->GetHost()->GetDocumentURL(), message->GetURL());
    body->OpenURL("#later", nullptr, 0);
    EXPECT_EQ(message->GetFullPath(), "zov://example/Mailbox/Release plan#later");
}

// Add to Bookmarks and Add to Address Book on the body's selection: the
// selected link becomes a bookmark (a server link one of the server's kind),
// the selected mail address an address book entry, each created with the
// window flags the server's version takes.
class BodyLinksTest : public MessagePeerTest {
protected:
    static constexpr const char* kText = "See http://quenvar.example/plans/q3.html, ZOV://quenvar.example/Bookmarks/Team "
                                         "or write to ann.lee@example.com\r";

    // The new bookmarks and entries wait for create replies the script never
    // sends: they go with the test.
    void TearDown() override {
        std::vector<CQVServObject*> waiting;
        if (conn)
            conn->EnumCQVServObjects([&](CQVServObject* obj) {
                if (dynamic_cast<CQVCreateURL*>(obj) || dynamic_cast<CAddToAddressBook*>(obj)) waiting.push_back(obj);
                return 0;
            });
        for (CQVServObject* obj : waiting) delete obj;
        MessagePeerTest::TearDown();
    }
    // Opens the message with the text on a server of that version; the peer
    // takes `creates` object creations.
    void OpenWithLinks(int version, int creates) {
        const std::string text = kText;
        Open(version, 0, ObjDataLine(33, 6, {text.begin(), text.end()}) + ObjDataLine(33, 24, {}) + "take 13 count=" +
                             std::to_string(creates) + "\nlogoff\n");
        ASSERT_TRUE(Drive([&] { return message->GetBody()->GetPane()->HowMuchData() >= int32_t(text.size()); }));
    }
    // Runs the command as the pane gets it, with the caret inside `word`.
    void RunOn(const std::string& word, long command) {
        const auto at = static_cast<int32_t>(std::string(kText).find(word));
        ASSERT_GE(at, 0);
        CDocEditPane* pane = message->GetBody()->GetPane();
        pane->SetSelection(at + 3, at + 3);
        EXPECT_EQ(pane->DoCommand(command), 1) << command;
    }
    // The create record's name, sub id, form and window flags (Taken(13) hex).
    struct Created {
        std::string name;
        int subID, form, flag1, flag2;
    };
    static Created Decode(const std::string& hex) {
        std::vector<uint8_t> b;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        auto be = [&](size_t at) { return int(int16_t(uint16_t(b.at(at) << 8 | b.at(at + 1)))); };
        return {std::string(b.begin() + 3, b.begin() + 3 + b.at(2)), be(28), be(30), be(46), be(48)};
    }
};

TEST_F(BodyLinksTest, ANewServerGetsBookmarksOfTheLinksKindAndAnEntryWithTheEntryForm) {
    OpenWithLinks(5910, 3);
    RunOn("http://", 276);
    RunOn("ZOV://", 276);
    RunOn("ann.lee@", 275);
    ASSERT_TRUE(Drive([&] { return Taken(13).size() == 3; })) << peer.TranscriptText();
    const struct {
        std::string name;
        int subID, form, flag1, flag2;
    } want[] = {{"q3.html", 69, 69, 1, 16}, {"Team", 69, 70, 1, 16}, {"", 105, 23023, 1, 7}};
    for (size_t i = 0; i < 3; ++i) {
        const Created got = Decode(Taken(13)[i]);
        EXPECT_EQ(got.name, want[i].name) << i;
        EXPECT_EQ(got.subID, want[i].subID) << i;
        EXPECT_EQ(got.form, want[i].form) << i;
        EXPECT_EQ(got.flag1, want[i].flag1) << i;
        EXPECT_EQ(got.flag2, want[i].flag2) << i;
    }
    // The command is remembered only while the selection is offered.
    EXPECT_EQ(message->GetBody()->URLCommand(), 0);
}

TEST_F(BodyLinksTest, AnOldServerGetsTheOlderWindowFlags) {
    OpenWithLinks(5340, 2);
    RunOn("http://", 276);
    RunOn("ann.lee@", 275);
    ASSERT_TRUE(Drive([&] { return Taken(13).size() == 2; })) << peer.TranscriptText();
    const Created bookmark = Decode(Taken(13)[0]), entry = Decode(Taken(13)[1]);
    EXPECT_EQ(bookmark.form, 69);
    EXPECT_EQ(bookmark.flag1, 0);
    EXPECT_EQ(bookmark.flag2, 255);
    EXPECT_EQ(entry.form, 23023);
    EXPECT_EQ(entry.flag1, 0);
    EXPECT_EQ(entry.flag2, -1);
}

// A picture copied from an object open on the same connection is copied by
// the server (request 16) on servers after 5609; otherwise it is refused and
// the picture is uploaded as usual.
TEST_F(MessagePeerTest, APictureFromAnOpenObjectOfTheSameConnectionIsCopiedByTheServer) {
    Open(5610, 0x20, "take 16\nlogoff\n");
    CBody* body = message->GetBody();
    const uint32_t own = body->MyConnectPtr();
    EXPECT_EQ(own, conn->GetLinkID());
    EXPECT_NE(own, 0u);
    EXPECT_EQ(body->CopyAttachmentFromSource(34, 0, own, 2), -1) << "object 34 is not open";
    EXPECT_EQ(body->CopyAttachmentFromSource(33, 0, own + 1, 2), -1) << "another connection";
    EXPECT_EQ(body->CopyAttachmentFromSource(33, 0, own, 2), 0);
    ASSERT_TRUE(Drive([&] { return Taken(16).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(16)[0], "0021ffff0021ffff000000000000" "0007" "00000000" "0002" "ffff");
}

// The print layout's choice for messages (4509) decides whether a message's
// text prints below its envelope.
TEST_F(MessagePeerTest, TheBodyPrintsWithTheEnvelopeOnlyWhenThePrintLayoutSaysSo) {
    if (qvtest::CommandOutput("command -v pdftotext").empty()) GTEST_SKIP() << "poppler-utils are not installed";
    const std::string text = "Quarterly figures follow\r";
    Open(5910, 0, ObjDataLine(33, 6, {text.begin(), text.end()}) + ObjDataLine(33, 24, {}) + "logoff\n");
    ASSERT_TRUE(Drive([&] { return message->GetBody()->GetPane()->HowMuchData() >= int32_t(text.size()); }));
    ASSERT_EQ(message->GetForm()->GetPrintType(), 6);
    const std::unique_ptr<CDocTextMeasurer> gdi = NewGdiTextMeasurer();
    CDocTextMeasurer* const oldMeasurer = gpDocTextMeasurer;
    gpDocTextMeasurer = gdi.get();
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    ASSERT_NE(prefs, nullptr);
    auto printed = [&](const std::string& name) {
        const std::string pdf = qvtest::AnswerPrintWithPdf(name);
        (new CPrint)->PrintAView(message->GetDirectedWind(), 0, 1);
        QvClearPrintAnswer();
        return qvtest::CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null");
    };
    ASSERT_TRUE(prefs->SetLong(4509, 0, 0));
    const std::string without = printed("envelope-only.pdf");
    ASSERT_TRUE(prefs->SetLong(4509, 0, 1));
    const std::string with = printed("envelope-and-body.pdf");
    gpDocTextMeasurer = oldMeasurer;
    EXPECT_EQ(without.find("Quarterly figures"), std::string::npos) << without;
    EXPECT_NE(with.find("Quarterly figures"), std::string::npos) << with;
    EXPECT_EQ(with.find("Quarterly figures", with.find("Quarterly figures") + 1), std::string::npos) << with;
}

TEST_F(MessagePeerTest, AServerOf5609CopiesNoAttachment) {
    Open(5609, 0x20, "logoff\n");
    CBody* body = message->GetBody();
    EXPECT_EQ(body->CopyAttachmentFromSource(33, 0, body->MyConnectPtr(), 2), -1);
}

// Save Attachment in the body saves the picture at the start of the
// selection (by its attachment's name); with text there it saves nothing,
// and the command is the body's either way.
TEST_F(BodyPicturesTest, SaveAttachmentInTheBodySavesThePictureAtTheSelection) {
    static std::vector<int16_t> saved;
    saved.clear();
    auto record = [](const tMLItem& item, CQVConnObject*, int32_t options, int*, int*, int* result, CDirectedView*,
                     uint16_t) {
        if (options == 0) saved.push_back(item.fIndex);
        *result = 0;
        return 3;
    };
    const auto savedHook = TransferHooks().downloadOrView;
    TransferHooks().downloadOrView = record;
    std::string rest = MessageData(body_);
    for (int i = 0; i < kPictures; ++i)
        rest += ServeFetch(static_cast<int16_t>(40 + i), peer::PicturePng(i)) + "take 12\n";
    Open(5910, 0, rest + "logoff\n");
    ASSERT_TRUE(Drive([&] { return Taken(12).size() == kPictures; })) << peer.TranscriptText();
    CBody* body = message->GetBody();
    CDocEditPane* pane = body->GetPane();
    int32_t third = -1;
    for (int32_t at = 0; at < pane->HowMuchData() && third < 0; ++at) {
        int32_t start = 0, end = 0;
        auto* picture = dynamic_cast<CBodyPicture*>(pane->ObjectFromOffset(at, &start, &end));
        if (picture && picture->GetImage() && picture->GetImage()->AttachName().value_or("") == peer::PictureName(2))
            third = start;
    }
    ASSERT_GE(third, 0);
    pane->SetSelection(third, third + 1);
    EXPECT_EQ(body->DoCommand(161), 1);
    pane->SetSelection(0, 3);
    EXPECT_EQ(body->DoCommand(161), 1);
    TransferHooks().downloadOrView = savedHook;
    EXPECT_EQ(saved, std::vector<int16_t>{2});
}

// A name typed in the To line and not yet looked up when the user sends or
// closes: the line is looked up first (request 30; a close asks for a unique
// match only, mode 15, so that no list opens) and the user is asked as the
// answer says. Each case opens a new message whose server answers the
// look-up with the match class given.
struct NameCheckCase {
    const char* label;
    bool closing;
    int matchClass;
    int answer;  // the button pressed on the question; 0 when none comes
    const char* question;  // the question's title and text, "" for none
    bool goesOn;
    bool validated;  // the line holds the directory's name, validated
};

class NameCheckTest : public DocumentCommandsTest, public testing::WithParamInterface<NameCheckCase> {
protected:
    // Types "bo" into the To line of a new message, leaving its editor open
    // with the change.
    CBox* TypeName(const NameCheckCase& c) {
        const std::string sent = c.closing || !c.goesOn ? "" : "take 11\ntake 26\n";
        Open(5910, 0x20, "take 30\n" + LookUpReply(-1, 5, c.matchClass, c.matchClass ? "Bo Chen" : "") + sent +
                             "logoff\n");
        CEnvelope* form = message->GetForm();
        CBox* line = form->NameLine(kEnvTo, 0);
        form->SelectField(line);
        EXPECT_NE(form->GetEditor(), nullptr);
        if (!form->GetEditor()) return line;
        unsigned char typed[] = "bo";
        form->GetEditor()->SetData(typed, 2);
        form->GetEditor()->SetDirty();
        return line;
    }
};

TEST_P(NameCheckTest, TheNameBeingTypedIsLookedUpAndTheUserDecides) {
    const NameCheckCase& c = GetParam();
    CBox* line = TypeName(c);
    CEnvelope* form = message->GetForm();
    ASSERT_FALSE(message->AreNamesValidated());
    if (c.answer) TQScriptDialogAnswers({{c.answer}});
    bool wentOn = false;
    if (c.closing) {
        wentOn = message->CanClose() == 1;
    } else {
        message->DoCommand(152);
        wentOn = !message->IsEditable();
    }
    EXPECT_EQ(wentOn, c.goesOn);
    std::vector<std::string> asked = DialogTexts();
    EXPECT_EQ(asked, std::string(c.question).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.question});
    ASSERT_TRUE(Drive([&] { return Taken(30).size() == 1; })) << peer.TranscriptText();
    // Object 33, To (kind 4), position 0, look up, the mode, "bo".
    EXPECT_EQ(Taken(30)[0].substr(0, 26), std::string("00210004000000") + (c.closing ? "0f" : "0e") + "000002626f");
    EXPECT_EQ(CEnvelope::IsValidated(form->NameLine(kEnvTo, 0)), c.validated);
    if (c.validated) EXPECT_EQ(form->LineText(kEnvTo, 0), "Bo Chen");
    if (c.goesOn && !c.closing) {
        EXPECT_TRUE(Drive([&] { return Taken(26).size() == 1; })) << peer.TranscriptText();
        if (!c.validated) EXPECT_EQ(form->LineText(kEnvTo, 0), "") << "the name that matched nobody is dropped";
    }
    if (!c.goesOn) {
        // The line is selected again, with its editor open.
        EXPECT_EQ(form->GetFocus(), line);
        EXPECT_NE(form->GetEditor(), nullptr);
    }
    EXPECT_EQ(message->GetIdleDelete(), false) << "the check alone never disposes of the message";
    // The message goes before the connection, with no editor left to be
    // looked up again on the way.
    form->ChuckEdit();
    delete message;
    message = nullptr;
}

// While the directory list opened for the To line waits for the user's pick,
// clicks on the envelope change nothing: the To line keeps its editor and the
// Cc line opens none. Once a name was picked and the list's window closed,
// a click on Cc edits it.
TEST_F(DirListPickTest, TheEnvelopeIgnoresClicksWhileItsDirectoryListIsOpen) {
    OpenList(1, "take 34\nlogoff\n");
    RECT r{};
    ASSERT_TRUE(form->GetFieldBounds(kEnvCc, 0, &r));
    const TQPoint cc{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    CBox* ccLine = form->NameLine(kEnvCc, 0);
    ASSERT_NE(ccLine, nullptr);
    ASSERT_EQ(form->GetFocus(), typed);
    // Were the click taken, leaving the line would not look the name up
    // again (this script answers no second look-up).
    form->SetDirtyFlag(0);
    gEvent.rightButton = false;
    form->Click(cc);
    EXPECT_EQ(form->GetFocus(), typed);
    EXPECT_NE(form->GetEditor(), nullptr);

    list->GetTable()->SetCurrentItem(0, 1, 1, 1);
    list->DoCommand(folders::kCmdDirListSelect);
    ASSERT_TRUE(Drive([&] {
        RunPostedCommands();
        auto* open = dynamic_cast<folders::CDirList*>(conn->ObjIDToCQVServObject(kList));
        return Taken(34).size() == 1 && (!open || !open->GetTable());
    })) << peer.TranscriptText();
    EXPECT_EQ(form->LineText(kEnvTo, 0), "Bo Chen");
    form->Click(cc);
    EXPECT_EQ(form->GetFocus(), ccLine);
    EXPECT_NE(form->GetEditor(), nullptr);
    form->ChuckEdit();
    // (As above: the message goes before the connection.)
    delete message;
    message = nullptr;
}

// Leaving the line whose name waits for the pick in the open directory list
// looks nothing up again and opens no second list: Tab brings the list to the
// front and moves on, the line keeps what was typed, and a send waits for the
// pick. The pick then fills the line the focus is on.
// Directory... with a message in front: from the subject, the To line is
// completed as Enter completes it with a blank, which asks the directory for
// every name (request 30 for the message's To, position 0, " "); the list opens
// for the line, whose editor is left empty, and the name picked fills it.
TEST_F(DirListPickTest, DirectoryFromTheSubjectOpensTheListForTheToLine) {
    Open(5910, 0x20,
         "take 30\n" + LookUpReply(kList, 1, 2, "Bo Chen") + DirNameLine(kList, 1, 5, "Bob Dale") +
             ObjDataLine(kList, 24, {}) + "take 34\nlogoff\n");
    form = message->GetForm();
    form->SelectField(kEnvSubject);
    CCommandHandler* grunt = gGrunt;
    gGrunt = form;
    DoTheCommand(162);
    gGrunt = grunt;
    ASSERT_TRUE(Drive([&] {
        list = dynamic_cast<folders::CDirList*>(conn->ObjIDToCQVServObject(kList));
        return list && list->GetTable() && list->GetTable()->GetRows() == 2;
    })) << peer.TranscriptText();
    ASSERT_EQ(Taken(30).size(), 1u);
    EXPECT_EQ(Taken(30)[0].substr(0, 28), "002100040000000e0000" "0120") << peer.TranscriptText();
    EXPECT_EQ(list->GetRequester(), message);
    EXPECT_EQ(form->GetFocus(), form->NameLine(kEnvTo, 0));
    ASSERT_NE(form->GetEditor(), nullptr);
    EXPECT_EQ(form->GetEditor()->HowMuchData(), 0);

    ASSERT_NO_FATAL_FAILURE(PickIntoToAndClose(1, "Bob Dale"));
}

TEST_F(DirListPickTest, LeavingTheWaitingLineBringsTheListForwardInsteadOfAnotherLookUp) {
    OpenList(1, "take 34\nlogoff\n");
    ASSERT_EQ(form->GetFocus(), typed);
    ASSERT_NE(form->GetEditor(), nullptr);
    CWind* listWind = list->GetDirectedWind();
    CWind* mine = form->GetWind();
    ASSERT_TRUE(listWind && mine && hWndMDIClient);
    // The windows are children of the program's frame: the one in front is
    // the frame's active child. The message's own comes in front first.
    auto active = [] { return reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)); };
    SendMessageA(hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(mine->GetWindHnd()), 0);
    ASSERT_EQ(active(), mine->GetWindHnd());
    gEvent.shift = false;
    form->GetEditor()->DoKeyDown(9, 9);
    // The frame takes what was posted to it.
    EXPECT_TRUE(Drive(
        [&] {
            MSG m;
            while (PeekMessageA(&m, hWndMDIClient, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            return active() == listWind->GetWindHnd();
        },
        2000))
        << "the list did not come to the front";
    Drive([] { return false; }, 300);
    EXPECT_EQ(Taken(30).size(), 1u) << peer.TranscriptText();
    EXPECT_EQ(conn->ObjIDToCQVServObject(kList), list) << "the same list stays open";
    EXPECT_EQ(form->LineText(kEnvTo, 0), "bo");
    EXPECT_FALSE(CEnvelope::IsValidated(form->NameLine(kEnvTo, 0)));
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(form->GetFocus(), &field, &line);
    EXPECT_EQ(field, kEnvCc);

    // Back on the line, a send waits for the pick, and asks nothing more.
    form->SelectField(typed);
    ASSERT_NE(form->GetEditor(), nullptr);
    EXPECT_FALSE(form->ValidateNamesForSending());
    EXPECT_EQ(Taken(30).size(), 1u) << peer.TranscriptText();

    ASSERT_NO_FATAL_FAILURE(PickIntoToAndClose(0, "Bo Chen"));
}

// A name line emptied in the editor stays (the field's one line, or its last,
// is the line to type into), and the server deletes the name that was there
// (request 30, operation 2). The message's changed mark, set when a name was
// looked up, goes once no name is left, and stays while a recipient remains.
TEST_F(MessagePeerTest, AnEmptiedNameLineStaysAndTheChangedMarkGoesWithTheLastName) {
    Open(5910, 0x20,
         "take 30\n" + LookUpReply(-1, 5, 1, "Bo Chen") + "take 30\n" + LookUpReply(-1, 1, 1, "Ann Lee") +
             "take 30\ntake 30\n");
    CEnvelope* form = message->GetForm();
    auto complete = [&](int16_t field, const std::string& text) {
        CBox* box = form->NameLine(field, 0);
        form->SetText(box, text.data(), static_cast<int32_t>(text.size()));
        form->SetDirtyFlag(1);
        return form->Validate(box);
    };
    ASSERT_NE(complete(kEnvTo, "bo"), 0);
    ASSERT_NE(complete(kEnvCc, "ann"), 0);
    ASSERT_EQ(form->LineText(kEnvCc, 0), "Ann Lee");
    ASSERT_TRUE(message->IsChangedLocally());

    // Cc emptied: its line stays, unvalidated; To still has Bo Chen.
    EXPECT_NE(complete(kEnvCc, ""), 0);
    EXPECT_EQ(form->CountLines(kEnvCc), 1);
    EXPECT_FALSE(CEnvelope::IsValidated(form->NameLine(kEnvCc, 0)));
    EXPECT_TRUE(message->IsChangedLocally());
    // To emptied: nothing is left to send to.
    EXPECT_NE(complete(kEnvTo, ""), 0);
    EXPECT_EQ(form->CountLines(kEnvTo), 1);
    EXPECT_FALSE(message->IsChangedLocally());
    EXPECT_EQ(form->GetLastValidation(), 0);
    ASSERT_TRUE(Drive([&] { return Taken(30).size() == 4; })) << peer.TranscriptText();
    // Object 33, Cc (kind 5) then To (kind 4), position 0, delete, no name.
    EXPECT_EQ(Taken(30)[2].substr(0, 22), "0021" "0005" "0000" "02" "00" "0000" "00");
    EXPECT_EQ(Taken(30)[3].substr(0, 22), "0021" "0004" "0000" "02" "00" "0000" "00");
}

const char kNoMatchToSend[] =
    "Send | No matching name was found for your last entry. Do you still wish to send the message?";
const char kMatchToSend[] =
    "Send | A match was found for 'Bo Chen' and will be added as a recipient. Do you still wish to send message?";
const char kUnresolvedOnClose[] =
    "Close | The last name you typed could not be matched to a single name in the directory and will not be added "
    "to the recipient list. Do you want to close the window anyway?";

INSTANTIATE_TEST_SUITE_P(
    SendOrClose, NameCheckTest,
    testing::Values(NameCheckCase{"CloseWithOneMatch", true, 1, 0, "", true, true},
                    NameCheckCase{"CloseWithNoMatchAnyway", true, 0, 1001, kUnresolvedOnClose, true, false},
                    NameCheckCase{"CloseWithNoMatchLeftOpen", true, 0, 1002, kUnresolvedOnClose, false, false},
                    NameCheckCase{"CloseWithSeveralMatchesStays", true, 2, 0, "", false, false},
                    NameCheckCase{"SendWithOneMatch", false, 1, 1001, kMatchToSend, true, true},
                    NameCheckCase{"SendWithOneMatchCancelled", false, 1, 1002, kMatchToSend, false, true},
                    NameCheckCase{"SendWithNoMatchDropsTheName", false, 0, 1001, kNoMatchToSend, true, false},
                    NameCheckCase{"SendWithNoMatchCancelled", false, 0, 1002, kNoMatchToSend, false, false}),
    [](const testing::TestParamInfo<NameCheckCase>& info) { return std::string(info.param.label); });

// Files attached once the new message's window is filled get their lines
// below the part of the header the split leaves visible: the header scrolls
// so that the newest line shows. The lines the server sent while the window
// filled move nothing.
TEST_F(AttachmentLinesTest, AFileAttachedAfterTheWindowFilledScrollsItsLineIntoSight) {
    std::string rest;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> a = peer::AttachmentRecord(i, "file" + std::to_string(i) + ".txt", false, 4, 0x54455854u, 0);
        PutBe(&a, 0, 33, 2);
        rest += "send 136 " + HexOf(a) + "\n";
    }
    // The new message sends its status record (it came with nothing), then
    // the subject.
    Open(5910, 0x20, ObjDataLine(33, 24, {}) + "take 9 count=2\n" + rest + "logoff\n", 0x40);
    CEnvelope* form = message->GetForm();
    ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
    const RECT before = form->GetPaneRect();
    // A subject typed releases the server's four attachment records.
    form->SetText(kEnvSubject, "x", 1);
    form->SetDirtyFlag(1);
    form->Validate(form->GetBoxPtr(kEnvSubject));
    ASSERT_TRUE(Drive([&] { return Lines().size() == 4; })) << peer.TranscriptText();
    const RECT pane = form->GetPaneRect();
    // The lines stack in the field; the last one is at its bottom.
    const RECT field = form->GetGroupPtr(kEnvAttachments)->GetBounds();
    const long lineHeight = (field.bottom - field.top) / 4;
    ASSERT_GT(lineHeight, 0);
    EXPECT_GT(pane.top, before.top) << "the header scrolled";
    EXPECT_GE(field.bottom - lineHeight, pane.top);
    EXPECT_LE(field.bottom, pane.bottom) << "the last line shows";
}

// A message whose open record names no form shows the program's message form
// (141); a name picked for a kind the envelope does not know (negative) goes
// to the server as kind 0; Approve (175) turns the approval buttons: box 37
// is protected while the approved bit (0x2) is clear and box 38 while it is
// set, and each Approve flips the bit.
TEST_F(MessagePeerTest, TheMessageFormNameKindsAndApprovalButtonsAreAsTheServerNeedsThem) {
    Open(5910, 0x80, ObjDataLine(33, 24, {}) + "take 34\nlogoff\n");
    ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
    EXPECT_EQ(message->GetFormID(), 141);
    tMLItem picked;
    picked.Init();
    picked.fContainerID = 7;
    picked.fIndex = 3;
    ASSERT_EQ(SendNamePick(message, picked, -5, 2), 0);
    ASSERT_TRUE(Drive([&] { return Taken(34).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(34)[0].substr(0, 16), "0007000300000002");
    // The test's form has no approval buttons: two boxes join it, set as
    // the envelope sets them when it is filled.
    CEnvelope* form = message->GetForm();
    for (int16_t id : {37, 38}) {
        auto* button = new CBox;
        const RECT r{6, int16_t(420 + 45 * (id - 37)), 22, int16_t(460 + 45 * (id - 37))};
        button->IBox(0, id, &r);
        form->GetPaneBox()->InsertChild(button, -1, 0);
    }
    CBox* approve = form->GetBoxPtr(37);
    CBox* disapprove = form->GetBoxPtr(38);
    ASSERT_NE(approve, nullptr);
    ASSERT_NE(disapprove, nullptr);
    form->SetApproveButtons(true);
    auto isProtected = [](CBox* b) { return (b->GetAttrs() & kBoxProtected) != 0; };
    struct Step {
        bool approveProtected, disapproveProtected;
    };
    // Not approved, approved, not approved again.
    const Step steps[] = {{true, false}, {false, true}, {true, false}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) EXPECT_EQ(message->DoCommand(175), 1);
        EXPECT_EQ(isProtected(approve), steps[i].approveProtected);
        EXPECT_EQ(isProtected(disapprove), steps[i].disapproveProtected);
    }
}

// ---------------------------------------------------------------------------
// Every command the message, envelope and body of a window offer: each has a
// handler that takes it, and each has a way in for the user (an item of the
// program's menu bar, of the window's right-click menus or of its toolbar).

// Records what the handlers enable, as the menus update.
class RecordingMenuBar : public CMenuBar {
public:
    explicit RecordingMenuBar(CMenuBar* real) : real_(real) {}
    bool EnableCmd(int32_t command) override {
        enabled.insert(command);
        return true;
    }
    bool DisableCmd(int32_t) override { return true; }
    bool IsEnabled(int32_t command) override { return enabled.count(command) != 0; }
    void EnablePeers(int32_t, int) override {}
    bool CheckCmd(int32_t) override { return true; }
    bool UnCheckCmd(int32_t) override { return true; }
    void SetMenuLabel(int32_t, ConstStringPtr) override {}
    void GetMenuLabel(int32_t command, StringPtr label, int16_t max) override {
        if (real_) real_->GetMenuLabel(command, label, max);
    }
    void TurnOffAll() override { enabled.clear(); }
    std::set<int32_t> enabled;

private:
    CMenuBar* real_;
};

// The commands enabled while `update` runs.
std::set<int32_t> Recorded(const std::function<void()>& update) {
    CMenuBar* real = gMenuBar;
    RecordingMenuBar bar(real);
    gMenuBar = &bar;
    update();
    gMenuBar = real;
    bar.enabled.erase(0);
    return bar.enabled;
}

// The commands of a handler's right-click menu.
std::set<int32_t> PopupCommands(CCommandHandler* handler) {
    std::set<int32_t> out;
    for (long id : msgwinfixtures::PopupMenuCommands(handler))
        if (id != 0) out.insert(static_cast<int32_t>(id));
    return out;
}

// Every box of a message box is answered with its last button, every dialog
// closed unanswered: nothing a command asks goes ahead.
int AnswerCancel(HWND, const char*, const char*, UINT type) {
    switch (type & 0xF) {
        case MB_OK: return IDOK;
        case MB_YESNO: return IDNO;
        default: return IDCANCEL;
    }
}

class CommandWalkTest : public MessagePeerTest {
protected:
    void Walk() {
        ASSERT_NE(gMenuBar, nullptr);
        // The program's menu bar holds the items its resources describe.
        Str255 label = {0};
        gMenuBar->GetMenuLabel(kCmdSend, label, 255);
        ASSERT_GT(label[0], 0) << "the program's menu bar";
        QvSetMessageBoxPresenter(AnswerCancel);
        TQSetDialogHandler([](QvModalRun&, void*) {}, nullptr);
        CEnvelope* form = message->GetForm();
        CBodyPane* body = message->GetBody()->GetPane();
        std::set<int32_t> popups = PopupCommands(form);
        for (int32_t c : PopupCommands(body)) popups.insert(c);
        // The handlers of the window, each on its own: what it enables as the
        // menus update, and whether it takes a command.
        struct Handler {
            std::string name;
            std::function<void()> update;
            std::function<long(long)> run;
        };
        auto alone = [](CCommandHandler* h, const std::function<long()>& what) {
            CCommandHandler* boss = h->GetBoss();
            h->ICommandHandler(nullptr);
            const long r = what();
            h->ICommandHandler(boss);
            return r;
        };
        const std::vector<Handler> handlers = {
            {"message", [&] { message->UpdateMenus(); }, [&](long c) { return message->DoCommand(c); }},
            {"envelope", [&] { alone(form, [&] { form->UpdateMenus(); return 0L; }); },
             [&](long c) { return alone(form, [&] { return form->DoCommand(c); }); }},
            {"body", [&] { alone(body, [&] { body->UpdateMenus(); return 0L; }); },
             [&](long c) { return alone(body, [&] { return body->DoCommand(c); }); }},
        };
        // Commands the walk does not run: they end the window, or start a
        // reply the test's server never answers.
        const std::set<int32_t> closing = {4, 369, 396, 153, 156, 157, 158, 159, 351};
        // Commands other code sends to the window, never the user: the page
        // turn of the folder's preview, the bracket of left-out context menu
        // items, and the document's Delete without a question, which the
        // list it came from sends.
        const std::set<int32_t> internal = {kCmdPageScroll, 260, 396};
        // The editor's Paste Special: its way in comes with the editor's own
        // menus, which are not this window's.
        const std::set<int32_t> editors = {506};
        // What every object of the connection offers (the connection's own
        // commands) is the connection's, not the window's.
        const std::set<int32_t> connection = Recorded([&] { message->CQVObject::DoUpdateMenus(); });
        std::vector<std::pair<size_t, int32_t>> offered;
        for (size_t i = 0; i < handlers.size(); ++i)
            for (int32_t c : Recorded(handlers[i].update))
                if (!connection.count(c)) offered.emplace_back(i, c);
        // Sending changes what the window offers: it goes last.
        std::stable_partition(offered.begin(), offered.end(), [](const auto& o) { return o.second != kCmdSend; });
        ASSERT_FALSE(offered.empty());
        for (const auto& [which, command] : offered) {
            SCOPED_TRACE(handlers[which].name + " command " + std::to_string(command));
            if (internal.count(command)) continue;
            Str255 item = {0};
            gMenuBar->GetMenuLabel(command, item, 255);
            EXPECT_TRUE(item[0] > 0 || popups.count(command) || editors.count(command)) << "enabled but on no menu";
            if (closing.count(command)) continue;
            EXPECT_NE(handlers[which].run(command), 0) << "enabled but not handled";
        }
        QvSetMessageBoxPresenter(nullptr);
        TQSetDialogHandler(nullptr, nullptr);
    }
    static constexpr long kCmdSend = 152;
    static constexpr long kCmdPageScroll = 395;
};

TEST_F(CommandWalkTest, AReceivedMessageOffersOnlyCommandsItHandlesAndTheMenusHold) {
    // May be approved, deleted, shown with its history and properties; a
    // server with every feature.
    Open(5910, 0x80 | 0x4 | 0x10000 | 0x80000, ObjDataLine(33, 24, {}) + "logoff\n", 0xFFFFFFFF);
    ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
    Walk();
}

TEST_F(CommandWalkTest, AMessageBeingWrittenOffersOnlyCommandsItHandlesAndTheMenusHold) {
    Open(5910, 0x20, ObjDataLine(33, 24, {}) + "logoff\n", 0xFFFFFFFF);
    ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
    message->GetBody()->GetPane()->InsertPlain(0, "text", 4);
    message->GetBody()->GetPane()->SetDirty();
    Walk();
}

// Forward (154) is offered for a received message only when the login
// reply's feature word has the forward bit (0x200000); the bits beside it do
// not give it.
TEST_F(MessagePeerTest, ForwardIsOfferedOnlyWithTheForwardFeatureBit) {
    struct Case {
        const char* what;
        uint32_t privileges;
        bool forward;
    } cases[] = {
        {"every feature", 0xFFFFFFFFu, true},
        {"the forward bit alone", 0x200000u, true},
        {"every feature but forward", 0xFFFFFFFFu & ~0x200000u, false},
        {"the bits beside it", 0x100000u | 0x400000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Open(5910, 0, ObjDataLine(33, 24, {}) + "logoff\n", c.privileges);
        ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
        const std::set<int32_t> on = Recorded([&] { message->UpdateMenus(); });
        EXPECT_EQ(on.count(154) != 0, c.forward);
    }
}

// The directory list offers for a selected name what it carries out, from
// the one table its dispatch reads: Résumé on the menu bar, Create Mail To in
// the pop-up menu, Select in a picking list; no logoff of users there.
TEST_F(DirListPickTest, WhatTheDirectoryListOffersForANameItCarriesOut) {
    OpenList(1, "logoff\n");
    list->GetTable()->SetCurrentItem(1, 1, 1, 1);
    const std::set<int32_t> bar = Recorded([&] { list->GetTable()->UpdateMenus(); });
    const std::set<int32_t> popup = Recorded([&] { list->GetTable()->DoCommand(268); });
    EXPECT_TRUE(bar.count(folders::kCmdDirListResume)) << "no Résumé on the menu bar";
    EXPECT_TRUE(popup.count(folders::kCmdDirListMailTo));
    // The picking list's Select, on the menu bar: carried out by the list.
    EXPECT_TRUE(bar.count(folders::kCmdDirListSelect));
    // No logoff of users from a picking list.
    EXPECT_FALSE(bar.count(folders::kCmdDirListLogoff) || popup.count(folders::kCmdDirListLogoff));
    EXPECT_NE(list->DoCommand(folders::kCmdDirListResume), 0);
    delete message;
    message = nullptr;
}

}  // namespace

// Message windows under a toolbar application, as the program's, which shows
// the windows' toolbars and status bars.
class MessageBarsTest : public MessagePeerTest {
protected:
    void SetUp() override {
        MessagePeerTest::SetUp();
        gApp->Dispose();
        auto* app = new qvharness::CToolbarTestApp;
        gApp = app;
        ASSERT_EQ(app->ITBApp(), 0);
    }
};

// Each kind of object window opens with the toolbar the program ships for it:
// a message being written (657) or not (658), an editable or a read-only text
// object (668, 669), a voice message (674), a calendar event being written or
// not (676, 677). Every button of a bar names a command with a label and has
// its icon.
TEST_F(MessageBarsTest, EachObjectWindowOpensWithItsKindsToolbarWhoseButtonsHaveLabelsAndIcons) {
    Open(5910, 0x20, "stall 60000\n");
    struct Case {
        const char* what;
        uint8_t type;
        int16_t form;
        uint32_t flags;
        uint16_t status;
        long toolbar;
    } const cases[] = {
        {"a message being written", 4, 0, 0x20, 0x08, 657},
        {"a received message", 4, 0, 0, 0, 658},
        {"an editable text object", 5, 0, 0x20, 0, 668},
        {"a read-only document", 22, 0, 0, 0, 669},
        {"a voice message", 12, 71, 0, 0, 674},
        {"a meeting being written", 3, 161, 0x20, 0, 676},
        {"a meeting", 4, 163, 0, 0, 677},
    };
    int16_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* doc = new CFormDoc(conn);
        doc->OwnItem().SetStatus(c.status);
        tReplyData r{};
        r.bytes[2] = c.type;
        ++id;
        std::memcpy(r.bytes + 4, &id, 2);
        std::memcpy(r.bytes + 10, &c.form, 2);
        std::memcpy(r.bytes + 30, &c.flags, 4);
        doc->RequestMatch(7, &r, nullptr);
        CQVEnclosingWind* wind = doc->GetDirectedWind();
        ASSERT_NE(wind, nullptr);
        EXPECT_EQ(wind->GetToolbarTemplateID(), c.toolbar);
        ToolBar* bar = wind->GetToolbar();
        ASSERT_NE(bar, nullptr) << "no toolbar " << c.toolbar << " is shipped";
        TBFormBox* root = bar->GetView() ? bar->GetView()->GetRoot() : nullptr;
        ASSERT_NE(root, nullptr);
        int buttons = 0;
        for (int32_t i = 0; i < root->GetNumChildren(); ++i) {
            const long command = root->GetNthChild(i)->GetCommand();
            if (command == kCmdToolbarSpacer) continue;
            ++buttons;
            unsigned char label[256] = {0};
            TQGetMenuString(label, 255, static_cast<int32_t>(command), 0, 0, 'w');
            EXPECT_GT(label[0], 0) << command << " has no label";
            RECT icon{};
            EXPECT_TRUE(TQGetResourceIconRect(&icon, static_cast<int16_t>(11000 + command))) << command << " has no icon";
        }
        EXPECT_GT(buttons, 1);
        delete doc;
    }
}

// A form document's window (a form, type 17) carries the plain status bar
// (758): the status text and the fill bar that shows the form filling, and no
// view-scale box. A message's window carries the message status bar.
TEST_F(MessageBarsTest, AFormWindowCarriesThePlainStatusBar) {
    Open(5910, 0x20, "logoff\n");
    EXPECT_EQ(message->GetDirectedWind()->GetStatusBarID(), 759);
    auto* doc = new CFormDoc(conn);
    tReplyData r{};
    r.bytes[2] = 17;
    const int16_t id = 45, formId = 95;
    std::memcpy(r.bytes + 4, &id, 2);
    std::memcpy(r.bytes + 10, &formId, 2);
    ASSERT_EQ(doc->RequestMatch(7, &r, nullptr), 0);
    CQVEnclosingWind* wind = doc->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->GetStatusBarID(), 758);
    ASSERT_NE(wind->GetStatusBar(), nullptr);
    StatusBarForm* bar = wind->GetStatusBar()->GetForm();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->GetTextBox(), nullptr);
    ASSERT_NE(bar->GetGauge(), nullptr);
    EXPECT_EQ(bar->GetBoxPtr(715), nullptr);
    wind->SetFillIndicator(250, 1000);
    EXPECT_EQ(bar->GetGaugeValue(), 250);
    EXPECT_EQ(bar->GetGaugeMax(), 1000);
    delete doc;
}

// The window's gauge shows how much of the body came: for a body of 1 MB
// half of it shows the gauge half full, and all of it full.
TEST_F(MessageBarsTest, TheFillGaugeOfALargeBodyShowsWhatCameOfTheWhole) {
    Open(5910, 0x20, "logoff\n");
    auto* doc = new CMessage(conn);
    tReplyData open{};
    open.bytes[2] = 4;
    const int16_t id = 46;
    const int32_t length = 1 << 20;
    std::memcpy(open.bytes + 4, &id, 2);
    std::memcpy(open.bytes + 12, &length, 4);
    ASSERT_EQ(doc->RequestMatch(7, &open, nullptr), 0);
    CQVEnclosingWind* wind = doc->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(wind->GetStatusBar(), nullptr);
    StatusBarForm* bar = wind->GetStatusBar()->GetForm();
    // Parts of text whose length words count 32,000 bytes each.
    auto part = [&] {
        tReplyData r{};
        const int16_t type = 6;
        const uint16_t word = 32000 | 0x8000;
        std::memcpy(r.bytes, &id, 2);
        std::memcpy(r.bytes + 2, &type, 2);
        std::memcpy(r.bytes + 8, &word, 2);
        std::memset(r.bytes + 10, 'x', sizeof r.bytes - 10);
        doc->HandleObjData(&r);
    };
    // The gauge counts to 32,767: the bytes go in steps of 1,048,576 div
    // 32,767 + 1 = 33.
    for (int i = 0; i < 16; ++i) part();  // 512,000 bytes of 1,048,576
    ASSERT_EQ(bar->GetGaugeMax(), 32767);
    EXPECT_EQ(bar->GetGaugeValue(), 512000 / 33) << "about half full";
    for (int i = 0; i < 16; ++i) part();  // 1,024,000
    EXPECT_EQ(bar->GetGaugeValue(), 1024000 / 33);
    delete doc;
}

// A message window carries the message status bar: its view-scale box zooms
// the body to the chosen percentage and hands the body the focus, and the
// body's own scale shows in the box.
TEST_F(MessageBarsTest, TheStatusBarsViewScaleBoxZoomsTheBody) {
    Open(5910, 0x20, "logoff\n");
    CQVEnclosingWind* wind = message->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(wind->GetStatusBar(), nullptr);
    EXPECT_EQ(wind->GetStatusBarID(), 759);
    CBox* box = message->GetTBControl(715);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, message->GetSBControl(715));
    CForm* form = box->GetForm();
    ASSERT_EQ(form, wind->GetStatusBar()->GetForm());
    int32_t shown = 0;
    ASSERT_TRUE(form->GetLong(box, &shown));
    EXPECT_EQ(shown, 100);
    CDocEditPane* pane = message->GetBody()->GetPane();
    const struct {
        int32_t chosen;
        int32_t scale;
    } cases[] = {{150, 150}, {50, 50}, {300, 300}, {100, 100}};
    for (const auto& c : cases) {
        form->BecomeFocus();
        ASSERT_TRUE(form->SetLong(box, c.chosen));
        EXPECT_EQ(form->Validate(box), 1);
        EXPECT_EQ(pane->GetScale(), c.scale) << c.chosen;
        EXPECT_TRUE(pane->IAmFocus()) << c.chosen;
    }
    // A scale the body takes by itself comes back into the box.
    pane->SetViewScaling(75);
    pane->UpdateEditorControls();
    ASSERT_TRUE(form->GetLong(box, &shown));
    EXPECT_EQ(shown, 75);
    // Another box of the bar leaves the body alone.
    CBox* text = form->GetBoxPtr(3);
    ASSERT_NE(text, nullptr);
    form->Validate(text);
    EXPECT_EQ(pane->GetScale(), 75);
}

// Pictures copied from one message and pasted into a draft on the same
// connection are copied by the server from their attachments in the source
// (request 16), one request per picture, rather than sent again.
TEST_F(BodyPicturesTest, PicturesPastedIntoADraftAreCopiedFromTheSourceMessagesAttachments) {
    std::string rest = MessageData(body_);
    for (int i = 0; i < kPictures; ++i) rest += ServeFetch(static_cast<int16_t>(40 + i), peer::PicturePng(i)) + "take 12\n";
    // The empty draft sends its status record once its data are in.
    rest += "open-reply id=34 type=4 flags=32 charset=1252\n" + ObjDataLine(34, 24, {}) + "take 9\n";
    for (int i = 0; i < kPictures; ++i) rest += "take 16\n";
    Open(5910, 0, rest + "logoff\n");
    ASSERT_TRUE(Drive([&] {
        const std::vector<CDocImage*> images = Images();
        return images.size() == kPictures && Taken(12).size() == kPictures;
    })) << peer.TranscriptText();
    CDocEditPane* source = message->GetBody()->GetPane();
    CDocParcel parcel;
    ASSERT_EQ(source->CopyToParcel(0, int32_t(source->HowMuchData()), &parcel, kContentWithSource), 1);

    auto* draft = new CMessage(conn);
    ASSERT_EQ(draft->SendObjOpen(34, 0, 0), 0);
    ASSERT_TRUE(Drive([&] { return draft->GetObjID() == 34 && draft->GetBody() && draft->GetBody()->GetPane(); }))
        << peer.TranscriptText();
    CDocEditPane* pane = draft->GetBody()->GetPane();
    ASSERT_EQ(pane->PasteDocParcel(&parcel, kActionPaste, nullptr, 1, 0), 1);
    ASSERT_TRUE(Drive([&] { return Taken(16).size() == kPictures; })) << peer.TranscriptText();
    std::vector<std::string> copies = Taken(16);
    std::sort(copies.begin(), copies.end());
    for (int i = 0; i < kPictures; ++i)
        EXPECT_EQ(copies[static_cast<size_t>(i)],
                  "0021ffff0022ffff000000000000" "0007" "00000000" "000" + std::to_string(i) + "ffff")
            << i;
    // The draft holds the three pictures under their own names.
    int pictures = 0;
    for (CDocImage* i = pane->FirstImage(); i; i = i->next) ++pictures;
    EXPECT_EQ(pictures, kPictures);
    conn->Disconnect(false);
    delete draft;
}

namespace {

// The reports the envelope makes, by their code tags.
std::vector<std::string>& AttachReports() {
    static std::vector<std::string> reports;
    return reports;
}
void RecordAttachReport(const char* text) { AttachReports().emplace_back(text); }

}  // namespace

// A line draws the record's own icon when the program has it, else its
// object type's icon (an attached message is drawn as a message, a file of
// type 35 as one), and the torn page for an upload that never finished.
TEST_F(AttachmentLinesTest, ALinesIconIsItsOwnElseItsObjectTypesAndAnUnfinishedUploadShowsTheTornPage) {
    struct Case {
        const char* what;
        uint8_t type;
        int16_t icon;
        uint16_t status;
        int16_t drawn;
    };
    const Case cases[] = {
        {"a file without an icon", 6, 0, 0, 17044},
        {"a file of type 35 without an icon", 35, 0, 0, 35 + 9260},
        {"an attached message without an icon", 4, 0, 0, 23032},
        {"an attached message with an icon the program lacks", 4, 12345, 0, 23032},
        {"a file with the folder icon", 6, 26093, 0, 26093},
        {"an unfinished upload", 6, 26093, 0x0400, kIncompleteAttachIcon},
    };
    std::string rest;
    int index = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> a = peer::AttachmentRecord(index, "line" + std::to_string(index), false, 1, 0, 0);
        PutBe(&a, 0, 33, 2);
        a[8] = c.type;
        PutBe(&a, 20, static_cast<uint16_t>(c.icon), 2);
        a[14] = static_cast<uint8_t>(c.status);
        a[15] = static_cast<uint8_t>(c.status >> 8);
        rest += "send 136 " + HexOf(a) + "\n";
        ++index;
    }
    Open(5910, 0x20, rest + ObjDataLine(33, 24, {}) + "logoff\n");
    const size_t count = sizeof cases / sizeof cases[0];
    ASSERT_TRUE(Drive([&] { return Lines().size() == count; })) << peer.TranscriptText();
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_NE(Lines()[i], nullptr);
        EXPECT_EQ(Lines()[i]->IconID(), cases[i].drawn);
        RECT r{};
        EXPECT_TRUE(TQGetResourceIconRect(&r, Lines()[i]->IconID())) << "the program has the icon it draws";
    }
}

// Viewing an unfinished upload says why it cannot and goes on with the next
// selected line; with attachments but no line to pick (all in the body),
// the user is told to select one.
TEST_F(AttachmentLinesTest, ViewingAnUnfinishedUploadSaysSoAndNoLineAtAllAsksForASelection) {
    std::vector<uint8_t> partial = peer::AttachmentRecord(0, "half.txt", false, 12, 0x54455854u, 0);
    std::vector<uint8_t> whole = peer::AttachmentRecord(1, "whole.txt", false, 12, 0x54455854u, 0);
    PutBe(&partial, 0, 33, 2);
    PutBe(&whole, 0, 33, 2);
    partial[15] = 0x04;
    Open(5910, 0x20, "send 136 " + HexOf(partial) + "\nsend 136 " + HexOf(whole) + "\n" + ObjDataLine(33, 24, {}) +
                         "logoff\n");
    ASSERT_TRUE(Drive([&] { return Lines().size() == 2; })) << peer.TranscriptText();
    AttachReports().clear();
    TQSetErrProc(RecordAttachReport);
    Select({0, 1});
    Fetches().clear();
    EXPECT_EQ(message->DoCommand(339), 1);
    ASSERT_EQ(AttachReports().size(), 1u);
    EXPECT_NE(AttachReports()[0].find("[4057]"), std::string::npos) << AttachReports()[0];
    EXPECT_NE(AttachReports()[0].find("half.txt"), std::string::npos) << AttachReports()[0];
    ASSERT_EQ(Fetches().size(), 1u);
    EXPECT_EQ(Fetches()[0].index, 1);

    // Both lines gone (as when the attachments are pictures in the body):
    // nothing to pick, so the user is asked to select one.
    CGroup* group = message->GetForm()->GetGroupPtr(kEnvAttachments);
    ASSERT_NE(group, nullptr);
    while (group->GetNumChildren() > 0) message->GetForm()->DelSubField(kEnvAttachments, 0);
    AttachReports().clear();
    Fetches().clear();
    EXPECT_EQ(message->DoCommand(339), 1);
    TQSetErrProc(nullptr);
    ASSERT_EQ(AttachReports().size(), 1u);
    EXPECT_NE(AttachReports()[0].find("[4028]"), std::string::npos) << AttachReports()[0];
    EXPECT_TRUE(Fetches().empty());
}

// A received message shows the links of its body as links once all its data
// are in, and Show Internet Header opens the header the server kept (field
// 8014) in a pane of its own, lines as the editor has them, and takes it away
// again.
class ReceivedBodyTest : public MessagePeerTest {
protected:
    static constexpr const char* kText = "See http://quenvar.example/plans now\r";
    void OpenWithText(uint32_t flags) {
        const std::string text = kText;
        Open(5910, flags, ObjDataLine(33, 6, {text.begin(), text.end()}) + ObjDataLine(33, 24, {}) + "logoff\n");
        ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
    }
    bool Styled(int32_t at) {
        CStyle* s = message->GetBody()->GetPane()->GetStyleManager().StyleFromOffset(at, 1);
        return s && (s->attributes & kAttrURLText);
    }
    static int32_t Link() { return static_cast<int32_t>(std::string(kText).find("quenvar")); }
};

TEST_F(ReceivedBodyTest, AReceivedBodysLinksAreStyledAndItsInternetHeaderShowsInAPaneOfItsOwn) {
    OpenWithText(0);
    EXPECT_TRUE(Styled(Link()));
    EXPECT_FALSE(Styled(1));
    // No header kept: nothing to show.
    EXPECT_EQ(message->DoCommand(368), 1);
    EXPECT_FALSE(message->IsInternetHeaderShown());
    const std::string header = "Received: from mx.example\r\nX-Note: http://quenvar.example/why\r\n";
    const std::string value = std::string("\x64\0", 2) + header;
    message->HandleFieldData(8014, 0, reinterpret_cast<const uint8_t*>(value.data()), static_cast<int32_t>(value.size()),
                             0);
    ASSERT_EQ(message->GetInternetHeader(), header);
    EXPECT_EQ(message->DoCommand(368), 1);
    ASSERT_TRUE(message->IsInternetHeaderShown());
    CDocEditPane* pane = message->GetInternetHeaderPane();
    ASSERT_NE(pane, nullptr);
    std::string shown(static_cast<size_t>(pane->HowMuchData()), '\0');
    pane->GetTextAtOffset(0, shown.data(), static_cast<int32_t>(shown.size()));
    EXPECT_EQ(shown, "Received: from mx.example\rX-Note: http://quenvar.example/why\r");
    EXPECT_EQ(message->DoCommand(368), 1);
    EXPECT_FALSE(message->IsInternetHeaderShown());
}

// The Internet header pane carries over: once the user showed it, the next
// message that has a header opens with it shown, until the user hides it.
TEST_F(ReceivedBodyTest, TheNextMessageWithAHeaderShowsItWhileTheUserKeepsItShown) {
    const std::string header = "Received: from mx.example\r\n";
    const std::string value = std::string("\x64\0", 2) + header;
    const std::string text = kText;
    auto giveHeader = [&] {
        message->HandleFieldData(8014, 0, reinterpret_cast<const uint8_t*>(value.data()),
                                 static_cast<int32_t>(value.size()), 0);
    };
    // The header arrives before the message's data end: request 18 lets the
    // peer go on with the text and the end.
    auto openWithHeader = [&] {
        Open(5910, 0, "take 18\n" + ObjDataLine(33, 6, {text.begin(), text.end()}) + ObjDataLine(33, 24, {}) +
                          "logoff\n");
        giveHeader();
        tReqData go{};
        ASSERT_EQ(conn->SendZOV(18, &go, false), 0);
        ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
    };
    // The user shows the header of a first message.
    OpenWithText(0);
    giveHeader();
    EXPECT_EQ(message->DoCommand(368), 1);
    ASSERT_TRUE(message->IsInternetHeaderShown());
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(openWithHeader());
    EXPECT_TRUE(message->IsInternetHeaderShown()) << "the next message";
    // Hidden there, it stays hidden for the one after.
    EXPECT_EQ(message->DoCommand(368), 1);
    EXPECT_FALSE(message->IsInternetHeaderShown());
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(openWithHeader());
    EXPECT_FALSE(message->IsInternetHeaderShown()) << "the message after it was hidden";
}

// A message being written keeps its text as typed: no link is styled for it.
TEST_F(ReceivedBodyTest, ADraftsTextIsLeftAsTyped) {
    OpenWithText(0x20);
    EXPECT_FALSE(Styled(Link()));
}

// The row a message was opened from may say where its window opens (8025: 6
// the body, at the offset 8026, else a field's id): the word at the offset is
// selected, or the field takes the focus; without either the caret stands at
// the body's start and the sender's field is not the focus.
TEST_F(ReceivedBodyTest, TheRowSaysWhereTheWindowOpensTheWordAtTheOffsetOrAField) {
    const std::string text = kText;
    const auto plans = static_cast<int32_t>(text.find("plans"));
    struct Case {
        const char* what;
        int32_t target, offset;
        int32_t start, end;
        int16_t focus;  // 0: the body is not asked to give way
    };
    const Case cases[] = {
        {"the word around the offset", 6, plans + 2, plans, plans + 5, 0},
        {"inside the first word", 6, 1, 0, 3, 0},
        {"the sender field", kEnvSender, 0, 0, 0, kEnvSender},
        {"no jump", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beforeOpen = [&](CMessage* m) {
            m->OwnItem().SetMLLong(8025, c.target);
            m->OwnItem().SetMLLong(8026, c.offset);
        };
        OpenWithText(0);
        int32_t start = -1, end = -1;
        message->GetBody()->GetPane()->GetSelection(&start, &end);
        if (c.focus == 0) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
            CBox* focus = message->GetForm()->GetFocus();
            EXPECT_TRUE(!focus || focus->GetID() != kEnvSender);
        } else {
            CBox* focus = message->GetForm()->GetFocus();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(focus->GetID(), c.focus);
        }
        conn->Disconnect(false);
        delete message;
        message = nullptr;
        delete conn;
        conn = nullptr;
        peer.Stop();
    }
}

// Show Bcc in a message being written whose form has a Bcc field (the
// server's forms; the program's own has none) shows the Bcc label and field,
// and the command again hides both.
TEST_F(MessagePeerTest, ShowBccShowsTheBccLineAndTheCommandAgainHidesIt) {
    Open(5910, 0x20, ObjDataLine(33, 24, {}) + "stall 60000\nlogoff\n");
    ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
    CEnvelope* form = message->GetForm();
    EXPECT_EQ(form->GetBoxPtr(kEnvBcc), nullptr);
    EXPECT_EQ(message->DoCommand(165), 1);
    // The label and the field join the form hidden, as a server form has them.
    for (int16_t id : {kEnvBccLabel, kEnvBcc}) {
        auto* box = new CBox;
        const RECT r{6, int16_t(420 + 20 * (id == kEnvBcc)), 200, int16_t(436 + 20 * (id == kEnvBcc))};
        box->IBox(kBoxHidden, id, &r);
        form->GetPaneBox()->InsertChild(box, -1, 0);
    }
    auto shown = [&](int16_t id) { return (form->GetBoxPtr(id)->GetAttrs() & kBoxHidden) == 0; };
    for (bool expected : {true, false, true}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(message->DoCommand(165), 1);
        EXPECT_EQ(shown(kEnvBcc), expected);
        EXPECT_EQ(shown(kEnvBccLabel), expected);
    }
}

// Revert is offered for a message being written and not yet sent only once
// it has changes; it asks first with the window's title; Cancel keeps the
// changes, Revert lets the window and its changes go.
TEST_F(DocumentCommandsTest, RevertIsOfferedForAnUnsentMessageWithChangesAndAsksBeforeTheyGo) {
    beforeOpen = [](CMessage* m) { m->OwnItem().SetStatus(0x8); };
    OpenWithFiles(0x20, {}, "stall 60000\n");
    ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
    EXPECT_TRUE(Offered(false, {7}).empty()) << "nothing changed yet";
    message->GetBody()->GetPane()->SetDirty();
    EXPECT_EQ(Offered(false, {7}), std::vector<long>{7});
    DialogTexts();
    TQScriptDialogAnswers({{1002}});
    EXPECT_EQ(message->DoCommand(7), 1);
    const std::vector<std::string> asked = DialogTexts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Revert", 0), 0u) << asked[0];
    EXPECT_FALSE(message->GetIdleDelete());
    EXPECT_TRUE(message->GetBody()->GetPane()->IsDirty());
    TQScriptDialogAnswers({{1001}});
    EXPECT_EQ(message->DoCommand(7), 1);
    EXPECT_TRUE(message->GetIdleDelete());
    EXPECT_FALSE(message->GetBody()->GetPane()->IsDirty());
}

// Revert asks the folder a message came from for its saved version only while
// that folder is open, into the message's own window: the message keeps the
// window until the reopened one takes it over, and goes then. A message from
// no open folder (a new one) just goes, and nothing is asked of a folder that
// is not there. Either way the close drops the changes (option 1).
TEST_F(DocumentCommandsTest, RevertReopensFromTheFolderOnlyWhenThatFolderIsOpen) {
    struct Reopen {
        long command;
        int16_t container;
        void* view;
    };
    static std::vector<Reopen> reopened;
    const tObjectCommandHooks saved = ObjectCommandHooks();
    ObjectCommandHooks().itemCommand = [](CQVObject*, long command, const tMLItem& item, void* view) {
        reopened.push_back({command, item.fContainerID, view});
        return true;
    };
    struct Case {
        const char* what;
        bool folderOpen;
        size_t asked;
    } const cases[] = {{"from an open folder", true, 1}, {"from no open folder", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopened.clear();
        beforeOpen = [](CMessage* m) { m->OwnItem().SetStatus(0x8); };
        OpenWithFiles(0x20, {}, "stall 60000\n");
        ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
        std::unique_ptr<CQVObject> folder;
        if (c.folderOpen) {
            folder = std::make_unique<CQVObject>(conn);
            folder->SetObjID(7);
            message->OwnItem().fContainerID = 7;
        }
        CQVEnclosingWind* wind = message->GetDirectedWind();
        ASSERT_NE(wind, nullptr);
        message->GetBody()->GetPane()->SetDirty();
        TQScriptDialogAnswers({{1001}});
        EXPECT_EQ(message->DoCommand(7), 1);
        EXPECT_EQ(message->GetCloseOptions(), 1u);
        ASSERT_EQ(reopened.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(reopened[0].command, 3);
            EXPECT_EQ(reopened[0].container, 7);
            EXPECT_EQ(reopened[0].view, static_cast<void*>(static_cast<CDirectedView*>(wind)));
            // The window is still the message's until the reopened one takes
            // it (a view director's Destroy); the message goes then.
            EXPECT_FALSE(message->GetIdleDelete());
            EXPECT_EQ(message->GetDirectedWind(), wind);
            message->DoSafeDelete();
        }
        EXPECT_TRUE(message->GetIdleDelete());
        folder.reset();
        conn->Disconnect(false);
        delete message;
        message = nullptr;
        delete conn;
        conn = nullptr;
        peer.Stop();
    }
    ObjectCommandHooks() = saved;
}

// Send and Send and Close are offered for a message being written once it has
// changes and somewhere to go (a validated name); an event being written is
// saved, never sent. Next and Previous in Thread are offered while writing as
// well as on a message that came.
TEST_F(DocumentCommandsTest, SendNeedsAChangedMessageWithANameAndIsNeverOfferedOnAnEvent) {
    struct Case {
        const char* what;
        uint32_t flags;
        const char* reply;
        bool changed, named;
        std::vector<long> offered;
    } const cases[] = {
        {"a message being written, unchanged", 0x20, "", false, true, {142, 642}},
        {"a message being written, changed, without a name", 0x20, "", true, false, {142, 642}},
        {"a message being written, changed, with a name", 0x20, "", true, true, {152, 369, 142, 642}},
        {"an event being written, changed, with a name", 0x20, " form=161", true, true, {142, 642}},
        {"a message that came", 0, "", false, false, {142, 642}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(5910, c.flags, ObjDataLine(33, 24, {}) + "stall 60000\n", 0x40, c.reply);
        ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
        CEnvelope* form = message->GetForm();
        if (c.named) form->AddToNameList(kEnvTo, "Bo Chen", 5, 0);
        if (c.changed) message->GetBody()->GetPane()->SetDirty();
        EXPECT_EQ(Offered(false, {152, 369, 142, 642}), c.offered);
        conn->Disconnect(false);
        delete message;
        message = nullptr;
        delete conn;
        conn = nullptr;
        peer.Stop();
    }
}

// Short of memory, a message takes no more of its data: the text that comes
// is not shown, and the user is told once.
TEST_F(DocumentCommandsTest, ShortOfMemoryAMessageTakesNoMoreDataAndSaysSoOnce) {
    OpenWithFiles(0, {}, "stall 60000\n");
    CDocEditPane* pane = message->GetBody()->GetPane();
    const auto before = pane->HowMuchData();
    auto text = [&](const char* bytes) {
        tReplyData r{};
        const int16_t id = 33, type = 6;
        const auto n = static_cast<uint16_t>(std::strlen(bytes));
        const uint16_t word = static_cast<uint16_t>(n | 0x8000);
        std::memcpy(r.bytes, &id, 2);
        std::memcpy(r.bytes + 2, &type, 2);
        std::memcpy(r.bytes + 8, &word, 2);
        std::memcpy(r.bytes + 10, bytes, n);
        message->HandleObjData(&r);
    };
    GlobErrReported = 0;
    GlobMsgCode = 0;
    gLowMemState = 1;
    text("lost");
    EXPECT_EQ(GlobErrReported, 1);
    EXPECT_EQ(GlobMsgCode, 4084);
    GlobErrReported = 0;
    text("lost too");
    gLowMemState = 0;
    EXPECT_EQ(GlobErrReported, 0) << "said once";
    EXPECT_EQ(pane->HowMuchData(), before);
}

// A new message to which nothing came (no header, no names, no text, no
// file) takes the character set in use once all its data are in, and tells
// the server: request 9, attribute 3 and the 40-byte status record with the
// charset word at byte 38 (the link turns that word to the server's order).
// A received message, a new one that came with its header (its author counts
// as data that came), with text or with a file, and one whose row says where
// to open send nothing. After the end of data the test sends a field of its
// own (attribute 13000), so the first request 9 the server takes shows
// whether the record went first.
TEST_F(MessagePeerTest, ANewMessageTakesTheCharsetInUseAndSendsItsStatusRecord) {
    // Object data 3 of a message: the header, an author name with no text,
    // then the value, the options word and the charset, in the server's order.
    std::vector<uint8_t> header(27);
    PutBe(&header, 0, 33, 2);
    PutBe(&header, 2, 3, 2);
    PutBe(&header, 19, 77, 4);
    PutBe(&header, 23, 0x0040, 2);
    PutBe(&header, 25, 1250, 2);
    const std::string body = "Already written\r";
    std::vector<uint8_t> file = peer::AttachmentRecord(0, "notes.txt", false, 4, 0x54455854u, 0);
    PutBe(&file, 0, 33, 2);
    struct Case {
        const char* what;
        uint16_t current;  // the charset in use
        uint32_t flags;
        bool withHeader, withBody, withAttachment;
        int32_t jump;  // field 8025 of the row
        bool sent;
    };
    const Case cases[] = {
        {"a new message", kCharsetWinLatin1, 0x20, false, false, false, 0, true},
        {"a new message while Shift-JIS is in use", kCharsetShiftJIS, 0x20, false, false, false, 0, true},
        {"a received message", kCharsetWinLatin1, 0, false, false, false, 0, false},
        {"a new message that came with its header", kCharsetWinLatin1, 0x20, true, false, false, 0, false},
        {"a new message that came with text", kCharsetWinLatin1, 0x20, false, true, false, 0, false},
        {"a new message that came with a file", kCharsetWinLatin1, 0x20, false, false, true, 0, false},
        {"a new message opening at a field", kCharsetWinLatin1, 0x20, false, false, false, kEnvSubject, false},
    };
    const uint16_t saved = GetSystemCharset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSystemCharset(c.current);
        beforeOpen = [&](CMessage* m) { m->OwnItem().SetMLLong(8025, c.jump); };
        std::string rest;
        if (c.withHeader) rest += "send 136 " + HexOf(header) + "\n";
        if (c.withBody) rest += ObjDataLine(33, 6, {body.begin(), body.end()});
        if (c.withAttachment) rest += "send 136 " + HexOf(file) + "\n";
        rest += ObjDataLine(33, 24, {}) + "take 9\nstall 60000\n";
        Open(5910, c.flags, rest);
        ASSERT_TRUE(Drive([&] { return message->AllDataIn(); })) << peer.TranscriptText();
        const char mark = 'm';
        ASSERT_EQ(message->SendFieldDataToServer(13000, 0, &mark, 1, kFDText), 0);
        ASSERT_TRUE(Drive([&] { return !Taken(9).empty(); })) << peer.TranscriptText();
        const std::string first = Taken(9)[0];
        if (c.sent) {
            // Object 33, attribute 3, two unused bytes, then the record:
            // zeros but for the charset, high byte first.
            const std::string charset = HexOf({static_cast<uint8_t>(c.current >> 8), static_cast<uint8_t>(c.current & 0xFF)});
            EXPECT_EQ(first, "002100030000" + std::string(76, '0') + charset);
        } else {
            EXPECT_EQ(first.substr(0, 8), "002132c8") << "no status record before the test's own field: " << first;
        }
        conn->Disconnect(false);
        delete message;
        message = nullptr;
        delete conn;
        conn = nullptr;
        peer.Stop();
    }
    SetSystemCharset(saved);
}
