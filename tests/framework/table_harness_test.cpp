// qvharness table: the people table sorted by a title click, reversed by a
// second click, grouped by a Control-click and searched by typing "ab", played
// in-process as mouse and key input and by the program.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/harness/table_stage.h"
#include "tests/support/test_home.h"

namespace {

// A file that cannot be opened gives an empty string rather than an error, so a wrong path shows
// only in the caller's later checks.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Source() { return qvtest::SourceDir() + "/tests/resources/tables/people.tsv"; }
std::string Script() { return qvtest::SourceDir() + "/tests/harness/scripts/sort-group.script"; }

// Names descending, grouped by town (groups ordered by their first name), the
// tree column empty; "ab" found Abe.
const char* const kExport =
    "dave\t\tLyon\t29\t\n"
    "Abe\t\tLyon\t29\t\n"
    "carol\t\tParis\t35\t\n"
    "bob\t\tParis\t41\t\n"
    "Albert\t\tParis\t60\t\n"
    "beth\t\tNice\t23\t\n"
    "abba\t\tNice\t52\t\n";

// The order counts, since the whole vector is compared and the next test reads the sort line as
// entry 0. Grouping by column 1 puts the tree column (ds -3) second, which moves ds 1 and 2 to
// columns 2 and 3 and gives each exported row its empty second field.
const std::vector<std::string> kState = {
    "sort 0 descending",           "group 1", "column 0 ds 0 width 80 icon 8001", "column 1 ds -3 width 14",
    "column 2 ds 1 width 80",      "column 3 ds 2 width 80", "current 1 top 0",
};

TEST(TableHarness, TheSortGroupScriptGivesTheExpectedExport) {
    qvharness::TsvSource source;
    std::string error;
    ASSERT_TRUE(source.Load(ReadFile(Source()), &error)) << error;
    qvharness::TableStage stage;
    ASSERT_TRUE(stage.Open(&source, qvharness::TableOptions{}, &error)) << error;
    ASSERT_TRUE(stage.Play(ReadFile(Script()), &error)) << error;
    EXPECT_EQ(stage.Export(), kExport);
    EXPECT_EQ(stage.State(), kState);
    EXPECT_EQ(stage.table->CountRowMapSelections(), 1);
    // With 0 as its last argument the call reads the selection without setting it. Row 1, counted
    // from 0, is Abe, the second line of the export.
    EXPECT_EQ(stage.table->GetSetSelection(1, 0, 0), 1);
}

TEST(TableHarness, ScriptStepsLeaveTheirOwnState) {
    qvharness::TsvSource source;
    std::string error;
    ASSERT_TRUE(source.Load(ReadFile(Source()), &error)) << error;
    qvharness::TableStage stage;
    ASSERT_TRUE(stage.Open(&source, qvharness::TableOptions{}, &error)) << error;
    ASSERT_TRUE(stage.Play("click-title Name\n", &error)) << error;
    EXPECT_EQ(stage.State()[0], "sort 0 ascending");
    // Ungrouped, there is no tree column, so the town follows the name after one tab; the grouped
    // export has two.
    EXPECT_EQ(stage.Export().substr(0, 6), "abba\tN");
    ASSERT_TRUE(stage.Play("wait 1000\nclick-title Age right\n", &error)) << error;
    EXPECT_EQ(stage.State()[0], "sort 0 ascending") << "a right click changes nothing";
    EXPECT_FALSE(stage.Play("click-title Nobody\n", &error));
    EXPECT_EQ(error, "line 1: no column Nobody");
    EXPECT_FALSE(stage.Play("# comment\nfly away\n", &error));
    // Lines are counted from 1 within each script played, and the comment line counts too.
    EXPECT_EQ(error, "line 2: unknown line fly");
}

TEST(TableHarness, TheProgramPrintsTheExport) {
    // The single quotes keep paths with spaces whole in the shell.
    const std::string cmd = std::string(QVHARNESS_PATH) + " table --source '" + Source() + "' --script '" + Script() +
                            "' --export 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    // pclose waits for the program and returns its wait status, which is 0 only for a normal exit
    // with code 0.
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(out, kExport);
}

}  // namespace
