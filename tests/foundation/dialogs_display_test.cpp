// The generic dialogs on a real X display (Xvfb under tools/test): the message
// box and the text-entry box appear as windows, and clicks and keys made with
// xdotool answer them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "foundation/dialogs.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "platform/dialog.h"
#include "platform/display_sdl.h"
#include "platform/resources.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

// Where a dialog's controls are on the screen, written once the dialog is up (a
// timer runs inside the dialog's modal loop), for the helper script to read.
std::string gPlaces;
std::vector<int> gPlaceIds;

void CALLBACK WritePlaces(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ghLastDLog;
    if (!dialog || !IsWindowVisible(dialog)) return;
    KillTimer(nullptr, id);
    std::ofstream f(gPlaces + ".tmp");
    for (int control : gPlaceIds) {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, control), &r);
        f << (r.left + r.right) / 2 << " " << (r.top + r.bottom) / 2 << " ";
    }
    f << "\n";
    f.close();
    std::rename((gPlaces + ".tmp").c_str(), gPlaces.c_str());
}

class DisplayDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = session_.Open({"xdotool", "xwininfo"});
        if (!why.empty()) GTEST_SKIP() << why;
        started_ = true;
        QvResetWindowing();
        saved_ = gpAppResFile;
        app_ = new CWinResFile;
        app_->IByInstance(QvProgramInstance());
        gpAppResFile = app_;
        ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
        gPlaces = qvtest::Home() + "/dialog-places";
        std::remove(gPlaces.c_str());
    }
    void TearDown() override {
        if (!started_) return;
        QvDisplayStop();
        QvResetWindowing();
        gpAppResFile = saved_;
        app_->Dispose();
    }

    // Starts a helper that waits for the places file, then runs `actions` (shell,
    // with $1..$n the x and y of each control asked for); should the dialog still
    // be up long after, it closes it with Escape so the test cannot hang. With
    // `activate` false nothing hands the dialog the keys: it must take them itself.
    void Drive(const std::string& title, const std::string& actions, bool activate = true) {
        std::string script = qvtest::Home() + "/drive-dialog.sh";
        std::ofstream f(script);
        f << "for i in $(seq 200); do [ -s '" << gPlaces << "' ] && break; sleep 0.05; done\n"
             "set -- $(cat '" << gPlaces << "')\n"
             "id=$(xdotool search --sync --name '^" << title << "$' | head -n1)\n"
          << (activate ? "xdotool windowactivate --sync \"$id\" >/dev/null 2>&1\n" : "")
          << "sleep 0.3\n"
          << actions
          << "\nsleep 10\n"
             "xdotool search --name '^" << title << "$' key Escape >/dev/null 2>&1\n";
        f.close();
        SetTimer(nullptr, 0, 50, WritePlaces);
        ASSERT_EQ(std::system(("timeout 30 sh '" + script + "' >/dev/null 2>&1 &").c_str()), 0);
    }

    qvtest::DisplaySession session_;
    bool started_ = false;
    CResFile* saved_ = nullptr;
    CWinResFile* app_ = nullptr;
};

TEST_F(DisplayDialogs, MessageBoxWithFourButtonsTakesAClick) {
    gPlaceIds = {1003};  // "No"
    Drive("Confirm File Replace", "xdotool mousemove $1 $2 sleep 0.2 click 1");
    Str255 name;
    CtoPstrcpy(name, "REPORT.TXT");
    EXPECT_EQ(TQMessageBoxWithParameters(1116, name), 3) << "the click on \"No\" did not answer the box";
}

// Nobody clicks into the box or hands it the keys, and the pointer rests
// outside it: the box takes the keyboard when it opens. Its focus starts on
// its default, the first button ("Yes"); Tab goes on to the leftmost
// (Cancel), and once more to "No", which Return presses.
TEST_F(DisplayDialogs, MessageBoxTakesTheKeysWhenItOpens) {
    gPlaceIds = {1003};
    Drive("Confirm File Replace", "xdotool mousemove 2 2 sleep 0.3 key --delay 150 Tab Tab Return", false);
    Str255 name;
    CtoPstrcpy(name, "REPORT.TXT");
    EXPECT_EQ(TQMessageBoxWithParameters(1116, name), 3) << "the keys did not reach the box";
}

TEST_F(DisplayDialogs, TextEntryBoxTakesTypedTextAndAClick) {
    gPlaceIds = {1007, 1001};  // the edit box, "Give Alias"
    Drive("Give Alias",
          "xdotool mousemove $1 $2 sleep 0.2 click 1 sleep 0.2\n"
          "xdotool key --delay 50 End BackSpace BackSpace BackSpace BackSpace sleep 0.2\n"
          "xdotool type --delay 60 'carla'\nsleep 0.3\n"
          "xdotool mousemove $3 $4 sleep 0.2 click 1");
    Str255 text;
    CtoPstrcpy(text, "anna");
    EXPECT_EQ(TQGetStringBox(1153, text, 23), 1) << "the click on \"Give Alias\" did not answer the box";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "carla");
}

}  // namespace
