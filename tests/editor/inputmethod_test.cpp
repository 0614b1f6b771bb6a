// The input method in the editing pane: the composition shown in place and
// replaced as it changes, converted characters marked, chosen text typed once
// as one undoable step, and a composition completed when the user does
// something else.
#include <gtest/gtest.h>

#include "document/stylemanager.h"
#include "framework/windows/texteditime.h"
#include "platform/eventloop.h"
#include "platform/imm.h"
#include "tests/editor/edit_fixture.h"

namespace edtest {
namespace {

int gResets = 0;
int gPlaced = 0;
const QvImeDesktop kDesktop{[] { ++gResets; }, [](POINT, const RECT&) { ++gPlaced; }};

class InputMethodTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        gResets = gPlaced = 0;
        QvImeSetDesktop(&kDesktop);
        savedMethod = gpInputMethod;
        savedMain = ghMainWindow;
        gpInputMethod = new CInputMethod;
        MakeEditPane("hello world");
        ghMainWindow = win->GetWindHnd();
        SetFocus(pane->GetWindHnd());
        Drain();
        pane->SetSelect(5, 5, 0, 0, 0);
    }
    void TearDown() override {
        QvImeSetDesktop(nullptr);
        delete gpInputMethod;
        gpInputMethod = savedMethod;
        gQVUsingIME = 0;
        ghMainWindow = savedMain;
        EditTest::TearDown();
    }

    uint32_t AttributesAt(int32_t offset) {
        auto* style = static_cast<CTextStyle*>(pane->GetStyleManager().StyleFromOffset(offset, 1));
        return style ? style->attributes : 0xFFFFFFFF;
    }

    CInputMethod* savedMethod = nullptr;
    HWND savedMain = nullptr;
};

TEST_F(InputMethodTest, TheCompositionIsShownInPlaceAndTheChosenTextTypedOnceAsOneStep) {
    ASSERT_EQ(gQVUsingIME, 1);
    QvImeComposition("k", 1, 0, 0);
    Drain();
    EXPECT_EQ(Text(), "hellok world");
    EXPECT_TRUE(AttributesAt(5) & kAttrComposition);

    // A changed composition replaces the one shown; the part being converted is marked.
    QvImeComposition("kan", 3, 1, 2);
    Drain();
    EXPECT_EQ(Text(), "hellokan world");
    EXPECT_EQ(gpInputMethod->CompositionStart(), 5);
    EXPECT_EQ(gpInputMethod->CursorPos(), 3);
    EXPECT_FALSE(AttributesAt(5) & kAttrConvertedComposition);
    EXPECT_TRUE(AttributesAt(6) & kAttrConvertedComposition);
    EXPECT_TRUE(AttributesAt(7) & kAttrConvertedComposition);
    EXPECT_EQ(gPlaced, 1);  // the candidate list follows the converted part
    EXPECT_EQ(AttributesAt(9) & (kAttrComposition | kAttrConvertedComposition), 0u);

    // The chosen text takes the composition's place, typed in the text's own style.
    ASSERT_TRUE(QvImeCommit("K!"));
    Drain();
    EXPECT_EQ(Text(), "helloK! world");
    EXPECT_EQ(AttributesAt(5) & (kAttrComposition | kAttrConvertedComposition), 0u);
    EXPECT_EQ(AttributesAt(6) & (kAttrComposition | kAttrConvertedComposition), 0u);
    int32_t a = 0, b = 0;
    pane->GetSelection(&a, &b);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 7);
    pane->Flush();
    EXPECT_EQ(host.events.back(), "insert 5 2 K!");
    pane->DoCommand(16);
    EXPECT_EQ(Text(), "hello world");
}

TEST_F(InputMethodTest, TypingDuringACompositionCompletesItFirstAndAnEndedCompositionLeavesNoTrace) {
    QvImeComposition("ab", 2, 0, 0);
    Drain();
    pane->DoKeyDown('c', 0);
    EXPECT_EQ(Text(), "helloabc world");
    EXPECT_FALSE(QvImeComposing());
    EXPECT_EQ(gResets, 1);
    EXPECT_EQ(gpInputMethod->CompositionEditor(), nullptr);
    EXPECT_EQ(AttributesAt(5) & kAttrComposition, 0u);

    // Emptied by the desktop: the shown text goes and nothing is typed.
    QvImeComposition("xy", 2, 0, 0);
    Drain();
    EXPECT_EQ(Text(), "helloabcxy world");
    QvImeComposition("", 0, 0, 0);
    Drain();
    EXPECT_EQ(Text(), "helloabc world");
    EXPECT_EQ(AttributesAt(8) & kAttrComposition, 0u);
}

TEST_F(InputMethodTest, WithoutAnInputMethodTheMessageIsNotTheEditorsAndNothingIsShown) {
    QvImeSetDesktop(nullptr);
    delete gpInputMethod;
    gpInputMethod = new CInputMethod;
    EXPECT_EQ(gQVUsingIME, 0);
    EXPECT_EQ(gpInputMethod->UpdateCompositionString(pane), -1);
    EXPECT_EQ(gpInputMethod->ForceEndComposition(1), -1);
    SendMessageA(pane->GetWindHnd(), WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_EQ(Text(), "hello world");
}

}  // namespace
}  // namespace edtest
