// The current drawing state shared by the drawing layer and the window wrapper:
// the one drawing target every drawing operation draws into, and the current
// logical font with its local id. A window's Prepare pushes these and makes its
// own device context current; UnPrepare pops them.
#pragma once

#include "platform/wingdi.h"

// The current drawing target.
extern HDC gDC;
// Logical font of the current text settings.
extern LOGFONTA gLogFont;
// Set when gLogFont changed and the font selected into gDC is stale.
extern int gLogFontChanged;
// Local font id of the current font, -1 for none.
extern int gFontID;
