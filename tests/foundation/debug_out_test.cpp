/*
 * Checks that formatted debug text reaches the installed sink, is dropped when the sink is null,
 * and is cut at a fixed length; each test puts the previous sink back.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/debug_out.h"

namespace {
std::string gCaptured;
void Capture(const char* text) { gCaptured += text; }
}  // namespace

TEST(DebugOut, FormatsIntoTheSinkAndDropsWithoutOne) {
    gCaptured.clear();
    TQDebugSink old = TQSetDebugSink(Capture);
    EXPECT_EQ(TQprintf("handle %lx\n", 0x50000001ul), 16);
    EXPECT_EQ(gCaptured, "handle 50000001\n");
    TQSetDebugSink(nullptr);
    TQprintf("lost\n");
    EXPECT_EQ(gCaptured, "handle 50000001\n");
    TQSetDebugSink(old);
}

TEST(DebugOut, LongTextIsCutAtTheBufferNotOverrun) {
    gCaptured.clear();
    TQDebugSink old = TQSetDebugSink(Capture);
    std::string longText(5000, 'x');
    int n = TQprintf("%s", longText.c_str());
    // The return value counts the characters delivered, not the 5000 asked for.
    EXPECT_EQ(n, 2047);
    EXPECT_EQ(gCaptured.size(), 2047u);
    TQSetDebugSink(old);
}
