// Deleting occurrences of repeating meetings from a calendar: the selected
// event boxes become runs of consecutive occurrences, and each run becomes a
// change of the series (a later start, an earlier end), the deletion of the
// whole item, or a split of the series that the server carries out.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "client/fielddatapunchin.h"
#include "client/listenerlist.h"
#include "client/meetinginfo.h"
#include "foundation/timezones.h"

namespace folders {

// The answers of the repeating-event question.
enum tRepeatChoice : int { kRepeatCurrent = 1, kRepeatFuture = 2, kRepeatAll = 3, kRepeatCancel = 4 };

// One selected event box: the item's row and the occurrence's start in the
// stored zone.
struct tSelectedOccurrence {
    int16_t row = 0;
    uint32_t occurrence = 0;
};

// What one run of occurrences does to its item.
enum tOccurrenceDeleteKind : int {
    kDeleteItem,        // the whole item goes
    kEndSeriesBefore,   // field 1004 = value: the series ends the day before the run
    kStartSeriesAt,     // field 1001 = value: the series starts after the run
    kSplitSeries,       // the server removes [value, kept) from the series (fields 1047 and 1001)
};

struct tOccurrenceDelete {
    tOccurrenceDeleteKind kind = kDeleteItem;
    int16_t row = 0;
    uint32_t value = 0;
    uint32_t kept = 0;  // kSplitSeries: the first occurrence kept after the run
};

// Whether a meeting may be changed occurrence by occurrence: the server is
// newer than 6128, the item is the user's own (status bit 0x08), the folder lets
// items be changed (access bit 0x20) and the meeting repeats on.
bool MeetingIsSuitableForException(int32_t serverVersion, uint16_t itemStatus, uint32_t folderAccess,
                                   int hasRepeats);

// The changes that delete the selected occurrences for the choice "Current"
// (runs of directly following occurrences) or "Future" (each box and all its
// later occurrences). meetingOf gives the timing of a row's item (false when
// the row is gone: nothing is planned then). Times are in the stored zone.
bool PlanOccurrenceDeletes(std::vector<tSelectedOccurrence> boxes, tRepeatChoice choice,
                           const std::function<bool(int16_t row, tMeetingInfo* meeting)>& meetingOf,
                           TQTimeZone storedZone, std::vector<tOccurrenceDelete>* plan);

// One stretch of a series to remove: the item's row, the first occurrence
// removed and the first one kept after it (stored zone).
struct tSplitRecord {
    int16_t row = 0;
    uint32_t first = 0;
    uint32_t kept = 0;
};

// Has the server split series: for each record, from the last to the first,
// the item is opened for writing and gets field 1047 (the first occurrence
// removed) and field 1001 (the first kept), and is closed with option 3, which
// asks the server to cut the series in two there. The splitter listens to the
// folder object while it works and disposes of itself when done; an open the
// server refuses is reported and drops the records not yet done.
class CDeleteSplitter : public CFieldDataPunchIn, public CQVPObjListener {
public:
    CDeleteSplitter(CQVObject* folder, std::vector<tSplitRecord> splits);
    ~CDeleteSplitter() override;

    int32_t Remaining() const { return fRemaining; }

protected:
    bool PunchInFieldData() override;

private:
    // Closes the item worked on and opens the next one; false when nothing
    // is left or the open could not be sent.
    bool NextStep();

    std::vector<tSplitRecord> fSplits;
    int32_t fRemaining = 0;
    tSplitRecord fCurrent;
};

}  // namespace folders
