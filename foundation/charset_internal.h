// Shared by the translators of foundation/charsets.cpp and foundation/multibyte.cpp.
#pragma once

#include <cstdint>

#include "foundation/charsets.h"

// Mode 1 becomes the source charset's line-end convention and mode 0 the
// destination's; other values are kept.
tEOLType CharsetResolveEOL(tEOLType eol, uint16_t srcCharset, uint16_t dstCharset);

// Copies bytes, each mapped through `table` (null: unchanged). Mode 5 maps
// min(srcLen, *dstLen) bytes. Other modes treat CR LF, a lone CR and a lone LF as
// one line end, written as CR (2), LF (3), CR LF (4; the copy stops before it
// when fewer than two bytes of room remain) or dropped (any other value). Returns
// the source bytes consumed and sets *dstLen to the bytes written. `eol` must be
// resolved already (CharsetResolveEOL).
uint16_t CharsetCopyLines(const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen, tEOLType eol,
                          const uint8_t* table);
