// A script of clicks on the form of buttons, check boxes and radio buttons,
// played by qvharness form-run: the three-state check box cycles 0, 1, 2, the
// radio group answers 2 then 3, and the default button posts its command.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/framework/buttons_fixtures.h"
#include "tests/framework/harness_run.h"
#include "tests/support/test_home.h"

using namespace buttonsfixtures;

namespace {

// The value a dump line of the box with this id shows, or "" when none.
std::vector<std::string> Values(const std::vector<std::string>& lines, int16_t id) {
    std::vector<std::string> values;
    const std::string key = " id " + std::to_string(id) + " ";
    for (const std::string& l : lines) {
        if (l.find(key) == std::string::npos) continue;
        const size_t at = l.find(" value ");
        values.push_back(at == std::string::npos ? "" : l.substr(at + 7, l.find(' ', at + 7) - at - 7));
    }
    return values;
}

}  // namespace

TEST(ButtonScript, ClicksCycleTheCheckBoxAndMoveTheRadioGroup) {
    const std::string fixture = qvtest::Home() + "/buttons.rsrc";
    ASSERT_TRUE(WriteButtonsFixtureFile(fixture));
    const std::string script = qvtest::Home() + "/buttons.script";
    {
        std::ofstream out(script);
        out << "click 20 20\ndump\n"    // the three-state check box: 1
               "click 20 20\ndump\n"    // 2
               "click 20 20\ndump\n"    // back to 0
               "click 30 125\ndump\n"   // the second radio button: the group answers 2
               "click 30 150\ndump\n"   // the third: 3
               "click 365 272\n";       // OK
    }
    const std::vector<std::string> lines = fwtest::RunHarnessVerb(
        "form-run", "'" + fixture + "' QVft " + std::to_string(kButtonsFormID) + " --script '" + script + "'",
        "buttons");
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    EXPECT_EQ(Values(lines, kThreeStateBox), (std::vector<std::string>{"1", "2", "0", "0", "0"})) << all;
    EXPECT_EQ(Values(lines, kRadioGroup), (std::vector<std::string>{"", "", "", "2", "3"})) << all;
    bool posted = false;
    for (const std::string& l : lines) posted = posted || l == "command 100 arg 2001";
    EXPECT_TRUE(posted) << all;
}

TEST(ButtonScript, AClickAfterAKeyActsAsAnyOtherClick) {
    const std::string fixture = qvtest::Home() + "/buttons.rsrc";
    ASSERT_TRUE(WriteButtonsFixtureFile(fixture));
    const std::string script = qvtest::Home() + "/buttons-keys.script";
    {
        std::ofstream out(script);
        out << "key 9\n"               // Tab: the focus moves on
               "click 20 20\ndump\n"   // the three-state check box: 1
               "key 9 shift\n"
               "click 30 125\ndump\n"; // the second radio button: the group answers 2
    }
    const std::vector<std::string> lines = fwtest::RunHarnessVerb(
        "form-run", "'" + fixture + "' QVft " + std::to_string(kButtonsFormID) + " --script '" + script + "'",
        "buttons-keys");
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    EXPECT_EQ(Values(lines, kThreeStateBox), (std::vector<std::string>{"1", "1"})) << all;
    EXPECT_EQ(Values(lines, kRadioGroup), (std::vector<std::string>{"", "2"})) << all;
}
