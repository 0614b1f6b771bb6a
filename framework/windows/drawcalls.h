// The operations and globals of the drawing layer that the window geometry and
// the panes use. The drawing layer is built beside this code; until it is
// linked in, the references are weak, and each caller tests for presence.
#pragma once

#include "framework/graphics/drawstate.h"
#include "framework/windows/fwtypes.h"

#define QV_DRAWING_WEAK __attribute__((weak))

QV_DRAWING_WEAK void TQTextFont(short id);
QV_DRAWING_WEAK void TQTextSize(short size);
QV_DRAWING_WEAK void TQTextFace(int flags);
QV_DRAWING_WEAK TQPoint TQGetPen();
QV_DRAWING_WEAK int TQTextWidth(const unsigned char* text, long length);
QV_DRAWING_WEAK void TQFrameRect(RECT* r);
QV_DRAWING_WEAK void TQPt2Rect(TQPoint a, TQPoint b, RECT* r);
QV_DRAWING_WEAK void TQHiliteRect(RECT* r, int inset, int thickness);
QV_DRAWING_WEAK void TQClipRect(RECT* r);
extern QV_DRAWING_WEAK int gFace;
extern QV_DRAWING_WEAK int gSize;
extern QV_DRAWING_WEAK TQRGBColour gForeColour;
extern QV_DRAWING_WEAK short gDefaultFontSize;
extern QV_DRAWING_WEAK HPALETTE ghPalette;
extern QV_DRAWING_WEAK int gSaveAsText;
extern QV_DRAWING_WEAK int g3DLook;
extern QV_DRAWING_WEAK int gBackPalette;
