// Drawing style runs: the parameter record the pane fills for each piece of a
// line, the scaled-text drawing under it and the coordinate conversions to the
// drawing layer. The pane draws each line twice, backgrounds first
// (backgroundPass 1), then text and objects (backgroundPass 0).
#pragma once

#include <cstdint>

#include "document/doctypes.h"
#include "platform/wintypes.h"

class CDocOwner;
class CStyleManager;
class CFontDef;
class CStyle;
class CTextStyle;

struct tDrawParams {
    CDocOwner* pane = nullptr;
    CStyleManager* styleManager = nullptr;
    const char* lineText = nullptr;
    int32_t pieceOffsetInDoc = -1;
    int32_t pieceOffsetInLine = -1;  // the piece's bytes are lineText + this
    int32_t length = 0;              // nothing is drawn below 1
    tFloatRect pieceRect;            // its left moves to the end of what was drawn
    tLongRect lineRect{};
    int32_t lineShift = 0;
    int32_t baseline = 0;  // from the line's top
    CFontDef* fontCache = nullptr;
    const CStyle* overrideStyle = nullptr;
    CTextStyle* scratchStyle = nullptr;
    tStyleModeSet styleMode;
    int32_t selected = 0;  // 1 selected, 2 the piece is exactly the selection
    int32_t scale = 100;
    int32_t docOrigin = 0;
    int32_t columnEdge = 0;  // the text column's left edge, negated
    int32_t softEnd = 0;     // the piece ends a line that wraps
    int32_t backgroundPass = 1;
    int32_t editable = 1;
    int32_t viewMode = 0;  // 3 the slideshow
    int32_t leftMargin = 10;
    int32_t rightMargin = 10;
};

// What the text style's drawing works with.
struct tTextDrawParams {
    CTextStyle* style = nullptr;  // the scratch style
    int32_t selectFont = 1;
    int32_t scale = 100;
    TQRGBColour text{0, 0, 0, 0};
    TQRGBColour back{255, 255, 255, 0};
    int32_t exact = 0;
    int32_t selected = 0;
    int32_t backgroundPass = 1;
};

void TQPointToFloatPoint(const TQPoint* from, tFloatPoint* to);
void FloatRectToTQRect(const tFloatRect* from, RECT* to);
void FloatPointToTQPoint(const tFloatPoint* from, TQPoint* to);

// Draws the text with its baseline's left end at the point in the current text
// colour, at `size` points scaled by `scale` percent: with exact set (and a
// scale other than 100) the characters are placed at their unscaled positions
// scaled, so that lines break alike at every zoom. Answers the x after the text.
int32_t TQDrawScaledText(const tFloatPoint* point, const char* text, int32_t length, int16_t size, int32_t scale,
                         int exact);
