// Fitting text into a width in one pass, for layouts that break long text into
// lines.
#pragma once

#include "platform/wingdi.h"

// The longest prefix of `text` whose extent (as GetTextExtentPoint32A gives it)
// is at most maxExtent, found in one pass over the bytes that fit: its length in
// *fit and its extent in *width. False, with nothing set, where the system code
// page does not give one character per byte (then prefixes must be measured).
bool QvFitTextByBytes(HDC dc, const char* text, int count, int maxExtent, int* fit, int* width);
