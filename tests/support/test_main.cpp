// Entry point of every test executable: each process gets its own private home
// folder (QV_HOME), so tests never read or write the developer's own settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/registration.h"
#include "platform/wingdi.h"
#include "tests/support/scripted_display.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_home.h"

namespace {
std::string gHome;
}

namespace qvtest {
const std::string& Home() { return gHome; }
std::string SourceDir() {
    const char* env = std::getenv("QV_SOURCE_DIR");
    return env ? env : QV_SOURCE_DIR;
}
}  // namespace qvtest

int main(int argc, char** argv) {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvtest-XXXXXX";
    if (char* made = mkdtemp(base.data())) {
        gHome = made;
    } else {
        perror("mkdtemp");
        return 2;
    }
    setenv("QV_HOME", gHome.c_str(), 1);
    // Where the repository and the build are, for tests that read reference files
    // or start the built programs.
    setenv("QV_SOURCE_DIR", QV_SOURCE_DIR, 0);
    setenv("QV_BINARY_DIR", QV_BINARY_DIR, 0);
    // Tests run headless unless a test asks for the display itself, and draw text
    // with the pinned fonts so widths and pixels are the same on every machine.
    setenv("QV_DISPLAY", "headless", 0);
    QvUsePinnedFonts(qvtest::SourceDir().c_str());
    // Whatever asks the user is answered from the tests' scripts.
    QvInstallScriptedDisplay();
    QvInstallScriptedFileDialogs();
    // The classes and handlers the program registers at start-up, through the
    // same function.
    if (!RegisterSubsystems()) {
        std::fprintf(stderr, "a class or handler was registered twice\n");
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(gHome, ec);
    return rc;
}
