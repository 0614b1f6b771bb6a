// The test server's answers to the requests that act on a folder's rows, seen
// from a bare connection: replies and forwards open new messages in the
// outbox, properties come as a page the server opens by itself, threads are
// followed by subject, containers go on the desktop, access lists list the
// world's users, typed folders open by their sub ids, and rows dropped on
// other folders stay there across a restart of the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "link/byteorder.h"
#include "client/servobject.h"
#include "link/transports/transports.h"
#include "platform/eventloop.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_opener.h"
#include "tests/endtoend/world_connection.h"

namespace {

using namespace appe2e;

// An object that records how its open went and the data it was sent.
class WorldRecorder : public CQVServObject {
public:
    using CQVServObject::CQVServObject;
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* request) override {
        replyCode = code;
        std::memcpy(replyBytes, reply->bytes, sizeof replyBytes);
        const int e = CQVServObject::RequestMatch(code, reply, request);
        if (e == 0) opened = GetObjID();
        return e;
    }
    void RequestFail(int, tReplyData* reply) override { error = HostGet16(reply->bytes); }
    void HandleObjData(tReplyData* reply) override {
        const uint8_t* r = reply->bytes;
        int type = HostGet16(r + kObjDataType);
        // The folder's own entry (a list record at index -1) is kept apart
        // from its rows' records.
        if (type == 44 && HostGet16(r + kObjDataIndex) < 0) type = kOwnEntry;
        // The length word stays as the wire has it (most significant byte
        // first); an access list's line (data type 29) comes without one:
        // its name and rights fill 28 bytes.
        const size_t n = std::min<size_t>(type == 29 ? 28 : ((r[8] << 8) | r[9]) & 0x7FFF,
                                          sizeof reply->bytes - kObjDataBytes);
        data[type].append(reinterpret_cast<const char*>(r + kObjDataBytes), n);
        // The length word as the program's message body reads it.
        const size_t counted = std::min<size_t>(static_cast<uint16_t>(HostGet16(r + 8)) & 0x7FFF,
                                                sizeof reply->bytes - kObjDataBytes);
        exact[type].append(reinterpret_cast<const char*>(r + kObjDataBytes), counted);
        if (type == 24) ended = true;
        CQVServObject::HandleObjData(reply);
    }
    static constexpr int kOwnEntry = -44;  // the key of the folder's own entry in `data`
    int16_t opened = -1;
    int error = 0;
    bool ended = false;
    int replyCode = 0;
    uint8_t replyBytes[36] = {};  // the first bytes of the matched reply
    std::map<int, std::string> data;  // by data type, as it came
    std::map<int, std::string> exact;  // the same, each record cut at its length
};

// Row `row` of the world's generated folders shows "TOPIC NNN", the topic
// repeating every eight rows, by an author repeating every six.
const char* const kWorldRowsWorld =
    "server version=5910 display=\"Test Server\"\n"
    "user name=demo password=Secret first=Demo last=User privileges=0x80\n"
    "user name=ann password=apple first=Ann last=Lee\n"
    "row type=1 name=Inbox\n"
    "row type=2 name=Projects\n"
    "folder name=Inbox rows=20\n"
    "folder name=Projects rows=5 flags=0x2008\n"
    "folder name=Contacts typed=7 rows=0\n"
    "folder name=Greetings typed=20 rows=0 flags=0x0008\n"
    "entry book=Contacts first=Bo last=Chen email=bo.chen@demo.example\n"
    "message folder=Inbox row=1 from=\"Ann Lee\" to=\"Demo User;Bo Chen\" cc=\"Cy Diaz\" subject=\"Release plan\" "
    "body=\"All builds green\\nby Thursday\"\n";

// The size word (K) of the list row named `name` among a folder's fat list
// records (object data 44, one after another): a row's record holds its
// 16-byte entry as field 2 {id 2, length 18, type 121, entry}, big-endian,
// whose last word is the size, and its name right after it as field 8010
// {id, length, type 0, the name's length byte, the name}. -1 when no row has
// the name.
int RowSizeK(const std::string& records, const std::string& name) {
    std::string field = {'\x1f', '\x4a', '\0', static_cast<char>(name.size() + 3), '\0', '\0',
                         static_cast<char>(name.size())};
    field += name;
    const std::string entryHead = {'\0', '\x02', '\0', '\x12', '\0', '\x79'};
    for (size_t at = records.find(field); at != std::string::npos; at = records.find(field, at + 1)) {
        if (at < 22 || records.compare(at - 22, entryHead.size(), entryHead) != 0) continue;
        const auto* size = reinterpret_cast<const uint8_t*>(records.data() + at - 2);
        return static_cast<int16_t>((size[0] << 8) | size[1]);
    }
    return -1;
}

class WorldRows : public WorldConnectionTest<> {
protected:
    void DropObjects() override {
        for (WorldRecorder*& r : objects_) delete r;
        objects_.clear();
    }
    // Starts the server (again, on the same state) and logs in as demo with
    // the desktop open: the desktop's id.
    int16_t Start(const char* world = kWorldRowsWorld) { return WorldConnectionTest::Start(world); }
    // Request 13 for a new directory entry (object type 21) named `name`
    // of the kind `form` (0 user, 107 gateway route, 108 remote name), as
    // the administrator's commands send it, expecting an open.
    WorldRecorder* NewEntry(const std::string& name, int16_t form) {
        tReqData r{};
        r.bytes[0] = 21;
        r.bytes[2] = static_cast<uint8_t>(name.size());
        std::memcpy(r.bytes + 3, name.data(), name.size());
        HostPut16(r.bytes + 28, form);
        WorldRecorder* made = New();
        EXPECT_EQ(made->SendRequest(13, &r, 7, 62), 0);
        EXPECT_TRUE(Pass([&] { return made->ended || made->error != 0; })) << peer_.Text();
        return made;
    }
    WorldRecorder* New() {
        objects_.push_back(new WorldRecorder(conn_));
        return objects_.back();
    }
    // Opens row `row` of the desktop: the folder's id.
    int16_t OpenRow(int16_t desktop, int row) {
        WorldRecorder* folder = New();
        EXPECT_EQ(folder->SendObjOpen(desktop, static_cast<int16_t>(row), 0), 0);
        EXPECT_TRUE(Pass([&] { return folder->ended; })) << peer_.Text();
        return folder->opened;
    }
    // Sends a record of 16-bit words in host order (the link turns them).
    void SendWords(int code, std::initializer_list<int> words) {
        tReqData r{};
        size_t at = 0;
        for (int w : words) {
            HostPut16(r.bytes + at, static_cast<int16_t>(w));
            at += 2;
        }
        conn_->SendZOV(code, &r, false);
    }
    bool Saw(const std::string& line) {
        return Pass([&] { return peer_.Text().find(line) != std::string::npos; });
    }
    // Request 63 on a row with the thread flag (backwards when asked).
    WorldRecorder* Thread(int16_t folder, int row, bool backwards) {
        return Special(folder, row, 0x40 | (backwards ? 0x20 : 0));
    }
    // Request 63 on a row with the options `options`.
    WorldRecorder* Special(int16_t folder, int row, int options) {
        WorldRecorder* next = New();
        uint8_t record[kObjOpenSpecialSize] = {};
        HostPut16(record, folder);
        HostPut16(record + 2, static_cast<int16_t>(row));
        HostPut16(record + 6, static_cast<int16_t>(options));
        HostPut16(record + 8, 0x20);
        EXPECT_EQ(next->SendObjOpenSpecial(record), 0);
        EXPECT_TRUE(Pass([&] { return next->opened >= 0 || next->error != 0; })) << peer_.Text();
        return next;
    }

    std::vector<WorldRecorder*> objects_;
};

TEST_F(WorldRows, RepliesAndForwardsOpenAsNewMessagesOfTheOutboxAddressedAsTheModeSays) {
    const int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    ASSERT_GT(inbox, 0);
    struct Case {
        const char* what;
        int row, mode;
        bool forward;
        const char* log;        // the draft the server made
        const char* subject;    // what its open sends
        const char* names;      // its To line's names
    } cases[] = {
        {"a generated row's author", 3, 0, false, "to=[Di Evans] subject=\"Re: Welcome aboard 003\"",
         "Re: Welcome aboard 003", "Di Evans"},
        {"all of a message's names but the user's own", 1, 1, false,
         "to=[Ann Lee;Bo Chen;Cy Diaz] subject=\"Re: Release plan\"", "Re: Release plan", "Ann Lee;Bo Chen;Cy Diaz"},
        {"the conference", 2, 3, false, "to=[Inbox] subject=\"Re: Team lunch 002\"", "Re: Team lunch 002", "Inbox"},
        {"a forward, with the text", 1, 0, true,
         "to=[] subject=\"Fwd: Release plan\" body=\"-------- Forwarded message --------\\nFrom: Ann Lee\\n"
         "Subject: Release plan\\n\\nAll builds green\\nby Thursday\"",
         "Fwd: Release plan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRecorder* draft = New();
        ASSERT_EQ(c.forward ? draft->SendObjFwd(inbox, static_cast<int16_t>(c.row))
                            : draft->SendObjReply(inbox, static_cast<int16_t>(c.row), static_cast<int16_t>(c.mode)),
                  0);
        ASSERT_TRUE(Pass([&] { return draft->ended || draft->error; })) << peer_.Text();
        EXPECT_EQ(draft->error, 0);
        EXPECT_NE(peer_.Text().find(c.log), std::string::npos) << peer_.Text();
        const std::string subject = draft->data[9];
        ASSERT_FALSE(subject.empty());
        EXPECT_EQ(subject.substr(1, static_cast<unsigned char>(subject[0])), c.subject);
        // Each name comes as a name record of the To line (object data 4).
        std::istringstream names(c.names);
        for (std::string name; std::getline(names, name, ';');)
            EXPECT_NE(draft->data[4].find(name), std::string::npos) << name;
    }
    // A request whose first word only happens to be an open draft's id (a
    // path open starts with its fields' length) is answered all the same.
    WorldRecorder* path = New();
    tReqData record{};
    HostPut16(record.bytes, objects_[1]->opened);
    HostPut16(record.bytes + 2, 1);
    ASSERT_EQ(path->SendRequest(68, &record, 7, 62), 0);
    EXPECT_TRUE(Pass([&] { return path->error != 0; })) << peer_.Text();
    // A row the folder does not have: nothing is made.
    WorldRecorder* none = New();
    ASSERT_EQ(none->SendObjReply(inbox, 500, 0), 0);
    ASSERT_TRUE(Saw("reply 25 error=1081")) << peer_.Text();
    EXPECT_EQ(Count(peer_.Text(), "draft made for request"), 4u);
}

TEST_F(WorldRows, NextAndPreviousInThreadFollowTheSubjectAndStopAtItsEnds) {
    const int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    ASSERT_GT(inbox, 0);
    // Rows 0, 8 and 16 share "Budget review".
    WorldRecorder* next = Thread(inbox, 8, false);
    EXPECT_GT(next->opened, 0);
    EXPECT_TRUE(Saw("thread obj=" + std::to_string(inbox) + " row=8 next row=16")) << peer_.Text();
    EXPECT_TRUE(Saw("\"Budget review 016\" opened")) << peer_.Text();
    WorldRecorder* previous = Thread(inbox, 8, true);
    EXPECT_GT(previous->opened, 0);
    EXPECT_TRUE(Saw("thread obj=" + std::to_string(inbox) + " row=8 previous row=0")) << peer_.Text();
    // Past either end: "End of thread."
    WorldRecorder* end = Thread(inbox, 16, false);
    EXPECT_EQ(end->error, 1062);
    EXPECT_EQ(end->opened, -1);
    EXPECT_EQ(Thread(inbox, 0, true)->error, 1062);
    // A container row of the desktop has no thread.
    EXPECT_EQ(Thread(desktop, 1, false)->error, 1062);
}

// A message row opened by itself, as the download robot reads a message to
// save or export it: the message comes, with its data.
TEST_F(WorldRows, AMessageRowOpenedSpeciallyComesWithItsData) {
    const int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    ASSERT_GT(inbox, 0);
    WorldRecorder* message = Special(inbox, 1, 0);
    EXPECT_EQ(message->error, 0);
    EXPECT_EQ(message->replyCode, 63);
    EXPECT_GT(message->opened, 0);
    EXPECT_TRUE(Pass([&] { return message->ended; })) << peer_.Text();
    EXPECT_TRUE(Saw("special open obj=" + std::to_string(inbox) + " row=1")) << peer_.Text();
    EXPECT_TRUE(Saw("\"Release plan\" opened")) << peer_.Text();
}

// An open of an open folder's own place (-1), as the explorer asks for the
// folder of a window, opens that folder once more; a row further before the
// first names nothing and is refused, and the session goes on serving.
TEST_F(WorldRows, AnOpenOfAFoldersOwnPlaceOpensItAndARowBeforeThatIsRefused) {
    const int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    ASSERT_GT(inbox, 0);
    WorldRecorder* none = New();
    ASSERT_EQ(none->SendObjOpen(inbox, -5, 0), 0);
    EXPECT_TRUE(Saw("request 7 obj=" + std::to_string(inbox) + " sub=-5\n[1] reply 7 error=1212")) << peer_.Text();
    EXPECT_LE(none->opened, 0);
    const int16_t self = OpenRow(inbox, -1);
    EXPECT_GT(self, 0) << peer_.Text();
    EXPECT_NE(self, inbox);
    EXPECT_TRUE(Saw("folder obj=" + std::to_string(self) + " \"Inbox\" opened with 20 row(s)")) << peer_.Text();
    const int16_t again = OpenRow(inbox, 1);
    EXPECT_GT(again, 0) << peer_.Text();
}

// Replies and forwards of a calendar's event rows: new messages with the
// event's title, a reply to one's own event addressed to oneself.
TEST_F(WorldRows, RepliesAndForwardsOfAnEventTakeItsTitle) {
    const char* const world =
        "server version=5910 display=\"Test Server\"\n"
        "user name=demo password=Secret first=Demo last=User\n"
        "row type=2 sub=21 name=\"Team Calendar\"\n"
        "folder name=\"Team Calendar\" rows=0\n"
        "event calendar=\"Team Calendar\" title=\"Design review\" start=202601061030 minutes=60 own=1\n";
    const int16_t desktop = Start(world);
    const int16_t calendar = OpenRow(desktop, 0);
    ASSERT_GT(calendar, 0);
    SendWords(25, {calendar, 0, 0});
    EXPECT_TRUE(Saw("event row obj=" + std::to_string(calendar) + " row=0 \"Design review\"")) << peer_.Text();
    EXPECT_TRUE(Saw("draft made for request 25 row=")) << peer_.Text();
    EXPECT_TRUE(Saw("to=[Demo User] subject=\"Re: Design review\"")) << peer_.Text();
    SendWords(24, {calendar, 0});
    EXPECT_TRUE(Saw("subject=\"Fwd: Design review\"")) << peer_.Text();
    EXPECT_EQ(peer_.Text().find("error=1081"), std::string::npos) << peer_.Text();
}

TEST_F(WorldRows, PropertiesArriveAsAPageTheServerOpensByItself) {
    const int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    ASSERT_GT(inbox, 0);
    SendWords(19, {inbox, 3});
    EXPECT_TRUE(Saw("\"Properties of Welcome aboard 003\" opened")) << peer_.Text();
    // The folder itself (sub id -1) and a desktop row.
    SendWords(19, {inbox, -1});
    EXPECT_TRUE(Saw("\"Properties of Inbox\" opened")) << peer_.Text();
    SendWords(19, {desktop, 1});
    EXPECT_TRUE(Saw("\"Properties of Projects\" opened")) << peer_.Text();
    SendWords(19, {inbox, 900});
    EXPECT_TRUE(Saw("reply 19 error=1081")) << peer_.Text();
    EXPECT_EQ(peer_.Text().find("error=1212"), std::string::npos) << peer_.Text();
}

// A folder's open describes the folder itself right after its open record:
// its own entry (a list record at index -1) with the name its row shows and
// the type and sub type the open gives (a calendar stays a calendar for the
// client that takes the entry as the folder's own), and no subject.
TEST_F(WorldRows, AFoldersOpenDescribesTheFolderAsItsRowShowsIt) {
    const int16_t desktop = Start(
        "server version=5910\n"
        "user name=demo password=Secret first=Demo last=User\n"
        "row type=2 name=Projects\n"
        "row type=2 sub=21 name=\"Team Calendar\"\n"
        "folder name=Projects rows=2\n"
        "folder name=\"Team Calendar\" rows=0\n"
        "folder name=Contacts typed=7 rows=0\n");
    ASSERT_GT(desktop, 0);
    struct Own {
        int type = -1, subType = -1;
        std::map<int, std::string> texts;  // text fields by id
    };
    // Field records {id, length L (value + 2), type, value}, most significant
    // byte first; the first is field 2, the 16-byte list entry.
    auto read = [](const std::string& d) {
        Own own;
        auto word = [&](size_t at) { return (static_cast<uint8_t>(d[at]) << 8) | static_cast<uint8_t>(d[at + 1]); };
        for (size_t at = 0; at + 6 <= d.size();) {
            const int id = static_cast<int16_t>(word(at));
            const size_t length = static_cast<size_t>(word(at + 2));
            if (length < 2 || at + 4 + length > d.size()) break;
            const std::string value = d.substr(at + 6, length - 2);
            if (id == 2 && value.size() == 16) {
                own.type = static_cast<uint8_t>(value[0]);
                own.subType = static_cast<uint8_t>(value[1]);
            } else if (word(at + 4) == 0 && !value.empty()) {
                own.texts[id] = value.substr(1, static_cast<uint8_t>(value[0]));
            }
            at += 4 + length;
        }
        return own;
    };
    WorldRecorder* projects = New();
    ASSERT_EQ(projects->SendObjOpen(desktop, 0, 0), 0);
    WorldRecorder* calendar = New();
    ASSERT_EQ(calendar->SendObjOpen(desktop, 1, 0), 0);
    WorldRecorder* book = New();
    uint8_t record[kObjOpenSpecialSize] = {};
    HostPut16(record, 1);
    HostPut16(record + 2, 7);
    ASSERT_EQ(book->SendObjOpenSpecial(record), 0);
    struct Case {
        WorldRecorder* folder;
        const char* name;
        int type, subType;
    } cases[] = {{projects, "Projects", 2, 0}, {calendar, "Team Calendar", 2, 21}, {book, "Contacts", 2, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Pass([&] { return c.folder->ended; })) << peer_.Text();
        ASSERT_TRUE(c.folder->data.count(WorldRecorder::kOwnEntry)) << "no own entry";
        const Own own = read(c.folder->exact[WorldRecorder::kOwnEntry]);
        EXPECT_EQ(own.type, c.type);
        EXPECT_EQ(own.subType, c.subType);
        EXPECT_EQ(own.texts, (std::map<int, std::string>{{8010, c.name}})) << "a name and no subject";
    }
}

TEST_F(WorldRows, ATypedFolderOpensAndStaysOnTheDesktopOnceAdded) {
    int16_t desktop = Start();
    WorldRecorder* book = New();
    uint8_t record[kObjOpenSpecialSize] = {};
    HostPut16(record, 1);
    HostPut16(record + 2, 7);
    ASSERT_EQ(book->SendObjOpenSpecial(record), 0);
    ASSERT_TRUE(Pass([&] { return book->ended; })) << peer_.Text();
    EXPECT_TRUE(Saw("typed folder sub=7 is \"Contacts\"")) << peer_.Text();
    EXPECT_TRUE(Saw("folder obj=" + std::to_string(book->opened) + " \"Contacts\" opened with 1 row(s)"));
    // The entry's row: its name, and its e-mail address as the subject the
    // book's e-mail column shows.
    const std::string rows = book->data[44];
    EXPECT_NE(rows.find("\x07" "Bo Chen"), std::string::npos);
    EXPECT_NE(rows.find("\x14" "bo.chen@demo.example"), std::string::npos);
    // Opened again by the place its special open named, while it is open:
    // the server names the open one.
    SendWords(7, {1, 7, 0});
    EXPECT_TRUE(Saw("obj=" + std::to_string(book->opened) + " is open already")) << peer_.Text();
    EXPECT_EQ(peer_.Text().find("reply 7 error=1212"), std::string::npos) << peer_.Text();
    // Add to Desktop on the book itself; a second time changes nothing, and
    // a user the world does not have is refused.
    // The 20-byte record: object id, sub id, an alias's name.
    auto add = [&](const std::string& alias) {
        tReqData r{};
        HostPut16(r.bytes, book->opened);
        HostPut16(r.bytes + 2, -1);
        r.bytes[4] = static_cast<uint8_t>(alias.size());
        std::memcpy(r.bytes + 5, alias.data(), alias.size());
        conn_->SendZOVPacked(29, &r, 20, false);
    };
    add("");
    EXPECT_TRUE(Saw("desktop of demo gets \"Contacts\"")) << peer_.Text();
    add("");
    EXPECT_TRUE(Saw("\"Contacts\" is on the desktop of demo already")) << peer_.Text();
    add("nobody");
    EXPECT_TRUE(Saw("reply 29 error=1035")) << peer_.Text();
    // Started again on the same state, the desktop has the row, which opens.
    desktop = Start();
    EXPECT_TRUE(Saw("[1] desktop obj=50 opened with 3 row(s)")) << peer_.Text();
    EXPECT_GT(OpenRow(desktop, 2), 0);
    EXPECT_TRUE(Saw("[1] folder obj=51 \"Contacts\" opened with 1 row(s)")) << peer_.Text();
}

TEST_F(WorldRows, TheAccessListOfAContainerListsTheUsersWithTheAskersRights) {
    const int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    WorldRecorder* list = New();
    tReqData r{};
    HostPut16(r.bytes, inbox);
    HostPut16(r.bytes + 2, -1);
    ASSERT_EQ(list->SendRequest(55, &r, 7, 62), 0);
    ASSERT_TRUE(Pass([&] { return list->ended || list->error; })) << peer_.Text();
    EXPECT_EQ(list->error, 0);
    EXPECT_TRUE(Saw("access list obj=" + std::to_string(list->opened) + " of \"Inbox\" with 2 line(s)"));
    // One line a user: the name with its length byte at 0, the rights at 24.
    const std::string& lines = list->data[29];
    ASSERT_EQ(lines.size(), 2u * 28);
    EXPECT_EQ(lines.substr(0, 5), "\x04" "demo");
    EXPECT_EQ(lines.substr(28, 4), "\x03" "ann");
    // A message row has no access list of its own.
    WorldRecorder* row = New();
    HostPut16(r.bytes + 2, 4);
    ASSERT_EQ(row->SendRequest(55, &r, 7, 62), 0);
    ASSERT_TRUE(Pass([&] { return row->error != 0; })) << peer_.Text();
    EXPECT_EQ(row->error, 1081);
}

// A new voice greeting (File > New > New Voice Greeting) is created in the
// user's greetings folder and opens; before, its create went unanswered and
// every reply after it paired with the wrong request.
TEST_F(WorldRows, ANewVoiceGreetingIsAnsweredSoThatTheRequestsAfterItPairAsSent) {
    const int16_t desktop = Start();
    WorldRecorder* greeting = New();
    ASSERT_EQ(greeting->SendObjCreate(17, 0, 71, nullptr, 0, nullptr, nullptr, 1, 20), 0);
    WorldRecorder* after = New();
    ASSERT_EQ(after->SendObjOpen(desktop, 0, 0), 0);
    ASSERT_TRUE(Pass([&] { return greeting->ended && after->ended; })) << peer_.Text();
    EXPECT_EQ(greeting->error, 0);
    EXPECT_TRUE(Saw("calendar item obj=" + std::to_string(greeting->opened) + " opened row=0 form=71"))
        << peer_.Text();
    EXPECT_TRUE(Saw("folder obj=" + std::to_string(after->opened) + " \"Inbox\" opened")) << peer_.Text();
}

TEST_F(WorldRows, RowsDroppedOnAnotherFolderStayThereAndAMoveTakesThemOutOfTheSource) {
    int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    const int16_t projects = OpenRow(desktop, 1);
    // The 24-byte record: source and row, target and row, row given, the
    // place, 0 (no attachment), 0, 0, -1, 0x7FFF.
    auto drop = [&](int code, int row, int16_t target, int targetRow) {
        SendWords(code, {inbox, row, target, targetRow, targetRow >= 0 ? 1 : 0, 10, 20, 0, 0, 0, -1, 0x7FFF});
    };
    drop(15, 3, desktop, 1);  // moved onto the desktop's Projects row
    EXPECT_TRUE(Saw("move \"Inbox\" row=3 to \"Projects\" row=5")) << peer_.Text();
    drop(16, 4, projects, -1);  // copied into the open Projects window
    EXPECT_TRUE(Saw("copy \"Inbox\" row=4 to \"Projects\" row=6")) << peer_.Text();
    drop(17, 5, projects, -1);
    EXPECT_TRUE(Saw("link \"Inbox\" row=5 to \"Projects\" row=7")) << peer_.Text();
    // A row that is not there is not kept.
    drop(15, 3, projects, -1);
    EXPECT_TRUE(Saw("move of obj=" + std::to_string(inbox) + " row=3 to obj=" + std::to_string(projects) +
                    " not kept"))
        << peer_.Text();

    desktop = Start();
    EXPECT_GT(OpenRow(desktop, 0), 0);
    EXPECT_GT(OpenRow(desktop, 1), 0);
    EXPECT_TRUE(Saw("[1] folder obj=51 \"Inbox\" opened with 19 row(s)")) << peer_.Text();
    EXPECT_TRUE(Saw("[1] folder obj=52 \"Projects\" opened with 8 row(s)")) << peer_.Text();
    // The moved row opens as the message it was.
    WorldRecorder* moved = New();
    ASSERT_EQ(moved->SendObjOpen(52, 5, 0), 0);
    EXPECT_TRUE(Saw("[1] message obj=53 \"Welcome aboard 003\" opened")) << peer_.Text();
}

// An editable object's style stream is cleared (request 11, kinds 32 and 42)
// before a form or document is closed or saved: no reply is due, and none
// comes (an answer would be a "not handled" the client never asked for).
TEST_F(WorldRows, AClearedStyleStreamIsTakenWithoutAnAnswer) {
    const int16_t inbox = OpenRow(Start(), 0);
    ASSERT_GT(inbox, 0);
    for (int kind : {32, 42}) SendWords(11, {inbox, kind, 0, 0, 0, -1, -1});
    EXPECT_TRUE(Saw("styles cleared obj=" + std::to_string(inbox) + " kind=42")) << peer_.Text();
    EXPECT_NE(peer_.Text().find("styles cleared obj=" + std::to_string(inbox) + " kind=32"), std::string::npos);
    EXPECT_EQ(peer_.Text().find("reply 11 error"), std::string::npos) << peer_.Text();
}

// A draft keeps the style streams a client stores with it (request 10,
// kinds 32 and 42, whole from offset 0, in packets): opened again, also
// after a restart of the server, it comes with the native stream the client
// stored instead of the compact one the world gives it; a cleared stream
// (request 11, length -1) gives the world's back.
TEST_F(WorldRows, ADraftOpensWithTheStylesAClientStoredWithIt) {
    const std::string world = std::string(kWorldRowsWorld) +
                              "message folder=Inbox row=2 draft from=\"Demo User\" to=\"Bo Chen\" subject=\"Notes\" "
                              "body=\"First\\nSecond\" styles=old\n";
    auto open = [&](int16_t inbox) {
        WorldRecorder* draft = New();
        EXPECT_EQ(draft->SendObjOpen(inbox, 2, 0), 0);
        EXPECT_TRUE(Pass([&] { return draft->ended || draft->error != 0; })) << peer_.Text();
        return draft;
    };
    int16_t inbox = OpenRow(Start(world.c_str()), 0);
    WorldRecorder* first = open(inbox);
    const std::string compact = first->exact[32];
    ASSERT_FALSE(compact.empty()) << "the world's draft comes with compact styles";
    EXPECT_EQ(first->exact.count(42), 0u);
    // A native stream longer than a packet, stored twice: the second
    // replaces the first.
    // (Packets carry at most a few hundred bytes.)
    std::string styles(2500, '\0');
    for (size_t i = 0; i < styles.size(); ++i) styles[i] = static_cast<char>(i * 7 + 1);
    const std::string older(50, 'x');
    for (const std::string* stream : {&older, static_cast<const std::string*>(&styles)})
        first->SendBufferToServer(reinterpret_cast<const uint8_t*>(stream->data()),
                                  static_cast<int32_t>(stream->size()), 0, 42, 0, false);
    first->SendObjCloseRequest();
    EXPECT_TRUE(Saw("close obj=" + std::to_string(first->opened))) << peer_.Text();
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "in the same session");
        if (restarted) inbox = OpenRow(Start(world.c_str()), 0);
        WorldRecorder* again = open(inbox);
        EXPECT_EQ(again->exact[42].size(), styles.size());
        EXPECT_TRUE(again->exact[42] == styles) << "the stream stored\n" << peer_.Text();
        EXPECT_EQ(again->exact.count(32), 0u) << "the native stream alone";
        if (restarted) {
            SendWords(11, {again->opened, 42, 0, 0, 0, -1, -1});
            again->SendObjCloseRequest();
            EXPECT_TRUE(Saw("close obj=" + std::to_string(again->opened))) << peer_.Text();
        }
    }
    WorldRecorder* cleared = open(inbox);
    EXPECT_EQ(cleared->exact.count(42), 0u);
    EXPECT_TRUE(cleared->exact[32] == compact) << "the world's compact styles again";
}

// Reading a message marks its row read for the user, and Mark as Read or
// Unread (request 9, attribute 15) sets the mark; the marks are stored, so
// the folder lists its rows so after a restart of the server.
TEST_F(WorldRows, ReadMarksStayAcrossARestart) {
    // The unread bit of each row of the folder's list, in order: each row's
    // list entry is field 2 (16 bytes of type 121), whose status word
    // travels least significant byte first. The recorder keeps each record
    // with what follows it in the reply, so the entries are found by their
    // field head.
    auto unread = [](const WorldRecorder* folder) {
        std::vector<bool> rows;
        const auto it = folder->data.find(44);
        if (it == folder->data.end()) return rows;
        const std::string head("\x00\x02\x00\x12\x00\x79", 6);
        for (size_t at = it->second.find(head); at != std::string::npos && at + 6 + 16 <= it->second.size();
             at = it->second.find(head, at + 6 + 16))
            rows.push_back((static_cast<uint8_t>(it->second[at + 6 + 6]) & 0x80) != 0);
        return rows;
    };
    auto open = [&](int16_t desktop) {
        WorldRecorder* inbox = New();
        EXPECT_EQ(inbox->SendObjOpen(desktop, 0, 0), 0);
        EXPECT_TRUE(Pass([&] { return inbox->ended; })) << peer_.Text();
        return inbox;
    };
    int16_t desktop = Start();
    WorldRecorder* inbox = open(desktop);
    // As made: every third row unread.
    std::vector<bool> rows = unread(inbox);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_TRUE(rows[0] && !rows[1] && !rows[2] && rows[3]);
    // Row 0 read by opening it, row 1 marked unread, row 3 marked read.
    WorldRecorder* message = New();
    ASSERT_EQ(message->SendObjOpen(inbox->opened, 0, 0), 0);
    EXPECT_TRUE(Pass([&] { return message->opened >= 0 || message->error != 0; })) << peer_.Text();
    SendWords(9, {inbox->opened, 15, 1, 1});
    SendWords(9, {inbox->opened, 15, 3, 0});
    EXPECT_TRUE(Saw("mark obj=" + std::to_string(inbox->opened) + " row=3 unread=0")) << peer_.Text();

    desktop = Start();
    rows = unread(open(desktop));
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_FALSE(rows[0]) << "read by opening it";
    EXPECT_TRUE(rows[1]) << "marked unread";
    EXPECT_FALSE(rows[3]) << "marked read";
    EXPECT_TRUE(rows[6]) << "untouched";
}

// File > New in the desktop window: request 13 from the desktop with the
// window flags 0 and -1. The server answers with the new row (reply 13, then
// the row as object data 44), which the creating object opens at once; the
// rows stay on the desktop across a restart of the server and open again.
TEST_F(WorldRows, ObjectsMadeByFileNewComeAsDesktopRowsThatOpenAndStay) {
    const struct {
        int type;
        int16_t sub, form;
        const char* name;
        const char* opened;  // what the server logs when the new row opens
    } kinds[] = {
        {22, 0, 0, "New Document", "document open obj=%d name=New Document"},
        {22, 0, 13201, "New Presentation", "document open obj=%d name=New Presentation"},
        {2, -1, 0, "New Folder", "folder obj=%d \"New Folder\" opened"},
        {1, 0, 0, "New Conference", "folder obj=%d \"New Conference\" opened"},
        {1, 28, 24011, "New Group Calendar", "folder obj=%d \"New Group Calendar\" opened"},
        {14, 0, 0, "New Chat File", "chat obj=%d \"New Chat File\" joined by demo"},
    };
    int16_t desktop = Start();
    const int16_t point[2] = {30, 40};
    std::vector<int> rows;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        unsigned char name[32] = {static_cast<unsigned char>(std::strlen(k.name))};
        std::memcpy(name + 1, k.name, name[0]);
        WorldRecorder* made = New();
        ASSERT_EQ(made->SendObjCreate(k.type, desktop, k.sub, name, k.form, point, nullptr, 0, -1), 0);
        ASSERT_TRUE(Pass([&] { return made->opened >= 0 || made->error != 0; })) << peer_.Text();
        EXPECT_EQ(made->error, 0);
        const int row = 2 + static_cast<int>(rows.size());
        rows.push_back(row);
        EXPECT_TRUE(Saw("create kind=" + std::to_string(k.type) + " form=" + std::to_string(k.form) + " name=" +
                        k.name + " in obj=" + std::to_string(desktop) + " row=" + std::to_string(row)))
            << peer_.Text();
        char opened[96];
        std::snprintf(opened, sizeof opened, k.opened, made->opened);
        EXPECT_TRUE(Saw(opened)) << peer_.Text();
    }
    // A creation in a folder that takes no items is refused as not
    // permitted, not left unanswered.
    const int16_t inbox = OpenRow(desktop, 0);
    WorldRecorder* refused = New();
    unsigned char folderName[] = "\x0A" "New Folder";
    ASSERT_EQ(refused->SendObjCreate(2, inbox, -1, folderName, 0, point, nullptr, 0, -1), 0);
    ASSERT_TRUE(Pass([&] { return refused->error != 0; })) << peer_.Text();
    EXPECT_EQ(refused->error, 1030);

    // The rows are still there after a restart, and open as before.
    desktop = Start();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        WorldRecorder* again = New();
        ASSERT_EQ(again->SendObjOpen(desktop, static_cast<int16_t>(rows[i]), 0), 0);
        ASSERT_TRUE(Pass([&] { return again->opened >= 0 || again->error != 0; })) << peer_.Text();
        EXPECT_EQ(again->error, 0);
        char opened[96];
        std::snprintf(opened, sizeof opened, kinds[i].opened, again->opened);
        EXPECT_TRUE(Saw(opened)) << peer_.Text();
    }
}

// File > New in a folder window other than the desktop: the folder's flags
// decide (items may be put in; conferences may be made), the new object is
// the folder's next row after its own and opens at once; what is typed into
// a new document is kept and is there when it opens again, after a restart.
TEST_F(WorldRows, ObjectsMadeInAFolderAreItsRowsAndANewDocumentKeepsItsText) {
    int16_t desktop = Start();
    int16_t projects = OpenRow(desktop, 1);
    ASSERT_GT(projects, 0);
    const int16_t point[2] = {30, 40};
    const struct {
        int type;
        int16_t sub;
        const char* name;
        const char* opened;  // what the server logs when the new row opens
    } kinds[] = {
        {22, 0, "Plan", "document open obj=%d name=Plan"},
        {2, -1, "Specs", "folder obj=%d \"Specs\" opened"},
        {1, 0, "Reviews", "folder obj=%d \"Reviews\" opened"},
        {14, 0, "Standup", "chat obj=%d \"Standup\" joined by demo"},
    };
    auto create = [&](int type, int16_t folder, int16_t sub, const std::string& name) {
        unsigned char text[32] = {static_cast<unsigned char>(name.size())};
        std::memcpy(text + 1, name.data(), name.size());
        WorldRecorder* made = New();
        EXPECT_EQ(made->SendObjCreate(type, folder, sub, text, 0, point, nullptr, 0, -1), 0);
        EXPECT_TRUE(Pass([&] { return made->opened >= 0 || made->error != 0; })) << peer_.Text();
        return made;
    };
    WorldRecorder* plan = nullptr;
    for (size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i].name);
        WorldRecorder* made = create(kinds[i].type, projects, kinds[i].sub, kinds[i].name);
        EXPECT_EQ(made->error, 0);
        // After the folder's five messages.
        EXPECT_TRUE(Saw("create kind=" + std::to_string(kinds[i].type) + " form=0 name=" + kinds[i].name +
                        " in obj=" + std::to_string(projects) + " row=" + std::to_string(5 + i)))
            << peer_.Text();
        char opened[96];
        std::snprintf(opened, sizeof opened, kinds[i].opened, made->opened);
        EXPECT_TRUE(Saw(opened)) << peer_.Text();
        if (i == 0) plan = made;
    }

    // Where the user may not, a clear error.
    const int16_t inbox = OpenRow(desktop, 0);
    WorldRecorder* greetings = New();
    uint8_t typed[kObjOpenSpecialSize] = {};
    HostPut16(typed, 1);
    HostPut16(typed + 2, 20);
    ASSERT_EQ(greetings->SendObjOpenSpecial(typed), 0);
    ASSERT_TRUE(Pass([&] { return greetings->ended; })) << peer_.Text();
    const struct {
        const char* what;
        int16_t folder;
        int type;
        const char* name;
        int error;
    } refusals[] = {
        {"a folder that takes no items", inbox, 2, "Box", 1030},
        {"a conference where only items go", greetings->opened, 1, "Talks", 1030},
        {"a blank name", projects, 22, "", 1028},
        {"a folder where items go", greetings->opened, 2, "Box", 0},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(create(r.type, r.folder, -1, r.name)->error, r.error) << peer_.Text();
    }

    // Text typed into the new document, some of it taken out again, then
    // the document closed.
    const std::string typedText = "Step one\rStep two";
    plan->SendBufferToServer(reinterpret_cast<const uint8_t*>(typedText.data()),
                             static_cast<int32_t>(typedText.size()), 0, 6, 0, false);
    tReqData cut{};
    ZOVPut16(cut.bytes, static_cast<uint16_t>(plan->opened));
    ZOVPut16(cut.bytes + 2, 6);
    ZOVPut32(cut.bytes + 4, 4);
    ZOVPut32(cut.bytes + 10, 4);  // " one"
    conn_->SendZOV(11, &cut, false);
    plan->SendObjCloseRequest();
    EXPECT_TRUE(Saw("document obj=" + std::to_string(plan->opened) + " closed bytes=13 text=\"Step\rStep two\""))
        << peer_.Text();

    // Started again: the folder has the four rows after its messages, the
    // document opens with its text, the folder as the folder it is.
    desktop = Start();
    WorldRecorder* reopened = New();
    ASSERT_EQ(reopened->SendObjOpen(desktop, 1, 0), 0);
    ASSERT_TRUE(Pass([&] { return reopened->ended; })) << peer_.Text();
    projects = reopened->opened;
    EXPECT_TRUE(Saw("\"Projects\" opened with 9 row(s)")) << peer_.Text();
    // The document's row lists the size it was saved with (13 bytes: 1K); the
    // folder made beside it holds nothing.
    EXPECT_EQ(RowSizeK(reopened->data[44], "Plan"), 1);
    EXPECT_EQ(RowSizeK(reopened->data[44], "Specs"), 0);
    WorldRecorder* again = New();
    ASSERT_EQ(again->SendObjOpen(projects, 5, 0), 0);
    ASSERT_TRUE(Pass([&] { return again->ended || again->error != 0; })) << peer_.Text();
    EXPECT_EQ(again->error, 0);
    // The text's pieces as they came, up to the end of the text.
    EXPECT_STREQ(again->data[6].c_str(), "Step\rStep two");
    // Changed again, but closed without saving: the text stays as it was.
    const std::string more = "Step zero\r";
    again->SendBufferToServer(reinterpret_cast<const uint8_t*>(more.data()), static_cast<int32_t>(more.size()), 0, 6,
                              0, false);
    EXPECT_TRUE(Saw("document obj=" + std::to_string(again->opened) + " text now 23 byte(s)")) << peer_.Text();
    again->SetCloseOptions(1);
    again->SendObjCloseRequest();
    EXPECT_TRUE(Saw("document obj=" + std::to_string(again->opened) + " closed, changes dropped")) << peer_.Text();
    WorldRecorder* unchanged = New();
    ASSERT_EQ(unchanged->SendObjOpen(projects, 5, 0), 0);
    ASSERT_TRUE(Pass([&] { return unchanged->ended || unchanged->error != 0; })) << peer_.Text();
    EXPECT_STREQ(unchanged->data[6].c_str(), "Step\rStep two");
    WorldRecorder* specs = New();
    ASSERT_EQ(specs->SendObjOpen(projects, 6, 0), 0);
    ASSERT_TRUE(Pass([&] { return specs->ended || specs->error != 0; })) << peer_.Text();
    EXPECT_TRUE(Saw("folder obj=" + std::to_string(specs->opened) + " \"Specs\" opened with 0 row(s)"))
        << peer_.Text();
}

// The explorer's tree opens the user's desktop by request 7 on the place
// it stands (object 100, row 0), not by the special open of the login:
// answered "open already" while the desktop is open, else the desktop opens
// with its rows. Before, it was "not handled".
TEST_F(WorldRows, TheDesktopOpensByItsPlaceAsByTheSpecialOpen) {
    // The desktop the login opened is closed again by the start.
    const int16_t first = Start();
    WorldRecorder* desktop = New();
    ASSERT_EQ(desktop->SendObjOpen(100, 0, 0), 0);
    ASSERT_TRUE(Pass([&] { return desktop->ended || desktop->error != 0; })) << peer_.Text();
    EXPECT_EQ(desktop->error, 0);
    EXPECT_EQ(desktop->GetObjType(), 0);
    EXPECT_NE(desktop->opened, first);
    EXPECT_TRUE(Saw("desktop obj=" + std::to_string(desktop->opened) + " opened with 2 row(s)")) << peer_.Text();
    // Open on the client: the server names the open one.
    SendWords(7, {100, 0, 0});
    EXPECT_TRUE(Saw("obj=" + std::to_string(desktop->opened) + " is open already")) << peer_.Text();
    EXPECT_EQ(peer_.Text().find("reply 7 error=1212"), std::string::npos) << peer_.Text();
    // However many objects the session opens, none takes that number: an
    // open of the place is still the desktop's, never a row of another
    // object. Before, the hundredth object was numbered 100 and the
    // explorer's tree then got "not handled".
    const int16_t inbox = OpenRow(Start(), 0);
    ASSERT_GT(inbox, 0);
    int16_t last = inbox;
    for (int i = 0; last < 102; ++i) {
        WorldRecorder* message = New();
        ASSERT_EQ(message->SendObjOpen(inbox, static_cast<int16_t>(i % 20), 0), 0);
        ASSERT_TRUE(Pass([&] { return message->opened >= 0 || message->error != 0; })) << peer_.Text();
        ASSERT_GT(message->opened, last);
        ASSERT_NE(message->opened, 100);
        last = message->opened;
    }
    const size_t opens = peer_.Text().size();
    WorldRecorder* again = New();
    ASSERT_EQ(again->SendObjOpen(100, 0, 0), 0);
    ASSERT_TRUE(Pass([&] { return again->ended || again->error != 0; })) << peer_.Text();
    EXPECT_EQ(again->error, 0);
    EXPECT_EQ(again->GetObjType(), 0);
    EXPECT_NE(peer_.Text().find("desktop obj=", opens), std::string::npos) << peer_.Text();
}

// A calendar whose window makes both new calendar items and other objects
// (File > New > New Folder, New Document): every new row takes a number of
// its own, whichever kind came first, and each row opens as what was made
// there. Before, a calendar item took the row of a folder made before it, so
// its open brought that folder instead.
TEST_F(WorldRows, NewItemsAndNewObjectsOfACalendarTakeRowsOfTheirOwn) {
    const char* const kCalendarWorld =
        "server version=5910 display=\"Test Server\"\n"
        "user name=demo password=Secret first=Demo last=User privileges=0x80\n"
        "row type=2 sub=21 name=Team\n"
        "folder name=Team rows=0 flags=0x68\n"
        "event calendar=Team title=Standup start=202601050915 minutes=15 own=1\n";
    const int16_t desktop = Start(kCalendarWorld);
    const int16_t team = OpenRow(desktop, 0);
    ASSERT_GT(team, 0);
    auto object = [&](int type, const std::string& name) {
        unsigned char text[32] = {static_cast<unsigned char>(name.size())};
        std::memcpy(text + 1, name.data(), name.size());
        WorldRecorder* made = New();
        EXPECT_EQ(made->SendObjCreate(type, team, -1, text, 0, nullptr, nullptr, 0, -1), 0);
        EXPECT_TRUE(Pass([&] { return made->opened >= 0 || made->error != 0; })) << peer_.Text();
        return made;
    };
    auto item = [&](int form) {
        WorldRecorder* made = New();
        EXPECT_EQ(made->SendObjCreate(12, 0, static_cast<int16_t>(form), nullptr, 0, nullptr, nullptr, team, -1), 0);
        EXPECT_TRUE(Pass([&] { return made->opened >= 0 || made->error != 0; })) << peer_.Text();
        return made;
    };
    const std::string in = " in obj=" + std::to_string(team) + " row=";
    // After the calendar's one event: a folder, an item, a voice greeting,
    // a document, in turn.
    WorldRecorder* specs = object(2, "Specs");
    EXPECT_TRUE(Saw("create kind=2 form=0 name=Specs" + in + "1\n")) << peer_.Text();
    EXPECT_TRUE(Saw("folder obj=" + std::to_string(specs->opened) + " \"Specs\" opened")) << peer_.Text();
    WorldRecorder* meeting = item(161);
    EXPECT_TRUE(Saw("calendar item obj=" + std::to_string(meeting->opened) + " opened row=2 form=161"))
        << peer_.Text();
    WorldRecorder* greeting = item(71);
    EXPECT_TRUE(Saw("calendar item obj=" + std::to_string(greeting->opened) + " opened row=3 form=71"))
        << peer_.Text();
    WorldRecorder* plan = object(22, "Plan");
    EXPECT_TRUE(Saw("create kind=22 form=0 name=Plan" + in + "4\n")) << peer_.Text();
    EXPECT_TRUE(Saw("document open obj=" + std::to_string(plan->opened) + " name=Plan")) << peer_.Text();
    // Each row opened again is what was made there.
    const struct {
        int row;
        const char* opened;
    } rows[] = {{1, "folder obj=%d \"Specs\" opened"},
                {2, "calendar item obj=%d opened row=2 form=161"},
                {3, "calendar item obj=%d opened row=3 form=71"},
                {4, "document open obj=%d name=Plan"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        WorldRecorder* again = New();
        ASSERT_EQ(again->SendObjOpen(team, static_cast<int16_t>(r.row), 0), 0);
        ASSERT_TRUE(Pass([&] { return again->opened >= 0 || again->error != 0; })) << peer_.Text();
        EXPECT_EQ(again->error, 0);
        char opened[96];
        std::snprintf(opened, sizeof opened, r.opened, again->opened);
        EXPECT_TRUE(Saw(opened)) << peer_.Text();
    }
}

// A new form document from a folder's pop-up menu (a mail list, a group,
// gateway settings): request 13 of type 17 with the form and its kind and the
// folder, which awaits no reply. The document opens by itself and stays as a
// row of the folder; a folder that takes no items makes nothing, and the
// requests after either pair with their own replies.
TEST_F(WorldRows, ANewFormDocumentFromAFoldersMenuOpensByItselfAndStaysAsItsRow) {
    int16_t desktop = Start();
    int16_t projects = OpenRow(desktop, 1);
    const int16_t inbox = OpenRow(desktop, 0);
    auto create = [&](int16_t folder, int16_t form, int16_t kind) {
        tReqData record{};
        record.bytes[0] = 17;
        HostPut16(record.bytes + 28, form);
        HostPut16(record.bytes + 30, kind);
        HostPut16(record.bytes + 46, 1);
        HostPut16(record.bytes + 48, folder);
        conn_->SendZOV(13, &record, false);
    };
    create(projects, 23005, 118);
    EXPECT_TRUE(Saw("form document form=23005 value=118 name=Mail List in obj=" + std::to_string(projects) +
                    " row=5"))
        << peer_.Text();
    EXPECT_TRUE(Saw("form document obj=" + std::to_string(inbox + 1) + " form=23005 \"Mail List\" opened"))
        << peer_.Text();
    create(inbox, 23001, 126);
    EXPECT_TRUE(Saw("form document form=23001 value=126 in obj=" + std::to_string(inbox) + " refused")) << peer_.Text();
    // A request after them is answered as its own.
    WorldRecorder* after = New();
    ASSERT_EQ(after->SendObjOpen(inbox, 1, 0), 0);
    ASSERT_TRUE(Pass([&] { return after->ended || after->error != 0; })) << peer_.Text();
    EXPECT_EQ(after->error, 0);
    EXPECT_TRUE(Saw("message obj=" + std::to_string(after->opened) + " \"Release plan\" opened")) << peer_.Text();

    // Started again: the folder has the row, which opens as the form document.
    desktop = Start();
    projects = OpenRow(desktop, 1);
    EXPECT_TRUE(Saw("\"Projects\" opened with 6 row(s)")) << peer_.Text();
    WorldRecorder* again = New();
    ASSERT_EQ(again->SendObjOpen(projects, 5, 0), 0);
    ASSERT_TRUE(Pass([&] { return again->ended || again->error != 0; })) << peer_.Text();
    EXPECT_EQ(again->error, 0);
    EXPECT_TRUE(Saw("form document obj=" + std::to_string(again->opened) + " form=23005 \"Mail List\" opened"))
        << peer_.Text();
}

// The administrator's New User, New Gateway Route and New Remote Name: the
// server makes the entry and opens it on its form for that kind, so that the
// form shows.
TEST_F(WorldRows, ANewDirectoryEntryOpensOnTheFormOfItsKind) {
    const struct {
        int16_t create;  // the form id the create names
        int form;        // the form the entry opens on
    } kinds[] = {{0, 2200}, {107, 2207}, {108, 2208}};
    Start();
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.create);
        WorldRecorder* made = NewEntry("New User", k.create);
        EXPECT_EQ(made->error, 0);
        EXPECT_EQ(made->replyCode, 7);
        ASSERT_GE(made->opened, 0);
        // A form document (17) on the kind's form, which the user may change.
        EXPECT_EQ(made->replyBytes[2], 17);
        EXPECT_EQ(HostGet16(made->replyBytes + 10), k.form);
        EXPECT_NE(HostGet32(made->replyBytes + 30) & 0x20, 0);
        EXPECT_TRUE(made->ended);
        EXPECT_TRUE(Saw("new entry name=New User form=" + std::to_string(k.create))) << peer_.Text();
        EXPECT_TRUE(Saw("new entry obj=" + std::to_string(made->opened) + " form=" + std::to_string(k.form) +
                        " opened"))
            << peer_.Text();
    }
    // A kind the server does not know is refused with the error of a
    // request it does not serve.
    EXPECT_EQ(NewEntry("New User", 5)->error, 1212);
}

}  // namespace
