// The preferences dialog of the real program on the X display (Xvfb under
// tools/test): File > Preferences... in the desktop window opens the user's
// preferences as the server keeps them; on the Calendaring tab the user
// clears "Show week numbers" and presses OK, and the server is told the new
// value of that preference. Keys typed after a choice from a pop-down list
// reach the dialog. The Download folder's "..." button opens the open dialog.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kPrefsDisplayWorld[] =
    "server version=5910 number=1 site=\"Quenvar Demo\"\n"
    "user name=demo password=Secret desktop=321\n"
    "row type=2 name=Projects\n";


// In the desktop window: the File menu and its Preferences... item; in the
// preferences dialog: the Calendaring tab, its first check box and OK.
constexpr int kPrefsFileX = 21, kPrefsFileY = 32, kPrefsPreferencesX = 54, kPrefsPreferencesY = 370;
constexpr int kPrefsCalendarTabX = 67, kPrefsCalendarTabY = 35, kWeekNumbersX = 20, kWeekNumbersY = 55, kOKX = 50, kOKY = 248;

// File > Preferences... in the desktop window, then the Calendaring tab: the
// dialog's geometry once it shows.
Geometry OpenCalendaringPreferences(const ShownDesktop& shown) {
    const Geometry& g = shown.geometry;
    Xdo("windowfocus --sync " + shown.window);
    Xdo("mousemove " + Pt(g.x + kPrefsFileX, g.y + kPrefsFileY) + " click 1");
    SettleUnderPointer();
    Xdo("mousemove " + Pt(g.x + kPrefsPreferencesX, g.y + kPrefsPreferencesY) + " click 1");
    // The preferences are read from the server before the dialog shows.
    const std::string prefs = FindWindow("Preferences");
    if (prefs.empty()) return Geometry{};
    Settle(prefs);
    const Geometry p = GeometryOf(prefs);
    Xdo("mousemove " + Pt(p.x + kPrefsCalendarTabX, p.y + kPrefsCalendarTabY) + " click 1");
    SettleUnderPointer();
    return p;
}

// The program on the display with its preferences dialog open on the
// Calendaring tab, at `p`.
class DisplayPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = display.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        why = shown.Start(kPrefsDisplayWorld);
        ASSERT_TRUE(why.empty()) << why;
        p = OpenCalendaringPreferences(shown);
        ASSERT_GE(p.x, 0) << "no preferences dialog\n" << client().ErrText();
    }
    WorldPeer& peer() { return shown.peer; }
    Client& client() { return *shown.client; }
    // Told to stop, the program ends cleanly, and so does the server.
    void Stop() {
        client().Signal(SIGTERM);
        EXPECT_EQ(client().Wait(), 0) << client().ErrText();
        EXPECT_EQ(peer().Stop(), 0);
    }

    qvtest::DisplaySession display;
    ShownDesktop shown;
    Geometry p;
};

TEST_F(DisplayPreferences, AChangedPreferenceGoesBackToTheServer) {
    Xdo("mousemove " + Pt(p.x + kWeekNumbersX, p.y + kWeekNumbersY) + " click 1");
    SettleUnderPointer();
    Xdo("mousemove " + Pt(p.x + kOKX, p.y + kOKY) + " click 1");
    // Week numbers (preference 1150) were on; now they are off.
    EXPECT_TRUE(peer().WaitFor("pref-edit obj=40 id=1150 type=7 value=0000")) << peer().Text() << client().ErrText();
    EXPECT_TRUE(WaitUntil(
        [] { return qvtest::CommandOutput("xdotool search --onlyvisible --name '^Preferences$' 2>/dev/null").empty(); },
        5000));

    Stop();
}

// On the Calendaring tab: the "Week starts on" choice, Tuesday in its
// pop-down list, and the "Event duration" field.
constexpr int kWeekStartX = 134, kWeekStartY = 75, kTuesdayX = 134, kTuesdayY = 112;
constexpr int kPrefsDurationX = 134, kPrefsDurationY = 151;

// The pop-down list of a choice field takes the keyboard while it is open;
// once a day is chosen from it, what the user types goes to the dialog again:
// a new event duration typed into its field, and Return for OK.
TEST_F(DisplayPreferences, KeysTypedAfterAChoiceFromAPopDownListReachTheDialog) {
    Xdo("mousemove " + Pt(p.x + kWeekStartX, p.y + kWeekStartY) + " click 1");
    SettleUnderPointer();
    Xdo("mousemove " + Pt(p.x + kTuesdayX, p.y + kTuesdayY) + " click 1");
    SettleUnderPointer();
    // A click puts the caret into the duration field ("1 hour"); the keys
    // replace its text by 2 (hours), and Return presses OK.
    Xdo("mousemove " + Pt(p.x + kPrefsDurationX, p.y + kPrefsDurationY) + " click 1");
    SettleUnderPointer();
    Xdo("key --delay 50 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace 2");
    SettleUnderPointer();
    Xdo("key Return");
    // The week starts on Tuesday (preference 1151, Sunday being 1); events
    // last 7200 seconds (preference 1155).
    EXPECT_TRUE(peer().WaitFor("pref-edit obj=40 id=1151 type=7 value=0003", 10000)) << peer().Text() << client().ErrText();
    EXPECT_TRUE(peer().WaitFor("pref-edit obj=40 id=1155 type=7 value=1c20", 5000)) << peer().Text();
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Preferences"); }, 5000)) << "Return did not reach the dialog";

    Stop();
}

// On the General tab: the tab itself and the "..." button at the right end of
// the Download folder's path field.
constexpr int kPrefsGeneralTabX = 25, kPrefsGeneralTabY = 35, kDownloadButtonX = 294, kDownloadButtonY = 169;

// The "..." button of the Download folder opens the open dialog, titled
// "Browse"; the file chosen there by its typed path fills the field, and OK
// keeps it in the local preferences.
TEST_F(DisplayPreferences, TheDownloadFoldersButtonOpensTheOpenDialog) {
    const std::string picked = shown.home.Path() + "/Picked";
    ASSERT_EQ(std::system(("mkdir -p '" + picked + "' && echo here > '" + picked + "/here.txt'").c_str()), 0);
    Xdo("mousemove " + Pt(p.x + kPrefsGeneralTabX, p.y + kPrefsGeneralTabY) + " click 1");
    SettleUnderPointer();
    Xdo("mousemove " + Pt(p.x + kDownloadButtonX, p.y + kDownloadButtonY) + " click 1");
    const std::string dialog = FindWindow("Browse");
    ASSERT_FALSE(dialog.empty()) << client().ErrText();
    Xdo("windowfocus --sync " + dialog);
    Settle(dialog);
    Xdo("key ctrl+a");
    Xdo("type --delay 20 '" + picked + "/here.txt'");
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([] { return !WindowShown("Browse"); }, 5000));
    const std::string prefs = FindWindow("Preferences");
    Xdo("windowfocus --sync " + prefs);
    Settle(prefs);
    Xdo("mousemove " + Pt(p.x + kOKX, p.y + kOKY) + " click 1");
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Preferences"); }, 5000));
    // The chosen path is kept with the program's own preferences.
    EXPECT_TRUE(WaitUntil([&] {
        return !qvtest::CommandOutput("grep -rla 'Picked.here.txt' '" + shown.home.Path() + "/settings' '" +
                                      shown.home.Path() + "/state' 2>/dev/null")
                    .empty();
    }, 5000)) << qvtest::CommandOutput("ls -R '" + shown.home.Path() + "'");
    Stop();
}

}  // namespace

namespace {

using namespace appe2e;

// Told to stop while the preferences dialog is open, the program ends
// cleanly: the connection, its preferences and its preferences object go
// first, and the dialog, asked for its menus and closed after them, touches
// nothing of what went.
TEST_F(DisplayPreferences, StoppedWithTheDialogOpenTheProgramEndsCleanly) {
    Stop();
}

}  // namespace
