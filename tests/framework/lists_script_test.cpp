// The lists fixture played through qvharness form-run with the committed
// script: Ctrl+Tab changes the tab and the duplication button adds group 1.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/framework/harness_run.h"
#include "tests/framework/lists_fixtures.h"
#include "tests/support/test_home.h"

namespace {

// The dump line of the box with the id, or "".
std::string LineOf(const std::vector<std::string>& lines, const std::string& what) {
    for (const std::string& l : lines)
        if (l.find(what) != std::string::npos) return l;
    return "";
}

}  // namespace

TEST(ListsScript, CtrlTabChangesTheTabAndTheDuplicationButtonAddsAGroup) {
    const std::string fixture = qvtest::Home() + "/lists.rsrc";
    ASSERT_TRUE(listsfixtures::WriteListsFixtureFile(fixture));
    const std::string script = qvtest::SourceDir() + "/tests/harness/scripts/lists.script";
    const std::vector<std::string> lines = fwtest::RunHarnessVerb(
        "form-run", "'" + fixture + "' QVft 500 --script '" + script + "' --dump", "lists");
    std::string all;
    for (const std::string& l : lines) all += l + "\n";

    // Ctrl+Tab: the tab group answers tab 1, its first page is hidden, the
    // second shows, and the focus went (by program, action 3) to its field.
    EXPECT_NE(LineOf(lines, "63 id 1100 ").find(" value 1"), std::string::npos) << all;
    EXPECT_NE(LineOf(lines, "text \"General\"").find(" hidden"), std::string::npos) << all;
    EXPECT_EQ(LineOf(lines, "text \"Details\"").find(" hidden"), std::string::npos) << all;
    EXPECT_NE(LineOf(lines, "action 3 box 1102"), "") << all;
    // The duplication button had the focus when Space pressed it; the list
    // now holds two groups, the new one with the template's two fields.
    EXPECT_NE(LineOf(lines, "96 id 1400 ").find(" focus"), std::string::npos) << all;
    int groups = 0;
    int fieldsA = 0;
    for (const std::string& l : lines) {
        if (l.find("95 id 0 bounds") != std::string::npos) ++groups;
        if (l.find("17 id 1301 ") != std::string::npos) ++fieldsA;
    }
    EXPECT_EQ(groups, 2) << all;
    EXPECT_EQ(fieldsA, 2) << all;
}

TEST(ListsScript, ClicksAfterKeysPickATabAndPressTheButton) {
    // Keys first, then clicks: each click acts as it would at the start.
    const std::string fixture = qvtest::Home() + "/lists.rsrc";
    ASSERT_TRUE(listsfixtures::WriteListsFixtureFile(fixture));
    const std::string script = qvtest::Home() + "/keys-then-clicks.script";
    {
        std::ofstream out(script);
        out << "key 9\nkey 9 ctrl\ndump\n"  // the second tab
               "click 40 18\ndump\n"         // the title of the first tab
               "click 200 215\ndump\n";      // the duplication button
    }
    const std::vector<std::string> lines =
        fwtest::RunHarnessVerb("form-run", "'" + fixture + "' QVft 500 --script '" + script + "'", "keys-clicks");
    std::string all;
    std::vector<std::string> tabs;
    std::vector<int> groups;
    for (const std::string& l : lines) {
        all += l + "\n";
        if (l.find("63 id 1100 ") != std::string::npos) {
            tabs.push_back(l.substr(l.find(" value ") + 7));
            groups.push_back(0);
        }
        if (l.find("95 id 0 bounds") != std::string::npos && !groups.empty()) ++groups.back();
    }
    EXPECT_EQ(tabs, (std::vector<std::string>{"1", "0", "0"})) << all;
    EXPECT_EQ(groups, (std::vector<int>{1, 1, 2})) << all;
}
