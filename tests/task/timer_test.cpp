// Tick timers and the task library of the single-threaded form, on the fake clock.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/debug_out.h"
#include "platform/clock.h"
#include "task/timers.h"
#include "task/worker.h"

namespace {

// Starts each of its tests on the fake clock at 100000 ms, so time moves only when the test says
// so. TearDown returns to the real clock for the tests that follow.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(100000);
    }
    void TearDown() override { QvClockUseFake(false); }
};

std::string gOut;
void Sink(const char* t) { gOut += t; }

}  // namespace

TEST_F(TimerTest, Conversions) {
    // Ticks become milliseconds as ticks * 100 / 6, rounded down: 1 gives 16 and 6 gives 100. For
    // the last pair the product 3579139400 still fits in 32 bits.
    const uint32_t ticks[][2] = {{0, 0}, {1, 16}, {6, 100}, {60, 1000}, {35791394, 596523233}};
    for (auto& t : ticks) EXPECT_EQ(TicksToMs(t[0]), t[1]) << t[0];
    EXPECT_EQ(MsToTicks(1000), 60u);
    // The way back also rounds down: 16 * 6 / 100 is 0 and 17 * 6 / 100 is 1, so a tick turned
    // into 16 ms does not come back as a tick.
    EXPECT_EQ(MsToTicks(16), 0u);
    EXPECT_EQ(MsToTicks(17), 1u);
    EXPECT_EQ(MsToNative(1234), 1234u);
    EXPECT_EQ(NativeToMs(1234), 1234u);
}

TEST_F(TimerTest, DefaultTimerIsExpiredAndNeverNeverExpires) {
    TQTimer t;
    EXPECT_TRUE(t.IsExpired());
    EXPECT_EQ(t.rough, 1);
    t.SetExpiryNever();
    QvClockAdvance(0x7FFFFFFF);
    EXPECT_FALSE(t.IsExpired());
    TQTimer zero(0, 0);
    EXPECT_TRUE(zero.IsExpired()) << "a timer of 0 ticks is expired at once";
}

TEST_F(TimerTest, PreciseTimerOfOneTick) {
    TQTimer t(1, 0);
    EXPECT_EQ(t.expiryLen, 16u);
    QvClockAdvance(15);
    EXPECT_FALSE(t.IsExpired());
    QvClockAdvance(1);
    EXPECT_TRUE(t.IsExpired());
    // Start moves the base to the present, so the 16 ms already gone are not counted.
    t.Start();
    QvClockAdvance(1000);
    EXPECT_EQ(t.Elapsed(), 60u);
    EXPECT_EQ(t.ElapsedMS(), 1000u);
}

TEST_F(TimerTest, RoughTimerRunsOnTheTickClock) {
    // A rough timer's clock moves 100/6 ms per 16 ms tick: 1000 ms pass after ~960 ms.
    QvClockSetFake(0);
    TQTimer t(0, 1);
    t.SetExpiryMs(1000);
    int ms = 0;
    // The second condition ends the loop if the timer never expires.
    while (!t.IsExpired() && ms < 2000) {
        QvClockAdvance(1);
        ++ms;
    }
    // 1000 ms are 60 ticks, reached after 60 * 16 = 960 ms; the bounds allow one tick either way.
    EXPECT_GE(ms, 944);
    EXPECT_LE(ms, 976);
}

TEST_F(TimerTest, ExpirySurvivesTheWrapAndTheCaps) {
    QvClockSetFake(0xFFFFFF00u);
    TQTimer t(0, 0);
    t.SetExpiryMs(1000);
    // 0xFFFFFF00 + 0x200 wraps to 0x100, but the unsigned difference is still 512 ms, short of the
    // 1000 set.
    QvClockAdvance(0x200);  // the millisecond counter wraps
    EXPECT_FALSE(t.IsExpired());
    QvClockAdvance(1000);
    EXPECT_TRUE(t.IsExpired());
    // A clock behind the base counts as expired.
    t.SetExpiryMs(5000);
    // Ten below the base, the unsigned difference is 4294967286, far more than 5000.
    QvClockSetFake(GetTickCount() - 10);
    EXPECT_TRUE(t.IsExpired());
    // The constructor caps the ticks; SetExpiry does not (the product wraps).
    TQTimer capped(0xFFFFFFFFul, 0);
    EXPECT_EQ(capped.expiryLen, TicksToMs(35791394));
    capped.SetExpiry(0x3000000ul);
    // 50331648 * 100 wraps to 738197504 in 32 bits, and a sixth of that is 123032917 ms.
    EXPECT_EQ(capped.expiryLen, static_cast<uint32_t>(0x3000000ul * 100u) / 6u);
}

TEST_F(TimerTest, RoughDateIsCachedForSixtyTicks) {
    QvClockSetFake(1000000);
    // These globals outlive a test, so they are cleared to force a first read.
    gRoughTicks = 0;
    gDateTicks = 0;
    gRoughDate = 0;
    uint32_t first = TQTaskRoughDateTime(nullptr);
    EXPECT_NE(first, 0u);
    gRoughDate = 5;  // a stale value stays until 60 ticks have passed
    // 30 ticks now and 40 more below make 70, which passes the limit only on the second advance.
    QvClockAdvance(16 * 30);
    TQTaskRoughTickCount(0);
    unsigned long out = 0;
    EXPECT_EQ(TQTaskRoughDateTime(&out), 5u);
    EXPECT_EQ(out, 5ul);
    QvClockAdvance(16 * 40);
    EXPECT_EQ(TQTaskRoughDateTime(nullptr), 5u) << "not re-read without a rough tick read";
    TQTaskRoughTickCount(0);
    EXPECT_NE(TQTaskRoughDateTime(nullptr), 5u);
}

TEST(TaskLibrary, PerTaskValuesAndStubs) {
    TQTaskSetUserID(5);
    EXPECT_EQ(TQTaskGetUserID(0), 0);
    EXPECT_EQ(TQTaskGetUserID(1), 5);
    TQTaskSetUserText("a user text that is longer than thirty-one characters", 0);
    char buf[40];
    TQTaskGetUserText(buf, 0);
    // The text is cut to 31 characters.
    EXPECT_EQ(std::string(buf), std::string("a user text that is longer than thirty-one characters").substr(0, 31));
    TQTaskGetUserText(buf, 3);
    EXPECT_STREQ(buf, "");
    tTQTaskState st = -1;
    EXPECT_EQ(TQTaskGetState(0, &st), 0);
    EXPECT_EQ(st, 7);
    EXPECT_EQ(TQTaskGetState(2, &st), 1);
    EXPECT_EQ(st, 0);
    // The two GUI helpers stop at 0x7FFFFFFF instead of going past it.
    unsigned long v = 0x7FFFFFFF;
    EXPECT_EQ(TQTaskSafeGUIIncr(v), 0x7FFFFFFFul);
    EXPECT_EQ(TQTaskSafeGUIAssign(0x80000005ul), 0x7FFFFFFFul);
    long n = 3;
    // Incr, Decr and Set answer the value from before the change: 3, then 4, then 3, leaving n at
    // 9.
    EXPECT_EQ(TQTaskSafeIncr(&n), 3);
    EXPECT_EQ(TQTaskSafeDecr(&n), 4);
    EXPECT_EQ(TQTaskSafeSet(&n, 9), 3);
    EXPECT_EQ(n, 9);
    void* sem = TQTaskCreateSemaphore(1);
    EXPECT_NE(sem, nullptr);
    EXPECT_TRUE(TQTaskGetSemaphore(sem, 0));
    EXPECT_TRUE(TQTaskDestroySemaphore(sem));
    // Destroying clears the caller's pointer, so a second call finds null and answers false.
    EXPECT_EQ(sem, nullptr);
    EXPECT_FALSE(TQTaskDestroySemaphore(sem));
    EXPECT_EQ(_TQTaskInit(0, nullptr, 0), -1);
    EXPECT_EQ(TQTaskSend(1, 0L, nullptr), 1);
    // The function receives &n, and n is 9 by now, hence 10.
    EXPECT_EQ(TQTaskMain(0, nullptr, 0, [](void* d) -> long { return *static_cast<long*>(d) + 1; }, &n), 10);
    tTQTaskWorkerStats ws;
    // Filled with 7, so the zeros checked below must have been written by the call.
    for (auto& w : ws.words) w = 7;
    TQTaskGetWorkerStats(&ws, 0);
    for (auto w : ws.words) EXPECT_EQ(w, 0u);
}

TEST(TaskLibrary, ReportsEndTheirLineWithoutReporter) {
    gOut.clear();
    TQDebugSink old = TQSetDebugSink(Sink);
    TQTaskSetReporter(nullptr);
    // This form ends its line itself; the one with two leading numbers prints the text as given.
    TQTaskReport("value %d", 42);
    TQTaskReport(0, 0, "raw %s", "text");
    EXPECT_EQ(gOut, "value 42\nraw text");
    // Static, so the lambda can use it without a capture.
    static std::string seen;
    seen.clear();
    TQTaskSetReporter([](int a, int b, const char* f, va_list args) {
        char buf[100];
        std::vsnprintf(buf, sizeof buf, f, args);
        seen += std::to_string(a) + "," + std::to_string(b) + ":" + buf;
    });
    TQTaskReport("x%d", 1);
    // The short form passes 0,0 and adds no line end when a reporter is set.
    EXPECT_EQ(seen, "0,0:x1");
    EXPECT_EQ(gOut, "value 42\nraw text") << "with a reporter nothing reaches the console";
    TQTaskSetReporter(nullptr);
    TQSetDebugSink(old);
}
