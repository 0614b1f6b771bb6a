// Fixed lists (row layout, scroll bar geometry, scrolling, range selection,
// the row cap), duplication lists (groups from the template, the form's
// commands, the caps applied before groups are appended), tab groups (strip
// layout and shrinking, choosing tabs by click, keys and program) and the
// group expander (moving along lines, adding and removing lines).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/handles.h"
#include "framework/forms/duplist.h"
#include "framework/forms/expander.h"
#include "framework/forms/fixedlist.h"
#include "framework/forms/form.h"
#include "framework/forms/tabgroup.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/lists_fixtures.h"
#include "tests/harness/form_harness.h"

using namespace listsfixtures;
using formfixtures::Bytes;
using formfixtures::ToHandle;
using qvharness::CHarnessForm;

namespace {

class ListsTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        savedEvent = gEvent;
    }
    void TearDown() override {
        gEvent = savedEvent;
        QvInputScriptEnd();
        qvharness::FormLog().clear();
        FrameworkTest::TearDown();
    }

    CHarnessForm* Open(const Bytes& tpl) {
        win = Window("L", RECT{50, 50, 520, 400});
        form = new CHarnessForm;
        RECT r{0, 0, 440, 320};
        TQHandle h = ToHandle(tpl);
        EXPECT_EQ(form->IByHandle(1001, kWFChildPane, &r, win, win, h, 500), 0);
        TQDispose(&h);
        win->Show();
        form->BecomeFocus();
        Drain();
        gEvent = tTQEvent{};
        return form;
    }

    CFixedList* List() { return static_cast<CFixedList*>(form->GetGroupPtr(kFixedListID)); }
    CDuplicationList* Dup() { return static_cast<CDuplicationList*>(form->GetGroupPtr(kDupListID)); }
    CMainTabGroup* Tabs() { return static_cast<CMainTabGroup*>(form->GetGroupPtr(kTabsID)); }
    int16_t FocusID() const { return form->GetFocus() != nullptr ? form->GetFocus()->GetID() : 0; }

    // A form-level key with modifiers.
    void Key(int16_t key, bool shift = false, bool ctrl = false) {
        gEvent.shift = shift;
        gEvent.control = ctrl;
        form->HandleKey(0, key);
        gEvent.shift = false;
        gEvent.control = false;
    }

    // Screen coordinates of a point of the form.
    POINT Screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(form->GetWindHnd(), &p);
        return p;
    }

    CWin* win = nullptr;
    CHarnessForm* form = nullptr;
    tTQEvent savedEvent{};
};

// ---------------------------------------------------------------------------
// Fixed lists

TEST_F(ListsTest, FixedListRowsFollowTheVisibleRowArithmetic) {
    // 70 high at a pitch of 14: five rows fit. Five rows do not scroll and are
    // as wide as the list; eight scroll (E = 3) and lose the bar's 11 pixels.
    struct Case {
        int rows;
        bool scrolls;
        int32_t lastFirst;
        int32_t rowWidth;
    };
    for (const Case c : {Case{5, false, 0, 140}, Case{8, true, 3, 129}, Case{0, false, 0, 0}}) {
        SCOPED_TRACE(c.rows);
        Open(ListsTemplate(c.rows));
        CFixedList* list = List();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->VisibleRows(), 5);
        EXPECT_EQ(list->Scrolls(), c.scrolls);
        EXPECT_EQ(list->LastFirst(), c.lastFirst);
        for (int i = 0; i < c.rows; ++i) {
            const RECT& b = list->GetNthChild(i)->GetBounds();
            const bool hidden = (list->GetNthChild(i)->GetAttrs() & kBoxHidden) != 0;
            EXPECT_EQ(hidden, i >= 5) << "row " << i;
            if (i < 5) {
                EXPECT_EQ(b.top, 14 * i);
                EXPECT_EQ(b.bottom - b.top, 14);
                EXPECT_EQ(b.right - b.left, c.rowWidth);
            }
            // Rows are known by their index, not by a field id.
            EXPECT_EQ(list->GetNthChild(i)->GetID(), 0);
        }
    }
}

TEST_F(ListsTest, ScrollBarGeometry) {
    // The bar is 11 wide, or a third of an area of 33 pixels or less; the
    // thumb sits below the up arrow at the minimum, above the down arrow at
    // the maximum, and in proportion between them.
    struct Case {
        RECT area;
        int32_t value;
        int32_t width;
        LONG thumbTop;
    };
    const Case cases[] = {
        {{0, 0, 100, 70}, 0, 11, 11},   {{0, 0, 100, 70}, 3, 11, 48},  {{0, 0, 100, 70}, 9, 11, 48},
        {{0, 0, 100, 70}, 1, 11, 23},   {{0, 0, 100, 30}, 0, 10, 10}, {{0, 0, 100, 33}, 2, 11, 11},
        {{0, 0, 100, 34}, 3, 11, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.area.bottom) + "/" + std::to_string(c.value));
        tListScrollRects r{};
        CalcRects(0, 3, c.value, &c.area, &r);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.up.right - r.up.left, c.width);
        EXPECT_EQ(r.up.bottom - r.up.top, c.width);
        EXPECT_EQ(r.up.right, c.area.right);
        EXPECT_EQ(r.up.top, c.area.top);
        EXPECT_EQ(r.down.bottom, c.area.bottom);
        EXPECT_EQ(r.down.bottom - r.down.top, c.width);
        EXPECT_EQ(r.thumb.top, c.thumbTop);
        EXPECT_EQ(r.thumb.bottom - r.thumb.top, c.width);
    }

    // Hits along the bar of a 70-high area at value 1 (thumb 23..34).
    const RECT area{0, 0, 100, 70};
    struct Hit {
        TQPoint p;
        tScrollPart part;
    };
    for (const Hit h : {Hit{{95, 5}, kScrollPartUp}, Hit{{95, 65}, kScrollPartDown}, Hit{{95, 15}, kScrollPartPageUp},
                        Hit{{95, 28}, kScrollPartThumb}, Hit{{95, 45}, kScrollPartPageDown},
                        Hit{{80, 28}, kScrollPartNone}, Hit{{95, 71}, kScrollPartNone}}) {
        EXPECT_EQ(HitTest(h.p, 0, 3, 1, &area), h.part) << h.p.x << "," << h.p.y;
    }
    // The thumb follows the point: its middle at the point.
    EXPECT_EQ(PointToThumb(TQPoint{95, 16}, 0, 3, &area), 0);
    EXPECT_EQ(PointToThumb(TQPoint{95, 53}, 0, 3, &area), 3);
    EXPECT_EQ(PointToThumb(TQPoint{95, 35}, 0, 3, &area), TQMulDiv(35 - 5 - 11, 3, 37));
    // A track no longer than the thumb answers the minimum.
    const RECT tiny{0, 0, 100, 9};
    EXPECT_EQ(PointToThumb(TQPoint{95, 15}, 0, 3, &tiny), 0);
}

TEST_F(ListsTest, ScrollStepsAndScrollingIntoView) {
    Open(ListsTemplate(12));
    CFixedList* list = List();
    ASSERT_EQ(list->LastFirst(), 7);
    EXPECT_EQ(list->ScrollStep(kScrollPartPageDown), 4);  // V - 1 rows
    EXPECT_EQ(list->ScrollStep(kScrollPartUp), 0);        // clamped at 0
    EXPECT_EQ(list->ScrollThisChildIntoView(9), 1);
    EXPECT_EQ(list->GetFirstVisible(), 5);
    EXPECT_EQ(list->GetNthChild(9)->GetBounds().top, 4 * 14);
    EXPECT_TRUE((list->GetNthChild(4)->GetAttrs() & kBoxHidden) != 0);
    EXPECT_EQ(list->ScrollThisChildIntoView(7), 0);  // already visible
    EXPECT_EQ(list->ScrollStep(kScrollPartPageDown), 7);
    EXPECT_EQ(list->ScrollThisChildIntoView(2), 1);
    EXPECT_EQ(list->GetFirstVisible(), 2);
    EXPECT_EQ(list->GetNthChild(2)->GetBounds().top, 0);
    EXPECT_EQ(list->ScrollThisChildIntoView(-1), 1);  // the last row
    EXPECT_EQ(list->GetFirstVisible(), 7);

    // With one visible row a page is one row.
    list->SetOffsets(0, 70);
    EXPECT_EQ(list->VisibleRows(), 1);
    list->ScrollTo(3);
    EXPECT_EQ(list->ScrollStep(kScrollPartPageDown), 4);
    EXPECT_EQ(list->ScrollStep(kScrollPartPageUp), 2);
}

TEST_F(ListsTest, HoldingTheDownArrowRepeatsAfterThirtyTicksThenEveryFour) {
    // Held for 40 ticks the arrow moves at once, after 30 ticks, after 34 and
    // after 38 ticks: four rows. Held for long it stops at E.
    struct Case {
        int rows;
        DWORD heldMs;
        int32_t first;
    };
    for (const Case c : {Case{30, 40 * 16, 4}, Case{30, 20 * 16, 1}, Case{8, 3000, 3}}) {
        SCOPED_TRACE(c.heldMs);
        Open(ListsTemplate(c.rows));
        CFixedList* list = List();
        const RECT& area = list->GetContentsRect();
        const TQPoint arrow{area.right - 5, area.bottom - 5};
        const POINT s = Screen(arrow.x, arrow.y);
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, s.x, s.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(c.heldMs, s.x, s.y, 0);
        for (int i = 0; i < 10 && !TQButton(); ++i) {
        }
        ASSERT_TRUE(TQButton());
        list->Click(arrow);
        QvInputScriptEnd();
        EXPECT_EQ(list->GetFirstVisible(), c.first);
    }
}

TEST_F(ListsTest, DraggingTheThumbScrollsTheRows) {
    Open(ListsTemplate(8));
    CFixedList* list = List();
    const RECT& area = list->GetContentsRect();
    const TQPoint thumb{area.right - 5, area.top + 15};
    const POINT s = Screen(thumb.x, thumb.y);
    const POINT end = Screen(thumb.x, area.bottom - 12);
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, s.x, s.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(10, end.x, end.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(20, end.x, end.y, 0);
    for (int i = 0; i < 10 && !TQButton(); ++i) {
    }
    list->Click(thumb);
    QvInputScriptEnd();
    EXPECT_EQ(list->GetFirstVisible(), 3);
    EXPECT_EQ(list->GetNthChild(7)->GetBounds().top, 4 * 14);
}

TEST_F(ListsTest, InsertingAndDeletingRowsKeepsTheLayout) {
    Open(ListsTemplate(4));
    CFixedList* list = List();
    // -1 appends; 20,000 is past the cap and nothing is inserted.
    CBox* row = form->InsertSubField(kFixedListID, -1, "Five", 4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(list->GetNthChild(4), row);
    EXPECT_FALSE(list->Scrolls());
    list->InsertChild(list->NewChild(), 20000, 1);
    EXPECT_EQ(list->GetNumChildren(), 5);
    list->InsertChild(list->NewChild(), kMaxListRows + 1, 1);
    EXPECT_EQ(list->GetNumChildren(), 5);

    // The sixth row starts the scrolling: every row is laid out narrower.
    ASSERT_NE(form->InsertSubField(kFixedListID, 0, "Zero", 4), nullptr);
    EXPECT_TRUE(list->Scrolls());
    EXPECT_EQ(list->GetNthChild(0)->GetBounds().right, 129);
    EXPECT_EQ(list->GetNthChild(1)->GetBounds().top, 14);
    EXPECT_TRUE((list->GetNthChild(5)->GetAttrs() & kBoxHidden) != 0);

    // Scrolled to the end, deleting pulls the first visible row back.
    list->ScrollTo(1);
    EXPECT_EQ(form->DelSubField(kFixedListID, 5), 0);
    EXPECT_EQ(list->GetFirstVisible(), 0);
    EXPECT_FALSE(list->Scrolls());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list->GetNthChild(i)->GetBounds().top, 14 * i);

    // SetListCount grows with new rows and shrinks from the end.
    list->SetListCount(9);
    EXPECT_EQ(list->GetNumChildren(), 9);
    list->ScrollTo(4);
    list->SetListCount(6);
    EXPECT_EQ(list->GetNumChildren(), 6);
    EXPECT_EQ(list->GetFirstVisible(), 1);
    list->SetListCount(kMaxListRows + 50);
    EXPECT_EQ(list->GetNumChildren(), kMaxListRows);
}

// Taking a row out, from the front, the middle or the end, or a list
// shrunk by its count, removes exactly those rows; the others keep their
// order, and a box that is not a child is left alone.
TEST_F(ListsTest, RowsTakenOutLeaveTheOthersInTheirOrder) {
    Open(ListsTemplate(10));
    CFixedList* list = List();
    list->SetListCount(10);
    ASSERT_EQ(list->GetNumChildren(), 10);
    std::vector<CBox*> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(list->GetNthChild(i));
    auto remaining = [&] {
        std::vector<CBox*> now;
        for (int i = 0; i < list->GetNumChildren(); ++i) now.push_back(list->GetNthChild(i));
        return now;
    };
    CBox* middle = rows[4];
    list->DetachChild(middle);
    EXPECT_EQ(middle->GetOwner(), nullptr);
    list->DeleteChild(rows[0]);
    list->DeleteChild(rows[9]);
    EXPECT_EQ(remaining(), (std::vector<CBox*>{rows[1], rows[2], rows[3], rows[5], rows[6], rows[7], rows[8]}));
    // The detached row is no child any more: taking it out again changes nothing.
    list->DetachChild(middle);
    list->DeleteChild(middle);
    EXPECT_EQ(list->GetNumChildren(), 7);
    middle->Dispose();
    list->SetListCount(4);
    EXPECT_EQ(remaining(), (std::vector<CBox*>{rows[1], rows[2], rows[3], rows[5]}));
}

TEST_F(ListsTest, ShiftClicksSelectARangeFromTheAnchor) {
    Open(ListsTemplate(10));
    CFixedList* list = List();
    list->SetOffsets(0, 7);  // all ten rows visible
    auto click = [&](int row, bool shift) {
        gEvent.shift = shift;
        form->Click(TQPoint{static_cast<int>(list->GetNthChild(row)->GetFullBounds().left + 3),
                            static_cast<int>(list->GetNthChild(row)->GetFullBounds().top + 3)});
        // The click selects the clicked row itself.
        list->GetNthChild(row)->SetSelect(1);
        gEvent.shift = false;
    };
    auto selected = [&]() {
        std::string s;
        for (int i = 0; i < 10; ++i) s += list->GetNthChild(i)->GetSelect() ? '1' : '0';
        return s;
    };
    click(3, false);
    EXPECT_EQ(selected(), "0001000000");
    click(7, true);
    EXPECT_EQ(selected(), "0001111100");
    click(5, true);
    EXPECT_EQ(selected(), "0001110000");

    // Select All and deselect all work on every row.
    EXPECT_EQ(list->DoCommand(23), 1);
    EXPECT_EQ(selected(), "1111111111");
    EXPECT_EQ(list->DoCommand(15), 1);
    EXPECT_EQ(selected(), "0000000000");
}

TEST_F(ListsTest, BackgroundTextIsTheListsText) {
    Open(ListsTemplate(0));
    CFixedList* list = List();
    EXPECT_EQ(list->SetText("No rows", 7), 7);
    char text[16] = {};
    EXPECT_EQ(list->GetText(text, sizeof text), 7);
    EXPECT_EQ(std::string(text, 7), "No rows");
    EXPECT_EQ(list->SetText("No rows", 7), 7);
    EXPECT_EQ(list->HowMuchText(), 7);
    // Rows of the list answer the list's id and their index.
    Open(ListsTemplate(3));
    int16_t id = 0, sub = 0;
    List()->GetFldIdAndSubFld(List()->GetNthChild(2), &id, &sub);
    EXPECT_EQ(id, kFixedListID);
    EXPECT_EQ(sub, 2);
}

// ---------------------------------------------------------------------------
// Duplication lists

TEST_F(ListsTest, TheAppendCommandAddsAGroupFromTheTemplate) {
    Open(ListsTemplate());
    CDuplicationList* dup = Dup();
    ASSERT_NE(dup, nullptr);
    ASSERT_EQ(dup->GetNumChildren(), 1);
    gCmdArg = kDupListID;
    EXPECT_EQ(form->DoCommand(111), 1);
    gCmdArg = 0;
    ASSERT_EQ(dup->GetNumChildren(), 2);
    CBox* a1 = form->GetBoxPtr(kDupFieldA, 1);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->GetOwner(), dup->GetNthChild(1));
    EXPECT_EQ(dup->GetNthChild(1)->GetBounds().top, kDupPitch);
    EXPECT_EQ(dup->GetNthChild(1)->GetAttrs() & (kBoxEditable | kBoxSelectable), kBoxEditable | kBoxSelectable);
    // A field of group 1 answers its own id and the group's index.
    int16_t id = 0, sub = 0;
    a1->GetOwner()->GetFldIdAndSubFld(a1, &id, &sub);
    EXPECT_EQ(id, kDupFieldA);
    EXPECT_EQ(sub, 1);
    EXPECT_EQ(form->GetBoxPtr(kDupFieldB, -1), static_cast<CGroup*>(dup->GetNthChild(1))->GetBoxPtr(kDupFieldB, 0, 1));
    form->SelectField(a1);
    int16_t focusId = 0, focusSub = 0;
    form->GetPosition(&focusId, &focusSub);
    EXPECT_EQ(focusId, kDupFieldA);
    EXPECT_EQ(focusSub, 1);
    EXPECT_EQ(dup->GetFocusedGroup(), dup->GetNthChild(1));

    // The form finds a field that lives in the groups and inserts a whole group.
    EXPECT_EQ(form->FindInsideExpander(kDupFieldB), dup);
    EXPECT_EQ(form->FindInsideExpander(kTabField0), nullptr);
    CBox* b0 = form->InsertSubField(kDupFieldB, 0, "x", 1);
    ASSERT_NE(b0, nullptr);
    EXPECT_EQ(b0->GetID(), kDupFieldB);
    EXPECT_EQ(dup->GetNumChildren(), 3);
    EXPECT_EQ(b0->GetOwner(), dup->GetNthChild(0));
}

TEST_F(ListsTest, InsertingPastTheEndAppendsGroupsFirst) {
    Open(ListsTemplate());
    CDuplicationList* dup = Dup();
    ASSERT_EQ(dup->Duplicate(3), 1);
    EXPECT_EQ(dup->GetNumChildren(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NE(form->GetBoxPtr(kDupFieldA, static_cast<int16_t>(i)), nullptr);
    EXPECT_EQ(form->AddExpandingGroup(kDupListID, -1), 4);
    EXPECT_EQ(form->AddExpandingGroup(kFixedListID, -1), -1);  // no duplication list
}

TEST_F(ListsTest, TheCapsHoldBeforeGroupsAreAppended) {
    Open(ListsTemplate());
    CDuplicationList* dup = Dup();
    // A far index builds nothing at all rather than thousands of groups.
    EXPECT_EQ(dup->Duplicate(kMaxListRows + 1), 0);
    EXPECT_EQ(dup->GetNumChildren(), 1);
    EXPECT_EQ(form->InsertSubField(kDupFieldA, 5000, static_cast<CBox*>(nullptr)), nullptr);
    EXPECT_EQ(dup->GetNumChildren(), 1);
    EXPECT_EQ(form->AddExpandingGroup(kDupListID, 60000), -1);
    EXPECT_EQ(dup->GetNumChildren(), 1);
    // Within the caps the groups are made.
    EXPECT_NE(form->InsertSubField(kDupFieldA, 40, static_cast<CBox*>(nullptr)), nullptr);
    EXPECT_EQ(dup->GetNumChildren(), 41);
}

TEST_F(ListsTest, RemovingGroupsKeepsTheLastAndMovesTheFocusedGroup) {
    Open(ListsTemplate());
    CDuplicationList* dup = Dup();
    EXPECT_EQ(dup->DeleteGroup(0, nullptr, nullptr), -1);  // the only group stays
    ASSERT_EQ(dup->Duplicate(-1), 1);
    EXPECT_EQ(dup->DeleteGroup(-1, nullptr, nullptr), -1);  // none focused
    EXPECT_EQ(dup->DeleteGroup(5, nullptr, nullptr), -1);
    form->SelectField(form->GetBoxPtr(kDupFieldA, 1));
    ASSERT_EQ(dup->GetFocusedGroup(), dup->GetNthChild(1));
    struct Seen {
        std::vector<int> ids;
    } seen;
    auto record = [](CBox*, int16_t fieldId, int32_t group, void* data) -> int32_t {
        static_cast<Seen*>(data)->ids.push_back(fieldId * 10 + group);
        return 0;
    };
    EXPECT_EQ(dup->DeleteGroup(-1, record, &seen), 1);
    EXPECT_EQ(seen.ids, (std::vector<int>{kDupFieldA * 10 + 1, kDupFieldB * 10 + 1}));
    EXPECT_EQ(dup->GetNumChildren(), 1);
    EXPECT_EQ(dup->GetFocusedGroup(), dup->GetNthChild(0));
    EXPECT_TRUE(dup->GetNthChild(0)->GetSelect());

    // The remove command goes through the form; a field of a group stands for it.
    ASSERT_EQ(dup->Duplicate(-1), 1);
    gCmdArg = kDupListID;
    EXPECT_EQ(form->DoCommand(112), 1);
    gCmdArg = 0;
    EXPECT_EQ(dup->GetNumChildren(), 1);
    ASSERT_EQ(dup->Duplicate(-1), 1);
    EXPECT_EQ(form->DelSubField(kDupFieldB, 1), 0);
    EXPECT_EQ(dup->GetNumChildren(), 1);
}

TEST_F(ListsTest, TabMovesFromGroupToGroup) {
    Open(ListsTemplate());
    CDuplicationList* dup = Dup();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(dup->Duplicate(-1), 1);
    ASSERT_EQ(dup->VisibleRows(), 3);
    int wrapped = 0;
    // From the last field of group 0 to the first field of group 1.
    CBox* b0 = form->GetBoxPtr(kDupFieldB, 0);
    EXPECT_EQ(form->TabNextField(b0, 0, &wrapped, 9), form->GetBoxPtr(kDupFieldA, 1));
    // From group 2 to group 3, which is scrolled into view.
    CBox* b2 = form->GetBoxPtr(kDupFieldB, 2);
    EXPECT_EQ(form->TabNextField(b2, 0, &wrapped, 9), form->GetBoxPtr(kDupFieldA, 3));
    EXPECT_EQ(dup->GetFirstVisible(), 1);
    // Backwards from the first field of group 1 to the last of group 0.
    EXPECT_EQ(form->TabNextField(form->GetBoxPtr(kDupFieldA, 1), 1, &wrapped, 9), b0);
    // From the last group the search leaves the list.
    CBox* last = form->GetBoxPtr(kDupFieldB, 4);
    CBox* out = form->TabNextField(last, 0, &wrapped, 9);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out->GetOwner()->ClassID(), CDuplicationGroup::kClassID);
}

TEST_F(ListsTest, AGroupTemplateThatDoesNotLoadMakesNoGroup) {
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).Begin();
    s.Class(94).Int16(1, 7).Rect(2, 10, 10, 100, 200).Int16(8, 20).Raw(93, 9, Bytes{1, 2, 3, 4, 5});
    s.End();
    Open(s.Finish());
    auto* dup = static_cast<CDuplicationList*>(form->GetGroupPtr(7));
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->Duplicate(-1), 0);
    EXPECT_EQ(form->AddExpandingGroup(7, -1), -1);
    gCmdArg = 7;
    EXPECT_EQ(form->DoCommand(111), 1);  // handled whatever the list answers
    gCmdArg = 0;
    EXPECT_EQ(dup->GetNumChildren(), 0);
}

// ---------------------------------------------------------------------------
// Tab groups

TEST_F(ListsTest, TabsAreLaidOutFromTheLeftAndShrunkToFit) {
    struct Case {
        int width;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {300, {"One", "Two", "Three"}},
        {200, {"A rather long first title", "A second long title", "And a third one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Open(TabsTemplate(c.titles, c.width));
        CMainTabGroup* tabs = Tabs();
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->GetNumChildren(), 3);
        const RECT& abs = tabs->GetFullBounds();
        // The label widths as the group's font measures them, plus 12, less 3
        // for the missing icon.
        form->Prepare();
        tabs->SetFont();
        std::vector<int> natural;
        for (const std::string& t : c.titles)
            natural.push_back(TQTextWidth(t.c_str(), static_cast<long>(t.size())) + 12 - 3);
        TQFontInfo info{};
        TQGetFontInfo(&info);
        form->UnPrepare();
        EXPECT_EQ(tabs->GetStripHeight(), info.ascent + info.descent + 4);
        int total = 2;
        for (int w : natural) total += w + 1;
        const bool shrink = abs.left + total - 1 > abs.right;
        int64_t p = 100;
        if (shrink) p = (int64_t{abs.right - abs.left} * 100) / (total - 3);
        LONG left = abs.left + 2;
        for (int i = 0; i < 3; ++i) {
            const RECT r = tabs->GetTabRect(i);
            EXPECT_EQ(r.left, left) << i;
            const int expected = shrink ? static_cast<int>(natural[static_cast<size_t>(i)] * (p - 1) / 100)
                                        : natural[static_cast<size_t>(i)];
            EXPECT_EQ(r.right - r.left, expected) << i;
            EXPECT_EQ(r.top, abs.top + 2);
            EXPECT_EQ(r.bottom, abs.top + tabs->GetStripHeight() + 3);
            left = r.right + 1;
        }
        EXPECT_LE(tabs->GetTabRect(2).right, abs.right);
        EXPECT_EQ(shrink, c.width == 200);
        // The first layout shows tab 0 and hides the others.
        EXPECT_EQ(tabs->GetSelectedTabNum(), 0);
        EXPECT_FALSE(tabs->GetTab(0)->GetAttrs() & kBoxHidden);
        EXPECT_TRUE(tabs->GetTab(1)->GetAttrs() & kBoxHidden);
        // Pages start below the strip.
        EXPECT_EQ(tabs->GetTab(0)->GetBounds().top, tabs->GetStripHeight() + 3);
    }
}

TEST_F(ListsTest, CtrlTabChangesTheTab) {
    Open(ListsTemplate());
    CMainTabGroup* tabs = Tabs();
    form->SelectField(form->GetBoxPtr(kTabField0));
    ASSERT_EQ(FocusID(), kTabField0);
    Key(9, false, true);
    EXPECT_EQ(tabs->GetSelectedTabNum(), 1);
    EXPECT_EQ(FocusID(), kTabField1);
    EXPECT_TRUE(tabs->GetTab(0)->GetAttrs() & kBoxHidden);
    EXPECT_FALSE(tabs->GetTab(1)->GetAttrs() & kBoxHidden);
    Key(9, false, true);
    Key(9, false, true);
    EXPECT_EQ(tabs->GetSelectedTabNum(), 0);  // wrapped
    Key(9, true, true);
    EXPECT_EQ(tabs->GetSelectedTabNum(), 2);
    EXPECT_EQ(FocusID(), kTabField2);
    int32_t value = -1;
    EXPECT_EQ(form->GetLong(tabs, &value), 1);
    EXPECT_EQ(value, 2);
    // A disabled tab is stepped over.
    tabs->DisableTab(0, 1);
    Key(9, false, true);
    EXPECT_EQ(tabs->GetSelectedTabNum(), 1);

    // With one tab, Ctrl+Tab is the form's.
    Open(TabsTemplate({"Only"}, 200));
    form->SelectField(form->GetBoxPtr(2000));
    EXPECT_EQ(Tabs()->DoKeyDownExtra(0, 9), 0);
}

TEST_F(ListsTest, ChoosingDisablingAndDeletingTabs) {
    Open(ListsTemplate());
    CMainTabGroup* tabs = Tabs();
    form->SelectField(form->GetBoxPtr(kTabField0));
    // A click on a disabled tab changes nothing and keeps the focus.
    tabs->DisableTab(1, 1);
    const RECT second = tabs->GetTabRect(1);
    form->Click(TQPoint{static_cast<int>(second.left + 4), static_cast<int>(second.top + 4)});
    EXPECT_EQ(tabs->GetSelectedTabNum(), 0);
    EXPECT_EQ(FocusID(), kTabField0);
    tabs->EnableTab(1, 1);
    form->Click(TQPoint{static_cast<int>(second.left + 4), static_cast<int>(second.top + 4)});
    EXPECT_EQ(tabs->GetSelectedTabNum(), 1);
    EXPECT_EQ(FocusID(), kTabField1);

    // Disabling the selected last tab of three chooses the first.
    EXPECT_EQ(tabs->SetLong(2), 1);
    tabs->DisableTab(2, 1);
    EXPECT_EQ(tabs->GetSelectedTabNum(), 0);
    EXPECT_TRUE(tabs->GetTab(2)->IsProtected());
    form->EnableTabGroup(kTabsID, 2, 1);
    EXPECT_FALSE(tabs->GetTab(2)->IsProtected());

    // Selecting a field on a hidden tab brings its tab to the front.
    form->SelectField(form->GetBoxPtr(kTabField2));
    EXPECT_EQ(tabs->GetSelectedTabNum(), 2);
    EXPECT_EQ(FocusID(), kTabField2);

    // A tab left out of the strip cannot be chosen.
    const int32_t hide[] = {1, -1};
    form->ShowHideIndividualTabs(0, kTabsID, hide);
    EXPECT_EQ(tabs->SetSelectedTabNum(1, 1), tabs->GetTab(2));
    EXPECT_EQ(tabs->GetSelectedTabNum(), 2);

    // A new tab is labelled with its number; the last tab is never deleted.
    CSingleTabGroup* added = tabs->AddNewTab(1);
    ASSERT_NE(added, nullptr);
    char title[32] = {};
    EXPECT_EQ(std::string(title, static_cast<size_t>(added->GetText(title, sizeof title))), "Tab 4");
    tabs->DeleteCurrentTab();
    tabs->DeleteCurrentTab();
    tabs->DeleteCurrentTab();
    tabs->DeleteCurrentTab();
    EXPECT_EQ(tabs->GetNumChildren(), 1);
    EXPECT_EQ(tabs->GetSelectedTabNum(), 0);
    EXPECT_FALSE(tabs->GetTab(0)->GetAttrs() & kBoxHidden);
}

TEST_F(ListsTest, TabPropertiesGoToTheCurrentTab) {
    Open(ListsTemplate());
    CMainTabGroup* tabs = Tabs();
    const int32_t colour = 0x11223300;
    EXPECT_EQ(tabs->SetProperty(kBoxPropBackClr, &colour, 4, kPropInt32), 0);
    EXPECT_EQ(static_cast<int32_t>(tabs->GetTab(0)->GetBackColour()), colour);
    const int32_t attrs = static_cast<int32_t>(tabs->GetTab(0)->GetAttrs() | kBoxOwnColours);
    EXPECT_EQ(tabs->SetProperty(kBoxPropAttrs, &attrs, 4, kPropInt32), 0);
    EXPECT_TRUE(tabs->GetTab(0)->GetAttrs() & kBoxOwnColours);
    EXPECT_TRUE(tabs->GetTab(0)->GetAttrs() & kBoxTransparent);
    EXPECT_FALSE(tabs->GetAttrs() & kBoxOwnColours);
}

// ---------------------------------------------------------------------------
// The group expander

TEST_F(ListsTest, TheExpanderMovesAlongItsLines) {
    Open(ExpanderTemplate(3, 2));
    auto* expander = static_cast<CGroupExpander*>(form->GetGroupPtr(3000));
    ASSERT_NE(expander, nullptr);
    auto cell = [&](int col, int row) { return form->GetBoxPtr(static_cast<int16_t>(3001 + col), static_cast<int16_t>(row)); };
    int wrapped = 0;
    EXPECT_EQ(form->TabNextField(cell(0, 0), 0, &wrapped, 9), cell(1, 0));
    EXPECT_EQ(form->TabNextField(cell(2, 0), 0, &wrapped, 9), cell(0, 1));
    EXPECT_EQ(form->TabNextField(cell(0, 1), 1, &wrapped, 9), cell(2, 0));
    EXPECT_EQ(form->TabNextField(cell(1, 1), 1, &wrapped, 9), cell(0, 1));
    // Shift+Tab from the first cell leaves the table by the tab positions.
    CBox* before = form->TabNextField(cell(0, 0), 1, &wrapped, 9);
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before->GetOwner()->GetOwner(), expander);

    // A line added after row 0 gives every column a row; removing a line
    // keeps a column's single row.
    const LONG bottom = expander->GetBounds().bottom;
    EXPECT_EQ(expander->AddRow(cell(1, 0)), 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<CGroup*>(form->GetGroupPtr(static_cast<int16_t>(3001 + c)))->GetNumChildren(), 3);
    EXPECT_EQ(expander->GetBounds().bottom, bottom + 20);
    expander->RemoveRow(cell(0, 2));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<CGroup*>(form->GetGroupPtr(static_cast<int16_t>(3001 + c)))->GetNumChildren(), 2);
    EXPECT_EQ(form->GetFocus(), cell(0, 1));

    Open(ExpanderTemplate(2, 1));
    expander = static_cast<CGroupExpander*>(form->GetGroupPtr(3000));
    expander->RemoveRow(cell(0, 0));
    EXPECT_EQ(static_cast<CGroup*>(form->GetGroupPtr(3001))->GetNumChildren(), 1);

    // A column added later does not widen the expander.
    const RECT width = expander->GetBounds();
    auto* column = new CBoxArray;
    RECT wide{0, 0, 900, 20};
    column->IBox(kBoxEditable, 3009, &wide);
    expander->InsertChild(column, -1, 1);
    EXPECT_EQ(expander->GetBounds().right, width.right);
}

}  // namespace
