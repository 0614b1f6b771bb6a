/*
 * Builds sample documents as native streams and prints such a stream as text, for tests and for a
 * small command-line tool. Fixtures are made by filling tRun values, passing them through Append
 * into a CDocExchange and exporting the result with Write, while PlainTextToNative gives the
 * exchange a block of raw text instead. ListNativeStream goes the other way: it imports the bytes
 * into a fresh exchange and prints the tables, then the runs. DocToolMain sits on top and joins
 * these to files. Records and data must outlive the Append calls, because tRun holds bare pointers
 * to them.
 */
#include "tests/harness/docfixtures.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "document/docexchange.h"
#include "foundation/handles.h"

namespace qvharness {

namespace {

// Windows code page 1252, passed as the charset for both export and import, so the same bytes
// stand for the same characters on both ways.
constexpr uint16_t kLatin1 = 1252;

// Starts from the library's default text style and overrides three fields. Line spacing is set
// here to 100, so the fixtures do not depend on what the default holds for it.
tCmpStylRec TextStyle(uint16_t face = 0, int16_t size = 10) {
    tCmpStylRec r = CmpDefaultTextStyle();
    r.face = face;
    r.size = size;
    r.lineSpacing = 100;
    return r;
}

// Has static storage, so the default pointer in tRun stays valid for as long as the program runs.
// Its one entry goes with the default tabCount of 1.
const int16_t kPlainTabs[] = {36};

// Appends one run; the container borrows every string.
struct tRun {
    // Measured with strlen, so the text ends at its first zero byte. Null gives a run of length 0
    // with no text set.
    const char* text = nullptr;
    // Without a style, Append also ignores styleName, tabs, fontName, revision and numSpec.
    const tCmpStylRec* style = nullptr;
    const char* styleName = nullptr;
    const int16_t* tabs = kPlainTabs;
    // Must change together with tabs, since nothing else tells Append how long that array is.
    int32_t tabCount = 1;
    const char* fontName = nullptr;
    // Read only when fontName is set.
    int16_t fontCharset = 1252;
    // Without an object, Append ignores data, attachName, comment and the three link strings.
    const tCmpObjRec* object = nullptr;
    // An empty vector is treated like null: no data is attached to the object.
    const std::vector<uint8_t>* data = nullptr;
    const char* attachName = nullptr;
    const char* comment = nullptr;
    const char* linkDest = nullptr;
    const char* linkTarget = nullptr;
    const char* linkTitle = nullptr;
    const tCmpRevRec* revision = nullptr;
    // Used only together with revision.
    const char* revAuthor = nullptr;
    const tCmpNumSpecInfo* numSpec = nullptr;
};

// Copies the filled fields of the run into a fresh container and adds that to the exchange. The
// style and object halves are independent, so a run may have both, one or neither. True means
// AppendStyleRun answered 1.
bool Append(CDocExchange& x, const tRun& r) {
    CRunContainer c;
    const int32_t length = r.text ? int32_t(std::strlen(r.text)) : 0;
    c.length = length;
    if (length) c.SetTextRef(r.text, length);
    if (r.style) {
        c.SetStyle(*r.style);
        if (r.styleName) c.SetStyleNameRef(r.styleName);
        if (r.tabs) c.SetTabListRef(r.tabs, r.tabCount);
        if (r.fontName) {
            tCmpFontRec f;
            f.charset = r.fontCharset;
            c.SetFont(f);
            c.SetFontNameRef(r.fontName);
        }
        if (r.revision) {
            c.SetRevision(*r.revision);
            if (r.revAuthor) c.SetRevAuthorRef(r.revAuthor);
        }
        // The number font is a default font record with the name Symbol, whatever the spec says;
        // it is separate from the font of the run's text set above.
        if (r.numSpec) {
            c.SetNumSpecInfo(*r.numSpec);
            tCmpFontRec f;
            c.SetNumFont(f);
            c.SetNumFontNameRef("Symbol");
        }
    }
    if (r.object) {
        c.SetObject(*r.object);
        if (r.data && !r.data->empty()) c.SetObjDataRef(r.data->data(), int32_t(r.data->size()));
        if (r.attachName) c.SetAttachNameRef(r.attachName);
        if (r.comment) c.SetObjCommentRef(r.comment);
        if (r.linkDest) c.SetLinkDestRef(r.linkDest);
        if (r.linkTarget) c.SetLinkTargetRef(r.linkTarget);
        if (r.linkTitle) c.SetLinkTitleRef(r.linkTitle);
    }
    return x.AppendStyleRun(&c) == 1;
}

// Exports with the same charset and flag as PlainTextToNative, so both kinds of fixture leave the
// exchange by the same route. Call it after the last Append and after any document properties are
// set.
std::vector<uint8_t> Write(CDocExchange& x) {
    std::vector<uint8_t> out;
    x.ExportTQContent(&out, kLatin1, true);
    return out;
}

// Gives repeatable bytes: the PNG signature, then a pattern set by the seed. There is no real
// image behind the signature, so the result is good for storing and comparing but not for
// decoding.
std::vector<uint8_t> FakePicture(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The cast keeps the low eight bits. With seed 1, byte 8 is 1 + 248 = 249 and byte 9 is 1 +
    // 279 = 280, which wraps to 24. Another seed shifts the whole pattern, so two pictures differ
    // from byte 8 on.
    for (size_t i = 0; i < size; ++i) bytes[i] = i < 8 ? png[i] : uint8_t(seed + i * 31);
    return bytes;
}

// The remaining fields keep the record's defaults; callers set size, crc or attachment index
// afterwards where they matter.
tCmpObjRec Object(int32_t classID, int16_t type = 0) {
    tCmpObjRec o;
    o.classID = classID;
    o.dataType = type;
    return o;
}

// Gives the columns different widths, so a lost or swapped column shows in the listing. Column i
// gets 10 + i and i % 100: the last of 300 columns, i = 299, gets 309 and 99, and the second value
// never leaves 0 to 99.
tCmpTableData Table(int columns) {
    tCmpTableData t;
    t.rows = 2;
    t.width = {600, 100};
    for (int i = 0; i < columns; ++i) t.columns.push_back({int16_t(10 + i), int16_t(i % 100)});
    return t;
}

// Only the flags are set here. The destination, target and title travel as strings in the run, and
// ListNativeStream finds them through the indexes in the stored link record.
std::vector<uint8_t> LinkData(uint16_t flags) {
    tCmpLinkRec link;
    link.flags = flags;
    // Sized in advance, because EncodeCmpLink is given just a pointer and cannot grow the buffer.
    std::vector<uint8_t> out(kCmpLinkRecSize);
    EncodeCmpLink(link, out.data());
    return out;
}

}  // namespace

// Each block uses its own exchange, so no records carry over from one fixture to the next. The
// names become file names in the corpus folder and must stay unique there. Styles, objects and
// data are locals declared ahead of the runs that point to them, and live until the block has
// exported.
std::vector<tDocFixture> MakeDocFixtures() {
    std::vector<tDocFixture> out;

    {
        std::vector<uint8_t> stream;
        // Mixes a CR LF pair, a lone LF and a tab, so the plain-text import meets both line
        // endings in one document.
        const std::string text = "Hello\r\nworld\nsecond line\tand a tab\r\n";
        PlainTextToNative(std::vector<uint8_t>(text.begin(), text.end()), &stream);
        out.push_back({"plain", stream});
    }
    {
        CDocExchange x;
        x.SetContentCharset(kLatin1);
        const tCmpStylRec plain = TextStyle();
        const tCmpStylRec bold = TextStyle(0x1, 12);
        tCmpStylRec strike = TextStyle(0x10 | 0x2);
        // The run that uses this style calls it red, which puts red in the top byte of the colour
        // value.
        strike.textColour = 0xFF000000;
        tCmpStylRec heading = TextStyle(0x1, 18);
        heading.alignment = 1;
        heading.paraSpacing = 6;
        heading.leftIndent = 12;
        // Negative on purpose for coverage: the listing must show -6, which fails if the field is
        // read as unsigned.
        heading.firstIndent = -6;
        heading.backColour = 0xEEEEEE00;
        heading.attributes = 0x2 | 0x400;
        const int16_t tabs[] = {36, 72, 144, 300};
        // One tRun is reused for the first four runs, so a field that is not assigned again keeps
        // its value from the run before.
        tRun r;
        r.text = "Plain ";
        r.style = &plain;
        Append(x, r);
        // 0xE9 is an accented e in code page 1252. The hex escapes end where they should because
        // neither t nor a space is a hex digit.
        r.text = "bold \xe9t\xe9 ";
        r.style = &bold;
        r.fontName = "Arial";
        Append(x, r);
        r.text = "struck in red ";
        r.style = &strike;
        r.fontName = "Courier New";
        // Differs from the document's own charset of 1252, so the font's charset has to be stored
        // separately.
        r.fontCharset = 1251;
        Append(x, r);
        r.text = "Heading\r";
        r.style = &heading;
        r.styleName = "Heading 1";
        r.tabs = tabs;
        // Matches the four entries of the local tabs array, replacing the default of one.
        r.tabCount = 4;
        r.fontName = "Arial";
        // Set back by hand, since r still holds 1251 from the struck run.
        r.fontCharset = 1252;
        Append(x, r);
        // Clears the font, style name and tabs left by the heading, so this run has the same style
        // input as the very first one.
        r = tRun{};
        r.text = "again plain";
        r.style = &plain;
        Append(x, r);
        // Leaves the style pointer null, which covers a run made of text alone.
        r = tRun{};
        r.text = " and no style";
        Append(x, r);
        out.push_back({"styles", Write(x)});
    }
    {
        CDocExchange x;
        x.SetContentCharset(kLatin1);
        const tCmpStylRec plain = TextStyle();
        tCmpStylRec marker;
        marker.classID = 210;
        tCmpStylRec rule;
        rule.classID = 211;
        rule.ruleHeight = 2;
        rule.ruleWidth = 500;
        rule.lineSpacing = 100;
        // Copied after rule is filled in, so the two styles differ in visible alone.
        tCmpStylRec hidden = rule;
        hidden.visible = 0;
        tCmpStylRec pageBreak;
        pageBreak.classID = 212;
        const tCmpObjRec link = Object(50, 15);
        const tCmpObjRec label = Object(51);
        const tCmpObjRec ruleObj = Object(52);
        const tCmpObjRec breakObj = Object(214);
        const tCmpObjRec renum = Object(217);
        const std::vector<uint8_t> linkData = LinkData(3);
        const std::string labelName = "chapter-2";
        // Holds the nine characters of the name with no closing zero; the length comes from the
        // vector.
        const std::vector<uint8_t> labelData(labelName.begin(), labelName.end());
        // A negative number, so the encoding has to keep the sign.
        const std::vector<uint8_t> renumData = EncodeCmpRenumData(-7);
        tRun r;
        r.text = "See ";
        r.style = &plain;
        Append(x, r);
        r = tRun{};
        r.text = "[Link]";
        r.style = &marker;
        r.object = &link;
        r.data = &linkData;
        r.linkDest = "http://example.invalid/a?b=c";
        r.linkTarget = "_blank";
        r.linkTitle = "the page";
        Append(x, r);
        r = tRun{};
        r.text = "[Label]";
        r.style = &marker;
        r.object = &label;
        r.data = &labelData;
        r.comment = "a bookmark";
        Append(x, r);
        r = tRun{};
        r.text = "-";
        r.style = &rule;
        r.object = &ruleObj;
        Append(x, r);
        // Text and object stay as they were, so this run differs from the one before only by its
        // hidden style.
        r.style = &hidden;
        Append(x, r);
        r = tRun{};
        r.text = "\f";
        r.style = &pageBreak;
        r.object = &breakObj;
        Append(x, r);
        r = tRun{};
        r.text = "1.";
        r.style = &plain;
        // Here an object goes with an ordinary text style, unlike the link, label, rule and page
        // break above, which use styles with a class of their own.
        r.object = &renum;
        r.data = &renumData;
        Append(x, r);
        out.push_back({"objects", Write(x)});
    }
    {
        CDocExchange x;
        x.SetContentCharset(kLatin1);
        const tCmpStylRec plain = TextStyle();
        tCmpStylRec picture;
        picture.classID = 209;
        picture.pictAlign = 2;
        picture.SetPictSpace(8);
        tCmpObjRec png = Object(49, 24);
        png.height = 32;
        png.width = 48;
        // A fixed number, not computed from the picture bytes. The listing shows it as 0000beef.
        png.crc = 0xBEEF;
        png.attachIndex = 2;
        tCmpObjRec gif = Object(49, 23);
        gif.crc = 0x1234;
        // 300 bytes is more than a one-byte length could hold.
        const std::vector<uint8_t> pngData = FakePicture(300, 1);
        const std::vector<uint8_t> gifData = FakePicture(40, 9);
        tRun r;
        r.text = "A picture: ";
        r.style = &plain;
        Append(x, r);
        r = tRun{};
        r.text = "*";
        r.style = &picture;
        r.object = &png;
        r.data = &pngData;
        r.attachName = "image.png";
        r.comment = "a logo";
        Append(x, r);
        Append(x, r);  // the same picture again shares its record
        r.object = &gif;
        r.data = &gifData;
        // Name and comment are cleared because r still carries those of the first picture.
        r.attachName = nullptr;
        r.comment = nullptr;
        Append(x, r);
        out.push_back({"pictures", Write(x)});
    }
    // One column, a few, and more than a single byte can count. The count also goes into the name,
    // giving table1, table3 and table300.
    for (int columns : {1, 3, 300}) {
        CDocExchange x;
        x.SetContentCharset(kLatin1);
        const tCmpStylRec plain = TextStyle();
        tCmpStylRec table;
        table.classID = 218;
        // Defaults come first, then one value is changed; the other way round, the defaults could
        // overwrite the 7.
        table.SetTableDefaults();
        table.SetTableValue(3, 7);
        const tCmpObjRec tableObj = Object(53);
        const tCmpObjRec cellObj = Object(54);
        const std::vector<uint8_t> tableData = EncodeCmpTableData(Table(columns));
        const std::vector<uint8_t> cellData = EncodeCmpCellData({0x3, 2, 1});
        tRun r;
        r.text = "\x01";
        r.style = &table;
        r.object = &tableObj;
        r.data = &tableData;
        Append(x, r);
        // The table style stays in r, so the table and cell runs share it and differ in text,
        // object and data.
        r.text = "\x02";
        r.object = &cellObj;
        r.data = &cellData;
        Append(x, r);
        r = tRun{};
        r.text = "cell text";
        r.style = &plain;
        Append(x, r);
        out.push_back({"table" + std::to_string(columns), Write(x)});
    }
    {
        CDocExchange x;
        x.SetContentCharset(kLatin1);
        const tCmpStylRec plain = TextStyle();
        tRun r;
        r.text = "With properties";
        r.style = &plain;
        Append(x, r);
        tCmpDocPropRec props;
        props.viewMode = 1;
        props.pageParam1 = 3;
        props.backFlags = 0x1 | 0x20;
        props.backColour = 0x10203000;
        x.SetDocProps(props);
        // The two numbers differ, so a reader that swapped object and index would show it in the
        // listing.
        x.SetSourceInfo("zov://server/#12/Mailbox", 12, 3, 0);
        out.push_back({"docprops", Write(x)});
    }
    {
        CDocExchange x;
        x.SetContentCharset(kLatin1);
        tCmpStylRec numbered = TextStyle();
        tCmpRevRec rev;
        // Above 2147483647, the largest signed 32-bit value, yet within the unsigned range, so the
        // date needs all 32 bits.
        rev.date = 3000000000u;
        tCmpNumSpecInfo spec;
        // Only the first entry of each array is set; the others keep their defaults.
        spec.format[0] = 2;
        spec.chars[0] = '.';
        tRun r;
        r.text = "revised and numbered\r";
        r.style = &numbered;
        r.revision = &rev;
        r.revAuthor = "A. Writer";
        r.numSpec = &spec;
        Append(x, r);
        out.push_back({"revisions", Write(x)});
    }
    return out;
}

// Copies the text into a handle, gives that to a new exchange as dtText and exports the result. If
// the handle cannot be made, it returns false with the caller's stream untouched; after that point
// the old content is gone.
bool PlainTextToNative(const std::vector<uint8_t>& text, std::vector<uint8_t>* stream) {
    CDocExchange x;
    TQHandle h = 0;
    if (TQPtrToHandle(text.data(), &h, uint32_t(text.size())) != 0) return false;
    x.SetData(&h, dtText, kLatin1);
    stream->clear();
    return x.ExportTQContent(stream, kLatin1, true) == 1;
}

// ---- The listing ----

namespace {

// Writes two lower-case digits per byte, the high half first: 0xE9 becomes e9. No bytes give two
// quote marks, which keeps an empty value apart from the "-" that callers print for a missing one.
std::string Hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s.empty() ? std::string("''") : s;
}

// The attribute lets the compiler check the arguments against the format, which a variadic
// function cannot do by itself.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
    // Longer output is cut at 511 characters. Names, data and other text of open length are
    // therefore joined on by the callers and not passed through here.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A bin string as hex up to its first zero, "-" when the index names no record.
std::string Str(const CDocExchange& x, int32_t index) {
    size_t n = 0;
    const uint8_t* p = x.GetBinRecPtr(index, &n);
    if (!p) return "-";
    const void* zero = std::memchr(p, 0, n);
    // Without a zero byte the whole record is taken, so the read stays within n. Bytes 41 00 42
    // print as 41.
    return Hex(p, zero ? size_t(static_cast<const uint8_t*>(zero) - p) : n);
}

// Prints the whole record, zeros included, because object data is binary and Str would cut it
// short.
std::string Bin(const CDocExchange& x, int32_t index) {
    size_t n = 0;
    const uint8_t* p = x.GetBinRecPtr(index, &n);
    return p ? Hex(p, n) : "-";
}

// Decodes the record and joins the stops with commas, as in 36,72,144,300. A record with no stops
// prints two quote marks, a missing one "-".
std::string Tabs(const CDocExchange& x, int32_t index) {
    size_t n = 0;
    const uint8_t* p = x.GetBinRecPtr(index, &n);
    if (!p) return "-";
    std::string s;
    for (int16_t t : DecodeCmpTabList(p, n)) s += (s.empty() ? "" : ",") + std::to_string(t);
    return s.empty() ? "''" : s;
}

}  // namespace

// Imports the stream, then walks the tables by the counts in the header: fonts, styles, objects,
// document properties, source and finally runs. Record indexes are followed, so the listing shows
// the strings and data themselves.
bool ListNativeStream(const std::vector<uint8_t>& stream, std::string* out) {
    std::string& s = *out;
    s.clear();
    CDocExchange x;
    if (!x.ImportTQContent(stream.data(), stream.size(), kLatin1)) {
        s = "refused\n";
        return false;
    }
    tCmpHeader h;
    x.GetHeader(&h);
    // The wording, order and spacing of these lines must match the Python decoder's output, so a
    // change here needs the same change there.
    s += Fmt("header objects=%d fonts=%d revisions=%d numspecs=%d runs=%d styles=%d bins=%d binlength=%d text=%d "
             "source=%d docprops=%d\n",
             h.objectCount, h.fontCount, h.revisionCount, h.numSpecCount, h.runCount, h.styleCount, h.binCount,
             h.binLength, h.textLength, h.sourceInfoIndex, h.docPropsIndex);
    const tCmpOverlayHeader& oh = x.GetOverlayHeader();
    s += Fmt("overlay styles=%d objects=%d\n", oh.styleCount, oh.objectCount);
    for (int32_t i = 0; i < h.fontCount; ++i) {
        tCmpFontRec f;
        x.GetFont(i, &f);
        s += Fmt("font %d charset=%d rtl=%d joined=%d name=", i, f.charset, f.rightToLeft, f.joined) +
             Str(x, f.nameIndex) + "\n";
    }
    for (int32_t i = 0; i < h.styleCount; ++i) {
        tCmpStylRec r;
        x.GetStyle(i, &r);
        s += Fmt("style %d class=%d attrs=%08x name=", i, r.classID, r.attributes) + Str(x, r.nameIndex) +
             Fmt(" numspec=%d rev=%d align=%d margins=%d,%d colour=%08x back=%08x para=%d indents=%d,%d,%d tabs=",
                 r.numSpecIndex, r.revIndex, r.alignment, r.leftMargin, r.rightMargin, r.textColour, r.backColour,
                 r.paraSpacing, r.leftIndent, r.rightIndent, r.firstIndent) +
             Tabs(x, r.tabListIndex) +
             Fmt(" extra=%04x,%08x,%d,%d,%d,%d,%d,%d\n", r.face, uint32_t(r.fontIndex), r.size, r.ruleHeight,
                 r.ruleWidth, r.pictAlign, r.lineSpacing, r.visible);
    }
    for (int32_t i = 0; i < h.objectCount; ++i) {
        tCmpObjRec o;
        x.GetObject(i, &o);
        s += Fmt("object %d class=%d type=%d height=%d width=%d attach=%d crc=%08x attachname=", i, o.classID,
                 o.dataType, o.height, o.width, o.attachIndex, o.crc) +
             Str(x, o.attachNameIndex) + " comment=" + Str(x, o.commentIndex) + " data=" + Bin(x, o.dataIndex);
        size_t n = 0;
        const uint8_t* p = x.GetBinRecPtr(o.dataIndex, &n);
        // DecodeCmpLink gets no length, so the size is checked first. A shorter record still
        // appears as hex after data=.
        if (o.classID == 50 && p && n >= kCmpLinkRecSize) {
            const tCmpLinkRec l = DecodeCmpLink(p);
            s += " link dest=" + Str(x, l.destIndex) + " target=" + Str(x, l.targetIndex) +
                 " title=" + Str(x, l.titleIndex) + Fmt(" flags=%d", l.flags);
        }
        tCmpTableData t;
        // The decoder is given the length and can refuse; the line then ends after the hex data.
        if (o.classID == 53 && p && DecodeCmpTableData(p, n, &t)) {
            s += Fmt(" table rows=%d width=%d/%d columns=%zu", t.rows, t.width.pixels, t.width.percent,
                     t.columns.size());
            // Columns are formatted one at a time, because 300 of them would not fit in Fmt's
            // buffer. A width of 10 pixels and 0 percent prints as 10/0.
            for (const tCmpTblWidthRec& c : t.columns) s += Fmt(" %d/%d", c.pixels, c.percent);
        }
        s += "\n";
    }
    tCmpDocPropRec props;
    if (x.GetDocProps(&props))
        s += Fmt("docprops view=%d page=%d,%d flags=%d back=%08x picture=%d margins=%d,%d,%d,%d\n", props.viewMode,
                 props.pageParam1, props.pageParam2, props.backFlags, props.backColour, props.backPictIndex,
                 props.margins[0], props.margins[1], props.margins[2], props.margins[3]);
    std::string url;
    int16_t objectID = 0, index = 0;
    if (x.GetSourceInfo(&url, &objectID, &index, nullptr))
        s += "source url=" + Hex(reinterpret_cast<const uint8_t*>(url.data()), url.size()) +
             Fmt(" object=%d index=%d\n", objectID, index);
    for (int32_t i = 0; i < h.runCount; ++i) {
        // The raw record supplies the stored length and the style and object indexes, while
        // GetStyleRun below supplies the start and the text.
        tCmpRunRec run;
        x.GetRun(i, &run);
        CRunContainer c;
        int32_t start = 0;
        // An unreadable run gets a line of its own and the walk goes on, so one bad run does not
        // hide the later ones or change the result.
        if (!x.GetStyleRun(i, &c, &start, kLatin1)) {
            s += Fmt("run %d unreadable\n", i);
            continue;
        }
        int32_t n = 0;
        const char* t = c.GetTextRef(&n);
        s += Fmt("run %d start=%d length=%d style=%d object=%d text=", i, start, run.length, run.styleIndex,
                 run.objectIndex) +
             (t ? Hex(reinterpret_cast<const uint8_t*>(t), size_t(n)) : std::string("-")) + "\n";
    }
    return true;
}

// ---- qvharness doc ... ----

namespace {

// Reads in binary mode, so line endings arrive unchanged. The vector's former content is replaced,
// but only once the file has opened.
bool ReadFixtureBytes(const char* path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Replaces a file that already exists. The folder must be there, since a file stream does not
// create one.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Returns 2 so that callers can return it directly as the exit status: 2 for a wrong command line,
// 1 for a failed job, 0 for success.
int DocUsage() {
    std::fprintf(stderr,
                 "usage: qvharness doc convert TEXT-FILE OUT-FILE   plain text (1252) to a native stream\n"
                 "       qvharness doc dump FILE                   hex of the stream, then its listing\n"
                 "       qvharness doc list FILE                   the listing only\n"
                 "       qvharness doc corpus FOLDER               writes the fixture documents\n");
    return 2;
}

}  // namespace

// The verb is argv[2] and its operands follow. Argument counts are compared exactly, so a missing
// or extra operand leads to the usage text.
int DocToolMain(int argc, char** argv) {
    if (argc < 3) return DocUsage();
    const std::string verb = argv[2];
    std::vector<uint8_t> bytes;
    if (verb == "convert" && argc == 5) {
        std::vector<uint8_t> stream;
        // The steps run from left to right and stop at the first failure, so the output file is
        // not opened unless the conversion worked.
        if (!ReadFixtureBytes(argv[3], &bytes) || !PlainTextToNative(bytes, &stream) || !WriteFile(argv[4], stream)) {
            std::fprintf(stderr, "qvharness: cannot convert %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if ((verb == "dump" || verb == "list") && argc == 4) {
        if (!ReadFixtureBytes(argv[3], &bytes)) {
            std::fprintf(stderr, "qvharness: cannot read %s\n", argv[3]);
            return 1;
        }
        if (verb == "dump") {
            // Sixteen bytes to a row, with the last row cut to what is left: 40 bytes give rows of
            // 16, 16 and 8. This comes before the import, so a refused stream is still dumped.
            for (size_t i = 0; i < bytes.size(); i += 16)
                std::printf("%08zx  %s\n", i, Hex(bytes.data() + i, std::min<size_t>(16, bytes.size() - i)).c_str());
        }
        std::string listing;
        const bool ok = ListNativeStream(bytes, &listing);
        // Printed on failure too, since the listing then holds the refusal.
        std::fputs(listing.c_str(), stdout);
        return ok ? 0 : 1;
    }
    if (verb == "corpus" && argc == 4) {
        // Stops at the first file that cannot be written; those already written stay in the
        // folder.
        for (const tDocFixture& f : MakeDocFixtures()) {
            if (!WriteFile(std::string(argv[3]) + "/" + f.name + ".qvst", f.stream)) {
                std::fprintf(stderr, "qvharness: cannot write into %s\n", argv[3]);
                return 1;
            }
        }
        return 0;
    }
    return DocUsage();
}

}  // namespace qvharness
