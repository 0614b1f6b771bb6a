// The application object in this process against the test peer: a login
// reads the user's preference object (request 7 for object 6, sub id -1)
// into the connection's preferences before the desktop opens; the session's
// values name the connection and the user; neither the preference object nor
// the session object counts as a window of the connection.
#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "framework/windows/prefs.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/app_stage.h"

namespace {

using namespace appe2e;

TEST(AppPrefs, TheLoginReadsTheUsersPreferencesBeforeTheDesktopOpens) {
    WorldPeer peer;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910 display=\"Harbour Server\"\n"
                           "user name=demo password=Secret first=Dana last=Demo\nrow type=2 name=Projects\n",
                           &why))
        << why;
    ClientHome home;
    ASSERT_TRUE(home.Use(qvtest::Home(), peer.Port()));
    ASSERT_TRUE(home.WriteDoc("prefs.qv", AutoLoginDoc("demo", "Secret")));

    QvClockUseFake(true);
    QvClockSetFake(1000000);
    CQVApp* app = appstage::NewApp();
    ASSERT_EQ(app->IQVApp(home.Doc("prefs.qv").c_str()), 0);
    auto pass = [&] {
        appstage::Pass(app);
        QvPollDescriptors(1);
        QvClockAdvance(16);
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            pass();
            return peer.Text().find("opened with 1 row(s)") != std::string::npos;
        },
        30000))
        << peer.Text();
    const std::string t = peer.Text();
    ASSERT_NE(t.find("[1] request 7 obj=6 sub=-1 mode=0"), std::string::npos) << t;
    EXPECT_LT(t.find("[1] request 7 obj=6"), t.find("[1] request 63")) << t;

    auto* conn = dynamic_cast<CQVClientConnObj*>(CQVConnObject::First());
    ASSERT_NE(conn, nullptr);
    int32_t value = 0;
    ASSERT_NE(conn->GetConnPrefs(), nullptr);
    EXPECT_EQ(conn->GetConnPrefs()->GetLong(1150, 0, &value), 1);
    EXPECT_EQ(value, 1);
    // 2097 is also a local preference.
    value = 0;
    ASSERT_NE(TQGetLocalPrefs(), nullptr);
    EXPECT_EQ(TQGetLocalPrefs()->GetLong(2097, 0, &value), 1);
    EXPECT_EQ(value, 3);
    // The preference object is closed; the desktop stays, and with it the
    // connection.
    EXPECT_TRUE(WaitUntil(
        [&] {
            pass();
            return peer.Text().find("[1] close obj=40") != std::string::npos;
        },
        10000))
        << peer.Text();
    for (int i = 0; i < 20; ++i) pass();
    EXPECT_EQ(peer.Text().find("logoff"), std::string::npos) << peer.Text();
    EXPECT_EQ(app->NumLoggedIn(), 1);
    // Only the desktop counts.
    EXPECT_EQ(conn->GetNumServObjects(), 1);
    EXPECT_EQ(conn->GetName(), "Harbour Server");
    EXPECT_EQ(conn->GetFullUserName(), "Dana Demo");

    app->DoCommand(1);
    appstage::EndApp(app);
    QvClockUseFake(false);
    EXPECT_TRUE(peer.WaitFor("[1] logoff answered")) << peer.Text();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
