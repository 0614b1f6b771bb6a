// What the built program carries: the answers and records that tests script
// message boxes, dialogs and pop-up menus with live in the tests alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Program() {
    if (const char* dir = std::getenv("QV_BINARY_DIR"); dir && *dir) return std::string(dir) + "/bin/qvclient";
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path().parent_path() / "bin" / "qvclient").string();
}

TEST(ProgramContents, NoTestScriptingIsLinkedIn) {
    std::string program = Program();
    ASSERT_TRUE(fs::exists(program)) << program;
    std::string cmd = "nm -C '" + program + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string symbols;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) symbols.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << symbols.substr(0, 500);
    // The program's own display functions are there (the listing is real) ...
    EXPECT_NE(symbols.find("QvInstallDisplayDriver"), std::string::npos);
    EXPECT_NE(symbols.find("MessageBoxA"), std::string::npos);
    // ... and none of the tests' scripting.
    for (const char* name : {"QvScriptMessageBoxAnswers", "QvRecordedMessageBoxes", "QvClearRecordedMessageBoxes",
                             "QvMessageBeepCount", "QvSetMessageBoxPresenter", "TQScriptDialogAnswers",
                             "TQRecordedDialogs", "TQClearRecordedDialogs", "TQSetDialogDriver",
                             "QvQueuePopupMenuAnswer", "QvLastTrackedPopupMenu", "QvSetPopupMenuPresenter",
                             "QvInstallScriptedDisplay"})
        EXPECT_EQ(symbols.find(name), std::string::npos) << name << " is linked into the program";
}

}  // namespace
