// The operations and globals of the drawing layer that the window geometry and
// the panes use, as the drawing layer declares them. The drawing layer is built
// beside this code; until it is linked in, the references are weak, and each
// caller tests for presence.
#pragma once

#include <cstdint>

#include "framework/graphics/drawstate.h"
#include "framework/windows/fwtypes.h"

#define QV_DRAWING_WEAK __attribute__((weak))

QV_DRAWING_WEAK void TQTextFont(int16_t fontID);
QV_DRAWING_WEAK void TQTextSize(int16_t points);
QV_DRAWING_WEAK void TQTextFace(int flags);
QV_DRAWING_WEAK TQPoint TQGetPen();
QV_DRAWING_WEAK int TQTextWidth(const char* text, long length);
QV_DRAWING_WEAK void TQFrameRect(const RECT* rect);
QV_DRAWING_WEAK void TQClipRect(const RECT* rect);
QV_DRAWING_WEAK void TQHiliteRect(RECT* rect, int inset, int thickness);
extern QV_DRAWING_WEAK int gFace;
extern QV_DRAWING_WEAK int gSize;
extern QV_DRAWING_WEAK TQRGBColour gForeColour;
extern QV_DRAWING_WEAK int16_t gDefaultFontSize;
extern QV_DRAWING_WEAK HPALETTE ghPalette;
extern QV_DRAWING_WEAK int g3DLook;
extern QV_DRAWING_WEAK int gSaveAsText;
using TQSaveAsTextProc = void (*)(const char* text, long length);
extern QV_DRAWING_WEAK TQSaveAsTextProc gSaveAsTextProc;
