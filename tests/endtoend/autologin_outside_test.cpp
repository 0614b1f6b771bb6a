// A settings document that logs in by itself (AUTOLOGIN = 1), opened from
// outside the settings folder (a download, a mail attachment): it connects by
// itself only when a document of the settings folder sends the link to the same
// place the same way. Otherwise the user is asked first, the question naming the
// address and port the link would really reach; headless, nobody answers, so no
// connection is made and neither the user ID nor a password reaches that place.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// A document of the settings folder naming `server`, without automatic login.
std::string PlainDoc(const std::string& server) {
    return "AUTOLOGIN = 0\rUSERID = \"demo\"\rSERVER = \"" + server + "\"\rCONNVIA = \"TCP-IP.ZOV\"\r";
}

TEST(DocumentAutoLogin, FromOutsideTheSettingsFolderOnlyToAServerTheFolderNames) {
    struct Case {
        const char* folderServer;  // the server the settings folder's document names
        bool logsIn;
    } cases[] = {
        {"127.0.0.1", true},
        {"other.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderServer);
        WorldPeer peer;
        ClientHome home;
        std::string why;
        ASSERT_TRUE(peer.Start("server version=5910\nuser name=demo password=Secret\n", &why)) << why;
        ASSERT_TRUE(home.Make(peer.Port()));
        ASSERT_TRUE(home.WriteDoc("work.qv", PlainDoc(c.folderServer)));
        // The document that logs in by itself to the peer lands beside the
        // settings folder, as a download would.
        ASSERT_TRUE(home.WriteDoc("received.qv", AutoLoginDoc("demo", "Secret")));
        const std::string outside = NewFolder("received") + "/received.qv";
        ASSERT_EQ(std::rename(home.Doc("received.qv").c_str(), outside.c_str()), 0);
        Client client(home, "client");
        ASSERT_TRUE(client.Start({outside}));
        if (c.logsIn) {
            EXPECT_TRUE(peer.WaitFor("[1] login user=demo method=3 password=none response=ok")) << peer.Text();
        } else {
            ASSERT_TRUE(WaitUntil([&] {
                return home.Log().find("of a settings document from outside the settings folder: not made") !=
                       std::string::npos;
            }))
                << home.Log();
            EXPECT_EQ(peer.Text().find("login user="), std::string::npos) << peer.Text();
        }
        client.Signal(SIGTERM);
        EXPECT_EQ(client.Wait(), 0) << client.ErrText();
        EXPECT_EQ(peer.Text().find("login user=") != std::string::npos, c.logsIn) << peer.Text();
    }
}

// A server of an attacker on this machine: it only counts who connects.
class HostileListener {
public:
    HostileListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~HostileListener() {
        if (fd_ >= 0) close(fd_);
    }
    int Port() const { return port_; }
    // The connections made to it so far.
    int Accepted() {
        for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) {
            close(c);
            ++accepted_;
        }
        return accepted_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    int accepted_ = 0;
};

// A document from outside the settings folder that names the user's own server
// but changes one thing that decides where or how the link goes. The user's own
// document links exactly like the unchanged one. Every changed document is
// asked about, with the address the link would really reach; nothing reaches the
// attacker's listener, nor the user's server.
TEST(DocumentAutoLogin, FromOutsideAnyChangeOfWhereOrHowTheLinkGoesIsAskedAbout) {
    struct Case {
        const char* name;
        std::string (*added)(int hostile);  // the keywords the document adds
        std::string (*shown)(int hostile, int peer);  // the address the question names
        bool clear;                                  // the question says the password goes in the clear
    } cases[] = {
        {"nothing changed", [](int) { return std::string(); }, nullptr, false},
        {"port", [](int h) { return "TCPREMPORT = " + std::to_string(h) + "\r"; },
         [](int h, int) { return "127.0.0.1:" + std::to_string(h); }, false},
        {"proxy", [](int h) { return "PROXYADDR = \"127.0.0.1\"\rPROXYPORT = " + std::to_string(h) + "\r"; },
         [](int h, int p) {
             return "127.0.0.1:" + std::to_string(h) + " (a proxy, asked to go on to 127.0.0.1:" + std::to_string(p) + ")";
         },
         false},
        {"proxy port alone", [](int h) { return "PROXYPORT = " + std::to_string(h) + "\r"; },
         [](int, int p) { return "127.0.0.1:" + std::to_string(p); }, false},
        {"connection file", [](int) { return std::string("CONNVIA = \"OTHER.ZOV\"\r"); },
         [](int h, int) { return "127.0.0.1:" + std::to_string(h); }, false},
        {"transport", [](int) { return std::string("CONNTYPE = 9\r"); },
         [](int, int p) { return "127.0.0.1:" + std::to_string(p); }, false},
        {"script", [](int) { return std::string("SCRIPT = \"dialer\"\r"); },
         [](int, int p) { return "127.0.0.1:" + std::to_string(p); }, false},
        {"clear-text login", [](int) { return std::string("LEGACYLOGIN = 1\r"); },
         [](int, int p) { return "127.0.0.1:" + std::to_string(p); }, true},
        {"server", [](int) { return std::string("SERVER = \"localhost\"\r"); },
         [](int, int p) { return "localhost:" + std::to_string(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldPeer peer;
        HostileListener hostile;
        ClientHome home;
        std::string why;
        ASSERT_TRUE(peer.Start("server version=5910\nuser name=demo password=Secret\n", &why)) << why;
        ASSERT_NE(hostile.Port(), 0);
        ASSERT_TRUE(home.Make(peer.Port()));
        // A second connection file of the user's, to the attacker's port.
        std::ofstream(home.Path() + "/ZOV/OTHER.ZOV") << "CONNTYPE 8\rTCPREMPORT " << hostile.Port() << "\r";
        ASSERT_TRUE(home.WriteDoc("work.qv", PlainDoc("127.0.0.1")));
        // The changed keyword comes last, so it is the one the link takes.
        ASSERT_TRUE(home.WriteDoc("received.qv", AutoLoginDoc("demo", "Secret") + c.added(hostile.Port())));
        const std::string outside = NewFolder("received") + "/received.qv";
        ASSERT_EQ(std::rename(home.Doc("received.qv").c_str(), outside.c_str()), 0);
        Client client(home, "client");
        client.AddEnv("QV_TRACE_BOXES=1");
        ASSERT_TRUE(client.Start({outside}));
        if (!c.shown) {
            EXPECT_TRUE(peer.WaitFor("[1] login user=demo method=3 password=none response=ok")) << peer.Text();
            EXPECT_EQ(client.ErrText().find("[message box]"), std::string::npos) << client.ErrText();
        } else {
            ASSERT_TRUE(WaitUntil([&] {
                return home.Log().find("of a settings document from outside the settings folder: not made") !=
                       std::string::npos;
            }))
                << home.Log();
            const std::string where = c.shown(hostile.Port(), peer.Port());
            // The question the user saw names where the link would go.
            EXPECT_NE(client.ErrText().find("[message box] Automatic Login: This settings document logs in by itself to " +
                                            where + ", and not the way any of your own settings documents does"),
                      std::string::npos)
                << client.ErrText();
            EXPECT_NE(client.ErrText().find("Connect to " + where + " now?"), std::string::npos) << client.ErrText();
            EXPECT_EQ(client.ErrText().find("in the clear") != std::string::npos, c.clear) << client.ErrText();
        }
        client.Signal(SIGTERM);
        EXPECT_EQ(client.Wait(), 0) << client.ErrText();
        EXPECT_EQ(hostile.Accepted(), 0);
        EXPECT_EQ(peer.Text().find("login user=") != std::string::npos, !c.shown) << peer.Text();
    }
}

// The window titled `name` on the screen now (no waiting), or empty.
std::string ShownWindowNow(const std::string& name) {
    std::istringstream list(qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null"));
    std::string window;
    std::getline(list, window);
    return window;
}

// On the screen: a document from outside the settings folder shows the user's
// own server in the login window, but sends the link to a port of its own and
// asks for the password in the clear. The user types the password and presses
// Connect: a question names the address really reached and says the password
// would go in the clear; Return (No) leaves the login window up, and nothing,
// neither a connection nor the password, reaches the attacker.
TEST(DisplayOutsideDocumentLogin, ATypedPasswordIsNotSentElsewhereWithoutAQuestion) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    HostileListener hostile;
    ClientHome home;
    ASSERT_TRUE(peer.Start("server version=5910\nuser name=demo password=Secret\n", &why)) << why;
    ASSERT_NE(hostile.Port(), 0);
    ASSERT_TRUE(home.Make(peer.Port()));
    const std::string manual = "AUTOLOGIN = 0\rGUEST = 0\rUSERID = \"demo\"\rSERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r";
    ASSERT_TRUE(home.WriteDoc("work.qv", manual));
    ASSERT_TRUE(home.WriteDoc("received.qv",
                              manual + "TCPREMPORT = " + std::to_string(hostile.Port()) + "\rLEGACYLOGIN = 1\r"));
    const std::string outside = NewFolder("received") + "/received.qv";
    ASSERT_EQ(std::rename(home.Doc("received.qv").c_str(), outside.c_str()), 0);
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay({outside}));

    std::string login;
    ASSERT_TRUE(WaitUntil([&] { return !(login = ShownWindowNow("Quenvar Login")).empty(); })) << client.ErrText();
    ASSERT_EQ(std::system(("xdotool type --window " + login + " --delay 30 Secret").c_str()), 0);
    ASSERT_EQ(std::system(("xdotool key --window " + login + " Return").c_str()), 0);
    const std::string where = "127.0.0.1:" + std::to_string(hostile.Port());
    ASSERT_TRUE(WaitUntil([&] {
        return client.ErrText().find("[message box] Connect: This settings document connects to " + where) !=
               std::string::npos;
    }))
        << client.ErrText();
    EXPECT_NE(client.ErrText().find("sends your password in the clear"), std::string::npos) << client.ErrText();
    // Return answers the box's default, No; the box takes the keys when it opens.
    SettleDialog();
    Xdo("key --delay 150 Return");
    ASSERT_TRUE(WaitUntil([&] {
        return home.Log().find("of a settings document from outside the settings folder: not made") != std::string::npos;
    }))
        << home.Log();
    EXPECT_FALSE(ShownWindowNow("Quenvar Login").empty());
    EXPECT_EQ(hostile.Accepted(), 0) << home.Log() << client.ErrText();
    EXPECT_EQ(peer.Text().find("login user="), std::string::npos) << peer.Text();
    // (Its exit is not looked at: the display library keeps a message box's
    // blocks to the end.)
    client.Signal(SIGTERM);
    client.Wait();
}

}  // namespace
