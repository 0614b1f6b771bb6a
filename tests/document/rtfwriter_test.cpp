// Writing RTF from a document exchange: the exact output for small documents,
// what each kind of formatting and object writes, escaping, and that what the
// writer writes reads back the same and writes again byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/bodyobjects.h"
#include "document/rtftranslator.h"
#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"
#include "tests/document/rtf_fixture.h"

using namespace rtftest;

namespace {

// The semicolon right after \colortbl closes an empty entry 0, so the named colours start at 1:
// \cf1 is black, \cf2 white and \cf3 blue. The group opened by {\rtf1 stays open here, so an
// expected string built on this prelude has to end with its closing brace.
const char kPrelude[] =
    "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\fnil \\fcharset0 \\cpg1252 Arial;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red0\\green0\\blue255;}";

// The whole output is compared rather than searched, so a stray word or space anywhere in a small
// document fails here first.
TEST(RtfWriter, OneRunIsOneLine) {
    DocBuilder doc;
    doc.Font("Arial");
    doc.Text("a{b}", DocBuilder::TextStyle(0));
    // Starting from -1 means that a 0 found afterwards must have been stored by WriteRtf.
    int error = -1;
    std::string rtf = WriteRtf(doc.Get(), &error);
    EXPECT_EQ(error, 0);
    // Braces in the text come out as \{ and \}. The last brace is not escaped, because it closes
    // the group that kPrelude opened.
    EXPECT_EQ(rtf, std::string(kPrelude) + "\\plain \\f1\\sl0 a\\{b\\}}");

    // Through a handle, appended to what it holds.
    TQHandle h = TQNewHandle(1);
    *static_cast<char*>(TQLock(h, nullptr)) = '#';
    TQUnLock(h, 0);
    CRtfWriter writer;
    // The handle goes in by value and is used again below, so the writer has to grow the block
    // behind the same handle.
    EXPECT_EQ(writer.WriteRtfBuffer(h, 1252, &doc.Get()), 0);
    // The length comes from the handle and not from a terminator, so a surplus byte at the end
    // would make the comparison fail.
    std::string viaHandle(static_cast<const char*>(TQLock(h, nullptr)), TQGetHandleSize(h));
    TQUnLock(h, 0);
    TQDispose(&h);
    EXPECT_EQ(viaHandle, "#" + rtf);
    EXPECT_EQ(writer.WriteRtfBuffer(0, 1252, &doc.Get()), -1);
    EXPECT_EQ(writer.WriteRtfBuffer(h, 1252, nullptr), -1);
}

// Two documents are set side by side: an exchange with no content gives -1, while one run without
// any font is enough to be written. What the writer cannot do without is therefore a style, not a
// font.
TEST(RtfWriter, ContentWithoutStylesCannotBeWritten) {
    CDocExchange empty;
    // This time the start value is 0, so that the -1 must come from the call.
    int error = 0;
    WriteRtf(empty, &error);
    EXPECT_EQ(error, -1);
    // Without fonts the table names Arial, written as any font is.
    DocBuilder doc;
    // -1 is not an index into the font table, and this document has no fonts added.
    doc.Text("x", DocBuilder::TextStyle(-1));
    std::string rtf = WriteRtf(doc.Get(), &error);
    EXPECT_EQ(error, 0);
    EXPECT_NE(rtf.find("{\\fonttbl{\\f1\\fnil \\fcharset0 \\cpg1252 Arial;}}"), std::string::npos) << rtf;
}

struct StyleCase {
    const char* name;
    uint16_t face;
    uint32_t attributes;
    // The trailing space in each value is the delimiter that ends an RTF control word. It is not
    // part of the text.
    const char* words;  // what the second run writes after the first, plain one
};

// Each case writes plain "a", styled "b" and plain "c". Looking for "a", the words and "b" as one
// piece shows that nothing but the changed formatting is written between two runs, since a
// repeated font or size word would break the match.
TEST(RtfWriter, FormattingWordsAreWrittenWhenTheyChange) {
    const StyleCase cases[] = {
        {"bold", kFaceBold, 0, "\\b "},
        {"italic underline", kFaceItalic | kFaceUnderline, 0, "\\i\\ul "},
        {"strike", kFaceStrike, 0, "\\strike "},
        {"superscript", kFaceSuperscript, 0, "\\super "},
        {"subscript", kFaceSubscript, 0, "\\sub "},
        {"quoted", 0, kAttrQuoted, "\\qvqt "},
    };
    for (const StyleCase& c : cases) {
        DocBuilder doc;
        doc.Font("Arial");
        tCmpStylRec plain = DocBuilder::TextStyle(0);
        // Copying the plain style leaves the face and attributes of the case as the sole
        // differences.
        tCmpStylRec styled = plain;
        styled.face = c.face;
        styled.attributes = c.attributes;
        doc.Text("a", plain);
        doc.Text("b", styled);
        doc.Text("c", plain);
        std::string rtf = WriteRtf(doc.Get());
        // Cutting at the first \plain keeps the font and colour tables out of the search and the
        // failure message. If the word were absent, substr would get npos and throw
        // std::out_of_range.
        std::string body = rtf.substr(rtf.find("\\plain "));
        EXPECT_NE(body.find(std::string("a") + c.words + "b"), std::string::npos) << c.name << ": " << body;
        // Reading it back restores the bits.
        auto runs = Runs(*ReadRtf(rtf));
        // The runs are indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(runs.size(), 3u) << c.name;
        EXPECT_EQ(runs[1].style.face, c.face) << c.name;
        // The mask leaves other attribute bits out of the comparison. In the five face cases the
        // expected value is 0, which shows that a face does not come back as quoting.
        EXPECT_EQ(runs[1].style.attributes & kAttrQuoted, c.attributes) << c.name;
        // The third run proves the switching off: without a closing word the formatting of "b"
        // would carry on into "c".
        EXPECT_EQ(runs[2].style.face, 0) << c.name;
        EXPECT_EQ(runs[2].style.attributes & kAttrQuoted, 0u) << c.name;
    }
    // A quoted run followed by an unquoted one with a different face.
    DocBuilder doc;
    tCmpStylRec quoted = DocBuilder::TextStyle(-1);
    quoted.attributes = kAttrQuoted;
    tCmpStylRec bold = DocBuilder::TextStyle(-1);
    bold.face = kFaceBold;
    doc.Text("q", quoted);
    doc.Text("b", bold);
    std::string rtf = WriteRtf(doc.Get());
    // Two changes meet at one run boundary: \b turns bold on, then \qvqt0 turns quoting off, and
    // one space ends both words before the text.
    EXPECT_NE(rtf.find("q\\b\\qvqt0 b}"), std::string::npos) << rtf;
}

// The first paragraph sets nearly every paragraph property and the second leaves most at their
// defaults, so that the reading back shows both that values survive and that they do not leak into
// the next paragraph.
TEST(RtfWriter, ParagraphFormattingAndItsRoundTrip) {
    DocBuilder doc;
    doc.Font("Arial");
    tCmpStylRec style = DocBuilder::TextStyle(0);
    style.alignment = 2;
    style.leftIndent = 10;
    style.rightIndent = 5;
    style.firstIndent = -5;
    style.paraSpacing = 12;
    style.lineSpacing = 150;
    style.size = 14;
    style.textColour = 0xFF000000;
    doc.Text("justified\r", style, {36, 50, 100});
    tCmpStylRec centred = DocBuilder::TextStyle(0);
    centred.alignment = 1;
    doc.Text("centred", centred);
    std::string rtf = WriteRtf(doc.Get());
    // Tab stops and indents are in twips, 20 to the point: 100 gives \tx2000, 50 gives \tx1000, -5
    // gives \fi-100 and 10 gives \li200. The stop at 36 has no word in this string. Size is in
    // half points, so 14 becomes \fs28. Paragraph spacing 12 becomes \sb120, ten to the unit. Line
    // spacing is a percentage of 240, so 150 becomes 240 * 150 / 100 = 360, with \slmult1 marking
    // it as a multiple.
    EXPECT_NE(rtf.find("\\pard\\tx2000\\tx1000\\f1\\fs28\\cf2\\fi-100\\ri100\\li200\\qj\\sb120\\sl360\\slmult1 justified\\par "),
              std::string::npos)
        << rtf;
    auto runs = Runs(*ReadRtf(rtf));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].style.alignment, 2);
    EXPECT_EQ(runs[0].style.leftIndent, 10);
    EXPECT_EQ(runs[0].style.rightIndent, 5);
    EXPECT_EQ(runs[0].style.firstIndent, -5);
    EXPECT_EQ(runs[0].style.paraSpacing, 12);
    EXPECT_EQ(runs[0].style.lineSpacing, 150);
    EXPECT_EQ(runs[0].style.size, 14);
    EXPECT_EQ(runs[0].style.textColour, 0xFF000000u);
    EXPECT_EQ(runs[1].style.alignment, 1);
    // 100 is single spacing. The 150 of the first paragraph must be reset by the words written for
    // the second.
    EXPECT_EQ(runs[1].style.lineSpacing, 100);
    EXPECT_EQ(runs[1].style.leftIndent, 0);
    // \par is read back as a carriage return and stays at the end of the run it closes.
    EXPECT_EQ(runs[0].text, "justified\r");
}

TEST(RtfWriter, TextBytes) {
    struct Case {
        std::string text;
        std::string rtf;
    };
    // In the third row a carriage return and a line feed each become a \par, so the pair in
    // "c\r\nd" gives two. The last row shows that control bytes and bytes from 0x7f up without a
    // word of their own become \' and two lower-case hex digits. That row passes its length, as
    // its bytes are not plain text.
    const Case cases[] = {
        {"\x91\x92\x93\x94\x95\x96\x97", "\\lquote \\rquote \\ldblquote \\rdblquote \\bullet \\endash \\emdash "},
        {"caf\xE9", "caf\\'e9"},
        {"a\tb\rc\r\nd", "a\\tab b\\par c\\par \\par d"},
        {"\\{}", "\\\\\\{\\}"},
        {std::string("\x01\x7f\x80", 3), "\\'01\\'7f\\'80"},
    };
    for (const Case& c : cases) {
        std::string out;
        CRtfWriter::EmitRtfText(&out, reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(out, c.rtf);
    }
    std::string hex;
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    CRtfWriter::EmitRtfHex(&hex, bytes, 3);
    // Each byte gives two digits, with no separator. Without the leading zero, 0x00 would shrink
    // to one digit and shift every pair after it.
    EXPECT_EQ(hex, "00abff");
}

// The link object supplies the address and the following run supplies the visible text, which the
// writer has to nest in one field. The address holds each character that could end the field or
// its quoted argument too early.
TEST(RtfWriter, HyperlinkFieldAroundTheLinkText) {
    DocBuilder doc;
    doc.Font("Arial");
    tCmpStylRec plain = DocBuilder::TextStyle(0);
    tCmpStylRec linkText = plain;
    linkText.attributes = kAttrHyperlinkText;
    doc.Text("see ", plain);
    doc.Link("http://example.org/?q=\"x\"&r={}\\\xE9");
    doc.Text("here", linkText);
    doc.Text(" now", plain);
    std::string rtf = WriteRtf(doc.Get());
    // Quotes delimit the HYPERLINK argument, so a quote in the address becomes %22. Braces, the
    // backslash and the high byte become \'7b, \'7d, \'5c and \'e9, which the reader can undo.
    std::string field =
        "{\\field{\\*\\fldinst {HYPERLINK \"http://example.org/?q=%22x%22&r=\\'7b\\'7d\\'5c\\'e9\"}}{\\fldrslt ";
    size_t at = rtf.find(field);
    ASSERT_NE(at, std::string::npos) << rtf;
    // Starting the search at the field ties this text to that field. The two closing braces end
    // \fldrslt and then \field.
    size_t text = rtf.find("{\\fldrslt \\ul\\cf3 here}}", at);
    EXPECT_NE(text, std::string::npos) << rtf;
    // After the field everything is written again.
    EXPECT_NE(rtf.find("}}\\pard\\f1\\b0\\i0\\ul0\\strike0\\qvqt0\\nosupersub\\fs20\\cf1\\cb2\\fi0\\ri0\\li0\\ql\\sb0\\sl0  now", text),
              std::string::npos)
        << rtf;
    auto runs = Runs(*ReadRtf(rtf));
    ASSERT_EQ(runs.size(), 4u);
    // The hex escapes are decoded to the original bytes, while %22 stays as it is, since it is now
    // part of the address.
    EXPECT_EQ(runs[1].linkDest, "http://example.org/?q=%22x%22&r={}\\\xE9");
    EXPECT_EQ(runs[2].text, "here");
    EXPECT_EQ(runs[2].style.attributes & kAttrHyperlinkText, kAttrHyperlinkText);
    EXPECT_EQ(runs[3].text, " now");
    EXPECT_EQ(runs[3].style.attributes & kAttrHyperlinkText, 0u);
    EXPECT_EQ(runs[3].style.face & kFaceUnderline, 0);

    // A link with no text after it still closes its field, and the group balances.
    DocBuilder bare;
    bare.Link("http://a/");
    // This run lacks the hyperlink attribute, so the link before it has no text to enclose.
    bare.Text("x", plain);
    std::string bareRtf = WriteRtf(bare.Get());
    EXPECT_NE(bareRtf.find("{\\fldrslt }}"), std::string::npos) << bareRtf;
    int depth = 0;
    for (size_t i = 0; i < bareRtf.size(); ++i) {
        // A backslash takes the next character with it, so that \{ and \} in text do not count as
        // group braces.
        if (bareRtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += bareRtf[i] == '{' ? 1 : bareRtf[i] == '}' ? -1 : 0;
        // Checking at every character catches a group closed before it was opened, which a total
        // of zero at the end would not show.
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0) << bareRtf;
}

TEST(RtfWriter, BookmarkAndPicture) {
    DocBuilder doc;
    doc.Font("Arial");
    doc.Text("a", DocBuilder::TextStyle(0));
    doc.Bookmark("intro");
    doc.Bookmark("caf\xE9}");
    std::string rtf = WriteRtf(doc.Get());
    EXPECT_NE(rtf.find("{\\*\\bkmkstart intro}{\\*\\bkmkend intro}"), std::string::npos) << rtf;
    // A raw } in the name would close the bookmark group early, so it is written as \'7d in the
    // start and the end alike.
    EXPECT_NE(rtf.find("{\\*\\bkmkstart caf\\'e9\\'7d}{\\*\\bkmkend caf\\'e9\\'7d}"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("[Marker]"), std::string::npos);

    // A 2x1 24-bit bitmap with its file header, which is dropped.
    std::string dib("BM", 2);
    // Together with "BM" this makes the 14 bytes of a BMP file header.
    dib += std::string(12, '\0');
    // The little-endian fields say header size 40, width 2, height 1, one plane and 24 bits per
    // pixel. The array elements not listed are zero.
    const uint8_t info[40] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
    dib.append(reinterpret_cast<const char*>(info), 40);
    // One row is 2 pixels of 3 bytes, 6 in all, padded to the next multiple of 4. That is the 8 in
    // \wbmwidthbytes8.
    dib += std::string("\x01\x02\x03\x04\x05\x06\0\0", 8);
    DocBuilder pic;
    pic.Text("x", DocBuilder::TextStyle(-1));
    tCmpObjRec object;
    object.classID = kClassBodyPicture;
    object.dataType = dtMSWDIB;
    pic.Object(object, dib, "");
    std::string pictRtf = WriteRtf(pic.Get());
    EXPECT_NE(pictRtf.find("{\\pict\\dibitmap0 \\picw2\\pich1\\piccropt-200\\piccropb-200\\piccropl-200\\piccropr-200"
                           "\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes8 2800000002000000"),
              std::string::npos)
        << pictRtf;
    auto runs = Runs(*ReadRtf(pictRtf));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].object.dataType, dtMSWDIB);
    // The hex in the RTF begins with 28000000, the 40 of the info header, so what comes back is
    // the bitmap without its first 14 bytes.
    EXPECT_EQ(runs[1].objectData, dib.substr(14));
    // The crop of -200 on each side is how the space around the picture travels; it reads back as
    // 5.
    EXPECT_EQ(runs[1].style.PictSpace(), 5);
    // A picture in a format the writer cannot turn into a bitmap leaves its run's text.
    DocBuilder other;
    tCmpObjRec gif;
    gif.classID = kClassBodyPicture;
    gif.dataType = dtQVGif;
    other.Object(gif, "GIF89a", "[Image]");
    EXPECT_NE(WriteRtf(other.Get()).find("[Image]"), std::string::npos);
}

// A picture whose type is not known (inserted without one, under a name
// without suffix) is still written as a bitmap when its bytes are a PNG, a
// JPEG or a BMP file, and reads back as a picture of its size.
TEST(RtfWriter, APictureOfNoKnownTypeIsWrittenFromItsOwnBytes) {
    static const char hex[] =
        "89504e470d0a1a0a0000000d49484452000000030000000208020000001216f14d0000001049444154789c63f8cfc000410c"
        "70160041d205fb87f0b9480000000049454e44ae426082";
    std::string png;
    // Two hex digits make one byte. Testing both positions keeps a leftover single digit from
    // being converted.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) png += char(std::stoi(std::string(hex + i, 2), nullptr, 16));
    // Makes a further sample from the PNG instead of storing one. If the conversion fails the
    // result is empty, which the ASSERT in the loop below turns into a failure, and both handles
    // are disposed on either path.
    auto converted = [&](tTQGraphicsFormat to) {
        TQHandle source = 0, made = 0;
        TQPtrToHandle(png.data(), &source, uint32_t(png.size()));
        std::string bytes;
        if (TQGraphicsConvert(source, kTQGraphicsPNG, &made, to, nullptr) == 0 && made) {
            bytes.assign(static_cast<const char*>(TQLock(made, nullptr)), TQGetHandleSize(made));
            TQUnLock(made, 0);
        }
        TQDispose(&source);
        TQDispose(&made);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A 3 x 2 red JPEG.
    static const char jpegHex[] =
        "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123251d"
        "283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb004301111212181518"
        "2f1a1a2f63423842636363636363636363636363636363636363636363636363636363636363636363636363636363636363"
        "6363636363636363ffc00011080002000303012200021101031101ffc4001500010100000000000000000000000000000005"
        "ffc40014100100000000000000000000000000000000ffc4001501010100000000000000000000000000000506ffc4001411"
        "0100000000000000000000000000000000ffda000c03010002110311003f008a00b5e3ffd9";
    std::string jpeg;
    for (size_t i = 0; jpegHex[i] && jpegHex[i + 1]; i += 2)
        jpeg += char(std::stoi(std::string(jpegHex + i, 2), nullptr, 16));
    const Case cases[] = {{"png", png}, {"jpeg", jpeg}, {"bmp", converted(kTQGraphicsBMP)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        DocBuilder doc;
        doc.Text("x", DocBuilder::TextStyle(-1));
        tCmpObjRec object;
        object.classID = kClassBodyPicture;
        // With dtNull the object says nothing about its format, so the bytes are all the writer
        // has to go by.
        object.dataType = dtNull;
        doc.Object(object, c.bytes, "[Image:]");
        const std::string rtf = WriteRtf(doc.Get());
        // This is the text of the picture's run, which would stand in the output had the picture
        // not been recognised.
        EXPECT_EQ(rtf.find("[Image:]"), std::string::npos) << rtf;
        auto runs = Runs(*ReadRtf(rtf));
        ASSERT_EQ(runs.size(), 2u) << rtf;
        EXPECT_EQ(runs[1].object.dataType, dtMSWDIB);
        // No width or height is set on the object above, so 3 and 2 must come from the picture
        // itself.
        EXPECT_EQ(runs[1].object.width, 3);
        EXPECT_EQ(runs[1].object.height, 2);
    }
}

TEST(RtfWriter, HeaderTextTravelsBetweenItsMarkers) {
    DocBuilder doc;
    doc.Text("Body", DocBuilder::TextStyle(-1));
    std::string header = "From: a\rTo: {b}";
    TQHandle h = TQNewHandle(uint32_t(header.size()));
    std::memcpy(TQLock(h, nullptr), header.data(), header.size());
    TQUnLock(h, 0);
    doc.Get().SetHeaderText(&h);
    std::string rtf = WriteRtf(doc.Get());
    // The header is escaped like body text: the carriage return becomes \par and the braces get
    // backslashes.
    EXPECT_NE(rtf.find("\\plain <QVFORMSHEADER>From: a\\par To: \\{b\\}</QVFORMSHEADER>"), std::string::npos) << rtf;
    auto read = ReadRtf(rtf);
    // The markers and what lies between them must not end up in the body.
    EXPECT_EQ(Text(*read), "Body");
    TQHandle back = 0;
    ASSERT_TRUE(read->GetHeaderText(&back));
    std::string got(static_cast<const char*>(TQLock(back, nullptr)), TQGetHandleSize(back));
    TQUnLock(back, 0);
    // The handle filled in by GetHeaderText is disposed here by its receiver.
    TQDispose(&back);
    EXPECT_EQ(got, header);
}

// Documents of every kind the writer handles, written, read back and written
// again: the second RTF is the first, byte for byte.
TEST(RtfWriter, WriteReadWriteIsStable) {
    std::vector<std::unique_ptr<CDocExchange>> corpus;
    {
        DocBuilder doc;
        doc.Font("Arial");
        doc.Font("Courier New");
        tCmpStylRec s = DocBuilder::TextStyle(0);
        doc.Text("Plain ", s);
        s.face = kFaceBold | kFaceItalic;
        doc.Text("bold italic ", s);
        s.fontIndex = 1;
        s.size = 12;
        // The assignment replaces the earlier bold and italic, so this run differs from the last
        // in font, size and face at once.
        s.face = kFaceStrike | kFaceSuperscript;
        doc.Text("mono\r", s);
        tCmpStylRec q = DocBuilder::TextStyle(0);
        q.attributes = kAttrQuoted;
        q.alignment = -1;
        q.textColour = 0x00800000;
        doc.Text("> quoted \x93text\x94\r", q, {36, 72});
        corpus.push_back(doc.Take());
    }
    {
        DocBuilder doc;
        tCmpStylRec s = DocBuilder::TextStyle(-1);
        tCmpStylRec l = s;
        l.attributes = kAttrHyperlinkText;
        doc.Text("Go to ", s);
        // The quote is written as %22 and read back as %22, so the second writing has nothing left
        // to change.
        doc.Link("http://example.org/a\"b");
        doc.Text("the site", l);
        doc.Text(" or ", s);
        doc.Bookmark("end");
        doc.Text(" caf\xE9 {braces} \\", s);
        corpus.push_back(doc.Take());
    }
    {
        // No fonts at all: the table still names the font the text is in.
        DocBuilder doc;
        doc.Text("no fonts", DocBuilder::TextStyle(-1));
        corpus.push_back(doc.Take());
    }
    // RTF of other programs, read in: without a font table, and with fonts
    // numbered from 0 and text before any font word.
    corpus.push_back(ReadRtf("{\\rtf1\\ansi Hello {\\b world}\\par}"));
    corpus.push_back(ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
                             "Hello {\\f1 world} done\\par}"));
    // The two outputs are compared with each other and not with the source, because a first
    // writing may put foreign RTF or a quote in an address into the writer's own form. From then
    // on nothing may move.
    for (auto& doc : corpus) {
        std::string first = WriteRtf(*doc);
        auto read = ReadRtf(first);
        std::string second = WriteRtf(*read);
        EXPECT_EQ(second, first);
        EXPECT_EQ(Text(*read).find("[Link]"), std::string::npos);
    }
}

}  // namespace

namespace {

// Returns a new handle that the caller has to dispose or hand over. Empty input skips the copy.
TQHandle HandleOf(const std::string& bytes) {
    TQHandle h = TQNewHandle(uint32_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(TQLock(h, nullptr), bytes.data(), bytes.size());
    TQUnLock(h, 0);
    return h;
}

// Copies the contents and leaves the handle with the caller.
std::string BytesOf(TQHandle h) {
    std::string s(static_cast<const char*>(TQLock(h, nullptr)), TQGetHandleSize(h));
    TQUnLock(h, 0);
    return s;
}

// The exchange's RTF type goes through the RTF translator both ways.
TEST(RtfTranslator, ExchangeTakesAndGivesRtf) {
    CDocExchange exchange;
    CDocExTranslator* translator = new CRTFTranslator;
    // The exchange takes the translator over and clears the caller's pointer, so the test does not
    // delete it.
    exchange.AddTranslator(&translator);
    EXPECT_EQ(translator, nullptr);
    TQHandle in = HandleOf("{\\rtf1 a{\\b b}c}");
    ASSERT_EQ(exchange.SetData(&in, dtRTF, 1252), 1);
    EXPECT_EQ(Text(exchange), "abc");
    EXPECT_EQ(Runs(exchange).size(), 3u);
    EXPECT_EQ(exchange.CanSource(dtRTF), 1);

    TQHandle out = TQNewHandle(0);
    // The stored RTF is handed back as it came for its own type ...
    ASSERT_EQ(exchange.GetData(out, dtRTF, 20000), 1);
    EXPECT_EQ(BytesOf(out), "{\\rtf1 a{\\b b}c}");
    // ... and the content is written as RTF from native content.
    TQHandle native = TQNewHandle(0);
    // The second exchange gets nothing but this native data, so the RTF it gives must have been
    // generated and cannot be a stored copy.
    ASSERT_EQ(exchange.GetData(native, dtTQStyledText, 20000), 1);
    CDocExchange second;
    CDocExTranslator* t2 = new CRTFTranslator;
    second.AddTranslator(&t2);
    ASSERT_EQ(second.SetData(&native, dtTQStyledText, 1252), 1);
    ASSERT_EQ(second.GetData(out, dtRTF, 1252), 1);
    std::string rtf = BytesOf(out);
    // rfind with position 0 can match at the start alone, which makes it a test for a prefix.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\deff1", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("a\\b b\\b0 c}"), std::string::npos) << rtf;
    TQDispose(&out);

    // Bytes that are not RTF are still taken, and give no content.
    CRTFTranslator direct;
    CDocExchange plain;
    // Used without AddTranslator, the translator has to be told its exchange by hand.
    direct.exchange = &plain;
    TQHandle junk = HandleOf("plain text");
    EXPECT_EQ(direct.Import(junk, dtRTF), 1);
    EXPECT_EQ(Runs(plain).size(), 0u);
    // A type other than RTF is refused with 0, whereas the same bytes offered as RTF were
    // accepted.
    EXPECT_EQ(direct.Import(junk, dtText), 0);
    TQHandle empty = TQNewHandle(0);
    EXPECT_EQ(direct.Export(empty, dtRTF, 1252), 0);  // no runs
    TQDispose(&junk);
    TQDispose(&empty);
}

}  // namespace
