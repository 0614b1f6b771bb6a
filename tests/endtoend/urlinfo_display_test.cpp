// The real program on the X display, logged in to the peer's world: a folder
// whose data carry a window title (object data 8000) opens in a window of that
// title; Get Info (Alt+Return) on a URL row of the desktop opens the URL
// information form, whose item and form the peer serves (request 63 with the
// information option, request 19), and a change of the URL's kind in the form
// writes the item's text without its user part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kUrlinfoDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "row type=17 name=\"Mail Link\" status=0x200\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Announcements rows=3 title=\"Company News\" rect=60,120,420,700\n"
    "url name=\"Mail Link\" address=zov://demo@127.0.0.1,%233/Announcements\n";


// Where the rows begin below the desktop's corner, one row's height, and the
// URL page's tab and its "Server address" choice in the information form.
constexpr int kUrlInfoFirstRowY = 61;
constexpr int kUrlInfoRowHeight = 18;
constexpr int kURLTabX = 68, kTabY = 50;
constexpr int kServerKindX = 31, kServerKindY = 154;

class DisplayURLInfo : public ::testing::Test {
protected:
    void SetUp() override {
        why = display.Open({"xdotool", "import", "convert"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(peer.Start(kUrlinfoDisplayWorld, &why)) << why;
        ASSERT_TRUE(home.Make(peer.Port()));
        ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
        client = std::make_unique<Client>(home, "client");
        ASSERT_TRUE(client->StartOnDisplay());
        ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with 2 row(s)")) << peer.Text();
        const std::string desktopWindow = FindWindow("Desktop");
        ASSERT_FALSE(desktopWindow.empty());
        Settle(desktopWindow);
        desktop = GeometryOf(desktopWindow);
        ASSERT_GT(desktop.w, 100);
    }
    void Shoot(const std::string& name) {
        const std::string path = home.Path() + "/" + name;
        EXPECT_EQ(std::system(("import -window root '" + path + "'").c_str()), 0) << path;
    }

    qvtest::DisplaySession display;
    std::string why;
    WorldPeer peer;
    ClientHome home;
    std::unique_ptr<Client> client;
    Geometry desktop;
};

TEST_F(DisplayURLInfo, AFolderWindowTakesItsTitleFromObjectData8000) {
    Xdo("mousemove " + Pt(desktop.x + 80, desktop.y + kUrlInfoFirstRowY) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Announcements\" opened with 3 row(s)")) << peer.Text();
    const std::string news = FindWindow("Company News");
    ASSERT_FALSE(news.empty()) << peer.Text();
    EXPECT_FALSE(WindowShown("Announcements"));
    Settle(news);
    Shoot("titled.png");
}

TEST_F(DisplayURLInfo, GetInfoOnAURLRowOpensItsFormAndAKindChangeRewritesTheItem) {
    Xdo("mousemove " + Pt(desktop.x + 80, desktop.y + kUrlInfoFirstRowY + kUrlInfoRowHeight) + " click 1");
    SettleUnderPointer();
    Xdo("key alt+Return");
    ASSERT_TRUE(peer.WaitFor("url-info form obj=")) << peer.Text();
    EXPECT_NE(peer.Text().find("[1] url-info item obj=51 row=1"), std::string::npos) << peer.Text();
    const std::string form = FindWindow("URL Information");
    ASSERT_FALSE(form.empty()) << peer.Text();
    Settle(form);
    Shoot("urlinfo-general.png");
    const Geometry g = GeometryOf(form);
    // The URL page, then "Server address": the item's text loses its user.
    Xdo("mousemove " + Pt(g.x + 200, g.y + 8) + " click 1");
    Settle(form);
    Xdo("mousemove " + Pt(g.x + kURLTabX, g.y + kTabY) + " click 1");
    Settle(form);
    Shoot("urlinfo-url.png");
    Xdo("mousemove " + Pt(g.x + kServerKindX, g.y + kServerKindY) + " click 1");
    ASSERT_TRUE(peer.WaitFor("url-item obj=51 row=1 text=zov://127.0.0.1")) << peer.Text();
    Shoot("urlinfo-server.png");
    // The text the form showed untouched was never written back: the kind's
    // change is the item's only write.
    const std::string t = peer.Text();
    size_t writes = 0;
    for (size_t at = t.find("url-item obj=51 row=1 text="); at != std::string::npos;
         at = t.find("url-item obj=51 row=1 text=", at + 1))
        ++writes;
    EXPECT_EQ(writes, 1u) << t;
}

}  // namespace
