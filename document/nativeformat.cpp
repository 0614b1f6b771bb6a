/*
 * Converts the records of the native document format between structures and packed bytes, and
 * manages the block of length-prefixed binary records that other records refer to by index. Most
 * records are big-endian and are written field by field through a moving pointer, so the order of
 * statements is the format, and each encoder and its decoder must change together. A few small
 * records stay in the processor's own byte order. The fixed-record decoders check nothing, so
 * their callers must supply a whole record; the object data decoders take a length and check it.
 */
#include "document/nativeformat.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/byteorder.h"
#include "foundation/charsets.h"

namespace {

// The pointer is passed by reference and moves past the value, so consecutive calls lay fields out
// without gaps.
inline void P16(uint8_t*& p, uint16_t v) {
    PutBE16(p, v);
    p += 2;
}
inline void P32(uint8_t*& p, uint32_t v) {
    PutBE32(p, v);
    p += 4;
}
inline uint16_t G16(const uint8_t*& p) {
    uint16_t v = GetBE16(p);
    p += 2;
    return v;
}
inline uint32_t G32(const uint8_t*& p) {
    uint32_t v = GetBE32(p);
    p += 4;
    return v;
}
// Keeps the bit pattern, so FF FF reads back as -1.
inline int16_t S16(const uint8_t*& p) { return static_cast<int16_t>(G16(p)); }
inline int32_t S32(const uint8_t*& p) { return static_cast<int32_t>(G32(p)); }

}  // namespace

// ---- Table style values inside the class-dependent bytes ----

int16_t tCmpStylRec::TableValue(int n) const {
    // A table style keeps seven 16-bit values in fields that other styles use differently. Values
    // 1 and 2 are the high and low halves of fontIndex: 0x00050002 gives 5 and 2.
    switch (n) {
        case 0: return static_cast<int16_t>(face);
        case 1: return static_cast<int16_t>(static_cast<uint32_t>(fontIndex) >> 16);
        case 2: return static_cast<int16_t>(static_cast<uint32_t>(fontIndex) & 0xFFFF);
        case 3: return size;
        case 4: return ruleHeight;
        case 5: return ruleWidth;
        case 6: return pictAlign;
        default: return 0;
    }
}

void tCmpStylRec::SetTableValue(int n, int16_t v) {
    const uint32_t font = static_cast<uint32_t>(fontIndex);
    switch (n) {
        case 0: face = static_cast<uint16_t>(v); break;
        // The cast to uint16_t stops sign extension, and the mask keeps the other half: setting
        // value 1 to -1 in 0x00050002 gives 0xFFFF0002.
        case 1: fontIndex = static_cast<int32_t>((font & 0xFFFF) | (uint32_t(uint16_t(v)) << 16)); break;
        case 2: fontIndex = static_cast<int32_t>((font & 0xFFFF0000u) | uint16_t(v)); break;
        case 3: size = v; break;
        case 4: ruleHeight = v; break;
        case 5: ruleWidth = v; break;
        case 6: pictAlign = v; break;
        default: break;
    }
}

// The colour is split over two neighbouring 16-bit fields, high half first: 0xCCCCCC00 is held as
// 0xCCCC in lineSpacing and 0xCC00 in visible.
uint32_t tCmpStylRec::TableColour() const {
    return (uint32_t(uint16_t(lineSpacing)) << 16) | uint16_t(visible);
}

void tCmpStylRec::SetTableColour(uint32_t colour) {
    lineSpacing = static_cast<int16_t>(colour >> 16);
    visible = static_cast<int16_t>(colour & 0xFFFF);
}

// Overwrites the shared fields, including the whole font index, so any text settings held there
// are lost.
void tCmpStylRec::SetTableDefaults() {
    static const int16_t values[7] = {1, 0, 0, 5, 4, 4, 4};
    for (int i = 0; i < 7; ++i) SetTableValue(i, values[i]);
    SetTableColour(0xCCCCCC00);
}

// ---- Records ----

void EncodeCmpHeader(const tCmpHeader& r, uint8_t* p) {
    // The buffer needs room for 48 bytes: 2 for the version, 36 for the nine counts and lengths, 2
    // reserved and 8 for the last two indexes.
    P16(p, uint16_t(r.version));
    P32(p, uint32_t(r.objectCount));
    P32(p, uint32_t(r.fontCount));
    P32(p, uint32_t(r.revisionCount));
    P32(p, uint32_t(r.numSpecCount));
    P32(p, uint32_t(r.runCount));
    P32(p, uint32_t(r.styleCount));
    P32(p, uint32_t(r.binCount));
    P32(p, uint32_t(r.binLength));
    P32(p, uint32_t(r.textLength));
    P16(p, uint16_t(r.reserved));
    P32(p, uint32_t(r.sourceInfoIndex));
    P32(p, uint32_t(r.docPropsIndex));
}

// Values are passed on unchecked, so a damaged header can yield negative counts or lengths.
tCmpHeader DecodeCmpHeader(const uint8_t* p) {
    tCmpHeader r;
    r.version = S16(p);
    r.objectCount = S32(p);
    r.fontCount = S32(p);
    r.revisionCount = S32(p);
    r.numSpecCount = S32(p);
    r.runCount = S32(p);
    r.styleCount = S32(p);
    r.binCount = S32(p);
    r.binLength = S32(p);
    r.textLength = S32(p);
    r.reserved = S16(p);
    r.sourceInfoIndex = S32(p);
    r.docPropsIndex = S32(p);
    return r;
}

// Takes 12 bytes. A negative index such as -1 is stored as FF FF FF FF and comes back unchanged.
void EncodeCmpRun(const tCmpRunRec& r, uint8_t* p) {
    P32(p, uint32_t(r.length));
    P32(p, uint32_t(r.styleIndex));
    P32(p, uint32_t(r.objectIndex));
}

tCmpRunRec DecodeCmpRun(const uint8_t* p) {
    tCmpRunRec r;
    r.length = S32(p);
    r.styleIndex = S32(p);
    r.objectIndex = S32(p);
    return r;
}

void EncodeCmpStyle(const tCmpStylRec& r, uint8_t* p) {
    P32(p, uint32_t(r.classID));
    P32(p, r.attributes);
    P32(p, uint32_t(r.nameIndex));
    P16(p, uint16_t(r.numSpecIndex));
    P16(p, uint16_t(r.revIndex));
    P16(p, uint16_t(r.alignment));
    P16(p, uint16_t(r.leftMargin));
    P16(p, uint16_t(r.rightMargin));
    // This 32-bit field falls at offset 22, after an odd number of 16-bit fields, so the packed
    // record cannot be read by laying an ordinarily aligned structure over it.
    P32(p, r.textColour);
    P32(p, r.backColour);
    P16(p, uint16_t(r.paraSpacing));
    P16(p, uint16_t(r.leftIndent));
    P16(p, uint16_t(r.rightIndent));
    P16(p, uint16_t(r.firstIndent));
    P32(p, uint32_t(r.tabListIndex));
    // A table style's fields at 44-59 are 16-bit values and a 32-bit colour; in
    // big-endian form those bytes are the same as the 32-bit font index and the
    // 16-bit fields that share them, so one layout serves every class.
    P16(p, r.face);
    P32(p, uint32_t(r.fontIndex));
    P16(p, uint16_t(r.size));
    P16(p, uint16_t(r.ruleHeight));
    P16(p, uint16_t(r.ruleWidth));
    P16(p, uint16_t(r.pictAlign));
    // For a table style these last two fields, at offsets 56 to 59, are the halves of its colour
    // and end the 60-byte record.
    P16(p, uint16_t(r.lineSpacing));
    P16(p, uint16_t(r.visible));
}

tCmpStylRec DecodeCmpStyle(const uint8_t* p) {
    tCmpStylRec r;
    r.classID = S32(p);
    r.attributes = G32(p);
    r.nameIndex = S32(p);
    r.numSpecIndex = S16(p);
    r.revIndex = S16(p);
    r.alignment = S16(p);
    r.leftMargin = S16(p);
    r.rightMargin = S16(p);
    r.textColour = G32(p);
    r.backColour = G32(p);
    r.paraSpacing = S16(p);
    r.leftIndent = S16(p);
    r.rightIndent = S16(p);
    r.firstIndent = S16(p);
    r.tabListIndex = S32(p);
    // Reading the shared fields in their text form loses nothing for a table style; TableValue and
    // TableColour pick its values out afterwards.
    r.face = G16(p);
    r.fontIndex = S32(p);
    r.size = S16(p);
    r.ruleHeight = S16(p);
    r.ruleWidth = S16(p);
    r.pictAlign = S16(p);
    r.lineSpacing = S16(p);
    r.visible = S16(p);
    return r;
}

// Takes 10 bytes: three 16-bit values and the index of the name.
void EncodeCmpFont(const tCmpFontRec& r, uint8_t* p) {
    P16(p, uint16_t(r.charset));
    P16(p, uint16_t(r.rightToLeft));
    P16(p, uint16_t(r.joined));
    P32(p, uint32_t(r.nameIndex));
}

tCmpFontRec DecodeCmpFont(const uint8_t* p) {
    tCmpFontRec r;
    r.charset = S16(p);
    r.rightToLeft = S16(p);
    r.joined = S16(p);
    r.nameIndex = S32(p);
    return r;
}

void EncodeCmpRevision(const tCmpRevRec& r, uint8_t* p) {
    P32(p, r.date);
    P32(p, uint32_t(r.authorIndex));
    P32(p, uint32_t(r.urlIndex));
    P32(p, uint32_t(r.commentIndex));
}

tCmpRevRec DecodeCmpRevision(const uint8_t* p) {
    tCmpRevRec r;
    r.date = G32(p);
    r.authorIndex = S32(p);
    r.urlIndex = S32(p);
    r.commentIndex = S32(p);
    return r;
}

// Takes 6 bytes, of which only the index is big-endian.
void EncodeCmpNumSpec(const tCmpNumSpec& r, uint8_t* p) {
    P32(p, uint32_t(r.infoIndex));
    std::memcpy(p, &r.zero, 2);  // never converted
}

tCmpNumSpec DecodeCmpNumSpec(const uint8_t* p) {
    tCmpNumSpec r;
    r.infoIndex = S32(p);
    std::memcpy(&r.zero, p, 2);
    return r;
}

// Takes 34 bytes. The data type is the only 16-bit field, so everything after it lies off a 4-byte
// boundary.
void EncodeCmpObject(const tCmpObjRec& r, uint8_t* p) {
    P32(p, uint32_t(r.classID));
    P16(p, uint16_t(r.dataType));
    P32(p, uint32_t(r.dataIndex));
    P32(p, uint32_t(r.commentIndex));
    P32(p, uint32_t(r.height));
    P32(p, uint32_t(r.width));
    P32(p, uint32_t(r.attachIndex));
    P32(p, uint32_t(r.attachNameIndex));
    P32(p, r.crc);
}

tCmpObjRec DecodeCmpObject(const uint8_t* p) {
    tCmpObjRec r;
    r.classID = S32(p);
    r.dataType = S16(p);
    r.dataIndex = S32(p);
    r.commentIndex = S32(p);
    r.height = S32(p);
    r.width = S32(p);
    r.attachIndex = S32(p);
    r.attachNameIndex = S32(p);
    r.crc = G32(p);
    return r;
}

void EncodeCmpOverlayHeader(const tCmpOverlayHeader& r, uint8_t* p) {
    P32(p, uint32_t(r.styleCount));
    P32(p, uint32_t(r.objectCount));
}

tCmpOverlayHeader DecodeCmpOverlayHeader(const uint8_t* p) {
    tCmpOverlayHeader r;
    r.styleCount = S32(p);
    r.objectCount = S32(p);
    return r;
}

void EncodeCmpDocProps(const tCmpDocPropRec& r, uint8_t* p) {
    P16(p, uint16_t(r.viewMode));
    P16(p, uint16_t(r.pageParam1));
    P16(p, r.backFlags);
    P32(p, r.backColour);
    P32(p, uint32_t(r.backPictIndex));
    P16(p, uint16_t(r.pageParam2));
    // The margins come last and their number is set by the array, so changing its size changes the
    // record length.
    for (int16_t m : r.margins) P16(p, uint16_t(m));
}

tCmpDocPropRec DecodeCmpDocProps(const uint8_t* p) {
    tCmpDocPropRec r;
    r.viewMode = S16(p);
    r.pageParam1 = S16(p);
    r.backFlags = G16(p);
    r.backColour = G32(p);
    r.backPictIndex = S32(p);
    r.pageParam2 = S16(p);
    for (int16_t& m : r.margins) m = S16(p);
    return r;
}

// Takes 14 bytes: three string indexes and the flags.
void EncodeCmpLink(const tCmpLinkRec& r, uint8_t* p) {
    P32(p, uint32_t(r.destIndex));
    P32(p, uint32_t(r.targetIndex));
    P32(p, uint32_t(r.titleIndex));
    P16(p, r.flags);
}

tCmpLinkRec DecodeCmpLink(const uint8_t* p) {
    tCmpLinkRec r;
    r.destIndex = S32(p);
    r.targetIndex = S32(p);
    r.titleIndex = S32(p);
    r.flags = G16(p);
    return r;
}

// Machine-order records: the fields one after the other, no padding.
void EncodeCmpNumSpecInfo(const tCmpNumSpecInfo& r, uint8_t* p) {
    // The offsets are written out and add up to 20 bytes. Copying with memcpy avoids both padding
    // and unaligned access, but the bytes only read back correctly on a processor of the same byte
    // order.
    std::memcpy(p, r.format, 8);
    std::memcpy(p + 8, r.chars, 2);
    std::memcpy(p + 10, &r.word, 2);
    std::memcpy(p + 12, &r.longWord, 4);
    std::memcpy(p + 16, &r.fontIndex, 4);
}

tCmpNumSpecInfo DecodeCmpNumSpecInfo(const uint8_t* p) {
    tCmpNumSpecInfo r;
    std::memcpy(r.format, p, 8);
    std::memcpy(r.chars, p + 8, 2);
    std::memcpy(&r.word, p + 10, 2);
    std::memcpy(&r.longWord, p + 12, 4);
    std::memcpy(&r.fontIndex, p + 16, 4);
    return r;
}

void EncodeCmpSourceInfo(const tCmpSourceInfo& r, uint8_t* p) {
    std::memcpy(p, &r.urlIndex, 4);
    std::memcpy(p + 4, &r.objectID, 2);
    std::memcpy(p + 6, &r.index, 2);
    std::memcpy(p + 8, &r.connection, 4);
}

tCmpSourceInfo DecodeCmpSourceInfo(const uint8_t* p) {
    tCmpSourceInfo r;
    std::memcpy(&r.urlIndex, p, 4);
    std::memcpy(&r.objectID, p + 4, 2);
    std::memcpy(&r.index, p + 6, 2);
    std::memcpy(&r.connection, p + 8, 4);
    return r;
}

// ---- Object data ----

std::vector<uint8_t> EncodeCmpTableData(const tCmpTableData& table) {
    // The four head values take 8 bytes and each column 4, so a table of three columns takes 20.
    std::vector<uint8_t> out(kCmpTableDataHeadSize + 4 * table.columns.size());
    uint8_t* p = out.data();
    P16(p, uint16_t(table.rows));
    P16(p, uint16_t(table.columns.size()));
    P16(p, uint16_t(table.width.pixels));
    P16(p, uint16_t(table.width.percent));
    for (const tCmpTblWidthRec& c : table.columns) {
        P16(p, uint16_t(c.pixels));
        P16(p, uint16_t(c.percent));
    }
    return out;
}

bool DecodeCmpTableData(const uint8_t* data, size_t length, tCmpTableData* out) {
    if (!data || length < kCmpTableDataHeadSize) return false;
    const uint8_t* p = data;
    // Decoding goes into a local record, so the caller's table is untouched when the data is
    // refused.
    tCmpTableData t;
    t.rows = S16(p);
    const uint16_t columns = G16(p);
    // The column count comes from the record itself: it must fit the record.
    if (size_t(columns) > (length - kCmpTableDataHeadSize) / 4) return false;
    t.width.pixels = S16(p);
    t.width.percent = S16(p);
    t.columns.resize(columns);
    for (tCmpTblWidthRec& c : t.columns) {
        c.pixels = S16(p);
        c.percent = S16(p);
    }
    // A null out turns the call into a plain check, which is how CmpObjectDataValid uses it.
    if (out) *out = std::move(t);
    return true;
}

std::vector<uint8_t> EncodeCmpCellData(const tCmpCellData& cell) {
    std::vector<uint8_t> out(kCmpCellDataSize);
    uint8_t* p = out.data();
    P16(p, cell.flags);
    P16(p, uint16_t(cell.colSpan));
    P16(p, uint16_t(cell.rowSpan));
    return out;
}

bool DecodeCmpCellData(const uint8_t* data, size_t length, tCmpCellData* out) {
    if (!data || length < kCmpCellDataSize) return false;
    const uint8_t* p = data;
    tCmpCellData c;
    c.flags = G16(p);
    c.colSpan = S16(p);
    c.rowSpan = S16(p);
    if (out) *out = c;
    return true;
}

std::vector<uint8_t> EncodeCmpRenumData(int32_t number) {
    std::vector<uint8_t> out(4);
    PutBE32(out.data(), uint32_t(number));
    return out;
}

bool DecodeCmpRenumData(const uint8_t* data, size_t length, int32_t* out) {
    if (!data || length < 4) return false;
    if (out) *out = int32_t(GetBE32(data));
    return true;
}

// Checks that an object's data is long enough to decode: 50 is a link, 53 a table, 54 a cell and
// 217 a paragraph renumbering. Only the table needs its contents read, because its length depends
// on its column count. Other classes pass whatever their data.
bool CmpObjectDataValid(int32_t classID, const uint8_t* data, size_t length) {
    switch (classID) {
        case 50: return length >= kCmpLinkRecSize;
        case 53: return DecodeCmpTableData(data, length, nullptr);
        case 54: return length >= kCmpCellDataSize;
        case 217: return length >= 4;
        default: return true;
    }
}

// The number of tabs is not stored; the decoder works it out from the record's length.
std::vector<uint8_t> EncodeCmpTabList(const int16_t* tabs, int32_t count) {
    std::vector<uint8_t> out;
    if (!tabs || count <= 0) return out;
    out.resize(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) PutBE16(&out[size_t(i) * 2], uint16_t(tabs[i]));
    return out;
}

std::vector<int16_t> DecodeCmpTabList(const uint8_t* data, size_t length) {
    std::vector<int16_t> out;
    if (!data) return out;
    // An odd last byte is ignored: 7 bytes give 3 tabs.
    out.resize(length / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(GetBE16(data + 2 * i));
    return out;
}

// These are the text, picture, rule and page break styles; marker (210) and table (218) styles are
// not among them.
bool CmpIsBasicStyleClass(int32_t classID) {
    return classID == 208 || classID == 209 || classID == 211 || classID == 212;
}

// The picture, rule and page break objects.
bool CmpIsBasicObjectClass(int32_t classID) { return classID == 49 || classID == 52 || classID == 214; }

tCmpStylRec CmpDefaultTextStyle() {
    tCmpStylRec r;
    r.classID = 208;
    return r;
}

// ---- Translation ----

void CmpTranslateInPlace(uint8_t* bytes, size_t length, uint16_t fromCharset, uint16_t toCharset) {
    if (!bytes || length == 0 || fromCharset == kCharsetNone || toCharset == kCharsetNone ||
        fromCharset == toCharset)
        return;
    // A piece has to be counted in 16 bits, so longer data is translated in steps of at most 32767
    // bytes.
    uint8_t piece[32767];
    size_t at = 0;
    while (at < length) {
        const uint16_t n = uint16_t(std::min<size_t>(length - at, sizeof piece));
        uint16_t written = n;
        const uint16_t consumed =
            TQTranslate(bytes + at, n, fromCharset, piece, &written, toCharset, kEOLUntouched);
        // Without progress the loop would never end; the remaining bytes stay untranslated.
        if (consumed == 0) break;
        // The length never changes: what the translator wrote replaces the bytes
        // it consumed, anything it left short keeps the source bytes.
        std::memcpy(bytes + at, piece, std::min<size_t>(written, consumed));
        // Moves on by what was consumed, not by n, so source bytes left unread at the end of a
        // piece begin the next one.
        at += consumed;
    }
}

// ---- The bin block ----

int32_t CCmpBinBlock::Append(const void* data, size_t length, uint16_t fromCharset, uint16_t toCharset) {
    if (!data && length > 0) return -1;
    // Keeps the whole block within the range of a signed 32-bit length. The first test bounds
    // length on its own, so the sum in the second cannot wrap.
    if (length > 0x7FFFFFFFu - 4 || bytes.size() + 4 + length > 0x7FFFFFFFu) return -1;
    if (offsets.size() >= size_t(std::numeric_limits<int32_t>::max())) return -1;
    const size_t at = bytes.size();
    bytes.resize(at + 4 + length);
    // Each record is a big-endian length followed by its bytes: the string abc with its final zero
    // is stored as 00 00 00 04 61 62 63 00.
    PutBE32(&bytes[at], uint32_t(length));
    if (length > 0) {
        std::memcpy(&bytes[at + 4], data, length);
        // Works on the copy in the block, so the caller's data is not changed.
        CmpTranslateInPlace(&bytes[at + 4], length, fromCharset, toCharset);
    }
    offsets.push_back(uint32_t(at));
    // The index is the record's position in the order of appending, and later appends do not
    // change it.
    return int32_t(offsets.size() - 1);
}

int32_t CCmpBinBlock::AppendString(const char* text, uint16_t fromCharset, uint16_t toCharset) {
    if (!text) return -1;
    // The final zero is stored and counted; CopyString takes it off again.
    return Append(text, std::strlen(text) + 1, fromCharset, toCharset);
}

// The pointer leads into the block itself, so it must not be kept across Append, Assign or Clear.
// An empty record gives a non-null pointer with length 0, while a bad index gives null.
const uint8_t* CCmpBinBlock::Get(int32_t index, size_t* length) const {
    if (length) *length = 0;
    if (index < 0 || size_t(index) >= offsets.size()) return nullptr;
    const uint32_t at = offsets[size_t(index)];
    if (length) *length = GetBE32(&bytes[at]);
    return bytes.data() + at + 4;
}

bool CCmpBinBlock::Copy(int32_t index, std::vector<uint8_t>* out, uint16_t fromCharset, uint16_t toCharset) const {
    size_t length = 0;
    const uint8_t* p = Get(index, &length);
    if (!p || !out) return false;
    out->assign(p, p + length);
    CmpTranslateInPlace(out->data(), out->size(), fromCharset, toCharset);
    return true;
}

bool CCmpBinBlock::CopyString(int32_t index, std::string* out, uint16_t fromCharset, uint16_t toCharset) const {
    size_t length = 0;
    const uint8_t* p = Get(index, &length);
    if (!p || !out) return false;
    // The string ends at the first zero, or at the end of the record if it has none.
    const void* zero = length ? std::memchr(p, 0, length) : nullptr;
    const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - p) : length;
    out->assign(reinterpret_cast<const char*>(p), n);
    // Translating after the cut leaves the final zero and anything behind it out of the
    // conversion.
    CmpTranslateInPlace(reinterpret_cast<uint8_t*>(out->data()), out->size(), fromCharset, toCharset);
    return true;
}

bool CCmpBinBlock::Assign(const uint8_t* data, size_t length) {
    // The old contents go first, so a refused call leaves the block empty.
    Clear();
    if (length > 0x7FFFFFFFu || (!data && length > 0)) return false;
    if (length == 0) return true;
    bytes.assign(data, data + length);
    size_t at = 0;
    while (length - at >= 4) {
        const size_t recLength = GetBE32(&bytes[at]);
        // A record that claims more than is left ends the walk, and the ones before it stay
        // usable. In 00 00 00 02 AA BB 00 00 00 09 01 the first record is indexed; the second
        // wants 9 bytes where 1 remains. The result is still true.
        if (recLength > length - at - 4) break;
        offsets.push_back(uint32_t(at));
        at += 4 + recLength;
    }
    return true;
}

void CCmpBinBlock::Clear() {
    bytes.clear();
    offsets.clear();
}

bool CCmpBinBlock::Overwrite(int32_t index, const void* data, size_t length) {
    size_t have = 0;
    const uint8_t* p = Get(index, &have);
    // Only an exact fit is accepted, because a different length would move the records behind it
    // and make their offsets wrong. The bytes go in without translation.
    if (!p || have != length || (!data && length)) return false;
    if (length) std::memcpy(const_cast<uint8_t*>(p), data, length);
    return true;
}

// Walks the records by the same rule as Assign, so both arrive at the same number for the same
// bytes. Null gives -1, which tells it apart from an empty block with 0.
int32_t BinRecCount(const uint8_t* block, size_t length) {
    if (!block) return -1;
    int32_t count = 0;
    size_t at = 0;
    while (length - at >= 4) {
        const size_t recLength = GetBE32(block + at);
        if (recLength > length - at - 4) break;
        at += 4 + recLength;
        ++count;
    }
    return count;
}

// Finds how many bytes the style data really uses. Ten head bytes hold three counts; after them
// come length-prefixed font names, fixed entries of 3 bytes and variable entries of 3 or 6. One
// name of 5 characters, two fixed entries and one short variable entry make 10 + 6 + 6 + 3 = 25.
size_t CmpStyleDataLen(const uint8_t* data, size_t length) {
    if (!data || length == 0) return 0;
    // Too short to hold the counts, so all of it is taken as used.
    if (length < 10) return length;
    const size_t fontNames = data[4];
    const size_t fixedEntries = GetBE16(data + 6);
    const size_t varEntries = GetBE16(data + 8);
    size_t at = 10;
    for (size_t i = 0; i < fontNames && at < length; ++i) at += 1 + size_t(data[at]);
    if (at >= length) return length;
    at += 3 * fixedEntries;
    if (at >= length) return length;
    for (size_t i = 0; i < varEntries && at < length; ++i) {
        // The top bit of an entry's second byte marks the 6-byte form; the bound is tested first
        // so that byte is read only if present.
        const bool wide = at + 1 < length && (data[at + 1] & 0x80);
        at += wide ? 6 : 3;
    }
    // The last entry may reach past the end, so the result is held to the length given.
    return std::min(at, length);
}
