// A text measurer of fixed metrics for the document tests, so that every width,
// break point and glyph place can be worked out by hand.
#pragma once

#include <algorithm>

#include "document/textmeasure.h"
#include "framework/graphics/drawstate.h"
#include "platform/wingdi.h"

namespace doctest {

// Each byte is size / 2 pixels wide (one more in bold); ascent = size,
// descent = size / 4. A drawn character is a box from the baseline up to the
// ascent, one pixel narrower than its advance, in the text colour.
class BoxMetrics : public CDocTextMeasurer {
public:
    int16_t size = 10;
    uint16_t face = 0;
    void SelectFont(int16_t, uint16_t f, int16_t s) override {
        face = f;
        size = s;
    }
    int32_t CharWidth() const { return size / 2 + ((face & 1) ? 1 : 0); }
    int32_t TextWidth(const char*, int32_t length) override { return length > 0 ? length * CharWidth() : 0; }
    bool FitText(const char*, int32_t length, int32_t maxExtent, int32_t* fit, int32_t* width) override {
        int32_t cw = CharWidth();
        *fit = cw > 0 ? std::min(length, maxExtent / cw) : length;
        *width = *fit * cw;
        return true;
    }
    bool GetFontInfo(tDocFontInfo* info) override {
        info->ascent = size;
        info->descent = int16_t(size / 4);
        info->widest = size;
        info->leading = 1;
        info->height = int16_t(size + size / 4);
        info->overhang = 0;
        return true;
    }
    void DrawText(int32_t x, int32_t y, const char*, int32_t length, const int32_t* advances,
                  uint32_t colour) override {
        HBRUSH brush = CreateSolidBrush(colour);
        for (int32_t i = 0; i < length; ++i) {
            int32_t advance = advances ? advances[i] : CharWidth();
            RECT box{x, y - size, x + advance - 1, y};
            FillRect(gDC, &box, brush);
            x += advance;
        }
        DeleteObject(brush);
    }
};

}  // namespace doctest
