#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace {
struct FakeClock : ::testing::Test {
    void SetUp() override { QvClockUseFake(true); }
    void TearDown() override {
        QvClockSetFake(0);
        QvClockUseFake(false);
    }
};
}  // namespace

TEST_F(FakeClock, MovesOnlyWhenTold) {
    QvClockSetFake(1000);
    EXPECT_TRUE(QvClockIsFake());
    EXPECT_EQ(GetTickCount(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    QvClockAdvance(16);
    EXPECT_EQ(GetTickCount(), 1016u);
}

TEST_F(FakeClock, WrapsAt32Bits) {
    QvClockSetFake(0xFFFFFFF0u);
    DWORD before = GetTickCount();
    QvClockAdvance(0x20);
    DWORD after = GetTickCount();
    EXPECT_EQ(after, 0x10u);
    EXPECT_EQ(after - before, 0x20u);  // elapsed time by unsigned subtraction survives the wrap
}

TEST_F(FakeClock, SleepAdvancesInsteadOfBlocking) {
    QvClockSetFake(500);
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    Sleep(60000);
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    EXPECT_EQ(GetTickCount(), 60500u);
    EXPECT_LT(t1.tv_sec - t0.tv_sec, 5);  // a minute-long sleep did not block
}

TEST(RealClock, FollowsTheMonotonicClock) {
    QvClockUseFake(false);
    EXPECT_FALSE(QvClockIsFake());
    DWORD a = GetTickCount();
    Sleep(25);
    DWORD b = GetTickCount();
    EXPECT_GE(b - a, 25u);
    EXPECT_LT(b - a, 5000u);
    // Counted from the system's start, not the process's: it reads as the
    // monotonic clock does, cut to 32 bits.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto before = static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
    DWORD now = GetTickCount();
    EXPECT_LT(now - before, 1000u) << "monotonic " << before << " tick count " << now;
}
