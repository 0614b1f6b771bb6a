// The application object's loop: the ring of posted commands, the idle pass,
// the focus handler's idle cadence, timers and the loop's own messages.
#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/startup.h"
#include "framework/windows/mdiframe.h"
#include "platform/profile.h"
#include "platform/winhelp.h"
#include "tests/framework/fw_fixture.h"

namespace fwtest {
namespace {

using AppLoop = FrameworkTest;

TEST_F(AppLoop, PostedCommandsRunInOrderInOnePassWithTheirArguments) {
    CRecordingWin* w = Window("W");
    w->answers = {501, 502, 503};
    gGrunt = w;
    gApp->PostCommand(501, 7);
    gApp->PostCommand(502, 8);
    gApp->PostCommand(503, 9);
    Lines().clear();
    gApp->Idle();
    EXPECT_EQ(LinesWith("W DoCommand"),
              (std::vector<std::string>{"W DoCommand 501 arg 7", "W DoCommand 502 arg 8", "W DoCommand 503 arg 9"}));
    // The argument is the posted one only while the command runs.
    EXPECT_EQ(gCmdArg, 0);
    EXPECT_EQ(PostedCommandCount(), 0);
}

// A view whose command posts another command: the new one runs in the same pass.
class Reposter : public CRecordingWin {
public:
    using CRecordingWin::CRecordingWin;
    long DoCommand(long cmd) override {
        if (cmd == 600) gApp->PostCommand(601, 2);
        return CRecordingWin::DoCommand(cmd);
    }
};

TEST_F(AppLoop, ACommandPostedWhileTheRingRunsRunsInTheSamePassAfterTheOthers) {
    auto* w = new Reposter("W");
    RECT r{100, 100, 400, 300};
    ASSERT_EQ(w->IWin("W", &r, 1, kWFCaption, nullptr, gApp), 0);
    roots.push_back(w);
    w->answers = {600, 601, 602};
    gGrunt = w;
    gApp->PostCommand(600, 1);
    gApp->PostCommand(602, 3);
    gApp->Idle();
    EXPECT_EQ(LinesWith("W DoCommand"),
              (std::vector<std::string>{"W DoCommand 600 arg 1", "W DoCommand 602 arg 3", "W DoCommand 601 arg 2"}));
}

TEST_F(AppLoop, ACommandForADisposedViewFallsBackToTheFocusChain) {
    CRecordingWin* w = Window("W");
    CRecordingWin* p = Pane("P", w);
    w->answers = {700};
    p->answers = {700};
    gGrunt = w;
    gApp->PostCommandToView(p, 700, 5);
    p->Dispose();
    Lines().clear();
    gApp->Idle();
    ASSERT_GE(Lines().size(), 2u);
    EXPECT_EQ(std::vector<std::string>(Lines().begin(), Lines().begin() + 2),
              (std::vector<std::string>{"DoTheCommand 700", "W DoCommand 700 arg 5"}));
}

TEST_F(AppLoop, ACommandForALiveViewGoesStraightToIt) {
    CRecordingWin* w = Window("W");
    CRecordingWin* p = Pane("P", w);
    p->answers = {700};
    gApp->PostCommandToView(p, 700, 5);
    Lines().clear();
    gApp->Idle();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"P DoCommand 700 arg 5"}));
}

// A view built at the very address of one that died while a command for it
// waited: the command is the dead view's, so it takes the way of a command whose
// view is gone (the focus chain) and never reaches the new view.
TEST_F(AppLoop, ACommandForADeadViewNeverReachesTheViewBuiltAtItsAddress) {
    CRecordingWin* w = Window("W");
    w->answers = {700};
    gGrunt = w;
    alignas(CRecordingWin) unsigned char storage[sizeof(CRecordingWin)];
    RECT r{10, 10, 110, 60};
    // Views expect their memory cleared, as their own allocator does.
    std::memset(storage, 0, sizeof storage);
    auto* p = ::new (storage) CRecordingWin("P");
    ASSERT_EQ(p->IWin("P", &r, 2, kWFChildPane, w, w), 0);
    p->answers = {700};
    gApp->PostCommandToView(p, 700, 5);
    p->~CRecordingWin();
    std::memset(storage, 0, sizeof storage);
    auto* q = ::new (storage) CRecordingWin("Q");
    ASSERT_EQ(q->IWin("Q", &r, 2, kWFChildPane, w, w), 0);
    q->answers = {700};
    // The address really is the old one, and a live view's.
    ASSERT_EQ(static_cast<void*>(q), static_cast<void*>(p));
    ASSERT_TRUE(IsValidView(q));
    Lines().clear();
    gApp->Idle();
    EXPECT_TRUE(LinesWith("Q DoCommand").empty());
    EXPECT_EQ(LinesWith("W DoCommand"), (std::vector<std::string>{"W DoCommand 700 arg 5"}));
    q->~CRecordingWin();
}

// The handle of a dead view names its slot with the old generation: the view
// that takes the slot next has a new generation and is not found by the old one.
TEST_F(AppLoop, ACommandForADeadViewIsNotDeliveredToTheViewThatTookItsSlot) {
    CRecordingWin* w = Window("W");
    gGrunt = w;
    CRecordingWin* p = Pane("P", w);
    const tViewHandle old = p->GetHandle();
    ASSERT_NE(old.slot, 0u);
    EXPECT_EQ(ViewFromHandle(old), p);
    gApp->PostCommandToView(p, 700, 5);
    p->Dispose();
    EXPECT_EQ(ViewFromHandle(old), nullptr);
    CRecordingWin* q = Pane("Q", w);
    q->answers = {700};
    ASSERT_EQ(q->GetHandle().slot, old.slot);
    EXPECT_NE(q->GetHandle().generation, old.generation);
    EXPECT_EQ(ViewFromHandle(old), nullptr);
    EXPECT_EQ(ViewFromHandle(q->GetHandle()), q);
    Lines().clear();
    gApp->Idle();
    EXPECT_TRUE(LinesWith("Q DoCommand").empty());
    EXPECT_EQ(LinesWith("DoTheCommand"), (std::vector<std::string>{"DoTheCommand 700"}));
    // A view that is alive but out of every live tree is not found either.
    q->ChuckSubViewsAndRemoveFromVisualHierarchy();
    EXPECT_EQ(ViewFromHandle(q->GetHandle()), nullptr);
    q->Dispose();
}

TEST_F(AppLoop, TheRingNeverLosesOrOverwritesAWaitingCommand) {
    CRecordingWin* w = Window("W");
    gGrunt = w;
    for (long i = 1; i <= 600; ++i) w->answers.insert(1000 + i);
    // 256 waiting, then the 257th and many more.
    for (long i = 1; i <= 600; ++i) ASSERT_EQ(gApp->PostCommand(1000 + i, i), 0) << i;
    EXPECT_EQ(PostedCommandCount(), 600);
    Lines().clear();
    gApp->Idle();
    auto ran = LinesWith("W DoCommand");
    ASSERT_EQ(ran.size(), 600u);
    for (long i = 1; i <= 600; ++i) {
        EXPECT_EQ(ran[i - 1], "W DoCommand " + std::to_string(1000 + i) + " arg " + std::to_string(i));
    }
}

TEST_F(AppLoop, GrowingTheRingKeepsTheOrderWhenItHasWrapped) {
    CRecordingWin* w = Window("W");
    gGrunt = w;
    for (long i = 1; i <= 500; ++i) w->answers.insert(i);
    // Move the read position to the middle, so the waiting commands wrap.
    for (long i = 1; i <= 200; ++i) gApp->PostCommand(i, 0);
    gApp->Idle();
    Lines().clear();
    // 300 waiting: the ring of 256 wraps after 56 of them, then fills and grows
    // (it holds at most one less than its size) with its contents wrapped.
    for (long i = 201; i <= 500; ++i) ASSERT_EQ(gApp->PostCommand(i, 0), 0) << i;
    ASSERT_EQ(PostedCommandCount(), 300);
    ASSERT_GT(PostedCommandCount(), kPostedCommandRing);
    gApp->Idle();
    auto ran = LinesWith("W DoCommand");
    ASSERT_EQ(ran.size(), 300u);
    for (long i = 0; i < 300; ++i) EXPECT_EQ(ran[i], "W DoCommand " + std::to_string(201 + i) + " arg 0");
}

TEST_F(AppLoop, APostBeyondTheLimitIsRefusedAndNothingWaitingIsLost) {
    for (int i = 0; i < kMaxPostedCommands - 1; ++i) ASSERT_EQ(gApp->PostCommand(5000 + (i % 900), 0), 0);
    EXPECT_NE(gApp->PostCommand(42, 0), 0);
    EXPECT_EQ(PostedCommandCount(), kMaxPostedCommands - 1);
    ClearPostedCommands();
}

// A focus handler that records its idle passes.
TEST_F(AppLoop, TheFocusHandlerIdlesOnTheFirstPassAndEveryEleventhAfter) {
    CRecordingWin* w = Window("W");
    w->BecomeFocus();
    gGrunt = w;
    Lines().clear();
    for (int i = 0; i < 34; ++i) gApp->Idle();
    EXPECT_EQ(LinesWith("W Idle"), (std::vector<std::string>{"W Idle on pass 1", "W Idle on pass 12",
                                                             "W Idle on pass 23", "W Idle on pass 34"}));
}

TEST_F(AppLoop, TheApplicationAsFocusHandlerNeverGetsTheFocusIdle) {
    gGrunt = gApp;
    // The recording application counts its passes; a focus idle call would recurse
    // into the application's Idle and count extra passes.
    for (int i = 0; i < 12; ++i) gApp->Idle();
    EXPECT_EQ(app->passes, 12);
}

TEST_F(AppLoop, TimersRunFromTheSlowPassOnlyAndAgainAfterTheirInterval) {
    auto* t = new CRecordingTimer("T", 100);
    gApp->Idle();  // no slow pass yet: less than 30 ticks since the last
    EXPECT_TRUE(LinesWith("T Slice").empty());
    QvClockAdvance(31 * 16);
    gApp->Idle();
    EXPECT_EQ(LinesWith("T Slice").size(), 1u);
    EXPECT_EQ(t->DueTime(), static_cast<unsigned long>(TQTickCount()) + 100);
    QvClockAdvance(31 * 16);
    gApp->Idle();  // slow pass, but not due yet
    EXPECT_EQ(LinesWith("T Slice").size(), 1u);
    QvClockAdvance(80 * 16);
    gApp->Idle();
    EXPECT_EQ(LinesWith("T Slice").size(), 2u);
}

TEST_F(AppLoop, TheSlowPassKeepsItsPaceWhenTheClockWraps) {
    // Just before the 32-bit millisecond clock wraps.
    QvClockSetFake(0xFFFFFFFFu - 100);
    auto* t = new CRecordingTimer("T", 0);  // due at once: made at the new time
    (void)t;
    LastSlowIdleTime = TQTickCount();
    QvClockAdvance(40 * 16);  // past the wrap
    gApp->Idle();
    EXPECT_EQ(LinesWith("T Slice").size(), 1u);
}

// The tick count has 28 bits and wraps after about 49.7 days of uptime; a timer
// whose next run falls after the wrap keeps running, and none runs early.
TEST_F(AppLoop, TimersKeepTheirPaceAcrossTheWrapOfTheTickCount) {
    QvClockSetFake(static_cast<DWORD>(kTQTickMask - 40) << 4);
    auto* fast = new CRecordingTimer("F", 20);
    auto* slow = new CRecordingTimer("S", 100);
    LastSlowIdleTime = TQTickCount();
    QvClockAdvance(31 * 16);
    gApp->Idle();  // both run; next due 11 and 91 ticks after the wrap
    EXPECT_EQ(LinesWith("F Slice").size(), 1u);
    EXPECT_EQ(LinesWith("S Slice").size(), 1u);
    EXPECT_EQ(fast->DueTime(), 10u);
    EXPECT_EQ(slow->DueTime(), 90u);
    QvClockAdvance(31 * 16);
    gApp->Idle();  // 21 ticks after the wrap
    ASSERT_LT(static_cast<unsigned long>(TQTickCount()), 30u);
    EXPECT_EQ(LinesWith("F Slice").size(), 2u);
    EXPECT_EQ(LinesWith("S Slice").size(), 1u);
    for (int i = 0; i < 3; ++i) {
        QvClockAdvance(31 * 16);
        gApp->Idle();
    }
    EXPECT_EQ(LinesWith("S Slice").size(), 2u);
}

TEST_F(AppLoop, ANewTimerIsAtTheHeadOfTheListAndDueAtOnce) {
    auto* a = new CRecordingTimer("A");
    auto* b = new CRecordingTimer("B");
    EXPECT_EQ(CTimer::gTimerList, b);
    EXPECT_EQ(b->Next(), a);
    EXPECT_EQ(b->DueTime(), static_cast<unsigned long>(TQTickCount()));
}

// The timer walk when a Slice deletes timers; under the address sanitizer a walk
// that followed a freed timer fails the test.
struct TimerDeletion {
    const char* name;
    bool self;           // the first timer run deletes itself
    bool next;           // the first timer run deletes the one after it
    std::vector<std::string> slices;
};

class TimerDeletionTest : public FrameworkTest, public ::testing::WithParamInterface<TimerDeletion> {};

TEST_P(TimerDeletionTest, TheWalkNeverTouchesADeletedTimer) {
    const TimerDeletion& c = GetParam();
    auto* last = new CRecordingTimer("C");
    auto* middle = new CRecordingTimer("B");
    auto* first = new CRecordingTimer("A");  // head of the list: runs first
    (void)last;
    first->deleteSelf = c.self;
    if (c.next) first->deleteOther = middle;
    QvClockAdvance(31 * 16);
    gApp->Idle();
    EXPECT_EQ(LinesWith("A Slice").size() + LinesWith("B Slice").size() + LinesWith("C Slice").size(),
              c.slices.size());
    std::vector<std::string> slices;
    for (const auto& l : Lines()) {
        if (l.find(" Slice") != std::string::npos) slices.push_back(l);
    }
    EXPECT_EQ(slices, c.slices);
    // The deleted timers are gone from the list; a second pass runs only the rest.
    for (CTimer* t = CTimer::gTimerList; t; t = t->Next()) EXPECT_TRUE(CTimer::IsValidTimer(t));
    if (c.self) {
        EXPECT_FALSE(CTimer::IsValidTimer(first));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerDeletionTest,
    ::testing::Values(TimerDeletion{"none", false, false, {"A Slice", "B Slice", "C Slice"}},
                      TimerDeletion{"itself", true, false, {"A Slice", "B Slice", "C Slice"}},
                      TimerDeletion{"theNextOne", false, true, {"A Slice", "C Slice"}},
                      TimerDeletion{"both", true, true, {"A Slice", "C Slice"}}),
    [](const ::testing::TestParamInfo<TimerDeletion>& i) { return std::string(i.param.name); });

TEST_F(AppLoop, ATimerThatDeletedItselfIsNotTouchedAgain) {
    auto* t = new CRecordingTimer("T");
    t->deleteSelf = true;
    QvClockAdvance(31 * 16);
    gApp->Idle();
    EXPECT_EQ(LinesWith("T ").size(), 2u);  // its slice and its death
    QvClockAdvance(1000 * 16);
    gApp->Idle();
    EXPECT_EQ(LinesWith("T Slice").size(), 1u);
    EXPECT_EQ(CTimer::gTimerList, nullptr);
}

TEST_F(AppLoop, TheLoopEndsAtQuitAndPollsOnlyWhileThePriorityLasts) {
    // Polling passes idle even when nothing waits.
    gSystemPriority = 3;
    int before = app->passes;
    gApp->MainEvent();
    EXPECT_EQ(gSystemPriority, 2);
    EXPECT_EQ(app->passes, before + 1);
    // Command 1 posts the quit message; the loop stops at it without idling.
    gApp->DoCommand(kCmdQuit);
    before = app->passes;
    gApp->MainEvent();
    EXPECT_FALSE(gApp->IsRunning());
    EXPECT_EQ(app->passes, before);
    gSystemPriority = 0;
}

TEST_F(AppLoop, TheFrameTimerRunsTheIdleWorkAndTheWakeUpMessageOnlyWakes) {
    HWND frame = ghMainWindow;
    ASSERT_NE(frame, nullptr);
    int before = app->passes;
    EXPECT_EQ(SendMessageA(frame, WM_TIMER, kFrameTimerID, 0), 0);
    EXPECT_EQ(app->passes, before + 1);
    EXPECT_EQ(SendMessageA(frame, kMsgWakeLoop, static_cast<WPARAM>(-1), 2), 0);
    EXPECT_EQ(app->passes, before + 1);
}

// On the fake clock the loop's wait moves the clock to the next timer: the
// step a pass takes shows the frame timer's period.
TEST_F(AppLoop, WithNothingHappeningTheLoopRestsAndAnyMessageWakesItToTheQuickPace) {
    HWND frame = ghMainWindow;
    ASSERT_NE(frame, nullptr);
    gSystemPriority = 0;
    auto step = [] {
        const DWORD before = GetTickCount();
        gApp->MainEvent();
        return GetTickCount() - before;
    };
    // What the fixture left waiting (paints) goes first.
    DWORD first = 0;
    for (int i = 0; i < 100 && (first = step()) == 0; ++i) {
    }
    EXPECT_EQ(first, kFrameTimerMs);
    // Quiet passes at the quick pace, until the loop rests.
    int quick = 1;
    while (step() == kFrameTimerMs && quick < 1000) ++quick;
    EXPECT_GE(quick, kQuietTicksBeforeRest - 1);
    EXPECT_LE(quick, kQuietTicksBeforeRest + 1);
    // Resting: the idle work still runs, at the slow pass's pace.
    int before = app->passes;
    EXPECT_EQ(step(), kRestingTimerMs);
    EXPECT_EQ(step(), kRestingTimerMs);
    EXPECT_GT(app->passes, before);

    // A message wakes the loop: it is taken at once, and the quick pace is back.
    PostMessageA(frame, WM_NULL, 0, 0);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(step(), kFrameTimerMs);
}

TEST_F(AppLoop, HelpCommandsOpenTheHelpFileOfTheProgramFolder) {
    QvClearHelpRequests();
    struct Case {
        long cmd;
        UINT command;
    } cases[] = {{kCmdHelpContents, HELP_FINDER}, {kCmdHelpSearch, HELP_PARTIALKEY}, {kCmdHelpOnHelp, HELP_HELPONHELP}};
    for (const Case& c : cases) gApp->DoCommand(c.cmd);
    gApp->ShowHelpContext(77);
    const auto& r = QvHelpRequests();
    ASSERT_EQ(r.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].command, cases[i].command);
        EXPECT_TRUE(r[i].file.size() > 9 && r[i].file.compare(r[i].file.size() - 9, 9, "\\QVIC.HLP") == 0) << r[i].file;
        EXPECT_EQ(r[i].owner, ghMainWindow);
    }
    EXPECT_EQ(r[1].key, "");
    EXPECT_EQ(r[3].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(r[3].data, 77u);
    EXPECT_NE(r[3].file.find("QVIC.HLP>ADMFORMS"), std::string::npos);
}

TEST_F(AppLoop, StartUpMakesTheFrameTheWheelMessageAndTheWindowClass) {
    EXPECT_NE(gRegisteredMouseWheelMsg, 0);
    EXPECT_EQ(gRegisteredMouseWheelMsg, RegisterWindowMessageA("MSWHEEL_ROLLMSG"));
    ASSERT_NE(gApp->GetMainFrame(), nullptr);
    // The application takes the focus chain, and the frame, once shown, takes it over.
    CView* focus = FindLiveView(gGrunt);
    EXPECT_TRUE(gGrunt == gApp || (focus && IsValidSubView(gApp->GetMainFrame(), focus)));
    EXPECT_EQ(gApp->GetMainFrame()->GetWindHnd(), ghMainWindow);
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfoA(nullptr, kFrameworkWindowClass, &wc) || GetClassInfoA(QvProgramInstance(), kFrameworkWindowClass, &wc));
    EXPECT_EQ(wc.lpfnWndProc, &QVStubWinProc);
    EXPECT_EQ(wc.cbWndExtra, 4);
    // A second start fails: the class exists.
    CRecordingApp second;
    EXPECT_EQ(second.IApp(0), -1);
}

TEST_F(AppLoop, SingleDocumentModeFromTheIniFileDecidesTheTrayIcon) {
    static char ini[] = "FWTEST.INI";
    char* saved = gpInifile;
    gpInifile = ini;
    for (const char* sdi : {"1", "0"}) {
        WritePrivateProfileStringA("QVSetup", "SDI", sdi, ini);
        gApp->Dispose();
        app = new CRecordingApp;
        gApp = app;
        ASSERT_EQ(app->IApp(0), 0);
        EXPECT_EQ(app->IsSDI(), sdi[0] == '1');
        EXPECT_EQ(gUseTaskTray, sdi[0] == '1') << "SDI=" << sdi;  // the platform reports version 4
    }
    gpInifile = saved;
}

}  // namespace
}  // namespace fwtest
