// The machine's own preferences: turning 10101 on makes the program the
// desktop's "mailto" handler once (a second "on" does nothing); turning it off
// takes the program off as the handler and leaves the other associations;
// on again registers again. The desktop's folders are private to the test.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "client/localprefs.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/windows/prefs.h"
#include "foundation/charsets.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/test_home.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class LocalPrefs : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_EQ(TQInitTranslators(), 0);
    }
    void TearDown() override {
        TQDestroyTranslators();
        FrameworkTest::TearDown();
    }
    ProgramResourceChain chain_;
};

TEST_F(LocalPrefs, TurningTheMailPreferenceOnRegistersMailtoOnceAndOffTakesItOff) {
    const std::string data = qvtest::Home() + "/xdg-data", config = qvtest::Home() + "/xdg-config";
    mkdir(data.c_str(), 0700);
    mkdir(config.c_str(), 0700);
    ScopedEnv dataHome("XDG_DATA_HOME", data);
    ScopedEnv configHome("XDG_CONFIG_HOME", config);
    ASSERT_EQ(TQCreateLocalPrefs(), 0);
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    ASSERT_NE(prefs, nullptr);
    const std::string entry = data + "/applications/qvclient.desktop";
    {
        CLocalPrefsListener listener(prefs);
        EXPECT_EQ(listener.Registrations(), 0);
        prefs->SetLong(kPrefDefaultMailClient, 0, 1);
        EXPECT_EQ(listener.Registrations(), 1);
        EXPECT_EQ(access(entry.c_str(), F_OK), 0);
        EXPECT_NE(ReadAll(config + "/mimeapps.list").find("x-scheme-handler/mailto=qvclient.desktop"),
                  std::string::npos)
            << ReadAll(config + "/mimeapps.list");
        // On again: nothing is registered again.
        unlink(entry.c_str());
        prefs->SetLong(kPrefDefaultMailClient, 0, 1);
        EXPECT_EQ(listener.Registrations(), 1);
        EXPECT_NE(access(entry.c_str(), F_OK), 0);
        // Off: the program is no longer the mail handler; what else the
        // list holds stays.
        std::ofstream(config + "/mimeapps.list", std::ios::app) << "x-scheme-handler/zov=qvclient.desktop\n";
        prefs->SetLong(kPrefDefaultMailClient, 0, 0);
        EXPECT_EQ(listener.Unregistrations(), 1);
        const std::string left = ReadAll(config + "/mimeapps.list");
        EXPECT_EQ(left.find("x-scheme-handler/mailto="), std::string::npos) << left;
        EXPECT_NE(left.find("x-scheme-handler/zov=qvclient.desktop"), std::string::npos) << left;
        EXPECT_NE(left.find("[Default Applications]"), std::string::npos) << left;
        // On again: registered again.
        prefs->SetLong(kPrefDefaultMailClient, 0, 1);
        EXPECT_EQ(listener.Registrations(), 2);
        EXPECT_EQ(access(entry.c_str(), F_OK), 0);
    }
    // A listener made while the preference is on registers at once.
    unlink(entry.c_str());
    CLocalPrefsListener started(prefs);
    EXPECT_EQ(started.Registrations(), 1);
    EXPECT_EQ(access(entry.c_str(), F_OK), 0);
    TQDestroyLocalPrefs();
}

// The 3-D look follows 10000 at start and on every change; the download
// folder is the one 10102 names when it is a folder, else the home folder's
// "Download"; without 10004 there is no background image, whatever 10002
// names.
TEST_F(LocalPrefs, LookDownloadFolderAndBackgroundFollowTheirPreferences) {
    ASSERT_EQ(TQCreateLocalPrefs(), 0);
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    ASSERT_NE(prefs, nullptr);
    const int saved3D = g3DLook;
    prefs->SetLong(kPref3DLook, 0, 0);
    prefs->SetLong(kPrefBackgroundImageOn, 0, 0);
    {
        CLocalPrefsListener listener(prefs);
        EXPECT_EQ(g3DLook, 0);
        prefs->SetLong(kPref3DLook, 0, 1);
        EXPECT_EQ(g3DLook, 1);

        const std::string home = HomeDownloadFolder();
        EXPECT_FALSE(home.empty());
        EXPECT_EQ(gDownloadFolder, home);
        const std::string native = qvtest::Home() + "/incoming";
        mkdir(native.c_str(), 0700);
        std::string windows = "C:" + native;
        for (char& c : windows)
            if (c == '/') c = '\\';
        prefs->SetString(kPrefDownloadFolder, 0, windows.data(), static_cast<int32_t>(windows.size()));
        EXPECT_EQ(gDownloadFolder, windows);
        const std::string missing = windows + "\\gone";
        prefs->SetString(kPrefDownloadFolder, 0, missing.data(), static_cast<int32_t>(missing.size()));
        EXPECT_EQ(gDownloadFolder, home);

        prefs->SetString(kPrefBackgroundImageName, 0, "Marble", 6);
        EXPECT_EQ(gFormBGImageOn, 0);
        EXPECT_EQ(gFormBackgroundImage, nullptr);
        // On, with a name no picture has: still none, and nothing breaks.
        prefs->SetLong(kPrefBackgroundImageOn, 0, 1);
        EXPECT_EQ(gFormBGImageOn, 1);
        EXPECT_EQ(gFormBackgroundImage, nullptr);
    }
    g3DLook = saved3D;
    TQDestroyLocalPrefs();
}

// The form look command turns the look over, keeps it in the local
// preferences, and a second time turns it back; without local preferences
// it still turns over for this run.
TEST_F(LocalPrefs, TheFormLookCommandTurnsTheLookOverAndKeepsIt) {
    const int saved3D = g3DLook;
    ASSERT_EQ(TQCreateLocalPrefs(), 0);
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    ASSERT_NE(prefs, nullptr);
    prefs->SetLong(kPref3DLook, 0, 1);
    {
        CLocalPrefsListener listener(prefs);
        ASSERT_EQ(g3DLook, 1);
        for (int32_t expected : {0, 1}) {
            ToggleFormLook();
            EXPECT_EQ(g3DLook, expected);
            int32_t stored = -1;
            ASSERT_EQ(prefs->GetLong(kPref3DLook, 0, &stored), 1);
            EXPECT_EQ(stored, expected);
        }
    }
    TQDestroyLocalPrefs();
    ToggleFormLook();
    EXPECT_EQ(g3DLook, 0);
    g3DLook = saved3D;
}

}  // namespace
