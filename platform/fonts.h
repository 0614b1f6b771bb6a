// Fonts of the drawing layer: LOGFONTA requests resolved through fontconfig
// (the familiar Windows face names mapped to metric-compatible Liberation
// fonts), measured with FreeType (whole-pixel hinted advances, as GDI gives) and
// rasterised through cairo-ft with grayscale antialiasing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wingdi.h"

namespace qvfont {

struct Realized {
    std::string file;
    int index = 0;
    std::string family;      // the family that was found
    std::string reportFace;  // what GetTextFace reports
    double emPx = 12;        // em size in device pixels
    int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    int aveWidth = 0, maxWidth = 0, weight = FW_NORMAL;
    bool italic = false, underline = false, strikeOut = false;
    bool fixedPitch = false;
    BYTE family_bits = FF_SWISS;
    bool antialias = true;
    int underlinePos = 0, underlineThickness = 1;  // below the baseline, pixels
    int strikePos = 0, strikeThickness = 1;        // above the baseline
    int Height() const { return ascent + descent; }
    // Whole-pixel advance of a code point.
    int Advance(uint32_t cp);
    uint32_t Glyph(uint32_t cp);
    void* ftFace = nullptr;      // FT_Face
    void* cairoFace = nullptr;   // cairo_font_face_t*
    // Advances of the first code points in a table (-1: not yet measured), of the others in a map.
    static constexpr uint32_t kLatinAdvances = 256;
    int latinAdvances[kLatinAdvances];
    std::unordered_map<uint32_t, int> advances;
    Realized() { std::fill(std::begin(latinAdvances), std::end(latinAdvances), -1); }
};

// The realised font for a request at a device pixel scale (lfHeight and lfWidth
// already in device pixels). Never null: falls back to the default sans font.
Realized* Realize(const LOGFONTA& deviceLf);

// System-charset bytes to Unicode code points (one per byte for single-byte code pages).
std::vector<uint32_t> Decode(const char* text, int count);

// Renders glyphs (x positions in pixels relative to x0, baseline at baseline) into an
// A8 mask of w x h pixels with origin (x0, y0).
void RenderGlyphs(Realized* f, const std::vector<uint32_t>& cps, const std::vector<int>& xs, int x0, int y0,
                  int baseline, int w, int h, std::vector<uint8_t>& mask);

// Font families for enumeration, sorted by name; styles of one family.
std::vector<std::string> Families();
struct StyleInfo {
    std::string style;
    int weight;
    bool italic;
};
std::vector<StyleInfo> Styles(const std::string& family);
// The family a face name resolves to ("" when neither an alias nor installed).
std::string KnownFamily(const char* face);

}  // namespace qvfont

// Readies the fonts now instead of at the first font use: FreeType and the
// cache of resolved faces (platform/fontcache.h), and the font configuration
// (fontconfig's files and font caches) unless that cache answers the faces used
// last; then the configuration loads at the first face the cache does not
// know. Safe on any thread, and together with font use on another: the program
// readies them beside the display's start.
void QvLoadFonts();
