// A connection pointed at the local offline server dials the local pipe
// "!QVpr" with no login script, and keeps the user's credentials taken from
// the settings before.
#include <gtest/gtest.h>

#include <string>

#include "client/connobject.h"
#include "link/kwparams.h"
#include "tests/client/conn_test_support.h"

namespace {

std::string Keyword(const std::string& text, const char* name) {
    unsigned char value[64];
    ZOVGetKWParm(name, text.c_str(), value, 63);
    return std::string(reinterpret_cast<const char*>(value + 1), value[0]);
}

TEST(OfflineServer, TheLinkGoesToTheLocalPipeAndTheCredentialsStay) {
    CQVConnObject conn;
    ASSERT_EQ(conn.UseConnectionText(8, "CONNTYPE 8\rTCPREMPORT 4000\rSCRIPT2 login.qvl\r"), 0);
    ASSERT_EQ(conn.UseSettingsText("SERVER = \"server.example\"\rUSERID = \"demo\"\rAUTOLOGIN = 1\r"), 0);
    conn.UseOfflineServer();
    EXPECT_EQ(conn.GetConnType(), 15);
    EXPECT_EQ(Keyword(conn.GetSettingsText(), "SERVER"), "!QVpr");
    // Nothing else of the document's text goes to the offline server.
    EXPECT_EQ(Keyword(conn.GetSettingsText(), "AUTOLOGIN"), "");
    const unsigned char* user = conn.GetUserID();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(user + 1), user[0]), "demo");
}

}  // namespace
