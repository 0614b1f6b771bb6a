// Find against the test server, from a bare connection: the search form
// opens as form 8000, the words it sends come back as a search result list
// the server opens by itself, whose rows are the rows of the searched
// folders that hold every word, and a result row opens as the message it
// was found at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/servobject.h"
#include "link/transports/transports.h"
#include "platform/eventloop.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_opener.h"
#include "tests/endtoend/world_connection.h"

namespace {

using namespace appe2e;

// One list row as it came: its index, name (8010) and subject (9).
struct Row {
    int index = 0;
    std::string name, subject;
};

// An object that records its open and the rows and data it was sent.
class Recorder : public CQVServObject {
public:
    using CQVServObject::CQVServObject;
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* request) override {
        const int e = CQVServObject::RequestMatch(code, reply, request);
        if (e == 0) {
            opened = GetObjID();
            std::memcpy(openRecord, reply->bytes, sizeof openRecord);
        }
        return e;
    }
    void RequestFail(int, tReplyData* reply) override { error = HostGet16(reply->bytes); }
    void HandleObjData(tReplyData* reply) override {
        const uint8_t* r = reply->bytes;
        const int type = HostGet16(r + kObjDataType);
        const size_t n = std::min<size_t>(((r[8] << 8) | r[9]) & 0x7FFF, sizeof reply->bytes - kObjDataBytes);
        if (type == 44) {
            Row row;
            row.index = HostGet16(r + kObjDataIndex);
            ReadFields(r + kObjDataBytes, n, &row);
            (row.index < 0 ? own : rows).push_back(row);
        }
        if (type == 9) subject.assign(reinterpret_cast<const char*>(r + kObjDataBytes + 1), r[kObjDataBytes]);
        if (type == 24) ended = true;
        CQVServObject::HandleObjData(reply);
    }
    // Field records {id, length L (value + 2), type, value}, most
    // significant byte first; a text value starts with its length.
    static void ReadFields(const uint8_t* p, size_t n, Row* row) {
        for (size_t at = 0; at + 6 <= n;) {
            const int id = static_cast<int16_t>((p[at] << 8) | p[at + 1]);
            const size_t length = static_cast<size_t>((p[at + 2] << 8) | p[at + 3]);
            const int type = (p[at + 4] << 8) | p[at + 5];
            if (length < 2 || at + 4 + length > n) return;
            if (type == 0 && length > 2) {
                const uint8_t* v = p + at + 6;
                const std::string text(reinterpret_cast<const char*>(v + 1), std::min<size_t>(v[0], length - 3));
                if (id == 8010) row->name = text;
                if (id == 9) row->subject = text;
            }
            at += 4 + length;
        }
    }
    int16_t opened = -1;
    int error = 0;
    bool ended = false;
    uint8_t openRecord[44] = {};
    std::vector<Row> own, rows;
    std::string subject;
};

// A connection that takes the objects the server opens by itself.
class SearchConn : public CQVConnObject {
public:
    void HandleOpenUnsolicited(tReplyData* reply) override {
        auto* list = new Recorder(this);
        if (list->RequestMatch(kReqObjOpen, reply, nullptr) != 0) {
            delete list;
            return;
        }
        unasked.push_back(list);
    }
    std::vector<Recorder*> unasked;
};

// Row r of a generated folder shows "TOPIC NNN", the topic every eight rows
// from "Budget review" (0, 8, 16), "Holiday schedule" (1, 9, 17) and "Team
// lunch" (2, 10, 18) on; its author is Ann Lee on even rows, Di Evans on odd
// ones. Inbox and Mail may be searched; Projects may not.
const char* const kWorld =
    "server version=5910\n"
    "user name=demo password=Secret first=Demo last=User\n"
    "row type=1 name=Inbox\n"
    "row type=2 name=Projects\n"
    "row type=24 name=Mail\n"
    "folder name=Inbox rows=20 flags=0x400\n"
    "folder name=Projects rows=5\n"
    "folder name=Mail rows=10 flags=0x440\n";

class WorldSearch : public WorldConnectionTest<SearchConn> {
protected:
    void DropObjects() override {
        for (Recorder*& r : objects_) delete r;
        objects_.clear();
        if (!conn_) return;
        for (Recorder*& r : conn_->unasked) delete r;
        conn_->unasked.clear();
    }
    // Starts the server and logs in as demo with the desktop open: its id.
    int16_t Start() { return WorldConnectionTest::Start(kWorld); }
    Recorder* New() {
        objects_.push_back(new Recorder(conn_));
        return objects_.back();
    }
    int16_t OpenRow(int16_t desktop, int row) {
        Recorder* folder = New();
        EXPECT_EQ(folder->SendObjOpen(desktop, static_cast<int16_t>(row), 0), 0);
        EXPECT_TRUE(Pass([&] { return folder->ended; })) << peer_.Text();
        return folder->opened;
    }
    // What Find does: the hint names the folder the user works in, then
    // object 9 opens as a form.
    Recorder* OpenForm(int16_t folder) {
        tReqData hint{};
        HostPut16(hint.bytes, folder);
        conn_->SendZOV(18, &hint, false);
        Recorder* form = New();
        uint8_t record[kObjOpenSpecialSize] = {};
        HostPut16(record, 9);
        EXPECT_EQ(form->SendObjOpenSpecial(record), 0);
        EXPECT_TRUE(Pass([&] { return form->ended || form->error; })) << peer_.Text();
        return form;
    }
    // The form sends the words: the result list the server opens for them.
    Recorder* Find(Recorder* form, const std::string& words) {
        const size_t before = conn_->unasked.size();
        EXPECT_EQ(form->SendFieldDataToServer(1001, 0, words.data(), static_cast<int32_t>(words.size()), kFDText), 0);
        EXPECT_TRUE(Pass([&] { return conn_->unasked.size() > before && conn_->unasked.back()->ended; }))
            << peer_.Text();
        return conn_->unasked.size() > before ? conn_->unasked.back() : nullptr;
    }
    // Logs in, searches the Inbox for "lunch": the result list of its three
    // rows, null when it did not come so.
    Recorder* LunchInTheInbox() {
        Recorder* list = Find(OpenForm(OpenRow(Start(), 0)), "lunch");
        EXPECT_TRUE(list && list->rows.size() == 3u) << peer_.Text();
        return list && list->rows.size() == 3u ? list : nullptr;
    }
    static std::vector<std::string> Subjects(const Recorder* list) {
        std::vector<std::string> out;
        for (const Row& r : list->rows) out.push_back(r.subject);
        return out;
    }

    std::vector<Recorder*> objects_;
};

TEST_F(WorldSearch, FindOpensTheSearchFormAndItsWordsListTheRowsThatHoldThemAll) {
    const int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    ASSERT_GT(inbox, 0);
    Recorder* form = OpenForm(inbox);
    ASSERT_EQ(form->error, 0);
    // Reply 63: a form object (type 12) of form 8000 that may be edited.
    EXPECT_EQ(form->GetObjType(), 12);
    EXPECT_EQ(HostGet16(form->openRecord + 18), 8000);
    EXPECT_TRUE(form->GetObjFlags() & 0x20);
    struct Case {
        const char* words;
        std::vector<std::string> subjects;  // the rows found, in order
    } cases[] = {
        {"lunch", {"Team lunch 002", "Team lunch 010", "Team lunch 018"}},
        {"BUDGET  review 008", {"Budget review 008"}},
        {"zebra", {}},
        {"lunch zebra", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Recorder* list = Find(form, c.words);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->GetObjType(), 19);
        EXPECT_EQ(Subjects(list), c.subjects);
        for (size_t i = 0; i < list->rows.size(); ++i) EXPECT_EQ(list->rows[i].index, static_cast<int>(i));
        // The list's own entry names it, with the words as its subject.
        ASSERT_EQ(list->own.size(), 1u);
        EXPECT_EQ(list->own[0].name, "Search Results");
        EXPECT_EQ(list->own[0].subject, c.words);
    }
    // A row's name matches as its subject does: Di Evans wrote the odd rows.
    Recorder* evans = Find(form, "di evans");
    ASSERT_TRUE(evans);
    EXPECT_EQ(evans->rows.size(), 10u);
    for (const Row& r : evans->rows) EXPECT_EQ(r.name, "Di Evans");
}

TEST_F(WorldSearch, OutsideAFolderEveryFindableFolderIsSearchedWithWhatClientsStored) {
    // A message delivered to demo's Mail before the server started.
    std::ofstream(state_) << "mail\tdemo\tMail\tZoe Park\tDemo User\t\tBudget of the zoo\tHello\t3900000000\n";
    const int16_t desktop = Start();
    Recorder* form = OpenForm(desktop);
    Recorder* list = Find(form, "budget");
    ASSERT_TRUE(list);
    // Inbox's rows 0, 8 and 16, then Mail's 0 and 8 and the delivered one;
    // Projects (row 0 is "Budget review 000" too) may not be searched.
    EXPECT_EQ(Subjects(list), (std::vector<std::string>{"Budget review 000", "Budget review 008", "Budget review 016",
                                                        "Budget review 000", "Budget review 008",
                                                        "Budget of the zoo"}));
    EXPECT_EQ(list->rows.back().name, "Zoe Park");
    EXPECT_TRUE(peer_.WaitFor("words=\"budget\" in=findable")) << peer_.Text();
}

TEST_F(WorldSearch, AResultRowOpensAsTheMessageItWasFoundAt) {
    Recorder* list = LunchInTheInbox();
    ASSERT_TRUE(list);
    Recorder* message = New();
    ASSERT_EQ(message->SendObjOpen(list->opened, 1, 0), 0);
    ASSERT_TRUE(Pass([&] { return message->ended || message->error; })) << peer_.Text();
    EXPECT_EQ(message->error, 0);
    EXPECT_EQ(message->GetObjType(), 4);
    EXPECT_EQ(message->subject, "Team lunch 010");
    EXPECT_TRUE(peer_.WaitFor("search row obj=" + std::to_string(list->opened) + " row=1 is Inbox:10"))
        << peer_.Text();
    // Past the last row: refused.
    Recorder* none = New();
    ASSERT_EQ(none->SendObjOpen(list->opened, 3, 0), 0);
    ASSERT_TRUE(Pass([&] { return none->error != 0; })) << peer_.Text();
}

// Next and Previous in Thread on a result row follow the rows of the list
// whose messages share its subject, and end at the list's ends; a new object
// made in a result list is refused, and the requests after either pair with
// their own answers. Before, the thread's open and the create went unserved
// (a "not handled" box, then a request queue out of sync).
TEST_F(WorldSearch, AResultListFollowsItsThreadsAndRefusesNewObjects) {
    Recorder* list = LunchInTheInbox();
    ASSERT_TRUE(list);
    auto thread = [&](int row, bool backwards) {
        Recorder* next = New();
        uint8_t record[kObjOpenSpecialSize] = {};
        HostPut16(record, list->opened);
        HostPut16(record + 2, static_cast<int16_t>(row));
        HostPut16(record + 6, static_cast<int16_t>(0x40 | (backwards ? 0x20 : 0)));
        HostPut16(record + 8, 0x20);
        EXPECT_EQ(next->SendObjOpenSpecial(record), 0);
        EXPECT_TRUE(Pass([&] { return next->ended || next->error != 0; })) << peer_.Text();
        return next;
    };
    const struct {
        int row;
        bool backwards;
        const char* subject;  // empty: the thread ends (1062)
    } cases[] = {{0, false, "Team lunch 010"}, {1, true, "Team lunch 002"}, {1, false, "Team lunch 018"},
                 {2, false, ""}, {0, true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + (c.backwards ? " backwards" : " forwards"));
        Recorder* next = thread(c.row, c.backwards);
        if (*c.subject) {
            EXPECT_EQ(next->error, 0);
            EXPECT_EQ(next->GetObjType(), 4);
            EXPECT_EQ(next->subject, c.subject);
        } else {
            EXPECT_EQ(next->error, 1062);
        }
    }
    // A new document in the list: refused, as where no items go.
    unsigned char name[16] = {4, 'P', 'l', 'a', 'n'};
    const int16_t point[2] = {30, 40};
    Recorder* made = New();
    ASSERT_EQ(made->SendObjCreate(22, list->opened, 0, name, 0, point, nullptr, 0, -1), 0);
    ASSERT_TRUE(Pass([&] { return made->opened >= 0 || made->error != 0; })) << peer_.Text();
    EXPECT_EQ(made->error, 1030);
    // The request after it pairs with its own answer.
    Recorder* message = New();
    ASSERT_EQ(message->SendObjOpen(list->opened, 2, 0), 0);
    ASSERT_TRUE(Pass([&] { return message->ended || message->error; })) << peer_.Text();
    EXPECT_EQ(message->error, 0);
    EXPECT_EQ(message->subject, "Team lunch 018");
}

TEST_F(WorldSearch, SearchRunsAgainOnlyWhenItsPressFollowsNoNewWords) {
    const int16_t desktop = Start();
    const int16_t inbox = OpenRow(desktop, 0);
    Recorder* form = OpenForm(inbox);
    ASSERT_TRUE(Find(form, "holiday"));
    // The press that completed the words: no second list.
    ASSERT_EQ(form->SendFieldDataToServer(1002, 0, nullptr, 0, 110), 0);
    // A press of its own: the same words again.
    ASSERT_EQ(form->SendFieldDataToServer(1002, 0, nullptr, 0, 110), 0);
    // The server answers in turn: once the desktop's row is open again,
    // whatever the presses made has come.
    ASSERT_GT(OpenRow(desktop, 1), 0);
    ASSERT_EQ(conn_->unasked.size(), 2u) << peer_.Text();
    ASSERT_TRUE(Pass([&] { return conn_->unasked.back()->ended; })) << peer_.Text();
    EXPECT_EQ(Subjects(conn_->unasked.back()),
              (std::vector<std::string>{"Holiday schedule 001", "Holiday schedule 009", "Holiday schedule 017"}));
    EXPECT_EQ(Count(peer_.Text(), "search results obj="), 2u) << peer_.Text();
}

}  // namespace
