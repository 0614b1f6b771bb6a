// Measuring style runs for line layout and hit testing: the parameter record the
// pane fills, the scaled-text functions under it, and the text helpers that
// classify stretches of a run and find line breaks.
#pragma once

#include <cstdint>

#include "document/doctypes.h"

class CDocOwner;
class CStyleManager;
class CFontDef;
class CStyle;
class CTextStyle;

struct tMeasureParams {
    CDocOwner* pane = nullptr;
    CStyleManager* styleManager = nullptr;
    const char* text = nullptr;  // the document's text; offsets below index it
    int32_t lineStartOffset = -1;
    int32_t lineTextOffset = 0;
    int32_t pieceOffset = -1;
    int32_t length = -1;  // in: bytes available; out: bytes that fit
    double x = 0;
    double width = 0;  // in: width left on the line; out: width taken
    int32_t lineHeight = 0;
    int32_t ascent = 0;
    int32_t lineWidth = -1;
    int32_t breakCode = 5;
    CFontDef* fontCache = nullptr;  // owned by the caller
    int16_t metrics[6] = {-1, -1, -1, -1, -1, -1};
    const CStyle* overrideStyle = nullptr;
    CTextStyle* scratchStyle = nullptr;  // owned by the caller
    tStyleModeSet styleMode;
    int32_t lineEmpty = 0;
    int32_t scale = 100;
    int32_t breaking = 0;
    int32_t editable = 1;
    int32_t lineShift = 0;
    int32_t viewMode = 0;
    int32_t leftMargin = 10;
    int32_t rightMargin = 10;
};

// Break codes of a measurement.
enum : int32_t {
    kBreakFound = 0,
    kBreakForced = 1,
    kBreakOwnLine = 2,
    kBreakFits = 3,
    kBreakNone = 4,
    kBreakNothing = 5,
};

int32_t ScaleCoordinate(int32_t value, int32_t scale);
int32_t UnScaleCoordinate(int32_t value, int32_t scale);
void LongRectToFloatRect(const tLongRect* from, tFloatRect* to);
void FloatRectToLongRect(const tFloatRect* from, tLongRect* to);
void LongPointToFloatPoint(const tLongPoint* from, tFloatPoint* to);
void FloatPointToLongPoint(const tFloatPoint* from, tLongPoint* to);

// Font selection for measuring: font id, face and size of the document measurer.
void MeasureTextFont(int16_t fontId);
void MeasureTextFace(uint16_t face);
void MeasureTextSize(int16_t size);

double TQScaledTextWidth(const char* text, int32_t length, int16_t size, int32_t scale, int exact);
int32_t TQScaledPixel2Char(const char* text, int32_t length, int wholeChars, double* available, int16_t size,
                           int32_t scale, int exact);
int32_t NewTQPixel2Char(const char* text, int32_t length, int wholeChars, int32_t* available);

// Classifies the start of a piece: 0 carriage return, 1 tab (length 1), 2 text to
// the end (length unchanged), 3 text up to the next tab, carriage return or form
// feed (length set to it).
int32_t FindRunBreak(const char* text, int32_t* length);
// Finds a line break at or before *position: 0 found (after a space or tab), 1
// forced, 3 position beyond the length, 4 none, 5 bad arguments.
int32_t BreakText(const char* text, int32_t length, int32_t* position, int force, uint16_t charset);
