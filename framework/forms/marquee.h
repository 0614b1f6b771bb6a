// The marquee: a string field whose text scrolls from right to left through its
// box, 4 pixels at every pass of its timer, and enters again from the right once
// it has gone.
//
// The text handle is locked only while a drawing reads it, never from one call
// to the next, so that a new text of another length can always be set.
#pragma once

#include <cstdint>

#include "framework/forms/fieldtext.h"
#include "framework/windows/timer.h"

class CMarqueeField;

inline constexpr int32_t kMarqueePropSixtiethSeconds = 11;
// Pixels the text moves at every pass.
inline constexpr int kMarqueeStep = 4;

// Scrolls its marquee at every timer pass.
class MarqueeTimer : public CTimer {
public:
    explicit MarqueeTimer(CMarqueeField* field) : fField(field) {}

protected:
    unsigned long Slice() override;

private:
    CMarqueeField* fField;
};

class CMarqueeField : public CStringField {
public:
    static constexpr int32_t kClassID = 69;

    CMarqueeField();
    ~CMarqueeField() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void Draw(int flags) override;

    // One step: moves the text 4 pixels left and draws it at once, only in a
    // form of the normal mode with text; 0 (run again at the next pass).
    unsigned long ScrollText();

    int32_t GetOffset() const { return fOffset; }
    int32_t GetTextWidth() const { return fTextWidth; }
    MarqueeTimer* GetTimer() const { return fTimer; }

private:
    // Measures the text when asked to or when its length changed.
    void Measure();

    int32_t SixtiethSeconds = 0;

    MarqueeTimer* fTimer = nullptr;
    int32_t fOffset = 0;
    int32_t fTextLength = 0;
    int32_t fTextWidth = 0;
    bool fMeasure = true;
};

CPropertyRoot* ClassRegCMarqueeField();
