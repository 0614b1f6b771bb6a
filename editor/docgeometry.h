// Small helpers of document geometry: long rectangles and points, a saturating
// multiply-divide, and the percent that fits one rectangle into another (the
// picture drop types are the clipboard's IsImageFormat).
#pragma once

#include <cstdint>

#include "document/doctypes.h"
#include "platform/wintypes.h"

void SetLongRect(tLongRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
// All four values equal; 0 for a null argument.
int SameLongRect(const tLongRect* a, const tLongRect* b);
// The rectangles meet when b's top < a's bottom, a's top < b's bottom, a's right
// >= b's left and b's right >= a's left: touching left and right edges meet,
// touching top and bottom edges do not. `out` (may be null) gets the
// intersection or all zeros.
int SectLongRect(const tLongRect* a, const tLongRect* b, tLongRect* out);
void UnionLongRect(const tLongRect* a, const tLongRect* b, tLongRect* out);
// Inside, every edge included.
int LongPtInLongRect(const tLongRect* r, const tLongPoint* p);
// a * b / c in floating point, truncated; saturates at 0x7FFFFFFF above and at
// -2147483646 below; a zero divisor saturates by the sign of a * b.
int32_t LongMulDiv(int32_t a, int32_t b, int32_t c);
// The percent that makes `from` fit `to`; 100 for a null or empty `from`.
int32_t ScaleToFitRect(const RECT* from, const RECT* to);
