// qvharness app as a program: the window dump with three new document windows,
// arranged through the MDI client, and the placements it writes when it closes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/windows/desktop.h"
#include "tests/framework/harness_run.h"

namespace {

std::vector<std::string> RunHarness(const std::string& args) { return fwtest::RunHarnessVerb("app", args, "harness-app"); }

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

TEST(HarnessApp, ThreeWindowsOpenAtTheDefaultPlaceStepByStep) {
    std::vector<std::string> children = Starting(RunHarness("--open 3 --dump-windows"), "child ");
    ASSERT_EQ(children.size(), 3u);
    const char* const interiors[] = {"(80, 80, 620, 300)", "(83, 100, 623, 320)", "(86, 120, 626, 340)"};
    for (unsigned i = 0; i < 3; ++i) {
        const std::string want = "child \"Document " + std::to_string(i + 1) + "\" id " +
                                 std::to_string(DeskTop::kFirstChildID + i) + " interior " + interiors[i] + " ";
        EXPECT_EQ(children[i].rfind(want, 0), 0u) << children[i];
    }
    EXPECT_NE(children[2].find(" active"), std::string::npos);
}

TEST(HarnessApp, CascadeAndTileChangeTheDump) {
    std::vector<std::string> plain = Starting(RunHarness("--open 3 --dump-windows"), "child ");
    std::vector<std::string> cascaded = Starting(RunHarness("--open 3 --cascade --dump-windows"), "child ");
    std::vector<std::string> tiled = Starting(RunHarness("--open 3 --tile --dump-windows"), "child ");
    ASSERT_EQ(cascaded.size(), 3u);
    ASSERT_EQ(tiled.size(), 3u);
    EXPECT_NE(plain, cascaded);
    EXPECT_NE(cascaded, tiled);
    // The cascade starts at the desktop's corner.
    EXPECT_NE(cascaded[0].find(" window (0, 0, "), std::string::npos) << cascaded[0];
}

TEST(HarnessApp, ClosingWritesTheWholePlacementResource) {
    std::vector<std::string> out = RunHarness("--open 3 --close --dump-placements");
    std::vector<std::string> head = Starting(out, "Wpla 129 size ");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0], "Wpla 129 size 1800");
    std::vector<std::string> entries = Starting(out, "entry ");
    ASSERT_EQ(entries.size(), 3u);
    // The documents' key 200 with the last one's rect (top 120, left 86, bottom
    // 340, right 626) big-endian, value 0, flags 0x9FFF (open) low byte first.
    EXPECT_EQ(entries[0], "entry 0: 00 C8 FF FF 00 78 00 56 01 54 02 72 00 00 00 00 FF 9F");
    // The splash window of start-up (key 106), still open.
    EXPECT_EQ(entries[1].substr(0, 20), "entry 1: 00 6A FF FF");
    EXPECT_EQ(entries[2].substr(0, 20), "entry 2: 7D 00 FF FF");
}

}  // namespace
