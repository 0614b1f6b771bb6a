// Single preferences against the test server in this process: reading one
// the login brought, a missing one, and writing a number and a text back
// through the preference object's special open.
#include <gtest/gtest.h>

#include <string>

#include "client/clientconn.h"
#include "client/prefsupdate.h"
#include "tests/endtoend/home_session.h"

namespace {

using namespace appe2e;

TEST(PrefsUpdate, ValuesGoToTheServerAndIntoTheConnectionsPreferences) {
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start("server version=5910\nuser name=demo password=Secret desktop=321\n", &why)) << why;
    WorldPeer& peer = session.peer;
    ASSERT_TRUE(session.PassUntil([&] { return session.app->NumLoggedIn() == 1; })) << peer.Text();
    auto* conn = static_cast<CQVClientConnObj*>(CQVConnObject::First());
    ASSERT_NE(conn, nullptr);

    // The preference object the login read holds 1150 = 1; 1151 it lacks.
    int32_t value = 0;
    EXPECT_EQ(GetLongPrefFromServer(conn, 1150, 0, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(GetLongPrefFromServer(conn, 1151, 0, &value), kErrPrefNotFound);
    char text[16];
    int32_t length = sizeof text;
    EXPECT_EQ(GetStringPrefFromServer(conn, 1200, 0, text, &length), kErrPrefNotFound);
    EXPECT_EQ(GetLongPrefFromServer(nullptr, 1150, 0, &value), kErrPrefNotFound);

    ASSERT_EQ(SetLongPrefToServer(conn, 1150, 0, 100000), 0);
    ASSERT_EQ(SetStringPrefToServer(conn, 1200, 2, "Hello", 5), 0);
    // Each value goes once its open's data are complete: a long beyond 16
    // bits as type 14, a length-prefixed text as type 0.
    ASSERT_TRUE(session.PassUntil([&] {
        return peer.Text().find("pref id=1200 index=2 value=00000548656c6c6f") != std::string::npos;
    }))
        << peer.Text();
    const std::string transcript = peer.Text();
    EXPECT_NE(transcript.find("request 63 obj=6 flags=8"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("pref id=1150 index=0 value=000e000186a0"), std::string::npos) << transcript;
    EXPECT_EQ(GetLongPrefFromServer(conn, 1150, 0, &value), 0);
    EXPECT_EQ(value, 100000);
    length = sizeof text;
    EXPECT_EQ(GetStringPrefFromServer(conn, 1200, 2, text, &length), 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "Hello");

    EXPECT_TRUE(session.End()) << peer.Text();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
