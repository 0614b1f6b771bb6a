// New calendar events and tasks against the test server in this process: the
// create request names the item type, form, container and the form's name;
// the new item opens in its window on the event form, which gets the start of
// today at the day-start preference, the length preference, the task flag,
// and an end kept at start plus length.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/formmap.h"
#include "client/objectcommandhooks.h"
#include "client/settingsfile.h"
#include "foundation/calendar.h"
#include "foundation/sysservices.h"
#include "objects/addrbookform.h"
#include "objects/caleventform.h"
#include "objects/calendarevent.h"
#include "objects/message.h"
#include "objects/registerobjects.h"
#include "objects/searchform.h"
#include "platform/display_driver.h"
#include "tests/client/server_forms_fixture.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"

namespace {

using cliente2e::ClientPeerTest;
using formfixtures::Bytes;

constexpr int16_t kItemID = 60;

// An item form with number boxes for the fields the calendar fills.
Bytes ItemForm(const std::string& title, int formValue) {
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 260, 400).PString(25, title).Int16(77, 0x548).Int16(24, formValue);
    s.Begin();
    int top = 10;
    const int16_t ids[] = {kCalFieldStart, kCalFieldDuration, kCalFieldEnd, kCalFieldIsTask, kCalFieldZone, 1010, 1005};
    for (int16_t id : ids) {
        s.Class(21).Int16(1, id).Rect(2, top, 10, top + 20, 200).Int32(3, 0x800);
        top += 24;
    }
    s.End();
    return s.Finish();
}

// An address entry's form: a string box for each part of the name and one
// for the display name.
Bytes NameForm() {
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).PString(25, "Address Entry").Int16(77, 0x548);
    s.Begin();
    int top = 10;
    for (int16_t id : {1006, 1008, 1014, 8010}) {
        s.Class(17).Int16(1, id).Rect(2, top, 10, top + 20, 200);
        top += 24;
    }
    s.End();
    return s.Finish();
}

std::string EventHex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

class CalendarEventTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        old_ = QvInstallDisplayDriver(&QvNullDisplayDriver());
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        // The object windows' entries (registered once per process; a second
        // call reports the makers already there).
        objects::RegisterObjectWindows();
    }
    void TearDown() override {
        if (client_) client_->Disconnect(false);
        if (client_) client_->DeleteMe(nullptr);
        client_ = nullptr;
        qvharness::CloseStage();
        QvInstallDisplayDriver(old_);
        ClientPeerTest::TearDown();
    }
    // Logs in with the day start and length preferences given (none when
    // negative) and the event and task forms in the settings document; the
    // script goes on with `rest`.
    void Start(int32_t dayStart, int32_t length, const std::string& rest, const std::string& login = "") {
        std::string prefs = "open-reply id=40 type=23 charset=1252\n";
        if (dayStart >= 0) prefs += "field 40 1152 long=" + std::to_string(dayStart) + "\n";
        if (length >= 0) prefs += "field 40 1155 long=" + std::to_string(length) + "\n";
        prefs += "end-of-data 40\n";
        StartPeer("handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=6200" + login + "\n" + prefs +
                  "open-reply id=0 error=1081 reply=63\ntake 12\n" + rest);
        client_ = new CQVClientConnObj;
        client_->UseSettingsDoc(serverforms::MakeSettingsDoc(
            "calendar.qv", "GUEST = 0\r",
            {{kFormKindServer, kFormCalendarEvent, ItemForm("Meeting", 7), "Meeting"},
             {kFormKindServer, kFormCalendarTask, ItemForm("To Do", 9), "To Do"},
             {kFormKindProgram, kFormVoiceGreeting, ItemForm("Greeting", 5), "Greeting"},
             {kFormKindProgram, kFormAddressEntry, NameForm(), "Address Entry"},
             {kFormKindProgram, kFormSearch, serverforms::FormTemplate("Search"), "Search"}}));
        client_->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { cliente2e::StepClock(); }, nullptr);
        const std::string where = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        ASSERT_EQ(client_->UseConnectionText(kPortTCPStream, where.c_str()), 0);
        ASSERT_EQ(client_->UseSettingsText("USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n"), 0);
        ASSERT_EQ(client_->Connect(false), 0);
        // The preference object, read, is closed again.
        ASSERT_TRUE(Run([&] { return client_->GetSessionState() == kStateLoggedIn && CountLines("take 12") == 1; }))
            << peer.TranscriptText();
    }
    bool Run(const std::function<bool()>& done) {
        for (int i = 0; i < 20000; ++i) {
            CQVConnObject::Idle(3);
            if (done()) return true;
            cliente2e::StepClock();
        }
        return false;
    }
    // The server's answers to a create: the new item is row 4 of the
    // calendar (object 21), and opens as object 60 (of `type`) with the form.
    static std::string Served(int form, int type = 12) {
        std::vector<uint8_t> created(10, 0);
        created[3] = 21;
        created[7] = 4;
        return "take 13\nsend 141 " + EventHex(created) + "\nend-of-data 21\n" +
               "open-reply id=60 type=" + std::to_string(type) + " form=" + std::to_string(form) + " flags=32 charset=1252\nend-of-data 60\n";
    }
    // The create request as the peer took it.
    std::vector<uint8_t> Create() {
        for (const std::string& l : peer.Transcript())
            if (l.rfind("take 13 ", 0) == 0) {
                std::vector<uint8_t> out;
                for (size_t i = 8; i + 1 < l.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(l.substr(i, 2), nullptr, 16)));
                return out;
            }
        return {};
    }
    CCalEventForm* OpenedForm() {
        auto* item = dynamic_cast<CCalendarEventMessage*>(client_->ObjIDToCQVServObject(kItemID));
        return item ? dynamic_cast<CCalEventForm*>(item->GetForm()) : nullptr;
    }
    static uint32_t Today() {
        unsigned long now = 0;
        TQGetDateTime(&now);
        return BeginningOfDay(static_cast<DWORD>(now));
    }

    CQVClientConnObj* client_ = nullptr;
    const QvDisplayDriver* old_ = nullptr;
    ProgramResourceChain resources_;
};

uint16_t Be16At(const std::vector<uint8_t>& v, size_t at) { return static_cast<uint16_t>(v[at] << 8 | v[at + 1]); }

// The server's clock runs days ahead of this machine's, its times are
// stored in one zone and the user sees them ten hours east: a new event
// starts at the day start of the server's today as the user sees it, stored
// in the server's zone.
TEST_F(CalendarEventTest, ANewEventStartsAtTheDayStartOfTheServersTodayInTheDisplayZone) {
    constexpr uint32_t kHour = 3600, kDay = 86400;
    const TQTimeZone stored = TQMakeTimeZone(2, kDSTNone, 0);
    const TQTimeZone display = TQMakeTimeZone(4, kDSTNone, 40);
    // Midnight, five days ahead, in the display zone; the server's clock
    // stands at noon of that day there, which is 02:00 in its own zone.
    const uint32_t midnight = Today() + 5 * kDay;
    const uint32_t serverNow = midnight + 12 * kHour - 10 * kHour;
    const std::string login = " time=" + std::to_string(serverNow) + "\nfield -3 7008 long=" + std::to_string(stored) +
                              "\nfield -3 7007 long=" + std::to_string(display);
    ASSERT_NO_FATAL_FAILURE(Start(28800, 1800, Served(kFormCalendarEvent), login));
    TQTimeZone s = 0, d = 0;
    client_->GetTimeZonePrefs(&s, &d);
    EXPECT_EQ(s, stored);
    EXPECT_EQ(d, display);
    ObjectCommandHooks().newCalendarEntry(client_, 376, 1);
    ASSERT_TRUE(Run([&] { return OpenedForm() && OpenedForm()->GetLong(kCalFieldStart) != 0; })) << peer.TranscriptText();
    // 08:00 in the display zone is 22:00 of the day before in the stored one.
    EXPECT_EQ(static_cast<uint32_t>(OpenedForm()->GetLong(kCalFieldStart)), midnight + 8 * kHour - 10 * kHour);
    EXPECT_EQ(OpenedForm()->GetLong(kCalFieldZone), static_cast<int32_t>(display));
}

TEST_F(CalendarEventTest, ANewEventStartsTodayAtTheDayStartAndLastsThePreferredLength) {
    ASSERT_NO_FATAL_FAILURE(Start(28800, 1800, Served(kFormCalendarEvent)));
    // The menu's command on the user's own calendar (container 1).
    ASSERT_NE(ObjectCommandHooks().newCalendarEntry, nullptr);
    ObjectCommandHooks().newCalendarEntry(client_, 376, 1);
    ASSERT_TRUE(Run([&] { return OpenedForm() && OpenedForm()->GetLoadedFormID() == kFormCalendarEvent &&
                                 OpenedForm()->GetLong(kCalFieldStart) != 0; }))
        << peer.TranscriptText();

    // Type 12, the form's name, no parent, form 161 and its value, the
    // container 1 of type 21.
    const std::vector<uint8_t> r = Create();
    ASSERT_GE(r.size(), 50u) << peer.TranscriptText();
    EXPECT_EQ(r[0], 12);
    EXPECT_EQ(std::string(r.begin() + 3, r.begin() + 3 + r[2]), "Meeting");
    EXPECT_EQ(Be16At(r, 26), 0);
    EXPECT_EQ(Be16At(r, 28), kFormCalendarEvent);
    EXPECT_EQ(Be16At(r, 30), 7);
    EXPECT_EQ(Be16At(r, 46), 1);
    EXPECT_EQ(Be16At(r, 48), 21);

    CCalEventForm* form = OpenedForm();
    const uint32_t start = Today() + 8 * 3600;
    EXPECT_EQ(static_cast<uint32_t>(form->GetLong(kCalFieldStart)), start);
    EXPECT_EQ(form->GetLong(kCalFieldDuration), 1800);
    EXPECT_EQ(static_cast<uint32_t>(form->GetLong(kCalFieldEnd)), start + 1800);
    EXPECT_EQ(form->GetLong(kCalFieldIsTask), 0);
    EXPECT_EQ(form->GetLong(1010), 0);

    // The form keeps the end at start plus length as the user changes them.
    SetAndValidateLong(form, kCalFieldDuration, 5400);
    EXPECT_EQ(static_cast<uint32_t>(form->GetLong(kCalFieldEnd)), start + 5400);
    SetAndValidateLong(form, kCalFieldStart, static_cast<int32_t>(start + 3600));
    EXPECT_EQ(static_cast<uint32_t>(form->GetLong(kCalFieldEnd)), start + 3600 + 5400);
    SetAndValidateLong(form, kCalFieldEnd, static_cast<int32_t>(start + 3600 + 600));
    EXPECT_EQ(form->GetLong(kCalFieldDuration), 600);
}

// A meeting the server opens, with no text of its own: its start and length
// come as the window is filled, which is no change of the user's, so the form
// stays clean and the window closes without asking. A length the server
// sends once the window is open changes it.
TEST_F(CalendarEventTest, AMeetingFilledFromTheServerIsUnchangedUntilTheServerChangesIt) {
    const uint32_t start = Today() + 10 * 3600;
    const std::string open = "open-reply id=60 type=12 form=" + std::to_string(kFormCalendarEvent) +
                             " flags=1 charset=1252\nfield 60 1001 long=" + std::to_string(start) +
                             "\nfield 60 1002 long=3600\nend-of-data 60\nstall 300\nfield 60 1002 long=1800\n";
    ASSERT_NO_FATAL_FAILURE(Start(28800, 1800, open));
    auto* meeting = new CMessage(client_);
    ASSERT_EQ(meeting->SendObjOpen(kItemID, 0, 0), 0);
    auto form = [&] { return dynamic_cast<CCalEventForm*>(meeting->GetForm()); };
    ASSERT_TRUE(Run([&] { return form() && meeting->AllDataIn(); })) << peer.TranscriptText();
    EXPECT_EQ(form()->GetLong(kCalFieldDuration), 3600);
    EXPECT_EQ(static_cast<uint32_t>(form()->GetLong(kCalFieldEnd)), start + 3600);
    EXPECT_FALSE(form()->IsDirty());
    ASSERT_TRUE(Run([&] { return form()->GetLong(kCalFieldDuration) == 1800; })) << peer.TranscriptText();
    EXPECT_EQ(static_cast<uint32_t>(form()->GetLong(kCalFieldEnd)), start + 1800);
    EXPECT_TRUE(form()->IsDirty());
}

TEST_F(CalendarEventTest, ANewTaskHasNoLengthIsNotBusyAndTakesTheDefaultDayStart) {
    // No day-start preference: 9:00.
    ASSERT_NO_FATAL_FAILURE(Start(-1, 1800, Served(kFormCalendarTask)));
    ObjectCommandHooks().newCalendarEntry(client_, 358, 33);
    ASSERT_TRUE(Run([&] { return OpenedForm() && OpenedForm()->GetLong(kCalFieldStart) != 0; })) << peer.TranscriptText();
    const std::vector<uint8_t> r = Create();
    ASSERT_GE(r.size(), 50u);
    EXPECT_EQ(std::string(r.begin() + 3, r.begin() + 3 + r[2]), "To Do");
    EXPECT_EQ(Be16At(r, 28), kFormCalendarTask);
    EXPECT_EQ(Be16At(r, 30), 9);
    // A calendar folder of its own: its id, and no container type.
    EXPECT_EQ(Be16At(r, 46), 33);
    EXPECT_EQ(Be16At(r, 48), 0xFFFF);
    CCalEventForm* form = OpenedForm();
    EXPECT_EQ(static_cast<uint32_t>(form->GetLong(kCalFieldStart)), Today() + 9 * 3600);
    EXPECT_EQ(form->GetLong(kCalFieldDuration), 0);
    EXPECT_EQ(form->GetLong(kCalFieldIsTask), 1);
    EXPECT_EQ(form->GetLong(1010), 10);
}

TEST_F(CalendarEventTest, ANewVoiceGreetingIsAFormDocumentMadeInTheGreetingsFolder) {
    ASSERT_NO_FATAL_FAILURE(Start(28800, 1800, Served(kFormVoiceGreeting, 17)));
    ObjectCommandHooks().newCalendarEntry(client_, 375, 1);
    auto greeting = [&] { return dynamic_cast<CCalendarEventFormDoc*>(client_->ObjIDToCQVServObject(kItemID)); };
    auto form = [&]() -> CCalEventForm* { return greeting() ? dynamic_cast<CCalEventForm*>(greeting()->GetForm()) : nullptr; };
    ASSERT_TRUE(Run([&] { return form() && form()->GetLoadedFormID() == kFormVoiceGreeting; })) << peer.TranscriptText();
    // A form document of type 17 on the program's form 71, in the user's
    // voice greetings folder (container 1 of type 20).
    const std::vector<uint8_t> r = Create();
    ASSERT_GE(r.size(), 50u) << peer.TranscriptText();
    EXPECT_EQ(r[0], 17);
    EXPECT_EQ(std::string(r.begin() + 3, r.begin() + 3 + r[2]), "Greeting");
    EXPECT_EQ(Be16At(r, 28), kFormVoiceGreeting);
    EXPECT_EQ(Be16At(r, 30), 5);
    EXPECT_EQ(Be16At(r, 46), 1);
    EXPECT_EQ(Be16At(r, 48), 20);
}

// An address entry opened on its form (105): each part of the name the user
// changes rebuilds the display name from the first, middle and last names,
// blanks only between the parts there are, and both go to the server.
TEST_F(CalendarEventTest, AnAddressEntryBuildsItsDisplayNameFromItsNameParts) {
    ASSERT_NO_FATAL_FAILURE(
        Start(-1, -1, "open-reply id=60 type=17 form=105 flags=32 charset=1252\nend-of-data 60\ntake 9 count=6\n"));
    auto* doc = new CFormDoc(client_);
    ASSERT_EQ(doc->SendObjOpen(60, 0, 0), 0);
    auto form = [&] { return dynamic_cast<CAddrBookForm*>(doc->GetForm()); };
    ASSERT_TRUE(Run([&] { return form() != nullptr; })) << peer.TranscriptText();
    auto type = [&](int16_t field, const std::string& text) {
        CBox* box = form()->GetBoxPtr(field);
        ASSERT_NE(box, nullptr) << field;
        form()->SetText(box, text.data(), static_cast<int32_t>(text.size()));
        form()->SetDirtyFlag(1);
        form()->Validate(box);
    };
    auto shown = [&] {
        char text[64] = {};
        int32_t length = sizeof text - 1;
        form()->GetText(form()->GetBoxPtr(8010), text, &length);
        return std::string(text, static_cast<size_t>(std::max<int32_t>(length, 0)));
    };
    const struct {
        int16_t field;
        const char* text;
        const char* name;
    } steps[] = {
        {1014, "Lee", "Lee"},
        {1006, "Ann", "Ann Lee"},
        {1008, "B.", "Ann B. Lee"},
    };
    for (const auto& step : steps) {
        type(step.field, step.text);
        EXPECT_EQ(shown(), step.name) << step.text;
    }
    // The last display name went to the server as field 8010.
    std::string hexName;
    for (char c : std::string("Ann B. Lee")) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hexName += two;
    }
    ASSERT_TRUE(Run([&] { return CountLines("take 9 ") == 6; })) << peer.TranscriptText();
    bool sent = false;
    for (const std::string& l : peer.Transcript())
        sent = sent || (l.rfind("take 9 003c1f4a", 0) == 0 && l.find(hexName) != std::string::npos);
    EXPECT_TRUE(sent) << peer.TranscriptText();
    doc->SafeDisposeMe();
}

// The search form (8000) closes its window, and with it the object, on
// Escape.
TEST_F(CalendarEventTest, TheSearchFormClosesOnEscape) {
    ASSERT_NO_FATAL_FAILURE(
        Start(-1, -1, "open-reply id=61 type=17 form=8000 flags=0 charset=1252\nend-of-data 61\n"));
    auto* doc = new CFormDoc(client_);
    ASSERT_EQ(doc->SendObjOpen(61, 0, 0), 0);
    ASSERT_TRUE(Run([&] { return dynamic_cast<CSearchForm*>(doc->GetForm()) != nullptr; })) << peer.TranscriptText();
    // Another key stays with the form.
    doc->GetForm()->DoKeyDown('a', 'A');
    EXPECT_TRUE(Run([&] { return true; }));
    ASSERT_EQ(client_->ObjIDToCQVServObject(61), doc);
    doc->GetForm()->DoKeyDown(0, static_cast<char>(VK_ESCAPE));
    EXPECT_TRUE(Run([&] { return client_->ObjIDToCQVServObject(61) == nullptr; })) << peer.TranscriptText();
}

}  // namespace
