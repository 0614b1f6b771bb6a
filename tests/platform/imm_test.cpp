// The input method as a window sees it: compositions announced in order with
// the typing, read back through the input context, chosen text arriving as
// characters, and completions and cancels the program asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/imm.h"
#include "tests/platform/win_fixture.h"

using namespace wintest;

namespace {

struct FakeDesktop {
    int resets = 0;
    std::vector<POINT> placed;
    std::vector<RECT> kept;
};
FakeDesktop* gDesktop = nullptr;

const QvImeDesktop kFake{[] { ++gDesktop->resets; },
                         [](POINT screen, const RECT& exclude) {
                             gDesktop->placed.push_back(screen);
                             gDesktop->kept.push_back(exclude);
                         }};

class ImmTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        gDesktop = &desktop;
        top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
        target = Child(top, 7, {10, 20, 210, 60});
        SetFocus(target);
        Drain();
        Log().clear();
    }
    void TearDown() override {
        QvImeSetDesktop(nullptr);
        gDesktop = nullptr;
        WinTest::TearDown();
    }

    std::string Read(DWORD index, DWORD room = 64) {
        HIMC c = ImmGetContext(target);
        std::string out(room, '\0');
        LONG n = ImmGetCompositionStringA(c, index, out.data(), room);
        ImmReleaseContext(target, c);
        if (n < 0) return "<error>";
        out.resize(size_t(n));
        return out;
    }

    // The WM_IME_COMPOSITION flags and typed characters the target received, in order.
    std::vector<std::string> Heard() {
        std::vector<std::string> out;
        for (const Rec& r : Log()) {
            if (r.hwnd != target) continue;
            if (r.msg == WM_IME_COMPOSITION) out.push_back("ime " + std::to_string(r.lParam));
            if (r.msg == WM_CHAR) out.push_back(std::string("char ") + char(r.wParam));
        }
        return out;
    }

    FakeDesktop desktop;
    HWND top = nullptr;
    HWND target = nullptr;
};

TEST_F(ImmTest, WithoutADesktopInputMethodThereIsNoContextAndTextIsTheDriversToType) {
    EXPECT_EQ(ImmGetContext(target), nullptr);
    EXPECT_EQ(ImmGetCompositionStringA(nullptr, GCS_COMPSTR, nullptr, 0), IMM_ERROR_GENERAL);
    QvImeComposition("ab", 2, 0, 0);
    EXPECT_FALSE(QvImeComposing());
    EXPECT_FALSE(QvImeCommit("x"));
    Drain();
    EXPECT_TRUE(Heard().empty());
}

TEST_F(ImmTest, TheCompositionIsReadWithItsTargetAndCursorAndChosenTextArrivesAsCharacters) {
    QvImeSetDesktop(&kFake);
    QvImeComposition("abcd", 3, 1, 2);
    EXPECT_TRUE(QvImeComposing());
    HIMC c = ImmGetContext(target);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ImmGetCompositionStringA(c, GCS_COMPSTR, nullptr, 0), 4);
    EXPECT_EQ(ImmGetCompositionStringA(c, GCS_CURSORPOS, nullptr, 0), 3);
    EXPECT_EQ(ImmGetCompositionStringA(c, 0x4000, nullptr, 0), IMM_ERROR_GENERAL);
    ImmReleaseContext(target, c);
    EXPECT_EQ(Read(GCS_COMPSTR), "abcd");
    EXPECT_EQ(Read(GCS_COMPSTR, 2), "ab");  // a short buffer takes what fits
    EXPECT_EQ(Read(GCS_COMPATTR), std::string("\0\3\3\0", 4));
    EXPECT_EQ(Read(GCS_RESULTSTR), "");

    // A target running past the text is cut at its end; the cursor is kept inside.
    QvImeComposition("xy", 9, 1, 5);
    EXPECT_EQ(Read(GCS_COMPATTR), std::string("\0\3", 2));
    c = ImmGetContext(target);
    EXPECT_EQ(ImmGetCompositionStringA(c, GCS_CURSORPOS, nullptr, 0), 2);
    ImmReleaseContext(target, c);

    // Chosen text: the composition goes, then the characters come, in order.
    EXPECT_TRUE(QvImeCommit("\xE9t"));
    EXPECT_FALSE(QvImeComposing());
    EXPECT_EQ(Read(GCS_COMPSTR), "");
    Drain();
    const std::string comp = std::to_string(GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"ime " + comp, "ime " + comp, "ime 0", "char \xE9", "char t"}));
    // With nothing being composed, text is ordinary typing again.
    EXPECT_FALSE(QvImeCommit("z"));
    EXPECT_EQ(desktop.resets, 0);
}

TEST_F(ImmTest, TheProgramCompletesOrCancelsAndTheDesktopStartsAfresh) {
    QvImeSetDesktop(&kFake);
    HIMC c = ImmGetContext(target);
    EXPECT_FALSE(ImmNotifyIME(c, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));  // nothing to complete

    QvImeComposition("ok", 2, 0, 0);
    Drain();
    Log().clear();
    // Completion is sent at once: a window that does not show compositions gets
    // the chosen text as typed characters.
    EXPECT_TRUE(ImmNotifyIME(c, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
    EXPECT_EQ(desktop.resets, 1);
    EXPECT_FALSE(QvImeComposing());
    EXPECT_EQ(Read(GCS_RESULTSTR), "");  // readable only while it is being sent
    Drain();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"ime " + std::to_string(GCS_RESULTSTR), "char o", "char k"}));

    QvImeComposition("no", 2, 0, 0);
    Drain();
    Log().clear();
    EXPECT_TRUE(ImmNotifyIME(c, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
    EXPECT_EQ(desktop.resets, 2);
    Drain();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"ime 0"}));
    ImmReleaseContext(target, c);
}

TEST_F(ImmTest, TheCandidateListIsPlacedInScreenCoordinates) {
    QvImeSetDesktop(&kFake);
    HIMC c = ImmGetContext(target);
    POINT origin{0, 0};
    ClientToScreen(target, &origin);
    CANDIDATEFORM at{0, CFS_CANDIDATEPOS, POINT{5, 6}, RECT{}};
    EXPECT_TRUE(ImmSetCandidateWindow(c, &at));
    CANDIDATEFORM clear{0, CFS_EXCLUDE, POINT{5, 6}, RECT{0, 2, 40, 14}};
    EXPECT_TRUE(ImmSetCandidateWindow(c, &clear));
    ImmReleaseContext(target, c);
    ASSERT_EQ(desktop.placed.size(), 2u);
    EXPECT_EQ(desktop.placed[0].x, origin.x + 5);
    EXPECT_EQ(desktop.placed[0].y, origin.y + 6);
    EXPECT_EQ(desktop.kept[0].right, 0);  // nothing to keep clear
    EXPECT_EQ(desktop.kept[1].left, origin.x);
    EXPECT_EQ(desktop.kept[1].top, origin.y + 2);
    EXPECT_EQ(desktop.kept[1].right, origin.x + 40);
    EXPECT_EQ(desktop.kept[1].bottom, origin.y + 14);
}

}  // namespace
