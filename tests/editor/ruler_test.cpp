// The ruler: icon places from the style, margins and scale; hit testing; and
// drags on scripted input, each one undoable step.
#include <gtest/gtest.h>

#include "editor/ruler.h"
#include "tests/editor/host_fixture.h"
#include "tests/scripting/scripted_input.h"

namespace edtest {
namespace {

// MakeRuler has to run before the other helpers, since it sets the ruler they use. Drag then feeds
// scripted mouse input through the message loop, and a test compares the icon positions and the
// paragraph style before and after.
class RulerTest : public HostTest {
protected:
    void MakeRuler(const std::string& text) {
        MakeHost(CDocEditor::kInstallPane | CDocEditor::kShowRuler);
        ASSERT_NE(pane, nullptr);
        ruler = editor->GetRuler();
        ASSERT_NE(ruler, nullptr);
        pane->SetEditable(1);
        SetText(text);
        // An empty selection at position 1 puts the caret inside the text, and the tests read the
        // style back at the same place.
        pane->SetSelect(1, 1, 0, 0, 0);
        Drain();
    }
    tRulerIconPositions Positions() const {
        tRulerIconPositions p;
        ruler->GetIconPositions(&p);
        return p;
    }
    static void Play() {
        // PeekMessageA returns at once on an empty queue, so the loop keeps checking whether the
        // script has ended. GetMessageA could block here with no message left to wake it.
        while (QvInputScriptActive()) {
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        Drain();
    }
    // Presses at a point of the ruler, moves to another in steps and releases
    // there (ruler coordinates; the end may lie outside the ruler).
    void Drag(int x0, int y0, int x1, int y1) {
        TQPoint a{x0, y0}, b{x1, y1};
        ruler->LocalToGlobal(&a);
        ruler->LocalToGlobal(&b);
        // Well past the double-click time after an earlier drag.
        const DWORD t = 1000;
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, a.x, a.y, 0);
        QvInputScriptMouse(t, a.x, a.y, QV_MOUSE_LEFT);
        // Multiplying before dividing makes the fourth step land exactly on the end point: a 72
        // pixel drag passes 18, 36, 54 and 72. The last move is at t + 128, before the release at
        // t + 200.
        for (int i = 1; i <= 4; ++i)
            QvInputScriptMouse(t + DWORD(32 * i), a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4,
                               QV_MOUSE_LEFT);
        QvInputScriptMouse(t + 200, b.x, b.y, 0);
        QvInputScriptMouse(t + 216, b.x, b.y, 0);
        Play();
    }
    // Belongs to the editor and is fetched again by each MakeRuler call.
    CRuler* ruler = nullptr;
};

TEST_F(RulerTest, IconsStandWhereTheMarginsIndentsAndTabsPutThemAtEachScale) {
    MakeRuler("Hello world");
    for (int16_t scale : {100, 200}) {
        SCOPED_TRACE(scale);
        pane->SetViewScaling(scale);
        pane->UpdateEditorControls();
        const tRulerIconPositions p = Positions();
        const RECT margins = ruler->Margins();
        // The left indent starts at the left margin; the default marks follow
        // every 36 points.
        EXPECT_EQ(p.leftIndent, p.leftMargin);
        EXPECT_EQ(p.firstIndent, p.leftMargin);
        EXPECT_EQ(p.rightIndent, p.rightMargin);
        // Guards the reads of the first two marks below.
        ASSERT_GT(p.markCount, 2);
        // 36 pixels at scale 100 and 72 at 200.
        EXPECT_EQ(p.tabs[0] - p.leftMargin, 36 * scale / 100);
        EXPECT_EQ(p.tabs[1] - p.tabs[0], 36 * scale / 100);
        EXPECT_EQ(ruler->Scale(), scale);
        // The margins stay in document units at both scales; only the icon positions are scaled.
        EXPECT_EQ(margins.left, pane->GetDocProps().margins.left);
    }
    pane->SetViewScaling(100);
    pane->DoCommand(563);  // the left indent to the first tab stop
    const tRulerIconPositions p = Positions();
    EXPECT_EQ(p.leftIndent - p.leftMargin, 36);
    EXPECT_GT(p.tabs[0], p.leftIndent) << "marks at or before the left indent are hidden";
}

TEST_F(RulerTest, HitTestingFindsEachIconAndNothingBetweenThem) {
    MakeRuler("Hello world");
    const tRulerIconPositions p = Positions();
    int16_t index = 0;
    int offset = 0;
    // The left and first-line indents share the same x here, so the height of the point decides
    // which one is hit.
    EXPECT_EQ(ruler->PointInItemRect(TQPoint{p.leftIndent + 3, 10}, &index, &offset), kRulerLeftIndent);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(ruler->PointInItemRect(TQPoint{p.firstIndent + 3, 3}, &index, &offset), kRulerFirstIndent);
    EXPECT_EQ(ruler->PointInItemRect(TQPoint{p.rightIndent - 3, 3}, &index, &offset), kRulerRightIndent);
    EXPECT_EQ(ruler->PointInItemRect(TQPoint{p.tabs[1] + 2, 12}, &index, &offset), kRulerDefaultMark);
    // The index counts from 1, so tabs[1] is mark 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ruler->PointInItemRect(TQPoint{(p.tabs[1] + p.tabs[2]) / 2 + 1, 3}, &index, &offset), kRulerNone);
}

TEST_F(RulerTest, DraggingTheLeftIndentOneInchIsOneUndoStep) {
    MakeRuler("Hello world");
    const tRulerIconPositions p = Positions();
    // Grabbing 3 pixels into the icon and adding 3 to the end point keeps the grip, so the icon
    // itself travels exactly 72.
    Drag(p.leftIndent + 3, 11, p.leftIndent + 3 + 72, 11);
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->leftIndent, 72);
    EXPECT_EQ(Positions().leftIndent, p.leftIndent + 72);
    // One Undo must bring back 0. Were each of the four moves its own step, an earlier indent
    // would remain.
    pane->Undo();
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->leftIndent, 0);
    EXPECT_EQ(Positions().leftIndent, p.leftIndent);
}

TEST_F(RulerTest, DraggingADefaultMarkSetsTheIntervalByItsOrdinal) {
    for (int mark : {1, 3}) {
        SCOPED_TRACE(mark);
        MakeRuler("Hello world");
        const tRulerIconPositions p = Positions();
        Drag(p.tabs[mark - 1] + 2, 12, p.leftMargin + 72 + 2, 12);
        // Mark 3 starts at 108 and is dropped at 72, so three intervals must fit there: 72 / 3 =
        // 24. Mark 1 gives 72.
        EXPECT_EQ(pane->NearestTextStyle(1, 1)->GetTabInterval(), 72 / mark);
        // The next pass builds a new host, so this one is taken down first.
        win->Dispose();
        roots.clear();
    }
}

TEST_F(RulerTest, AClickInTheLowerBandAddsAStopThatDraggingOffTheRulerRemoves) {
    MakeRuler("Hello world");
    const tRulerIconPositions p = Positions();
    const int at = p.leftMargin + 50;
    Drag(at, 12, at, 12);  // a click without a move
    // The style's list has one entry before any stop is added, so the new stop is entry 1 and the
    // ruler shows one fewer than tabCount.
    ASSERT_EQ(pane->NearestTextStyle(1, 1)->tabCount, 2);
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->tabs[1], 50);
    ASSERT_EQ(Positions().tabCount, 1);
    // Default marks are read from index 0 of the same array, the first set stop from 201.
    const int stop = Positions().tabs[201];
    // A click in the upper part between icons changes nothing.
    Drag(p.leftMargin + 120, 2, p.leftMargin + 120, 2);
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->tabCount, 2);
    Drag(stop, 12, stop + 20, 60);
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->tabCount, 1);
    EXPECT_EQ(Positions().tabCount, 0);
    pane->Undo();
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->tabCount, 2) << "the removal is one step";
}

TEST_F(RulerTest, OnlyTheFirst200TabEntriesAreShown) {
    MakeRuler("Hello world");
    CTextStyle many(&pane->GetDefaultStyle());
    many.ResetTabList();
    for (int32_t stop = 5; stop < 5 + 250; ++stop) many.AddTabStop(stop);
    ASSERT_GE(many.tabCount, 250);
    RECT margins{10, 0, 10, 0};
    ruler->UpdateAttrs(&many, &margins);
    // Of the first 200 entries the leading one is not shown as a stop, which leaves 199.
    EXPECT_EQ(Positions().tabCount, 199);
}

}  // namespace
}  // namespace edtest
