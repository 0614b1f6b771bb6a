// The URL service, the registry and desktop entries, the URL checks and the
// hand-off between two starts of the program.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/exchange/desktopentry.h"
#include "framework/exchange/urlcheck.h"
#include "framework/exchange/urlprotocol.h"
#include "platform/dde.h"
#include "platform/eventloop.h"
#include "platform/modaldepth.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shellopen.h"
#include "tests/framework/exchange_fixture.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/registry_string.h"
#include "tests/support/test_home.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;
using qvtest::RegString;

bool ToolAvailable(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

class UrlService : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The desktop of the person running the tests is never touched.
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        DebugLines().clear();
        TQSetDebugSink(CaptureDebug);
        fs::remove(QvRegistryPath());
        QvRegistryReload();
    }
    void TearDown() override {
        TQUnRegisterProtocols();
        QvSetDdePeerUid(nullptr);
        QvSetUrlOpener("");
        FrameworkTest::TearDown();
    }

    // One request or execute from a client of this process.
    HDDEDATA Transact(const char* topic, UINT type, const std::string& text, DWORD* flags = nullptr) {
        DWORD inst = 0;
        EXPECT_EQ(DdeInitializeA(&inst, nullptr, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
        HSZ svc = DdeCreateStringHandleA(inst, "QUENVAR", CP_WINANSI);
        HSZ top = DdeCreateStringHandleA(inst, topic, CP_WINANSI);
        HCONV conv = DdeConnect(inst, svc, top, nullptr);
        HDDEDATA d = nullptr;
        answer.clear();
        if (conv && type == XTYP_REQUEST) {
            HSZ item = DdeCreateStringHandleA(inst, text.c_str(), CP_WINANSI);
            d = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, type, 2000, nullptr);
            if (d) {
                answer.resize(DdeGetData(d, nullptr, 0, 0));
                DdeGetData(d, answer.data(), static_cast<DWORD>(answer.size()), 0);
                DdeFreeDataHandle(d);
            }
        } else if (conv) {
            d = DdeClientTransaction(reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1), conv,
                                     nullptr, CF_TEXT, type, 2000, flags);
        }
        connected = conv != nullptr;
        if (conv) DdeDisconnect(conv);
        DdeUninitialize(inst);
        return d;
    }

    std::vector<BYTE> answer;
    bool connected = false;
};

TEST_F(UrlService, ARequestFromAnotherProcessReachesTheApplication) {
    app->dropAnswer = 0;
    TQRegisterProtocol("zov");
    ASSERT_NE(gIdInst, 0u);
    ChildResult r = RunServing({QVHARNESS_PATH, "dde-request", "QUENVAR", "WWW_OpenURL", "\"mailto:?\""});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("value 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(LinesWith("DropData"), (std::vector<std::string>{"DropData (15, \"mailto:?\", 8)"}));
    // The query part never reaches the log.
    EXPECT_TRUE(DebugHas("XTYP_REQUEST: WWW_OpenURL - The URL is mailto:\n"));
    // The conversation ended with the client: nothing stays listed.
    EXPECT_EQ(gpConv, nullptr);
}

// A requested URL is the mail library's road and may attach its spool files;
// the same URL executed (a second start, a link on the desktop) may not.
TEST_F(UrlService, TheApplicationLearnsWhetherAURLWasRequested) {
    app->dropAnswer = 0;
    TQRegisterProtocol("zov");
    Transact("WWW_OpenURL", XTYP_REQUEST, "\"mailto:?deletefile=1&attach=/x\"");
    DWORD flags = 0;
    Transact("WWW_OpenURL", XTYP_EXECUTE, "mailto:?deletefile=1&attach=/x", &flags);
    Transact("WWW_OpenURL", XTYP_REQUEST, "\"mailto:?\"");
    EXPECT_EQ(app->dropsByRequest, (std::vector<bool>{true, false, true}));
    // Outside a request the question is always answered no.
    EXPECT_FALSE(TQURLHandedInByRequest());
}

TEST_F(UrlService, RequestItemsAreReadCheckedAndAnswered) {
    TQRegisterProtocol("zov");
    struct Case {
        std::string item;
        long appAnswer;
        const char* dropped;  // null: DropData is not called
        bool answered;
    } cases[] = {
        {"\"mailto:?\"", 0, "mailto:?", true},
        {"\"zov://server/form?id=7", 0, "zov://server/form?id=7", true},  // no closing quote
        {"\"http://www.example.com/\"", -1, "http://www.example.com/", false},  // the application refuses
        {"\"file:///etc/passwd\"", 0, nullptr, false},
        {"\"-oProxyCommand=x\"", 0, nullptr, false},
        {"\"http://a b/\"", 0, nullptr, false},
        {"\"" + std::string(252, 'x') + "\"", 0, nullptr, false},  // 254 characters and the zero: too long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.substr(0, 40));
        Lines().clear();
        app->dropAnswer = c.appAnswer;
        Transact("WWW_OpenURL", XTYP_REQUEST, c.item);
        EXPECT_TRUE(connected);
        if (c.dropped) {
            ASSERT_EQ(LinesWith("DropData").size(), 1u);
            EXPECT_EQ(LinesWith("DropData")[0],
                      "DropData (15, \"" + std::string(c.dropped) + "\", " + std::to_string(std::strlen(c.dropped)) + ")");
        } else {
            EXPECT_TRUE(LinesWith("DropData").empty());
        }
        EXPECT_EQ(answer, (c.answered ? std::vector<BYTE>{1, 0, 0, 0} : std::vector<BYTE>{}));
    }
    // A 253-character item is still taken.
    Lines().clear();
    app->dropAnswer = 0;
    Transact("WWW_OpenURL", XTYP_REQUEST, "\"http://h/" + std::string(241, 'p') + "\"");
    EXPECT_EQ(LinesWith("DropData").size(), 1u);
}

TEST_F(UrlService, LoggedURLsLeaveOutUserInformationAndQueries) {
    app->dropAnswer = 0;
    TQRegisterProtocol("zov");
    Transact("WWW_OpenURL", XTYP_REQUEST, "\"zov://ann:secret@server/obj?ticket=42\"");
    EXPECT_EQ(LinesWith("DropData").size(), 1u);
    EXPECT_TRUE(DebugHas("The URL is zov://server/obj\n"));
    for (const auto& l : DebugLines()) {
        EXPECT_EQ(l.find("secret"), std::string::npos) << l;
        EXPECT_EQ(l.find("ticket"), std::string::npos) << l;
    }
}

// A URL is checked before anything of it is logged; what is logged has no user
// information, with or without "//", and no control character that could start
// a forged line. The credential form without "//" is refused.
TEST_F(UrlService, URLsAreCheckedBeforeTheyAreLoggedAndLoggedSafely) {
    app->dropAnswer = 0;
    TQRegisterProtocol("zov");
    const struct {
        std::string url;
        bool taken;
        const char* logged;
    } cases[] = {
        {"zov:bob:PW@host/obj", false, "Refused URL zov:host/obj\n"},
        {"zov:bob@host", false, "Refused URL zov:host\n"},
        {"zov://bob:PW@host/obj", true, "XTYP_EXECUTE: WWW_OpenURL - The URL is zov://host/obj\n"},
        {"zov://server/a\nXTYP_EXECUTE: forged\r", false, "Refused URL zov://server/a%0AXTYP_EXECUTE: forged%0D\n"},
        {"zov://server/\x1b[2Jx", false, "Refused URL zov://server/%1B[2Jx\n"},
        {"mailto:ann@example.com", true, "XTYP_EXECUTE: WWW_OpenURL - The URL is mailto:ann@example.com\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        DebugLines().clear();
        Lines().clear();
        Transact("WWW_OpenURL", XTYP_EXECUTE, c.url);
        EXPECT_EQ(LinesWith("DropData").size(), c.taken ? 1u : 0u);
        EXPECT_TRUE(DebugHas(c.logged));
        for (const auto& l : DebugLines()) {
            EXPECT_EQ(l.find("PW"), std::string::npos) << l;
            EXPECT_EQ(l.find("forged\n"), std::string::npos) << l;
            EXPECT_EQ(l.find('\x1b'), std::string::npos) << l;
            if (!c.taken) {
                EXPECT_EQ(l.find("The URL is"), std::string::npos) << l;
            }
        }
    }
    // The same through a request, and the name of a settings document.
    DebugLines().clear();
    Transact("WWW_OpenURL", XTYP_REQUEST, "\"zov:bob:PW@host\"");
    EXPECT_TRUE(DebugHas("Refused URL zov:host\n"));
    EXPECT_FALSE(DebugHas("The URL is"));
    DebugLines().clear();
    Transact("open", XTYP_EXECUTE, "C:\\no\nsuch.qv");
    EXPECT_TRUE(DebugHas("The settings file is C:\\no%0Asuch.qv\n"));
}

TEST_F(UrlService, ExecutesOpenURLsAndSettingsDocuments) {
    app->dropAnswer = 0;
    TQRegisterProtocol("zov");
    DWORD flags = 0;
    EXPECT_NE(Transact("WWW_OpenURL", XTYP_EXECUTE, "zov://server/x", &flags), nullptr);
    EXPECT_EQ(flags, DDE_FACK);
    EXPECT_EQ(LinesWith("DropData"), (std::vector<std::string>{"DropData (15, \"zov://server/x\", 14)"}));

    std::string longUrl = "http://h/" + std::string(300, 'a');
    Transact("WWW_OpenURL", XTYP_EXECUTE, longUrl);
    EXPECT_TRUE(DebugHas("XTYP_EXECUTE: WWW_OpenURL - The URL was very long.\n"));

    // Settings documents: only an existing regular file, by its canonical path.
    fs::path dir = fs::path(qvtest::Home()) / "docs";
    fs::create_directories(dir / "sub");
    { std::ofstream(dir / "office.qv") << "settings"; }
    std::string winDir;
    ASSERT_TRUE(QvPathFromNative(dir.string(), winDir));
    Lines().clear();
    flags = 0;
    EXPECT_NE(Transact("open", XTYP_EXECUTE, winDir + "\\sub\\..\\office.qv", &flags), nullptr);
    EXPECT_EQ(flags, DDE_FACK);
    EXPECT_EQ(LinesWith("DropData"), (std::vector<std::string>{"DropData (1, file " + winDir + "\\office.qv, 4)"}));

    for (const std::string& bad : {winDir + "\\sub", winDir + "\\missing.qv", std::string("")}) {
        SCOPED_TRACE(bad);
        Lines().clear();
        flags = 1;
        EXPECT_EQ(Transact("open", XTYP_EXECUTE, bad, &flags), nullptr);
        EXPECT_EQ(flags, 0u);
        EXPECT_TRUE(LinesWith("DropData").empty());
    }
    // A document the application does not take leaves no file object behind
    // (the sanitizer's leak check would see one).
    app->dropAnswer = -1;
    EXPECT_EQ(Transact("open", XTYP_EXECUTE, winDir + "\\office.qv"), nullptr);
}

// While a modal box waits for the user, hand-overs are answered at once and
// carried out, in order and on their own road, once no box is left.
TEST_F(UrlService, HandOversWhileABoxIsUpAreAnsweredAndCarriedOutWhenItCloses) {
    app->dropAnswer = 0;
    TQRegisterProtocol("zov");
    fs::path dir = fs::path(qvtest::Home()) / "held";
    fs::create_directories(dir);
    { std::ofstream(dir / "office.qv") << "settings"; }
    std::string winDir;
    ASSERT_TRUE(QvPathFromNative(dir.string(), winDir));
    {
        QvModalScope box;
        DWORD flags = 0;
        EXPECT_NE(Transact("WWW_OpenURL", XTYP_EXECUTE, "zov://server/x", &flags), nullptr);
        EXPECT_EQ(flags, DDE_FACK);
        // A mail text is kept waiting (2): its message does not exist yet, and
        // the mail library asking again holds it only once.
        EXPECT_NE(Transact("WWW_OpenURL", XTYP_REQUEST, "\"mailto:?attach=/x\""), nullptr);
        EXPECT_EQ(answer, (std::vector<BYTE>{2, 0, 0, 0}));
        EXPECT_NE(Transact("WWW_OpenURL", XTYP_REQUEST, "\"mailto:?attach=/x\""), nullptr);
        EXPECT_EQ(answer, (std::vector<BYTE>{2, 0, 0, 0}));
        // A text withdrawn while held is never carried out.
        EXPECT_NE(Transact("WWW_OpenURL", XTYP_REQUEST, "\"mailto:?subject=gone\""), nullptr);
        EXPECT_EQ(Transact("WWW_OpenURL", XTYP_REQUEST, "\"mailto:?subject=gone\" withdraw"), nullptr);
        flags = 0;
        EXPECT_NE(Transact("open", XTYP_EXECUTE, winDir + "\\office.qv", &flags), nullptr);
        EXPECT_EQ(flags, DDE_FACK);
        // A URL refused anyway is refused at once, not held.
        flags = 1;
        EXPECT_EQ(Transact("WWW_OpenURL", XTYP_EXECUTE, "file:///etc/passwd", &flags), nullptr);
        EXPECT_EQ(flags, 0u);
        // Nothing reaches the application while the box is up.
        for (int i = 0; i < 3; ++i) QvPollDescriptors(150);
        EXPECT_TRUE(LinesWith("DropData").empty());
    }
    // The program's loop carries them out on its next turns.
    for (int i = 0; i < 50 && LinesWith("DropData").size() < 3; ++i) QvPollDescriptors(100);
    EXPECT_EQ(LinesWith("DropData"),
              (std::vector<std::string>{"DropData (15, \"zov://server/x\", 14)", "DropData (15, \"mailto:?attach=/x\", 17)",
                                        "DropData (1, file " + winDir + "\\office.qv, 4)"}));
    // Each went on its own road: only the request is the mail library's.
    EXPECT_EQ(app->dropsByRequest, (std::vector<bool>{false, true}));
}

TEST_F(UrlService, ConnectsOnlyToItsTopicsAndUser) {
    TQRegisterProtocol("zov");
    Transact("WWW_RegisterProtocol", XTYP_REQUEST, "\"mailto:?\"");
    EXPECT_FALSE(connected);
    EXPECT_TRUE(DebugHas("Denied conversation\n"));

    // A raw client naming another service on this socket, then a peer of another
    // user: both are closed without a drop.
    auto rawConnect = [](const std::string& service) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::string path = QvDdeServicePath("QUENVAR");
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        std::string topic = "WWW_OpenURL";
        std::vector<BYTE> body{1, static_cast<BYTE>(service.size()), 0};
        body.insert(body.end(), service.begin(), service.end());
        body.push_back(static_cast<BYTE>(topic.size()));
        body.push_back(0);
        body.insert(body.end(), topic.begin(), topic.end());
        std::vector<BYTE> frame{static_cast<BYTE>(body.size()), 0, 0, 0};
        frame.insert(frame.end(), body.begin(), body.end());
        EXPECT_EQ(send(fd, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
        for (int i = 0; i < 5; ++i) QvPollDescriptors(20);
        BYTE reply[16];
        ssize_t n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
        std::vector<BYTE> got;
        if (n > 0) got.assign(reply, reply + n);
        close(fd);
        for (int i = 0; i < 3; ++i) QvPollDescriptors(0);
        return got;
    };
    EXPECT_EQ(rawConnect("QUENVAR"), (std::vector<BYTE>{2, 0, 0, 0, 0x81, 1}));
    EXPECT_EQ(rawConnect("IEXPLORE"), (std::vector<BYTE>{2, 0, 0, 0, 0x81, 0}));
    QvSetDdePeerUid([](int, uid_t* uid) {
        *uid = geteuid() + 1;
        return true;
    });
    EXPECT_TRUE(rawConnect("QUENVAR").empty());
    app->dropAnswer = 0;
    Transact("WWW_OpenURL", XTYP_REQUEST, "\"mailto:?\"");
    EXPECT_FALSE(connected);
    EXPECT_TRUE(LinesWith("DropData").empty());
}

TEST_F(UrlService, RegistryEntriesOfSchemesAndTheSettingsType) {
    // The browser key is only written where the browser made it.
    HKEY ns = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\Automation Protocols", &ns),
              ERROR_SUCCESS);
    RegCloseKey(ns);
    EXPECT_EQ(TQRegisterProtocol("zov"), -1);  // no browser answers the announcement
    DWORD inst = gIdInst;
    HSZ service = ghszQVService;
    EXPECT_EQ(TQRegisterProtocol("mailto"), -1);
    EXPECT_EQ(gIdInst, inst);  // the running server is reused
    EXPECT_EQ(ghszQVService, service);
    ASSERT_NE(gpRegItem, nullptr);
    EXPECT_STREQ(gpRegItem->scheme, "mailto");
    EXPECT_STREQ(gpRegItem->next->scheme, "zov");
    EXPECT_FALSE(DebugHas("TQRegisterProtocol can not write in SetupRegistry"));

    std::string exe = TQProgramPathForRegistry();
    ASSERT_FALSE(exe.empty());
    struct Row {
        std::string key, value, data;
    } rows[] = {
        {"zov", "", "URL:Quenvar Protocol"},
        {"zov\\DefaultIcon", "", exe + ",0"},
        {"zov\\shell\\open\\command", "", "\"" + exe + "\""},
        {"zov\\shell\\open\\ddeexec", "", "%1"},
        {"zov\\shell\\open\\ddeexec\\Application", "", "QUENVAR"},
        {"zov\\shell\\open\\ddeexec\\Topic", "", "WWW_OpenURL"},
        {"zov\\shell\\open\\ddeexec\\ifexec", "", "%1"},
        {"zov", "URL Protocol", ""},
        {".qv", "", "QVIC32"},
        {"QVIC32\\shell\\open\\command", "", "\"" + exe + "\""},
        {"QVIC32\\shell\\open\\ddeexec\\Topic", "", "open"},
        {"QVIC32\\shell\\open\\ddeexec\\Application", "", "QUENVAR"},
        {"mailto\\shell\\open\\ddeexec\\Topic", "", "WWW_OpenURL"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, r.key.c_str(), r.value.empty() ? nullptr : r.value.c_str()), r.data)
            << r.key << " " << r.value;
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "zov", &k), ERROR_SUCCESS);
    BYTE flags[8] = {};
    DWORD size = sizeof flags, type = 0;
    EXPECT_EQ(RegQueryValueExA(k, "EditFlags", nullptr, &type, flags, &size), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::vector<BYTE>(flags, flags + size), (std::vector<BYTE>{0x02, 0x00, 0x01, 0x00}));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\Automation Protocols", "zov"),
              "Quenvar.Protocol.1");

    // Withdrawing mail leaves the program's own scheme and the document type.
    EXPECT_EQ(TQUnRegisterProtocol("mailto"), 0);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "mailto", nullptr), "<no key>");
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\Automation Protocols", "mailto"),
              "<no value>");
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "zov", nullptr), "URL:Quenvar Protocol");
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, ".qv", nullptr), "QVIC32");
    // Withdrawing it again finds nothing to delete.
    EXPECT_EQ(TQUnRegisterProtocol("mailto"), -1);
}

TEST_F(UrlService, OpensOnlyAllowedURLsThroughTheDesktopHandler) {
    fs::path record = fs::path(qvtest::Home()) / "opened.txt";
    fs::path opener = fs::path(qvtest::Home()) / "opener.sh";
    {
        std::ofstream o(opener);
        o << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\nexit ${OPENER_EXIT:-0}\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    QvSetUrlOpener(opener.string());
    fs::remove(record);
    struct Case {
        const char* url;
        int result;
    } cases[] = {
        {"http://www.example.com/a?b=1", 0},
        {"https://example.com/", 0},
        {"mailto:ann@example.com", 0},
        {"mailto:a@b?attach=/etc/passwd&subject=Hi&deletefile=1", 0},
        {"file:///etc/passwd", 4127},
        {"zov://server/x", 4127},
        {"javascript:alert(1)", 4127},
        {"-http://x", 4127},
        {"http://a b", 4127},
        {"http://a\nb", 4127},
        {"/usr/bin/xterm", 4127},
        {"http:relative", 4127},
        {"", 4127},
    };
    for (const Case& c : cases) EXPECT_EQ(TQOpenURL(c.url), c.result) << c.url;
    EXPECT_EQ(ReadFile(record.string()), "http://www.example.com/a?b=1\nhttps://example.com/\nmailto:ann@example.com\nmailto:a@b?subject=Hi\n");
    EXPECT_TRUE(DebugHas("TQOpenURL, 32bit registry: http://www.example.com/a\n"));
    // A handler that reports failure (xdg-open's "no handler") is a launch error.
    setenv("OPENER_EXIT", "3", 1);
    EXPECT_EQ(TQOpenURL("http://www.example.com/"), 4127);
    unsetenv("OPENER_EXIT");
}

TEST(UrlChecks, AMailtoForAnotherProgramKeepsOnlyPlainHeaderFields) {
    struct {
        const char* url;
        const char* handed;
    } cases[] = {
        {"mailto:a@b?attach=/etc/passwd", "mailto:a@b"},
        {"mailto:a@b?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@b?subject=Hi&body=x"},
        {"mailto:a@b?deletefile=1&ATTACH=/x&To=c@d", "mailto:a@b?To=c@d"},
        // Escaped names are what the mail handler reads after unescaping.
        {"mailto:a@b?%61ttach=/etc/passwd&%73ubject=s", "mailto:a@b?%73ubject=s"},
        {"mailto:a@b?cc=c@d&bcc=e@f&X-Header=1&in-reply-to=%3Cm%3E", "mailto:a@b?cc=c@d&bcc=e@f"},
        {"mailto:a@b?attach", "mailto:a@b"},
        {"mailto:a@b?&&subject=s&", "mailto:a@b?subject=s"},
        {"mailto:a@b#frag", "mailto:a@b"},
        {"mailto:a@b?subject=s#attach=/x", "mailto:a@b?subject=s"},
        {"MAILTO:a@b?body=x&attach=y", "MAILTO:a@b?body=x"},
        {"mailto:a@b", "mailto:a@b"},
        // Other URLs pass unchanged.
        {"http://x/?attach=/etc/passwd", "http://x/?attach=/etc/passwd"},
    };
    for (const auto& c : cases) EXPECT_EQ(TQMailtoForOtherProgram(c.url), c.handed) << c.url;
}

TEST(UrlChecks, SchemesRedactionAndWideText) {
    EXPECT_EQ(TQURLScheme("HTTP://x"), "http");
    EXPECT_EQ(TQURLScheme("C:\\dir\\file"), "c");
    EXPECT_EQ(TQURLScheme("1abc:x"), "");
    EXPECT_EQ(TQURLScheme("no scheme"), "");
    EXPECT_TRUE(TQURLMayBeHandedIn("zov://server/form"));
    EXPECT_TRUE(TQURLMayBeHandedIn("mailto:?"));
    EXPECT_FALSE(TQURLMayBeHandedIn("ftp://x/"));
    EXPECT_FALSE(TQURLMayBeOpened("zov://server/form"));
    EXPECT_FALSE(TQURLMayBeOpened("http://@/"));
    EXPECT_FALSE(TQURLMayBeOpened(std::string("http://x/\x7f")));

    EXPECT_EQ(TQRedactURL("zov://ann:pw@server:80/a/b?x=1#frag"), "zov://server:80/a/b");
    EXPECT_EQ(TQRedactURL("http://server/p"), "http://server/p");
    EXPECT_EQ(TQRedactURL("mailto:ann@example.com?subject=hi"), "mailto:ann@example.com");
    EXPECT_EQ(TQRedactURL("http://a@b@host/p"), "http://host/p");
    EXPECT_EQ(TQRedactURL("zov:bob:PW@host/p?x"), "zov:host/p");
    EXPECT_EQ(TQRedactURL("zov:server/p@q"), "zov:server/p@q");
    EXPECT_EQ(TQRedactURL(std::string("zov://h/a\nb\x7f\tc")), "zov://h/a%0Ab%7F%09c");
    // User information only in the "//" form; a mailto address is none.
    const struct {
        const char* url;
        bool taken;
    } handedIn[] = {{"zov://bob:pw@server/form", true}, {"zov:bob:pw@server", false}, {"zov:bob@server/x", false},
                    {"ZOV:bob@server", false},          {"zov:server/a@b", true},     {"mailto:ann@example.com", true},
                    {"http:bob@host", false}};
    for (const auto& c : handedIn) EXPECT_EQ(TQURLMayBeHandedIn(c.url), c.taken) << c.url;

    std::string out = "unchanged";
    const char16_t latin[] = u"zov://h/\u00e9";
    ASSERT_TRUE(TQWideToSystem(latin, 9, out));
    EXPECT_EQ(out, "zov://h/\xe9");
    // Characters the system charset cannot spell refuse the whole text: U+0140 and
    // U+012F would have become "@" and "/" had only their low bytes been kept.
    const char16_t at[] = u"http://evil\u0140host/";
    const char16_t slash[] = u"http://h\u012Fx";
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    for (auto [text, len] : {std::pair{at, size_t{17}}, std::pair{slash, size_t{10}}, std::pair{+lone, size_t{3}}}) {
        out = "unchanged";
        EXPECT_FALSE(TQWideToSystem(text, len, out));
        EXPECT_EQ(out, "unchanged");
    }
}

TEST_F(UrlService, TheDesktopEntryNamesTheProgramAndItsSchemes) {
    std::string text = TQDesktopEntryText("/opt/q v/qvclient", "Quenvar");
    EXPECT_NE(text.find("Exec=\"/opt/q v/qvclient\" %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/zov;x-scheme-handler/mailto;\n"), std::string::npos);
    EXPECT_NE(TQDesktopEntryText("/opt/$x\\y%", "Q").find("Exec=\"/opt/\\\\$x\\\\\\\\y%%\" %u\n"), std::string::npos)
        << TQDesktopEntryText("/opt/$x\\y%", "Q");
    EXPECT_NE(TQDesktopEntryText("/usr/bin/qvclient", "Q").find("Exec=/usr/bin/qvclient %u\n"), std::string::npos);
    // With QV_HOME set and no folders named, the desktop is left alone.
    EXPECT_EQ(TQDesktopApplicationsFolder(), "");
    EXPECT_EQ(TQRegisterDesktopScheme("zov"), 1);
}

// The program started by the desktop: run from a build tree it leaves the
// desktop alone unless asked, and a second start with a URL hands it to the first.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::path(qvtest::Home()) / "desktop";
        fs::remove_all(home);
        fs::create_directories(home / "data");
        fs::create_directories(home / "config");
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(home);
    }
    fs::path home;
};

TEST_F(ProgramStart, RegistersWithTheDesktopOnlyWhenAsked) {
    if (!ToolAvailable("xdg-mime")) GTEST_SKIP() << "xdg-mime is not installed (package xdg-utils)";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    fs::path entry = home / "data" / "applications" / "qvclient.desktop";
    // A build-tree program started as usual keeps its registry entries to itself.
    // It runs until it is ended: once it has published its window for a second
    // start (just before its main loop), it is ended as a user ends it.
    const std::string started = "\"$1\" & pid=$!; n=0; "
                                "while [ ! -S \"$QV_HOME/tmp/windows\" ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; "
                                "kill -TERM $pid; wait $pid";
    ChildResult run = RunServing({"/bin/sh", "-c", started, "sh", BuiltProgram("qvclient")});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(home / "config" / "mimeapps.list"));
    QvRegistryReload();
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "zov\\shell\\open\\ddeexec\\Topic", nullptr), "WWW_OpenURL");

    ChildResult asked = RunServing({BuiltProgram("qvclient"), "--register-desktop"});
    ASSERT_EQ(asked.status, 0) << asked.out;
    EXPECT_NE(asked.out.find(entry.string() + " is the handler of zov: URLs"), std::string::npos) << asked.out;
    ASSERT_TRUE(fs::exists(entry));
    std::string text = ReadFile(entry.string());
    EXPECT_NE(text.find("Exec=" + BuiltProgram("qvclient") + " %u\n"), std::string::npos) << text;
    EXPECT_NE(ReadFile((home / "config" / "mimeapps.list").string()).find("x-scheme-handler/zov=qvclient.desktop"),
              std::string::npos);
    ChildResult query = RunServing({"/bin/sh", "-c", "xdg-mime query default x-scheme-handler/zov"});
    EXPECT_EQ(query.out, "qvclient.desktop\n");
}

TEST_F(ProgramStart, ASecondStartHandsItsURLToTheFirst) {
    pid_t server = 0;
    ChildResult first = RunServing({QVHARNESS_PATH, "dde-serve"}, &server, "ready");
    ASSERT_EQ(first.status, 0) << first.out;
    ChildResult second = RunServing({BuiltProgram("qvclient"), "zov://server/obj?id=1"});
    EXPECT_EQ(second.status, 0);
    ChildResult served = FinishChild(server, first.outFd);
    EXPECT_EQ(served.status, 0) << served.out;
    EXPECT_NE(served.out.find("DropData (15, \"zov://server/obj?id=1\", 21)\n"), std::string::npos) << served.out;
    EXPECT_NE(served.out.find("XTYP_EXECUTE: WWW_OpenURL - The URL is zov://server/obj\n"), std::string::npos);
}

// A URL holding quotes and backslashes reaches the running instance as it was
// given, the quoting of the command line undone.
TEST_F(ProgramStart, QuotesInAURLArriveUnchanged) {
    pid_t server = 0;
    ChildResult first = RunServing({QVHARNESS_PATH, "dde-serve", "--drops", "2"}, &server, "ready");
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string urls[] = {"zov://server/say\"hi\"", "zov://server/a\\\"b\\"};
    for (const std::string& url : urls) EXPECT_EQ(RunServing({BuiltProgram("qvclient"), url}).status, 0) << url;
    ChildResult served = FinishChild(server, first.outFd);
    EXPECT_EQ(served.status, 0) << served.out;
    for (const std::string& url : urls) {
        const std::string drop = "DropData (15, \"" + url + "\", " + std::to_string(url.size()) + ")\n";
        EXPECT_NE(served.out.find(drop), std::string::npos) << drop << served.out;
    }
}

}  // namespace
}  // namespace fwtest
