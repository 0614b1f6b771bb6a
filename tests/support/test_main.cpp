// Entry point of every test executable: each process gets its own private home
// folder (QV_HOME), so tests never read or write the developer's own settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(gHome, ec);
    return rc;
}
