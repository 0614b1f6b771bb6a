// The gauge: a progress bar showing a value between limits, or a moving block
// when no upper limit is set. It is framed and never edited.
#pragma once

#include <cstdint>

#include "framework/forms/choice.h"

class CGauge : public CLongField {
public:
    static constexpr int32_t kClassID = 22;

    CGauge();

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    void Draw(int flags) override;
};

CPropertyRoot* ClassRegCGauge();
