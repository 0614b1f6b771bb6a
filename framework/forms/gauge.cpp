// The gauge.
#include "framework/forms/gauge.h"

#include "framework/forms/gauge_parts.h"
#include "framework/forms/numeric_rows.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/windows/fwtypes.h"

CPropertyRoot* ClassRegCGauge() { return new CGauge; }

CGauge::CGauge() { Max = 100; }

const tPropListItem* CGauge::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CGauge", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CGauge)
        QV_LONG_FIELD_ROWS(CGauge)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CGauge::IsA(int32_t classId) const { return classId == kClassID || CLongField::IsA(classId); }

int32_t CGauge::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t err = CLongField::PropertiesAllIn(parent, reason);
    if (reason == kAllInRecordsEnd) {
        fAttributes = (fAttributes | kFieldFramedEntry) & ~static_cast<uint32_t>(kBoxEditable);
        if (Min == 0 && Max == 0x7FFFFFFF) Max = 100;
    }
    return err;
}

namespace {

// Paints the rect in the long colour, or fills it in the frame style 7 look.
void PaintEmpty(const RECT& r, bool own, uint32_t colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (own) {
        const TQRGBColour old = TQRGBForeColour(LongToTQColour(colour));
        TQPaintRect(&r);
        TQRGBForeColour(old);
    } else {
        DrawFramedBox(&r, kFrameFillOnly, 1, g3DLook, 0);
    }
}

}  // namespace

void CGauge::Draw(int flags) {
    if (flags & kDrawFrame) {
        const uint32_t saved = fAttributes;
        fAttributes |= kBoxProtected;
        DrawFrame();
        fAttributes = saved;
    }
    const RECT area{fContents.left, fContents.top, fContents.right + 1, fContents.bottom + 1};
    const GaugeParts parts = CalcGaugeParts(area, Value, Min, &Max);
    const bool ownColours = (fAttributes & kBoxOwnColours) != 0;
    if (!parts.filled) {
        PaintEmpty(area, ownColours && fBackColour != 0, fBackColour);
        return;
    }
    for (int i = 0; i < parts.emptyCount; ++i) PaintEmpty(parts.empty[i], ownColours && fBackColour != 0, fBackColour);
    RECT fill = parts.fill;
    if (g3DLook) {
        DrawFramedBox(&fill, kFrameButton, 0, 1, 1);
        fill.left += 1;
        fill.top += 1;
        fill.right -= 1;
        fill.bottom -= 1;
    }
    if (ownColours && fForeColour != 0) {
        const TQRGBColour old = TQRGBForeColour(LongToTQColour(fForeColour));
        TQPaintRect(&fill);
        TQRGBForeColour(old);
    } else {
        TQSetStdColourBack(kStdColourTeal, 0);
        TQPaintRect(&fill);
        TQSetStdColourBack(kStdColourWindowText, 0);
    }
}
