// The application object in this process on the fake clock: without a
// document on the command line, an automatic home document is logged in by
// the slow idle once 60 ticks have passed since start-up, not before.
#include <gtest/gtest.h>

#include "foundation/dialogs.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/app_stage.h"

namespace {

using namespace appe2e;

TEST(AppIdle, AnAutomaticHomeDocumentLogsInSixtyTicksAfterStart) {
    WorldPeer peer;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910\nuser name=demo password=Secret\n", &why)) << why;
    ClientHome home;
    ASSERT_TRUE(home.Use(qvtest::Home(), peer.Port()));
    ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));

    QvClockUseFake(true);
    QvClockSetFake(1000000);
    CQVApp* app = appstage::NewApp();
    ASSERT_EQ(app->IQVApp(""), 0);

    // Up to 60 ticks after start the slow idle has run but left the login alone.
    int slowPasses = 0;
    long last = LastSlowIdleTime;
    while (((TQTickCount() - gStartUpTicks) & kTQTickMask) <= 60) {
        appstage::Pass(app);
        slowPasses += LastSlowIdleTime != last;
        last = LastSlowIdleTime;
        EXPECT_EQ(CQVConnObject::First(), nullptr);
        QvClockAdvance(16);
    }
    EXPECT_GE(slowPasses, 1);
    EXPECT_EQ(peer.Text().find("accepted"), std::string::npos);

    // The next slow pass opens the home document and logs in.
    bool loggedIn = WaitUntil(
        [&] {
            appstage::Pass(app);
            QvPollDescriptors(1);
            QvClockAdvance(16);
            return app->NumLoggedIn() == 1;
        },
        30000);
    EXPECT_TRUE(loggedIn) << peer.Text() << "error " << GlobErrCode;
    EXPECT_LE(((TQTickCount() - gStartUpTicks) & kTQTickMask), 60u + 31u + 200u);

    // Quitting logs off before the program ends.
    app->DoCommand(1);
    EXPECT_EQ(CQVConnObject::First(), nullptr);
    appstage::EndApp(app);
    QvClockUseFake(false);
    EXPECT_TRUE(peer.WaitFor("[1] logoff answered")) << peer.Text();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
