// The real program stopped by a signal while a download runs: it does not
// ask (nobody could answer), stops the download, logs off without waiting
// long for the server, and ends within 5 seconds; what it fetched is not left
// under the name of the whole file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/transfer/xfr_test_support.h"

namespace {

using namespace appe2e;

TEST(ClientStop, SIGTERMWithADownloadRunningEndsWithinFiveSeconds) {
    WorldPeer peer;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910\n"
                           "user name=demo password=Secret\n"
                           "row type=2 name=Projects\n"
                           "file name=Big.bin size=200000000 cut-at=3000000 auto-open=1\n",
                           &why))
        << why;
    ClientHome home;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    // The bytes go to a partial file until the whole file is in.
    const std::string path = home.Path() + "/tmp/qvctemp/Big.bin";
    const std::string partial = path + ".qvpart";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(partial) >= 3000000; })) << peer.Text() << home.Log();

    client.Signal(SIGTERM);
    // The issue this guards against: the program took 15 seconds and more.
    EXPECT_EQ(client.Wait(5000), 0) << client.ErrText() << home.Log();
    EXPECT_NE(home.Log().find("Stopping"), std::string::npos) << home.Log();
    EXPECT_EQ(home.Log().find("Transfers running"), std::string::npos) << home.Log();
    // Nothing unfinished under the file's own name.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
