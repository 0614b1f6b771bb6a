#include "framework/tables/rowmap.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "foundation/datasource.h"
#include "foundation/sysservices.h"

namespace {

int ByRowNumber(long a, long b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

int CRowMap::SortRowMapCompare(long dsRowA, long dsRowB) {
    int result;
    const uint32_t column = mSortColumn & ~kSortDescending;
    if (!mDataSource) {
        result = dsRowA < dsRowB ? -1 : (dsRowA > dsRowB ? 1 : 0);
    } else if (column == kNoSortColumn) {
        result = ByRowNumber(dsRowA, dsRowB);
    } else {
        result = mDataSource->CompareCellData(static_cast<int32_t>(dsRowA), static_cast<int32_t>(dsRowB),
                                              static_cast<int32_t>(column), kCompareSort);
        // Equal cells keep the data source's order.
        if (result == 0) result = ByRowNumber(dsRowA, dsRowB);
    }
    return (mSortColumn & kSortDescending) ? -result : result;
}

int CRowMap::ResizeRowMap(long rows) {
    if (rows < 0) return 0;
    const size_t old = mEntries.size();
    try {
        mEntries.resize(static_cast<size_t>(rows));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    // New entries are cleared by the resize; each maps to its own row.
    for (size_t i = old; i < mEntries.size(); ++i) mEntries[i].dsRow = static_cast<int32_t>(i);
    return 1;
}

long CRowMap::VexRowToDSRow(long vexRow) const {
    return InRange(vexRow) ? mEntries[static_cast<size_t>(vexRow)].dsRow : -1;
}

long CRowMap::DSRowToVexRow(long dsRow) const {
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].dsRow == dsRow) return static_cast<long>(i);
    return -1;
}

long CRowMap::FindUserData(long fromVexRow, long value) const {
    if (!InRange(fromVexRow)) return -1;
    for (size_t i = static_cast<size_t>(fromVexRow); i < mEntries.size(); ++i)
        if (mEntries[i].userData == value) return static_cast<long>(i);
    return -1;
}

int CRowMap::InsertIntoRowMap(long vexRow, long dsRow) {
    if (vexRow < 0 || vexRow > GetRows()) return 0;
    try {
        mEntries.insert(mEntries.begin() + vexRow, tRowMapEntry{static_cast<int32_t>(dsRow)});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CRowMap::DeleteFromRowMap(long vexRow) {
    if (!InRange(vexRow)) return 0;
    DeleteFromRowMapHook(vexRow);
    // The hook may have changed the map; check again before removing.
    if (!InRange(vexRow)) return 0;
    mEntries.erase(mEntries.begin() + vexRow);
    return 1;
}

int CRowMap::MoveToTop(long vexRow) {
    if (!InRange(vexRow)) return 0;
    std::rotate(mEntries.begin(), mEntries.begin() + vexRow, mEntries.begin() + vexRow + 1);
    return 1;
}

int CRowMap::GetSetRowMapEntry(long vexRow, tRowMapEntry* entry, int set) {
    tRowMapEntry* e = Entry(vexRow);
    if (!e || !entry) return 0;
    if (set)
        *e = *entry;
    else
        *entry = *e;
    return 1;
}

namespace {

// Answers a field's old value and sets it when asked; 0 without an entry.
template <class Field, class Value>
Value GetSet(tRowMapEntry* e, Field tRowMapEntry::*field, Value value, int set) {
    if (!e) return 0;
    const Value old = static_cast<Value>(e->*field);
    if (set) e->*field = static_cast<Field>(value);
    return old;
}

}  // namespace

char CRowMap::GetSetSelection(long vexRow, char value, int set) {
    return GetSet(Entry(vexRow), &tRowMapEntry::selected, value, set);
}

char CRowMap::GetSetIndent(long vexRow, char value, int set) {
    return GetSet(Entry(vexRow), &tRowMapEntry::indent, value, set);
}

char CRowMap::GetSetTreeState(long vexRow, char value, int set) {
    return GetSet(Entry(vexRow), &tRowMapEntry::treeState, value, set);
}

long CRowMap::GetSetUserData(long vexRow, long value, int set) {
    return GetSet(Entry(vexRow), &tRowMapEntry::userData, value, set);
}

int CRowMap::GetNextSelection(long* vexRow, int fromStart) const {
    if (!vexRow) return 0;
    long from = fromStart ? 0 : *vexRow + 1;
    if (from < 0) from = 0;
    for (long i = from; i < GetRows(); ++i) {
        if (mEntries[static_cast<size_t>(i)].selected) {
            *vexRow = i;
            return 1;
        }
    }
    return 0;
}

long CRowMap::CountRowMapSelections() const {
    return static_cast<long>(std::count_if(mEntries.begin(), mEntries.end(),
                                           [](const tRowMapEntry& e) { return e.selected != 0; }));
}

long CRowMap::GetParent(long vexRow) const {
    if (!InRange(vexRow)) return -1;
    const int level = mEntries[static_cast<size_t>(vexRow)].indent;
    if (level <= 0) return -1;
    for (long i = vexRow - 1; i >= 0; --i)
        if (mEntries[static_cast<size_t>(i)].indent == level - 1) return i;
    return -1;
}

long CRowMap::GetNumChildren(long vexRow) const {
    if (!InRange(vexRow)) return -1;
    const int level = mEntries[static_cast<size_t>(vexRow)].indent;
    long n = 0;
    for (long i = vexRow + 1; i < GetRows() && mEntries[static_cast<size_t>(i)].indent > level; ++i) ++n;
    return n;
}
