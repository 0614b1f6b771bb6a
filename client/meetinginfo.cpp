// Meeting timing and occurrence arithmetic.
#include "client/meetinginfo.h"

#include "client/mlitem.h"
#include "foundation/calendar.h"

namespace {

constexpr uint32_t kDay = 86400;

// Field ids of the calendar fields.
enum : int16_t {
    kFieldStart = 1001,
    kFieldDuration = 1002,
    kFieldColour = 1003,
    kFieldRepeatUntil = 1004,
    kFieldRepeatKind = 1007,
    kFieldBusyKind = 1010,
    kFieldTaskFlag = 1011,
    kFieldTaskStatus = 1012,
    kFieldCompleted = 1018,
    kFieldTimeZone = 8030,
};

uint32_t ToSeconds(const TQDateTimeRec& rec) {
    DWORD seconds = 0;
    if (!TQDateToSeconds(&rec, &seconds)) return kNoOccurrence;
    return seconds;
}

// Adds days to a broken-down date through its seconds (day numbers past the
// month's end roll into the next month), keeping the time of day.
uint32_t AddDays(uint32_t seconds, uint32_t days) {
    const uint64_t r = static_cast<uint64_t>(seconds) + static_cast<uint64_t>(days) * kDay;
    return r >= kNoOccurrence ? kNoOccurrence : static_cast<uint32_t>(r);
}


// The occurrence a month (or step of months) on, with its own day of month.
uint32_t Pinned(TQDateTimeRec d) {
    TQPinToMonth(&d);
    return ToSeconds(d);
}

}  // namespace

// The private copy every occurrence question works on: tasks and items outside
// calendar folders are made open-ended and free, and the copy is moved into the
// meeting's own zone.
tMeetingInfo MungeMeeting(const tMeetingInfo& meeting, TQTimeZone storedZone, int folderType) {
    tMeetingInfo m = meeting;
    if (m.isTask || !IsCalendarFolder(folderType)) {
        if (m.start == 0) m.start = 1;
        if (m.duration == 0) {
            m.duration = CalculateRealDifference(m.start, kNoOccurrence, static_cast<TQTimeZone>(m.timeZone));
            m.repeatKind = kRepeatNone;
        }
        m.busyKind = kBusyFree;
    }
    if (m.timeZone == 0) m.timeZone = static_cast<int32_t>(storedZone);
    const TQTimeZone own = static_cast<TQTimeZone>(m.timeZone);
    m.start = TQConvertTime(m.start, storedZone, own);
    m.repeatUntil = TQConvertTime(m.repeatUntil, storedZone, own);
    m.completedTime = TQConvertTime(m.completedTime, storedZone, own);
    return m;
}

bool IsCalendarFolder(int subType) { return subType == 21 || subType == 22 || subType == 23 || subType == 28; }

void TQPinToMonth(TQDateTimeRec* rec) {
    const int16_t last = TQDaysInMonth(rec->month, rec->year);
    if (last > 0 && rec->day > last) rec->day = last;
}

bool NextMonth(TQDateTimeRec* rec, int16_t day) {
    rec->day = day;
    const bool ok = NextMonth(rec);
    TQPinToMonth(rec);
    return ok;
}

bool NextYear(TQDateTimeRec* rec, int16_t day) {
    rec->day = day;
    const bool ok = NextYear(rec);
    TQPinToMonth(rec);
    return ok;
}

bool AddMonths(TQDateTimeRec* rec, int32_t n) {
    int32_t year = rec->year + n / 12;
    int32_t month = rec->month + n % 12;
    if (month > 12) {
        month -= 12;
        year += 1;
    }
    rec->year = static_cast<int16_t>(year > 32767 ? 32767 : year);
    rec->month = static_cast<int16_t>(month);
    return year < 2040;
}

int32_t MonthDiff(const TQDateTimeRec& a, const TQDateTimeRec& b) {
    return (a.year - b.year) * 12 + a.month - b.month;
}

int SameWeekdayIndex(const TQDateTimeRec& start) {
    const int16_t last = TQDaysInMonth(start.month, start.year);
    return start.day > last - 7 ? 0 : (start.day - 1) / 7 + 1;
}

uint32_t RoundUpToMultiple(uint32_t x, uint32_t m) {
    if (m == 0) return kNoOccurrence;
    const uint64_t sum = static_cast<uint64_t>(x) + m;
    if (sum > 0xFFFFFFFFu) return kNoOccurrence;
    return m * static_cast<uint32_t>(sum / m);
}

uint32_t CalcRealRepeatUntilDate(uint32_t until, uint32_t start) {
    if (until == 0) return kNoOccurrence;
    if (until < start) return start;
    return BeginningOfDay(until) + (kDay - 1);
}

uint32_t GetMeetingInfo(const tMLItem& item, tMeetingInfo* info, int32_t) {
    *info = tMeetingInfo{};
    info->start = static_cast<uint32_t>(item.GetMLLong(kFieldStart));
    info->duration = static_cast<uint32_t>(item.GetMLLong(kFieldDuration));
    info->repeatKind = static_cast<uint8_t>(item.GetMLLong(kFieldRepeatKind));
    info->busyKind = static_cast<uint8_t>(item.GetMLLong(kFieldBusyKind));
    info->repeatUntil = static_cast<uint32_t>(item.GetMLLong(kFieldRepeatUntil));
    info->colour = static_cast<uint32_t>(item.GetMLLong(kFieldColour));
    info->isTask = static_cast<uint8_t>(item.GetMLLong(kFieldTaskFlag));
    info->notScheduled = item.IsFieldPresent(kFieldTaskFlag) ? 0 : 1;
    if (!info->isTask && info->duration > kDay) info->spansDays = info->wholeDays = 1;
    info->taskStatus = static_cast<uint8_t>(item.GetMLLong(kFieldTaskStatus));
    if (info->taskStatus == 1) {
        info->completedTime = static_cast<uint32_t>(item.GetMLLong(kFieldCompleted));
        if (info->completedTime == 0) info->completedTime = item.fEntry.date;
    }
    uint8_t flags[2] = {};
    item.GetMLBytes(kFieldFlags37, nullptr, flags, 2);
    info->itemFlags = static_cast<uint16_t>(flags[0] | (flags[1] << 8));
    info->timeZone = item.GetMLLong(kFieldTimeZone);
    return info->start;
}

uint32_t FirstMeetingAfter(const tMeetingInfo& m, uint32_t t) {
    if (t < m.start) return m.start;
    const uint32_t until = CalcRealRepeatUntilDate(m.repeatUntil, m.start);
    if (until < m.start) return kNoOccurrence;
    TQDateTimeRec d, now;
    TQSecondsToDate(m.start, &d);
    TQSecondsToDate(t, &now);
    const int16_t ownDay = d.day;
    uint32_t r = kNoOccurrence;
    switch (m.repeatKind) {
        case kRepeatDaily:
        case kRepeatWeekly:
        case kRepeatBiweekly: {
            const uint32_t step = m.repeatKind == kRepeatDaily ? kDay : m.repeatKind == kRepeatWeekly ? 7 * kDay : 14 * kDay;
            const uint32_t add = RoundUpToMultiple(t - m.start, step);
            if (add == kNoOccurrence || static_cast<uint64_t>(m.start) + add >= kNoOccurrence) return kNoOccurrence;
            r = m.start + add;
            break;
        }
        case kRepeatMonthly:
        case kRepeatYearly: {
            // This month's (year's) date of the meeting, else the next one.
            d.year = now.year;
            if (m.repeatKind == kRepeatMonthly) d.month = now.month;
            r = Pinned(d);
            if (r <= t || r == kNoOccurrence) {
                const bool ok = m.repeatKind == kRepeatMonthly ? NextMonth(&d, ownDay) : NextYear(&d, ownDay);
                if (!ok) return kNoOccurrence;
                r = ToSeconds(d);
            }
            break;
        }
        case kRepeatWeekday: {
            d.year = now.year;
            d.month = now.month;
            d.day = now.day;
            r = ToSeconds(d);
            if (now.dayOfWeek == 1) r = AddDays(r, 1);
            if (now.dayOfWeek == 7) r = AddDays(r, 2);
            if (r <= t) r = AddDays(r, TimeToDayOfWeek(r) == 6 ? 3 : 1);
            break;
        }
        case kRepeatWeekends: {
            d.year = now.year;
            d.month = now.month;
            d.day = now.day;
            r = ToSeconds(d);
            if (now.dayOfWeek >= 2 && now.dayOfWeek <= 6) r = AddDays(r, static_cast<uint32_t>(7 - now.dayOfWeek));
            if (r <= t) r = AddDays(r, TimeToDayOfWeek(r) == 7 ? 1 : 6);
            break;
        }
        case kRepeatBimonthly:
        case kRepeatQuarterly: {
            const uint32_t step = m.repeatKind == kRepeatBimonthly ? 2 : 3;
            int32_t n = MonthDiff(now, d);
            if (n != 0) n -= 1;
            if (n < 0) n = 0;
            if (!AddMonths(&d, static_cast<int32_t>(RoundUpToMultiple(static_cast<uint32_t>(n), step))))
                return kNoOccurrence;
            r = Pinned(d);
            if (r <= t || r == kNoOccurrence) {
                if (!AddMonths(&d, static_cast<int32_t>(step))) return kNoOccurrence;
                d.day = ownDay;
                r = Pinned(d);
            }
            break;
        }
        case kRepeatMonthlyWeekday: {
            const int week = SameWeekdayIndex(d);
            r = WeekAndWeekdayToTime(now.year, now.month, week, d.dayOfWeek, d.hour, d.minute, d.second);
            if (r <= t) {
                int year = now.year, month = now.month + 1;
                if (month > 12) {
                    month = 1;
                    year += 1;
                }
                if (year > kLastSteppingYear) return kNoOccurrence;
                r = WeekAndWeekdayToTime(year, month, week, d.dayOfWeek, d.hour, d.minute, d.second);
            }
            break;
        }
        default:
            return kNoOccurrence;
    }
    if (r == kNoOccurrence || r <= t || r > until) return kNoOccurrence;
    return r;
}

int DoesMeetingOccur(const tMeetingInfo& meeting, uint32_t from, uint32_t to, uint32_t* occurrenceStart,
                     TQTimeZone zone, int folderType) {
    if (occurrenceStart) *occurrenceStart = 0;
    const tMeetingInfo m = MungeMeeting(meeting, zone, folderType);
    if (m.isTask || m.notScheduled) return 0;
    const TQTimeZone own = static_cast<TQTimeZone>(m.timeZone);
    const uint32_t ownFrom = TQConvertTime(from, zone, own);
    const uint32_t ownTo = TQConvertTime(to, zone, own);
    if (ownTo < m.start) return 0;
    const uint32_t back = m.duration == kNoOccurrence ? m.duration : m.duration + 1;
    const uint32_t before = IncrementRealTime(ownFrom, back, own, false);
    const uint32_t o = FirstMeetingAfter(m, before);
    if (o == kNoOccurrence || o > ownTo) return 0;
    const uint32_t end = IncrementRealTime(o, m.duration, own, true);
    if (end <= ownFrom) return 0;
    if (occurrenceStart) *occurrenceStart = TQConvertTime(o, own, zone);
    return 1;
}

int IsMeetingActiveNow(const tMeetingInfo& meeting, uint32_t t, uint32_t* occurrenceStart, TQTimeZone zone,
                       int folderType) {
    return DoesMeetingOccur(meeting, t, t, occurrenceStart, zone, folderType);
}

uint32_t MidnightDeltaAndDurationToEventPeriod(uint32_t start, uint32_t duration) {
    return (start / 3600) * 1000000 + ((start / 60) % 60) * 10000 + (duration / 3600) * 100 + (duration / 60) % 60;
}

void EventPeriodToMidnightDeltaAndDuration(uint32_t period, uint32_t* start, uint32_t* duration) {
    if (start) *start = (period / 1000000) * 3600 + ((period % 1000000) / 10000) * 60;
    if (duration) *duration = ((period % 10000) / 100) * 3600 + (period % 100) * 60;
}
