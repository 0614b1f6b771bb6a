// The text of a cell of the session monitor's data, or "<none>" when the
// data source has no such cell.
#pragma once

#include <string>

#include "folders/sysmonitor.h"
#include "foundation/datasource.h"

namespace folders::admintest {

inline std::string Cell(CSysMonData* data, int32_t row, int32_t column) {
    char text[256] = {0};
    tDSData d;
    d.kind = tDSData::kText;
    d.text = text;
    d.length = sizeof text;
    if (data->GetCellData(row, column, &d) != 0) return "<none>";
    return std::string(text, static_cast<size_t>(d.length));
}

}  // namespace folders::admintest
