/*
 * Turns a document exchange's content into one RTF string: a font table, a colour table, then the
 * runs with their style words, objects and text. WriteRtf sets up the state the stages share, and
 * EmitRtf runs them in order, because the style words refer to colour positions that the table
 * stage has fixed. For a run, EmitRtfRuns first writes how its style differs from the previous
 * one, then its object or, when no object was written, its text. A link object leaves its field
 * open over the runs that follow, until a style without the hyperlink attribute, another link or
 * the end of the runs closes it.
 */
#include "document/rtfwriter.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "document/bodyobjects.h"
#include "document/docexchange.h"
#include "document/docimage.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "framework/graphics/graphicsconv.h"

namespace {

// A colour holds red in its top byte, then green, then blue; the low byte takes no part in
// comparisons and is stored as zero.
constexpr uint32_t kRGBMask = 0xFFFFFF00;
constexpr uint32_t kPureBlue = 0x0000FF00;

// The format takes one number and must stay short: snprintf returns the full length even when it
// cuts the text off, and that length is what gets copied. The longest use here, \wbmwidthbytes
// with an 11-character number and a space, takes 26 of the 48 bytes.
void Append(std::string* out, const char* format, int32_t value) {
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, format, int(value));
    if (n > 0) out->append(buffer, size_t(n));
}

const char kHex[] = "0123456789abcdef";

void HexEscape(std::string* out, uint8_t byte) {
    out->push_back('\\');
    out->push_back('\'');
    out->push_back(kHex[byte >> 4]);
    out->push_back(kHex[byte & 15]);
}

// "No tab list" and the single default interval say the same.
bool SameTabs(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    auto plain = [](const std::vector<int16_t>& t) { return t.empty() || (t.size() == 1 && t[0] == kCmpDefaultTabInterval); };
    if (plain(a) && plain(b)) return true;
    return a == b;
}

uint32_t Read32LE(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16LE(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// Used for names and destinations. Unlike EmitRtfText it has no words for tabs or line ends, so
// these become hex escapes too: '{' gives \'7b and a tab gives \'09.
void CRtfWriter::EscapeChar(std::string* out, uint8_t byte) {
    if (byte >= 32 && byte <= 126 && byte != '\\' && byte != '{' && byte != '}')
        out->push_back(char(byte));
    else
        HexEscape(out, byte);
}

// Grows the string once and fills the new part in place, two digits a byte, since a picture can be
// large.
void CRtfWriter::EmitRtfHex(std::string* out, const uint8_t* bytes, size_t length) {
    size_t at = out->size();
    out->resize(at + length * 2);
    char* p = out->data() + at;
    for (size_t i = 0; i < length; ++i) {
        *p++ = kHex[bytes[i] >> 4];
        *p++ = kHex[bytes[i] & 15];
    }
}

// Works through the text in the system charset. Pairing of double-byte characters starts afresh
// with every call, so the halves of a character split between two calls are not matched up.
void CRtfWriter::EmitRtfText(std::string* out, const uint8_t* bytes, size_t length) {
    uint16_t charset = GetSystemCharset();
    bool multiByte = IsMultiByte(charset);
    bool trail = false;  // the byte is the second of a double-byte character
    out->reserve(out->size() + length + length / 8);
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        bool isTrail = trail;
        // A second byte cannot itself start a pair, and a lead byte at the very end has no
        // partner, so nothing is read beyond length.
        trail = multiByte && !isTrail && i + 1 < length && IsDoubleByteChar(bytes + i, charset);
        // The space after a control word is its delimiter, which an RTF reader swallows. Without
        // it, a letter following a tab would be read as part of the word \tab.
        switch (c) {
        case '\t': out->append("\\tab "); continue;
        case '\n':
        case '\r': out->append("\\par "); continue;
        case 0x91: out->append("\\lquote "); continue;
        case 0x92: out->append("\\rquote "); continue;
        case 0x93: out->append("\\ldblquote "); continue;
        case 0x94: out->append("\\rdblquote "); continue;
        case 0x95: out->append("\\bullet "); continue;
        case 0x96: out->append("\\endash "); continue;
        case 0x97: out->append("\\emdash "); continue;
        default: break;
        }
        if (c == '\\' || c == '{' || c == '}') {
            // As the second half of a character, a backslash or brace goes out in hex like other
            // bytes outside ASCII, so 0x5C gives \'5c; on its own it takes the shorter backslash
            // form.
            if (isTrail) {
                HexEscape(out, c);
            } else {
                out->push_back('\\');
                out->push_back(char(c));
            }
        } else if (c >= 32 && c <= 126) {
            out->push_back(char(c));
        } else {
            HexEscape(out, c);
        }
    }
}

// What was built before an error is still handed to output, so a nonzero result can come with a
// partial document. An error from WriteRtf takes precedence over the -108 of a failed copy.
int CRtfWriter::WriteRtfBuffer(TQHandle output, uint16_t charset, CDocExchange* content) {
    if (!output || !content) return -1;
    std::string rtf;
    int error = WriteRtf(&rtf, content);
    if (!rtf.empty() && TQPtrAndHandle(rtf.data(), output, uint32_t(rtf.size())) != 0 && error == 0) error = -108;
    return error;
}

// Appends to output without clearing it. The two pointers are borrowed and set only during the
// call; the rest of the run state is reset in EmitRtfRuns.
int CRtfWriter::WriteRtf(std::string* output, CDocExchange* content) {
    if (!output || !content) return -1;
    out = output;
    exchange = content;
    colourCount = 0;
    linkColourIndex = -1;
    linkOpen = false;
    int error = EmitRtf();
    out = nullptr;
    exchange = nullptr;
    return error;
}

int CRtfWriter::EmitRtf() {
    // The default font is number 1, the number that both the first font and the Arial fallback
    // receive in the font table.
    out->append("{\\rtf1\\ansi\\deff1");
    if (int e = EmitRtfFontTable()) return e;
    if (int e = EmitRtfColourTable()) return e;
    if (int e = EmitRtfRuns()) return e;
    out->push_back('}');
    return 0;
}

int CRtfWriter::EmitRtfFontTable() {
    tCmpHeader header;
    exchange->GetHeader(&header);
    out->append("{\\fonttbl");
    uint16_t system = GetSystemCharset();
    int32_t winCharset = TQCharsetToWinCharset(system);
    int32_t codePage = TQCharsetToCodepage(system);
    auto entry = [&](int32_t number, const std::string& name) {
        Append(out, "{\\f%d\\fnil ", number);
        if (winCharset != 1) Append(out, "\\fcharset%d ", winCharset);
        if (codePage != 0) Append(out, "\\cpg%d ", codePage);
        // At most 255 bytes of RTF, never ending inside an escape.
        std::string escaped;
        for (unsigned char c : name) {
            // A byte written in hex takes four characters, so 63 of them fit (252); the 64th would
            // make 256 and is taken back whole.
            size_t before = escaped.size();
            EscapeChar(&escaped, c);
            if (escaped.size() > 255) {
                escaped.resize(before);
                break;
            }
        }
        out->append(escaped);
        out->append(";}");
    };
    for (int32_t i = 0; i < header.fontCount; ++i) {
        tCmpFontRec font;
        // A font that cannot be read leaves a gap in the numbers. Index i must stay \f(i + 1),
        // because EmitRtfStyle computes the number from the index alone.
        if (!exchange->GetFont(i, &font)) continue;
        std::string name;
        if (font.nameIndex >= 0) exchange->StringPtrFromBin(font.nameIndex, &name);
        entry(i + 1, name);
    }
    // Without fonts the text is in Arial, written as any font is, so that the
    // font it reads back as writes the same entry again.
    if (header.fontCount <= 0) entry(1, "Arial");
    out->push_back('}');
    return 0;
}

// Returns a position in colours, not an RTF colour number, which is one higher.
int32_t CRtfWriter::GetColourIndex(uint32_t colour) const {
    for (int32_t i = 0; i < colourCount; ++i)
        if (colours[i] == (colour & kRGBMask)) return i;
    return -1;
}

// The result is -1 both for a colour already present and for a full table, so it cannot be used to
// look a colour up; GetColourIndex does that.
int32_t CRtfWriter::AddColour(uint32_t colour) {
    int32_t at = GetColourIndex(colour);
    if (at >= 0) return -1;
    if (colourCount >= 256) return -1;
    colours[colourCount] = colour & kRGBMask;
    return colourCount++;
}

int CRtfWriter::EmitRtfColourTable() {
    tCmpHeader header;
    exchange->GetHeader(&header);
    // Black always takes position 0, the entry that EmitRtfStyle falls back to for a colour that
    // found no room in the table.
    colours[0] = 0;
    colourCount = 1;
    // Content without styles ends the whole export here, after the font table has already been
    // written.
    if (header.styleCount <= 0) return -1;
    for (int32_t i = 0; i < header.styleCount && colourCount < 256; ++i) {
        tCmpStylRec style;
        if (!exchange->GetStyle(i, &style)) continue;
        AddColour(style.textColour);
        if (colourCount >= 256) break;
        AddColour(style.backColour);
    }
    // Hyperlink text is pure blue: an entry already in the table serves, so that
    // blue text read back from a field does not add a second blue.
    linkColourIndex = GetColourIndex(kPureBlue);
    // The lone semicolon is RTF colour 0, the automatic colour. It shifts the others by one, so
    // colours[0] is \cf1.
    out->append("{\\colortbl;");
    auto entry = [&](uint32_t c) {
        Append(out, "\\red%d", int32_t((c >> 24) & 0xFF));
        Append(out, "\\green%d", int32_t((c >> 16) & 0xFF));
        Append(out, "\\blue%d;", int32_t((c >> 8) & 0xFF));
    };
    for (int32_t i = 0; i < colourCount; ++i) entry(colours[i]);
    // This entry bypasses the limit in AddColour: when the table already holds 256 colours, blue
    // goes to position 256, so colours needs room for 257.
    if (linkColourIndex < 0) {
        // Pure blue for hyperlink text, as the last entry.
        colours[colourCount] = kPureBlue;
        linkColourIndex = colourCount++;
        entry(kPureBlue);
    }
    out->push_back('}');
    return 0;
}

int CRtfWriter::EmitRtfRuns() {
    tCmpHeader header;
    exchange->GetHeader(&header);
    if (header.runCount <= 0) return 0;
    // Resets the character formatting; the header text that may follow is written before any run's
    // style.
    out->append("\\plain ");
    TQHandle headerText = 0;
    if (exchange->GetHeaderText(&headerText) && headerText) {
        std::string start = DocEditorString(23);
        std::string end = DocEditorString(24);
        EmitRtfText(out, reinterpret_cast<const uint8_t*>(start.data()), start.size());
        uint32_t size = TQGetHandleSize(headerText);
        const uint8_t* bytes = static_cast<const uint8_t*>(TQLock(headerText, nullptr));
        EmitRtfText(out, bytes, size);
        TQUnLock(headerText, 0);
        EmitRtfText(out, reinterpret_cast<const uint8_t*>(end.data()), end.size());
    }
    // The handle belongs to this method once it is set, even when GetHeaderText reported no text.
    if (headerText) TQDispose(&headerText);

    int32_t textLength = 0;
    const uint8_t* text = exchange->GetTextPtr(&textLength);
    // Without text the runs still supply their styles and objects.
    if (!text) textLength = 0;
    // The first run is compared with a default style record, so only what differs from it is
    // written, apart from the font, which fontWritten forces out.
    previous = tCmpStylRec();
    previous.classID = 0;
    previousTabs.clear();
    fontWritten = false;
    int32_t offset = 0;
    for (int32_t n = 0; n < header.runCount; ++n) {
        tCmpRunRec run;
        if (!exchange->GetRun(n, &run)) break;
        tCmpStylRec style;
        // A run without a usable style writes no style words and so continues in the formatting of
        // the run before it.
        bool hasStyle = run.styleIndex >= 0 && exchange->GetStyle(run.styleIndex, &style);
        if (hasStyle) EmitRtfStyle(style, false);
        bool written = false;
        if (run.objectIndex >= 0) {
            tCmpObjRec object;
            if (exchange->GetObject(run.objectIndex, &object))
                written = EmitRtfObject(object, hasStyle ? &style : nullptr);
        }
        int32_t length = run.length > 0 ? run.length : 0;
        if (offset > textLength) offset = textLength;
        // Run lengths are not trusted to add up to the text. With 10 bytes of text and offset 8, a
        // run of 5 is cut to 2 and offset ends at 10; later runs then write no text.
        if (length > textLength - offset) length = textLength - offset;
        if (!written) EmitRtfText(out, text + offset, size_t(length));
        // The offset also moves past the text of a run whose object was written, since that text
        // only stands in for the object.
        offset += length;
    }
    CloseLink();
    return 0;
}

// Ends the \fldrslt and \field groups that EmitRtfLink left open. It does nothing without an open
// field, so it can be called before any link and after the last run.
void CRtfWriter::CloseLink() {
    if (!linkOpen) return;
    out->append("}}");
    linkOpen = false;
}

// Writes only the words whose value differs from the previous style, or all of them when full is
// set. The comparison is against old, a copy of previous, so that the defaults restored by \pard
// can be put into it without losing the original.
void CRtfWriter::EmitRtfStyle(const tCmpStylRec& style, bool full) {
    std::string words;
    bool inLink = false;
    // 1. Hyperlink text: entering it takes the link colour and underline; leaving
    // it closes the field, after which everything is written again.
    if (linkOpen) {
        if (style.attributes & kAttrHyperlinkText) {
            inLink = true;
        } else {
            // When the groups close, an RTF reader returns to the formatting in force before the
            // field. The previous style was written inside it and no longer describes that state,
            // hence the full write.
            out->append("}}");
            linkOpen = false;
            full = true;
        }
    }
    // The previous style's stops were decoded for it; a style naming the same
    // bin record has the same ones.
    std::vector<int16_t> newTabs;
    if (style.tabListIndex == previous.tabListIndex) {
        newTabs = previousTabs;
    } else if (style.tabListIndex >= 0) {
        size_t length = 0;
        const uint8_t* bytes = exchange->GetBinRecPtr(style.tabListIndex, &length);
        if (bytes) newTabs = DecodeCmpTabList(bytes, length);
    }
    const std::vector<int16_t>& oldTabs = previousTabs;
    tCmpStylRec old = previous;
    // 2. Paragraph defaults and tab stops, when everything is written or the tab
    // stops changed; what follows is then compared with the defaults.
    if (full || !SameTabs(newTabs, oldTabs)) {
        words += "\\pard";
        // Runs from the last stop down to index 1. Element 0 is the default interval and gets no
        // \tx word. RTF measures in twips, 20 to a point, so a stop at 36 becomes \tx720.
        for (size_t i = newTabs.size(); i-- > 1;) Append(&words, "\\tx%d", int32_t(newTabs[i]) * 20);
        old.lineSpacing = 100;
        old.alignment = 0;
        old.paraSpacing = 0;
        old.leftIndent = 0;
        old.rightIndent = 0;
        old.firstIndent = 0;
    }
    // 3. Font, by its RTF number (no font is \f1, like the first); the first
    // style always names it.
    int32_t font = style.fontIndex < 0 ? 1 : style.fontIndex + 1;
    int32_t oldFont = old.fontIndex < 0 ? 1 : old.fontIndex + 1;
    if (full || !fontWritten || font != oldFont) Append(&words, "\\f%d", font);
    fontWritten = true;
    // 4. Face, quoted text, superscript and subscript.
    uint16_t faceDiff = uint16_t(style.face ^ old.face);
    // Link text enters this block even when no face bit changed, because its underline has to be
    // written regardless.
    if (full || faceDiff || inLink) {
        auto bit = [&](uint16_t mask, const char* word) {
            // Switches only the bits that changed: from bold to bold italic gives \i, and from
            // bold italic to italic gives \b0.
            if (full || (faceDiff & mask)) {
                words += word;
                if (!(style.face & mask)) words += "0";
            }
        };
        bit(kFaceBold, "\\b");
        bit(kFaceItalic, "\\i");
        // The forced underline and the link colour below are not recorded in previous, which keeps
        // the style's own values. That does no harm because the first style after the link is
        // written in full.
        if (inLink)
            words += "\\ul";
        else
            bit(kFaceUnderline, "\\ul");
        bit(kFaceStrike, "\\strike");
    }
    if (full || ((style.attributes ^ old.attributes) & kAttrQuoted)) {
        words += "\\qvqt";
        if (!(style.attributes & kAttrQuoted)) words += "0";
    }
    if (full || (faceDiff & (kFaceSuperscript | kFaceSubscript))) {
        // A raised or lowered run ends with its own word switched off as well:
        // readers that do not know \nosupersub still end it.
        bool wasSuper = old.face & kFaceSuperscript;
        bool wasSub = old.face & kFaceSubscript;
        // Subscript wins when both bits are set. Going from superscript to subscript gives
        // \super0\sub, and from superscript to normal gives \super0\nosupersub.
        if (style.face & kFaceSubscript) {
            if (wasSuper) words += "\\super0";
            words += "\\sub";
        } else if (style.face & kFaceSuperscript) {
            if (wasSub) words += "\\sub0";
            words += "\\super";
        } else {
            if (wasSuper) words += "\\super0";
            if (wasSub) words += "\\sub0";
            words += "\\nosupersub";
        }
    }
    // 5. Size.
    if (full || style.size != old.size) Append(&words, "\\fs%d", int32_t(style.size) * 2);
    // 6. Text colour.
    if (inLink) {
        Append(&words, "\\cf%d", linkColourIndex + 1);
    } else if (full || style.textColour != old.textColour) {
        int32_t at = GetColourIndex(style.textColour);
        // The added 1 skips the automatic colour. A colour missing from the table becomes \cf1,
        // black.
        Append(&words, "\\cf%d", (at < 0 ? 0 : at) + 1);
    }
    // 7. Background.
    if (full || style.backColour != old.backColour) {
        int32_t at = GetColourIndex(style.backColour);
        Append(&words, "\\cb%d", (at < 0 ? 0 : at) + 1);
    }
    // 8. Indents.
    if (full || style.firstIndent != old.firstIndent) Append(&words, "\\fi%d", int32_t(style.firstIndent) * 20);
    if (full || style.rightIndent != old.rightIndent) Append(&words, "\\ri%d", int32_t(style.rightIndent) * 20);
    if (full || style.leftIndent != old.leftIndent) Append(&words, "\\li%d", int32_t(style.leftIndent) * 20);
    // 9. Alignment.
    if (full || style.alignment != old.alignment) {
        // Alignment values other than -1, 1 and 2 are written as left.
        words += style.alignment == -1 ? "\\qr" : style.alignment == 2 ? "\\qj" : style.alignment == 1 ? "\\qc" : "\\ql";
    }
    // 10. Paragraph spacing.
    if (full || style.paraSpacing != old.paraSpacing) Append(&words, "\\sb%d", int32_t(style.paraSpacing) * 10);
    // 11. Line spacing.
    if (full || style.lineSpacing != old.lineSpacing) {
        if (style.classID == kClassTextStyle && style.lineSpacing != 100) {
            // Line spacing is a percentage and RTF counts 240 for a single line, so 150 becomes
            // \sl360; \slmult1 makes the reader take it as a multiple of single spacing and not as
            // a fixed height.
            Append(&words, "\\sl%d", TQMulDiv(style.lineSpacing, 240, 100));
            words += "\\slmult1";
        } else {
            words += "\\sl0";
        }
    }
    // The closing space delimits the last word; without it, text starting with a digit would
    // change that word's number. An unchanged style adds nothing at all.
    if (!words.empty()) {
        out->append(words);
        out->push_back(' ');
    }
    previous = style;
    // oldTabs refers to previousTabs, so this swap has to come after the last comparison of the
    // stops.
    previousTabs.swap(newTabs);
}

// False tells EmitRtfRuns to write the run's own text instead of the object.
bool CRtfWriter::EmitRtfObject(const tCmpObjRec& object, const tCmpStylRec* style) {
    switch (object.classID) {
    case kClassBodyPicture: return EmitRtfPicture(object, style);
    case kClassBodyLink: return EmitRtfLink(object);
    case kClassBodyLabel: return EmitRtfMarker(object);
    default: return false;
    }
}

namespace {

// The picture as a Windows device-independent bitmap without its file header: a
// bitmap as it is, any other picture read by the reader of its format (for data
// of no known type, the format its attachment name's suffix names) and written
// by the bitmap writer. False when there is no data or it cannot be converted.
bool PictureAsDIB(const CDocExchange* exchange, const tCmpObjRec& object, std::vector<uint8_t>* dib) {
    size_t length = 0;
    const uint8_t* data = exchange->GetBinRecPtr(object.dataIndex, &length);
    // Handle sizes are 32-bit, so longer data could not be passed to the converter.
    if (!data || length == 0 || length > 0xFFFFFFFFu) return false;
    if (object.dataType == dtMSWDIB) {
        dib->assign(data, data + length);
    } else {
        std::string name;
        exchange->StringPtrFromBin(object.attachNameIndex, &name);
        tTQGraphicsFormat format = DocPictureFormat(object.dataType, name.c_str());
        // Neither the type nor the name tells: the picture's own bytes may.
        if (format == kTQGraphicsNone) format = DocPictureFormatOfData(data, length);
        if (format == kTQGraphicsNone) return false;
        TQHandle source = 0;
        if (TQPtrToHandle(data, &source, uint32_t(length)) != 0) return false;
        TQHandle made = 0;
        const bool converted = TQGraphicsConvert(source, format, &made, kTQGraphicsBMP, nullptr) == 0 && made;
        TQDispose(&source);
        if (converted) {
            uint8_t state = 0;
            const auto* p = static_cast<const uint8_t*>(TQLock(made, &state));
            // If the converted picture cannot be locked, dib stays empty and the size test at the
            // end reports the failure.
            if (p) dib->assign(p, p + TQGetHandleSize(made));
            TQUnLock(made, state);
        }
        if (made) TQDispose(&made);
        if (!converted) return false;
    }
    // The file header is recognised by its "BM" mark. A bitmap without one starts with its header
    // size, 40 in the usual case, and so is left whole.
    if (dib->size() >= 14 && (*dib)[0] == 'B' && (*dib)[1] == 'M') dib->erase(dib->begin(), dib->begin() + 14);
    // 40 bytes is the standard bitmap information header; EmitRtfPicture reads its fields up to
    // offset 15 without another length check.
    return dib->size() >= 40;
}

}  // namespace

bool CRtfWriter::EmitRtfPicture(const tCmpObjRec& object, const tCmpStylRec* style) {
    std::vector<uint8_t> dib;
    if (!PictureAsDIB(exchange, object, &dib)) return false;
    const uint8_t* data = dib.data();
    const size_t length = dib.size();
    int32_t width = int32_t(Read32LE(data + 4));
    int32_t height = int32_t(Read32LE(data + 8));
    // A negative height marks a bitmap stored from the top row down; \pich takes the size without
    // the sign, while the data keeps it.
    if (height < 0) height = -height;
    int32_t planes = Read16LE(data + 12);
    int32_t bits = Read16LE(data + 14);
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, 15 bytes, stored
    // as 16. The product is formed in 64 bits so that a large width cannot overflow it.
    int32_t widthBytes = int32_t(((int64_t(bits) * width + 7) / 8 + 3) & ~int64_t(3));
    // Negative cropping adds room around the picture. A PictSpace of 5 gives -200 twips, 10 points
    // on each side; without a style there is none.
    int32_t crop = style ? -40 * style->PictSpace() : 0;
    out->append("{\\pict\\dibitmap0 ");
    Append(out, "\\picw%d", width);
    Append(out, "\\pich%d", height);
    Append(out, "\\piccropt%d", crop);
    Append(out, "\\piccropb%d", crop);
    Append(out, "\\piccropl%d", crop);
    Append(out, "\\piccropr%d", crop);
    Append(out, "\\wbmbitspixel%d", bits);
    Append(out, "\\wbmplanes%d", planes);
    Append(out, "\\wbmwidthbytes%d ", widthBytes);
    EmitRtfHex(out, data, length);
    out->push_back('}');
    return true;
}

bool CRtfWriter::EmitRtfLink(const tCmpObjRec& object) {
    size_t length = 0;
    const uint8_t* data = exchange->GetBinRecPtr(object.dataIndex, &length);
    // DecodeCmpLink gets no length, so the record must be checked for its full size first.
    if (!data || length < kCmpLinkRecSize) return false;
    tCmpLinkRec link = DecodeCmpLink(data);
    std::string destination;
    if (link.destIndex < 0 || !exchange->StringPtrFromBin(link.destIndex, &destination) || destination.empty())
        return false;
    // Comes after the checks, so a link without a destination leaves an open field alone, and a
    // valid one does not end up nested in it.
    CloseLink();
    // No \fldedit: some readers drop a field marked as edited.
    out->append("{\\field{\\*\\fldinst {HYPERLINK \"");
    for (unsigned char c : destination) {
        if (c == '"')
            out->append("%22");  // a quote would end the destination early
        else
            EscapeChar(out, c);
    }
    // Ends the quoted destination and the instruction, then opens the result group and leaves it
    // open: the runs that follow become the visible link text.
    out->append("\"}}{\\fldrslt ");
    linkOpen = true;
    return true;
}

// Start and end are written next to each other with the same name, so the bookmark marks a
// position and encloses no text.
bool CRtfWriter::EmitRtfMarker(const tCmpObjRec& object) {
    size_t length = 0;
    const uint8_t* data = exchange->GetBinRecPtr(object.dataIndex, &length);
    if (!data || length == 0) return false;
    std::string name;
    // The name ends at the first zero byte or at the end of the record, whichever comes first. A
    // record that starts with a zero byte gives no name, and the run's text is written instead.
    for (size_t i = 0; i < length && data[i]; ++i) EscapeChar(&name, data[i]);
    if (name.empty()) return false;
    out->append("{\\*\\bkmkstart ");
    out->append(name);
    out->append("}{\\*\\bkmkend ");
    out->append(name);
    out->push_back('}');
    return true;
}
