// The calendar pane in a folder window over a calendar folder fed by hand:
// the views' ranges, the pieces of an event in the day cells, today's list,
// navigation and its limits, the items' rights, the saved view and the
// selection the item commands act on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <cstring>

#include "client/conn_codes.h"
#include "client/objectcommandhooks.h"
#include "folders/calendardrop.h"
#include "folders/calendaritem.h"
#include "folders/calendarpane.h"
#include "foundation/calendar.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/contextmenu.h"
#include "platform/popupmenu.h"
#include "tests/folders/calendar_times.h"
#include "tests/folders/folder_window_fixture.h"
#include "tests/peer/peer_calendar.h"
#include "tests/support/scripted_display.h"

using namespace folders;
using calendartest::At;
using calendartest::Words;
using windowtest::gMade;

namespace {

class CalendarPane : public windowtest::FolderWindowTest {
protected:
    // A calendar folder (sub type 21, opened split: today's list above, the
    // week below) with one row per event line.
    void OpenCalendar(const std::vector<std::string>& lines, uint32_t flags = 0x68) {
        Open(2, 21, 0, static_cast<uint16_t>(lines.size()), 0, flags);
        object->GotAllFieldData();
        for (size_t i = 0; i < lines.size(); ++i) {
            std::vector<peer::WorldEvent> events;
            std::string why;
            ASSERT_TRUE(peer::ParseEventLine(Words("calendar=C " + lines[i]), &events, &why)) << why;
            const std::vector<uint8_t> r = peer::EncodeFatListInfo(
                {windowtest::kFolderID, static_cast<int16_t>(i)}, peer::EventEntry(events[0]), peer::EventFields(events[0]));
            tReplyData reply;
            UnpackReply(8, r.data(), &reply, static_cast<uint32_t>(r.size()), windowtest::kServerVersion);
            object->HandleObjData(&reply);
        }
        End();
        ASSERT_NE(Main(), nullptr);
        ASSERT_NE(Small(), nullptr);
    }
    // The server's version as its login reply gave it.
    void ServerVersion(int16_t version) {
        auto* reply = const_cast<tLoginReply*>(conn.GetLoginReplyPtr());
        std::memcpy(reply->bytes + kLoginReplyVersion, &version, 2);
    }
    CCalendarPane* Main() const { return dynamic_cast<CCalendarPane*>(gMade->GetLowerList()); }
    CCalendarPane* Small() const { return dynamic_cast<CCalendarPane*>(gMade->GetUpperList()); }
    // The rows of the event boxes of a group, in order.
    static std::vector<int> Rows(CCalendarPane* pane, int group) {
        std::vector<int> out;
        for (CCalendarItem* b : pane->EventBoxes(static_cast<int16_t>(group))) out.push_back(b->GetCalcdMeeting().itemIndex);
        return out;
    }
};

TEST_F(CalendarPane, AThreeDayEventFillsThreeCellsOfTheMonthAndOfTheWeekThatStartsOnMonday) {
    OpenCalendar({"title=Offsite start=202612160900 minutes=3360", "title=Review start=202612171000 minutes=60"});
    CCalendarPane* pane = Main();
    EXPECT_EQ(pane->GetPaneID(), kMainCalendarPaneID);
    EXPECT_EQ(pane->GetViewForm(), kWeekForm);
    pane->DoCommand(kCmdMonthView);
    ASSERT_EQ(pane->GetViewForm(), kMonthForm);
    pane->TurnTo(At(2026, 12, 10));
    // Six weeks from the Sunday on or before the 1st.
    EXPECT_EQ(pane->GetRangeFirst(), At(2026, 11, 29));
    EXPECT_EQ(pane->GetRangeLast(), At(2027, 1, 10) - 1);
    // Wednesday 16 is the 18th cell.
    EXPECT_TRUE(Rows(pane, 2000 + 16).empty());
    EXPECT_EQ(Rows(pane, 2000 + 17), std::vector<int>{0});
    EXPECT_EQ(Rows(pane, 2000 + 18), (std::vector<int>{0, 1}));
    EXPECT_EQ(Rows(pane, 2000 + 19), std::vector<int>{0});
    EXPECT_TRUE(Rows(pane, 2000 + 20).empty());
    const std::vector<CCalendarItem*> friday = pane->EventBoxes(2000 + 19);
    EXPECT_EQ(friday[0]->GetCalcdMeeting().continued, 1);
    EXPECT_EQ(friday[0]->GetFormat(), kFormatCompact);
    EXPECT_EQ(friday[0]->TimeText().empty(), false);
    EXPECT_EQ(friday[0]->SubjectText(), "Offsite");

    pane->DoCommand(kCmdWeekView);
    pane->TurnTo(At(2026, 12, 20));  // a Sunday
    EXPECT_EQ(pane->GetWeekStart(), 2);
    EXPECT_EQ(pane->GetRangeFirst(), At(2026, 12, 14));
    EXPECT_EQ(Rows(pane, 2002), std::vector<int>{0});
    EXPECT_EQ(Rows(pane, 2003), (std::vector<int>{0, 1}));
    EXPECT_EQ(Rows(pane, 2004), std::vector<int>{0});
    ASSERT_EQ(pane->EventBoxes(2003).size(), 2u);
    EXPECT_EQ(pane->EventBoxes(2003)[0]->GetFormat(), kFormatOneLine);

    pane->DoCommand(kCmdDayView);
    pane->TurnTo(At(2026, 12, 17, 15));
    EXPECT_EQ(pane->GetRangeFirst(), At(2026, 12, 17));
    EXPECT_EQ(Rows(pane, 2000), (std::vector<int>{0, 1}));
    EXPECT_EQ(pane->EventBoxes(2000)[1]->GetFormat(), kFormatTwoLines);
}

// After a refill every tab stop of the view has a place of its own, each day's
// boxes follow one another in their list's order, and Tab goes from a day's
// first box to its second.
TEST_F(CalendarPane, AfterARefillTabGoesThroughADaysBoxesInTheirOrder) {
    OpenCalendar({"title=Standup start=202612140800 minutes=15 repeat=1", "title=Review start=202612161000 minutes=60",
                  "title=Planning start=202612161100 minutes=60"});
    CCalendarPane* pane = Main();
    for (long view : {kCmdWeekView, kCmdMonthView}) {
        SCOPED_TRACE(view);
        pane->DoCommand(view);
        pane->TurnTo(At(2026, 12, 16));
        pane->ReBuildReSort(1, 1);
        std::vector<int16_t> places;
        pane->GetPaneBox()->ForEachChild(-1, kForEachAll, [](CBox* b, void* user) -> int32_t {
            if (b->GetTabPos() != 0) static_cast<std::vector<int16_t>*>(user)->push_back(b->GetTabPos());
            return kForEachGoOn;
        }, &places);
        EXPECT_EQ(std::set<int16_t>(places.begin(), places.end()).size(), places.size()) << "two stops share a place";
        const int16_t wednesday = static_cast<int16_t>(2000 + (At(2026, 12, 16) - pane->GetRangeFirst()) / 86400);
        const std::vector<CCalendarItem*> boxes = pane->EventBoxes(wednesday);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_LT(boxes[0]->GetTabPos(), boxes[1]->GetTabPos());
        EXPECT_LT(boxes[1]->GetTabPos(), boxes[2]->GetTabPos());
        int wrapped = 0;
        EXPECT_EQ(pane->TabNextField(boxes[0], 0, &wrapped, VK_TAB), boxes[1]);
    }
}

TEST_F(CalendarPane, TodaysListShowsTodaysMeetingsAndTasksOnly) {
    unsigned long now = 0;
    TQGetDateTime(&now);
    TQDateTimeRec d;
    TQSecondsToDate(now, &d);
    char today[16], tomorrow[16];
    std::snprintf(today, sizeof today, "%04d%02d%02d", d.year, d.month, d.day);
    TQSecondsToDate(now + 86400, &d);
    std::snprintf(tomorrow, sizeof tomorrow, "%04d%02d%02d", d.year, d.month, d.day);
    OpenCalendar({std::string("title=Meeting start=") + today + "0600 minutes=30",
                  std::string("title=Task start=") + today + "0700 minutes=60 task=1",
                  std::string("title=Later start=") + tomorrow + "0600 minutes=30"});
    CCalendarPane* list = Small();
    EXPECT_EQ(list->GetPaneID(), kTodayCalendarPaneID);
    EXPECT_EQ(list->GetViewForm(), kTodayForm);
    list->TimerUpdate();
    const std::vector<int> rows = Rows(list, 4000);
    EXPECT_EQ(std::set<int>(rows.begin(), rows.end()), (std::set<int>{0, 1}));
    EXPECT_EQ(list->GetRangeFirst(), 0u);
    EXPECT_EQ(list->GetRangeLast(), 0u);
}

TEST_F(CalendarPane, NavigationKeepsTheDayInTheMonthAndStopsAt1904And2039) {
    OpenCalendar({"title=Anything start=202612160900"});
    CCalendarPane* pane = Main();
    pane->DoCommand(kCmdMonthView);
    struct Step {
        uint32_t from;
        int control;
        int32_t value;
        uint32_t to;
    } steps[] = {
        {At(2027, 1, 31, 9), 3002, 0, At(2027, 2, 28, 9)},   // next month pins the day
        {At(2027, 1, 15), 3001, 0, At(2026, 12, 15)},        // back over the year end
        {At(2039, 12, 15), 3002, 0, At(2039, 12, 15)},       // nothing past 2039
        {At(2039, 12, 15), 3005, 0, At(2039, 12, 15)},
        {At(1904, 1, 15), 3001, 0, At(1904, 1, 15)},         // nothing before 1904
        {At(2026, 6, 15), 3003, 1900, At(1904, 6, 15)},      // the year field clamps
        {At(2026, 6, 15), 3003, 2050, At(2039, 6, 15)},
        {At(2024, 2, 29), 3005, 0, At(2025, 2, 28)},
        {At(2026, 6, 15), 3000, 2, At(2026, 2, 15)},
        {At(2026, 6, 15), 5000, 0, At(2026, 7, 15)},         // next page is next month here
        {At(2026, 6, 15), 3013, static_cast<int32_t>(At(2030, 3, 3)), At(2030, 3, 3)},
    };
    for (const Step& s : steps) {
        pane->TurnTo(s.from);
        pane->Navigate(s.control, s.value);
        EXPECT_EQ(pane->GetShownTime(), s.to) << s.control << " from " << s.from;
    }
    pane->DoCommand(kCmdWeekView);
    pane->TurnTo(At(2026, 12, 10));
    pane->Navigate(3007, 0);
    EXPECT_EQ(pane->GetRangeFirst(), At(2026, 12, 14));
    pane->Navigate(5001, 0);
    pane->Navigate(5001, 0);
    EXPECT_EQ(pane->GetRangeFirst(), At(2026, 11, 30));
    pane->DoCommand(kCmdDayView);
    pane->TurnTo(At(2026, 12, 31, 12));
    pane->Navigate(5000, 0);
    EXPECT_EQ(pane->GetRangeFirst(), At(2027, 1, 1));
}

TEST_F(CalendarPane, EventBoxesMayBeChangedOnlyWhereTheFolderAllowsIt) {
    struct Case {
        uint32_t flags;
        bool change;
        bool add;
    } cases[] = {{0x68, true, true}, {0x40, false, false}, {0x48, false, true}, {0x60, true, false}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        OpenCalendar({"title=Standup start=202612160900 minutes=15"}, c.flags);
        CCalendarPane* pane = Main();
        pane->TurnTo(At(2026, 12, 16));
        EXPECT_EQ(pane->ItemsMayChange(), c.change) << c.flags;
        const std::vector<CCalendarItem*> boxes = pane->EventBoxes(2002);
        ASSERT_EQ(boxes.size(), 1u) << c.flags;
        EXPECT_EQ((boxes[0]->GetAttrs() & kBoxEditable) != 0, c.change) << c.flags;
        EXPECT_NE(boxes[0]->GetAttrs() & kBoxSelectable, 0u);
        EXPECT_EQ((pane->GetGroupPtr(2002)->GetAttrs() & kBoxEditable) != 0, c.add) << c.flags;
    }
}

TEST_F(CalendarPane, TheChosenViewIsSavedAndComesBackFromTheFieldData) {
    OpenCalendar({"title=Anything start=202612160900"});
    CCalendarPane* pane = Main();
    pane->DoCommand(kCmdMonthView);
    CFieldStore saved;
    pane->SaveLayout(0, &saved);
    EXPECT_EQ(saved.GetLong(kMainCalendarPaneID + 87).value_or(0), kMonthForm);
    CFieldStore stored;
    stored.SetLong(kMainCalendarPaneID + 87, kDayForm);
    pane->ConstructViewFromFieldData(&stored);
    EXPECT_EQ(pane->GetViewForm(), kDayForm);
    // A stored value that is no view changes nothing.
    stored.SetLong(kMainCalendarPaneID + 87, 161);
    pane->ConstructViewFromFieldData(&stored);
    EXPECT_EQ(pane->GetViewForm(), kDayForm);
}

TEST_F(CalendarPane, TheSelectionCountsEachItemOnce) {
    OpenCalendar({"title=Offsite start=202612160900 minutes=3360", "title=Review start=202612171000 minutes=60",
                  "title=Other start=202612180800 minutes=30"});
    CCalendarPane* pane = Main();
    pane->TurnTo(At(2026, 12, 16));
    // Every piece of the offsite and the review are selected.
    for (int group : {2002, 2003, 2004})
        for (CCalendarItem* b : pane->EventBoxes(static_cast<int16_t>(group)))
            if (b->GetCalcdMeeting().itemIndex != 2) b->SetSelect(1);
    EXPECT_EQ(pane->SelectedEventBoxes().size(), 4u);
    tMLSummary summary;
    pane->Summary(&summary);
    EXPECT_EQ(summary.c[kSumSelected], 2u);
    EXPECT_EQ(summary.c[kSumRows], 3u);
    int32_t row = 0;
    EXPECT_EQ(pane->GetFLCmdHdlrQVObject(&row), object);
    EXPECT_EQ(row, -1);  // two items
    for (CCalendarItem* b : pane->SelectedEventBoxes())
        if (b->GetCalcdMeeting().itemIndex == 1) b->SetSelect(0);
    pane->GetFLCmdHdlrQVObject(&row);
    EXPECT_EQ(row, 0);
    pane->Summary(&summary);
    EXPECT_EQ(summary.c[kSumSelected], 1u);
}

TEST_F(CalendarPane, TheFormFillsThePaneLessFourPixelsAtTheBottomAndFollowsIt) {
    OpenCalendar({"title=Anything start=202612160900"});
    for (CCalendarPane* pane : {Main(), Small()}) {
        RECT doc, inside;
        pane->GetDocBounds(&doc);
        pane->GetInteriorRect(&inside);
        EXPECT_EQ(doc.right - doc.left, inside.right - inside.left);
        EXPECT_EQ(doc.bottom - doc.top, inside.bottom - inside.top - 4);
    }
    // A larger pane: the day's list takes all of the change.
    CCalendarPane* pane = Main();
    pane->DoCommand(kCmdDayView);
    const RECT before = pane->GetGroupPtr(2000)->GetBounds();
    RECT outside;
    pane->GetExteriorRect(&outside);
    outside.right += 40;
    outside.bottom += 30;
    pane->SetExteriorRect(&outside);
    const RECT after = pane->GetGroupPtr(2000)->GetBounds();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - before.right, 40);
    EXPECT_EQ(after.bottom - before.bottom, 30);
    RECT doc, inside;
    pane->GetDocBounds(&doc);
    pane->GetInteriorRect(&inside);
    EXPECT_EQ(doc.bottom - doc.top, inside.bottom - inside.top - 4);
}

TEST_F(CalendarPane, DeletingOccurrencesChangesTheSeriesAsTheUserChooses) {
    struct Case {
        const char* what;
        int day;            // the selected occurrence, in December 2026
        int answer;         // the button of the repeat question
        int32_t start;      // field 1001 afterwards
        int32_t until;      // field 1004 afterwards
    } cases[] = {
        {"current, the first: the series starts a day later", 14, 1001, static_cast<int32_t>(At(2026, 12, 15, 9)),
         static_cast<int32_t>(At(2026, 12, 18))},
        {"current, the last: the series ends the day before", 18, 1001, static_cast<int32_t>(At(2026, 12, 14, 9)),
         static_cast<int32_t>(At(2026, 12, 17, 9))},
        {"future from the middle: the series ends the day before", 16, 1002, static_cast<int32_t>(At(2026, 12, 14, 9)),
         static_cast<int32_t>(At(2026, 12, 15, 9))},
        {"cancel: nothing changes", 16, 1004, static_cast<int32_t>(At(2026, 12, 14, 9)),
         static_cast<int32_t>(At(2026, 12, 18))},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        ServerVersion(6200);
        OpenCalendar({"title=Daily start=202612140900 minutes=30 repeat=1 until=20261218 own=1"});
        CCalendarPane* pane = Main();
        pane->TurnTo(At(2026, 12, 14));
        const std::vector<CCalendarItem*> boxes = pane->EventBoxes(static_cast<int16_t>(2000 + c.day - 14));
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        boxes[0]->SetSelect(1);
        TQScriptDialogAnswers({{c.answer}});
        pane->DoCommand(kCmdDeleteItems);
        const tMLItem* item = object->GetListData()->GetMLItemPtr(0);
        EXPECT_EQ(item->GetMLLong(1001), c.start) << c.what;
        EXPECT_EQ(item->GetMLLong(1004), c.until) << c.what;
    }
}

TEST_F(CalendarPane, DraggingAnEventToAnotherDayOrNextToAnotherEventMovesItsStart) {
    // Monday 14 to Sunday 20 December 2026: the planning on Tuesday, the
    // review on Thursday, a weekly series on Wednesday and someone else's
    // meeting on Friday.
    auto open = [&](uint32_t flags) {
        OpenCalendar({"title=Planning start=202612150900 minutes=60 own=1",
                      "title=Review start=202612171000 minutes=60 own=1",
                      "title=Weekly start=202612161400 minutes=30 repeat=2 until=20270131 own=1",
                      "title=Theirs start=202612181100 minutes=60"},
                     flags);
        Main()->TurnTo(At(2026, 12, 16));
        ASSERT_EQ(Main()->GetRangeFirst(), At(2026, 12, 14));
    };
    auto centre = [](CBox* box, int dy = 0) {
        const RECT& r = box->GetFullBounds();
        return TQPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2 + dy};
    };
    auto drag = [&](int16_t group, int index, TQPoint where) {
        CCalendarPane* pane = Main();
        CCalendarParcel* parcel = pane->MakeDragParcel(pane->EventBoxes(group)[static_cast<size_t>(index)]);
        const long over = pane->DragAction(kDragOver, kDragMove, where, parcel);
        const long dropped = over ? pane->DragAction(kDragDrop, kDragMove, where, parcel) : 0;
        parcel->Dispose();
        EXPECT_EQ(pane->GetDropBoxID(), 0) << "the highlight is left on";
        return dropped;
    };
    auto field = [&](int row, int16_t id) { return object->GetListData()->GetMLItemPtr(row)->GetMLLong(id); };

    open(0x68);
    CCalendarPane* pane = Main();
    // Onto Thursday's free space: the planning keeps its time, two days on.
    {
        CBox* thursday = pane->GetGroupPtr(2003);
        ASSERT_NE(thursday, nullptr);
        const RECT& r = thursday->GetFullBounds();
        const TQPoint empty{(r.left + r.right) / 2, r.bottom - 3};
        const CCalendarPane::tDropTarget t = pane->PointToDestTime(empty);
        EXPECT_EQ(t.boxId, 1003);
        EXPECT_EQ(t.index, -1);
        EXPECT_EQ(drag(2001, 0, empty), kDragResultMove);
        EXPECT_EQ(field(0, 1001), static_cast<int32_t>(At(2026, 12, 17, 9)));
        EXPECT_EQ(Rows(pane, 2003), (std::vector<int>{0, 1}));
    }
    // Onto the lower half of the review: it starts when the review ends;
    // onto its upper half: it ends when the review starts.
    {
        std::vector<CCalendarItem*> thursday = pane->EventBoxes(2003);
        ASSERT_EQ(thursday.size(), 2u);
        const TQPoint lower = centre(thursday[1], 3);
        const CCalendarPane::tDropTarget t = pane->PointToDestTime(lower);
        EXPECT_EQ(t.boxId, 2003);
        EXPECT_EQ(t.index, 1);
        EXPECT_FALSE(t.above);
        EXPECT_EQ(drag(2003, 0, lower), kDragResultMove);
        EXPECT_EQ(field(0, 1001), static_cast<int32_t>(At(2026, 12, 17, 11)));
        EXPECT_EQ(Rows(pane, 2003), (std::vector<int>{1, 0}));
        thursday = pane->EventBoxes(2003);
        EXPECT_EQ(drag(2003, 1, centre(thursday[0], -3)), kDragResultMove);
        EXPECT_EQ(field(0, 1001), static_cast<int32_t>(At(2026, 12, 17, 9)));
        // Dropped where it already is: nothing changes.
        thursday = pane->EventBoxes(2003);
        EXPECT_EQ(drag(2003, 0, centre(thursday[1], -3)), kDragResultNone);
    }
    // The weekly series moved from Wednesday onto Saturday: its end moves too.
    {
        CBox* saturday = pane->GetGroupPtr(2005);
        ASSERT_NE(saturday, nullptr);
        const RECT& r = saturday->GetFullBounds();
        EXPECT_EQ(drag(2002, 0, TQPoint{(r.left + r.right) / 2, r.bottom - 3}), kDragResultMove);
        EXPECT_EQ(field(2, 1001), static_cast<int32_t>(At(2026, 12, 19, 14)));
        EXPECT_EQ(field(2, 1004), static_cast<int32_t>(At(2027, 2, 3)));
    }
    // Someone else's meeting stays where it is.
    {
        CBox* monday = pane->GetGroupPtr(2000);
        const RECT& r = monday->GetFullBounds();
        EXPECT_EQ(drag(2004, 0, TQPoint{(r.left + r.right) / 2, r.bottom - 3}), kDragResultNone);
        EXPECT_EQ(field(3, 1001), static_cast<int32_t>(At(2026, 12, 18, 11)));
    }
    // A copy would need the server to make a new row: refused here.
    {
        CCalendarParcel* parcel = pane->MakeDragParcel(pane->EventBoxes(2003)[0]);
        EXPECT_EQ(pane->DragAction(kDragOver, kDragCopy, centre(pane->GetGroupPtr(2000)), parcel), kDragResultNone);
        parcel->Dispose();
    }

    // A folder that takes no new items takes no drops either.
    TearDown();
    SetUp();
    open(0x60);
    CBox* thursday = Main()->GetGroupPtr(2003);
    const RECT& r = thursday->GetFullBounds();
    EXPECT_EQ(drag(2001, 0, TQPoint{(r.left + r.right) / 2, r.bottom - 3}), kDragResultNone);
    EXPECT_EQ(field(0, 1001), static_cast<int32_t>(At(2026, 12, 15, 9)));
}

TEST_F(CalendarPane, ItsRightClickMenuOffersTheViewsAndSwitchesToTheOneChosen) {
    OpenCalendar({"title=Review start=202612171000 minutes=60"});
    CCalendarPane* pane = Main();
    MakeMenu({1, 2});
    struct Seen {
        std::vector<std::string> labels;
    } seen;
    QvSetPopupMenuHandler(
        [](QvModalRun& run, void* ctx) {
            HMENU m = QvPopupMenuOf(run.window);
            for (int i = 0; i < GetMenuItemCount(m); ++i) {
                const UINT id = GetMenuItemID(m, i);
                char label[64] = {};
                GetMenuStringA(m, static_cast<UINT>(i), label, sizeof label, MF_BYPOSITION);
                if (id >= kCmdMonthView && id <= kCmdTodayView)
                    static_cast<Seen*>(ctx)->labels.push_back(std::to_string(id) + " " + label);
            }
            run.ended = true;
            run.code = 0;
        },
        &seen);
    BuildAndTrackRightMouseMenu(10, 10, pane);
    QvSetPopupMenuHandler(nullptr, nullptr);
    EXPECT_EQ(seen.labels, (std::vector<std::string>{"182 &Month", "184 &Week", "185 &Day", "187 &Today"}));
    CCommandHandler* grunt = gGrunt;
    gGrunt = pane;
    QvQueuePopupMenuAnswer(kCmdMonthView);
    BuildAndTrackRightMouseMenu(10, 10, pane);
    gGrunt = grunt;
    QvClearPopupMenuAnswers();
    EXPECT_EQ(pane->GetViewForm(), kMonthForm);
}

// What the pane asks the object windows to make.
struct tMadeEntry {
    uint32_t start, length;
    long command;
    int16_t container, type;
};
std::vector<tMadeEntry> gMadeEntries;

TEST_F(CalendarPane, ADoubleClickOnAnEmptyPlaceMakesAnEventAtTheDaysNextFreeSlotOrATaskFromTodaysList) {
    gMadeEntries.clear();
    ObjectCommandHooks().createCalendarEntry = [](CQVConnObject*, uint32_t start, uint32_t length, long command,
                                                  int16_t container, int16_t type) {
        gMadeEntries.push_back({start, length, command, container, type});
    };
    // Tuesday 15 December 2026 is taken from 9:00 to 10:30.
    OpenCalendar({"title=Planning start=202612150900 minutes=90 own=1"});
    CCalendarPane* pane = Main();
    pane->TurnTo(At(2026, 12, 16));
    ASSERT_EQ(pane->GetRangeFirst(), At(2026, 12, 14));
    tFormActionInfo dbl{};
    dbl.action = kActionDoubleClick;
    // Tuesday's cell: the first free whole hour after the planning (11:00);
    // Wednesday's: the start of the working day (9:00), never the free hours
    // before it.
    pane->FormActionHook(pane->GetGroupPtr(2001), &dbl);
    pane->FormActionHook(pane->GetGroupPtr(2002), &dbl);
    // The today list makes a task of no length at the start of the day.
    ASSERT_NE(Small()->GetGroupPtr(4000), nullptr);
    Small()->FormActionHook(Small()->GetGroupPtr(4000), &dbl);
    // The menu command with nothing focused: today at the day start.
    ASSERT_EQ(pane->GetFocus(), nullptr);
    pane->DoCommand(kCmdNewEvent);
    ObjectCommandHooks().createCalendarEntry = nullptr;
    ASSERT_EQ(gMadeEntries.size(), 4u);
    EXPECT_EQ(gMadeEntries[0].start, At(2026, 12, 15, 11));
    EXPECT_EQ(gMadeEntries[0].length, 3600u);
    EXPECT_EQ(gMadeEntries[0].command, kCmdNewEvent);
    EXPECT_EQ(gMadeEntries[1].start, At(2026, 12, 16, 9));
    unsigned long now = 0;
    TQGetDateTime(&now);
    const uint32_t today = BeginningOfDay(static_cast<DWORD>(now));
    EXPECT_EQ(gMadeEntries[2].command, kCmdNewTask);
    EXPECT_EQ(gMadeEntries[2].length, 0u);
    EXPECT_EQ(gMadeEntries[2].start, today + 9 * 3600);
    EXPECT_EQ(gMadeEntries[3].command, kCmdNewEvent);
    EXPECT_EQ(gMadeEntries[3].start, today + 9 * 3600);
    // The folder is a calendar: its own id, container type 255.
    for (const tMadeEntry& m : gMadeEntries) {
        EXPECT_EQ(m.container, windowtest::kFolderID);
        EXPECT_EQ(m.type, 255);
    }
}

// The voice greetings folder shown as a calendar: a double click on an empty
// day makes a voice greeting (no length) on that day, in that folder as a
// voice greetings folder (container type 20).
TEST_F(CalendarPane, ADoubleClickOnAnEmptyDayOfTheVoiceGreetingsFolderMakesAGreetingThere) {
    gMadeEntries.clear();
    ObjectCommandHooks().createCalendarEntry = [](CQVConnObject*, uint32_t start, uint32_t length, long command,
                                                  int16_t container, int16_t type) {
        gMadeEntries.push_back({start, length, command, container, type});
    };
    Open(2, 20, 0, 0, 0, 0x68);
    object->GotAllFieldData();
    End();
    CFLListen* made = gMade->MakePane(nullptr, kCalendarKind, kLowerView, 0, RECT{0, 0, 640, 400}, 0, 0, 0);
    auto* pane = dynamic_cast<CCalendarPane*>(made);
    ASSERT_NE(pane, nullptr);
    pane->TurnTo(At(2026, 12, 16));
    ASSERT_EQ(pane->GetRangeFirst(), At(2026, 12, 14));
    tFormActionInfo dbl{};
    dbl.action = kActionDoubleClick;
    pane->FormActionHook(pane->GetGroupPtr(2002), &dbl);
    ObjectCommandHooks().createCalendarEntry = nullptr;
    ASSERT_EQ(gMadeEntries.size(), 1u);
    EXPECT_EQ(gMadeEntries[0].command, kCmdNewGreeting);
    EXPECT_EQ(BeginningOfDay(static_cast<DWORD>(gMadeEntries[0].start)), At(2026, 12, 16));
    EXPECT_EQ(gMadeEntries[0].length, 0u);
    EXPECT_EQ(gMadeEntries[0].container, windowtest::kFolderID);
    EXPECT_EQ(gMadeEntries[0].type, 20);
}

}  // namespace

namespace {

// The width of a box's text at the size it draws with.
int TextWidthOf(CCalendarPane* pane, CBox* box) {
    char text[256];
    const int32_t n = box->GetText(text, sizeof text - 1);
    pane->Prepare();
    box->SetFont();
    const int width = TQTextWidth(text, n);
    pane->UnPrepare();
    return width;
}

int16_t SizeOf(CBox* box) {
    int16_t font = 0, size = 0;
    box->GetFontAndSize(&font, &size, 1, 1);
    return size;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// The day view's title ("Today, " and a long date) shows whole beside its
// buttons at the width of its design and around it: its box stays left of the buttons and
// its text takes a smaller size where the design's does not fit, never a
// larger one than the design's.
TEST_F(CalendarPane, TheDayViewsTitleShowsWholeLeftOfItsButtonsAtEveryWidth) {
    OpenCalendar({"title=Anything start=202612160900"});
    CCalendarPane* pane = Main();
    pane->DoCommand(kCmdDayView);
    ASSERT_EQ(pane->GetViewForm(), kDayForm);
    CBox* title = pane->GetBoxPtr(3008);
    ASSERT_NE(title, nullptr);
    // The day view's design gives its title 14 points.
    constexpr int16_t design = 14;
    // Widths from the design's (453 pixels inside) less 60 to more 300.
    RECT original, inside;
    pane->GetExteriorRect(&original);
    pane->GetInteriorRect(&inside);
    original.right += 453 - (inside.right - inside.left);
    for (int dx : {-60, -23, 0, 40, 300}) {
        for (uint32_t day : {pane->GetCurrentServerTime(), At(2027, 9, 29, 10)}) {
            SCOPED_TRACE(std::to_string(dx) + " pixels, day " + std::to_string(day));
            RECT r = original;
            r.right += dx;
            pane->SetExteriorRect(&r);
            pane->TurnTo(day);
            const RECT& t = title->GetBounds();
            for (int16_t button : {3010, 3011, 3012}) {
                CBox* b = pane->GetBoxPtr(button);
                ASSERT_NE(b, nullptr) << button;
                EXPECT_FALSE(Overlap(t, b->GetBounds())) << button;
                EXPECT_LE(t.right, b->GetBounds().left) << button;
            }
            const RECT& c = title->GetContentsRect();
            EXPECT_LT(TextWidthOf(pane, title), c.right - c.left);
            EXPECT_LE(SizeOf(title), design);
        }
    }
    // Wide enough, the title keeps the design's size.
    EXPECT_EQ(SizeOf(title), design);
}

namespace {

// Sets the print layer's printing flag for a scope.
struct PrintingFlag {
    PrintingFlag() { gPrinting = 1; }
    ~PrintingFlag() { gPrinting = 0; }
};

std::string TextOf(CBox* box) {
    char text[256] = {};
    const int32_t n = box ? box->GetText(text, sizeof text - 1) : 0;
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string DateOf(uint32_t t, int form) {
    char d[256];
    TQDateString(t, form, d);
    return d;
}

}  // namespace

// While the print layer prints, every view loads its printed form: no
// buttons, and a header band whose small calendars keep the title between
// them as the pane grows. The week's first date stands on its own line, the
// printed month shows no day numbers behind its events, and a printed today
// is not called "Today, ".
TEST_F(CalendarPane, WhilePrintingEachViewLoadsItsPrintedFormWithTheTitleBetweenTheSmallCalendars) {
    OpenCalendar({"title=Review start=202612161000 minutes=60"});
    CCalendarPane* pane = Main();
    const uint32_t now = pane->GetCurrentServerTime();
    TQDateTimeRec today;
    TQSecondsToDate(now, &today);
    TQDateTimeRec next = today;
    ASSERT_TRUE(NextMonth(&next));
    struct Case {
        long command;
        int view, form;
        uint32_t shown;
        std::vector<int16_t> titles;
        int leftMonth, leftYear, rightMonth, rightYear;
    } cases[] = {
        {kCmdMonthView, kMonthForm, kMonthPrintForm, At(2026, 12, 16), {3008}, 11, 2026, 1, 2027},
        {kCmdDayView, kDayForm, kDayPrintForm, now, {3008}, today.month, today.year, next.month, next.year},
        {kCmdTodayView, kTodayForm, kTodayPrintForm, now, {3008}, today.month, today.year, next.month, next.year},
        {kCmdWeekView, kWeekForm, kWeekPrintForm, At(2026, 12, 16), {1046, 1047}, 12, 2026, 1, 2027},
    };
    {
        PrintingFlag printing;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.form);
            pane->DoCommand(c.command);
            ASSERT_EQ(pane->GetViewForm(), c.view);
            ASSERT_EQ(pane->GetLoadedForm(), c.form);
            pane->TurnTo(c.shown);
            for (int16_t button : {3001, 3002, 3006, 3007, 3010, 3011, 3012, 3013}) EXPECT_EQ(pane->GetBoxPtr(button), nullptr);
            ASSERT_NE(pane->GetBoxPtr(1043), nullptr);
            for (int grow : {0, 260}) {
                RECT outside;
                pane->GetExteriorRect(&outside);
                outside.right += grow;
                outside.bottom += grow / 2;
                pane->SetExteriorRect(&outside);
                CCalendarPane::tSmallCalendar left, right;
                pane->GetSmallCalendars(&left, &right);
                EXPECT_EQ(std::vector<int>({left.month, left.year, right.month, right.year}),
                          std::vector<int>({c.leftMonth, c.leftYear, c.rightMonth, c.rightYear}));
                const RECT& band = pane->GetBoxPtr(1043)->GetFullBounds();
                EXPECT_GE(left.rect.left, band.left);
                EXPECT_LE(right.rect.right, band.right);
                EXPECT_LT(left.rect.right, right.rect.left);
                for (int16_t id : c.titles) {
                    CBox* title = pane->GetBoxPtr(id);
                    ASSERT_NE(title, nullptr) << id;
                    const RECT& t = title->GetFullBounds();
                    EXPECT_EQ(t.left, left.rect.right + 15) << id << " grown by " << grow;
                    EXPECT_EQ(t.right, right.rect.left - 15) << id << " grown by " << grow;
                    EXPECT_FALSE(TextOf(title).empty()) << id;
                }
            }
        }
        // The week's first date and its dash on the first line, the rest below.
        EXPECT_EQ(TextOf(pane->GetBoxPtr(1046)), DateOf(At(2026, 12, 14), 0) + " - ");
        EXPECT_EQ(TextOf(pane->GetBoxPtr(1047)), DateOf(At(2026, 12, 20), 0));
        pane->DoCommand(kCmdDayView);
        pane->TurnTo(now);
        EXPECT_EQ(TextOf(pane->GetBoxPtr(3008)), DateOf(now, 1));
        pane->DoCommand(kCmdMonthView);
        pane->TurnTo(At(2026, 12, 16));
        EXPECT_EQ(Rows(pane, 2000 + 17), std::vector<int>{0});
        EXPECT_EQ(TextOf(pane->GetGroupPtr(2000 + 17)), "");
    }
    // Printing done, a view loads its screen form again.
    pane->DoCommand(kCmdDayView);
    EXPECT_EQ(pane->GetLoadedForm(), kDayForm);
    EXPECT_NE(pane->GetBoxPtr(3010), nullptr);
    EXPECT_EQ(pane->GetBoxPtr(1043), nullptr);
    CCalendarPane::tSmallCalendar left, right;
    pane->GetSmallCalendars(&left, &right);
    EXPECT_EQ(left.month + right.month, 0);
}
