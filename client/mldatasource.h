// The table data behind every list view of a server container: a record store
// whose rows are list items. It answers the cells of a row by column id,
// compares rows for sorting and grouping (subjects trimmed of reply prefixes,
// thread keys, status weights), counts unread rows and summarises the list.
// The calendar's list adds its end-time and duration cells and its order:
// meetings active now first, then by priority and by the meetings' times.
#pragma once

#include <cstdint>

#include "client/mlitem.h"
#include "foundation/datasource.h"
#include "foundation/recordstore.h"
#include "foundation/timezones.h"

class CSchema;
struct tShortInfo;

// Purposes of CompareCellData: 0 sort, 1 same group, 2 same thread.
inline constexpr tComparePurpose kCompareThread = static_cast<tComparePurpose>(2);
inline constexpr int32_t kMLNoMemory = 1002;
inline constexpr int32_t kMLDefaultRoom = 160;

class CMessageListData : public CRecordDataStore {
public:
    // room: the field-data room of a row; the schema is not owned.
    CMessageListData(int32_t room, CSchema* schema);
    ~CMessageListData() override;

    void GetColTitle(int32_t column, StringPtr title, int32_t maximum) override;
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override;
    int32_t SetCellData(int32_t row, int32_t column, const tDSData* data) override;
    int32_t CompareCellData(int32_t rowA, int32_t rowB, int32_t column, tComparePurpose purpose) override;
    // Keys for the date, subject and status columns and the schema's text,
    // number and date fields: subjects trimmed once per row, not per comparison.
    bool GetSortKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) override;
    // Group keys for the subject column (threads, then trimmed subjects) and
    // for the columns whose comparison is the same for every purpose.
    bool GetGroupKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) override;
    // Marks the rows whose meetings are active at now (0 here: nothing changed).
    virtual int CalcActiveMeetings(uint32_t now) { return 0; }
    virtual void SetSortStartTime(uint32_t time) {}

    tMLItem* GetMLItemPtr(int32_t row) { return static_cast<tMLItem*>(GetRecordPtr(row)); }
    // Copies the row into item (keeping item's room); 7123 when there is no row.
    int32_t GetMLItem(int32_t row, tMLItem* item);
    // Stores a copy, widening every row when the item is larger; 1002 when
    // memory runs out.
    int32_t SetMLItem(int32_t row, const tMLItem& item);
    int IsEqualMLItem(int32_t row, const tMLItem& item);
    int32_t GetNFatFormsBytes() const { return Width() - kMLItemOverhead; }

    int32_t GetLongItem(int32_t row, int32_t column, int32_t* out);
    int32_t UnReadMsgCount();
    void Summary(tMLSummary* summary, int useDueField);

    CSchema* GetSchema() const { return fSchema; }

protected:
    CSchema* fSchema;
};

class CCalendarMLData : public CMessageListData {
public:
    CCalendarMLData(int32_t room, CSchema* schema, TQTimeZone timeZone, uint8_t subType);

    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override;
    int32_t CompareCellData(int32_t rowA, int32_t rowB, int32_t column, tComparePurpose purpose) override;
    bool GetSortKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) override;
    bool GetGroupKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) override;
    int CalcActiveMeetings(uint32_t now) override;
    void SetSortStartTime(uint32_t time) override { fSortStartTime = time; }

private:
    int ActiveAtSortStart(const tMLItem& item, uint32_t* time) const;

    uint32_t fSortStartTime = 0;
    TQTimeZone fTimeZone;
    uint8_t fSubType;
};

// A calendar list for conferences and folders of a calendar sub type or 20,
// otherwise a plain one; null when memory runs out.
CMessageListData* CreateMLDS(tShortInfo typeInfo, int32_t room, CSchema* schema, TQTimeZone timeZone);

// "[site:id]" of eight bytes (two big-endian 32-bit halves), length-prefixed.
void EightByteIDtoStr(const uint8_t* eightBytes, StringPtr text);
// The two halves as one key, site id first.
int64_t MakeLongThread(const uint8_t* eightBytes);
// The subject without one leading reply or forward prefix.
void TrimSubj(ConstStringPtr subject, StringPtr out);
// Higher sorts later.
int32_t CalcStatusWeight(const tMLItem& item);
