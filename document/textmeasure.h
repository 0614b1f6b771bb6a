// Text measuring as the document's styles need it: select a font by its font-map
// id, face and size, then ask widths, how many bytes fit an extent and the
// font's metrics. The styles measure only through this interface, so line
// breaking and drawing can run on the platform's GDI, on the drawing layer, or on a font
// with fixed metrics in tests.
#pragma once

#include <cstdint>
#include <memory>

struct tDocFontInfo {
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t widest = 0;
    int16_t leading = 0;  // internal leading
    int16_t height = 0;   // ascent + descent
    int16_t overhang = 0;
};

class CDocTextMeasurer {
public:
    virtual ~CDocTextMeasurer() = default;
    // Selects a font: font-map id (-1 the default font), face bits (1 bold,
    // 2 italic, 4 underline) and size in points.
    virtual void SelectFont(int16_t fontId, uint16_t face, int16_t size) = 0;
    // Width in pixels of the bytes in the selected font.
    virtual int32_t TextWidth(const char* text, int32_t length) = 0;
    // How many whole bytes from the start fit within maxExtent pixels, and their
    // width: exactly what TextWidth answers for those bytes (layout takes it
    // as their width without measuring them again). False when the font
    // cannot measure.
    virtual bool FitText(const char* text, int32_t length, int32_t maxExtent, int32_t* fit, int32_t* width) = 0;
    // Metrics of the selected font; false when they cannot be read.
    virtual bool GetFontInfo(tDocFontInfo* info) = 0;
    // The cumulative width of each byte from the start (extents[i] = width of
    // bytes 0..i) for the bytes that fit within maxExtent; answers their count.
    virtual int32_t CharExtents(const char* text, int32_t length, int32_t maxExtent, int32_t* extents);
    // Draws the bytes in the selected font into the current drawing target
    // (gDC), the baseline's left end at (x, y), in the colour; with advances
    // (one per byte) each character is placed that far after the one before.
    virtual void DrawText(int32_t x, int32_t y, const char* text, int32_t length, const int32_t* advances,
                          uint32_t colorref) = 0;
};

// The measurer the styles use; set by the pane (or a test). Null measures nothing.
extern CDocTextMeasurer* gpDocTextMeasurer;

// A measurer over the platform's GDI: fonts made with CreateFontA from the font
// map's face names, measured in a memory device context.
std::unique_ptr<CDocTextMeasurer> NewGdiTextMeasurer();
