// The real program, headless, against the test peer: "mailto:" texts handed
// over by a second start write new messages, and a hostile one attaches
// nothing. A file named by "attach=" lies outside the mail shim's staging
// folder (and a second start is no mail shim), and neither is one smuggled
// into a name by its escapes: no upload starts, no question is asked, and the
// names are looked up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"

namespace {

using namespace appe2e;

TEST(MailToHandover, AHostileMailToAttachesNothingAndAsksNothing) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910\n"
                           "user name=demo password=Secret privileges=0x40\n"
                           "row type=24 name=Mailbox\n"
                           "person name=\"Bo Chen\" class=5\n",
                           &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
    const std::string secret = home.Path() + "/secret.txt";
    {
        std::ofstream out(secret);
        out << "not for mailing\n";
    }
    Client first(home, "first");
    ASSERT_TRUE(first.Start({home.Doc("home.qv")}));
    ASSERT_TRUE(first.WaitRunning());
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened")) << peer.Text();

    // A file outside the staging folder, by path and by file URL.
    Client second(home, "second");
    ASSERT_TRUE(second.Start({"mailto:bo%20c?subject=Figures&attach=" + secret + "&attach=file://" + secret}));
    EXPECT_EQ(second.Wait(), 0) << second.ErrText();
    ASSERT_TRUE(peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=15 name=\"bo c\" matches=1")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("compose-subject obj=51 \"Figures\"")) << peer.Text();

    // "&attach=" smuggled into a name by its escapes stays part of the name,
    // which is looked up whole; no key comes of it and no file is attached.
    Client third(home, "third");
    ASSERT_TRUE(third.Start({"mailto:?to=bo%26attach%3D" + secret}));
    EXPECT_EQ(third.Wait(), 0) << third.ErrText();
    ASSERT_TRUE(peer.WaitFor("lookup obj=52 kind=4 pos=0 mode=15 name=\"bo&attach=" + secret + "\" matches=0"))
        << peer.Text();

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
    const std::string t = peer.Text();
    EXPECT_EQ(t.find("attach-upload"), std::string::npos) << t;
    EXPECT_EQ(first.ErrText().find("[message box]"), std::string::npos) << first.ErrText();
}

}  // namespace
