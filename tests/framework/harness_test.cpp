// qvharness: the dispatch log of the loop script, played in-process and by the
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/harness/script.h"
#include "tests/support/test_home.h"

namespace {

std::string ScriptPath() { return qvtest::SourceDir() + "/tests/harness/scripts/loop.script"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The index of the first line equal to `line` at or after `from`; -1 if none.
int Find(const std::vector<std::string>& log, const std::string& line, int from = 0) {
    for (int i = from; i < static_cast<int>(log.size()); ++i) {
        if (log[i] == line) return i;
    }
    return -1;
}

void CheckLoopLog(const std::vector<std::string>& log) {
    // Focus idles on passes 1, 12 and 23 only.
    std::vector<std::string> idles;
    for (const auto& l : log) {
        if (l.find(" Idle on pass ") != std::string::npos) idles.push_back(l);
    }
    ASSERT_GE(idles.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(idles.begin(), idles.begin() + 3),
              (std::vector<std::string>{"W Idle on pass 1", "W Idle on pass 12", "W Idle on pass 23"}));

    // Three posted commands, in order, within pass 24.
    int pass = Find(log, "pass 24");
    ASSERT_GE(pass, 0);
    int a = Find(log, "W DoCommand 501 arg 1", pass);
    int b = Find(log, "W DoCommand 502 arg 2", pass);
    int c = Find(log, "W DoCommand 503 arg 3", pass);
    int next = Find(log, "pass 25", pass);
    ASSERT_TRUE(a > pass && b > a && c > b && next > c) << a << " " << b << " " << c << " " << next;

    // The disposed pane's command went through the routing function to W.
    int disposed = Find(log, "P disposed");
    ASSERT_GE(disposed, 0);
    int routed = Find(log, "DoTheCommand 505", disposed);
    ASSERT_GT(routed, disposed);
    EXPECT_EQ(log[routed + 1], "W DoCommand 505 arg 9");
    EXPECT_EQ(Find(log, "P DoCommand 505 arg 9"), -1);

    // 504's item is disabled: routed, never answered.
    int vetoed = Find(log, "DoTheCommand 504");
    ASSERT_GE(vetoed, 0);
    EXPECT_EQ(Find(log, "W DoCommand 504 arg 0"), -1);
    EXPECT_GT(Find(log, "W DoCommand 505 arg 0", vetoed), vetoed);

    // Return: key, then character.
    int key = Find(log, "W DoKeyDown (0, 13)");
    ASSERT_GE(key, 0);
    EXPECT_EQ(Find(log, "W DoKeyDown (13, 0)"), Find(log, "W DoKeyDown (13, 0)", key));
    EXPECT_GT(Find(log, "W DoKeyDown (13, 0)"), key);

    // T1 ran once and died; T2 ran in both slow passes.
    EXPECT_EQ(std::count(log.begin(), log.end(), "T1 Slice"), 1);
    EXPECT_EQ(Find(log, "T1 deleted"), Find(log, "T1 Slice") + 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "T2 Slice"), 2);
}

TEST(Harness, TheLoopScriptGivesTheExpectedDispatchLog) {
    std::vector<std::string> log;
    std::string error;
    ASSERT_TRUE(qvharness::PlayScript(ReadFile(ScriptPath()), &log, &error)) << error;
    CheckLoopLog(log);
}

TEST(Harness, TheProgramPrintsTheSameLog) {
    std::string cmd = std::string(QVHARNESS_PATH) + " run --script '" + ScriptPath() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> log;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p)) {
        std::string line = buf.data();
        if (!line.empty() && line.back() == '\n') line.pop_back();
        log.push_back(line);
    }
    ASSERT_EQ(pclose(p), 0);
    CheckLoopLog(log);
}

TEST(Harness, AScriptErrorNamesItsLine) {
    std::vector<std::string> log;
    std::string error;
    EXPECT_FALSE(qvharness::PlayScript("window W\nfrobnicate 3\n", &log, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(qvharness::PlayScript("pane P in Nowhere\n", &log, &error));
    EXPECT_NE(error.find("Nowhere"), std::string::npos) << error;
}

}  // namespace
