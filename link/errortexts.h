// Texts of the error numbers 1000-1299, shared by the link layer and the server
// (which returns them in replies). The texts are the program's string lists 100,
// 110 and 120: error c is item c mod 100 of list (c div 100) x 10.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

inline constexpr int32_t kZOVFirstErrorWithText = 1000;
inline constexpr int32_t kZOVLastErrorWithText = 1299;

// The text of a link-layer or server error number; empty for a number outside
// 1000-1299 or one without a text (the link's own 1502 and 1504 have none).
void ZOVErrorToString(int32_t error, StringPtr text);
