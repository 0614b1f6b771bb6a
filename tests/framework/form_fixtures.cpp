// Form template fixtures built from the documented record layouts.
#include "tests/framework/form_fixtures.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

namespace formfixtures {

// Writes the high byte first and drops everything above 16 bits. Callers can therefore pass a
// negative number cast to unsigned: -1 becomes FF FF.
void PutBE16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// High half first, so 0x28200 is written as 00 02 82 00.
void PutBE32(Bytes& b, uint32_t v) {
    PutBE16(b, v >> 16);
    PutBE16(b, v & 0xFFFF);
}

// A negative version leaves the version property out; otherwise property 253 is the first one in
// the stream.
PropStream::PropStream(int version) {
    if (version >= 0) Int16(253, version);
}

// Writes one property as length, id, kind and data. The length counts the id, kind and data but
// not itself: Int16(1, 1000) becomes 04 01 02 03 E8.
PropStream& PropStream::Raw(int id, int kind, const Bytes& data) {
    const uint32_t idSize = id < 256 ? 1 : 5;
    const uint32_t length = idSize + 1 + static_cast<uint32_t>(data.size());
    // 255 is the largest length that fits the short form, which leaves 253 data bytes after a
    // one-byte id. A longer property starts with 0 and a four-byte length; the marker is clear
    // because a real length is at least 2.
    if (length < 256) {
        fBytes.push_back(static_cast<uint8_t>(length));
    } else {
        fBytes.push_back(0);
        PutBE32(fBytes, length);
    }
    // Ids from 256 up use the same scheme, a 0 and then four bytes, which is why idSize is 5 for
    // them. Id 0 must not be used, as its byte would read as the marker.
    if (id < 256) {
        fBytes.push_back(static_cast<uint8_t>(id));
    } else {
        fBytes.push_back(0);
        PutBE32(fBytes, static_cast<uint32_t>(id));
    }
    fBytes.push_back(static_cast<uint8_t>(kind));
    fBytes.insert(fBytes.end(), data.begin(), data.end());
    return *this;
}

PropStream& PropStream::Int16(int id, int value) {
    Bytes d;
    PutBE16(d, static_cast<uint32_t>(value));
    return Raw(id, 2, d);
}

PropStream& PropStream::Int32(int id, int32_t value) {
    Bytes d;
    PutBE32(d, static_cast<uint32_t>(value));
    return Raw(id, 3, d);
}

// The order is top, left, bottom, right, while the form dump prints left, top, right, bottom:
// Rect(2, 0, 0, 85, 110) is shown as 0,0,110,85.
PropStream& PropStream::Rect(int id, int top, int left, int bottom, int right) {
    Bytes d;
    PutBE16(d, static_cast<uint32_t>(top));
    PutBE16(d, static_cast<uint32_t>(left));
    PutBE16(d, static_cast<uint32_t>(bottom));
    PutBE16(d, static_cast<uint32_t>(right));
    return Raw(id, 12, d);
}

// The length goes into one byte, so the text must be at most 255 bytes for the count to match what
// follows.
PropStream& PropStream::PString(int id, const std::string& text) {
    Bytes d{static_cast<uint8_t>(text.size())};
    d.insert(d.end(), text.begin(), text.end());
    return Raw(id, 7, d);
}

// Adds the end mark, property 255 without data (02 FF 00), to a copy. The stream itself stays open
// and can be extended and finished again.
Bytes PropStream::Finish() const {
    PropStream copy = *this;
    copy.Raw(255, 0, {});
    return copy.fBytes;
}

RecFile::RecFile() { Record(0, {'S', 'R', 'S', '!'}); }

// Writes type, body length and body, then a zero if the body is odd, so that the next record
// starts on an even offset. The length leaves the padding out: Font(3, "Sans") has a body of 7
// bytes and takes 12 in the file.
RecFile& RecFile::Record(uint16_t type, const Bytes& body) {
    PutBE16(fBytes, type);
    PutBE16(fBytes, static_cast<uint32_t>(body.size()));
    fBytes.insert(fBytes.end(), body.begin(), body.end());
    // The first record, written by the constructor, is exempt from padding; its body of four bytes
    // is even anyway.
    if (!fFirst && (body.size() & 1) != 0) fBytes.push_back(0);
    fFirst = false;
    return *this;
}

RecFile& RecFile::Header(const std::string& title, int top, int left, int bottom, int right,
                         uint8_t splitPercentPlus1, int16_t formValue, uint8_t checksumHi, uint8_t checksumLo) {
    // Fields sit at fixed offsets and whatever is not set stays zero. The title has room for 35
    // bytes, from offset 3 up to the checksum at 38.
    Bytes h(68, 0);
    h[2] = static_cast<uint8_t>(title.size());
    std::memcpy(&h[3], title.data(), title.size());
    // The checksum bytes are stored as the caller gives them; nothing here computes them.
    h[38] = checksumHi;
    h[39] = checksumLo;
    const int16_t r[4] = {static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
                          static_cast<int16_t>(right)};
    // Top, left, bottom and right take offsets 52 to 59, high byte first. A bottom of 215 puts 00
    // at 56 and D7 at 57.
    for (int i = 0; i < 4; ++i) {
        h[52 + 2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(r[i]) >> 8);
        h[53 + 2 * i] = static_cast<uint8_t>(r[i]);
    }
    h[60] = splitPercentPlus1;
    h[64] = static_cast<uint8_t>(static_cast<uint16_t>(formValue) >> 8);
    h[65] = static_cast<uint8_t>(formValue);
    return Record(1, h);
}

// Builds a body of 40 bytes in which the order of the calls fixes the offsets, so a field added or
// dropped here moves all those after it.
RecFile& RecFile::Box(const OldBox& box) {
    Bytes b;
    PutBE16(b, static_cast<uint16_t>(box.id));
    b.push_back(box.type);
    b.push_back(0);
    PutBE16(b, static_cast<uint16_t>(box.top));
    PutBE16(b, static_cast<uint16_t>(box.left));
    PutBE16(b, static_cast<uint16_t>(box.bottom));
    PutBE16(b, static_cast<uint16_t>(box.right));
    PutBE32(b, 0);
    // The attributes are split: the low half is at offset 16, the high half at 32. 0x28200 would
    // be stored as 82 00 here and 00 02 further down.
    PutBE16(b, box.attrs & 0xFFFF);
    PutBE16(b, static_cast<uint16_t>(box.resId));
    PutBE16(b, static_cast<uint16_t>(box.font));
    PutBE16(b, static_cast<uint16_t>(box.size));
    // Fills offsets 24 to 31 with zeros, so that the high half of the attributes lands at 32.
    b.resize(32, 0);
    PutBE16(b, box.attrs >> 16);
    b.resize(40, 0);
    return Record(2, b);
}

// Belongs to the box written before it. A box with attribute 0x400 gets one such record for each
// of its rows. The short value is at offset 2, the long one at 4, and zeros fill the body to 16
// bytes.
RecFile& RecFile::FieldData(int16_t shortValue, int32_t longValue) {
    Bytes b{0, 0};
    PutBE16(b, static_cast<uint16_t>(shortValue));
    PutBE32(b, static_cast<uint32_t>(longValue));
    b.resize(16, 0);
    return Record(3, b);
}

RecFile& RecFile::Text(const std::string& text) {
    Bytes b{static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return Record(4, b);
}

RecFile& RecFile::Font(int16_t number, const std::string& face) {
    Bytes b;
    PutBE16(b, static_cast<uint16_t>(number));
    b.push_back(static_cast<uint8_t>(face.size()));
    b.insert(b.end(), face.begin(), face.end());
    return Record(5, b);
}

// The content starts at offset 8, after four zeros, the kind at offset 4 and two more zeros.
RecFile& RecFile::Extra(int16_t oldKind, const Bytes& content) {
    Bytes b{0, 0, 0, 0};
    PutBE16(b, static_cast<uint16_t>(oldKind));
    b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), content.begin(), content.end());
    return Record(6, b);
}

// Starts from an empty handle and fills it with a copy of the bytes. The caller owns the result.
TQHandle ToHandle(const Bytes& bytes) {
    TQHandle h = TQNewHandle(0);
    TQPtrToXHandle(bytes.data(), h, static_cast<uint32_t>(bytes.size()));
    return h;
}

bool WriteFixtureResourceFile(const std::string& native, const std::vector<tFixtureResource>& resources) {
    std::error_code ec;
    // An old file must go first so that the new one holds nothing but these resources. The error
    // code form does not throw, and a file that was not there is no failure.
    std::filesystem::remove(native, ec);
    std::string folder;
    if (!QvWinFolder(std::filesystem::path(native).parent_path().string(), folder)) return false;
    CFile* file = NewDiskFile();
    if (file->IByPath((folder + "\\" + std::filesystem::path(native).filename().string()).c_str()) != 0) {
        file->Dispose();
        return false;
    }
    CRezFmt rez;
    // CreateFile gets the address of the pointer and may clear it. After a failure, a pointer that
    // is not null is still this function's to dispose.
    if (rez.CreateFile(&file, 0, 0) != 0) {
        if (file != nullptr) file->Dispose();
        return false;
    }
    for (const tFixtureResource& r : resources) {
        TQHandle h = ToHandle(r.data);
        // The handle is disposed here only if adding it fails; after success it is left to rez.
        if (rez.AddResource(h, r.type, r.id, nullptr) != 0) {
            TQDispose(&h);
            return false;
        }
    }
    // Comes after all the resources are added, and its result decides whether the file counts as
    // written.
    return rez.Commit() == 0;
}

Bytes FromHandle(TQHandle handle) {
    const uint32_t size = TQGetHandleSize(handle);
    // No lock state is asked for, so 0 is given back below. The bytes are copied before unlocking,
    // because the pointer holds only while the handle is locked.
    const uint8_t* p = static_cast<const uint8_t*>(TQLock(handle, nullptr));
    Bytes out(p, p + size);
    TQUnLock(handle, 0);
    return out;
}

// Class starts a new object and the properties after it belong to it. Begin and End enclose the
// children of the object before them: the form holds 1000, 1001 and 1004, and 1001 holds 1002 and
// 1003.
Bytes SampleStreamTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).Int16(19, 40).Int16(24, 7).PString(25, "Sample").Int16(77, 5).Int16(88, 3);
    s.Begin();
    s.Class(10).Int16(1, 1000).Rect(2, 10, 20, 30, 120).Int32(3, 0x28200).Int32(14, 57).Int16(102, 2);
    s.Class(11).Int16(1, 1001).Rect(2, 40, 10, 90, 200);
    s.Begin();
    s.Class(10).Int16(1, 1002).Rect(2, 5, 5, 20, 60).Int16(102, 1);
    s.Class(12).Int16(1, 1003).Rect(2, 25, 5, 45, 60).Int16(4, 10).Int16(8, 20);
    s.End();
    s.Class(10).Int16(1, 1004).Rect(2, 100, 20, 120, 80).Int32(3, 0x100);
    s.End();
    return s.Finish();
}

Bytes SampleRecordTemplate() {
    RecFile f;
    f.Header("Old form", 40, 20, 215, 314, 51, 12, 0x12, 0x34);
    f.Font(3, "Sans");
    // The braces zero the members, so the font and resource id not set below are written as 0.
    OldBox array{};
    array.id = 2000;
    array.type = 22;
    array.top = 10;
    array.left = 10;
    array.bottom = 28;
    array.right = 110;
    array.attrs = 0x400 | 0x2000;
    // The box has attribute 0x400, and the two data records right after it give it two rows.
    f.Box(array).FieldData(0, 1).FieldData(0, 2);
    OldBox pane{};
    pane.id = 2001;
    pane.type = 23;
    pane.top = 72;
    pane.left = 36;
    pane.bottom = 144;
    pane.right = 108;
    pane.attrs = 0x800 | 0x80;
    pane.resId = 129;
    pane.size = 12;
    // The content is itself a length-prefixed string, 3 and then One.
    f.Box(pane).Extra(0, {3, 'O', 'n', 'e'});
    f.EndRecord();
    return f.Data();
}

uint32_t SwatchColour(int n) {
    static const uint32_t kColours[16] = {
        0x00000000, 0xFFFFFF00, 0xFF000000, 0x00FF0000, 0x0000FF00, 0xFFFF0000, 0xFF00FF00, 0x00FFFF00,
        0x80000000, 0x00800000, 0x00008000, 0x80800000, 0x80008000, 0x00808000, 0x80808000, 0xC0C0C000,
    };
    // The mask wraps the index, so 16 gives entry 0 again and a negative n stays inside the table
    // too.
    return kColours[n & 15];
}

Bytes ColourChooserTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 85, 110).PString(25, "Colours");
    s.Begin();
    // This box has the bounds of the whole form and comes before the swatches; the dump lists the
    // boxes in the order they are written.
    s.Class(24).Int16(1, 1021).Rect(2, 0, 0, 85, 110);
    for (int n = 0; n < 16; ++n) {
        // Four swatches to a row, 16 wide and 20 apart, starting 4 from the edge. For n = 6 that
        // is row 1, column 2: top 24, left 44, bottom 40, right 60, id 1006.
        const int top = 4 + (n / 4) * 20;
        const int left = 4 + (n % 4) * 20;
        s.Class(24).Int16(1, 1000 + n).Rect(2, top, left, top + 16, left + 16).Int32(3, 0x28200);
        // A fore colour, so that a black swatch keeps its black background.
        s.Int32(40, static_cast<int32_t>(0xFFFFFF00)).Int32(41, static_cast<int32_t>(SwatchColour(n)));
    }
    s.Class(35).Int16(1, 1020).Rect(2, 4, 86, 22, 108).Int32(14, 57).PString(25, "Other...");
    // Has the swatches' attributes and 0x100 besides; the dump marks this box as hidden.
    s.Class(24).Int16(1, 1016).Rect(2, 64, 88, 80, 104).Int32(3, 0x28300);
    s.End();
    return s.Finish();
}

// Gives one box for each conversion the dump test checks: types 8, 9, 11 and 20 come out as
// classes 23, 24, 26 and 35, and the box with 0x400 becomes an array of class 12.
Bytes RecordShapesTemplate() {
    auto box = [](int16_t id, uint8_t type, int16_t top, int16_t left, int16_t bottom, int16_t right, uint32_t attrs) {
        OldBox b{};
        b.id = id;
        b.type = type;
        b.top = top;
        b.left = left;
        b.bottom = bottom;
        b.right = right;
        b.attrs = attrs;
        return b;
    };
    RecFile f;
    f.Header("Shapes", 40, 20, 175, 220, 1, 0, 0, 0);
    f.Box(box(3000, 8, 9, 6, 9, 150, 0));          // a horizontal line
    f.Box(box(3001, 9, 15, 6, 33, 60, 0x200));     // a selectable rectangle
    f.Box(box(3002, 11, 15, 66, 33, 96, 0));       // an oval
    // The rectangle describes a single row, 12 high. Three rows make the array 36 high, so it runs
    // from 39 to 75 in the converted tree.
    f.Box(box(3003, 9, 39, 6, 51, 96, 0x400)).FieldData(0, 1).FieldData(0, 2).FieldData(0, 3);  // three rows
    f.Box(box(3004, 20, 84, 99, 108, 159, 0x8000 | 0x800));  // the default button
    return f.EndRecord().Data();
}

// The order of the fields matters: the key script tabs to 1001 and then 1002, and Return presses
// the default button, which reports command 100 with its id 1010.
Bytes FocusTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 120, 240).PString(25, "Focus");
    s.Begin();
    s.Class(10).Int16(1, 1001).Rect(2, 10, 10, 30, 110).Int32(3, 0x800);
    s.Class(10).Int16(1, 1002).Rect(2, 12, 120, 32, 220).Int32(3, 0x800);
    s.Class(10).Int16(1, 1003).Rect(2, 40, 10, 60, 110).Int32(3, 0x800);
    s.Class(24).Int16(1, 1004).Rect(2, 40, 120, 60, 220).Int32(3, 0x20200).Int32(41, 0x00A0A000);
    s.Class(35).Int16(1, 1010).Rect(2, 80, 150, 104, 220).Int32(3, 0x8000).Int32(14, 100);
    s.End();
    return s.Finish();
}

Bytes StringFieldsTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 120, 240).PString(25, "Strings");
    s.Begin();
    s.Class(17).Int16(1, 1001).Rect(2, 10, 10, 30, 150).Int32(3, 0x800);
    s.Class(17).Int16(1, 1002).Rect(2, 40, 10, 60, 150).Int32(3, 0x800);
    s.Class(17).Int16(1, 1003).Rect(2, 70, 10, 90, 150).Int32(3, 0x800);
    s.Class(35).Int16(1, 1010).Rect(2, 90, 160, 114, 230).Int32(3, 0x8000).Int32(14, 100);
    s.End();
    return s.Finish();
}

Bytes RowsTemplate(int rows) {
    // The rows start at 24 and are 20 high, so they end at 24 + 20 * rows, and the footer follows
    // after a gap of 4. Three rows end at 84, the footer starts at 88 and the form ends at 100.
    const int footer = 28 + 20 * rows;
    PropStream s;
    s.Class(13).Rect(2, 0, 0, footer + 12, 300);
    s.Begin();
    s.Class(10).Int16(1, 1).Rect(2, 0, 0, 20, 300);
    // The rectangle covers just the first row, 24 to 44, whatever the number of rows; the rows
    // follow as children.
    s.Class(12).Int16(1, 2).Rect(2, 24, 0, 44, 300).Int16(4, 24).Int16(8, 20);
    s.Begin();
    // The rows carry neither id nor bounds of their own. With no rows the pair of Begin and End
    // stays empty and the footer is at 28.
    for (int n = 0; n < rows; ++n) s.Class(24).Int32(3, 0x20000).Int32(41, 0x10203000);
    s.End();
    s.Class(10).Int16(1, 3).Rect(2, footer, 0, footer + 12, 300);
    s.End();
    return s.Finish();
}

// The committed forms.rsrc is compared byte for byte with a file made from this list, so a change
// to one of these templates means writing that file again. The tests open the templates by these
// ids.
std::vector<tFixtureResource> FormFixtureResources() {
    // Packs the four characters with the first in the top byte, giving 0x51566674.
    constexpr uint32_t kQVft = (uint32_t{'Q'} << 24) | (uint32_t{'V'} << 16) | (uint32_t{'f'} << 8) | 't';
    return {
        {kQVft, 153, ColourChooserTemplate()},
        {kQVft, 200, RecordShapesTemplate()},
        {kQVft, 300, FocusTemplate()},
        {kQVft, 301, StringFieldsTemplate()},
    };
}

}  // namespace formfixtures
