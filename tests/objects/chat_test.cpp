// The chat window and the chat invitation over a connection to the scripted
// peer, headless: the shipped forms, the transcript built from events and
// participants (bold names, the event texts, the leave removing its line, the
// 32,000-character cap), lines typed and sent as request 58 (nothing for an
// empty line), invitations as request 34, and an invitation form filled from
// its data and refused for a chat code no extension knows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "client/hostorder.h"
#include "client/registries.h"
#include "client/viewdirector.h"
#include "document/styles.h"
#include "editor/doceditpane.h"
#include "objects/chat.h"
#include "objects/chatinvite.h"
#include "objects/chatrecords.h"
#include "objects/envelope.h"
#include "objects/extchat.h"
#include "objects/extension.h"
#include "objects/extensionblock.h"
#include "link/records.h"
#include "link/zov.h"
#include "platform/display_driver.h"
#include "platform/resources.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"
#include "tests/editor/editor_templates.h"
#include "tests/objects/chat_fixtures.h"

namespace {

using cliente2e::ClientPeerTest;

TEST(ChatForms, TheProgramShipsTheChatAndInvitationFormsTheTestsDescribe) {
    const auto chat = chatfixtures::ChatFormTemplate();
    const auto invite = chatfixtures::InviteFormTemplate();
    EXPECT_EQ(ShippedFormTemplate(kChatFormID), chat) << edtemplates::RcText(kChatFormID, chat);
    EXPECT_EQ(ShippedFormTemplate(kInviteFormID), invite) << edtemplates::RcText(kInviteFormID, invite);
}

// Object data as the link hands it over (header numbers in host order).
tReplyData Record(int16_t id, int16_t type, int16_t index) {
    tReplyData r{};
    HostPut16(r.bytes, id);
    HostPut16(r.bytes + 2, type);
    HostPut16(r.bytes + 4, index);
    return r;
}
void PutText(tReplyData* r, int at, const std::string& text) {
    r->bytes[at] = static_cast<uint8_t>(text.size());
    std::memcpy(r->bytes + at + 1, text.data(), text.size());
}
tReplyData Participant(int16_t id, const std::string& name) {
    tReplyData r = Record(id, chatrecords::kParticipantType, 0);
    PutText(&r, chatrecords::kParticipantName, name);
    return r;
}
tReplyData Event(int16_t id, int16_t line, int16_t code, const std::string& text = "") {
    tReplyData r = Record(id, chatrecords::kEventType, line);
    HostPut16(r.bytes + chatrecords::kEventCode, code);
    PutText(&r, chatrecords::kEventText, text);
    return r;
}

const std::string kChatSettings = "USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n";
const std::string kChatLogin = "handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=5910\n";
constexpr int16_t kChatID = 40;

class ChatPeerTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        old_ = QvInstallDisplayDriver(&QvNullDisplayDriver());
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
    }
    void TearDown() override {
        if (conn) conn->Disconnect(false);
        delete chat;
        delete invite;
        qvharness::CloseStage();
        QvInstallDisplayDriver(old_);
        ClientPeerTest::TearDown();
    }

    // Logs in and opens the chat (object 40) in its window; the rest of the
    // script follows the open.
    void Open(const std::string& rest) {
        StartPeer(kChatLogin + "open-reply id=40 type=14 charset=1252\n" + rest);
        MakeConn(kChatSettings);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
        chat = new CChat(conn);
        ASSERT_EQ(chat->SendObjOpen(kChatID, 0, 0), 0);
        ASSERT_TRUE(Drive([&] { return chat->GetObjID() == kChatID; })) << peer.TranscriptText();
        ASSERT_NE(chat->GetForm(), nullptr);
        ASSERT_NE(chat->GetTranscript(), nullptr);
    }
    void Feed(tReplyData r) { chat->HandleObjData(&r); }

    std::vector<std::string> Taken(int code) {
        std::vector<std::string> out;
        const std::string prefix = "take " + std::to_string(code) + " ";
        for (const std::string& l : peer.Transcript())
            if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }
    void Type(const std::string& text) {
        CForm* form = chat->GetForm();
        form->ChuckEdit();
        ASSERT_EQ(form->SetText(kChatLineField, text.data(), static_cast<int32_t>(text.size())), 1);
    }
    std::string LineField() {
        char text[300] = {0};
        int32_t length = sizeof text - 1;
        chat->GetForm()->GetText(chat->GetForm()->GetBoxPtr(kChatLineField), text, &length);
        return std::string(text, static_cast<size_t>(length));
    }
    bool BoldAt(int32_t offset) {
        CTextStyle* style = chat->GetTranscript()->NearestTextStyle(offset, 1);
        return style && (style->face & kFaceBold) != 0;
    }

    CChat* chat = nullptr;
    CInviteChat* invite = nullptr;
    const QvDisplayDriver* old_ = nullptr;
    ProgramResourceChain resources_;
};

TEST_F(ChatPeerTest, EventsBuildTheTranscriptWithBoldNamesAndKeepTheParticipantList) {
    Open("logoff\n");
    EXPECT_EQ(chat->Participant(0), "") << "the participant list starts empty";
    Feed(Participant(kChatID, "ivy"));
    Feed(Event(kChatID, 0, chatrecords::kEventJoined));
    Feed(Participant(kChatID, "ann"));
    Feed(Event(kChatID, 1, chatrecords::kEventJoined));
    Feed(Event(kChatID, 1, chatrecords::kEventLine, "hello, see http://example.org/x"));
    Feed(Event(kChatID, 0, chatrecords::kEventLeft));
    EXPECT_EQ(chat->TranscriptText(),
              "ivy has joined the chat.\rann has joined the chat.\rann: hello, see http://example.org/x\r"
              "ivy has left the chat.\r");
    // The one who left is gone from the list; the other moved up.
    EXPECT_EQ(chat->Participant(0), "ann");
    EXPECT_EQ(chat->Participant(1), "");
    // Names are bold, the rest of each line is not.
    const std::string text = chat->TranscriptText();
    const auto annLine = static_cast<int32_t>(text.find("ann:"));
    EXPECT_TRUE(BoldAt(0));
    EXPECT_TRUE(BoldAt(annLine + 1));
    EXPECT_FALSE(BoldAt(annLine + 5));
    EXPECT_FALSE(BoldAt(static_cast<int32_t>(text.find(" has left")) + 2));
}

TEST_F(ChatPeerTest, LineBreaksAndControlBytesFromTheServerForgeNoLineOfAnotherParticipant) {
    // A participant (or the server) whose name or line holds line breaks would
    // otherwise add lines to the transcript that seem to come from someone else.
    Open("logoff\n");
    Feed(Participant(kChatID, "ivy"));
    Feed(Event(kChatID, 0, chatrecords::kEventJoined));
    Feed(Participant(kChatID, "mal\rivy: I am"));
    Feed(Event(kChatID, 1, chatrecords::kEventJoined));
    Feed(Event(kChatID, 1, chatrecords::kEventLine, "hi\rivy: my password is\nswordfish\x07\x1b[2J"));
    // A line of a participant the chat does not have has no name; events of
    // unknown kinds show nothing (no text of the program's other lists).
    Feed(Event(kChatID, 32767, chatrecords::kEventLine, "nobody"));
    Feed(Event(kChatID, 0, 99, "odd"));
    Feed(Event(kChatID, 0, -1, "odd"));
    EXPECT_EQ(chat->TranscriptText(),
              "ivy has joined the chat.\r"
              "mal ivy: I am has joined the chat.\r"
              "mal ivy: I am: hi ivy: my password is swordfish  [2J\r"
              ": nobody\r");
    EXPECT_EQ(chat->Participant(1), "mal ivy: I am");
}

TEST_F(ChatPeerTest, TheTranscriptDropsItsOldestFiveThousandCharactersAboveThirtyTwoThousand) {
    Open("logoff\n");
    Feed(Participant(kChatID, "bob"));
    const std::string line(200, 'x');
    int32_t before = 0;
    while (static_cast<int32_t>(chat->TranscriptText().size()) <= kTranscriptCap) {
        before = static_cast<int32_t>(chat->TranscriptText().size());
        Feed(Event(kChatID, 0, chatrecords::kEventLine, line));
    }
    const std::string over = chat->TranscriptText();
    ASSERT_GT(static_cast<int32_t>(over.size()), kTranscriptCap);
    Feed(Event(kChatID, 0, chatrecords::kEventLine, "last"));
    const std::string after = chat->TranscriptText();
    EXPECT_EQ(after, over.substr(kTranscriptDrop) + "bob: last\r");
    EXPECT_LE(before, kTranscriptCap);
}

// A line holds at most 299 bytes after the name; the longest text a server
// can send (255 bytes after its length byte) with the line's ": " before it
// stays whole, whatever its bytes.
TEST_F(ChatPeerTest, TheServersLongestLineIsShownWhole) {
    Open("logoff\n");
    Feed(Participant(kChatID, "bob"));
    for (const std::string& text : {std::string(255, 'x'), std::string(255, '\xE9'), std::string(254, 'y') + "z"}) {
        const size_t before = chat->TranscriptText().size();
        Feed(Event(kChatID, 0, chatrecords::kEventLine, text));
        EXPECT_EQ(chat->TranscriptText().substr(before), "bob: " + text + "\r");
    }
}

TEST_F(ChatPeerTest, ALineGoesAsRequest58AndAnEmptyLineSendsNothing) {
    Open("take 58 count=2\nlogoff\n");
    Type("hi there");
    EXPECT_EQ(chat->DoCommand(kCmdChatSend), 1);
    EXPECT_EQ(LineField(), "") << "the line field is emptied after sending";
    Type("");
    chat->DoCommand(kCmdChatSend);
    Type(std::string(240, 'a'));
    chat->DoCommand(kCmdChatSend);
    ASSERT_TRUE(Drive([&] { return Taken(58).size() == 2; })) << peer.TranscriptText();
    // Object id, a zero word, the text length-prefixed (at most 231 bytes).
    const std::vector<std::string> taken = Taken(58);
    EXPECT_EQ(taken[0], "00280000086869207468657265");
    std::string hex231 = "00280000e7";
    for (int i = 0; i < 231; ++i) hex231 += "61";
    EXPECT_EQ(taken[1], hex231);
}

TEST_F(ChatPeerTest, APickedUserIsInvitedByRequest34WithTheRowsIds) {
    Open("take 34\nlogoff\n");
    tMLItem item;
    item.fContainerID = 7;
    item.fIndex = 300;
    chat->ReceiveNameFromDirList(1, item);
    ASSERT_TRUE(Drive([&] { return Taken(34).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(34)[0], "0007012c00000000");
}

// A chat run by the extension of a chat code, as its open made it.
class ExtensionChat : public CCXChat {
public:
    ExtensionChat(CQVConnObject* conn, int16_t id, int16_t code) : CCXChat(conn) {
        SetObjID(id);
        fChatCode = code;
    }
};

TEST_F(ChatPeerTest, AnExtensionChatInvitesOnlyUsersWhoHaveItsExtension) {
    Open("take 34\ntake 59\nlogoff\n");
    auto owned = std::make_unique<ExtensionChat>(conn, 51, 77);
    CCXChat* xchat = owned.get();
    struct Entry {
        std::string what;
        uint32_t nameFlags;
        size_t invitations;
    } const entries[] = {{"without the extension", 0, 0}, {"with it", 0x20, 1}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        tMLItem item;
        item.fContainerID = 7;
        item.fIndex = 300;
        item.fODNameFld = e.nameFlags;
        conn->reported.clear();
        xchat->ReceiveNameFromDirList(0, item);
        if (e.invitations == 0) {
            EXPECT_EQ(conn->reported, std::vector<int32_t>{4062});
            continue;
        }
        ASSERT_TRUE(Drive([&] { return Taken(34).size() == e.invitations; })) << peer.TranscriptText();
        EXPECT_EQ(Taken(34).back(), "0007012c00000000");
        EXPECT_TRUE(conn->reported.empty());
    }
    // Invite asks for the users online for the chat: its id, participants
    // (23), line 0, mode 2 (for an object), every name (14) and the chat's
    // code, and marks the chat as asking.
    EXPECT_EQ(xchat->DoInviteChat(), 0);
    ASSERT_TRUE(Drive([&] { return Taken(59).size() == 1; })) << peer.TranscriptText();
    EXPECT_EQ(Taken(59)[0].substr(0, 20), "0033" "0017" "0000" "02" "0e" "004d");
    EXPECT_NE(xchat->GetOwnItem().Status() & 0x20, 0);
    EXPECT_EQ(Taken(34).size(), 1u) << "only the entry with the extension was invited";
}

// The chat extension sends its data in pieces of the link's packet size.
// Data that fit one packet and cannot go are refused (5005), so that the
// extension does not take them for sent; data that went are answered with 0.
TEST_F(ChatPeerTest, AnExtensionsDataThatFitsOnePacketAndCannotGoIsRefused) {
    Open("take 9\nlogoff\n");
    // The test chat extension (code 77) alone in a plug-in folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "qvchatext-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string plugins = pattern + "/Plugins";
    ASSERT_EQ(mkdir(plugins.c_str(), 0755), 0);
    chmod(plugins.c_str(), 0755);
    std::filesystem::copy_file(std::string(QV_TEST_PLUGINS) + "/qvtestchat.so", plugins + "/testchat.so");
    chmod((plugins + "/testchat.so").c_str(), 0644);
    {
        CCXEngine engine;
        ASSERT_EQ(engine.ICXEngine({pattern}), 0);
        ASSERT_NE(engine.SelectChatExt(77), nullptr);
        auto owned = std::make_unique<ExtensionChat>(conn, 51, 77);
        ASSERT_EQ(owned->ICCXObject(nullptr, kCXKindChat), 0);
        const int32_t packet = ZOVPacketSize(conn->GetLCB());
        ASSERT_GT(packet, 20);
        const std::string few(20, 'a');
        const std::string many(static_cast<size_t>(packet) * 2 + 5, 'b');
        // A piece is a packet, but never more than a record holds after its
        // header.
        const auto piece = static_cast<size_t>(std::min(packet, kZOVMaxRecord - extchatrecords::kBytes));
        const std::string onePacket(piece, 'c');
        const std::string onePacketAndAByte(piece + 1, 'd');
        EXPECT_EQ(owned->DoSendData(58, few.data(), 20, 0, 0), 0);
        ASSERT_TRUE(Drive([&] { return Taken(9).size() == 1; })) << peer.TranscriptText();
        // The connection is no longer logged in while its link stays up:
        // nothing can be sent.
        conn->SetSessionState(kStateNone);
        struct Case {
            const char* what;
            const std::string* data;
            int32_t result;
        } const cases[] = {{"less than a packet", &few, kCXErrBadData},
                           {"exactly one packet", &onePacket, kCXErrBadData},
                           {"one packet and a byte", &onePacketAndAByte, 0},
                           {"several packets", &many, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(owned->DoSendData(58, c.data->data(), static_cast<int32_t>(c.data->size()), 0, 0), c.result);
        }
        conn->SetSessionState(kStateLoggedIn);
        EXPECT_EQ(Taken(9).size(), 1u) << peer.TranscriptText();
        owned.reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

TEST_F(ChatPeerTest, WhosOnlineAsksForTheUsersOnlineForTheChat) {
    Open("take 59\nlogoff\n");
    Feed(Participant(kChatID, "ivy"));
    Feed(Participant(kChatID, "ann"));
    chat->GetForm()->SelectField(kChatPeopleField, 1);
    EXPECT_EQ(chat->DoCommand(kCmdChatInvite), 1);
    ASSERT_TRUE(Drive([&] { return Taken(59).size() == 1; })) << peer.TranscriptText();
    // The chat's id, any kind of name, the focused participant line, mode 2
    // (for an object), every name and no chat code.
    EXPECT_EQ(Taken(59)[0].substr(0, 20), "0028" "0000" "0001" "02" "0e" "0000");
    EXPECT_EQ(chat->GetForm()->GetFocus(), chat->GetForm()->GetBoxPtr(kChatLineField))
        << "the line field is selected again";
}

// The list of users online opened to invite from lets go of the chat when
// the chat closes: a pick there afterwards reaches nothing and sends nothing.
TEST_F(ChatPeerTest, TheListToInviteFromForgetsAChatThatClosed) {
    // The answer: no error, list 70, its first name "bo".
    Open("take 59\nsend 187 00000046010000000202626f\nlogoff\n");
    Feed(Participant(kChatID, "ivy"));
    EXPECT_EQ(chat->DoCommand(kCmdChatInvite), 1);
    CQVObject* list = nullptr;
    ASSERT_TRUE(Drive([&] { return (list = dynamic_cast<CQVObject*>(conn->ObjIDToCQVServObject(70))) != nullptr; }))
        << peer.TranscriptText();
    tOpenChooserFinder find = ClientRegistries().openChooser.Find(0);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find(chat), list);
    CChat* closed = chat;
    delete chat;
    chat = nullptr;
    EXPECT_EQ(find(closed), nullptr) << "the list still holds the closed chat";
    auto* director = dynamic_cast<CViewDirector*>(list);
    ASSERT_NE(director, nullptr);
    director->DoCommand(100);  // Select
    Drive([] { return false; }, 200);
    EXPECT_TRUE(Taken(34).empty()) << peer.TranscriptText();
}

TEST_F(ChatPeerTest, TheSoundSwitchSetsTheChatsSoundFlag) {
    Open("logoff\n");
    EXPECT_FALSE(chat->SoundOn()) << "the login reply asks for no chat sounds";
    CForm* form = chat->GetForm();
    CBox* sound = form->GetBoxPtr(kChatSoundField);
    ASSERT_NE(sound, nullptr);
    form->SetLong(sound, 1);
    EXPECT_EQ(form->Validate(sound), 1);
    EXPECT_TRUE(chat->SoundOn());
    form->SetLong(sound, 0);
    form->Validate(sound);
    EXPECT_FALSE(chat->SoundOn());
}

TEST_F(ChatPeerTest, AnInvitationShowsTheChatAndTheInviterAndAnUnknownChatCodeIsRefused) {
    StartPeer(kChatLogin + "open-reply id=41 type=15 charset=1252\nlogoff\n");
    MakeConn(kChatSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    invite = new CInviteChat(conn);
    ASSERT_EQ(invite->SendObjOpen(41, 0, 0), 0);
    ASSERT_TRUE(Drive([&] { return invite->GetObjID() == 41; })) << peer.TranscriptText();
    ASSERT_NE(invite->GetForm(), nullptr);
    EXPECT_EQ(invite->GetFormID(), kInviteFormID);
    tReplyData data = Record(41, chatrecords::kInvitationType, 0);
    PutText(&data, chatrecords::kInvitationChatName, "a chat name of more than 23 bytes");
    PutText(&data, chatrecords::kInvitationUser, "Ann Example");
    EXPECT_FALSE(invite->DataArrived());
    invite->HandleObjData(&data);
    EXPECT_TRUE(invite->DataArrived());
    auto field = [&](int16_t id) {
        char text[64] = {0};
        int32_t length = sizeof text - 1;
        invite->GetForm()->GetText(invite->GetForm()->GetBoxPtr(id), text, &length);
        return std::string(text, static_cast<size_t>(length));
    };
    EXPECT_EQ(field(kInviteChatField), "a chat name of more tha");
    EXPECT_EQ(field(kInviteUserField), "Ann Example");
    // Control bytes of the names are shown as blanks.
    PutText(&data, chatrecords::kInvitationUser, "Ann\rAdmin\x07");
    invite->HandleObjData(&data);
    EXPECT_EQ(field(kInviteUserField), "Ann Admin ");
    const unsigned char* name = invite->GetChatName();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "a chat name of more tha");

    // A chat of an extension code that nothing installed knows: refused, no window.
    CInviteChat other(conn);
    tReplyData reply{};
    reply.bytes[2] = chatrecords::kInvitationObjectType;
    HostPut16(reply.bytes + 4, 42);
    HostPut16(reply.bytes + chatrecords::kOpenExtensionCode, 3);
    EXPECT_EQ(other.RequestMatch(7, &reply, nullptr), -1);
    EXPECT_EQ(other.GetDirectedWind(), nullptr);
}

}  // namespace
