// The short form of the charset translator for length-prefixed strings: the
// string is translated in place, its bytes both source and destination, with
// no line-end conversion. Names of objects, users and files cross between the
// server's charset and the local one through it.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

// Translates the string (a length byte and up to 255 bytes) from one charset
// to another. The destination's room is the string's own length, so the text
// never grows; without a translator for the pair the bytes stay as they are.
// The length byte is left alone; answers the length the translator reports.
uint16_t TQTranslate(StringPtr text, uint16_t fromCharset, uint16_t toCharset);
