// Shared by the translators of foundation/charsets.cpp and foundation/multibyte.cpp.
#pragma once

#include <cstdint>

#include "foundation/charsets.h"

// Mode 1 becomes the source charset's line-end convention and mode 0 the
// destination's; other values are kept.
tEOLType CharsetResolveEOL(tEOLType eol, uint16_t srcCharset, uint16_t dstCharset);

