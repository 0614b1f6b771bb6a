// Templates of the numeric, period, gauge, colour and date fields and of the
// calendar pop-up, built with the property-stream builder, and a resource file
// holding them with the colour chooser.
#pragma once

#include <cstdint>
#include <string>

#include "tests/framework/form_fixtures.h"

class CRezFmt;

namespace numdatefixtures {

// The calendar pop-up, 'QVft' 152 (no time box) or 400 (with the time box).
formfixtures::Bytes CalendarTemplate(bool withTime);

// Field ids of the fields form ('QVft' 500).
enum : int16_t {
    kNumericID = 1001,   // Min 1, Max 10, Increment 2, Value 9, editable
    kScaledID = 1002,    // Multiplier 100, Value 1500, editable
    kPeriodID = 1003,    // DefTimeUnits 2 (days), editable
    kGaugeID = 1004,     // Min 0, Max 100, content 101 pixels wide
    kColourID = 1005,    // editable colour field
    kDateID = 1006,      // date only, editable, AllowNoTime
    kDateTimeID = 1007,  // date and time, editable
};
inline constexpr int16_t kFieldsFormID = 500;
formfixtures::Bytes FieldsTemplate();

// Seconds since 1904 of a date and time (0 when the date does not exist).
uint32_t Seconds(int year, int month, int day, int hour = 0, int minute = 0);

// Writes 'QVft' 152, 153, 400 and 500 into a resource file at the native path.
bool WriteResourceFile(const std::string& native);
// Opens that file as the in-memory resource slot (closed with CloseResources).
CRezFmt* OpenResources(const std::string& native);
void CloseResources(CRezFmt* rez);

}  // namespace numdatefixtures
