#include "document/textmeasure.h"

#include <limits>
#include <string>
#include <vector>

#include "document/styleprops.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawstate.h"
#include "platform/textfit.h"
#include "platform/wingdi.h"

int32_t CDocTextMeasurer::CharExtents(const char* text, int32_t length, int32_t maxExtent, int32_t* extents) {
    if (!text || !extents) return 0;
    int32_t n = 0;
    for (; n < length; ++n) {
        int32_t w = TextWidth(text, n + 1);
        if (w > maxExtent) break;
        extents[n] = w;
    }
    return n;
}

namespace {
class CGdiTextMeasurer : public CDocTextMeasurer {
public:
    CGdiTextMeasurer() : dc(CreateCompatibleDC(nullptr)) {}
    ~CGdiTextMeasurer() override {
        if (dc) {
            if (oldFont) SelectObject(dc, oldFont);
            DeleteDC(dc);
        }
        for (const tMadeFont& made : madeFonts) DeleteObject(made.font);
    }

    void SelectFont(int16_t fontId, uint16_t face, int16_t size) override {
        if (!dc || (font && fontId == curId && face == curFace && size == curSize)) return;
        std::string name = "Arial";
        std::string mapped;
        if (gpDocFontMap && gpDocFontMap->GetFontFace(fontId, &mapped) && !mapped.empty()) name = mapped;
        // Text of a few styles switches between a few fonts again and again:
        // the last ones made are kept and selected again, not made anew.
        HFONT chosen = nullptr;
        for (const tMadeFont& made : madeFonts)
            if (made.face == face && made.size == size && made.name == name) chosen = made.font;
        if (!chosen) {
            int height = -TQMulDiv(size > 0 ? size : 10, GetDeviceCaps(dc, LOGPIXELSY), 72);
            chosen = CreateFontA(height, 0, 0, 0, (face & 1) ? FW_BOLD : FW_NORMAL, (face & 2) ? 1 : 0,
                                 (face & 4) ? 1 : 0, 0, 0, 0, 0, 0, 0, name.c_str());
            if (!chosen) return;
            madeFonts.push_back(tMadeFont{name, face, size, chosen});
        }
        HGDIOBJ previous = SelectObject(dc, chosen);
        if (!oldFont) oldFont = previous;
        if (madeFonts.size() > kKeptFonts) {
            // The oldest made goes; the one just selected is the newest.
            DeleteObject(madeFonts.front().font);
            madeFonts.erase(madeFonts.begin());
        }
        font = chosen;
        curId = fontId;
        curFace = face;
        curSize = size;
    }

    int32_t TextWidth(const char* text, int32_t length) override {
        // Where a byte is a character the width is the sum of the bytes'
        // advances, summed in one pass (a fit with no limit takes every byte).
        int32_t fit = 0, width = 0;
        if (dc && text && length > 0 &&
            QvFitTextByBytes(dc, text, length, std::numeric_limits<int32_t>::max(), &fit, &width) && fit == length)
            return width;
        SIZE s{};
        if (!dc || !text || length <= 0 || !GetTextExtentPoint32A(dc, text, length, &s)) return 0;
        return s.cx;
    }

    bool FitText(const char* text, int32_t length, int32_t maxExtent, int32_t* fit, int32_t* width) override {
        if (!dc || !text || !fit || !width) return false;
        // One pass where a byte is a character.
        if (QvFitTextByBytes(dc, text, length, maxExtent, fit, width)) return true;
        // Widths grow with the count of bytes: search for the longest prefix that
        // fits. Prefixes doubling from a line's worth bound it first, so that a
        // long paragraph is not measured whole for every line taken off it.
        int32_t best = 0, bestWidth = 0, hi = length;
        for (int32_t probe = std::min<int32_t>(length, 64); probe > best;) {
            const int32_t w = TextWidth(text, probe);
            if (w > maxExtent) {
                hi = probe - 1;
                break;
            }
            best = probe;
            bestWidth = w;
            probe = probe > length / 2 ? length : probe * 2;
        }
        *width = bestWidth;
        int32_t lo = best + 1;
        while (lo <= hi) {
            int32_t mid = lo + (hi - lo) / 2;
            int32_t w = TextWidth(text, mid);
            if (w <= maxExtent) {
                lo = mid + 1;
                best = mid;
                *width = w;
            } else {
                hi = mid - 1;
            }
        }
        *fit = best;
        if (best == 0) *width = 0;
        return true;
    }

    bool GetFontInfo(tDocFontInfo* info) override {
        TEXTMETRICA tm{};
        if (!dc || !info || !GetTextMetricsA(dc, &tm)) return false;
        info->ascent = int16_t(tm.tmAscent);
        info->descent = int16_t(tm.tmDescent);
        info->widest = int16_t(tm.tmMaxCharWidth);
        info->leading = int16_t(tm.tmInternalLeading);
        info->height = int16_t(tm.tmAscent + tm.tmDescent);
        info->overhang = int16_t(tm.tmOverhang);
        return true;
    }

    void DrawText(int32_t x, int32_t y, const char* text, int32_t length, const int32_t* advances,
                  uint32_t colorref) override {
        if (!gDC || !font || !text || length <= 0) return;
        HGDIOBJ previous = SelectObject(gDC, font);
        COLORREF oldColour = SetTextColor(gDC, colorref);
        int oldMode = SetBkMode(gDC, TRANSPARENT);
        UINT oldAlign = SetTextAlign(gDC, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
        std::vector<INT> dx;
        if (advances) dx.assign(advances, advances + length);
        ExtTextOutA(gDC, x, y, 0, nullptr, text, UINT(length), advances ? dx.data() : nullptr);
        SetTextAlign(gDC, oldAlign);
        SetBkMode(gDC, oldMode);
        SetTextColor(gDC, oldColour);
        SelectObject(gDC, previous);
    }

private:
    struct tMadeFont {
        std::string name;
        uint16_t face;
        int16_t size;
        HFONT font;
    };
    static constexpr size_t kKeptFonts = 16;
    HDC dc;
    std::vector<tMadeFont> madeFonts;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    int16_t curId = -2;
    uint16_t curFace = 0;
    int16_t curSize = 0;
};
}  // namespace

std::unique_ptr<CDocTextMeasurer> NewGdiTextMeasurer() { return std::make_unique<CGdiTextMeasurer>(); }
