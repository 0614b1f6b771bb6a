/*
 * Gives the shared drawing state its starting values: no target, a font marked as changed and no
 * font id.
 */
#include "framework/graphics/drawstate.h"

HDC gDC = nullptr;
LOGFONTA gLogFont = {};
int gLogFontChanged = 1;
int gFontID = -1;
