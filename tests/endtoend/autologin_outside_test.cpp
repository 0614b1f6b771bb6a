// A settings document that logs in by itself (AUTOLOGIN = 1), opened from
// outside the settings folder (a download, a mail attachment): it connects by
// itself only to a server that a document of the settings folder also names.
// For any other server the user is asked first; headless, nobody answers, so no
// connection is made and the user ID never reaches that server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/endtoend/app_process.h"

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
                return home.Log().find("Automatic login to a server no settings document names: not made") !=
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

}  // namespace
