// Shared pieces of the numeric, period, colour, date and font fields: storing
// a text handle, and tooltips from a string list.
#pragma once

#include "framework/forms/choice.h"

// Replaces the text of a field's text handle (made when missing); false when
// memory runs out.
bool StoreFieldText(TQHandle* handle, const void* bytes, int32_t length);

// Item `item` of string list `list` into the buffer as a C string: its length
// (0 when the item is missing).
int32_t CopyListString(int16_t list, int16_t item, char* buffer, int32_t size);
