// Builds form templates byte by byte from their documented layouts: property
// streams (self-describing records) and the older record files. The builder
// does not use the readers it feeds, so a layout fault in one cannot hide
// behind the same fault in the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/tqtypes.h"

namespace formfixtures {

using Bytes = std::vector<uint8_t>;

// Records of a property stream: length, id, kind, data, numbers big-endian.
class PropStream {
public:
    // Opens with the version record unless told otherwise.
    explicit PropStream(int version = 2);
    PropStream& Int16(int id, int value);
    PropStream& Int32(int id, int32_t value);
    PropStream& Rect(int id, int top, int left, int bottom, int right);
    PropStream& PString(int id, const std::string& text);
    PropStream& Raw(int id, int kind, const Bytes& data);
    PropStream& Class(int classId) { return Int16(250, classId); }
    PropStream& Begin() { return Raw(251, 0, {}); }
    PropStream& End() { return Raw(252, 0, {}); }
    Bytes Finish() const;  // with the end record
    const Bytes& Data() const { return fBytes; }

private:
    Bytes fBytes;
};

// A box as a record-file template stores it (72-dpi points).
struct OldBox {
    int16_t id = 0;
    uint8_t type = 0;
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    uint32_t attrs = 0;
    int16_t resId = 0;
    int16_t font = 0;
    int16_t size = 9;
};

// A 10-point square box at the origin.
inline OldBox SmallBox(int16_t id, uint8_t type) {
    OldBox b{};
    b.id = id;
    b.type = type;
    b.bottom = 10;
    b.right = 10;
    return b;
}

// Records of a record-file template: 16-bit type and length, body, and from
// the second record on a pad byte after an odd body.
class RecFile {
public:
    RecFile();
    RecFile& Record(uint16_t type, const Bytes& body);
    RecFile& Header(const std::string& title, int top, int left, int bottom, int right, uint8_t splitPercentPlus1,
                    int16_t formValue, uint8_t checksumHi, uint8_t checksumLo);
    RecFile& Box(const OldBox& box);
    RecFile& FieldData(int16_t shortValue, int32_t longValue);
    RecFile& Text(const std::string& text);
    RecFile& Font(int16_t number, const std::string& face);
    RecFile& Extra(int16_t oldKind, const Bytes& content);  // content from byte 8
    RecFile& EndRecord() { return Record(0xFFFF, {}); }
    const Bytes& Data() const { return fBytes; }

private:
    Bytes fBytes;
    bool fFirst = true;
};

void PutBE16(Bytes& b, uint32_t v);
void PutBE32(Bytes& b, uint32_t v);

// A memory handle holding the bytes; the caller disposes it.
TQHandle ToHandle(const Bytes& bytes);
Bytes FromHandle(TQHandle handle);

// A template of every kind the loader reads, for seeds and round trips.
Bytes SampleStreamTemplate();
Bytes SampleRecordTemplate();

// The colour chooser's template ('QVft' 153): 110 x 85, a background
// rectangle 1021, sixteen swatches 1000-1015 (rectangle fields 16 x 16 in a
// 4 x 4 grid, attributes 0x28200, their colours in BackClr), the button 1020
// with command 57 and the hidden custom swatch 1016.
Bytes ColourChooserTemplate();
// The long colour of swatch n (0-15) of the chooser.
uint32_t SwatchColour(int n);
// A record-file form of shapes, a repeated row of three values and a default
// button ('QVft' 200 in the fixture file).
Bytes RecordShapesTemplate();
// A form of three editable boxes in two rows, a selectable rectangle and a
// default button 1010 with command 100 ('QVft' 300 in the fixture file).
Bytes FocusTemplate();
// A form of three editable string fields 1001-1003 and a default button 1010
// with command 100 ('QVft' 301 in the fixture file).
Bytes StringFieldsTemplate();
// A form whose box array holds `rows` rows of 20 pixels, under a heading and
// above a footer box (layout benchmarks and the row cap).
Bytes RowsTemplate(int rows);

// The resource file tests/resources/forms.rsrc holds these templates:
// 'QVft' 153, 200, 300 and 301.
struct tFixtureResource {
    uint32_t type;
    int16_t id;
    Bytes data;
};
std::vector<tFixtureResource> FormFixtureResources();

// Writes the resources into a new resource file at the native path (one left
// there before is replaced). False when the file cannot be made or written.
bool WriteFixtureResourceFile(const std::string& native, const std::vector<tFixtureResource>& resources);

}  // namespace formfixtures
