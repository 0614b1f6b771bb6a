// Templates of the numeric and date fields and of the calendar pop-up.
#include "tests/framework/numdate_fixtures.h"

#include <filesystem>

#include "foundation/dates.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tests/harness/form_harness.h"
#include "tqfile/cfile.h"

using formfixtures::Bytes;
using formfixtures::PropStream;

namespace numdatefixtures {

namespace {

// Packs the four characters with the first in the high byte, giving 0x51566674.
constexpr uint32_t kQVft = (uint32_t{'Q'} << 24) | (uint32_t{'V'} << 16) | (uint32_t{'f'} << 8) | 't';

// Copies the characters alone, with no length byte and no terminator, so the size of the result is
// the only record of the text's length.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A text-handle property (kind 13).
PropStream& TextProp(PropStream& s, int id, const std::string& text) { return s.Raw(id, 13, Text(text)); }

// Coordinates come as top, left, bottom, right, the order Rect takes them in. Property 3 is
// written only for non-zero attrs, so a plain button's record lacks it altogether.
void Button(PropStream& s, int16_t id, int top, int left, int bottom, int right, int32_t command,
            const std::string& caption, int32_t attrs = 0) {
    s.Class(35).Int16(1, id).Rect(2, top, left, bottom, right).Int32(14, command).PString(25, caption);
    if (attrs) s.Int32(3, attrs);
}

}  // namespace

// A date the conversion rejects gives 0. The seconds of the record are fixed at zero, so a caller
// that needs the last second of a minute adds 59 itself.
uint32_t Seconds(int year, int month, int day, int hour, int minute) {
    TQDateTimeRec rec{int16_t(year), int16_t(month), int16_t(day), int16_t(hour), int16_t(minute), 0, 0};
    DWORD s = 0;
    return TQDateToSeconds(&rec, &s) ? s : 0;
}

Bytes CalendarTemplate(bool withTime) {
    // The 20 extra pixels make room for the time box, which spans 170 to 186.
    const int height = withTime ? 190 : 170;
    PropStream s;
    s.Class(13).Rect(2, 0, 0, height, 150).PString(25, "Calendar");
    s.Begin();
    s.Class(24).Int16(1, 1053).Rect(2, 0, 0, height, 150).Int32(3, 0x80);
    Button(s, 1058, 2, 2, 18, 20, 271, "<<");
    Button(s, 1000, 2, 20, 18, 38, 265, "<");
    Button(s, 1002, 2, 40, 18, 110, 1002, "");
    Button(s, 1001, 2, 112, 18, 130, 266, ">");
    Button(s, 1057, 2, 130, 18, 148, 272, ">>");
    const char* initials = "SMTWTFS";
    // Columns are 20 pixels wide from x = 5, so the last initial spans 125 to 145. The ids end at
    // 1009, just below the first day cell.
    for (int i = 0; i < 7; ++i) {
        s.Class(17).Int16(1, 1003 + i).Rect(2, 20, 5 + 20 * i, 36, 25 + 20 * i).Int32(3, 0x80);
        TextProp(s, 9, std::string(1, initials[i]));
    }
    // Six rows of seven are needed because a 31-day month starting on a Saturday uses 6 + 31 = 37
    // cells. The last cell, n = 41, has id 1051 and spans 128 to 146, two pixels above the
    // buttons.
    for (int n = 0; n < 42; ++n) {
        const int top = 38 + 18 * (n / 7);
        const int left = 5 + 20 * (n % 7);
        s.Class(21).Int16(1, 1010 + n).Rect(2, top, left, top + 18, left + 20).Int32(3, 0x80 | 0x80000);
        TextProp(s, 10, " =0");
    }
    Button(s, 1052, 148, 5, 166, 50, 264, "Today");
    Button(s, 1055, 148, 55, 166, 95, 269, "OK");
    Button(s, 1056, 148, 100, 166, 145, 270, "None", 0x100);
    if (withTime) {
        std::string hours;
        for (int h = 0; h < 24; ++h) {
            // Hours 0 and 12 both leave remainder 0 and must read 12: hour 0 gives "12:00 am=0;"
            // and hour 13 gives "1:00 pm=13;".
            const int shown = h % 12 == 0 ? 12 : h % 12;
            hours += std::to_string(shown) + ":00 " + (h < 12 ? "am" : "pm") + "=" + std::to_string(h) + ";";
        }
        s.Class(61).Int16(1, 1054).Rect(2, 170, 5, 186, 100).Int32(3, 0x800 | 0x8000).Int16(73, 2);
        TextProp(s, 10, hours);
        // The starting text matches the label of the first entry, hour 0.
        TextProp(s, 9, "12:00 am");
    }
    s.End();
    return s.Finish();
}

// The harness scripts press at fixed points inside these rectangles, such as x 16, y 140 in the
// date field, so moving a field means changing those scripts too.
Bytes FieldsTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 260, 300).PString(25, "Numbers and dates");
    s.Begin();
    s.Class(21).Int16(1, kNumericID).Rect(2, 10, 10, 30, 120).Int32(3, 0x800).Int32(21, 1).Int32(22, 10)
        .Int32(23, 2).Int32(11, 9);
    s.Class(21).Int16(1, kScaledID).Rect(2, 40, 10, 60, 120).Int32(3, 0x800).Int32(20, 100).Int32(11, 1500);
    s.Class(30).Int16(1, kPeriodID).Rect(2, 70, 10, 90, 200).Int32(3, 0x800).Raw(97, 1, {2});
    // Content 101 pixels wide: bounds 103 wide less a one-pixel frame on each side.
    s.Class(22).Int16(1, kGaugeID).Rect(2, 100, 10, 116, 113).Int32(11, 50);
    // The cast keeps the bit pattern of a value too large for a positive int32_t.
    s.Class(58).Int16(1, kColourID).Rect(2, 100, 150, 120, 200).Int32(3, 0x800).Int32(11, static_cast<int32_t>(0xFF000000u));
    s.Class(59).Int16(1, kDateID).Rect(2, 130, 10, 150, 200).Int32(3, 0x800).Int16(96, 1);
    s.Class(59).Int16(1, kDateTimeID).Rect(2, 160, 10, 180, 250).Int32(3, 0x800).Int16(95, 1);
    s.End();
    return s.Finish();
}

bool WriteResourceFile(const std::string& native) {
    return formfixtures::WriteFixtureResourceFile(native, {
                                                              {kQVft, 152, CalendarTemplate(false)},
                                                              {kQVft, 153, formfixtures::ColourChooserTemplate()},
                                                              {kQVft, 400, CalendarTemplate(true)},
                                                              {kQVft, kFieldsFormID, FieldsTemplate()},
                                                          });
}

CRezFmt* OpenResources(const std::string& native) {
    return qvharness::OpenFixtureResources(native);
}

// The current resource slot is cleared before the object is disposed of, so it is not left naming
// a destroyed one. A null argument still clears the slot.
void CloseResources(CRezFmt* rez) {
    TQSetCurrentResMem(nullptr);
    if (rez != nullptr) rez->Dispose();
}

}  // namespace numdatefixtures
