// Table data sources: the rows, columns and cell values every table view of the
// client draws from, with a default comparison for sorting and grouping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"

// One cell value. The asker sets kind 1 with a buffer when it needs text, or kind
// 0 (2, 3) when it can take a native value.
struct tDSData {
    enum : int32_t { kAny = 0, kText = 1, kNumber = 2, kDate = 3 };

    int32_t kind = kAny;
    int32_t length = 0;     // text: the buffer's capacity in, the characters out
    int32_t value = 0;      // number, (list x 65536) + item, or date in seconds since 1904
    char* text = nullptr;   // text: the asker's buffer (no length byte, no terminator)

    // Copies min(string length, length) characters into the buffer; kind 1.
    void PStr(ConstStringPtr string);
    // A number, or its decimal text when text is asked for.
    void Number(int32_t n);
    // A date, or the short date, a blank and the time without seconds as text.
    void Date(uint32_t seconds);
    // A string-list reference, or the item's text when text is asked for.
    void ResStr(int16_t list, int16_t item);

    bool WantsText() const { return kind != kAny && kind != kNumber && kind != kDate; }
};

// What CompareCellData is asked: sort order, or whether two rows share a group.
enum tComparePurpose : int32_t { kCompareSort = 0, kCompareGroup = 1 };

// The sort keys of one column, one for each of the rows asked about: numbers,
// or texts that order byte by byte (a text that begins another first).
struct tDSSortKeys {
    bool text = false;
    std::vector<uint64_t> numbers;    // numbers: the key of each row
    std::vector<unsigned char> bytes;  // texts: the rows' texts, one after another
    std::vector<uint32_t> ends;        // texts: where each row's text ends in bytes

    void Clear() {
        text = false;
        numbers.clear();
        bytes.clear();
        ends.clear();
    }
};

class CDataSource : public CRoot {
public:
    CDataSource() = default;
    ~CDataSource() override;
    virtual int32_t GetRows() = 0;
    virtual int32_t GetCols() = 0;
    virtual void GetColTitle(int32_t column, StringPtr title, int32_t maximum) {}
    virtual int32_t GetCellData(int32_t row, int32_t column, tDSData* data) = 0;
    virtual int32_t SetCellData(int32_t row, int32_t column, const tDSData* data) { return -1; }
    // -1, 0 or 1; missing values and empty texts order after present ones.
    virtual int32_t CompareCellData(int32_t rowA, int32_t rowB, int32_t column, tComparePurpose purpose);
    // Fills keys with one key for each of rows[0..n) when the keys order the
    // rows of the column as CompareCellData(kCompareSort) does, ties included;
    // false when the column has no such keys (then CompareCellData orders them).
    virtual bool GetSortKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) { return false; }
    // The same for a grouped table's group column: keys that order the rows as
    // CompareCellData does with purpose 2 (the order of the groups), ties
    // included, and that are equal exactly when CompareCellData(kCompareGroup)
    // puts two rows in one group; false when the column has no such keys.
    virtual bool GetGroupKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) { return false; }
    virtual int32_t InsertRows(int32_t row, int32_t count) { return -1; }
    virtual int32_t DeleteRow(int32_t row, int32_t count) { return -1; }
};
