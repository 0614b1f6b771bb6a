// The event box of the calendar pane: one displayed piece of one occurrence of
// a meeting or task, standing as a row of a day's list. It draws its time
// column, subject and marks in one of three formats (compact, one line, two
// lines with details) with the item's icons, shows overlapping busy time as a
// red bar, strikes completed tasks through, and reacts to the mouse near its
// left edge: ticking a task off, or dragging an event's start by quarter
// hours.
#pragma once

#include <cstdint>
#include <string>

#include "folders/recurrence.h"
#include "framework/forms/box.h"

class CMessageListData;
struct tMLItem;

namespace folders {

class CCalendarPane;

// Item status bits the calendar reads.
enum : uint16_t {
    kStatusOwnItem = 0x08,
    kStatusDeleted = 0x10,
    kStatusAnswered = 0x20,
    kStatusUnread = 0x80,
};

// Formats of an event box.
enum tCalItemFormat : int32_t { kFormatCompact = 0, kFormatOneLine = 1, kFormatTwoLines = 2 };

// Colour icons of an event box.
enum : int16_t {
    kIconUnread = 7016,
    kIconOwnItem = 7017,
    kIconFlagged = 23036,
    kIconRepeats = 23039,
    kIconOtherZone = 23042,
};

// The icons an event box shows (0: none). Before the subject: the item's own
// icon (not in the compact format), its status (kIconOwnItem for an item of
// the user's own that has no task field and was not answered, kIconUnread for
// an unread item of someone else's) and kIconOtherZone when the meeting's zone
// (the stored zone when it names none) is not the display zone. After it:
// kIconRepeats for a repeating meeting and kIconFlagged when field 1008 is set.
struct tEventBoxIcons {
    int16_t own = 0;
    int16_t status = 0;
    int16_t zone = 0;
    int16_t repeats = 0;
    int16_t flagged = 0;
};
tEventBoxIcons EventBoxIcons(const tMLItem& item, int32_t format, TQTimeZone storedZone, TQTimeZone displayZone);

class CCalendarItem : public CBox {
public:
    static constexpr int32_t kClassID = 217;

    CCalendarItem() = default;
    // Takes the format and the piece; sets the colours from the item.
    CCalendarItem(CCalendarPane* pane, int32_t format, const tCalcdMeeting& meeting, CMessageListData* data);

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    void UpdateCursor(TQPoint where) override;
    int32_t GetToolTip(char* buffer, int32_t size) override;

    tMLItem* GetMLItemPtr() const;
    const tCalcdMeeting& GetCalcdMeeting() const { return fMeeting; }
    int32_t GetFormat() const { return fFormat; }
    // The piece's start (midnight of the server clock for a piece without one)
    // and length (0 for tasks).
    void GetTimeAndDuration(uint32_t* start, uint32_t* duration) const;
    // Whether the piece belongs to a meeting (neither task nor unscheduled item).
    bool IsEvent() const { return !fMeeting.isTask && !fMeeting.notScheduled; }
    bool IsCompletedTask() const;
    // The texts the box shows: its time column ("" for tasks) and subject.
    std::string TimeText() const;
    std::string SubjectText() const;
    // Detail n (1-8) as "tag: text " or "" when it is not shown.
    std::string TaggedDetail(int n) const;

private:
    void DoTimeTracking();
    void ToggleTaskStatus();

    int32_t fFormat = kFormatOneLine;
    tCalcdMeeting fMeeting{};
    CMessageListData* fData = nullptr;
    CCalendarPane* fPane = nullptr;
};

CPropertyRoot* ClassRegCCalendarItem();

}  // namespace folders
