// Calendar arithmetic: event periods, view ranges, occurrence stepping and the
// meeting sorter.
#include "folders/recurrence.h"

#include <algorithm>

#include "foundation/calendar.h"

namespace folders {
namespace {

constexpr uint32_t kDay = 86400;
constexpr uint32_t kWeek = 7 * kDay;

// Granularity of the free-slot search when the caller gives none.
constexpr uint32_t kDefaultGranularity = 3600;

uint32_t ToSeconds(const TQDateTimeRec& rec) {
    DWORD seconds = 0;
    if (!TQDateToSeconds(&rec, &seconds)) return kNoOccurrence;
    return seconds;
}

// a + b, kNoOccurrence when the sum does not fit.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
    // The sum is formed in 64 bits, so it cannot wrap before the test. A result equal to
    // kNoOccurrence counts as not fitting too, since that value is reserved as the marker.
    const uint64_t r = static_cast<uint64_t>(a) + b;
    return r >= kNoOccurrence ? kNoOccurrence : static_cast<uint32_t>(r);
}

// The first multiple of g at or after x; kNoOccurrence when it does not fit.
uint32_t CeilToMultiple(uint32_t x, uint32_t g) {
    // Adding g - 1 before the division rounds up and leaves exact multiples alone: with g = 3600,
    // x = 3601 gives 7200 and x = 3600 stays 3600. g must not be zero; FindNextFreeTime puts in
    // its default first.
    const uint64_t r = (static_cast<uint64_t>(x) + g - 1) / g * g;
    return r >= kNoOccurrence ? kNoOccurrence : static_cast<uint32_t>(r);
}

bool IsWeekendDay(int16_t dayOfWeek) { return dayOfWeek == 1 || dayOfWeek == 7; }

bool IsEvent(const tCalcdMeeting& e) { return !e.isTask && !e.notScheduled; }
// AddMeetingEvent makes items without a task field kBusyFree, so the entries that pass here are
// events as well and stand together at the front after Sort.
bool IsBusy(const tCalcdMeeting& e) { return !e.isTask && e.busyKind != kBusyFree; }
uint32_t EndOf(const tCalcdMeeting& e) { return SaturatingAdd(e.start, e.duration); }

// Display order: events first, then open items before completed ones, items
// without a task field before tasks, then by day, priority and row.
bool Precedes(const tCalcdMeeting& a, const tCalcdMeeting& b) {
    if (IsEvent(a) != IsEvent(b)) return IsEvent(a);
    if (!IsEvent(a)) {
        // Bit 3 is the 8 that AddMeetingEvent adds for a completed task. The values of kPrioMap
        // stay below 8, so the bit cannot come from the priority itself.
        const bool doneA = (a.priority & 8) != 0, doneB = (b.priority & 8) != 0;
        if (doneA != doneB) return !doneA;
    }
    if (a.isTask != b.isTask) return a.isTask < b.isTask;
    if (a.notScheduled != b.notScheduled) return a.notScheduled < b.notScheduled;
    // For the pieces of an event dayKey is the start of the piece in seconds, not a midnight, so
    // events come out in order of time. CalculateConflicts and FindNextFreeTime both depend on
    // that.
    if (a.dayKey != b.dayKey) return a.dayKey < b.dayKey;
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.itemIndex < b.itemIndex;
}

}  // namespace

// Indexed by bits 5-7 of the item's flags: flags of 0x40 give index 2 and so priority 3. A lower
// value sorts earlier.
const int16_t kPrioMap[8] = {2, 1, 3, 4, 0, 0, 0, 0};

const tMeetingInfo kWorkDayTemplate = [] {
    tMeetingInfo m;
    m.start = 0;
    m.duration = kDay;
    m.repeatKind = kRepeatDaily;
    m.wholeDays = 1;
    return m;
}();

bool IsCalendarForm(int formId) { return formId == 161 || formId == 163; }

bool IsCalendarView(int viewId) { return (viewId >= 158 && viewId <= 160) || (viewId >= 164 && viewId <= 166); }

uint32_t NextOccurrence(const tMeetingInfo& m, uint32_t o, int16_t ownDay, int week) {
    TQDateTimeRec d;
    TQSecondsToDate(o, &d);
    uint32_t n = kNoOccurrence;
    switch (m.repeatKind) {
        case kRepeatDaily:
            n = SaturatingAdd(o, kDay);
            break;
        case kRepeatWeekly:
            n = SaturatingAdd(o, kWeek);
            break;
        case kRepeatBiweekly:
            n = SaturatingAdd(o, 2 * kWeek);
            break;
        case kRepeatMonthly:
        case kRepeatBimonthly:
        case kRepeatQuarterly: {
            // The month kinds differ just in how many single-month steps they take; ownDay goes
            // into each step, so the day wanted is not lost when a month on the way is shorter.
            const int steps = m.repeatKind == kRepeatMonthly ? 1 : m.repeatKind == kRepeatBimonthly ? 2 : 3;
            for (int i = 0; i < steps; ++i)
                if (!NextMonth(&d, ownDay)) return kNoOccurrence;
            n = ToSeconds(d);
            break;
        }
        case kRepeatYearly:
            if (!NextYear(&d, ownDay)) return kNoOccurrence;
            n = ToSeconds(d);
            break;
        case kRepeatWeekday:
            // The next day that is Monday to Friday (a start on a weekend day is
            // followed by the Monday).
            n = o;
            do {
                n = SaturatingAdd(n, kDay);
            } while (n != kNoOccurrence && IsWeekendDay(TimeToDayOfWeek(n)));
            break;
        case kRepeatWeekends:
            // Saturday to Sunday, Sunday to the next Saturday; a start on a working
            // day is followed by the coming Saturday.
            n = SaturatingAdd(o, d.dayOfWeek == 7 ? kDay : static_cast<uint32_t>(7 - (d.dayOfWeek % 7)) * kDay);
            break;
        case kRepeatMonthlyWeekday: {
            // Only year and month move on; the weekday and time of day come from o, and week picks
            // which of those weekdays in the month. December becomes month 13 and wraps to January
            // of the next year.
            int year = d.year, month = d.month + 1;
            if (month > 12) {
                month = 1;
                ++year;
            }
            if (year > kLastSteppingYear) return kNoOccurrence;
            n = WeekAndWeekdayToTime(year, month, week, d.dayOfWeek, d.hour, d.minute, d.second);
            break;
        }
        default:
            return kNoOccurrence;
    }
    // A result that is not later than o ends the series. The loop in AddMeetingEvent relies on
    // this, as a step that stood still would keep it running for good.
    return n > o ? n : kNoOccurrence;
}

uint32_t CalculateFirstMeetingAfterTimeInTZ(const tMeetingInfo& meeting, uint32_t t, TQTimeZone zoneIn,
                                            TQTimeZone zoneOut, int folderType) {
    const tMeetingInfo m = MungeMeeting(meeting, zoneIn, folderType);
    const TQTimeZone own = static_cast<TQTimeZone>(m.timeZone);
    // The search runs in the meeting's own zone, so t is converted on the way in and the answer on
    // the way out. kNoOccurrence is a marker and not a time, so it must skip the second
    // conversion.
    const uint32_t o = FirstMeetingAfter(m, TQConvertTime(t, zoneIn, own));
    return o == kNoOccurrence ? o : TQConvertTime(o, own, zoneOut);
}

int MeetingHasRepeats(const tMeetingInfo& meeting, TQTimeZone zone) {
    if (meeting.repeatKind == kRepeatNone) return 0;
    const tMeetingInfo m = MungeMeeting(meeting, zone, 21);
    // A repeat kind alone is not enough: a series whose end leaves nothing but its first
    // occurrence gives 0.
    return FirstMeetingAfter(m, m.start) != kNoOccurrence ? 1 : 0;
}

uint32_t CalculateTimeOfNextAlarm(uint32_t lead, const tMeetingInfo& meeting, uint32_t now, TQTimeZone storedZone,
                                  TQTimeZone displayZone, int folderType) {
    tMeetingInfo m = MungeMeeting(meeting, storedZone, folderType);
    const TQTimeZone own = static_cast<TQTimeZone>(m.timeZone);
    // The occurrence sought starts no earlier than now + lead. As FirstMeetingAfter looks for a
    // start strictly after its argument, one second is taken off again: with now = 10000 and lead
    // = 600 the search runs from 10599, so a start at 10600 is found and its alarm rings at 10000.
    uint32_t after = IncrementRealTime(now, lead, storedZone, true);
    after = IncrementRealTime(after, 1, storedZone, false);
    after = TQConvertTime(after, storedZone, own);
    uint32_t o = FirstMeetingAfter(m, after);
    if (o == kNoOccurrence && m.isTask) {
        // With no start left, the task's start is moved to its due time and the same search is
        // made again, so the alarm is counted back from the due time instead.
        m.start = IncrementRealTime(m.start, m.duration, own, true);
        o = FirstMeetingAfter(m, after);
    }
    if (o == kNoOccurrence) return kNoOccurrence;
    return IncrementRealTime(TQConvertTime(o, own, displayZone), lead, displayZone, false);
}

int CalculateTimeBracket(uint32_t t, int viewId, uint32_t* first, uint32_t* last, int16_t weekStart) {
    uint32_t from = 0, to = 0;
    switch (viewId) {
        case 158:
        case 11202:
            // Six full weeks from the week start before the month: even with a week of lead-in
            // days a 31-day month needs at most 38 of the 42 days. The - 1 makes the end the last
            // second inside the range.
            from = PreviousDayOfWeek(FirstOfMonth(t), weekStart);
            to = SaturatingAdd(from, 6 * kWeek - 1);
            break;
        case 159:
        case 11203:
            from = PreviousDayOfWeek(t, weekStart);
            to = SaturatingAdd(from, kWeek - 1);
            break;
        case 160:
        case 11204:
            from = BeginningOfDay(t);
            to = SaturatingAdd(from, kDay - 1);
            break;
        case 165:
            // This view and 166 begin at t itself, not at the start of the day or week, so what is
            // already past is left out while the end stays that of the full day or week.
            from = t;
            to = SaturatingAdd(BeginningOfDay(t), kDay - 1);
            break;
        case 166:
            from = t;
            to = SaturatingAdd(PreviousDayOfWeek(t, weekStart), kWeek - 1);
            break;
        default:
            // The outputs are left untouched here, so a caller must test the result before using
            // them. Either pointer may be null when that end is not wanted.
            return 0;
    }
    if (first) *first = from;
    if (last) *last = to;
    return 1;
}

// ---------------------------------------------------------------------------
// CMeetingSorter

CMeetingSorter::CMeetingSorter(uint32_t rangeStart, uint32_t rangeEnd, uint32_t now, int32_t todayMode,
                               TQTimeZone storedZone, TQTimeZone displayZone, int folderType)
    : rangeStart_(rangeStart),
      rangeEnd_(rangeEnd),
      now_(now),
      today_(BeginningOfDay(now)),
      todayMode_(todayMode),
      storedZone_(storedZone),
      displayZone_(storedZone == kTQNoTimeZone ? kTQNoTimeZone : displayZone),
      folderType_(folderType) {
    entries_.reserve(25);
}

void CMeetingSorter::AddEntry(const tCalcdMeeting& entry) { entries_.push_back(entry); }

// Cuts one occurrence at each midnight. A four-hour event from 22:00 becomes a piece of 7200
// seconds up to midnight and a second of 7200 marked continued. The entry is taken by value, so
// the caller can use its own again for the next occurrence. The last piece may run past rangeEnd_,
// since only its start is tested.
void CMeetingSorter::AddDayPieces(tCalcdMeeting entry, uint32_t a, uint32_t length) {
    entry.occurrenceStart = a;
    if (a < rangeStart_) {
        const uint32_t before = rangeStart_ - a;
        // An occurrence that ends exactly at the range start is dropped here. One of zero length
        // at or after the range start still gets a single empty piece below.
        if (length <= before) return;
        length -= before;
        a = rangeStart_;
        entry.continued = 1;
    }
    for (;;) {
        const uint32_t midnight = BeginningOfDay(a);
        // On the last day that fits in 32 bits, midnight + kDay would pass kNoOccurrence, so the
        // piece is ended there and the loop stops.
        const bool lastDay = midnight > kNoOccurrence - kDay;
        const uint32_t next = lastDay ? kNoOccurrence : midnight + kDay;
        entry.start = a;
        entry.dayKey = a;
        entry.duration = std::min(length, next - a);
        AddEntry(entry);
        length -= entry.duration;
        if (length == 0 || lastDay) return;
        a = next;
        if (a > rangeEnd_) return;
        entry.continued = 1;
    }
}

int CMeetingSorter::AddMeetingEvent(const tMeetingInfo& meeting, int16_t itemIndex) {
    tMeetingInfo l = meeting;
    if (l.notScheduled) {
        // An item without a task field is shown like a task on its day, today
        // when it has none.
        if (l.start == 0) l.start = today_;
        if (l.completedTime == 0) l.taskStatus = 0;
        l.busyKind = kBusyFree;
        l.duration = 0;
        l.isTask = 1;
    }
    // Kept from before MungeMeeting: this start is still in the stored zone, whereas l.start is in
    // the meeting's own zone afterwards.
    const uint32_t callerStart = l.start;
    l = MungeMeeting(l, storedZone_, folderType_);
    const TQTimeZone own = static_cast<TQTimeZone>(l.timeZone);

    tCalcdMeeting e;
    e.duration = l.duration;
    e.itemIndex = itemIndex;
    e.busyKind = l.busyKind;
    e.start = e.occurrenceStart = TQConvertTime(callerStart, storedZone_, displayZone_);
    e.priority = kPrioMap[(l.itemFlags >> 5) & 7];
    // Taken from the caller's meeting and not from l, where an item without a task field was
    // turned into a task. Precedes needs the original values to tell the two apart.
    e.isTask = meeting.isTask;
    e.notScheduled = meeting.notScheduled;
    const uint32_t end = TQConvertTime(IncrementRealTime(l.start, l.duration, own, true), own, displayZone_);
    // The length is measured between the two ends in the display zone, not copied from l.duration,
    // and is 0 when the end does not come after the start.
    const uint32_t length = end > e.start ? end - e.start : 0;

    const auto onToday = [&](tCalcdMeeting entry) {
        // Key 0 sorts before any real day, which puts today's tasks first in today mode.
        entry.dayKey = todayMode_ ? 0 : today_;
        AddEntry(entry);
    };

    if (l.isTask) {
        if (l.taskStatus == 1) {
            e.priority = static_cast<int16_t>(e.priority + 8);
            const uint32_t done = TQConvertTime(l.completedTime, own, displayZone_);
            // The test done >= today_ must come first, as the unsigned difference would wrap for
            // an earlier completion.
            if (todayMode_ && done >= today_ && done - today_ < kDay) {
                e.dayKey = 0;
                AddEntry(e);
            } else if (InRange(done)) {
                e.dayKey = done;
                AddEntry(e);
            }
            return 1;
        }
        // When today is in view, a task past its due time or already begun moves to today. A later
        // one, or any open task in a range without today, is filed under its start day below.
        if (InRange(today_)) {
            if (end < now_) {
                e.overdue = 1;
                onToday(e);
                return 1;
            }
            if (e.start <= now_) {
                onToday(e);
                return 1;
            }
        }
        if (InRange(e.start)) {
            e.dayKey = e.start;
            AddEntry(e);
        }
        return 1;
    }

    if (l.repeatKind == kRepeatNone) {
        if (end >= rangeStart_ && e.start <= rangeEnd_) AddDayPieces(e, e.start, length);
        return 1;
    }

    // A repeating event: walk its occurrences from the first one that can reach
    // the range start.
    const uint32_t until = CalcRealRepeatUntilDate(l.repeatUntil, l.start);
    if (e.start > rangeEnd_) return 1;
    if (until != kNoOccurrence && SaturatingAdd(until, l.duration) < rangeStart_) return 1;
    uint32_t s = TQConvertTime(rangeStart_, displayZone_, own);
    // Going back by the duration finds an occurrence that began before the range but still reaches
    // into it; the extra second is there because the search is strictly after s.
    s = IncrementRealTime(s, SaturatingAdd(l.duration, 1), own, false);
    uint32_t o = FirstMeetingAfter(l, s);
    if (o == kNoOccurrence || o < s) return 1;
    const uint32_t endL = TQConvertTime(rangeEnd_, displayZone_, own);
    TQDateTimeRec first;
    TQSecondsToDate(l.start, &first);
    // The day and week index come from the first occurrence, not from o, because o may already
    // have been shifted by a short month.
    const int16_t ownDay = first.day;
    const int week = SameWeekdayIndex(first);
    while (o != kNoOccurrence && o <= endL && o <= until) {
        const uint32_t n = NextOccurrence(l, o, ownDay, week);
        uint32_t piece = length;
        // An occurrence longer than the repeat distance is cut where the next one starts: a daily
        // event of 30 hours is shown as 24 (86400 seconds) while the next start lies before the
        // end of the series.
        if (n < until && static_cast<uint64_t>(o) + piece > n) piece = n - o;
        const uint32_t shown = TQConvertTime(o, own, displayZone_);
        if (!(n < until && static_cast<uint64_t>(shown) + piece < rangeStart_)) AddDayPieces(e, shown, piece);
        o = n;
    }
    return 1;
}

void CMeetingSorter::Sort() { std::stable_sort(entries_.begin(), entries_.end(), Precedes); }

// Needs the entries in the order of Sort. The holder is the busy entry with the latest end so far,
// not simply the previous one: with 9-12, 10-11 and 11-12, the third is still found to overlap the
// first. An entry that starts exactly at latestEnd does not conflict.
void CMeetingSorter::CalculateConflicts() {
    uint32_t latestEnd = 0;
    tCalcdMeeting* holder = nullptr;
    for (tCalcdMeeting& e : entries_) {
        if (!IsBusy(e)) continue;
        if (holder && e.start < latestEnd) {
            // An entry already marked as overlapping an earlier one keeps that mark when a later
            // entry overlaps it in turn.
            if (holder->conflict == 0) holder->conflict = kConflictOverlapped;
            e.conflict = kConflictOverlaps;
        }
        if (!holder || EndOf(e) > latestEnd) {
            latestEnd = EndOf(e);
            holder = &e;
        }
    }
}

void CMeetingSorter::CalcMeetings() {
    Sort();
    CalculateConflicts();
}

int CMeetingSorter::FindNextFreeTime(uint32_t* slot, uint32_t granularity, uint32_t length) {
    if (granularity == 0) granularity = kDefaultGranularity;
    // Testing to > from first keeps the unsigned difference from wrapping when the next busy time
    // has already begun.
    const auto fits = [&](uint32_t from, uint32_t to) { return to > from && to - from >= length; };
    const uint32_t c = CeilToMultiple(rangeStart_, granularity);
    if (c == kNoOccurrence || c > rangeEnd_ || CalculateRealDifference(c, rangeEnd_, displayZone_) < length) return 0;
    Sort();
    auto busy = std::find_if(entries_.begin(), entries_.end(), IsBusy);
    if (busy == entries_.end() || fits(c, busy->occurrenceStart)) {
        *slot = c;
        return 1;
    }
    // e is the latest busy end met so far. If it is 34200 (9:30) and the granularity 3600, the
    // candidate is 36000 (10:00); with the next busy start at 39600 a length of 3600 just fits.
    uint32_t e = EndOf(*busy);
    for (;;) {
        const uint32_t f = CeilToMultiple(e, granularity);
        if (f == kNoOccurrence) return 0;
        busy = std::find_if(busy + 1, entries_.end(), IsBusy);
        if (busy == entries_.end()) {
            if (f < rangeEnd_ && rangeEnd_ - f >= length) {
                *slot = f;
                return 1;
            }
            return 0;
        }
        if (fits(f, busy->occurrenceStart)) {
            *slot = f;
            return 1;
        }
        // A long entry may outlast the ones after it, so the end must not move back to that of a
        // shorter one.
        e = std::max(e, EndOf(*busy));
    }
}

const tCalcdMeeting* CMeetingSorter::GetElements(int32_t* count) const {
    if (count) *count = static_cast<int32_t>(entries_.size());
    // The pointer leads into the sorter's own vector: adding an entry may invalidate it and Sort
    // reorders what it shows. With no entries it may be null, so go by the count.
    return entries_.data();
}

}  // namespace folders
