// Sorting the row map. What one sort compares is settled once before it
// starts: a subclass's own SortRowMapCompare is called for every comparison;
// otherwise the row map's default order is applied directly, through the data
// source's own CompareCellData when the source has one, or, for a source that
// keeps the default comparison, on cell values read once per row. Every way
// gives the order of SortRowMapCompare exactly; rows are then moved in that
// order, whole entries with their view state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "foundation/datasource.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/tables/mergesort.h"
#include "framework/tables/rowmap.h"

namespace {

// Purposes of CompareCellData beyond the two the data source names.
constexpr tComparePurpose kCompareGroupOrder = static_cast<tComparePurpose>(2);

inline int ByRowNumber(int32_t a, int32_t b) { return (a > b) - (a < b); }

// One row to sort: where its values are kept and its data-source row.
struct SortItem {
    uint32_t index;
    int32_t dsRow;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// Whether the object's CompareCellData is the data source's default one (the
// function its table holds, as GCC lets a bound member pointer answer).
bool DefaultCellCompare(CDataSource* source) {
    using Fn = int32_t (*)(CDataSource*, int32_t, int32_t, int32_t, tComparePurpose);
    return reinterpret_cast<Fn>(source->*(&CDataSource::CompareCellData)) ==
           reinterpret_cast<Fn>(&CDataSource::CompareCellData);
}
#pragma GCC diagnostic pop
#elif defined(__clang__) && defined(__x86_64__)
// The function in an object's virtual table slot of a virtual member
// function. In the Itanium C++ ABI as x86-64 has it (clang on Linux) a pointer
// to a virtual member function holds one more than the byte offset of its
// slot, and the this-adjustment. (Other processors encode it otherwise: they
// take the general path below.)
template <class C, class Member>
const void* VirtualSlot(const C* object, Member member) {
    struct {
        uintptr_t slot;
        ptrdiff_t adjust;
    } rep;
    static_assert(sizeof rep == sizeof member);
    std::memcpy(&rep, &member, sizeof rep);
    const auto* at = reinterpret_cast<const char*>(object) + rep.adjust;
    const void* const* table = *reinterpret_cast<const void* const* const*>(at);
    return table[(rep.slot - 1) / sizeof(void*)];
}

const void* CompareCellDataSlot(const CDataSource* source) {
    return VirtualSlot(source, &CDataSource::CompareCellData);
}

// A data source that keeps the default CompareCellData.
class PlainSource final : public CDataSource {
public:
    int32_t GetRows() override { return 0; }
    int32_t GetCols() override { return 0; }
    int32_t GetCellData(int32_t, int32_t, tDSData*) override { return -1; }
};

// Whether the object's CompareCellData is the data source's default one.
bool DefaultCellCompare(CDataSource* source) {
    static const void* const plain = [] {
        PlainSource p;
        return CompareCellDataSlot(&p);
    }();
    return CompareCellDataSlot(source) == plain;
}
#else
// Without a way to read the object's function, the source's own comparison is
// called; the order is the same.
bool DefaultCellCompare(CDataSource*) { return false; }
#endif

// The cells of one column, read once per row through GetCellData as the data
// source's default comparison reads them, compared as it compares them.
class ColumnValues {
public:
    // numbers: where the numeric keys go (the sort's work space).
    explicit ColumnValues(std::vector<uint64_t>& numbers) : mNumbers(numbers) {}

    // Reads the column's cell of each row.
    void Read(CDataSource* source, int32_t column, const SortItem* items, size_t n) {
        mNumbers.resize(n);
        char buffer[256];
        for (size_t i = 0; i < n; ++i) {
            tDSData d;
            d.text = buffer;
            d.length = sizeof buffer;
            const bool ok = source->GetCellData(items[i].dsRow, column, &d) == 0;
            if (ok && d.kind == tDSData::kText) {
                if (mCells.empty()) ConvertToCells(i);
                Cell c{1, 1, 0, static_cast<uint32_t>(mText.size())};
                Str255 p;
                DatatoPstrncpy(p, d.text, d.length, 255);
                c.empty = d.length <= 0;
                mText.insert(mText.end(), p, p + 1 + p[0]);
                mCells.push_back(c);
                continue;
            }
            // Missing values order after every present one; values as signed numbers.
            mNumbers[i] = ok ? static_cast<uint64_t>(static_cast<uint32_t>(d.value) ^ 0x80000000u) : kMissing;
            if (!mCells.empty()) mCells.push_back(Cell{static_cast<uint8_t>(ok), 0, 0, 0});
        }
    }

    // Whether every cell is a number or missing: then Number orders the rows.
    bool Numeric() const { return mCells.empty(); }
    // A key whose order is the order of the cells when Numeric.
    uint64_t Number(size_t i) const { return mNumbers[i]; }

    // -1, 0 or 1 as CDataSource::CompareCellData answers for the two rows.
    int Compare(uint32_t a, uint32_t b) const {
        if (mCells.empty()) return (mNumbers[a] > mNumbers[b]) - (mNumbers[a] < mNumbers[b]);
        return CompareCells(a, b);
    }

private:
    static constexpr uint64_t kMissing = 1ull << 32;

    struct Cell {
        uint8_t ok;
        uint8_t text;
        uint8_t empty;
        uint32_t at;  // the text's offset
    };

    // From the first text on, every row keeps a cell record.
    void ConvertToCells(size_t rows) {
        mCells.reserve(mNumbers.size());
        for (size_t i = 0; i < rows; ++i)
            mCells.push_back(Cell{static_cast<uint8_t>(mNumbers[i] != kMissing), 0, 0, 0});
    }

    int32_t Value(uint32_t i) const { return static_cast<int32_t>(static_cast<uint32_t>(mNumbers[i]) ^ 0x80000000u); }

    int CompareCells(uint32_t a, uint32_t b) const {
        const Cell& ca = mCells[a];
        const Cell& cb = mCells[b];
        if (!ca.ok) return cb.ok ? 1 : 0;
        if (!cb.ok) return -1;
        if (ca.text || cb.text) {
            const bool emptyA = ca.text && ca.empty;
            const bool emptyB = cb.text && cb.empty;
            if (emptyA) return emptyB ? 0 : 1;
            if (emptyB) return -1;
            Str255 numberA, numberB;
            ConstStringPtr sa = &mText[ca.at];
            ConstStringPtr sb = &mText[cb.at];
            if (!ca.text) {
                TQNumToString(Value(a), numberA);
                sa = numberA;
            }
            if (!cb.text) {
                TQNumToString(Value(b), numberB);
                sb = numberB;
            }
            const int c = TQApproxCompString(sa, sb);
            return (c > 0) - (c < 0);
        }
        const int32_t va = Value(a);
        const int32_t vb = Value(b);
        return (va > vb) - (va < vb);
    }

    std::vector<uint64_t>& mNumbers;
    std::vector<Cell> mCells;
    std::vector<unsigned char> mText;
};

// Texts of a source's sort keys compared as the source's comparison compares
// them: byte by byte, a text that begins another first.
inline int CompareKeyTexts(const tDSSortKeys& keys, uint32_t a, uint32_t b) {
    const uint32_t startA = a ? keys.ends[a - 1] : 0, endA = keys.ends[a];
    const uint32_t startB = b ? keys.ends[b - 1] : 0, endB = keys.ends[b];
    const uint32_t lengthA = endA - startA, lengthB = endB - startB;
    const uint32_t common = std::min(lengthA, lengthB);
    // Every key empty: no bytes at all, and memcmp takes no null pointer.
    const int c = common ? std::memcmp(keys.bytes.data() + startA, keys.bytes.data() + startB, common) : 0;
    if (c != 0) return (c > 0) - (c < 0);
    return (lengthA > lengthB) - (lengthA < lengthB);
}

// The row map's default order of two rows, settled for one sort.
class RowOrder {
public:
    // ownCompare: the map's class has its own SortRowMapCompare.
    RowOrder(CRowMap* map, bool ownCompare, CDataSource* source, uint32_t sortColumn, std::vector<uint64_t>& numbers,
             tDSSortKeys& keys)
        : mMap(map), mSource(source), mDescending((sortColumn & kSortDescending) != 0), mValues(numbers), mKeys(keys) {
        const uint32_t column = sortColumn & ~kSortDescending;
        mColumn = static_cast<int32_t>(column);
        if (ownCompare)
            mHow = kHook;
        else if (!source || column == kNoSortColumn)
            mHow = kRows;
        else
            mHow = DefaultCellCompare(source) ? kValues : kSource;
    }

    // Reads what the order needs of the rows.
    void Prepare(const SortItem* items, size_t n) {
        if (mHow == kValues) mValues.Read(mSource, mColumn, items, n);
        if (mHow == kSource) {
            // A source with its own comparison whose column has keys: the keys,
            // read once per row, stand for the comparison.
            std::vector<int32_t>& rows = mKeyRows;
            rows.resize(n);
            for (size_t i = 0; i < n; ++i) rows[i] = items[i].dsRow;
            mKeys.Clear();
            if (mSource->GetSortKeys(mColumn, rows.data(), n, &mKeys) &&
                (mKeys.text ? mKeys.ends.size() : mKeys.numbers.size()) == n)
                mHow = kKeys;
        }
    }

    // Whether the order is that of numeric cell values or keys, with the row
    // numbers breaking ties.
    bool NumericValues() const {
        return (mHow == kValues && mValues.Numeric()) || (mHow == kKeys && !mKeys.text);
    }
    bool Descending() const { return mDescending; }
    // The numeric key of the i-th row when NumericValues.
    uint64_t Number(size_t i) const { return mHow == kKeys ? mKeys.numbers[i] : mValues.Number(i); }

    // Calls f with a comparison object whose Less(a, b) is SortRowMapCompare
    // (a, b) < 0, made for the way this sort compares, so that the sort's loop
    // holds no choice between the ways.
    template <class F>
    void Apply(F&& f) const {
        switch (mHow) {
            case kHook:
                f(Way<kHook, false>{mMap, mSource, mColumn, &mValues, &mKeys});
                break;
            case kRows:
                ApplyDirection<kRows>(f);
                break;
            case kSource:
                ApplyDirection<kSource>(f);
                break;
            case kValues:
                ApplyDirection<kValues>(f);
                break;
            case kKeys:
                ApplyDirection<kKeys>(f);
                break;
        }
    }

private:
    enum How { kHook, kRows, kSource, kValues, kKeys };
    CRowMap* mMap;
    CDataSource* mSource;
    int32_t mColumn = 0;
    bool mDescending;
    How mHow = kRows;
    ColumnValues mValues;
    tDSSortKeys& mKeys;
    std::vector<int32_t> mKeyRows;

    // The comparison holds its own copies of what it reads, and the direction
    // is part of its type: a comparison that calls out then reloads nothing
    // and tests nothing but the outcome after each call.
    template <How how, bool descending>
    struct Way {
        CRowMap* map;
        CDataSource* source;
        int32_t column;
        const ColumnValues* values;
        const tDSSortKeys* keys;
        int Compare(const SortItem& a, const SortItem& b) const {
            if constexpr (how == kHook) {
                return map->SortRowMapCompare(a.dsRow, b.dsRow);
            } else {
                int c = 0;
                if constexpr (how == kSource) c = source->CompareCellData(a.dsRow, b.dsRow, column, kCompareSort);
                if constexpr (how == kValues) c = values->Compare(a.index, b.index);
                if constexpr (how == kKeys) {
                    if (keys->text) {
                        c = CompareKeyTexts(*keys, a.index, b.index);
                    } else {
                        const uint64_t ka = keys->numbers[a.index], kb = keys->numbers[b.index];
                        c = (ka > kb) - (ka < kb);
                    }
                }
                if (c == 0) c = ByRowNumber(a.dsRow, b.dsRow);
                return descending ? -c : c;
            }
        }
        bool Less(const SortItem& a, const SortItem& b) const { return Compare(a, b) < 0; }
    };

    template <How how, class F>
    void ApplyDirection(F& f) const {
        if (mDescending)
            f(Way<how, true>{mMap, mSource, mColumn, &mValues, &mKeys});
        else
            f(Way<how, false>{mMap, mSource, mColumn, &mValues, &mKeys});
    }
};

// The group order (purpose 2) of the group column, settled for one sort: the
// source's group keys when it has them, read once per row, else its own
// comparison, or cell values read once per row for the default comparison.
class GroupOrder {
public:
    GroupOrder(CDataSource* source, int32_t column, const SortItem* items, size_t n, std::vector<uint64_t>& numbers,
               tDSSortKeys& keys, std::vector<int32_t>& rows)
        : mSource(source), mColumn(column), mCells(numbers), mKeys(keys) {
        if (DefaultCellCompare(source)) {
            mHow = kValues;
            mCells.Read(source, column, items, n);
            return;
        }
        rows.resize(n);
        for (size_t i = 0; i < n; ++i) rows[i] = items[i].dsRow;
        keys.Clear();
        if (source->GetGroupKeys(column, rows.data(), n, &keys) && (keys.text ? keys.ends.size() : keys.numbers.size()) == n)
            mHow = kKeys;
    }
    bool NumericValues() const { return (mHow == kValues && mCells.Numeric()) || (mHow == kKeys && !mKeys.text); }
    // The numeric key of the i-th row when NumericValues.
    uint64_t Number(size_t i) const { return mHow == kKeys ? mKeys.numbers[i] : mCells.Number(i); }

    int Compare(const SortItem& a, const SortItem& b) const {
        switch (mHow) {
            case kValues:
                return mCells.Compare(a.index, b.index);
            case kKeys:
                return KeyCompare(a.index, b.index);
            default:
                return mSource->CompareCellData(a.dsRow, b.dsRow, mColumn, kCompareGroupOrder);
        }
    }

    // Whether the two rows belong to one group (purpose 1).
    bool Same(const SortItem& a, const SortItem& b) const {
        switch (mHow) {
            case kValues:
                return mCells.Compare(a.index, b.index) == 0;
            case kKeys:
                return KeyCompare(a.index, b.index) == 0;
            default:
                return mSource->CompareCellData(a.dsRow, b.dsRow, mColumn, kCompareGroup) == 0;
        }
    }

private:
    enum How { kSource, kValues, kKeys };

    int KeyCompare(uint32_t a, uint32_t b) const {
        if (mKeys.text) return CompareKeyTexts(mKeys, a, b);
        return (mKeys.numbers[a] > mKeys.numbers[b]) - (mKeys.numbers[a] < mKeys.numbers[b]);
    }

    CDataSource* mSource;
    int32_t mColumn;
    How mHow = kSource;
    ColumnValues mCells;
    const tDSSortKeys& mKeys;
};

// A row with its numeric keys, so that the sort reads nothing else.
struct KeyedItem {
    uint64_t key;
    int32_t dsRow;
    uint32_t index;
};
// The same with its group's key first.
struct GroupKeyedItem {
    uint64_t group;
    KeyedItem item;
};

// The work space of a sort. One kept from sort to sort serves every sort that
// does not start inside another: a big table sorted again and again (a click on
// each column title) then reuses the same memory instead of having fresh pages
// handed out and cleared for every sort.
struct Workspace {
    std::vector<SortItem> items, itemBuffer;
    std::vector<KeyedItem> keyed, keyedBuffer;
    std::vector<GroupKeyedItem> grouped, groupedBuffer;
    std::vector<uint64_t> sortNumbers, groupNumbers;
    tDSSortKeys sortKeys, groupKeys;
    std::vector<int32_t> groupRows;
    std::vector<tRowMapEntry> entries, result;
    std::vector<char> selected;
};

class WorkspaceLease {
public:
    WorkspaceLease() : mShared(!sBusy) {
        if (mShared) sBusy = true;
    }
    ~WorkspaceLease() {
        if (mShared) sBusy = false;
    }
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;
    Workspace& operator*() { return mShared ? sShared : mOwn; }
    Workspace* operator->() { return &**this; }

private:
    static inline Workspace sShared;
    static inline bool sBusy = false;
    bool mShared;
    Workspace mOwn;
};

template <class T>
T* Sized(std::vector<T>& v, size_t n) {
    v.resize(n);
    return v.data();
}

// Ascending by key, then row number; no jump on the outcome.
inline bool KeyLess(const KeyedItem& a, const KeyedItem& b) {
    return (a.key < b.key) | ((a.key == b.key) & (a.dsRow < b.dsRow));
}

// Sorts the items by their numeric values and leaves their order in items.
void SortByNumbers(Workspace& ws, SortItem* items, size_t n, const RowOrder& order) {
    KeyedItem* keyed = Sized(ws.keyed, n);
    for (size_t i = 0; i < n; ++i) keyed[i] = KeyedItem{order.Number(i), items[i].dsRow, items[i].index};
    KeyedItem* buffer = Sized(ws.keyedBuffer, n);
    if (!order.Descending())
        tables::StableMergeSort(keyed, keyed + n, buffer,
                                [](const KeyedItem& a, const KeyedItem& b) { return KeyLess(a, b); });
    else
        tables::StableMergeSort(keyed, keyed + n, buffer,
                                [](const KeyedItem& a, const KeyedItem& b) { return KeyLess(b, a); });
    for (size_t i = 0; i < n; ++i) items[i] = SortItem{keyed[i].index, keyed[i].dsRow};
}

// The same by the group's values first (always ascending).
void SortByNumbers(Workspace& ws, SortItem* items, size_t n, const RowOrder& order, const GroupOrder& groups) {
    GroupKeyedItem* keyed = Sized(ws.grouped, n);
    for (size_t i = 0; i < n; ++i)
        keyed[i] = GroupKeyedItem{groups.Number(i),
                                  KeyedItem{order.Number(i), items[i].dsRow, items[i].index}};
    GroupKeyedItem* buffer = Sized(ws.groupedBuffer, n);
    if (!order.Descending())
        tables::StableMergeSort(keyed, keyed + n, buffer, [](const GroupKeyedItem& a, const GroupKeyedItem& b) {
            return (a.group < b.group) | ((a.group == b.group) & KeyLess(a.item, b.item));
        });
    else
        tables::StableMergeSort(keyed, keyed + n, buffer, [](const GroupKeyedItem& a, const GroupKeyedItem& b) {
            return (a.group < b.group) | ((a.group == b.group) & KeyLess(b.item, a.item));
        });
    for (size_t i = 0; i < n; ++i) items[i] = SortItem{keyed[i].item.index, keyed[i].item.dsRow};
}

}  // namespace

bool CRowMap::HasOwnSortCompare() {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    using Fn = int (*)(CRowMap*, long, long);
    return reinterpret_cast<Fn>(this->*(&CRowMap::SortRowMapCompare)) !=
           reinterpret_cast<Fn>(&CRowMap::SortRowMapCompare);
#pragma GCC diagnostic pop
#elif defined(__clang__) && defined(__x86_64__)
    // A subclass that keeps the row map's SortRowMapCompare (a list, a table)
    // sorts by the default order directly.
    static const void* const plain = [] {
        CRowMap map;
        return VirtualSlot(&map, &CRowMap::SortRowMapCompare);
    }();
    return VirtualSlot(this, &CRowMap::SortRowMapCompare) != plain;
#else
    return typeid(*this) != typeid(CRowMap);
#endif
}

void CRowMap::SortEntries(tRowMapEntry* first, tRowMapEntry* last) {
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    WorkspaceLease ws;
    SortItem* items = Sized(ws->items, n);
    for (size_t i = 0; i < n; ++i) items[i] = SortItem{static_cast<uint32_t>(i), first[i].dsRow};
    RowOrder order(this, HasOwnSortCompare(), mDataSource, mSortColumn, ws->sortNumbers, ws->sortKeys);
    order.Prepare(items, n);
    if (order.NumericValues()) {
        SortByNumbers(*ws, items, n, order);
    } else {
        SortItem* buffer = Sized(ws->itemBuffer, n);
        order.Apply([&](auto way) {
            tables::StableMergeSortCalls(items, items + n, buffer,
                                    [way](const SortItem& a, const SortItem& b) { return way.Less(a, b); });
        });
    }
    tRowMapEntry* sorted = Sized(ws->entries, n);
    for (size_t i = 0; i < n; ++i) sorted[i] = first[items[i].index];
    std::copy(sorted, sorted + n, first);
}

int CRowMap::SimpleSortRowMap(long sortColumn) {
    mSortColumn = static_cast<uint32_t>(sortColumn);
    if (mEntries.empty()) return 0;
    try {
        SortEntries(mEntries.data(), mEntries.data() + mEntries.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CRowMap::GroupSortRowMap(long sortColumn, long groupColumn, int expanded) {
    if (!mDataSource) return 0;
    mSortColumn = static_cast<uint32_t>(sortColumn);
    const int32_t group = static_cast<int32_t>(groupColumn);
    try {
        const int32_t dsRows = std::max<int32_t>(mDataSource->GetRows(), 0);
        WorkspaceLease ws;
        std::vector<char>& wasSelected = ws->selected;
        wasSelected.assign(static_cast<size_t>(dsRows), 0);
        for (const tRowMapEntry& e : mEntries)
            if (e.selected && e.dsRow >= 0 && e.dsRow < dsRows) wasSelected[static_cast<size_t>(e.dsRow)] = 1;

        std::vector<SortItem>& items = ws->items;
        items.clear();
        items.reserve(static_cast<size_t>(dsRows));
        for (int32_t r = 0; r < dsRows; ++r)
            if (AllowDSRow(r)) items.push_back(SortItem{static_cast<uint32_t>(items.size()), r});
        const size_t n = items.size();

        // By group, then by the sort column and direction.
        RowOrder order(this, HasOwnSortCompare(), mDataSource, mSortColumn, ws->sortNumbers, ws->sortKeys);
        order.Prepare(items.data(), n);
        GroupOrder groups(mDataSource, group, items.data(), n, ws->groupNumbers, ws->groupKeys, ws->groupRows);
        if (order.NumericValues() && groups.NumericValues()) {
            SortByNumbers(*ws, items.data(), n, order, groups);
        } else {
            SortItem* buffer = Sized(ws->itemBuffer, n);
            order.Apply([&](auto way) {
                tables::StableMergeSortCalls(items.data(), items.data() + n, buffer,
                                        [&](const SortItem& a, const SortItem& b) {
                                            const int c = groups.Compare(a, b);
                                            return c != 0 ? c < 0 : way.Less(a, b);
                                        });
            });
        }

        tRowMapEntry* work = Sized(ws->entries, n);
        for (size_t i = 0; i < n; ++i) work[i] = tRowMapEntry{items[i].dsRow};

        // Runs of rows that share a group; the first row of each run is its head.
        std::vector<size_t> runs;
        size_t start = 0;
        for (size_t i = 0; i < n; ++i) {
            const bool ends = i + 1 == n || !groups.Same(items[i], items[i + 1]);
            if (!ends) continue;
            const bool single = i == start;
            work[start].indent = 0;
            work[start].treeState = single ? kTreeLeaf : (expanded ? kTreeExpanded : kTreeCollapsed);
            for (size_t k = start + 1; k <= i; ++k) {
                work[k].indent = 1;
                work[k].treeState = kTreeLeaf;
            }
            runs.push_back(start);
            start = i + 1;
        }
        std::vector<size_t> runBuffer(runs.size());
        order.Apply([&](auto way) {
            tables::StableMergeSortCalls(runs.data(), runs.data() + runs.size(), runBuffer.data(),
                                    [&](size_t a, size_t b) { return way.Less(items[a], items[b]); });
        });

        std::vector<tRowMapEntry>& result = ws->result;
        result.clear();
        result.reserve(expanded ? n : runs.size());
        for (size_t head : runs) {
            size_t end = head + 1;
            while (end < n && work[end].indent == 1) ++end;
            const size_t copyEnd = expanded ? end : head + 1;
            for (size_t k = head; k < copyEnd; ++k) {
                if (result.size() >= n) {
                    TQDebugStr("GroupSortRowMap: RowsCopied>=nGroupSortedRowMap\n");
                    break;
                }
                tRowMapEntry e = work[k];
                e.selected = wasSelected[static_cast<size_t>(e.dsRow)];
                result.push_back(e);
            }
        }
        if (expanded && result.size() != n) TQDebugStr("GroupSortRowMap: RowsCopied!=nGroupSortedRowMap\n");
        mEntries.assign(result.begin(), result.end());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
