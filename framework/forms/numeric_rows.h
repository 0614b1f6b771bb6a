// Shared pieces of the numeric, period, colour, date and font fields: the
// property rows a field with choices contributes to their tables after the
// box's rows, storing a text handle, and tooltips from a string list.
#pragma once

#include "framework/forms/choice.h"

#define QV_VALUE_FIELD_ROWS(Class)                                                          \
    {"Value", kPropInt32, QV_PROPERTY_OFFSET(Class, Value), 0, kChoicePropValue},          \
    {"Multiplier", kPropInt32, QV_PROPERTY_OFFSET(Class, Multiplier), 0, kBoxPropMultiplier}, \
    {"Min", kPropInt32, QV_PROPERTY_OFFSET(Class, Min), 0, kBoxPropMin},                   \
    {"Max", kPropInt32, QV_PROPERTY_OFFSET(Class, Max), 0, kBoxPropMax},                   \
    {"Increment", kPropInt32, QV_PROPERTY_OFFSET(Class, Increment), 0, kBoxPropIncrement}, \
    {"hSprintfFmt", kPropText, QV_PROPERTY_OFFSET(Class, hSprintfFmt), 0, kChoicePropFormat},

#define QV_VALUE_CHOICE_ROWS(Class)                                                            \
    QV_VALUE_FIELD_ROWS(Class)                                                                  \
    {"hText", kPropText, QV_PROPERTY_OFFSET(Class, hText), 0, kChoicePropText},                \
    {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(Class, MaxChars), 0, kFieldPropMaxChars},      \
    {"ChoiceAttrs", kPropInt32, QV_PROPERTY_OFFSET(Class, ChoiceAttrs), 0, kChoicePropChoiceAttrs}, \
    {"hEnums", kPropText, QV_PROPERTY_OFFSET(Class, hEnums), 0, kChoicePropEnums},             \
    {"ChoiceIconID", kPropInt16, QV_PROPERTY_OFFSET(Class, ChoiceIconID), 0, kChoicePropChoiceIcon},

// Replaces the text of a field's text handle (made when missing); false when
// memory runs out.
bool StoreFieldText(TQHandle* handle, const void* bytes, int32_t length);

// Item `item` of string list `list` into the buffer as a C string: its length
// (0 when the item is missing).
int32_t CopyListString(int16_t list, int16_t item, char* buffer, int32_t size);
