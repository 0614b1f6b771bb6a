// Server URLs: reading the parts of hand-written and composed URLs, writing
// them back, and the escapes that keep user IDs, passwords and item names with
// delimiter characters intact.

#include <gtest/gtest.h>

#include <string>

#include "client/clientconn.h"
#include "client/mlitem.h"
#include "client/qvurl.h"
#include "tests/client/conn_test_support.h"
#include "foundation/urls.h"

namespace {

struct DecomposeCase {
    const char* url;
    const char* server;
    const char* address;
    const char* port;
    const char* userID;
    const char* password;
    const char* ticket;
    const char* settings;
    const char* path;
    int32_t number;
    int32_t noUserPart;
    int32_t emptyUserID;
    int32_t emptyPassword;
};

const DecomposeCase kDecomposeCases[] = {
    {"ZOV://srv", "srv", "", "", "", "", "", "", "", 0, 1, 0, 0},
    {"zov://@srv", "srv", "", "", "", "", "", "", "", 0, 0, 0, 0},
    {"zov://bob:@srv", "srv", "", "", "bob", "", "", "", "", 0, 0, 0, 1},
    {"zov://:pw@srv", "srv", "", "", "", "pw", "", "", "", 0, 0, 1, 0},
    {"zov://bob:QVTabc@srv", "srv", "", "", "bob", "", "abc", "", "", 0, 0, 0, 0},
    {"zov://bob:qvt@srv", "srv", "", "", "bob", "qvt", "", "", "", 0, 0, 0, 0},
    {"zov://srv,addr:9000,#77;home/Folder", "srv", "addr", "9000", "", "", "", "home", "Folder", 77, 1, 0, 0},
    // The escaped form the writers produce.
    {"zov://srv,addr:9000,%2377;home/Folder", "srv", "addr", "9000", "", "", "", "home", "Folder", 77, 1, 0, 0},
    {"zov://@Main%20Office,%231234/Mailbox/%234711", "Main Office", "", "", "", "", "", "", "Mailbox/#4711", 1234, 0, 0, 0},
    {"zov://bob:@Main Office;Main Office.qv/Conferences/Sales%2FMarketing", "Main Office", "", "", "bob", "", "", "Main Office.qv",
     "Conferences/Sales%2FMarketing", 0, 0, 0, 1},
    // Delimiters inside the path belong to the path.
    {"zov://srv/a@b,c;d:e/#5", "srv", "", "", "", "", "", "", "a@b,c;d:e/#5", 0, 1, 0, 0},
    // A later address replaces the earlier one; a port only when it has one.
    {"zov://srv,one:1,two/x", "srv", "two", "1", "", "", "", "", "x", 0, 1, 0, 0},
    {"zov://,#3", "", "", "", "", "", "", "", "", 3, 1, 0, 0},
    // Escaped delimiters inside the user part.
    {"zov://a%40b:p%3Aq%3Br@srv", "srv", "", "", "a@b", "p:q;r", "", "", "", 0, 0, 0, 0},
};

TEST(QVURLDecompose, PartsOfEachURL) {
    for (const DecomposeCase& c : kDecomposeCases) {
        SCOPED_TRACE(c.url);
        tQVURLComponents parts;
        ASSERT_EQ(TQDecomposeQVURL(c.url, &parts), 1);
        EXPECT_EQ(parts.server, c.server);
        EXPECT_EQ(parts.address, c.address);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.userID, c.userID);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.ticket, c.ticket);
        EXPECT_EQ(parts.settingsFile, c.settings);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(parts.serverNumber, c.number);
        EXPECT_EQ(parts.noUserPart, c.noUserPart);
        EXPECT_EQ(parts.emptyUserID, c.emptyUserID);
        EXPECT_EQ(parts.emptyPassword, c.emptyPassword);
    }
}

TEST(QVURLDecompose, OtherTextsLeaveEveryPartEmpty) {
    for (const char* text : {" zov://srv", "http://srv/x", "zov:/srv", "", "mailto:a@b"}) {
        SCOPED_TRACE(text);
        tQVURLComponents parts;
        parts.server = "old";
        parts.path = "old";
        parts.ticket = "old";
        EXPECT_EQ(TQDecomposeQVURL(text, &parts), 0);
        EXPECT_TRUE(parts.server.empty());
        EXPECT_TRUE(parts.path.empty());
        EXPECT_TRUE(parts.ticket.empty());
    }
    EXPECT_EQ(TQDecomposeQVURL(nullptr, nullptr), 0);
}

TEST(QVURLDecompose, PartsAreCutAtTheirCapacity) {
    tQVURLComponents parts;
    parts.userIDMax = 4;
    parts.passwordMax = 3;
    parts.serverMax = 5;
    parts.pathMax = 6;
    ASSERT_EQ(TQDecomposeQVURL("zov://abcdefgh:123456@serverlong/Mailbox/1", &parts), 1);
    EXPECT_EQ(parts.userID, "abcd");
    EXPECT_EQ(parts.password, "123");
    EXPECT_EQ(parts.server, "serve");
    EXPECT_EQ(parts.path, "Mailbo");
}

TEST(QVURLCompose, WritesWhatWasRead) {
    // Each text reads and composes back to itself.
    for (const char* url : {"zov://srv", "zov://@srv", "zov://bob:@srv", "zov://srv,addr:9000,%2377;home/Folder",
                            "zov://@Main%20Office,%231234/Mailbox/%234711", "zov://a%40b:p%3Aq%3Br@srv/x", "zov://:pw@srv/x", "zov://:@srv"}) {
        SCOPED_TRACE(url);
        tQVURLComponents parts;
        ASSERT_EQ(TQDecomposeQVURL(url, &parts), 1);
        EXPECT_EQ(TQComposeQVURL(parts), url);
    }
}

TEST(QVURLCompose, UserAndPasswordWithDelimitersRoundTrip) {
    tQVURLComponents out;
    out.userID = "a@b";
    out.password = "p:q;r";
    out.server = "srv,x";
    out.settingsFile = "my;doc.qv";
    out.path = "Mailbox/#4711";
    const std::string url = TQComposeQVURL(out);
    tQVURLComponents in;
    ASSERT_EQ(TQDecomposeQVURL(url.c_str(), &in), 1);
    EXPECT_EQ(in.userID, "a@b");
    EXPECT_EQ(in.password, "p:q;r");
    EXPECT_EQ(in.server, "srv,x");
    EXPECT_EQ(in.settingsFile, "my;doc.qv");
    EXPECT_EQ(in.address, "");
    EXPECT_EQ(in.path, "Mailbox/#4711");
}

TEST(QVURLCompose, APasswordWithoutAUserIDIsWritten) {
    tQVURLComponents parts;
    parts.password = "pw";
    parts.server = "srv";
    const std::string url = TQComposeQVURL(parts);
    EXPECT_EQ(url, "zov://:pw@srv");
    tQVURLComponents back;
    ASSERT_EQ(TQDecomposeQVURL(url.c_str(), &back), 1);
    EXPECT_EQ(back.userID, "");
    EXPECT_EQ(back.password, "pw");
    EXPECT_EQ(back.server, "srv");
}

TEST(QVURLCompose, NeverWritesATicketAndCutsAtTheCapacity) {
    tQVURLComponents parts;
    parts.userID = "bob";
    parts.ticket = "secret";
    parts.server = "srv";
    EXPECT_EQ(TQComposeQVURL(parts), "zov://bob@srv");
    EXPECT_EQ(TQComposeQVURL(parts, 8), "zov://b");
    parts.path = std::string(5000, 'x');
    EXPECT_EQ(TQComposeQVURL(parts).size(), static_cast<size_t>(kQVURLMax - 1));
}

TEST(QVURLPathNames, SlashesAndNumberSignsInNamesSurvive) {
    struct {
        const char* name;
        const char* escaped;
    } cases[] = {{"a/b", "a%2Fb"}, {"a/", "a%2F"}, {"x#1", "x%231"}, {"#1", "%231"}, {"plain", "plain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        EncodeForwardSlashes(name);
        EXPECT_EQ(name, c.escaped);
        // Through a whole URL and back.
        tQVURLComponents parts;
        parts.server = "s";
        parts.path = "Folder/" + name;
        tQVURLComponents back;
        ASSERT_EQ(TQDecomposeQVURL(TQComposeQVURL(parts).c_str(), &back), 1);
        EXPECT_EQ(back.path, "Folder/" + name);
        std::string component = back.path.substr(7);
        DecodeForwardSlashes(component);
        EXPECT_EQ(component, c.name);
        std::string location;
        EXPECT_FALSE(GetNamedLocationFromURL(back.path, location));
    }
}

TEST(QVURLPathNames, EscapingStopsAtTheCapacity) {
    std::string name = "ab/cd/";
    EncodeForwardSlashes(name, 9);
    EXPECT_EQ(name, "ab%2Fcd/");
    // The escaped slash survives the URI escapes both ways.
    char escaped[64], decoded[64];
    CURLDetector::EncodeURI("a%2Fb", escaped, sizeof escaped);
    EXPECT_STREQ(escaped, "a%2Fb");
    CURLDetector::DecodeURI(escaped, decoded, 63);
    EXPECT_STREQ(decoded, "a%2Fb");
}

TEST(QVURLNamedLocation, OnlyAfterTheLastComponentsStart) {
    struct {
        const char* url;
        bool has;
        const char* location;
        const char* without;
    } cases[] = {
        {"zov://@s/Folder/Doc#top", true, "top", "zov://@s/Folder/Doc"},
        {"zov://@s/Folder", false, "", "zov://@s/Folder"},
        {"zov://@s/Mailbox/#4711", false, "", "zov://@s/Mailbox/#4711"},
        {"zov://@s/Mailbox/#4711#sec", true, "sec", "zov://@s/Mailbox/#4711"},
        {"zov://@s/a#b/c", false, "", "zov://@s/a#b/c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string location = "unchanged";
        EXPECT_EQ(GetNamedLocationFromURL(c.url, location), c.has);
        if (c.has) {
            EXPECT_EQ(location, c.location);
        }
        std::string url = c.url;
        RemoveNamedLocationFromURL(url);
        EXPECT_EQ(url, c.without);
    }
    std::string cut;
    EXPECT_TRUE(GetNamedLocationFromURL("zov://@s/D#abcdef", cut, 3));
    EXPECT_EQ(cut, "abc");
}

// A path component opens by the name it escapes, never as an item id or a
// user's name.
TEST(QVURLPathNames, EscapedMarksOpenByName) {
    struct {
        const char* component;
        int field;
        std::string value;
    } cases[] = {
        {"x%231", 1003, "x#1"}, {"%231", 1003, "#1"}, {"#1", 40, std::string("\0\0\0\1", 4)}, {"%7Ebob", 1003, "%7Ebob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        uint8_t out[64] = {};
        const int n = PackURLComponent(out, c.component, sizeof out);
        ASSERT_GT(n, 6);
        EXPECT_EQ((out[0] << 8) | out[1], c.field);
        const std::string value(reinterpret_cast<const char*>(out + 6), static_cast<size_t>(n - 6));
        EXPECT_EQ(c.field == 1003 ? value.substr(1) : value, c.value);
    }
}

// The URL of a list item: containers, documents and chats by name, others by
// id; the user ID only when asked for, never a password.
TEST(QVURLOfItem, NamesIdsAndNoPassword) {
    clienttest::TestConn conn;
    conn.SetName("Main Office");
    unsigned char user[] = "\x03" "bob", password[] = "\x06" "secret";
    conn.SetUserID(user);
    conn.SetPassword(password);
    struct {
        int type;
        const char* name;
        int32_t id;
        const char* folder;
        int options;
        const char* url;
        const char* reopened;  // the last component as it opens
    } cases[] = {
        {2, "a/b", 0, "Conferences", 0, "zov://@Main%20Office/Conferences/a%2Fb", "a/b"},
        {22, "x#1", 0, "/Docs", 0, "zov://@Main%20Office/Docs/x%25231", "x#1"},
        {4, "Letter", 4711, "Mailbox", 0, "zov://@Main%20Office/Mailbox/%234711", "#4711"},
        {4, "Letter", 4711, "Mailbox", 4, "zov://@Main%20Office/Mailbox", "Mailbox"},
        {24, "Mailbox", 0, nullptr, 2, "zov://bob@Main%20Office/Mailbox", "Mailbox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tMLItem item;
        item.fEntry.objType = static_cast<uint8_t>(c.type);
        ASSERT_EQ(item.SetMLStr(8010, c.name, static_cast<int32_t>(std::strlen(c.name))), 1);
        if (c.id) {
            ASSERT_EQ(item.SetMLLong(40, c.id), 1);
        }
        const std::string url = PutUrlIntoBuffer(c.folder, item, &conn, kQVURLMax, c.options);
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(url.find("secret"), std::string::npos);
        tQVURLComponents parts;
        ASSERT_EQ(TQDecomposeQVURL(url.c_str(), &parts), 1);
        std::string last = parts.path.substr(parts.path.rfind('/') + 1);
        DecodeForwardSlashes(last);
        EXPECT_EQ(last, c.reopened);
        EXPECT_TRUE(parts.password.empty());
    }
}

}  // namespace
