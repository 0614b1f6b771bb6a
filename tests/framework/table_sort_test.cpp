// The row map's sorts give the order of SortRowMapCompare whichever way a sort
// compares: through a subclass's own SortRowMapCompare, through a source's own
// CompareCellData, or on cell values read once per row for a source that keeps
// the default comparison. Numbers, texts, empty texts, missing cells, equal
// cells, both directions and grouped sorts are checked against a plain sort by
// the rule itself; a comparison that contradicts itself still leaves every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "foundation/datasource.h"
#include "framework/tables/rowmap.h"

namespace {

// Cells given as text: "" is an empty text, "-" a missing cell, a number in
// digits (with an optional minus) a number, anything else text.
class CellSource : public CDataSource {
public:
    explicit CellSource(std::vector<std::vector<std::string>> columns) : cols(std::move(columns)) {}
    int32_t GetRows() override { return static_cast<int32_t>(cols[0].size()); }
    int32_t GetCols() override { return static_cast<int32_t>(cols.size()); }
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        ++cellsRead;
        if (row < 0 || row >= GetRows() || column < 0 || column >= GetCols()) return 1;
        const std::string& cell = cols[static_cast<size_t>(column)][static_cast<size_t>(row)];
        if (cell == "-") return 1;
        const bool number = !cell.empty() && cell.find_first_not_of("-0123456789") == std::string::npos &&
                            cell.find('-', 1) == std::string::npos && cell != "-";
        if (number) {
            data->Number(std::stoi(cell));
            return 0;
        }
        unsigned char p[256];
        p[0] = static_cast<unsigned char>(cell.size());
        std::copy(cell.begin(), cell.end(), p + 1);
        data->PStr(p);
        return 0;
    }
    std::vector<std::vector<std::string>> cols;
    long cellsRead = 0;
};

// The same cells compared by a CompareCellData of its own, which is the
// default's: sorts must call it for every comparison.
class OwnCompareSource : public CellSource {
public:
    using CellSource::CellSource;
    int32_t CompareCellData(int32_t a, int32_t b, int32_t column, tComparePurpose purpose) override {
        ++compared;
        return CDataSource::CompareCellData(a, b, column, purpose);
    }
    long compared = 0;
};

// A row map whose own SortRowMapCompare is the default's, counted.
class HookMap : public CRowMap {
public:
    int SortRowMapCompare(long a, long b) override {
        ++hooked;
        return CRowMap::SortRowMapCompare(a, b);
    }
    long hooked = 0;
};

// The three ways of comparing, a map each over the same cells: values read
// once per row, the source's own comparison, a subclass's own SortRowMapCompare.
struct ThreeWays {
    explicit ThreeWays(const std::vector<std::vector<std::string>>& columns) : values(columns), own(columns) {
        byValues.SetDataSource(&values);
        byOwnCompare.SetDataSource(&own);
        byHook.SetDataSource(&values);
    }
    std::vector<CRowMap*> Maps() { return {&byValues, &byOwnCompare, &byHook}; }

    CellSource values;
    OwnCompareSource own;
    CRowMap byValues, byOwnCompare;
    HookMap byHook;
};

// The order by the rule: the source's comparison of the sort column, equal
// cells by row number, all negated for a descending sort.
std::vector<int32_t> ByTheRule(CDataSource* source, uint32_t sortColumn, std::vector<int32_t> rows) {
    const bool descending = (sortColumn & kSortDescending) != 0;
    const uint32_t column = sortColumn & ~kSortDescending;
    std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
        int c = 0;
        if (column != kNoSortColumn) c = source->CompareCellData(a, b, static_cast<int32_t>(column), kCompareSort);
        if (c == 0) c = a < b ? -1 : (a > b ? 1 : 0);
        return (descending ? -c : c) < 0;
    });
    return rows;
}

std::vector<int32_t> Rows(CRowMap& map) {
    std::vector<int32_t> out;
    for (long i = 0; i < map.GetRows(); ++i) out.push_back(static_cast<int32_t>(map.VexRowToDSRow(i)));
    return out;
}

// Texts, with equal ones (in any case), empty texts and missing cells.
const std::vector<std::string> kTexts = {"pear", "Apple", "-",     "",    "apple", "zebra", "banana",
                                         "Pear", "x",     "",      "-",   "kiwi",  "Apple", "fig",
                                         "pear", "b",     "-",     "a",   "zz",    "B"};
// Numbers and texts in one column, with equal ones, empty texts, missing cells
// and negative numbers: a number meets a text as its digits, whichever row
// comes first.
const std::vector<std::string> kMixed = {"pear", "12", "-", "Apple", "", "-7", "apple", "12", "100", "-",
                                         "", "zebra", "3", "banana", "-7", "9", "0", "Pear", "25", "x"};
const std::vector<std::string> kNumbers = {"5", "-3", "-", "5", "2147483647", "-2147483648", "0", "-",
                                           "7", "5", "-1", "0", "3", "-3", "8", "1"};

TEST(TableSort, EveryWayOfComparingGivesTheRulesOrder) {
    struct Case {
        const char* name;
        const std::vector<std::string>* cells;
        bool consistent;
    } cases[] = {{"numbers", &kNumbers, true}, {"texts", &kTexts, true}, {"mixed", &kMixed, true}};
    for (const Case& c : cases) {
        for (uint32_t column : {0u, 0u | kSortDescending, kNoSortColumn, kNoSortColumn | kSortDescending}) {
            SCOPED_TRACE(std::string(c.name) + " column " + std::to_string(column));
            ThreeWays ways({*c.cells});
            // Start from a shuffled map so that the row numbers' tie-break shows.
            std::vector<int32_t> start(c.cells->size());
            for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<int32_t>(i);
            std::shuffle(start.begin(), start.end(), std::mt19937(3));
            const std::vector<int32_t> expected = ByTheRule(&ways.values, column, start);

            std::vector<std::vector<int32_t>> orders;
            for (CRowMap* m : ways.Maps()) {
                for (size_t i = 0; i < start.size(); ++i) m->InsertIntoRowMap(static_cast<long>(i), start[i]);
                ASSERT_EQ(m->SimpleSortRowMap(static_cast<long>(column)), 1);
                orders.push_back(Rows(*m));
            }
            EXPECT_EQ(orders[1], orders[0]);
            EXPECT_EQ(orders[2], orders[0]);
            if (c.consistent) {
                EXPECT_EQ(orders[0], expected);
            }
            EXPECT_GT(ways.byHook.hooked, 0) << "a subclass's comparison is used";
            if ((column & ~kSortDescending) != kNoSortColumn) {
                EXPECT_GT(ways.own.compared, 0) << "the source's own comparison is used";
            }
        }
    }
}

TEST(TableSort, ValuesAreReadOncePerRowAndViewStateTravelsWithItsRow) {
    std::vector<std::string> cells;
    for (int i = 0; i < 200; ++i) cells.push_back(std::to_string((i * 37) % 50));
    CellSource source({cells});
    CRowMap map;
    map.SetDataSource(&source);
    map.ResizeRowMap(200);
    for (long i = 0; i < 200; i += 3) {
        map.GetSetSelection(i, 1, 1);
        map.GetSetUserData(i, 1000 + i, 1);
    }
    ASSERT_EQ(map.SimpleSortRowMap(0), 1);
    EXPECT_EQ(source.cellsRead, 200);
    std::vector<int32_t> identity(200);
    for (int i = 0; i < 200; ++i) identity[static_cast<size_t>(i)] = i;
    EXPECT_EQ(Rows(map), ByTheRule(&source, 0, identity));
    for (long v = 0; v < 200; ++v) {
        const long ds = map.VexRowToDSRow(v);
        EXPECT_EQ(map.GetSetSelection(v, 0, 0), ds % 3 == 0 ? 1 : 0);
        EXPECT_EQ(map.GetSetUserData(v, 0, 0), ds % 3 == 0 ? 1000 + ds : 0);
    }
}

// A row map subclass that replaces other hooks but keeps SortRowMapCompare
// (as lists and tables do).
class PlainSubclassMap : public CRowMap {
public:
    int AllowDSRow(long) override { return 1; }
};

TEST(TableSort, ASubclassKeepingTheComparisonReadsEachCellOnce) {
    std::vector<std::string> cells;
    for (int i = 0; i < 300; ++i) cells.push_back(std::to_string((i * 53) % 71));
    std::vector<int32_t> identity(300);
    for (int i = 0; i < 300; ++i) identity[static_cast<size_t>(i)] = i;
    CRowMap plain;
    PlainSubclassMap subclass;
    HookMap hooked;
    struct Case {
        const char* name;
        CRowMap* map;
        bool once;  // whether each cell is read once, or per comparison
    } cases[] = {{"row map", &plain, true}, {"subclass", &subclass, true}, {"own comparison", &hooked, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellSource source({cells});
        c.map->SetDataSource(&source);
        c.map->ResizeRowMap(300);
        ASSERT_EQ(c.map->SimpleSortRowMap(0), 1);
        const long read = source.cellsRead;
        EXPECT_EQ(Rows(*c.map), ByTheRule(&source, 0, identity));
        if (c.once)
            EXPECT_EQ(read, 300);
        else
            EXPECT_GT(read, 300);
        c.map->SetDataSource(nullptr);
    }
}

TEST(TableSort, GroupedSortsAgreeAcrossTheWaysOfComparing) {
    // Groups with numbers, missing and empty cells among them.
    const std::vector<std::string> groups = {"b", "a", "-", "b", "", "a", "c", "-", "b", "",
                                             "c", "a", "b", "7", "7", "a", "-", "c", "b", "a"};
    for (uint32_t column : {0u, 0u | kSortDescending}) {
        for (int expanded : {0, 1}) {
            SCOPED_TRACE(std::to_string(column) + " expanded " + std::to_string(expanded));
            ThreeWays ways({kTexts, groups});
            std::vector<std::vector<tRowMapEntry>> results;
            for (CRowMap* m : ways.Maps()) {
                m->ResizeRowMap(20);
                m->GetSetSelection(5, 1, 1);
                ASSERT_EQ(m->GroupSortRowMap(static_cast<long>(column), 1, expanded), 1);
                std::vector<tRowMapEntry> entries;
                for (long i = 0; i < m->GetRows(); ++i) {
                    tRowMapEntry e;
                    m->GetSetRowMapEntry(i, &e, 0);
                    entries.push_back(e);
                }
                results.push_back(entries);
            }
            ASSERT_EQ(results[0].size(), expanded ? 20u : results[0].size());
            for (size_t k = 1; k < results.size(); ++k) {
                ASSERT_EQ(results[k].size(), results[0].size());
                for (size_t i = 0; i < results[0].size(); ++i) {
                    EXPECT_EQ(results[k][i].dsRow, results[0][i].dsRow) << "way " << k << " row " << i;
                    EXPECT_EQ(results[k][i].indent, results[0][i].indent);
                    EXPECT_EQ(results[k][i].treeState, results[0][i].treeState);
                    EXPECT_EQ(results[k][i].selected, results[0][i].selected);
                }
            }
            // Within each group the rows follow the rule's order, and the heads
            // are ordered among themselves by it too.
            std::vector<int32_t> heads;
            for (size_t i = 0; i < results[0].size(); ++i) {
                if (results[0][i].indent == 0) {
                    heads.push_back(results[0][i].dsRow);
                    continue;
                }
                EXPECT_EQ(ByTheRule(&ways.values, column, {results[0][i - 1].dsRow, results[0][i].dsRow})[0],
                               results[0][i - 1].dsRow);
            }
            EXPECT_EQ(ByTheRule(&ways.values, column, heads), heads);
        }
    }
}

// Longer maps of several shapes (rows already in order, in reverse, in sorted
// runs, random with many equal cells) and of sizes that are no power of two,
// so that runs of every length meet, some already in order and some not.
TEST(TableSort, LongMapsOfEveryShapeGiveTheRulesOrder) {
    struct Shape {
        const char* name;
        int (*cell)(int row, int rows);
    } shapes[] = {
        {"in order", [](int row, int) { return row / 3; }},
        {"reversed", [](int row, int rows) { return rows - row; }},
        {"sorted runs", [](int row, int) { return (row % 97) * 5 - (row / 97); }},
        {"random with ties", [](int row, int) { return static_cast<int>((row * 2654435761u) % 41u); }},
    };
    for (const Shape& shape : shapes) {
        for (int rows : {2, 3, 129, 1537, 4099}) {
            std::vector<std::string> cells;
            for (int r = 0; r < rows; ++r) cells.push_back(std::to_string(shape.cell(r, rows)));
            for (uint32_t column : {0u, 0u | kSortDescending}) {
                SCOPED_TRACE(std::string(shape.name) + " rows " + std::to_string(rows) + " column " +
                             std::to_string(column));
                ThreeWays ways({cells});
                std::vector<int32_t> identity(static_cast<size_t>(rows));
                for (int r = 0; r < rows; ++r) identity[static_cast<size_t>(r)] = r;
                const std::vector<int32_t> expected = ByTheRule(&ways.values, column, identity);
                for (CRowMap* m : ways.Maps()) {
                    m->ResizeRowMap(rows);
                    ASSERT_EQ(m->SimpleSortRowMap(static_cast<long>(column)), 1);
                    EXPECT_EQ(Rows(*m), expected);
                }
            }
        }
    }
}

// A source with its own comparison, numbers in column 0 and texts compared
// without regard to case in column 1; with keys it offers them for a sort.
class KeyedSource : public CDataSource {
public:
    KeyedSource(std::vector<int32_t> numbers, std::vector<std::string> texts, bool keys)
        : numbers(std::move(numbers)), texts(std::move(texts)), offersKeys(keys) {}
    int32_t GetRows() override { return static_cast<int32_t>(numbers.size()); }
    int32_t GetCols() override { return 2; }
    int32_t GetCellData(int32_t, int32_t, tDSData*) override { return 1; }
    int32_t CompareCellData(int32_t a, int32_t b, int32_t column, tComparePurpose) override {
        ++compared;
        if (column == 0) return (numbers[size_t(a)] > numbers[size_t(b)]) - (numbers[size_t(a)] < numbers[size_t(b)]);
        const std::string ta = Upper(texts[size_t(a)]), tb = Upper(texts[size_t(b)]);
        return (ta > tb) - (ta < tb);
    }
    bool GetSortKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) override {
        if (!offersKeys) return false;
        keys->text = column == 1;
        for (size_t i = 0; i < n; ++i) {
            if (column == 0) {
                keys->numbers.push_back(static_cast<uint32_t>(numbers[size_t(rows[i])]) ^ 0x80000000u);
            } else {
                const std::string t = Upper(texts[size_t(rows[i])]);
                keys->bytes.insert(keys->bytes.end(), t.begin(), t.end());
                keys->ends.push_back(static_cast<uint32_t>(keys->bytes.size()));
            }
        }
        return true;
    }
    static std::string Upper(std::string t) {
        for (char& c : t)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return t;
    }
    std::vector<int32_t> numbers;
    std::vector<std::string> texts;
    bool offersKeys;
    long compared = 0;
};

// Keys a source offers order the rows as its comparison does: plain and
// grouped sorts of numbers and texts, both directions, give the order of the
// same source without keys, and a plain sort then calls no comparison.
TEST(TableSort, KeysASourceOffersGiveTheOrderOfItsComparison) {
    std::vector<int32_t> numbers;
    std::vector<std::string> texts;
    const char* const words[] = {"pear", "Apple", "", "apple", "PEAR", "ap", "b", "Zeta", "_x", "a\xe9", "A\xc9"};
    for (int r = 0; r < 1537; ++r) {
        numbers.push_back(r % 5 == 0 ? INT32_MIN + r : static_cast<int32_t>((r * 2654435761u) % 83u) - 40);
        texts.push_back(words[(r * 7 + r / 11) % 11]);
    }
    for (uint32_t column : {0u, 1u, 0u | kSortDescending, 1u | kSortDescending}) {
        SCOPED_TRACE("column " + std::to_string(column));
        KeyedSource keyed(numbers, texts, true), plain(numbers, texts, false);
        CRowMap byKeys, byComparison;
        byKeys.SetDataSource(&keyed);
        byComparison.SetDataSource(&plain);
        byKeys.ResizeRowMap(keyed.GetRows());
        byComparison.ResizeRowMap(plain.GetRows());
        ASSERT_EQ(byKeys.SimpleSortRowMap(static_cast<long>(column)), 1);
        ASSERT_EQ(byComparison.SimpleSortRowMap(static_cast<long>(column)), 1);
        EXPECT_EQ(Rows(byKeys), Rows(byComparison));
        EXPECT_EQ(keyed.compared, 0) << "the keys stand for the comparison";
        EXPECT_GT(plain.compared, 0);
        // Grouped by the other column, which has keys too, and by a column
        // whose groups the comparison alone decides.
        for (long group : {static_cast<long>((column & ~kSortDescending) ^ 1u), 5L}) {
            for (int expanded : {0, 1}) {
                ASSERT_EQ(byKeys.GroupSortRowMap(static_cast<long>(column), group, expanded), 1);
                ASSERT_EQ(byComparison.GroupSortRowMap(static_cast<long>(column), group, expanded), 1);
                EXPECT_EQ(Rows(byKeys), Rows(byComparison)) << "group " << group << " expanded " << expanded;
            }
        }
    }
}

// A comparison that sorts another map the first time it is asked.
class NestingMap : public CRowMap {
public:
    int SortRowMapCompare(long a, long b) override {
        if (inner && !nested) {
            nested = true;
            inner->SimpleSortRowMap(innerColumn);
        }
        return CRowMap::SortRowMapCompare(a, b);
    }
    CRowMap* inner = nullptr;
    long innerColumn = 0 | kSortDescending;
    bool nested = false;
};

TEST(TableSort, ASortStartedInsideAnotherLeavesBothRight) {
    std::vector<std::string> outerCells, innerCells;
    for (int i = 0; i < 300; ++i) {
        outerCells.push_back(std::to_string((i * 7919) % 301));
        innerCells.push_back(std::to_string((i * 104729) % 299));
    }
    CellSource outerSource({outerCells}), innerSource({innerCells});
    CRowMap inner;
    inner.SetDataSource(&innerSource);
    inner.ResizeRowMap(300);
    NestingMap outer;
    outer.SetDataSource(&outerSource);
    outer.inner = &inner;
    outer.ResizeRowMap(300);
    ASSERT_EQ(outer.SimpleSortRowMap(0), 1);
    ASSERT_TRUE(outer.nested);
    std::vector<int32_t> identity(300);
    for (int i = 0; i < 300; ++i) identity[static_cast<size_t>(i)] = i;
    EXPECT_EQ(Rows(outer), ByTheRule(&outerSource, 0, identity));
    EXPECT_EQ(Rows(inner), ByTheRule(&innerSource, 0 | kSortDescending, identity));
}

// Rows without texts (a folder of messages without subjects) sorted by their
// keys: the keys hold no bytes at all. Inside another sort the sort works in
// a workspace of its own, new and empty.
TEST(TableSort, RowsWithoutTextsSortByTheirEmptyKeysAsByTheComparison) {
    std::vector<int32_t> numbers(40);
    for (int i = 0; i < 40; ++i) numbers[static_cast<size_t>(i)] = (i * 17) % 40;
    const std::vector<std::string> noTexts(40);
    KeyedSource keyed(numbers, noTexts, true), plain(numbers, noTexts, false);
    CRowMap inner, byComparison;
    inner.SetDataSource(&keyed);
    inner.ResizeRowMap(40);
    byComparison.SetDataSource(&plain);
    byComparison.ResizeRowMap(40);
    std::vector<std::string> outerCells;
    for (int i = 0; i < 50; ++i) outerCells.push_back(std::to_string((i * 7919) % 51));
    CellSource outerSource({outerCells});
    NestingMap outer;
    outer.SetDataSource(&outerSource);
    outer.inner = &inner;
    outer.innerColumn = 1;
    outer.ResizeRowMap(50);
    ASSERT_EQ(outer.SimpleSortRowMap(0), 1);
    ASSERT_TRUE(outer.nested);
    ASSERT_EQ(byComparison.SimpleSortRowMap(1), 1);
    EXPECT_EQ(Rows(inner), Rows(byComparison));
}

// A comparison that answers at random: the sort ends and keeps every row once.
class ContraryMap : public CRowMap {
public:
    int SortRowMapCompare(long, long) override { return static_cast<int>(random() % 3) - 1; }
    std::mt19937 random{11};
};

TEST(TableSort, AContraryComparisonKeepsEveryRow) {
    ContraryMap map;
    map.ResizeRowMap(1000);
    ASSERT_EQ(map.SimpleSortRowMap(0), 1);
    std::vector<int32_t> rows = Rows(map);
    std::sort(rows.begin(), rows.end());
    for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(rows[static_cast<size_t>(i)], i);
}

}  // namespace

namespace {

// A sort through a source's own comparison calls it fewer than n (log2 n - 1)
// times for rows in random order (a plain merge sort's count: testing whether
// two short runs are in order before merging them costs more comparisons
// than it saves), fewer than three times a row for rows already in order or
// all equal, and about half log2 n times a row for rows in reverse.
TEST(TableSort, ACallingSortComparesNoMoreThanAMergeSortNeeds) {
    struct Case {
        const char* shape;
        int32_t rows;
        double atMostPerRow;  // comparisons per row
    };
    const Case cases[] = {
        {"random", 4096, 12 - 1.0},  // log2 4096 = 12
        {"random", 1000, 10 - 0.9},  // log2 1000 is just under 10
        {"ascending", 4096, 2.5},
        {"descending", 4096, 12 / 2 + 0.5},  // reversed runs merge in one comparison a row
        {"equal", 4096, 2.5},
    };
    for (const Case& c : cases) {
        std::vector<std::string> cells(static_cast<size_t>(c.rows));
        std::mt19937 random(11);
        for (int32_t i = 0; i < c.rows; ++i) {
            const std::string shape = c.shape;
            const int value = shape == "random"      ? static_cast<int>(random() % 1000000)
                              : shape == "ascending" ? i
                              : shape == "descending" ? c.rows - i
                                                      : 7;
            cells[static_cast<size_t>(i)] = std::to_string(value);
        }
        OwnCompareSource source({cells});
        CRowMap map;
        map.SetDataSource(&source);
        map.ResizeRowMap(c.rows);
        std::vector<int32_t> all(static_cast<size_t>(c.rows));
        for (int32_t i = 0; i < c.rows; ++i) all[static_cast<size_t>(i)] = i;
        ASSERT_EQ(map.SimpleSortRowMap(0), 1);
        const double perRow = static_cast<double>(source.compared) / c.rows;
        EXPECT_LE(perRow, c.atMostPerRow) << c.shape << " " << c.rows << " rows";
        EXPECT_EQ(Rows(map), ByTheRule(&source, 0, all)) << c.shape;
    }
}

}  // namespace
