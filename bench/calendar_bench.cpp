// The calendar's expansion of repeating meetings, as a month view refills:
//
//   BM_CalendarMonthRefill/N   ours: a meeting sorter over the six weeks of a
//                              month grid gets N daily meetings (each a row of
//                              the folder, started years before the range, of
//                              different times and lengths), expands them into
//                              day pieces, sorts them and marks conflicts.
//                              Reference: a plain loop over the 42 dates that
//                              writes the same N x 42 occurrence starts.
//                              "per_piece_us" is the fill's time per day piece
//                              and "per_piece_log2_ns" that over log2 of the
//                              pieces: flat from 100 to 1,000 meetings while
//                              the fill grows no faster than n log n.
//   BM_CalendarViewSwitch/N    ours: the same meetings filled into the week and
//                              then the day range, as switching views does;
//                              reference: the same plain loop over 7 + 1 dates.
//   BM_CalendarPaneRefill/N    ours: the calendar pane of a folder window in a
//                              headless application, its folder holding N
//                              daily meetings as rows: the month view's refill
//                              (an event box for each of the N x 42 pieces in
//                              the day lists, "refill_ms") and a switch to the
//                              week and back to the month ("switch_ms").
//                              Reference: the plain loop over the 42 dates;
//                              "refill_per_piece_us" stays flat while the
//                              refill grows no faster than its pieces, and
//                              "refill_per_piece_log2_ns" (the same over log2
//                              of the pieces) while it grows no faster than
//                              n log n; at 100, 300 and 1,000 meetings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/object_views.h"
#include "bench/fieldrecords.h"
#include "bench/headless_app.h"
#include "bench/side_by_side.h"
#include "client/clientobject.h"
#include "folders/calendarpane.h"
#include "folders/messagelist.h"
#include "folders/recurrence.h"
#include "foundation/byteorder.h"
#include "foundation/calendar.h"
#include "foundation/charsets.h"
#include "link/records.h"
#include "tests/foundation/program_chain.h"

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
    using Clock = std::chrono::steady_clock;
    double filling = 0;
    qvbench::SideBySide(
        state, 0,
        [&] {
            const auto start = Clock::now();
            pieces = Fill(meetings, from, to);
            filling += std::chrono::duration<double>(Clock::now() - start).count();
        },
        [&] { PlainLoop(meetings, from, 42, &reference); });
    state.counters["pieces"] = static_cast<double>(pieces);
    if (pieces && state.iterations()) {
        const double perPiece = filling / static_cast<double>(state.iterations()) / static_cast<double>(pieces);
        state.counters["per_piece_us"] = 1e6 * perPiece;
        state.counters["per_piece_log2_ns"] = 1e9 * perPiece / std::log2(static_cast<double>(pieces));
    }
}
BENCHMARK(BM_CalendarMonthRefill)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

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

constexpr int kServerVersion = 6200;
constexpr int16_t kCalendarID = 21;

std::vector<uint8_t> Be32(uint32_t v) {
    std::vector<uint8_t> out(4);
    PutBE32(out.data(), v);
    return out;
}

// Reply-8 records of the calendar's rows: each meeting with its title (9),
// start (1001), length (1002), daily repeat (1007) and task flag (1011, 0).
std::vector<std::vector<uint8_t>> CalendarRows(const std::vector<tMeetingInfo>& meetings) {
    std::vector<std::vector<uint8_t>> all;
    for (size_t i = 0; i < meetings.size(); ++i) {
        const tMeetingInfo& m = meetings[i];
        std::vector<uint8_t> f;
        std::vector<uint8_t> entry(16, 0);
        entry[0] = 12;
        PutBE32(entry.data() + 2, m.start);
        qvbench::AppendField(&f, 2, 121, entry);
        const std::string title = "Meeting " + std::to_string(i);
        std::vector<uint8_t> text(1, static_cast<uint8_t>(title.size()));
        text.insert(text.end(), title.begin(), title.end());
        qvbench::AppendField(&f, 9, 0, text);
        qvbench::AppendField(&f, 1001, 14, Be32(m.start));
        qvbench::AppendField(&f, 1002, 14, Be32(m.duration));
        qvbench::AppendField(&f, 1007, 7, {0, static_cast<uint8_t>(m.repeatKind)});
        qvbench::AppendField(&f, 1011, 7, {0, 0});  // scheduled, not a task
        all.push_back(qvbench::ListRowRecord(kCalendarID, static_cast<int>(i), f));
    }
    return all;
}

folders::CMessageList* gCalendarWindow = nullptr;

int MakeCalendarWindow(CQVObject* object, int, tReplyData* reply, CQVSendReply* request) {
    gCalendarWindow = new folders::CMessageList;
    return gCalendarWindow->IMessageList(object, request, reply);
}

void BM_CalendarPaneRefill(benchmark::State& state) {
    TQInitTranslators();
    qvbench::HeadlessApp app;
    ProgramResourceChain resources;
    const std::vector<tMeetingInfo> meetings = DailyMeetings(static_cast<int>(state.range(0)));
    qvbench::ScopedObjectViews views;
    ClientObjectViews().makeMessageList = MakeCalendarWindow;
    CQVObject object(nullptr);
    {
        uint8_t open[36] = {};
        open[2] = 2;   // a folder
        open[3] = 21;  // a calendar
        PutBE16(open + 4, static_cast<uint16_t>(kCalendarID));
        PutBE16(open + 10, static_cast<uint16_t>(meetings.size()));
        PutBE16(open + 12, 40);
        PutBE16(open + 14, 40);
        PutBE16(open + 16, 600);
        PutBE16(open + 18, 900);
        PutBE32(open + 30, 0x68);
        tReplyData reply;
        UnpackReply(7, open, &reply, sizeof open, kServerVersion);
        object.RequestMatch(7, &reply, nullptr);
        object.GotAllFieldData();
        for (const auto& row : CalendarRows(meetings)) {
            UnpackReply(8, row.data(), &reply, static_cast<uint32_t>(row.size()), kServerVersion);
            object.HandleObjData(&reply);
        }
        uint8_t end[10] = {};
        PutBE16(end, static_cast<uint16_t>(kCalendarID));
        PutBE16(end + 2, 24);
        PutBE16(end + 8, 0x8000);
        UnpackReply(8, end, &reply, sizeof end, kServerVersion);
        object.HandleObjData(&reply);
    }
    auto* pane = gCalendarWindow ? dynamic_cast<folders::CCalendarPane*>(gCalendarWindow->GetLowerList()) : nullptr;
    if (!pane) {
        state.SkipWithError("no calendar pane");
        return;
    }
    pane->TurnTo(Date(2024, 5, 15));
    pane->DoCommand(folders::kCmdMonthView);
    size_t pieces = 0;
    for (int16_t g = 2000; g < 2042; ++g) pieces += pane->EventBoxes(g).size();
    std::vector<uint32_t> reference;
    reference.reserve(meetings.size() * 42);
    const uint32_t from = pane->GetRangeFirst();
    using Clock = std::chrono::steady_clock;
    double refilling = 0, switching = 0;
    qvbench::SideBySide(
        state, 0,
        [&] {
            const auto start = Clock::now();
            pane->ReBuildReSort(1, 1);
            const auto middle = Clock::now();
            pane->DoCommand(folders::kCmdWeekView);
            pane->DoCommand(folders::kCmdMonthView);
            refilling += std::chrono::duration<double>(middle - start).count();
            switching += std::chrono::duration<double>(Clock::now() - middle).count();
        },
        [&] { PlainLoop(meetings, from, 42, &reference); });
    const double runs = static_cast<double>(state.iterations());
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["refill_ms"] = 1000 * refilling / runs;
    state.counters["switch_ms"] = 1000 * switching / runs;
    if (pieces) {
        const double perPiece = refilling / runs / static_cast<double>(pieces);
        state.counters["refill_per_piece_us"] = 1e6 * perPiece;
        state.counters["refill_per_piece_log2_ns"] = 1e9 * perPiece / std::log2(static_cast<double>(pieces));
    }
}
BENCHMARK(BM_CalendarPaneRefill)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
