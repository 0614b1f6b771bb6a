// The group expander: box arrays laid side by side as the columns of one
// table, row n of every column forming line n. Tab and the arrow keys move
// across a line before going to the next line; whole lines are added and
// removed at once.
#pragma once

#include <cstdint>

#include "framework/forms/group.h"

class CGroupExpander : public CGroup {
public:
    static constexpr int32_t kClassID = 82;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // For a row of a column: the cell beside it in the line, or the first
    // (last) cell of the next (previous) line; else as a group.
    CBox* GetNext(const CBox* box, int backward) const override;
    void InsertChild(CBox* box, int32_t index, int grow) override;
    void InsertSpace(int32_t, int32_t, int32_t, int32_t) override {}

    // A new line after the box's row: 1, or 0 when a column could not make a row.
    int AddRow(CBox* box);
    // Removes the box's line from every column that has more than one row.
    void RemoveRow(CBox* box);
};

CPropertyRoot* ClassRegCGroupExpander();
