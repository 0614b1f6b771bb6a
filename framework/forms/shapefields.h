// Shape fields: boxes that only draw a figure over their bounds — a line, a
// rectangle, a rounded rectangle and an oval. They hold no value, open no
// editor and take no keys; forms use them as separator lines, frames and
// panels, and the colour chooser uses rectangle fields as its swatches.
#pragma once

#include <cstdint>

#include "framework/forms/box.h"

// The base of the shape fields. They draw only, so they need nothing of the
// text field base; they still answer as fields (class 14) for lookups.
using tShapeFieldBase = CBox;

inline constexpr int32_t kFieldClassID = 14;

class CLineField : public tShapeFieldBase {
public:
    static constexpr int32_t kClassID = 23;
    static constexpr int32_t kPropLineWidth = 5;
    static constexpr int32_t kPropLineDirection = 39;

    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void Draw(int flags) override;
    void CalcAreas() override;

    TQPoint GetStart() const { return fStart; }
    TQPoint GetEnd() const { return fEnd; }
    int16_t GetLineWidth() const { return fLineWidth; }
    int16_t GetLineDirection() const { return fLineDirection; }

protected:
    int16_t fLineWidth = 1;
    int16_t fLineDirection = 0;
    TQPoint fStart{0, 0};
    TQPoint fEnd{0, 0};
};

class CRectField : public tShapeFieldBase {
public:
    static constexpr int32_t kClassID = 24;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void Draw(int flags) override;
};

class CRoundRectField : public tShapeFieldBase {
public:
    static constexpr int32_t kClassID = 25;
    static constexpr int kCorner = 16;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void Draw(int flags) override;
};

class COvalField : public tShapeFieldBase {
public:
    static constexpr int32_t kClassID = 26;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void Draw(int flags) override;
};

CPropertyRoot* ClassRegCLineField();
CPropertyRoot* ClassRegCRectField();
CPropertyRoot* ClassRegCRoundRectField();
CPropertyRoot* ClassRegCOvalField();
