// The calendar's expansion of repeating meetings, as a month view refills:
//
//   BM_CalendarMonthRefill/N   ours: a meeting sorter over the six weeks of a
//                              month grid gets N daily meetings (each a row of
//                              the folder, started years before the range, of
//                              different times and lengths), expands them into
//                              day pieces, sorts them and marks conflicts.
//                              Reference: a plain loop over the 42 dates that
//                              writes the same N x 42 occurrence starts.
//                              "ours_per_s" at N = 300 is about a third of that
//                              at N = 100 while the work grows linearly.
//   BM_CalendarViewSwitch/N    ours: the same meetings filled into the week and
//                              then the day range, as switching views does;
//                              reference: the same plain loop over 7 + 1 dates.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/side_by_side.h"
#include "folders/recurrence.h"
#include "foundation/calendar.h"

using namespace folders;

namespace {

constexpr uint32_t kDay = 86400;

uint32_t Date(int year, int month, int day) {
    TQDateTimeRec rec{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day), 0, 0, 0, 0};
    DWORD s = 0;
    TQDateToSeconds(&rec, &s);
    return s;
}

std::vector<tMeetingInfo> DailyMeetings(int n) {
    std::vector<tMeetingInfo> all(static_cast<size_t>(n));
    const uint32_t first = Date(2021, 3, 1);
    for (int i = 0; i < n; ++i) {
        tMeetingInfo& m = all[static_cast<size_t>(i)];
        m.start = first + static_cast<uint32_t>(i % 97) * kDay + 6 * 3600 + static_cast<uint32_t>(i % 48) * 900;
        m.duration = 900 + static_cast<uint32_t>(i % 8) * 900;
        m.repeatKind = kRepeatDaily;
    }
    return all;
}

size_t Fill(const std::vector<tMeetingInfo>& meetings, uint32_t from, uint32_t to) {
    CMeetingSorter sorter(from, to, from, 0, kTQNoTimeZone, kTQNoTimeZone, 21);
    int16_t row = 0;
    for (const tMeetingInfo& m : meetings) sorter.AddMeetingEvent(m, row++);
    sorter.CalcMeetings();
    int32_t count = 0;
    benchmark::DoNotOptimize(sorter.GetElements(&count));
    return static_cast<size_t>(count);
}

// The reference: each meeting's occurrence on each day of the range, by a loop
// over dates.
size_t PlainLoop(const std::vector<tMeetingInfo>& meetings, uint32_t from, int days, std::vector<uint32_t>* out) {
    out->clear();
    for (const tMeetingInfo& m : meetings) {
        const uint32_t timeOfDay = m.start % kDay;
        for (int d = 0; d < days; ++d) out->push_back(from + static_cast<uint32_t>(d) * kDay + timeOfDay);
    }
    benchmark::DoNotOptimize(out->data());
    return out->size();
}

void BM_CalendarMonthRefill(benchmark::State& state) {
    const std::vector<tMeetingInfo> meetings = DailyMeetings(static_cast<int>(state.range(0)));
    uint32_t from = 0, to = 0;
    CalculateTimeBracket(Date(2024, 5, 15), 158, &from, &to, 1);
    std::vector<uint32_t> reference;
    reference.reserve(meetings.size() * 42);
    size_t pieces = 0;
    qvbench::SideBySide(
        state, 0, [&] { pieces = Fill(meetings, from, to); }, [&] { PlainLoop(meetings, from, 42, &reference); });
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_CalendarMonthRefill)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_CalendarViewSwitch(benchmark::State& state) {
    const std::vector<tMeetingInfo> meetings = DailyMeetings(static_cast<int>(state.range(0)));
    uint32_t weekFrom = 0, weekTo = 0, dayFrom = 0, dayTo = 0;
    CalculateTimeBracket(Date(2024, 5, 15), 159, &weekFrom, &weekTo, 2);
    CalculateTimeBracket(Date(2024, 5, 15), 160, &dayFrom, &dayTo, 2);
    std::vector<uint32_t> reference;
    reference.reserve(meetings.size() * 8);
    qvbench::SideBySide(
        state, 0,
        [&] {
            Fill(meetings, weekFrom, weekTo);
            Fill(meetings, dayFrom, dayTo);
        },
        [&] {
            PlainLoop(meetings, weekFrom, 7, &reference);
            PlainLoop(meetings, dayFrom, 1, &reference);
        });
}
BENCHMARK(BM_CalendarViewSwitch)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
