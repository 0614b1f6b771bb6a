// Scripts through the harness program: a date field dragged 10 pixels down
// moves three days; the spinner held on its lower half steps down to the limit.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "tests/framework/harness_run.h"
#include "tests/framework/numdate_fixtures.h"
#include "tests/support/test_home.h"

using namespace numdatefixtures;

namespace {

// The dump line of the field, or "".
std::string LineOf(const std::vector<std::string>& lines, int16_t id) {
    const std::string key = " id " + std::to_string(id) + " ";
    for (const std::string& l : lines)
        if (l.find(key) != std::string::npos) return l;
    return "";
}

std::vector<std::string> RunMouse(const std::string& name, const std::string& script) {
    const std::string fixture = qvtest::Home() + "/" + name + ".rsrc";
    EXPECT_TRUE(WriteResourceFile(fixture));
    const std::string path = qvtest::Home() + "/" + name + ".script";
    {
        std::ofstream out(path);
        out << script;
    }
    return fwtest::RunHarnessVerb(
        "form-mouse", "'" + fixture + "' QVft " + std::to_string(kFieldsFormID) + " --script '" + path + "' --dump",
        name);
}

TEST(NumDateHarness, ADateFieldDraggedTenPixelsDownMovesThreeDays) {
    const uint32_t start = Seconds(2004, 3, 10, 12, 0);
    // The date field spans 10..200 x 130..150 in the form.
    const std::vector<std::string> lines = RunMouse(
        "datedrag", "set 1006 " + std::to_string(start) + "\npress 16 140\nmove 16 145\nmove 16 150\nrelease\n");
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    const std::string line = LineOf(lines, kDateID);
    ASSERT_FALSE(line.empty()) << all;
    const uint32_t later = Seconds(2004, 3, 13, 12, 0);
    EXPECT_NE(line.find(" value " + std::to_string(static_cast<int32_t>(later))), std::string::npos)
        << line << "\nwant " << static_cast<int32_t>(later);
}

TEST(NumDateHarness, TheSpinnerHeldOnItsLowerHalfStepsDownToTheLimit) {
    // The numeric field spans 10..120 x 10..30; its spinner is the 13 pixels at
    // the right of its content. Held 1.5 s: 9, 7, 5, 3, 1.
    const std::vector<std::string> lines = RunMouse("spinner", "press 112 27\nrelease 1500\n");
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    const std::string line = LineOf(lines, kNumericID);
    ASSERT_FALSE(line.empty()) << all;
    EXPECT_NE(line.find(" value 1"), std::string::npos) << line;
    EXPECT_NE(line.find(" text \"1\""), std::string::npos) << line;
}

}  // namespace
