// Data sources for the table tests: rows of numbers, one vector per column,
// compared through the data source's default comparison.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/datasource.h"

namespace tabletest {

class NumberSource : public CDataSource {
public:
    // columns[c][r] is the value of row r in column c.
    explicit NumberSource(std::vector<std::vector<int32_t>> columns) : cols(std::move(columns)) {}
    int32_t GetRows() override { return cols.empty() ? 0 : static_cast<int32_t>(cols[0].size()); }
    int32_t GetCols() override { return static_cast<int32_t>(cols.size()); }
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        if (column < 0 || column >= GetCols() || row < 0 || row >= GetRows()) return 1;
        data->Number(cols[static_cast<size_t>(column)][static_cast<size_t>(row)]);
        return 0;
    }
    std::vector<std::vector<int32_t>> cols;
};

}  // namespace tabletest
