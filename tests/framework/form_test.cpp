// The form pane: value access on missing boxes, the row cap, rows that push
// their neighbours, tab positions of new boxes, focus by Tab, Shift+Tab and
// arrows, Return and the default button, clicks routed to boxes, the action
// hook and deleting the focus box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/timezones.h"
#include "framework/forms/form.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/harness/form_harness.h"
#include "platform/surface.h"
#include "platform/window_display.h"

using namespace formfixtures;
using qvharness::CHarnessForm;
using qvharness::FormLog;

namespace {

constexpr int32_t kMissing = static_cast<int32_t>(0x80000000u);

// A box that keeps a long value.
class CValueBox : public CBox {
public:
    int GetLong(int32_t* value) override {
        if (!has) return 0;
        *value = stored;
        return 1;
    }
    int SetLong(int32_t value) override {
        stored = value;
        has = true;
        return 1;
    }
    int32_t stored = 0;
    bool has = false;
};

class FormTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        savedEvent = gEvent;
    }
    void TearDown() override {
        gEvent = savedEvent;
        FormLog().clear();
        FrameworkTest::TearDown();
    }

    CHarnessForm* Open(const Bytes& tpl) {
        win = Window("F", RECT{50, 50, 500, 400});
        form = new CHarnessForm;
        RECT r{0, 0, 420, 320};
        TQHandle h = ToHandle(tpl);
        EXPECT_EQ(form->IByHandle(1001, kWFChildPane, &r, win, win, h, 300), 0);
        TQDispose(&h);
        win->Show();
        form->BecomeFocus();
        Drain();
        FormLog().clear();
        gEvent = tTQEvent{};
        return form;
    }

    int16_t FocusID() const { return form->GetFocus() != nullptr ? form->GetFocus()->GetID() : 0; }
    // A key on the form, then the commands it posted, as the idle pass runs them.
    void Key(int16_t key, bool shift = false) {
        gEvent.shift = shift;
        form->HandleKey(0, key);
        gEvent.shift = false;
        RunPostedCommands();
    }
    bool Logged(const std::string& line) const {
        return std::find(FormLog().begin(), FormLog().end(), line) != FormLog().end();
    }

    CWin* win = nullptr;
    CHarnessForm* form = nullptr;
    tTQEvent savedEvent{};
};

TEST_F(FormTest, ValueAccessOnAMissingBoxAnswersTheMissingMark) {
    Open(FocusTemplate());
    EXPECT_EQ(form->GetLong(int16_t{9999}), kMissing);
    int32_t value = 7;
    EXPECT_EQ(form->GetLong(nullptr, &value), 0);
    EXPECT_EQ(value, kMissing);
    // A box that gives no value answers the same mark, never 0.
    EXPECT_EQ(form->GetLong(int16_t{1001}), kMissing);
    EXPECT_EQ(form->SetLong(int16_t{9999}, 5), 0);
    EXPECT_EQ(form->SetText(static_cast<CBox*>(nullptr), "x", 1), 0);
    int32_t length = 10;
    char buffer[10];
    EXPECT_EQ(form->GetText(nullptr, buffer, &length), 0);
    EXPECT_EQ(length, 0);

    auto* box = new CValueBox;
    RECT r{10, 70, 60, 80};
    box->IBox(0, 1020, &r);
    form->GetPaneBox()->InsertChild(box, -1, 1);
    EXPECT_EQ(form->GetLong(int16_t{1020}), kMissing);
    EXPECT_EQ(form->SetLong(int16_t{1020}, 0), 1);
    EXPECT_EQ(form->GetLong(int16_t{1020}), 0);
}

TEST_F(FormTest, FindsRowsBySubIndex) {
    Open(RowsTemplate(3));
    CGroup* rows = form->GetGroupPtr(2);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(form->GetBoxPtr(2, static_cast<int16_t>(0x8000)), rows);
    EXPECT_EQ(form->GetBoxPtr(2, 0), rows->GetNthChild(0));
    EXPECT_EQ(form->GetBoxPtr(2, 1), rows->GetNthChild(1));
    EXPECT_EQ(form->GetBoxPtr(2, -1), rows->GetNthChild(2));
    EXPECT_EQ(form->GetBoxPtr(2, 3), nullptr);
    EXPECT_EQ(rows->GetNthChild(-1), nullptr);
}

TEST_F(FormTest, RowsStopAtTheCap) {
    // A template of more rows than a form may hold keeps the first 2,001.
    Open(RowsTemplate(2100));
    EXPECT_EQ(form->GetGroupPtr(2)->GetNumChildren(), 2001);

    Open(RowsTemplate(2000));
    CGroup* rows = form->GetGroupPtr(2);
    ASSERT_EQ(rows->GetNumChildren(), 2000);
    EXPECT_NE(form->InsertSubField(2, -1, static_cast<CBox*>(nullptr)), nullptr);
    EXPECT_EQ(rows->GetNumChildren(), 2001);
    // More than 2,000 rows: nothing more is added.
    EXPECT_EQ(form->InsertSubField(2, -1, static_cast<CBox*>(nullptr)), nullptr);
    EXPECT_EQ(form->InsertSubField(2, 0, int32_t{4}), nullptr);
    EXPECT_EQ(rows->GetNumChildren(), 2001);

    // Row 2001 of a short array is refused and the array stays as it was.
    Open(RowsTemplate(5));
    rows = form->GetGroupPtr(2);
    const RECT before = rows->GetBounds();
    EXPECT_EQ(form->InsertSubField(2, 2001, static_cast<CBox*>(nullptr)), nullptr);
    EXPECT_EQ(rows->GetNumChildren(), 5);
    EXPECT_EQ(rows->GetBounds().bottom, before.bottom);
    EXPECT_EQ(form->InsertSubField(9999, 0, static_cast<CBox*>(nullptr)), nullptr);
}

TEST_F(FormTest, AnAddedRowPushesTheBoxesBelowUnlessTheArrayMayNot) {
    struct Case {
        uint32_t extraAttrs;
        int footerMoves;
    };
    for (const Case c : {Case{0, 20}, Case{kBoxDoesNotPush, 0}}) {
        SCOPED_TRACE(c.extraAttrs);
        Open(RowsTemplate(3));
        CGroup* rows = form->GetGroupPtr(2);
        rows->SetAttrs(rows->GetAttrs() | c.extraAttrs);
        CBox* footer = form->GetBoxPtr(3);
        CBox* heading = form->GetBoxPtr(1);
        const LONG footerTop = footer->GetBounds().top;
        const LONG rowsBottom = rows->GetBounds().bottom;
        CBox* row = form->InsertSubField(2, 1, static_cast<CBox*>(nullptr));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(rows->GetNthChild(1), row);
        EXPECT_EQ(row->GetBounds().top, 20);
        EXPECT_EQ(rows->GetNthChild(3)->GetBounds().top, 60);
        EXPECT_EQ(rows->GetBounds().bottom, rowsBottom + 20);
        EXPECT_EQ(footer->GetBounds().top, footerTop + c.footerMoves);
        EXPECT_EQ(heading->GetBounds().top, 0);
        // The root reaches down to the lowest box.
        EXPECT_EQ(form->GetPaneBox()->GetBounds().bottom,
                  std::max(footer->GetBounds().bottom, rows->GetBounds().bottom));

        // Deleting the row takes the space back.
        EXPECT_EQ(form->DelSubField(2, 1), 0);
        EXPECT_EQ(rows->GetNumChildren(), 3);
        EXPECT_EQ(rows->GetBounds().bottom, rowsBottom);
        EXPECT_EQ(footer->GetBounds().top, footerTop);
    }
}

// A form whose group 50 (as high as `height`) holds boxes 1 and 2 side by
// side in one row at the top, numbered 1 and 2.
Bytes TwoBoxesInGroup50(int height) {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, height, 300).Begin();
    s.Class(11).Int16(1, 50).Rect(2, 0, 0, height, 300).Begin();
    s.Class(10).Int16(1, 1).Rect(2, 10, 10, 20, 60).Int32(3, 0x800);
    s.Class(10).Int16(1, 2).Rect(2, 10, 200, 20, 260).Int32(3, 0x800);
    s.End().End();
    return s.Finish();
}

TEST_F(FormTest, TabPositionOfANewBoxFollowsItsRow) {
    // Tops within four pixels are one row (ordered by left edge); five apart
    // start a new row.
    struct Case {
        int top;
        int16_t newPosition;
        int16_t rightPosition;
    };
    for (const Case c : {Case{14, 2, 3}, Case{6, 2, 3}, Case{15, 3, 2}, Case{5, 1, 3}}) {
        SCOPED_TRACE(c.top);
        Open(TwoBoxesInGroup50(100));
        ASSERT_EQ(form->GetBoxPtr(1)->GetTabPos(), 1);
        ASSERT_EQ(form->GetBoxPtr(2)->GetTabPos(), 2);
        auto* box = new CBox;
        RECT r{100, c.top, 150, c.top + 10};
        box->IBox(0x800, 3, &r);
        ASSERT_EQ(form->InsertSubField(50, -1, box), box);
        EXPECT_EQ(box->GetTabPos(), c.newPosition);
        EXPECT_EQ(form->GetBoxPtr(2)->GetTabPos(), c.rightPosition);
    }
}

// Boxes added one at a time, out of place order, each take their place in
// the tab order: rows from the top (tops within four pixels are one row), left
// to right in a row, two boxes in one place in the order they came; Tab walks
// them so and wraps once.
TEST_F(FormTest, BoxesAddedOneAtATimeTabInPlaceOrder) {
    Open(TwoBoxesInGroup50(300));
    struct Added {
        int16_t id;
        int top, left;
    };
    // Added in this order; the tab order is 1, 13, 2, 40, 41, 42, 70, 100.
    const Added added[] = {{100, 100, 10}, {40, 40, 10}, {70, 70, 10}, {42, 40, 200},
                           {13, 13, 100}, {41, 40, 100}, {43, 40, 200}};
    for (const Added& a : added) {
        auto* box = new CBox;
        RECT r{a.left, a.top, a.left + 40, a.top + 10};
        box->IBox(0x800, a.id, &r);
        ASSERT_EQ(form->InsertSubField(50, -1, box), box) << a.id;
    }
    const std::vector<int16_t> order = {1, 13, 2, 40, 41, 42, 43, 70, 100};
    CBox* at = form->GetBoxPtr(1);
    ASSERT_NE(at, nullptr);
    int wrapped = 0;
    for (size_t i = 1; i <= order.size(); ++i) {
        at = form->TabNextField(at, 0, &wrapped, 9);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->GetID(), order[i % order.size()]) << "step " << i;
        EXPECT_EQ(wrapped, i == order.size() ? 1 : 0) << "step " << i;
    }
    // Every stop has a position of its own.
    std::vector<int16_t> positions;
    for (int16_t id : order) positions.push_back(form->GetBoxPtr(id)->GetTabPos());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end());
}

TEST_F(FormTest, TabAndShiftTabWalkTheTabOrderAndWrap) {
    Open(FocusTemplate());
    const std::vector<std::pair<bool, int16_t>> steps = {
        {false, 1001}, {false, 1002}, {false, 1003}, {true, 1002}, {true, 1001}, {true, 1010}, {false, 1001}};
    for (const auto& [shift, want] : steps) {
        Key(9, shift);
        EXPECT_EQ(FocusID(), want) << (shift ? "Shift+Tab" : "Tab");
    }
    int wrapped = 0;
    EXPECT_EQ(form->TabNextField(form->GetBoxPtr(1001), 1, &wrapped, 9), form->GetBoxPtr(1010));
    EXPECT_EQ(wrapped, 1);
    EXPECT_EQ(form->TabNextField(form->GetBoxPtr(1001), 0, &wrapped, 9), form->GetBoxPtr(1002));
    EXPECT_EQ(wrapped, 0);

    // Ctrl+Tab does nothing; hidden and protected boxes are no tab stops.
    gEvent.control = true;
    form->HandleKey(0, 9);
    gEvent.control = false;
    EXPECT_EQ(FocusID(), 1001);
    form->ShowHideField(1002, 0);
    form->DisableField(1003);
    Key(9);
    EXPECT_EQ(FocusID(), 1004);
}

TEST_F(FormTest, ArrowKeysGoToTheNearestBoxInTheirDirection) {
    Open(FocusTemplate());
    form->SelectField(1001);
    Key(40);  // Down: 1003 straight below beats 1004 below and to the right
    EXPECT_EQ(FocusID(), 1003);
    Key(38);
    EXPECT_EQ(FocusID(), 1001);
    Key(39);  // Right: the box opens no editor, so the key moves the focus
    EXPECT_EQ(FocusID(), 1002);
    Key(37);
    EXPECT_EQ(FocusID(), 1001);
}

TEST_F(FormTest, ReturnPressesTheDefaultButtonElseMovesLikeTab) {
    Open(FocusTemplate());
    EXPECT_EQ(form->GetDefaultButtonID(), 1010);
    form->SelectField(1001);
    FormLog().clear();
    fwtest::Lines().clear();
    Key(13);
    EXPECT_EQ(fwtest::LinesWith("app DoCommand 100"), std::vector<std::string>{"app DoCommand 100 arg 1010"});
    EXPECT_EQ(FocusID(), 1001);

    // Focus on a button makes it the current default; leaving it gives the
    // form's default back.
    form->SelectField(1010);
    EXPECT_EQ(form->GetDefaultButtonID(), 1010);
    form->SelectField(1002);
    EXPECT_EQ(form->GetDefaultButtonID(), 1010);

    form->ShowHideField(1010, 0);
    FormLog().clear();
    fwtest::Lines().clear();
    Key(13);
    EXPECT_TRUE(fwtest::LinesWith("app DoCommand 100").empty());
    EXPECT_EQ(FocusID(), 1003);
    Key(13, true);
    EXPECT_EQ(FocusID(), 1002);
}

TEST_F(FormTest, TheActionHookSeesKeysBeforeTheFocusMoves) {
    Open(FocusTemplate());
    Key(9);
    form->HandleKey('a', 0);
    const std::vector<std::string> want = {"action 7 box none", "action 0 box 1001", "action 7 box 1001"};
    EXPECT_EQ(FormLog(), want);
}

TEST_F(FormTest, ClicksGoToTheBoxUnderThePoint) {
    Open(FocusTemplate());
    gEvent.when = 1000;
    gMouseUpTime = 0;
    form->Click(TQPoint{150, 50});  // the selectable rectangle 1004
    EXPECT_EQ(FocusID(), 1004);
    EXPECT_NE(form->GetBoxPtr(1004)->GetAttrs() & kBoxSelected, 0u);
    EXPECT_EQ(FormLog(), (std::vector<std::string>{"action 5 box 1004", "action 1 box 1004"}));

    // A second click on the same box within the double-click time is a double click.
    FormLog().clear();
    gMouseUpTime = 1001;
    gEvent.when = 1002;
    form->Click(TQPoint{150, 50});
    EXPECT_TRUE(Logged("action 6 box 1004"));

    // A second click on another box within the time is a single click.
    FormLog().clear();
    gEvent.when = 1003;
    form->Click(TQPoint{20, 20});
    EXPECT_EQ(FocusID(), 1001);
    EXPECT_TRUE(Logged("action 5 box 1001"));
    EXPECT_TRUE(Logged("action 1 box 1001"));
    EXPECT_EQ(form->GetBoxPtr(1004)->GetAttrs() & kBoxSelected, 0u);  // deselected by the click elsewhere

    // The form's empty area, and a protected box, are no boxes.
    FormLog().clear();
    gEvent.when = 2000;
    form->Click(TQPoint{300, 200});
    EXPECT_EQ(FormLog(), (std::vector<std::string>{"action 10 box none"}));
    form->DisableField(1002);
    FormLog().clear();
    gEvent.when = 3000;
    form->Click(TQPoint{150, 20});
    EXPECT_EQ(FocusID(), 1001);
    EXPECT_EQ(FormLog(), (std::vector<std::string>{"action 10 box none"}));
}

TEST_F(FormTest, DeletingTheFocusMovesItToTheNextTabStop) {
    Open(FocusTemplate());
    form->SelectField(1001);
    EXPECT_EQ(form->DelSubField(1001, 0), 0);
    EXPECT_EQ(FocusID(), 1002);
    EXPECT_EQ(form->DelSubField(1001, 0), -1);
    EXPECT_EQ(form->GetBoxPtr(1001), nullptr);

    PropStream s;
    s.Class(13).Rect(2, 0, 0, 50, 50).Begin().Class(10).Int16(1, 7).Rect(2, 5, 5, 20, 40).Int32(3, 0x800).End();
    Open(s.Finish());
    form->SelectField(7);
    ASSERT_EQ(FocusID(), 7);
    EXPECT_EQ(form->DelSubField(7, 0), 0);
    EXPECT_EQ(form->GetFocus(), nullptr);
}

TEST_F(FormTest, SelectFirstEditablePrefersAnEmptyEditableBox) {
    Open(FocusTemplate());
    EXPECT_EQ(form->SelectFirstEditable(0, nullptr), 1);
    EXPECT_EQ(FocusID(), 1001);
    form->DisableField(1001);
    form->ShowHideField(1002, 0);
    EXPECT_EQ(form->SelectFirstEditable(0, nullptr), 1);
    EXPECT_EQ(FocusID(), 1003);
    // With no editable box left the default button is chosen.
    form->DisableField(1003);
    form->DisableField(1004);
    form->ChangeFocus(nullptr, kActionFocusByProgram);
    EXPECT_EQ(form->SelectFirstEditable(0, nullptr), 1);
    EXPECT_EQ(FocusID(), 1010);
}

TEST_F(FormTest, ALoadedFormDrawsItsBoxesWhereTheyAre) {
    Open(ColourChooserTemplate());
    const RECT& root = form->GetPaneBox()->GetFullBounds();
    EXPECT_EQ(root.right, 110);
    EXPECT_EQ(root.bottom, 85);
    const RECT& swatch = form->GetBoxPtr(1002)->GetFullBounds();
    EXPECT_EQ(swatch.left, 44);
    EXPECT_EQ(swatch.top, 4);
    form->Inval();
    win->Update();
    Drain();
    // The pixel at the middle of each swatch in the window's surface.
    auto pixel = [this](int x, int y) {
        POINT p{x, y};
        ClientToScreen(form->GetWindHnd(), &p);
        RECT wr{};
        GetWindowRect(win->GetWindHnd(), &wr);
        QvSurface* surface = QvWindowSurface(win->GetWindHnd());
        const uint32_t* px = QvSurfacePixels(surface);
        return px[static_cast<size_t>(p.y - wr.top) * (QvSurfaceStride(surface) / 4) + (p.x - wr.left)] & 0xFFFFFF;
    };
    for (int n : {0, 2, 4, 15}) {
        const RECT& b = form->GetBoxPtr(static_cast<int16_t>(1000 + n))->GetFullBounds();
        EXPECT_EQ(pixel((b.left + b.right) / 2, (b.top + b.bottom) / 2), SwatchColour(n) >> 8) << "swatch " << n;
    }
}

// A window whose views inherit a pair of time zones.
class ZoneWin : public CWin {
public:
    void GetTimeZonePrefs(long* zone, long* dst) override {
        *zone = kTQAbsoluteTime;
        *dst = kTQAbsoluteTime;
    }
};

TEST_F(FormTest, TheTimeZoneFieldReplacesTheSecondZoneUnlessMarked) {
    struct Case {
        uint32_t attrs;
        int32_t value;
        long zone, dst;
    };
    const Case cases[] = {
        {0, 0, kTQAbsoluteTime, kTQAbsoluteTime},                  // no value: the parents' pair
        {0, 5, 0, 0},                                              // not a valid zone: both 0
        {kBoxRepeatedRow, 5, kTQAbsoluteTime, kTQAbsoluteTime},    // the field's value is not used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value * 10 + (c.attrs != 0));
        auto* zoneWin = new ZoneWin;
        RECT wr{50, 50, 300, 200};
        ASSERT_EQ(zoneWin->IWin("Z", &wr, 1, kWFCaption | kWFTopLevel, nullptr, gApp), 0);
        roots.push_back(zoneWin);
        auto* f = new CHarnessForm;
        RECT r{0, 0, 200, 100};
        TQHandle h = ToHandle(FocusTemplate());
        ASSERT_EQ(f->IByHandle(1001, kWFChildPane, &r, zoneWin, zoneWin, h, 1), 0);
        TQDispose(&h);
        auto* field = new CValueBox;
        RECT fr{0, 0, 10, 10};
        field->IBox(c.attrs, kTimeZoneFieldID, &fr);
        if (c.value != 0) field->SetLong(c.value);
        f->GetPaneBox()->InsertChild(field, -1, 0);
        long zone = -1, dst = -1;
        f->GetTimeZonePrefs(&zone, &dst);
        EXPECT_EQ(zone, c.zone);
        EXPECT_EQ(dst, c.dst);
    }
}

}  // namespace
