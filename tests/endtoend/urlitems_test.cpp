// URL items over a real connection: a new item is created (create, its reply,
// the first object data, the open), gets its URL text as field 8012 with the
// terminating zero once its data are complete, and is closed; the text of an
// item of the world is fetched while the caller waits.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/conn_codes.h"
#include "client/openurl.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/servobject.h"
#include "client/urlrequests.h"
#include "objects/addtoaddressbook.h"
#include "link/transports/transports.h"
#include "platform/eventloop.h"
#include "platform/shellopen.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_opener.h"
#include "tests/endtoend/client_fixture.h"

namespace {

using cliente2e::ClientPeerTest;

const std::string kUrlItemsLogin = "handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=5909\n";
const std::string kUrlItemsSettings = "USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n";

std::string UrlItemsHex(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

using URLItemPeerTest = ClientPeerTest;

TEST_F(URLItemPeerTest, ANewItemIsCreatedOpenedGivenItsTextAndClosed) {
    StartPeer(kUrlItemsLogin +
              "expect 13\n"
              // The create reply: no error, the new item is row 7 of object 42.
              "send 141 0000002a00000007\n"
              "rows 42 1 from=7 type=17 status=0x8000\n"
              "open-reply id=60 type=17\n"
              "end-of-data 60\n"
              "expect 9\n"
              "expect 10\n"
              "expect 12 003c0000\n"
              "logoff\n");
    MakeConn(kUrlItemsSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();

    const std::string url = "http://quenvar.example/pages/welcome.html";
    const int16_t point[2] = {30, 40};
    auto* item = new CQVCreateURL(conn, url, nullptr, kURLFormOther, point, false, 1, 16);
    ASSERT_EQ(item->GetSendError(), 0);
    ASSERT_TRUE(Drive([&] { return CountLines("recv 12") == 1; })) << peer.TranscriptText() << cliente2e::gOutput;
    // The item went at the connection's idle pass once closed; the open of
    // the new row shows it kept the row the server named.
    EXPECT_EQ(CountLines("open request 7 002a00070000"), 1) << peer.TranscriptText();

    // The create record: type 17, the name from the URL's last component,
    // parent 0, sub id 69, form 69, the point, the two window flags.
    const std::string name = "welcome.html";
    std::string create(50, '\0');
    create[0] = 17;
    create[2] = static_cast<char>(name.size());
    create.replace(3, name.size(), name);
    create[29] = 69;
    create[31] = 69;
    create[43] = 40;
    create[45] = 30;
    create[47] = 1;
    create[49] = 16;
    EXPECT_EQ(CountLines("recv 13 len=50 " + UrlItemsHex(create)), 1) << peer.TranscriptText();
    // Field 8012 of the new object (60): type 122, then the text and its zero
    // from offset 2 on.
    EXPECT_EQ(CountLines("recv 9 len=12 003c1f4c000000000002007a"), 1) << peer.TranscriptText();
    char length[5];
    std::snprintf(length, sizeof length, "%04zx", url.size() + 1);
    EXPECT_EQ(CountLines("recv 10 len=" + std::to_string(12 + url.size() + 1) + " 003c1f4c000000000002" + length +
                         UrlItemsHex(url) + "00"),
              1)
        << peer.TranscriptText();
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

// A new address-book entry: type 17, no name, sub id 105, form 23023, no
// point, the two window flags.
TEST_F(URLItemPeerTest, ANewAddressBookEntryIsCreatedWithTheEntryForm) {
    StartPeer(kUrlItemsLogin + "expect 13\nexpect 13\nlogoff\n");
    MakeConn(kUrlItemsSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    auto* entry = new CAddToAddressBook(conn, "MAILTO:ann.lee@example.com?subject=Hi", nullptr, 1, 7);
    ASSERT_EQ(entry->GetCreateError(), 0);
    EXPECT_EQ(entry->GetDisplayName(), "ann.lee");
    ASSERT_TRUE(Drive([&] { return CountLines("recv 13") == 1; })) << peer.TranscriptText();
    std::string create(50, '\0');
    create[0] = 17;
    create[29] = 105;
    create[30] = static_cast<char>(23023 >> 8);
    create[31] = static_cast<char>(23023 & 0xFF);
    create[47] = 1;
    create[49] = 7;
    EXPECT_EQ(CountLines("recv 13 len=50 " + UrlItemsHex(create)), 1) << peer.TranscriptText();
    // A display name given is kept as it is; the second pair of flags.
    auto* named = new CAddToAddressBook(conn, nullptr, "Ann Lee", 0, -1);
    EXPECT_EQ(named->GetDisplayName(), "Ann Lee");
    EXPECT_TRUE(named->GetMailText().empty());
    ASSERT_TRUE(Drive([&] { return CountLines("recv 13") == 2; })) << peer.TranscriptText();
    create[47] = 0;
    create[48] = create[49] = static_cast<char>(0xFF);
    EXPECT_EQ(CountLines("recv 13 len=50 " + UrlItemsHex(create)), 1) << peer.TranscriptText();
    // The entries wait for create replies the script never sends.
    delete entry;
    delete named;
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST(AddressBookName, TheNameIsTheMailTextUpToItsAtWithoutTheScheme) {
    struct {
        const char* text;
        const char* name;
    } cases[] = {{"ann@example.com", "ann"},
                 {"mailto:bob@example.com?subject=x", "bob"},
                 {"MailTo:carl@x", "carl"},
                 {"no-at-sign", "no-at-sign"},
                 {"@example.com", ""},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(AddressBookName(c.text), c.name) << c.text;
    EXPECT_EQ(AddressBookName(std::string(300, 'n') + "@x").size(), 200u);
}

using appe2e::DesktopOpener;

// A bare connection logged in to a world with a folder row and a URL item.
class URLItemWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ZOVRegisterTransports();
        CQVConnObject::Initialize(10);
        std::string why;
        ASSERT_TRUE(peer.Start("server version=5910\nuser name=ann password=apple desktop=100\n"
                               "row type=1 name=\"Notes\"\n"
                               "row type=17 name=\"Site\" status=0x200\n"
                               "url name=\"Site\" address=http://quenvar.example/\n",
                               &why))
            << why;
        conn = new CQVConnObject;
        conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { QvPollDescriptors(1); }, nullptr);
        const std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        conn->UseConnectionText(8, text.c_str());
        conn->UseSettingsText("USERID \"ann\"\nPASSWORD \"apple\"\n");
        conn->Connect(false);
        ASSERT_TRUE(appe2e::WaitUntil([&] {
            Pump();
            return conn->GetSessionState() == kStateLoggedIn;
        })) << peer.Text();
    }
    void TearDown() override {
        // Objects a bare connection leaves behind outlive it: they go first.
        if (conn) {
            std::vector<CQVServObject*> left;
            conn->EnumCQVServObjects([&left](CQVServObject* obj) {
                left.push_back(obj);
                return 0;
            });
            for (CQVServObject* obj : left) delete obj;
        }
        if (conn) conn->DeleteMe(&conn);
        CQVConnObject::ShutDown();
    }
    static void Pump() {
        CQVConnObject::Idle(3);
        QvPollDescriptors(1);
    }
    appe2e::WorldPeer peer;
    CQVConnObject* conn = nullptr;
};

TEST_F(URLItemWorld, ANewItemKeepsItsTextOnTheServer) {
    const std::string url = "zov://ann@srv,%231/Mailbox/%234711";
    auto* item = new CQVCreateURL(conn, url, "Ann's mail, kept for the weekly review", kURLFormServer, nullptr, true, 1,
                                  16);
    ASSERT_EQ(item->GetSendError(), 0);
    // The title is cut to 23 characters.
    EXPECT_TRUE(appe2e::WaitUntil([&] {
        Pump();
        return peer.Text().find("url-item closed obj=") != std::string::npos;
    })) << peer.Text();
    EXPECT_NE(peer.Text().find("url-item create sub=69 form=70 name=Ann's mail, kept for th row=0"), std::string::npos)
        << peer.Text();
    EXPECT_NE(peer.Text().find("row=0 text=" + url + "\n"), std::string::npos) << peer.Text();
    // Asked to show its information, the new item opens in its information
    // form (when the object windows are there to show it).
    if (URLInfoFormOpener()) {
        EXPECT_TRUE(appe2e::WaitUntil([&] {
            Pump();
            return peer.Text().find("url-info form obj=") != std::string::npos;
        })) << peer.Text();
    }
}

TEST_F(URLItemWorld, TheTextOfAnItemIsFetchedWhileTheCallerWaits) {
    auto pump = [] { Pump(); };
    int16_t desktop = -1;
    std::unique_ptr<DesktopOpener> desktopOpener(new DesktopOpener(conn, &desktop));
    ASSERT_EQ(desktopOpener->Open(100), 0);
    ASSERT_TRUE(appe2e::WaitUntil([&] {
        pump();
        return desktop > 0 && peer.Text().find("desktop obj=") != std::string::npos;
    })) << peer.Text();

    char buffer[64] = "untouched";
    // The first row is a folder: no text arrives and nothing is written.
    auto* folder = new CQVGetURL(conn, desktop, 0);
    EXPECT_NE(folder->AppendToBufferAsCString(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
    auto* site = new CQVGetURL(conn, desktop, 1);
    EXPECT_EQ(site->AppendToBufferAsCString(buffer, sizeof buffer), 0) << peer.Text();
    EXPECT_STREQ(buffer, "http://quenvar.example/");
    // A buffer too small for the text gets nothing.
    char small[8] = "keep";
    auto* again = new CQVGetURL(conn, desktop, 1);
    EXPECT_EQ(again->AppendToBufferAsCString(small, sizeof small), CQVGetURL::kNoText);
    EXPECT_STREQ(small, "keep");

    // Opening the item hands its text to the desktop's opener.
    const std::string dir = appe2e::NewFolder("opener");
    const std::string opener = dir + "/opener.sh", record = dir + "/opened.txt";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
    chmod(opener.c_str(), 0700);
    QvSetUrlOpener(opener);
    auto* open = new CQVOpenURL(conn, desktop, 1);
    EXPECT_EQ(open->SendError(), 0);
    EXPECT_TRUE(appe2e::WaitUntil([&] {
        pump();
        return appe2e::ReadFile(record).find('\n') != std::string::npos;
    })) << peer.Text();
    EXPECT_EQ(appe2e::ReadFile(record), "http://quenvar.example/\n");
    QvSetUrlOpener("");
}

}  // namespace
