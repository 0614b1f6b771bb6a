/*
 * Lets only link-range error numbers reach TQErrorToString.
 */
#include "link/errortexts.h"

#include "foundation/errors.h"

// Emptied first, so 1300 yields empty text.
void ZOVErrorToString(int32_t error, StringPtr text) {
    text[0] = 0;
    if (error < kZOVFirstErrorWithText || error > kZOVLastErrorWithText) return;
    TQErrorToString(error, text);
}
