// The row map: the ordered list of data-source rows a list or table pane shows,
// with the view state of each row (selection, tree level and state, one word of
// user data). It decides which rows are visible and in which order, sorts them
// through the data source's comparison and groups them into one-level trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDataSource;

// Tree states of a row.
enum : char {
    kTreeLeaf = 0,
    kTreeCollapsed = 1,
    kTreeExpanded = 2,
    kTreeChanging = 3,
    kTreeSpecial = 4,
};

// The sort column value meaning "no sort column"; the top bit means descending.
inline constexpr uint32_t kNoSortColumn = 0x7FFFFFFF;
inline constexpr uint32_t kSortDescending = 0x80000000u;

// The view state of one display row. In memory only.
struct tRowMapEntry {
    int32_t dsRow = 0;
    char selected = 0;
    signed char indent = 0;
    char treeState = 0;
    char lastOfGroup = 0;
    int32_t userData = 0;
};

class CRowMap {
public:
    CRowMap() = default;
    virtual ~CRowMap() = default;
    CRowMap(const CRowMap&) = delete;
    CRowMap& operator=(const CRowMap&) = delete;

    // Hooks the owner overrides.
    // Sort order of two data-source rows by the sort column (negative: a first).
    virtual int SortRowMapCompare(long dsRowA, long dsRowB);
    // Whether a data-source row may be shown when the map is (re)built.
    virtual int AllowDSRow(long dsRow) { return 1; }
    // Called with the display row just before its entry is removed.
    virtual void DeleteFromRowMapHook(long vexRow) {}

    void SetDataSource(CDataSource* source) { mDataSource = source; }
    CDataSource* GetDataSource() const { return mDataSource; }
    long GetRows() const { return static_cast<long>(mEntries.size()); }
    // Sets the number of entries; new ones map to their own data-source row.
    // 0 when memory runs out (the map unchanged).
    int ResizeRowMap(long rows);

    // -1 when out of range or not shown.
    long VexRowToDSRow(long vexRow) const;
    long DSRowToVexRow(long dsRow) const;
    long FindUserData(long fromVexRow, long value) const;

    int InsertIntoRowMap(long vexRow, long dsRow);
    int DeleteFromRowMap(long vexRow);
    int MoveToTop(long vexRow);
    int GetSetRowMapEntry(long vexRow, tRowMapEntry* entry, int set);

    // Each answers the value held before the call; 0 for a row out of range.
    char GetSetSelection(long vexRow, char value, int set);
    char GetSetIndent(long vexRow, char value, int set);
    char GetSetTreeState(long vexRow, char value, int set);
    long GetSetUserData(long vexRow, long value, int set);

    int GetNextSelection(long* vexRow, int fromStart) const;
    long CountRowMapSelections() const;

    long GetParent(long vexRow) const;
    long GetNumChildren(long vexRow) const;

    int SimpleSortRowMap(long sortColumn);
    int GroupSortRowMap(long sortColumn, long groupColumn, int expanded);

    // The row map's own sort column (top bit = descending).
    long GetRowMapSortColumn() const { return mSortColumn; }
    void SetRowMapSortColumn(long column) { mSortColumn = static_cast<uint32_t>(column); }

protected:
    bool InRange(long vexRow) const { return vexRow >= 0 && vexRow < GetRows(); }
    tRowMapEntry* Entry(long vexRow) { return InRange(vexRow) ? &mEntries[static_cast<size_t>(vexRow)] : nullptr; }
    // Sorts entries [first, last) by SortRowMapCompare of their data-source rows.
    void SortEntries(tRowMapEntry* first, tRowMapEntry* last);
    // Whether the object's class replaces SortRowMapCompare (then each
    // comparison of a sort calls it; otherwise a sort applies the default order
    // directly).
    bool HasOwnSortCompare();

    CDataSource* mDataSource = nullptr;
    std::vector<tRowMapEntry> mEntries;
    uint32_t mSortColumn = kNoSortColumn;
};
