// Drag and drop: the standard result table, the effects the drop target sets,
// the local drag loop and the drag through the platform's loop driven by
// scripted input, auto-scrolling near a view's edge, and files dropped by
// another program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "framework/exchange/clipboardscrap.h"
#include "framework/exchange/dragdrop.h"
#include "platform/display_driver.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/exchange_parcels.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/test_home.h"

namespace {

using fwtest::TableParcel;
using fwtest::DropPane;
using qvharness::CRecordingWin;

// Results and allowed actions are numbered differently. In the flags, bit 1 allows move, 2 allows
// copy and 4 allows link, while a result is 1 for copy, 2 for move and 3 for link.
TEST(DragResults, TheStandardResultOfAllowedActionsAndKeys) {
    struct Case {
        long flags;
        long result;
    };
    // With no key the order of preference is move, copy, link: 7 gives 2, 2 gives 1 and 4 gives 3.
    // Ctrl asks for copy and Shift for link, but a key cannot bring in an action that is not
    // allowed: 1 with Ctrl stays move, and 3 with Shift falls back to move.
    const Case cases[] = {
        {7, 2},  {7 | kDragCtrlKey, 1},  {7 | kDragShiftKey, 3}, {2 | kDragShiftKey, 1}, {6 | kDragShiftKey, 3},
        {4, 3},  {0, 0},                 {1 | kDragCtrlKey, 2},  {3 | kDragShiftKey, 2}, {2, 1},
        {5 | kDragShiftKey, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(CView::CalcStdDragResult(c.flags), c.result) << std::hex << c.flags;

    struct Effect {
        long result;
        DWORD allowed;
        DWORD effect;
    };
    // A copy result still reports copy when the source allows only link, with link added. A link
    // result reports link even against a copy-only source. Zero and the out-of-range 5 both give
    // no effect.
    const Effect effects[] = {
        {1, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
        {1, DROPEFFECT_LINK, DROPEFFECT_COPY | DROPEFFECT_LINK},
        {2, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
        {3, DROPEFFECT_COPY, DROPEFFECT_LINK},
        {0, DROPEFFECT_COPY, DROPEFFECT_NONE},
        {5, DROPEFFECT_COPY, DROPEFFECT_NONE},
    };
    for (const Effect& e : effects) EXPECT_EQ(CDropTarget::QueryDrop(e.result, e.allowed), e.effect) << e.result;
    // The three modifier keys each add a flag above the action bits and the left button adds none;
    // the three allowed effects fill the low bits, 7.
    EXPECT_EQ(CDropTarget::CalcOurKeyState(MK_CONTROL | MK_SHIFT | MK_ALT | MK_LBUTTON,
                                           DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK),
              0x800 | 0x200 | 0x100 | 7);
}

class DragTest : public fwtest::FrameworkTest {
protected:
    // Both panes are children of one window, and only that window is registered for drops, so
    // reaching the right pane is part of what the tests check.
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_TRUE(gOleInited);
        win = Window("W", RECT{100, 100, 500, 400});
        source = Pane<DropPane>("A", win, RECT{10, 10, 110, 60});
        target = Pane<DropPane>("B", win, RECT{200, 10, 300, 110});
        for (CWin* w : {static_cast<CWin*>(win), static_cast<CWin*>(source), static_cast<CWin*>(target)})
            ShowWindow(w->GetWindHnd(), SW_SHOWNA);
        Drain();
        CallRegisterDragDrop(win->GetWindHnd());
        // Counted last, so that TearDown compares against the state just before the test body.
        parcels = CParcel::LiveCount();
    }
    // The input script ends first, and the drop registration is revoked while the window still
    // exists, before the base class tears down.
    void TearDown() override {
        QvInputScriptEnd();
        CallRevokeDragDrop(win->GetWindHnd());
        EXPECT_EQ(CParcel::LiveCount(), parcels) << "a parcel was left behind";
        EXPECT_EQ(gDoingADrag, 0);
        FrameworkTest::TearDown();
    }
    template <typename T>
    T* Pane(const std::string& name, CView* parent, RECT r) {
        auto* p = new T(name);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_EQ(p->IWin(name.c_str(), &r, 2, kWFChildPane, parent, parent), 0);
        return p;
    }
    // The screen point of a pane's client point.
    static POINT Screen(CWin* pane, int x, int y) {
        POINT p{x, y};
        ClientToScreen(pane->GetWindHnd(), &p);
        return p;
    }
    // Builds a parcel of one item with a single text flavour and a 20 by 10 frame. The caller
    // passes its address to a drag, which takes the parcel over and clears the pointer.
    static CParcel* TextParcel(const char* text) {
        auto* p = new TableParcel;
        p->items = {{{dtPCText, text}}};
        p->frames = {RECT{0, 0, 20, 10}};
        return p;
    }
    CRecordingWin* win = nullptr;
    DropPane* source = nullptr;
    DropPane* target = nullptr;
    int parcels = 0;
};

TEST_F(DragTest, ALocalDragUnmovedOverItsSourceCallsNobody) {
    POINT start = Screen(source, 20, 20);
    // The button must already be down when the drag loop starts; the script then supplies only
    // what follows.
    QvInjectMouse(start.x, start.y, QV_MOUSE_LEFT);
    QvInputScriptBegin(1);
    QvInputScriptMouse(200, start.x, start.y, 0);
    CParcel* parcel = TextParcel("x");
    EXPECT_EQ(source->DoLocalDrag(&parcel, kDragCopy, nullptr), 0);
    // The parcel is consumed even though nothing was dropped.
    EXPECT_EQ(parcel, nullptr);
    EXPECT_TRUE(source->log.empty());
    EXPECT_TRUE(target->log.empty());
}

TEST_F(DragTest, ALocalDragDropsACopyAndRefusesAMoveTheStarterDidNotAllow) {
    POINT start = Screen(source, 20, 20);
    POINT over = Screen(target, 30, 40);
    // Runs one whole drag: a small move inside the source, a jump to the target, a one-pixel move
    // there and a release at that last point. Each step yields one log entry per pane concerned.
    auto drag = [&](long flags) {
        QvInjectMouse(start.x, start.y, QV_MOUSE_LEFT);
        QvInputScriptBegin(1);
        QvInputScriptMouse(100, start.x + 5, start.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(200, over.x, over.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(300, over.x + 1, over.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(400, over.x + 1, over.y, 0);
        CParcel* parcel = TextParcel("payload");
        long result = source->DoLocalDrag(&parcel, flags, nullptr);
        EXPECT_EQ(parcel, nullptr);
        return result;
    };
    target->answer = kDragResultCopy;
    EXPECT_EQ(drag(kDragCopy), kDragResultCopy);
    // The target's point 30,40 lies at 230,50 in the window; less the source's origin 10,10 that
    // is 220,40.
    EXPECT_EQ(source->log, (std::vector<std::string>{"enter 25,20", "leave 220,40"}));  // in its own coordinates
    EXPECT_EQ(target->log, (std::vector<std::string>{"enter 30,40", "over 31,40", "drop 31,40"}));
    EXPECT_EQ(target->dropped, "payload");

    // The view answers move while only copy is allowed: never sent drop.
    source->log.clear();
    target->log.clear();
    target->answer = kDragResultMove;
    // The refused drop shows up as result 0, and the release sends the target leave instead of
    // drop.
    EXPECT_EQ(drag(kDragCopy), 0);
    EXPECT_EQ(target->log, (std::vector<std::string>{"enter 30,40", "over 31,40", "leave 31,40"}));
}

TEST_F(DragTest, ADragThroughThePlatformLoopReachesTheTargetWithOurOwnParcel) {
    POINT start = Screen(source, 20, 20);
    POINT over = Screen(target, 30, 40);
    QvInjectMouse(start.x, start.y, QV_MOUSE_LEFT);
    // The press point is stored in screen coordinates; after the drag gDragSrcPoint must hold it
    // in the source pane's own coordinates, 20,20.
    gEvent.where = TQPoint{start.x, start.y};
    QvInputScriptBegin(1);
    QvInputScriptMouse(200, over.x, over.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(300, over.x, over.y + 1, QV_MOUSE_LEFT);
    QvInputScriptMouse(400, over.x, over.y + 1, 0);
    CParcel* parcel = TextParcel("through the loop");
    auto* original = parcel;
    target->answer = kDragResultCopy;
    EXPECT_EQ(source->DoDrag(&parcel, kDragCopy | kDragMove), kDragResultCopy);
    EXPECT_EQ(parcel, nullptr);
    EXPECT_EQ(gDragSrcPoint.x, 20);
    EXPECT_EQ(gDragSrcPoint.y, 20);
    EXPECT_EQ(target->log, (std::vector<std::string>{"enter 30,40", "over 30,41", "drop 30,41"}));
    EXPECT_EQ(target->dropped, "through the loop");
    // The mask drops the key flags. The allowed actions must survive the trip through the
    // platform's effects, with link still absent.
    EXPECT_EQ(target->lastFlags & 7, kDragCopy | kDragMove);
    // The drop target knew the data for our own and read it through that parcel.
    EXPECT_TRUE(target->droppedOurOwn);
    (void)original;
}

TEST_F(DragTest, DraggingNearTheBottomEdgeScrollsTheViewALineEachTime) {
    POINT start = Screen(source, 20, 20);
    POINT nearBottom = Screen(target, 50, 95);  // within 10 pixels of the bottom (100 high)
    POINT middle = Screen(target, 50, 50);
    QvInjectMouse(start.x, start.y, QV_MOUSE_LEFT);
    QvInputScriptBegin(1);
    QvInputScriptMouse(200, nearBottom.x, nearBottom.y, QV_MOUSE_LEFT);
    // One pixel sideways makes this a new position at the same height, 5 pixels from the bottom
    // edge.
    QvInputScriptMouse(300, nearBottom.x + 1, nearBottom.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(400, middle.x, middle.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(500, middle.x, middle.y, 0);
    CParcel* parcel = TextParcel("x");
    target->answer = kDragResultCopy;
    source->DoDrag(&parcel, kDragCopy);
    // The two positions near the edge give one line each; the move to the middle and the release
    // there add none.
    EXPECT_EQ(target->commands, (std::vector<long>{kCmdLineDown, kCmdLineDown}));
}

TEST_F(DragTest, AFileDroppedByAnotherProgramReachesTheViewAsAFileParcel) {
    std::string native = qvtest::Home() + "/dropped file.txt";
    FILE* f = std::fopen(native.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::string path;
    // The view reports the file in the program's own path form, so the native name is converted
    // before comparing.
    ASSERT_TRUE(QvPathFromNative(native, path));
    POINT at = Screen(target, 40, 50);
    target->answer = kDragResultCopy;
    EXPECT_TRUE(QvDeliverDroppedFiles(target->GetWindHnd(), at, {native}));
    // The pointer does not move between arrival and release, so there is no over entry.
    EXPECT_EQ(target->log, (std::vector<std::string>{"enter 40,50", "drop 40,50"}));
    EXPECT_EQ(target->droppedFile, path);
    EXPECT_FALSE(target->droppedOurOwn);
    // Text dropped by another program arrives as text.
    target->log.clear();
    EXPECT_TRUE(QvDeliverDroppedText(target->GetWindHnd(), at, "dropped words"));
    EXPECT_EQ(target->log, (std::vector<std::string>{"enter 40,50", "drop 40,50"}));
    EXPECT_EQ(target->dropped, "dropped words");
    // A view that refuses gets leave and no drop.
    target->log.clear();
    target->answer = kDragResultNone;
    // Delivery still returns true when the view refuses, so only the log tells a refusal from a
    // drop.
    EXPECT_TRUE(QvDeliverDroppedText(target->GetWindHnd(), at, "refused"));
    // ASSERT stops the test here if the count is wrong, since the next lines index both entries.
    ASSERT_EQ(target->log.size(), 2u);
    EXPECT_EQ(target->log[0], "enter 40,50");
    // Only the word is compared; the coordinates sent with leave are left open.
    EXPECT_EQ(target->log[1].substr(0, 5), "leave");
}

}  // namespace
