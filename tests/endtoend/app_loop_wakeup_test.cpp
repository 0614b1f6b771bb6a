// The application's own main loop (CApp::MainEvent, with GetMessage and its
// wait) against the test server, on the fake clock: records the link has
// already taken from the socket are read before the loop sleeps. On the fake
// clock time passes only while the loop waits for something to arrive, so a
// thread timer that comes round notes a sleep, and looks then whether the link
// holds the next record, which a wait on the socket would no longer show.
#include <gtest/gtest.h>

#include <string>

#include "client/clientobject.h"
#include "link/dlink.h"
#include "link/zov.h"
#include "tests/endtoend/folder_windows.h"
#include "tests/endtoend/home_session.h"

namespace {

using namespace appe2e;

int gSleeps = 0;
int gSleptWithRecords = 0;

// Whether any connection's link holds the next record in sequence, arrived and
// not yet taken.
bool LinkHoldsARecord() {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) {
        tLinkCB* link = c->GetLCB();
        if (!link || link->phase != kZOVPhaseData || !link->dataLink) continue;
        const tRxPool& rx = link->dataLink->rx;
        if (rx.slots && rx.n > 0 && rx.slots[rx.nextExpected & rx.mask].state == kRxReceived) return true;
    }
    return false;
}

void CALLBACK NoteSleep(HWND, UINT, UINT_PTR, DWORD) {
    ++gSleeps;
    if (LinkHoldsARecord()) ++gSleptWithRecords;
}

// A desktop of a few thousand rows comes in many windows of records; each
// window's records are all read before the loop sleeps again, and the loop
// does sleep once the desktop is in.
TEST(AppLoopWakeUp, RecordsTheLinkHoldsAreReadBeforeTheLoopSleeps) {
    constexpr int kRows = 3000;
    std::string world = "server version=6200\nuser name=demo password=Secret\n";
    for (int i = 0; i < kRows; ++i) world += "row type=2 name=Folder" + std::to_string(i) + "\n";
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start(world, &why)) << why;
    gSleeps = gSleptWithRecords = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, NoteSleep);
    ASSERT_NE(timer, 0u);

    auto rows = [] {
        folders::CMessageListTable* table = TableOf(FolderWindow(0));
        return table ? table->GetRows() : -1;
    };
    const bool allIn = WaitUntil([&] {
        const DWORD before = GetTickCount();
        session.app->MainEvent();
        // Time passed: the loop slept. The server runs on real time; it gets a
        // moment before the loop's next wait, so that time-outs counted on the
        // fake clock do not outrun it.
        if (GetTickCount() != before) QvPollDescriptors(1);
        return rows() == kRows;
    });
    EXPECT_TRUE(allIn) << "rows " << rows() << "\n" << session.peer.Text();
    // The loop slept along the way (waiting for the server), and never while
    // a record waited in the link.
    EXPECT_GT(gSleeps, 0);
    EXPECT_EQ(gSleptWithRecords, 0) << "of " << gSleeps << " sleeps";

    // With everything read, the loop sleeps with nothing waiting.
    const int sleeps = gSleeps;
    EXPECT_TRUE(WaitUntil([&] {
        session.app->MainEvent();
        return gSleeps > sleeps + 5;
    }));
    EXPECT_EQ(gSleptWithRecords, 0);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(session.End()) << session.peer.Text();
}

}  // namespace
