// The folder window and its contents table in the headless program: the
// split a folder opens with (stored field 1101, else the split byte of the
// window information), which rows each pane of a split window shows, the
// sort while rows arrive and once all are in, the stored column layout, and
// the open road's answers for rows that cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "client/clientobject.h"
#include "client/enclosingwind.h"
#include "client/imagehooks.h"
#include "client/mldatasource.h"
#include "client/transferhooks.h"
#include "folders/drilledwindows.h"
#include "folders/itemcallback.h"
#include "client/collayout.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "folders/summarystrip.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "platform/resources.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/sysservices.h"
#include "framework/graphics/image.h"
#include "framework/windows/app.h"
#include "framework/windows/splitbar.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/timer.h"
#include "platform/clock.h"
#include "platform/winuser.h"
#include "client/openrequest.h"
#include "framework/windows/wind.h"
#include "tests/harness/toolbar_app.h"
#include "tests/support/scripted_display.h"
#include "link/records.h"
#include "tests/client/conn_test_support.h"
#include "tests/folders/folder_window_fixture.h"
#include "tests/framework/fw_fixture.h"

namespace folders {
namespace {

using namespace windowtest;

TEST_F(FolderWindowTest, TheSplitComesFromField1101ElseFromTheSplitByte) {
    struct Case {
        const char* what;
        int sub;
        bool stored;
        int32_t split;
        uint16_t sortWord;
        int type;
    } cases[] = {
        {"nothing stored, byte 0", 0, false, 0, 0x0000, kNoSplit},
        {"nothing stored, byte 51", 0, false, 0, 0x0033, kSplitHorizontal},
        {"stored vertical split", 0, true, 0x00A00002, 0x0033, kSplitVertical},
        {"stored no split wins over the byte", 0, true, 0x00000000, 0x0033, kNoSplit},
        {"calendar sub type 21 opens split", 21, false, 0, 0x0000, kSplitVertical},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Open(2, c.sub, 1, 1, c.sortWord);
        if (c.stored) Field(1101, 14, &c.split, 4);
        object->GotAllFieldData();
        EXPECT_EQ(gMade->GetSplitType(), c.type) << c.what;
        EXPECT_EQ(gMade->GetLowerList() != nullptr && gMade->GetUpperList() != nullptr, c.type != kNoSplit) << c.what;
        if (c.type == kSplitHorizontal && !c.stored) {
            // Split at 50 percent of the space: the split position is where
            // the lower part begins, so the upper pane is higher by up to two
            // bar widths.
            RECT a, b;
            Upper()->GetExteriorRect(&a);
            Lower()->GetExteriorRect(&b);
            EXPECT_LE(std::abs((a.bottom - a.top) - (b.bottom - b.top)), 2 * kSplitBarWidth + 1) << c.what;
        }
        if (c.type == kSplitVertical && c.stored) {
            EXPECT_EQ(gMade->GetSplitBar()->GetSplit(), 160) << c.what;
        }
    }
}

// A folder window opened from another one takes the focus before its rows
// and panes arrive; the menus and the toolbar act on the focus, so the pane
// the window shows must take it over, or the item commands stay off until the
// user clicks into the list. Focus held elsewhere is left where it is.
TEST_F(FolderWindowTest, TheFocusAWindowHoldsWhenItsPanesArriveGoesToThePaneItShows) {
    struct Case {
        const char* what;
        uint16_t others;
        uint16_t sortWord;
        bool windowHoldsFocus;
    } cases[] = {
        {"one pane", 3, 0x0000, true},
        {"split, other rows below", 3, 0x0033, true},
        {"split, only containers", 0, 0x0033, true},
        {"focus in another window", 3, 0x0000, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Open(1, 0, 2, c.others, c.sortWord);
        CQVEnclosingWind* wind = gMade->GetDirectedWind();
        ASSERT_NE(wind, nullptr) << c.what;
        CCommandHandler* elsewhere = app;
        if (c.windowHoldsFocus) {
            wind->BecomeFocus();
            ASSERT_EQ(gGrunt, static_cast<CCommandHandler*>(wind)) << c.what;
        } else {
            gGrunt = elsewhere;
        }
        object->GotAllFieldData();
        CCommandHandler* shown = nullptr;
        if (gMade->GetSplitType() == kNoSplit)
            shown = Upper() ? static_cast<CCommandHandler*>(Upper()) : Lower();
        else
            shown = c.others < 1 ? static_cast<CCommandHandler*>(Upper()) : Lower();
        ASSERT_NE(shown, nullptr) << c.what;
        EXPECT_EQ(gGrunt, c.windowHoldsFocus ? shown : elsewhere) << c.what;
    }
}

TEST_F(FolderWindowTest, ASplitWindowShowsContainersAboveAndOtherRowsBelow) {
    Open(1, 0, 2, 3, 0x0033);
    Row(0, 2, 10, "Folder A");
    Row(1, 4, 20, "Message B");
    Row(2, 24, 30, "Mailbox C");
    Row(3, 4, 40, "Message D");
    Row(4, 5, 50, "Text E");
    End();
    ASSERT_EQ(gMade->GetSplitType(), kSplitHorizontal);
    std::vector<long> upper = Order(Upper()), lower = Order(Lower());
    std::sort(upper.begin(), upper.end());
    std::sort(lower.begin(), lower.end());
    EXPECT_EQ(upper, (std::vector<long>{0, 2}));
    EXPECT_EQ(lower, (std::vector<long>{1, 3, 4}));
    // Deleted rows leave the view and come back when deleted rows are shown.
    tMLItem* item = object->GetListData()->GetMLItemPtr(3);
    tMLItem before;
    before.CopyFrom(*item);
    item->SetStatus(item->Status() | 0x10);
    object->BroadcastItemHasChanged(3, kItemChanged, &before);
    EXPECT_EQ(Lower()->GetRows(), 2);
    object->BroadcastShowHideDeleted(true);
    EXPECT_EQ(Lower()->GetRows(), 3);
}

TEST_F(FolderWindowTest, RowsAreSortedPastTheHundredthAndOnceAllAreIn) {
    // The list sorted by date (lower order 2) in one pane.
    Open(1, 0, 0, 200, 0x0200);
    for (int i = 0; i < 99; ++i) Row(i, 4, static_cast<uint32_t>(1000 - i), "m");
    object->FlushNewItemBufferToPanes();
    std::vector<long> early = Order(Upper());
    ASSERT_EQ(early.size(), 99u);
    EXPECT_EQ(early.front(), 0);  // appended as they came
    for (int i = 99; i < 150; ++i) Row(i, 4, static_cast<uint32_t>(1000 - i), "m");
    object->FlushNewItemBufferToPanes();
    std::vector<long> sorted = Order(Upper());
    ASSERT_EQ(sorted.size(), 150u);
    EXPECT_EQ(sorted.front(), 149);  // the oldest first once past 100 rows
    End();
    EXPECT_TRUE(Upper()->AllIn());
    sorted = Order(Upper());
    EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend()));
    // A row arriving after all are in goes to its sorted place.
    Row(150, 4, 1, "late");
    object->FlushNewItemBufferToPanes();
    EXPECT_EQ(Order(Upper()).front(), 150);
    int order = 0, descending = 0;
    Upper()->CalcOldSortOrder(&order, &descending);
    EXPECT_EQ(order, 2);
}

TEST_F(FolderWindowTest, TheStoredColumnLayoutBuildsTheColumnsAndABadOneIsRefused) {
    Open(1, 0, 1, 1, 0);
    const uint8_t blob[] = {0, 2, 0, 8, 0, 200, 0, 7, 0, 120};
    Field(kUpperFieldBase, 122, blob, sizeof blob);
    object->GotAllFieldData();
    ASSERT_NE(Upper(), nullptr);
    EXPECT_EQ(Upper()->MakeNewColLayout(), std::vector<uint8_t>(blob, blob + sizeof blob));
    // Count 3 in 10 bytes: the columns stay as they were.
    const uint8_t bad[] = {0, 3, 0, 9, 0, 20, 0, 6, 0, 40};
    EXPECT_FALSE(Upper()->LoadColumnData(bad, sizeof bad));
    EXPECT_EQ(Upper()->MakeNewColLayout(), std::vector<uint8_t>(blob, blob + sizeof blob));
    // Two columns need 4 x 2 + 2 bytes: 8 (4n) and 9 (4n + 1) are one and
    // two bytes short and refused; 10 is read.
    const uint8_t two[] = {0, 2, 0, 7, 0, 90, 0, 8, 0, 150};
    const std::vector<uint8_t> twoRead(two, two + sizeof two);
    struct Case {
        int32_t length;
        bool read;
    } cases[] = {{8, false}, {9, false}, {10, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Upper()->LoadColumnData(blob, sizeof blob));
        std::vector<tColumnSpec> columns;
        EXPECT_EQ(ReadColLayout(two, c.length, &columns), c.read ? tBlobRead::kRead : tBlobRead::kRefused) << c.length;
        EXPECT_EQ(Upper()->LoadColumnData(two, c.length), c.read) << c.length;
        EXPECT_EQ(Upper()->MakeNewColLayout(), c.read ? twoRead : std::vector<uint8_t>(blob, blob + sizeof blob))
            << c.length;
    }
}

// A column is titled as the folder's kind titles it: an address book's
// subject column holds e-mail addresses and its 1007 the business phone; a
// conference keeps the plain titles.
TEST_F(FolderWindowTest, EachColumnIsTitledAsTheFoldersKindTitlesIt) {
    struct Case {
        int type, sub;
        std::vector<std::string> titles;  // of columns 7, 8 and 1007
    } cases[] = {
        {2, 7, {"Name", "E-mail address", "Business Phone"}},
        {1, 0, {"Name", "Subject", ""}},
    };
    for (const Case& c : cases) {
        Open(c.type, c.sub, 1, 1, 0);
        const uint8_t blob[] = {0, 3, 0, 7, 0, 130, 0, 8, 0, 200, 0x03, 0xEF, 0, 100};
        Field(kUpperFieldBase, 122, blob, sizeof blob);
        object->GotAllFieldData();
        ASSERT_NE(Upper(), nullptr);
        ASSERT_EQ(Upper()->GetCols(), 3);
        for (long i = 0; i < 3; ++i) {
            unsigned char title[256];
            Upper()->GetColumnPtr(i)->GetTitle(title);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), c.titles[static_cast<size_t>(i)])
                << "type " << c.type << " sub " << c.sub << " column " << i;
        }
        delete object;  // and its window: the next case opens a folder of its own
        gMade = nullptr;
        object = new CQVObject(&conn);
    }
}

// The folder's own entry (row index -1) as the server sends it: its name and
// subject.
void OwnEntry(CQVObject* object, const std::string& name, const std::string& subject) {
    std::vector<uint8_t> f;
    AppendField(&f, 2, 121, std::vector<uint8_t>(16, 0));
    for (const auto& [id, text] : {std::pair<int, std::string>{8010, name}, {9, subject}}) {
        std::vector<uint8_t> v(1, static_cast<uint8_t>(text.size()));
        v.insert(v.end(), text.begin(), text.end());
        AppendField(&f, id, 0, v);
    }
    std::vector<uint8_t> r(10);
    PutBE16(r.data(), static_cast<uint16_t>(kFolderID));
    PutBE16(r.data() + 2, 44);
    PutBE16(r.data() + 4, 0xFFFF);
    PutBE16(r.data() + 8, static_cast<uint16_t>(f.size() | 0x8000));
    r.insert(r.end(), f.begin(), f.end());
    tReplyData reply;
    UnpackReply(8, r.data(), &reply, static_cast<uint32_t>(r.size()), kServerVersion);
    object->HandleObjData(&reply);
}

std::string TitleOf(CMessageList* list) {
    char title[256] = {0};
    GetWindowTextA(list->GetDirectedWind()->GetWindHnd(), title, sizeof title);
    return title;
}

TEST_F(FolderWindowTest, TheTitleIsTheNameOpenedByThenTheFoldersOwnNameAndSubject) {
    // Opened by a name: the window carries it, not the folder's empty own name.
    auto* open = new CQVOpenSendReply(&conn);
    const unsigned char name[] = "\x0fWeekly Reports";
    open->IOpenSendReply(2, name, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    Open(2, 0, 0, 2, 0, 0x40, nullptr, open);
    EXPECT_EQ(TitleOf(gMade), "Weekly Reports");
    // The folder's own entry names it again: name and subject; a row's entry
    // leaves the title alone.
    OwnEntry(object, "Reports", "Week 12");
    EXPECT_EQ(TitleOf(gMade), "Reports / Week 12");
    Row(0, 4, 1, "Row zero");
    EXPECT_EQ(TitleOf(gMade), "Reports / Week 12");
    OwnEntry(object, "Archive", "");
    EXPECT_EQ(TitleOf(gMade), "Archive");
    End();
    delete open;
}

int RunningTimers() {
    int n = 0;
    for (CTimer* t = CTimer::gTimerList; t; t = t->Next()) ++n;
    return n;
}

// A folder window opens with its kind's toolbar template and the status bar
// 758; a search result list has no toolbar. (The bars themselves are drawn
// by the toolbar application, which this headless program does not run: the
// display tests see them.)
TEST_F(FolderWindowTest, AFolderWindowOpensWithItsKindsToolbarAndTheStatusBar) {
    struct Case {
        const char* what;
        int type, sub;
        long toolbar;
    } cases[] = {{"desktop", 0, 0, 661}, {"conference", 1, 0, 659}, {"address book", 2, 7, 664},
                 {"calendar", 2, 21, 675}, {"mailbox", 24, 0, 660}, {"search results", 19, 0, 0}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Open(c.type, c.sub, 0, 1, 0);
        CQVEnclosingWind* wind = gMade->GetDirectedWind();
        ASSERT_NE(wind, nullptr) << c.what;
        EXPECT_EQ(wind->GetToolbarTemplateID(), c.toolbar) << c.what;
        EXPECT_EQ(wind->GetStatusBarID(), 758) << c.what;
    }
}

TEST_F(FolderWindowTest, ASearchResultListKeepsAFillBarTimerUntilAllItsRowsAreIn) {
    struct Case {
        const char* what;
        int type;
        int timers;  // the window's own while its rows are awaited
    } cases[] = {{"search results", 19, 1}, {"a folder", 2, 0}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const int before = RunningTimers();
        Open(c.type, 0, 0, 5, 0);
        ASSERT_NE(gMade->GetDirectedWind(), nullptr) << c.what;
        // It runs every 30 ticks while the rows are awaited.
        for (int i = 0; i < 4; ++i) {
            QvClockAdvance(31 * 16);
            CTimer::gSanity();
        }
        EXPECT_EQ(RunningTimers(), before + c.timers) << c.what;
        // All rows in: the timer goes.
        End();
        EXPECT_EQ(RunningTimers(), before) << c.what;
    }
    // A window closed while its search still fills takes its timer along.
    TearDown();
    SetUp();
    const int before = RunningTimers();
    Open(19, 0, 0, 5, 0);
    EXPECT_EQ(RunningTimers(), before + 1);
    delete object;
    object = nullptr;
    EXPECT_EQ(RunningTimers(), before);
}

// A search announces no count: its window shows the status bar's fill bar,
// whose block steps on as rows come and as the timer runs, and when all rows
// are in the bar is hidden and the end-of-search sound plays (the
// program has no sound 136, so it beeps). A plain folder keeps the bar hidden
// and plays nothing.
TEST_F(FolderWindowTest, ASearchShowsItsFillBarMovingUntilItsRowsAreInAndThenSoundsItsEnd) {
    struct Case {
        const char* what;
        int type;
        bool search;
    } cases[] = {{"search results", 19, true}, {"a folder", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // An application that gives windows their status bars.
        auto stage = std::make_unique<qvharness::ToolbarStage>();
        std::string error;
        ASSERT_TRUE(stage->Open({}, &error)) << error;
        Open(c.type, 0, 0, 0, 0, 0);
        CQVEnclosingWind* wind = gMade->GetDirectedWind();
        ASSERT_NE(wind, nullptr);
        ASSERT_NE(wind->GetStatusBar(), nullptr);
        StatusBarForm* bar = wind->GetStatusBar()->GetForm();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->GetGauge(), nullptr);
        auto shown = [&] { return (bar->GetGauge()->GetAttrs() & 0x100) == 0; };
        EXPECT_EQ(shown(), c.search);
        // Rows reach the window in batches, the second one a while after the
        // first.
        Row(0, 4, 100, "first");
        QvClockAdvance(31 * 16);
        Row(1, 4, 200, "second");
        const int32_t afterRows = bar->GetGaugeValue();
        if (c.search) {
            // No total: the rows received, on a bar of maximum 0.
            EXPECT_EQ(bar->GetGaugeMax(), 0);
            EXPECT_EQ(afterRows, 2);
            // The timer steps the block on while the rows are awaited.
            QvClockAdvance(31 * 16);
            CTimer::gSanity();
            EXPECT_GT(bar->GetGaugeValue(), afterRows);
        }
        const int beeps = QvMessageBeepCount();
        End();
        EXPECT_FALSE(shown());
        EXPECT_EQ(QvMessageBeepCount(), beeps + (c.search ? 1 : 0));
        delete object;
        object = nullptr;
    }
}

// The folder's comment (object data 1900) in the server's character set:
// translated, its first 31 characters kept as the folder's comment and 39
// shown in the summary strip.
TEST_F(FolderWindowTest, TheCommentIsTranslatedFromTheServersCharsetAndTheStripShowsItsFirst39Characters) {
    // The translation tables come from the program's resources, which the
    // fixture has put in place by now.
    TQInitTranslators();
    Open(2, 0, 0, 1, 0);
    object->SetServerCharset(kCharsetMacRoman);
    Row(0, 4, 1, "r");
    End();
    ASSERT_NE(gMade->GetSummary(), nullptr);
    // 0x8E is e-acute in the server's Mac Roman, 0xE9 in this program's
    // Windows Latin-1.
    const std::string sent = "Caf\x8E minutes: the weekly plans, the budget and the rota of 2026";
    std::vector<uint8_t> r(10);
    PutBE16(r.data(), static_cast<uint16_t>(kFolderID));
    PutBE16(r.data() + 2, 1900);
    PutBE16(r.data() + 8, static_cast<uint16_t>(sent.size() | 0x8000));
    r.insert(r.end(), sent.begin(), sent.end());
    tReplyData reply;
    UnpackReply(8, r.data(), &reply, static_cast<uint32_t>(r.size()), kServerVersion);
    object->HandleObjData(&reply);
    const std::string local = "Caf\xE9 minutes: the weekly plans, the budget and the rota of 2026";
    EXPECT_EQ(gMade->GetComment(), local.substr(0, 31));
    EXPECT_EQ(gMade->GetSummary()->GetCommentText(), local.substr(0, 39));
}

// A zoomed folder window is as tall as its lists want plus the summary strip
// below them: every row shows.
TEST_F(FolderWindowTest, AZoomedWindowMakesRoomForItsRowsAndTheSummaryStrip) {
    Open(2, 0, 0, 12, 0);
    for (int i = 0; i < 12; ++i) Row(i, 4, 1, "row " + std::to_string(i));
    End();
    CQVEnclosingWind* wind = gMade->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(Upper(), nullptr);
    ASSERT_NE(gMade->GetSummary(), nullptr);
    wind->Zoom(kZoomSmart);
    RECT want{}, pane{};
    Upper()->GetOptimalPaneRect(&want);
    Upper()->GetExteriorRect(&pane);
    ASSERT_GT(want.bottom - want.top, 0);
    EXPECT_GE(pane.bottom - pane.top, want.bottom - want.top);
}

// The voice greetings folder re-evaluates which greeting is active on its
// timer: a greeting running now is marked active at the timer's next turn,
// without any new data from the server, and one the server has since moved
// to tomorrow is no longer.
TEST_F(FolderWindowTest, TheVoiceGreetingsTimerMarksTheGreetingRunningNow) {
    unsigned long now = 0;
    TQGetDateTime(&now);
    Open(2, 20, 0, 1, 0);
    std::vector<uint8_t> f;
    std::vector<uint8_t> entry(16, 0);
    entry[0] = 4;
    AppendField(&f, 2, 121, entry);
    auto be32 = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        PutBE32(b.data(), v);
        return b;
    };
    // It started ten minutes ago and lasts two hours.
    AppendField(&f, 1001, 14, be32(static_cast<uint32_t>(now) - 600));
    AppendField(&f, 1002, 14, be32(7200));
    AppendField(&f, 1011, 14, be32(0));
    AppendField(&f, 8200, 14, be32(1));
    std::vector<uint8_t> r(10);
    PutBE16(r.data(), static_cast<uint16_t>(kFolderID));
    PutBE16(r.data() + 2, 44);
    PutBE16(r.data() + 8, static_cast<uint16_t>(f.size() | 0x8000));
    r.insert(r.end(), f.begin(), f.end());
    tReplyData reply;
    UnpackReply(8, r.data(), &reply, static_cast<uint32_t>(r.size()), kServerVersion);
    object->HandleObjData(&reply);
    End();
    tMLItem* item = object->GetListData()->GetMLItemPtr(0);
    ASSERT_NE(item, nullptr);
    const bool before = (item->fFlags & kMLActiveNow) != 0;
    // Let a turn of the timer pass (a second).
    QvClockAdvance(1100);
    CTimer::gSanity();
    EXPECT_FALSE(before);
    EXPECT_TRUE(item->fFlags & kMLActiveNow);
    // Moved to start a day later: the next turn clears the mark.
    item->SetMLLong(1001, static_cast<int32_t>(now + 86400));
    QvClockAdvance(1100);
    CTimer::gSanity();
    EXPECT_FALSE(item->fFlags & kMLActiveNow);
}

TEST_F(FolderWindowTest, TheViewCommandsSwitchTheDisplayMode) {
    Open(1, 0, 0, 3, 0x0300);
    Row(0, 4, 1, "a");
    End();
    ASSERT_NE(Upper(), nullptr);
    EXPECT_EQ(Upper()->GetDisplayMode(), kDisplayTable);
    gMade->DoCommand(kCmdViewIcons);
    EXPECT_EQ(Upper()->GetDisplayMode(), kDisplayLargeIcons);
    int order = 0, descending = 1;
    Upper()->CalcOldSortOrder(&order, &descending);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(descending, 0);
    gMade->DoCommand(kCmdViewSmallIcons);
    EXPECT_EQ(Upper()->GetDisplayMode(), kDisplaySmallIcons);
    gMade->DoCommand(178);
    EXPECT_EQ(gMade->GetSplitType(), kSplitHorizontal);
    gMade->DoCommand(177);
    EXPECT_EQ(gMade->GetSplitType(), kNoSplit);
    EXPECT_EQ(gMade->GetLowerList(), nullptr);
}

TEST_F(FolderWindowTest, RowsThatCannotOpenAreAnsweredWithoutAnOpen) {
    Open(1, 0, 0, 3, 0);
    object->GotAllFieldData();
    struct Case {
        const char* what;
        int type;
        uint16_t status;
        int16_t openID;
        int result;
        int32_t error;
    } cases[] = {
        {"awaiting approval", 4, 0x0002, 0, kCBGoOn, kErrAwaitingApproval},
        {"not logged in", 4, 0, 0, kCBStop, 1010},
        // A file goes to the file transfers, which check the login.
        {"a file, not logged in", 6, 0, 7, kCBStop, 1010},
    };
    for (const Case& c : cases) {
        conn.reported.clear();
        tMLItem item;
        item.fEntry.objType = static_cast<uint8_t>(c.type);
        item.SetStatus(c.status);
        item.fOpenID = c.openID;
        item.fContainerID = kFolderID;
        EXPECT_EQ(OpenTheItem(item, &conn, nullptr, object, nullptr, kOpenNoWait, nullptr, 0, 0, nullptr, nullptr,
                              nullptr),
                  c.result)
            << c.what;
        ASSERT_EQ(conn.reported.size(), 1u) << c.what;
        EXPECT_EQ(conn.reported[0], c.error) << c.what;
    }
    // Without file transfers a file row is answered as not yet available,
    // and is no longer marked as opening.
    {
        const tTransferHooks saved = TransferHooks();
        TransferHooks().downloadOrView = nullptr;
        conn.reported.clear();
        tMLItem file;
        file.fEntry.objType = 6;
        file.fOpenID = 7;
        file.fContainerID = kFolderID;
        EXPECT_EQ(OpenTheItem(file, &conn, nullptr, object, nullptr, kOpenNoWait, nullptr, 0, 0, nullptr, nullptr,
                              nullptr),
                  kCBStop);
        TransferHooks() = saved;
        ASSERT_EQ(conn.reported.size(), 1u);
        EXPECT_EQ(conn.reported[0], kErrNotYetAvailable);
    }
    // A deleted row counts as done without an open.
    tMLItem deleted;
    deleted.SetStatus(0x10);
    COpenItem open(&conn, nullptr, nullptr, nullptr);
    conn.reported.clear();
    EXPECT_EQ(open.DoItemCB(deleted), kCBDone | kCBGoOn);
    EXPECT_TRUE(conn.reported.empty());
}

TEST_F(FolderWindowTest, TheSummaryStripCountsWhatTheFolderHolds) {
    // The strip's words are the program's.
    CResFile* saved = gpAppResFile;
    auto* program = new CWinResFile;
    ASSERT_EQ(program->IByInstance(QvProgramInstance()), 0);
    gpAppResFile = program;
    auto texts = [](const CFLSummary* s) {
        std::vector<std::string> out;
        for (const auto& p : s->TextPieces()) out.push_back(p.text);
        return out;
    };
    struct Case {
        const char* what;
        int sub;
        uint16_t announced;
        std::vector<int> types;  // the rows that arrive
        uint32_t flags;
        std::vector<std::string> counts;  // the pieces after the label
        std::vector<int16_t> icons;
    } cases[] = {
        {"a file and two folders", 0, 3, {6, 2, 2}, 0x40, {"1 File", "2 Folders"}, {9356}},
        {"a conference is a container too", 0, 3, {1, 4, 4}, 0x42, {"2 Files", "1 Folder"}, {9356, 9351}},
        {"fifty announced, forty arrived", 0, 50, std::vector<int>(40, 4), 0, {"40 Files", "0 Folders", "10 Hidden"}, {}},
        {"a calendar counts events", 21, 2, {4, 3}, 0x01, {"2 Events", "0 Tasks"}, {9350}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Open(1, c.sub, 0, c.announced, 0, c.flags);
        for (size_t i = 0; i < c.types.size(); ++i) Row(static_cast<int>(i), c.types[i], 1, "r");
        End();
        CFLSummary* strip = gMade->GetSummary();
        ASSERT_NE(strip, nullptr) << c.what;
        std::vector<std::string> pieces = texts(strip);
        ASSERT_GE(pieces.size(), 2u) << c.what;
        // The label first and the user last; the counts between.
        EXPECT_EQ(std::vector<std::string>(pieces.begin() + 1, pieces.end() - 1), c.counts) << c.what;
        EXPECT_EQ(strip->RightIcons(), c.icons) << c.what;
    }
    // A deleted row is counted apart once all are in.
    tMLItem* item = object->GetListData()->GetMLItemPtr(0);
    tMLItem before;
    before.CopyFrom(*item);
    item->SetStatus(item->Status() | 0x10);
    object->BroadcastItemHasChanged(0, kItemChanged, &before);
    EXPECT_EQ(gMade->GetSummary()->GetDeleted(), 1);
    EXPECT_EQ(texts(gMade->GetSummary())[3], "1 Deleted");
    gpAppResFile = saved;
    program->Dispose();
}


// Pictures the fake cache has, what was asked of it, and how many it gave out
// that were not given back.
struct FakePictures {
    static inline std::vector<std::string> have;
    static inline std::vector<std::string> asked;
    static inline int out = 0;
    static CImage* Make(ConstStringPtr name, int option) {
        const std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
        asked.push_back(n + "/" + std::to_string(option));
        if (std::find(have.begin(), have.end(), n) == have.end()) return nullptr;
        auto* image = new CImage;
        const RECT r{0, 0, 8, 8};
        image->IImage(&r);
        ++out;
        return image;
    }
    static void Release(CImage** image) {
        delete *image;
        *image = nullptr;
        --out;
    }
};

TEST_F(FolderWindowTest, TheBackgroundPictureIsTheNamedOneOrTheWindowsOwnAndNeverLeavesThePicturesFolder) {
    const tImageHooks saved = ImageHooks();
    ImageHooks().makeImage = FakePictures::Make;
    ImageHooks().releaseImage = FakePictures::Release;
    struct Case {
        const char* what;
        int16_t attrs;
        const char* name;
        bool lower;
        std::vector<std::string> have;
        std::vector<std::string> asked;
    } cases[] = {
        {"the named picture, shared", 0x40, "paper.png", false, {"paper.png"}, {"paper.png/0"}},
        {"a name climbing out is never looked up", 0x40, "../../secret", false, {"../../secret"}, {}},
        {"a name with a separator is never looked up", 0x40, "sub/paper.png", false, {"sub/paper.png"}, {}},
        {"an absolute name is never looked up", 0x40, "/etc/paper.png", false, {"/etc/paper.png"}, {}},
        {"the upper pane's own picture", 0x00, "paper.png", false, {"cucInbox"}, {"cucInbox/1"}},
        {"the lower pane tries the colour picture, then the other", 0x00, "", true, {"clbInbox"},
         {"clcInbox/1", "clbInbox/1"}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        FakePictures::have = c.have;
        FakePictures::asked.clear();
        FakePictures::out = 0;
        Open(1, 0, 1, 1, 0x0033);
        object->GotAllFieldData();
        CMessageListTable* table = c.lower ? Lower() : Upper();
        ASSERT_NE(table, nullptr) << c.what;
        unsigned char title[] = "\x05Inbox";
        table->GetWind()->SetTitle(title);
        table->SetFLAttrs(c.attrs);
        table->SetProperty(83, reinterpret_cast<const uint8_t*>(c.name), std::strlen(c.name));
        FakePictures::asked.clear();
        table->LoadBackgroundPicture();
        EXPECT_EQ(FakePictures::asked, c.asked) << c.what;
        EXPECT_EQ(table->GetBackgroundImage() != nullptr, !c.asked.empty()) << c.what;
        // Loading again gives the first picture back before taking the next.
        table->LoadBackgroundPicture();
        EXPECT_EQ(FakePictures::out, c.asked.empty() ? 0 : 1) << c.what;
    }
    // Dropped when memory runs short, and back when the table is activated.
    CMessageListTable* table = Lower();
    ASSERT_NE(table->GetBackgroundImage(), nullptr);
    table->DoCommand(kCmdDropBackgrounds);
    EXPECT_EQ(table->GetBackgroundImage(), nullptr);
    EXPECT_EQ(FakePictures::out, 0);
    table->Activate();
    EXPECT_NE(table->GetBackgroundImage(), nullptr);
    EXPECT_EQ(FakePictures::out, 1);
    // A rebuilt cache has dropped the old picture itself: the table forgets
    // it without giving it back, and takes the new one.
    CImage* old = table->GetBackgroundImage();
    table->DoCommand(kCmdRebuildBackgrounds);
    EXPECT_EQ(FakePictures::out, 2);
    FakePictures::Release(&old);
    // The window's close gives the picture back.
    TearDown();
    EXPECT_EQ(FakePictures::out, 0);
    SetUp();
    ImageHooks() = saved;
}

// The visible folder windows: how many there are.
int FolderWindows() {
    int n = 0;
    CWind::ForEach([](CWind*, void* count) { return ++*static_cast<int*>(count), 0; }, &n);
    return n;
}

TEST_F(FolderWindowTest, FoldersOpenedByHoveringCloseFromTheWindowTheyCameFromAndAllWhenTheDragEnds) {
    Open(0, 0, 3, 0, 0);
    CWind* desktop = gMade->GetDirectedWind();
    ASSERT_NE(desktop, nullptr);
    const int before = FolderWindows();
    std::vector<std::unique_ptr<CQVObject>> others;
    // Opens row `row` as the pointer resting on it in `from` opens it (or as
    // the user opens it, without `from`); its window.
    auto arrive = [&](CQVOpenSendReply* request) {
        others.push_back(std::make_unique<CQVObject>(&conn));
        Open(2, 0, 0, 1, 0, 0x40, others.back().get(), request);
        delete request;
        return gMade;
    };
    auto open = [&](CWind* from, int16_t row) {
        return arrive(from ? new CDrillOpenSendReply(&conn, from, kFolderID, row) : nullptr);
    };
    CMessageList* first = open(desktop, 0);
    CMessageList* second = open(first->GetDirectedWind(), 1);
    CMessageList* own = open(nullptr, 2);
    EXPECT_EQ(DrilledFrom(first), desktop);
    EXPECT_EQ(DrilledFrom(second), first->GetDirectedWind());
    EXPECT_EQ(DrilledFrom(own), nullptr);
    EXPECT_TRUE(IsDrilledFrom(desktop, kFolderID, 0));
    EXPECT_FALSE(IsDrilledFrom(desktop, kFolderID, 1));
    EXPECT_EQ(DrilledWindowCount(), 2u);
    EXPECT_EQ(FolderWindows(), before + 3);
    // The pointer opens another folder from the desktop: the one it opened
    // there before goes, and with it the one opened from that in turn.
    CloseDrilledWindows(desktop);
    EXPECT_EQ(DrilledWindowCount(), 0u);
    EXPECT_FALSE(IsDrilledFrom(desktop, kFolderID, 0));
    EXPECT_EQ(FolderWindows(), before + 1);
    // The drag ends: every window opened on its way goes; the user's stay.
    open(desktop, 0);
    open(desktop, 1);
    EXPECT_EQ(FolderWindows(), before + 3);
    gCmdArg = 0;
    own->DoCommand(kCmdCloseDrilledWindows);
    EXPECT_EQ(DrilledWindowCount(), 0u);
    EXPECT_EQ(FolderWindows(), before + 1);
    // An open still on its way when the drag ends: its window closes as soon
    // as it is made.
    auto* late = new CDrillOpenSendReply(&conn, desktop, kFolderID, 0);
    EXPECT_TRUE(IsDrilledFrom(desktop, kFolderID, 0));
    CloseDrilledWindows(nullptr);
    EXPECT_FALSE(IsDrilledFrom(desktop, kFolderID, 0));
    CMessageList* stale = arrive(late);
    EXPECT_EQ(DrilledFrom(stale), nullptr);
    EXPECT_EQ(DrilledWindowCount(), 0u);
    EXPECT_EQ(FolderWindows(), before + 2);
    RunPostedCommands();
    EXPECT_EQ(FolderWindows(), before + 1);
    others.clear();
}


// Command 289 gives a list without a selection its current row selected;
// with no current row (the current row negative) the top-left item is
// chosen, in the list and in the icon modes alike.
TEST_F(FolderWindowTest, WithNoCurrentRowTheSelectCommandSelectsTheTopLeftItem) {
    struct Case {
        const char* what;
        uint16_t sortWord;  // the lower bits' order: 2 list by date, 1 icons, 7 small icons
        tDisplayMode mode;
    } cases[] = {
        {"list", 0x0200, kDisplayTable},
        {"icons", 0x0100, kDisplayLargeIcons},
        {"small icons", 0x0700, kDisplaySmallIcons},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Open(1, 0, 0, 4, c.sortWord);
        object->GotAllFieldData();
        for (int i = 0; i < 4; ++i) Row(i, 4, static_cast<uint32_t>(10 * (i + 1)), "row " + std::to_string(i));
        End();
        CMessageListTable* t = Upper();
        ASSERT_NE(t, nullptr) << c.what;
        ASSERT_EQ(t->GetDisplayMode(), c.mode) << c.what;
        ASSERT_EQ(t->GetRows(), 4) << c.what;
        t->DeSelectAll();
        t->CDisplayList::SetCurrentItem(-1, 0, 1, 0);
        ASSERT_EQ(t->GetCurrentRow(), -1) << c.what;
        ASSERT_EQ(t->CountRowMapSelections(), 0) << c.what;
        t->DoCommand(kCmdSelectCurrent);
        const long topLeft = t->FindTopLeftItem();
        ASSERT_GE(topLeft, 0) << c.what;
        EXPECT_EQ(t->GetCurrentRow(), topLeft) << c.what;
        EXPECT_EQ(t->CountRowMapSelections(), 1) << c.what;
        EXPECT_TRUE(t->GetSetSelection(topLeft, 0, 0)) << c.what;
        // A current row is kept: the command selects it.
        t->DeSelectAll();
        t->CDisplayList::SetCurrentItem(2, 0, 1, 0);
        t->DoCommand(kCmdSelectCurrent);
        EXPECT_EQ(t->GetCurrentRow(), 2) << c.what;
        EXPECT_TRUE(t->GetSetSelection(2, 0, 0)) << c.what;
        EXPECT_EQ(t->CountRowMapSelections(), 1) << c.what;
    }
}

// Where a view lies on the screen.
RECT HostileScreenRect(CWin* view) {
    RECT r{};
    GetWindowRect(view->GetWindHnd(), &r);
    return r;
}

bool HostileRectInside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool HostileRectShows(const RECT& r) { return r.right - r.left > 0 && r.bottom - r.top > 0; }

std::string HostileRectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Window information is the server's to send: a rectangle at the ends of the
// 16-bit range or a split position far past the window must still give a
// window on the screen whose panes and summary strip can be seen, split or
// not, and No Split must give back one whole pane.
TEST_F(FolderWindowTest, HostileWindowInformationStillGivesAWindowOnTheScreenWithVisiblePanes) {
    struct Rect {
        const char* what;
        int16_t top, left, bottom, right;  // as the reply carries them, at 72 dots per inch
    } rects[] = {
        {"the whole 16-bit range", -32768, -32768, 32767, 32767},
        {"turned inside out", 32767, 32767, -32768, -32768},
        {"far past the bottom right", 32000, 32000, 32767, 32767},
        {"far before the top left", -32768, -32768, -32000, -32000},
        {"wider than any screen", 10, 10, 300, 32767},
        {"an ordinary window", 40, 40, 400, 640},
    };
    struct Split {
        const char* what;
        bool stored;
        int32_t value;
    } splits[] = {
        {"vertical split at 32767", true, 0x7FFF0002},
        {"horizontal split at 32767", true, 0x7FFF0001},
        {"horizontal split at -32768", true, static_cast<int32_t>(0x80000001u)},
        {"vertical split at 1", true, 0x00010002},
        {"a split type out of range", true, 0x00107FFF},
        {"nothing stored, split byte 100", false, 0},
    };
    RECT screen{};
    GetScreenWorkArea(&screen);
    ASSERT_TRUE(HostileRectShows(screen));
    for (const Rect& r : rects) {
        for (const Split& s : splits) {
            const std::string what = std::string(r.what) + ", " + s.what;
            TearDown();
            SetUp();
            openRect = RECT{r.left, r.top, r.right, r.bottom};
            Open(1, 0, 2, 3, s.stored ? 0x0000 : 0x0065);
            if (s.stored) Field(1101, 14, &s.value, 4);
            object->GotAllFieldData();
            CQVEnclosingWind* wind = gMade->GetDirectedWind();
            ASSERT_NE(wind, nullptr) << what;
            const RECT w = HostileScreenRect(wind);
            EXPECT_TRUE(HostileRectInside(w, screen)) << what << ": window " << HostileRectText(w);
            EXPECT_TRUE(HostileRectShows(w)) << what;
            RECT usable{};
            wind->GetUseableRect(&usable);
            auto panesShow = [&](const std::string& when) {
                std::vector<CPane*> panes;
                if (gMade->GetUpperList()) panes.push_back(gMade->GetUpperList()->GetPane());
                if (gMade->GetLowerList()) panes.push_back(gMade->GetLowerList()->GetPane());
                EXPECT_EQ(panes.size(), gMade->GetSplitType() == kNoSplit ? 1u : 2u) << when;
                for (CPane* p : panes) {
                    RECT e{};
                    p->GetExteriorRect(&e);
                    EXPECT_GE(e.right - e.left, 16) << when << ": pane " << HostileRectText(e);
                    EXPECT_GE(e.bottom - e.top, 16) << when << ": pane " << HostileRectText(e);
                    EXPECT_TRUE(HostileRectInside(e, usable)) << when << ": pane " << HostileRectText(e) << " in "
                                                              << HostileRectText(usable);
                }
                ASSERT_NE(gMade->GetSummary(), nullptr) << when;
                RECT strip{};
                gMade->GetSummary()->GetExteriorRect(&strip);
                EXPECT_TRUE(HostileRectShows(strip)) << when << ": strip " << HostileRectText(strip);
                EXPECT_TRUE(HostileRectInside(strip, usable)) << when << ": strip " << HostileRectText(strip);
            };
            panesShow(what);
            gMade->DoCommand(177);
            EXPECT_EQ(gMade->GetSplitType(), kNoSplit) << what;
            panesShow(what + ", then No Split");
        }
    }
}

}  // namespace
}  // namespace folders
