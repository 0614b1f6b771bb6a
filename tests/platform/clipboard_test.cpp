// The clipboard store and the global memory blocks it takes over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "tests/support/scripted_display.h"

namespace {

// Tests the movable memory blocks, the clipboard store that takes them over, and the exchange of
// text with a desktop clipboard. Text makes a block for the store, and block counts before and
// after show what has been freed. In the desktop tests Put copies through a whole open, empty, set
// and close, Get reads one format back, and the fake desktop shows what went out or plays another
// program. The clipboard is shared by the process, so its tests start from a reset.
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
    // Seven letters and the terminator fill the block's 8 bytes exactly.
    std::memcpy(p, "abcdefg", 8);
    EXPECT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), nullptr);  // locked
    // False is no failure here: it says that the lock count has reached zero, which the resize
    // below needs.
    EXPECT_FALSE(GlobalUnlock(h));                           // no lock left
    // The handle stays the same, but the bytes may have moved, so p must not be used from here on;
    // the block is locked again to compare.
    ASSERT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_EQ(std::memcmp(GlobalLock(h), "abcd", 4), 0);
    GlobalUnlock(h);
    // Null is the answer for success; a failed free hands the handle back, as the second call
    // shows.
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);  // unknown now
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(QvGlobalBlockCount(), base);
}

TEST(Clipboard, OneOpenerAtATimeAndTheStoreOwnsItsBlocks) {
    QvResetClipboard();
    int base = QvGlobalBlockCount();
    HGLOBAL first = Text("first");
    // A refused block still belongs to the caller, so the same one can be offered again once the
    // clipboard is open.
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));  // already open
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
    // Replacing a format frees the older block.
    HGLOBAL second = Text("second");
    EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
    // One block more than at the start: the second is held and the first was freed when it was
    // replaced.
    EXPECT_EQ(QvGlobalBlockCount(), base + 1);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_OEMTEXT));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // only while open
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE got = GetClipboardData(CF_TEXT);
    ASSERT_NE(got, nullptr);
    // The handle belongs to the store, so it is locked, read and unlocked but not freed; emptying
    // the clipboard does that.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "second");
    GlobalUnlock(got);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(QvGlobalBlockCount(), base);
    CloseClipboard();
}

// The clipboard shared with a desktop (the tests' driver stands in for it).
class DesktopClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        QvResetClipboard();
        QvFakeDesktopClipboard(true);
    }
    void TearDown() override {
        QvResetClipboard();
        QvFakeDesktopClipboard(false);
    }
    // The blocks pass to the clipboard and are not freed here. A failed ASSERT leaves only this
    // helper, so the calling test would go on.
    static void Put(HWND owner, std::vector<std::pair<UINT, const char*>> formats) {
        ASSERT_TRUE(OpenClipboard(owner));
        EmptyClipboard();
        for (auto& [format, text] : formats) SetClipboardData(format, Text(text));
        CloseClipboard();
    }
    // What the program's clipboard holds under `format` ("<none>" for nothing).
    static std::string Get(UINT format) {
        // Copies the text before unlocking, because the block stays the clipboard's own.
        if (!OpenClipboard(nullptr)) return "<busy>";
        std::string s = "<none>";
        if (HANDLE h = GetClipboardData(format)) {
            s = static_cast<const char*>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return s;
    }
};

TEST_F(DesktopClipboard, TextTheProgramCopiesGoesOutAndStaysItsOwnWithAllItsFormats) {
    // A made-up handle with no window behind it; the test needs just a value to find again as the
    // owner.
    HWND owner = reinterpret_cast<HWND>(0x4321);
    Put(owner, {{CF_TEXT, "Caf\xE9\r\n"}, {CF_DIB, "picture"}});
    std::string desktop;
    ASSERT_TRUE(QvFakeDesktopText(desktop));
    EXPECT_EQ(desktop, "Caf\xE9\r\n");
    // Two formats were copied, but the text goes out in a single put.
    EXPECT_EQ(QvFakeDesktopPuts(), 1);
    // The desktop still holds the program's own text (its line ends may differ):
    // the program keeps its formats and stays the owner.
    QvSetFakeDesktopText(true, "Caf\xE9\n");
    EXPECT_EQ(Get(CF_DIB), "picture");
    // The text still ends in \r\n although the desktop now holds \n, so it came from the program's
    // own store.
    EXPECT_EQ(Get(CF_TEXT), "Caf\xE9\r\n");
    EXPECT_EQ(GetClipboardOwner(), owner);
    // Reading puts nothing out again.
    EXPECT_EQ(QvFakeDesktopPuts(), 1);
}

TEST_F(DesktopClipboard, WhatAnotherProgramPutsThereReplacesTheProgramsClipboard) {
    struct Case {
        const char* name;
        bool desktopHasText;
        const char* desktopText;
        const char* wantText;  // CF_TEXT the program then holds
    };
    const Case cases[] = {
        {"other text", true, "from elsewhere\r\n", "from elsewhere\r\n"},
        {"something that is not text", false, "", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvResetClipboard();
        HWND owner = reinterpret_cast<HWND>(0x4321);
        // Copied anew in each round, so both formats are there before the other program takes
        // over.
        Put(owner, {{CF_TEXT, "ours"}, {CF_DIB, "picture"}});
        QvSetFakeDesktopText(c.desktopHasText, c.desktopText);
        // Availability has to follow the desktop at once, before any read: true for the other
        // text, false for something that is not text.
        EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), c.desktopHasText ? TRUE : FALSE);
        // The picture goes in both cases, since the new contents replace the whole clipboard and
        // not just its text.
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
        EXPECT_EQ(Get(CF_TEXT), c.wantText);
        // What came from another program has no owner window in this one.
        EXPECT_EQ(GetClipboardOwner(), nullptr);
    }
}

TEST_F(DesktopClipboard, CopyingNoTextClearsTheDesktopsTextSoItDoesNotComeBack) {
    // This text is on the desktop before the copy. If the copy left it there, it would look like
    // newer contents and push out the picture.
    QvSetFakeDesktopText(true, "old text of another program");
    Put(nullptr, {{CF_DIB, "picture"}});
    std::string desktop;
    EXPECT_FALSE(QvFakeDesktopText(desktop));
    EXPECT_EQ(Get(CF_DIB), "picture");
    EXPECT_EQ(Get(CF_TEXT), "<none>");
}

TEST_F(DesktopClipboard, WithoutADesktopTheProgramsClipboardStandsAlone) {
    QvFakeDesktopClipboard(false);
    Put(nullptr, {{CF_TEXT, "alone"}});
    EXPECT_EQ(Get(CF_TEXT), "alone");
    EXPECT_EQ(QvFakeDesktopPuts(), 0);
}

}  // namespace
