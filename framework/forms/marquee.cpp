// The marquee field.
#include "framework/forms/marquee.h"

#include "framework/forms/form.h"
#include "framework/windows/pane.h"

// Scrolls a line of text through its box by redrawing it at a growing offset. Each timer pass
// reaches ScrollText, which advances the offset and draws at once; Draw measures the text first
// when needed, then paints it shifted left by the offset inside a clip. The field owns the timer,
// which points back at it, so both end together.
CPropertyRoot* ClassRegCMarqueeField() { return new CMarqueeField; }

unsigned long MarqueeTimer::Slice() { return fField != nullptr ? fField->ScrollText() : 600; }

CMarqueeField::CMarqueeField() : fTimer(new MarqueeTimer(this)) {}

CMarqueeField::~CMarqueeField() { delete fTimer; }

const tPropListItem* CMarqueeField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CMarqueeField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CMarqueeField)
        {"h", kPropText, QV_PROPERTY_OFFSET(CMarqueeField, h), 0, kFieldPropData},
        {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(CMarqueeField, MaxChars), 0, kFieldPropMaxChars},
        {"SixtiethSeconds", kPropInt32, QV_PROPERTY_OFFSET(CMarqueeField, SixtiethSeconds), 0,
         kMarqueePropSixtiethSeconds},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CMarqueeField::IsA(int32_t classId) const { return classId == kClassID || CStringField::IsA(classId); }

void CMarqueeField::Measure() {
    const int32_t length = HowMuchText();
    if (!fMeasure && length == fTextLength) return;
    fMeasure = false;
    fTextLength = length;
    if (length <= 0 || h == 0) return;
    // The text is locked only while it is measured.
    uint8_t state = 0;
    const auto* text = static_cast<const char*>(TQLock(h, &state));
    if (text == nullptr) return;
    SetFont();
    fTextWidth = TQTextWidth(text, length);
    TQUnLock(h, state);
    // A negative offset shifts the text right: with bounds 100 wide it starts at -96, so the text
    // enters 96 pixels from the left edge.
    fOffset = fBounds.left - fBounds.right + kMarqueeStep;
}

void CMarqueeField::Draw(int flags) {
    Measure();
    if (fTextLength <= 0) return;
    TQClipRect(&fContents);
    if ((flags & kDrawFrame) != 0) DrawFrame();
    FillContents();
    SetFont();
    RECT at = fContents;
    MoveRect(&at, -fOffset, 0);
    DrawStringHandle(&at);
    TQClipRect(nullptr);
}

unsigned long CMarqueeField::ScrollText() {
    CForm* form = GetForm();
    if (form == nullptr || form->GetMode() != kFormNormal || HowMuchText() <= 0) return 0;
    fOffset += kMarqueeStep;
    // Past the text's width it has left the box completely: with a width of 50, offset 52 starts
    // the next round.
    if (fOffset > fTextWidth) fOffset = fBounds.left - fBounds.right + kMarqueeStep;
    DrawImmediate(kDrawContents);
    return 0;
}
