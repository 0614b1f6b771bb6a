// A script of keys on a form of string fields: Tab focuses the first field,
// the typed text goes through the in-place editor into the field, and Return
// presses the default button.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/framework/harness_run.h"
#include "tests/support/test_home.h"

namespace {

std::string FixturePath() { return qvtest::SourceDir() + "/tests/resources/forms.rsrc"; }

}  // namespace

TEST(StringFieldScript, TabTypeReturnLeavesTheTextAndTheActionLog) {
    const std::string script = qvtest::Home() + "/strings.script";
    {
        std::ofstream out(script);
        out << "key 9\ntype Hello\nkey 13\n";
    }
    const std::vector<std::string> lines = fwtest::RunHarnessVerb(
        "form-run", "'" + FixturePath() + "' QVft 301 --script '" + script + "' --dump", "strings");
    std::string all;
    for (const std::string& l : lines) all += l + "\n";

    // Focus by Tab (0) on the first field, every key reported (7) to the
    // field that had the focus, and the default button pressed last.
    auto find = [&lines](const std::string& want, size_t from) {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == want) return i;
        return lines.size();
    };
    const size_t tab = find("action 0 box 1001", 0);
    ASSERT_LT(tab, lines.size()) << all;
    const size_t key = find("action 7 box 1001", tab);
    ASSERT_LT(key, lines.size()) << all;
    const size_t press = find("command 100 arg 1010", key);
    EXPECT_LT(press, lines.size()) << all;

    bool holds = false;
    bool othersEmpty = true;
    for (const std::string& l : lines) {
        if (l.find("id 1001 ") != std::string::npos) holds = l.find(" text \"Hello\"") != std::string::npos;
        if ((l.find("id 1002 ") != std::string::npos || l.find("id 1003 ") != std::string::npos) &&
            l.find(" text ") != std::string::npos)
            othersEmpty = false;
    }
    EXPECT_TRUE(holds) << all;
    EXPECT_TRUE(othersEmpty) << all;
}
