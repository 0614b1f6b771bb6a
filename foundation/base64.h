// Base64 (RFC 2045 alphabet) and its variant with "-" in place of "/", which the
// client uses where a "/" would be taken for a path separator.
#pragma once

#include <cstdint>

// The standard alphabet and its inverse (0xFF marks a character outside the
// alphabet; "=" decodes as 0).
extern const char Encode64[65];
extern const uint8_t (&Decode64)[256];

// Encodes count bytes. With a null output returns the room needed (never less than
// what is written). Otherwise writes 4 characters per group of up to 3 bytes, "="
// for the missing bytes of a short last group, and the line-break string (may be
// null or empty) before every 17th group of a line, so lines hold 64 characters.
// Returns the characters written; no terminating NUL.
int32_t TQEncodeBase64(const void* data, int32_t count, char* output, const char* lineBreak);

// Decodes length characters, skipping every character outside the alphabet
// (line breaks, blanks, bytes of 128 and above). Each group of 4 gives 3 bytes,
// or 1 when its third character is "=", or 2 when only its fourth is; an
// incomplete last group is dropped. With a null output only counts.
int32_t TQDecodeBase64(const char* text, int32_t length, void* output);

// The dash variant: encodes without line breaks and writes "-" for "/"; decodes
// a copy of the text with "-" read as "/" (the caller's text is never changed).
int32_t TQEncodeBase64NoSlashes(const void* data, int32_t count, char* output);
int32_t TQDecodeBase64NoSlashes(const char* text, int32_t length, void* output);
