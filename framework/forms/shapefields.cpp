// Shape fields: the line with its end points and etched look, the framed and
// filled rectangle (the colour swatch), the rounded rectangle and the oval.
#include "framework/forms/shapefields.h"

#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"

namespace {

// Turns a box's absolute bounds, attribute bits and colours into drawing calls. The line derives
// its two end points and a widened area from the bounds in CalcAreas, so that step has to run
// before Draw and again when the direction changes. The closed figures prepare nothing ahead:
// their Draw reads the bounds and takes the own-colours bit as the sign to fill with the back
// colour. A foreground colour changed for a fill is put back before Draw returns.
constexpr uint32_t kEtchedGrey = 0x7F7F7F00;
constexpr uint32_t kEtchedWhite = 0xFFFFFF00;

// Runs a fill with no pen selected, so that the figure gets no outline.
template <class F>
void WithoutOutline(F fill) {
    // Without a gDC no pen is selected, yet the fill still runs. The old pen goes back afterwards,
    // so that later figures keep their outline.
    HGDIOBJ old = gDC != nullptr ? SelectObject(gDC, GetStockObject(NULL_PEN)) : nullptr;
    fill();
    if (gDC != nullptr && old != nullptr) SelectObject(gDC, old);
}

bool IsFieldOrBox(int32_t classId, const CBox* box) {
    // The qualified call skips virtual dispatch: a plain box->IsA would come back to the override
    // that called this helper and recurse without end.
    return classId == kFieldClassID || box->CBox::IsA(classId);
}

}  // namespace

CPropertyRoot* ClassRegCLineField() { return new CLineField; }
CPropertyRoot* ClassRegCRectField() { return new CRectField; }
CPropertyRoot* ClassRegCRoundRectField() { return new CRoundRectField; }
CPropertyRoot* ClassRegCOvalField() { return new COvalField; }

// ---------------------------------------------------------------------------
// Line

const tPropListItem* CLineField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CLineField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CLineField)
        {"LineWidth", kPropInt16, QV_PROPERTY_OFFSET(CLineField, fLineWidth), 0, kPropLineWidth},
        {"LineDirection", kPropInt16, QV_PROPERTY_OFFSET(CLineField, fLineDirection), 0, kPropLineDirection},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CLineField::IsA(int32_t classId) const { return classId == kClassID || IsFieldOrBox(classId, this); }

int32_t CLineField::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    const int16_t before = fLineDirection;
    const int32_t result = tShapeFieldBase::SetProperty(id, data, length, kind);
    // The end points depend on the direction, so a real change has to work them out anew.
    if (id == kPropLineDirection && fLineDirection != before) CalcAreas();
    return result;
}

int32_t CLineField::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = tShapeFieldBase::PropertiesAllIn(parent, reason);
    // A stored width of 0 or less becomes 1 once the records have been read.
    if (reason == kAllInRecordsEnd && fLineWidth < 1) fLineWidth = 1;
    return result;
}

void CLineField::CalcAreas() {
    tShapeFieldBase::CalcAreas();
    RECT b = fAbsBounds;
    // The end points are taken before the area is widened, so the line keeps to the original
    // bounds. Direction 1 falls from right to left; other values fall from left to right.
    if (fLineDirection == 1) {
        fStart = TQPoint{b.right, b.top};
        fEnd = TQPoint{b.left, b.bottom};
    } else {
        fStart = TQPoint{b.left, b.top};
        fEnd = TQPoint{b.right, b.bottom};
    }
    if (fLineWidth > 1) {
        // Half the width goes on both sides so that the area covers a thick line: width 5 gives 2,
        // and 10..50 becomes 8..52.
        const int half = fLineWidth / 2;
        b.left = ClampCoord(int64_t{b.left} - half);
        b.top = ClampCoord(int64_t{b.top} - half);
        b.right = ClampCoord(int64_t{b.right} + half);
        b.bottom = ClampCoord(int64_t{b.bottom} + half);
    }
    // A level or upright line of width 1 has bounds without height or width; one unit more keeps
    // the area from being empty.
    if (b.left == b.right) b.right = ClampCoord(int64_t{b.right} + 1);
    if (b.top == b.bottom) b.bottom = ClampCoord(int64_t{b.bottom} + 1);
    fAbsBounds = b;
}

void CLineField::Draw(int) {
    const int width = fLineWidth < 1 ? 1 : fLineWidth;
    // The etched look is a grey line with a white one just below it. Thicker lines and lines in
    // their own colours are drawn plainly instead.
    if (g3DLook && width == 1 && (fAttributes & kBoxOwnColours) == 0) {
        TQDrawLine(fStart.x, fStart.y, fEnd.x, fEnd.y, kEtchedGrey, 1);
        TQDrawLine(fStart.x, fStart.y + 1, fEnd.x, fEnd.y + 1, kEtchedWhite, 1);
        return;
    }
    TQDrawLine(fStart.x, fStart.y, fEnd.x, fEnd.y, fForeColour, width);
}

// ---------------------------------------------------------------------------
// Rectangle, rounded rectangle, oval

#define QV_SHAPE_TABLE(Class)                                   \
    const tPropListItem* Class::GetPropertyTablePtr() const {   \
        static const tPropListItem table[] = {                  \
            {#Class, kPropCString, 0, 0, kClassID},             \
            QV_BOX_PROPERTY_ROWS(Class)                         \
            {nullptr, 0, 0, 0, 0},                              \
        };                                                      \
        return table;                                           \
    }                                                           \
    bool Class::IsA(int32_t classId) const { return classId == kClassID || IsFieldOrBox(classId, this); }

QV_SHAPE_TABLE(CRectField)
QV_SHAPE_TABLE(CRoundRectField)
QV_SHAPE_TABLE(COvalField)

void CRectField::Draw(int) {
    RECT r = fAbsBounds;
    if (g3DLook && (fAttributes & kBoxDefaultButton) != 0) {
        // The inner area leaves room for the frame, 2 units here and 1 below: bounds of 10..50
        // leave 12..48 or 11..49.
        DrawFramedBox(&r, kFrameSunken, 0, g3DLook, 1);
        r.left += 2;
        r.top += 2;
        r.right -= 2;
        r.bottom -= 2;
    } else {
        DrawFramedBox(&r, kFramePlain, 0, g3DLook, 1);
        r.left += 1;
        r.top += 1;
        r.right -= 1;
        r.bottom -= 1;
    }
    if ((fAttributes & kBoxOwnColours) != 0) {
        const TQRGBColour old = TQRGBForeColour(LongToTQColour(fBackColour));
        TQPaintRect(&r);
        TQRGBForeColour(old);
    }
    // Drawn after the fill, which covers the same rectangle and would hide it.
    if ((fAttributes & kBoxSelected) != 0) TQFrameRect(&r);
}

void CRoundRectField::Draw(int) {
    if ((fAttributes & kBoxOwnColours) != 0) {
        const TQRGBColour old = gForeColour;
        TQRGBForeColour(LongToTQColour(fBackColour));
        WithoutOutline([this] { TQPaintRoundRect(&fAbsBounds, kCorner, kCorner); });
        TQRGBForeColour(old);
        return;
    }
    TQFrameRoundRect(&fAbsBounds, kCorner, kCorner);
}

void COvalField::Draw(int) {
    if ((fAttributes & kBoxOwnColours) != 0) {
        const TQRGBColour colour = LongToTQColour(fBackColour);
        WithoutOutline([this, &colour] { TQPaintOval(&fAbsBounds, &colour); });
        return;
    }
    TQFrameOval(&fAbsBounds);
}
