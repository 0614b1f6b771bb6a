// qvharness prefs over the preferences form the program ships: a click on the
// 3-D check box and OK store 10000 = 0 in 'QVpf' 0 with one notification, and
// the dialog opened again shows it; Cancel and Esc leave the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/property.h"
#include "tests/support/test_home.h"

namespace {

// Runs the harness program as a child process and judges it by the lines it prints. The script
// goes into a file in a home folder, the command gets that folder as QV_HOME, and its output comes
// back as one string a line for whole-line searches. The one test makes all its runs over the same
// home, so what the first run stores is the starting state of the later ones.
std::vector<std::string> RunPrefs(const std::string& home, const std::string& script) {
    const std::string scriptPath = home + "/" + std::to_string(std::hash<std::string>{}(script)) + ".script";
    {
        // The inner scope closes the stream, so the whole script is on disk before the child opens
        // it.
        std::ofstream out(scriptPath);
        out << script;
    }
    const std::string cmd = "QV_HOME='" + home + "' " + std::string(QVHARNESS_PATH) + " prefs --form 127 --script '" +
                            scriptPath + "' 2>/dev/null";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return lines;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        while (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    pclose(p);
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string All(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

TEST(PrefsHarness, TheThreeDCheckBoxAndOKAreSavedHeardOnceAndShownAgainWhileCancelAndEscChangeNothing) {
    const std::string home = qvtest::Home() + "/prefs_harness";
    // The folder must start empty: a 10000 already stored as 0 would be turned on by the first
    // click instead of off.
    std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());

    const std::vector<std::string> ok = RunPrefs(home, "click-field 10000\nclick-field 1\n");
    EXPECT_TRUE(Has(ok, "dialog closed")) << All(ok);
    EXPECT_TRUE(Has(ok, "listener 10000 0 = 0")) << All(ok);
    EXPECT_TRUE(Has(ok, "listener-count 1")) << All(ok);
    EXPECT_TRUE(Has(ok, "prefs-file changed")) << All(ok);
    EXPECT_TRUE(Has(ok, "QVpf 10000 = 0")) << All(ok);
    EXPECT_TRUE(Has(ok, "QVpf 10001 = 1")) << "the other defaults are stored with it\n" << All(ok);
    EXPECT_TRUE(Has(ok, "reopened 10000 = 0")) << All(ok);

    // Each script changes a field and then leaves without OK. The first clicks 10000 again, so a
    // change that leaked through would show as 1 instead of the 0 stored above.
    for (const char* script : {"click-field 10000\nclick-field 2\n", "click-field 10001\nkey 27\n",
                               "click-field 10004\ncommand 101\n"}) {
        const std::vector<std::string> out = RunPrefs(home, script);
        EXPECT_TRUE(Has(out, "dialog closed")) << script << All(out);
        EXPECT_TRUE(Has(out, "listener-count 0")) << script << All(out);
        EXPECT_TRUE(Has(out, "prefs-file unchanged")) << script << All(out);
        EXPECT_TRUE(Has(out, "QVpf 10000 = 0")) << script << All(out);
        EXPECT_TRUE(Has(out, "reopened 10000 = 0")) << script << All(out);
        EXPECT_TRUE(Has(out, "reopened 10001 = 1")) << script << All(out);
    }
}

}  // namespace
