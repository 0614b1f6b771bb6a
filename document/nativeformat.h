// The native styled-text stream (drop data type 13): one document's text, style
// runs, styles, fonts, revisions, number formats, body objects and
// document properties in one binary block.
//
// Layout of the stream, every number big-endian unless said otherwise:
//   header (48) | objects (n x 34) | fonts (n x 10) | revisions (n x 16) |
//   number specs (n x 6) | styles (n x 60) | runs (n x 12) | bin block | text |
//   optional overlay: header (8), objects (n x 38), styles (n x 64)
// Indexes between records are 0-based positions in the table they name; -1
// (0xFFFF in a 16-bit field) means none.
//
// In memory the records are plain structs in the processor's order; the
// Encode/Decode routines below turn one record into its stream bytes and back.
// The bin block is kept in its stream form (big-endian length words, and
// big-endian contents for tab lists, link, table, cell and renumbering data and
// the document-properties record), so a block read from a stream is written
// again byte for byte. Two bin records are kept in the producing machine's order,
// as the stream defines them: the number-spec information and the source
// information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Record sizes ----
inline constexpr size_t kCmpHeaderSize = 48;
inline constexpr size_t kCmpObjRecSize = 34;
inline constexpr size_t kCmpFontRecSize = 10;
inline constexpr size_t kCmpRevRecSize = 16;
inline constexpr size_t kCmpNumSpecSize = 6;
inline constexpr size_t kCmpStylRecSize = 60;
inline constexpr size_t kCmpRunRecSize = 12;
inline constexpr size_t kCmpOverlayHeaderSize = 8;
inline constexpr size_t kCmpOverlayObjSize = 4 + kCmpObjRecSize;
inline constexpr size_t kCmpOverlayStylSize = 4 + kCmpStylRecSize;
inline constexpr size_t kCmpLinkRecSize = 14;
inline constexpr size_t kCmpDocPropRecSize = 24;
inline constexpr size_t kCmpSourceInfoSize = 12;
inline constexpr size_t kCmpNumSpecInfoSize = 20;
inline constexpr size_t kCmpCellDataSize = 6;
inline constexpr size_t kCmpTableDataHeadSize = 8;  // rows, columns, table width

// The default tab interval; a tab list of this single entry is the plain one.
inline constexpr int16_t kCmpDefaultTabInterval = 36;

struct tCmpHeader {
    int16_t version = 1;
    int32_t objectCount = 0;
    int32_t fontCount = 0;
    int32_t revisionCount = 0;
    int32_t numSpecCount = 0;
    int32_t runCount = 0;
    int32_t styleCount = 0;
    int32_t binCount = 0;
    int32_t binLength = 0;
    int32_t textLength = 0;
    int16_t reserved = 0;           // written as 0, never read
    int32_t sourceInfoIndex = -1;   // bin index of the tCmpSourceInfo record
    int32_t docPropsIndex = -1;     // bin index of the tCmpDocPropRec record
    bool operator==(const tCmpHeader&) const = default;
};

struct tCmpRunRec {
    int32_t length = 0;
    int32_t styleIndex = -1;
    int32_t objectIndex = -1;
    bool operator==(const tCmpRunRec&) const = default;
};

// One style. Offsets 42-59 depend on the class; the named fields below follow
// the text/picture/marker/rule layout, and a table style keeps its seven values
// and colour in the same bytes (see TableValue / TableColour).
struct tCmpStylRec {
    int32_t classID = 0;          // 0
    uint32_t attributes = 0;      // 4
    int32_t nameIndex = -1;       // 8   bin index of the name
    int16_t numSpecIndex = -1;    // 12
    int16_t revIndex = -1;        // 14
    int16_t alignment = 0;        // 16  0 left, 1 centre, -1 right, 2 justified
    int16_t leftMargin = 10;      // 18
    int16_t rightMargin = 10;     // 20
    uint32_t textColour = 0;      // 22  0xRRGGBBxx
    uint32_t backColour = 0xFFFFFF00;  // 26
    int16_t paraSpacing = 0;      // 30
    int16_t leftIndent = 0;       // 32
    int16_t rightIndent = 0;      // 34
    int16_t firstIndent = 0;      // 36
    int32_t tabListIndex = -1;    // 38  bin index of the tab list
    uint16_t face = 0;            // 42  text style face bits
    int32_t fontIndex = -1;       // 44  text style font
    int16_t size = 10;            // 48  text style size in points
    int16_t ruleHeight = 1;       // 50
    int16_t ruleWidth = 990;      // 52
    int16_t pictAlign = 5;        // 54  picture alignment
    int16_t lineSpacing = 5;      // 56  line spacing percent; picture style: picture space
    int16_t visible = 1;          // 58  marker and rule styles

    int16_t PictSpace() const { return lineSpacing; }
    void SetPictSpace(int16_t v) { lineSpacing = v; }
    // Table style: value n (0-6) of the seven 16-bit table values, and the colour.
    int16_t TableValue(int n) const;
    void SetTableValue(int n, int16_t v);
    uint32_t TableColour() const;
    void SetTableColour(uint32_t colour);
    // The values a new table style starts with (1, 0, 0, 5, 4, 4, 4, 0xCCCCCC00).
    void SetTableDefaults();

    bool operator==(const tCmpStylRec&) const = default;
};

struct tCmpFontRec {
    int16_t charset = 1252;
    int16_t rightToLeft = 0;
    int16_t joined = 0;
    int32_t nameIndex = -1;
    bool operator==(const tCmpFontRec&) const = default;
};

struct tCmpRevRec {
    uint32_t date = 0;  // seconds since 1 January 1904
    int32_t authorIndex = -1;
    int32_t urlIndex = -1;
    int32_t commentIndex = -1;
    bool operator==(const tCmpRevRec&) const = default;
};

struct tCmpNumSpec {
    int32_t infoIndex = -1;  // bin index of the tCmpNumSpecInfo record
    uint16_t zero = 0;       // always 0, written as it stands
    bool operator==(const tCmpNumSpec&) const = default;
};

// Number-spec information: stored in the producing machine's order.
struct tCmpNumSpecInfo {
    int16_t format[4] = {0, 0, 0, 18};
    char chars[2] = {0, 0};
    int16_t word = 10;
    int32_t longWord = 0;
    int32_t fontIndex = -1;
    bool operator==(const tCmpNumSpecInfo&) const = default;
};

struct tCmpObjRec {
    int32_t classID = 0;        // 0
    int16_t dataType = 0;       // 4
    int32_t dataIndex = -1;     // 6
    int32_t commentIndex = -1;  // 10
    int32_t height = 0;         // 14
    int32_t width = 0;          // 18
    int32_t attachIndex = -1;   // 22
    int32_t attachNameIndex = -1;  // 26
    uint32_t crc = 0;           // 30  pictures only
    bool operator==(const tCmpObjRec&) const = default;
};

// The data of a link object (class 50).
struct tCmpLinkRec {
    int32_t destIndex = -1;
    int32_t targetIndex = -1;
    int32_t titleIndex = -1;
    uint16_t flags = 1;
    bool operator==(const tCmpLinkRec&) const = default;
};

struct tCmpDocPropRec {
    int16_t viewMode = 0;
    int16_t pageParam1 = 0;
    uint16_t backFlags = 16;
    uint32_t backColour = 0xFFFFFF00;
    int32_t backPictIndex = -1;  // object index of a class-49 record
    int16_t pageParam2 = 0;
    int16_t margins[4] = {0, 10, 0, 10};
    bool operator==(const tCmpDocPropRec&) const = default;
};

// Source information: stored in the producing machine's order. The connection
// id is an opaque number that only the writing process can make sense of.
struct tCmpSourceInfo {
    int32_t urlIndex = -1;
    int16_t objectID = 0;
    int16_t index = 0;
    uint32_t connection = 0;
    bool operator==(const tCmpSourceInfo&) const = default;
};

struct tCmpOverlayHeader {
    int32_t styleCount = 0;
    int32_t objectCount = 0;
    bool operator==(const tCmpOverlayHeader&) const = default;
};

// A width of a table or a column.
struct tCmpTblWidthRec {
    int16_t pixels = 0;
    int16_t percent = 0;
    bool operator==(const tCmpTblWidthRec&) const = default;
};

// The data of a table object (class 53), decoded.
struct tCmpTableData {
    int16_t rows = 0;
    tCmpTblWidthRec width;
    std::vector<tCmpTblWidthRec> columns;  // its size is the column count
    bool operator==(const tCmpTableData&) const = default;
};

// The data of a cell object (class 54).
struct tCmpCellData {
    uint16_t flags = 0;
    int16_t colSpan = 1;
    int16_t rowSpan = 1;
    bool operator==(const tCmpCellData&) const = default;
};

// ---- One record to and from its stream bytes ----
// Encode writes exactly the record's size at `out`; Decode reads exactly that
// many bytes.
void EncodeCmpHeader(const tCmpHeader& r, uint8_t* out);
tCmpHeader DecodeCmpHeader(const uint8_t* in);
void EncodeCmpRun(const tCmpRunRec& r, uint8_t* out);
tCmpRunRec DecodeCmpRun(const uint8_t* in);
void EncodeCmpStyle(const tCmpStylRec& r, uint8_t* out);
tCmpStylRec DecodeCmpStyle(const uint8_t* in);
void EncodeCmpFont(const tCmpFontRec& r, uint8_t* out);
tCmpFontRec DecodeCmpFont(const uint8_t* in);
void EncodeCmpRevision(const tCmpRevRec& r, uint8_t* out);
tCmpRevRec DecodeCmpRevision(const uint8_t* in);
void EncodeCmpNumSpec(const tCmpNumSpec& r, uint8_t* out);
tCmpNumSpec DecodeCmpNumSpec(const uint8_t* in);
void EncodeCmpObject(const tCmpObjRec& r, uint8_t* out);
tCmpObjRec DecodeCmpObject(const uint8_t* in);
void EncodeCmpOverlayHeader(const tCmpOverlayHeader& r, uint8_t* out);
tCmpOverlayHeader DecodeCmpOverlayHeader(const uint8_t* in);
void EncodeCmpDocProps(const tCmpDocPropRec& r, uint8_t* out);
tCmpDocPropRec DecodeCmpDocProps(const uint8_t* in);
void EncodeCmpLink(const tCmpLinkRec& r, uint8_t* out);
tCmpLinkRec DecodeCmpLink(const uint8_t* in);
// Machine-order records.
void EncodeCmpNumSpecInfo(const tCmpNumSpecInfo& r, uint8_t* out);
tCmpNumSpecInfo DecodeCmpNumSpecInfo(const uint8_t* in);
void EncodeCmpSourceInfo(const tCmpSourceInfo& r, uint8_t* out);
tCmpSourceInfo DecodeCmpSourceInfo(const uint8_t* in);

// Object data of the typed classes. The decoders answer false when the bytes do
// not hold the record: a table whose column count needs more bytes than the
// data has is refused.
std::vector<uint8_t> EncodeCmpTableData(const tCmpTableData& table);
bool DecodeCmpTableData(const uint8_t* data, size_t length, tCmpTableData* out);
std::vector<uint8_t> EncodeCmpCellData(const tCmpCellData& cell);
bool DecodeCmpCellData(const uint8_t* data, size_t length, tCmpCellData* out);
std::vector<uint8_t> EncodeCmpRenumData(int32_t number);
bool DecodeCmpRenumData(const uint8_t* data, size_t length, int32_t* out);
// Checks that an object's data bin record is well formed for its class (link,
// table, cell and renumbering data have fixed parts; other classes take any
// bytes).
bool CmpObjectDataValid(int32_t classID, const uint8_t* data, size_t length);

// Tab lists: 16-bit big-endian entries in the bin record.
std::vector<uint8_t> EncodeCmpTabList(const int16_t* tabs, int32_t count);
std::vector<int16_t> DecodeCmpTabList(const uint8_t* data, size_t length);

// ---- Style and object classes ----
// Basic classes are stored directly; every other class goes to the overlay with
// a placeholder in the base table.
bool CmpIsBasicStyleClass(int32_t classID);   // 208, 209, 211, 212
bool CmpIsBasicObjectClass(int32_t classID);  // 49, 52, 214
// A fresh style record of class 208 (the defaults of the table, class set).
tCmpStylRec CmpDefaultTextStyle();

// ---- The bin block ----
// A run of records, each a 32-bit big-endian length and that many bytes, without
// padding. Charsets are code-page numbers; 20000 means no translation, and text
// is translated only when both charsets are given and differ.
class CCmpBinBlock {
public:
    CCmpBinBlock() = default;

    // Appends a record; its index, or -1 (null bytes with a positive length, a
    // record too long for the block).
    int32_t Append(const void* bytes, size_t length, uint16_t fromCharset = 20000, uint16_t toCharset = 20000);
    // Appends a string with its terminating zero.
    int32_t AppendString(const char* text, uint16_t fromCharset = 20000, uint16_t toCharset = 20000);

    int32_t Count() const { return int32_t(offsets.size()); }
    size_t Length() const { return bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes; }

    // Address and length of record n inside the block, or null (and length 0)
    // when n is out of range.
    const uint8_t* Get(int32_t index, size_t* length) const;
    // A copy of record n, translated; false when n is out of range.
    bool Copy(int32_t index, std::vector<uint8_t>* out, uint16_t fromCharset = 20000,
              uint16_t toCharset = 20000) const;
    // Record n as a string: the stored bytes up to the first zero (a terminator
    // is not required), translated; false when n is out of range.
    bool CopyString(int32_t index, std::string* out, uint16_t fromCharset = 20000,
                    uint16_t toCharset = 20000) const;

    // Replaces the block with stream bytes. Records are found by stepping
    // 4 + length; a record that would run past the end is not reachable, and the
    // bytes after the last whole record are kept as they are. False (the block
    // left empty) when `length` is out of range.
    bool Assign(const uint8_t* data, size_t length);
    void Clear();

    // Rewrites record n in place with bytes of the same length.
    bool Overwrite(int32_t index, const void* data, size_t length);

private:
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offsets;  // start of each reachable record's length word
};

// Translates `length` bytes in place from one charset to the other, in pieces
// of at most 32,767 bytes, line ends left as they are; the length never
// changes. Nothing happens when either charset is 20000 or both are equal.
void CmpTranslateInPlace(uint8_t* bytes, size_t length, uint16_t fromCharset, uint16_t toCharset);

// Number of records of a stream-form bin block (stepping 4 + length until the
// end); -1 for no block.
int32_t BinRecCount(const uint8_t* block, size_t length);

// Length of the older compact style block at the start of `data`: a 10-byte head
// (byte 4 counts font names, bytes 6-7 count 3-byte entries and bytes 8-9 count
// variable entries, big-endian), the font names as length-prefixed strings, the
// 3-byte entries, then the variable entries (6 bytes when the top bit of their
// second byte is set, else 3). Counting stops at the end of the data; 0 for none.
size_t CmpStyleDataLen(const uint8_t* data, size_t length);
