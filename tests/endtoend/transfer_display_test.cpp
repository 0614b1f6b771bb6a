// A download's progress window in the real program on the X display (Xvfb
// under tools/test): a file the server opens at login downloads with its
// progress window showing, titled with the percentage and the file's name
// (brought up to date at most once a second, as packets arrive); the server
// stops sending at 40 %, and Cancel (the default button, Return)
// stops the transfer: the server object is closed, the window goes, and the
// local file keeps the partial marker for a later resume.
#include <gtest/gtest.h>

#include <signal.h>

#include "foundation/sidecar.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/transfer/xfr_test_support.h"

namespace {

using namespace appe2e;

TEST(DisplayTransfer, TheProgressWindowShowsTheDownloadAndCancelStopsIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(peer.Start("server version=5910\n"
                           "user name=demo password=Secret\n"
                           "row type=2 name=Projects\n"
                           "file name=Big.bin size=5000000 cut-at=2000000 auto-open=1\n",
                           &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay({home.Doc("test.qv")}));

    // The server stops at 2,000,000 of 5,000,000 bytes.
    const std::string path = home.Path() + "/tmp/qvctemp/Big.bin";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(path) == 2000000; })) << peer.Text() << home.Log();
    const std::string window = FindWindow("[0-9]+% Big.bin");
    ASSERT_FALSE(window.empty()) << peer.Text() << home.Log() << client.ErrText();
    const std::string title = qvtest::CommandOutput("xdotool getwindowname " + window);
    const int percent = std::atoi(title.c_str());
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 40) << title;
    EXPECT_EQ(peer.Text().find("close obj=51"), std::string::npos) << peer.Text();

    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window + " key Return").c_str()), 0);
    EXPECT_TRUE(peer.WaitFor("[1] close obj=51")) << peer.Text() << home.Log();
    EXPECT_TRUE(WaitUntil([&] {
        return qvtest::CommandOutput("xdotool search --onlyvisible --name '% Big.bin$' 2>/dev/null").empty();
    }));
    QvSidecarInfo info;
    ASSERT_EQ(QvReadSidecar(path, info), 0);
    EXPECT_TRUE(info.present && info.type == FourCC('Q', 'V', 'p', 'f'));

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
