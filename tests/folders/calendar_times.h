// Times and meetings for the calendar tests: a wall-clock moment as seconds
// since 1904, and a meeting's timing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/meetinginfo.h"
#include "foundation/dates.h"

namespace calendartest {

inline uint32_t At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    TQDateTimeRec rec{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
                      static_cast<int16_t>(hour), static_cast<int16_t>(minute), static_cast<int16_t>(second), 0};
    DWORD s = 0;
    EXPECT_EQ(TQDateToSeconds(&rec, &s), 1);
    return s;
}

inline tMeetingInfo Meeting(uint32_t start, uint32_t duration, uint8_t repeat, uint32_t until = 0) {
    tMeetingInfo m;
    m.start = start;
    m.duration = duration;
    m.repeatKind = repeat;
    m.repeatUntil = until;
    return m;
}

// The words of a world's event line, split at blanks.
inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string w;
    for (char c : line) {
        if (c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

}  // namespace calendartest
