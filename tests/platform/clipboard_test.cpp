// The clipboard store and the global memory blocks it takes over.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clipboard.h"
#include "platform/globalmem.h"

namespace {

HGLOBAL Text(const char* s) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(s) + 1);
    std::memcpy(GlobalLock(h), s, std::strlen(s) + 1);
    GlobalUnlock(h);
    return h;
}

TEST(GlobalMemory, BlocksResizeOnlyWhileUnlockedAndKeepTheirBytes) {
    int base = QvGlobalBlockCount();
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0) << i;  // zeroed
    std::memcpy(p, "abcdefg", 8);
    EXPECT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), nullptr);  // locked
    EXPECT_FALSE(GlobalUnlock(h));                           // no lock left
    ASSERT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_EQ(std::memcmp(GlobalLock(h), "abcd", 4), 0);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);  // unknown now
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(QvGlobalBlockCount(), base);
}

TEST(Clipboard, OneOpenerAtATimeAndTheStoreOwnsItsBlocks) {
    QvResetClipboard();
    int base = QvGlobalBlockCount();
    HGLOBAL first = Text("first");
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));  // already open
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
    // Replacing a format frees the older block.
    HGLOBAL second = Text("second");
    EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
    EXPECT_EQ(QvGlobalBlockCount(), base + 1);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_OEMTEXT));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // only while open
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE got = GetClipboardData(CF_TEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "second");
    GlobalUnlock(got);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(QvGlobalBlockCount(), base);
    CloseClipboard();
}

}  // namespace
