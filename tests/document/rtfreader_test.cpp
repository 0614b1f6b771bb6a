// Reading RTF into a document exchange: the tokeniser, groups and skipped
// destinations, the control words of the document, the font, colour, picture,
// bookmark and hyperlink destinations, and input built to exhaust the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "document/rtfmaindest.h"
#include "foundation/handles.h"
#include "tests/support/test_home.h"

#include <fstream>
#include <sstream>
#include "document/rtfsubdests.h"
#include "tests/document/rtf_fixture.h"

using namespace rtftest;

namespace {

TEST(RtfReader, ControlWordTableIsSortedForBinarySearch) {
    int count = 0;
    const char* const* words = CRtfMainDest::ControlWords(&count);
    // Every word the reader acts on or knowingly passes over, and no other.
    std::vector<std::string> expected = {
        "*", "annotation", "ansi", "atnicn", "atnid", "atntime", "author", "b", "bkmkend", "bkmkstart",
        "bullet", "cb", "cell", "cf", "colortbl", "comment", "deff", "do", "docvar", "emdash", "endash", "f",
        "qvqt", "fi", "filetbl", "fldinst", "fldrslt", "fonttbl", "footer", "footerf", "footerl", "footerr",
        "footnote", "formfield", "fs", "header", "headerf", "headerl", "headerr", "i", "info", "jis",
        "keywords", "ldblquote", "li", "line", "listoverridetable", "listtable", "lquote", "mac", "margl",
        "margr", "nosupersub", "objclass", "objdata", "outl", "par", "pard", "pict", "plain", "pn",
        "pnseclvl", "pntext", "pntxta", "pntxtb", "qc", "qj", "ql", "qr", "rdblquote", "revtbl", "ri", "row",
        "rquote", "sb", "sect", "shp", "shpinst", "shppict", "sl", "slmult", "strike", "stylesheet", "sub",
        "super", "tab", "tc", "tx", "ul", "ulnone", "userprops", "v", "xe"};
    std::sort(expected.begin(), expected.end());
    ASSERT_GT(count, 0);
    EXPECT_EQ(std::vector<std::string>(words, words + count), expected);
    for (int i = 1; i < count; ++i) EXPECT_LT(std::strcmp(words[i - 1], words[i]), 0) << words[i];
    for (int i = 0; i < count; ++i) EXPECT_EQ(EnumControlWord(words[i], words, count), i);
    EXPECT_EQ(EnumControlWord("B", words, count), -1);  // case-sensitive
    EXPECT_EQ(EnumControlWord("zz", words, count), -1);
    EXPECT_EQ(EnumControlWord("", words, count), -1);
}

struct TextCase {
    std::string rtf;
    std::string text;
};

TEST(RtfReader, TextOfTheDocument) {
    const TextCase cases[] = {
        {"{\\rtf1 Hello}", "Hello"},
        {"{\\rtf2 Hello}", ""},
        {"{\\rtf Hello}", ""},
        {"Hello{\\rtf1 x}", ""},
        {"{\\rtf1 \\'e9}", "\xE9"},
        {"{\\rtf1 \\'E9\\'4a}", "\xE9J"},
        {"{\\rtf1 \\mac \\bullet}", "\xA5"},
        {"{\\rtf1 \\bullet}", "\x95"},
        {"{\\rtf1 \\mac \\ansi \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote}", "\x97\x96\x91\x92\x93\x94"},
        {"{\\rtf1 \\mac \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote}", "\xD1\xD0\xD4\xD5\xD2\xD3"},
        // A character named by \u comes in the content's charset (Windows
        // Latin 1 here) in place of the characters written to fall back on:
        // one unless \uc says otherwise, in its group; a group ends a fallback.
        {"{\\rtf1 caf\\u233?}", "caf\xE9"},
        {"{\\rtf1 \\u8220\"q\\u8221\" \\u8364? \\u8212-}", "\x93q\x94 \x80 \x97"},
        {"{\\rtf1 \\u233\\'e9x}", "\xE9x"},
        {"{\\rtf1 {\\uc2\\u233 ab}c\\u233?d}", "\xE9" "c\xE9" "d"},
        {"{\\rtf1 \\uc0\\u233?}", "\xE9?"},
        {"{\\rtf1 \\uc3\\u233 a{\\b b}}", "\xE9" "b"},
        // Without the character in the charset the fallback stands; a character
        // beyond 16 bits comes in two halves and falls back once.
        {"{\\rtf1 \\u1046?\\u-10179?\\u-8704?}", "??"},
        {"{\\rtf1 a\\par b\\line c\\tab d\\cell e\\row f\\sect g}", "a\rb\rc\td\te\rf\rg"},
        // Line ends in the input are not text; an escaped one is a paragraph.
        {"{\\rtf1 a\r\nb\\\nc}", "ab\rc"},
        {"{\\rtf1 \\{\\}\\\\\\~}", "{}\\~"},
        // An ignorable destination whose word is unknown is skipped; the marker
        // before a known word, or before text, skips nothing.
        {"{\\rtf1 a{\\*\\unknownword lost}b}", "ab"},
        {"{\\rtf1 a{\\*\\generator Writer 7;}{\\*\\pgdsctbl{\\pgdsc0 Default;}}b}", "ab"},
        {"{\\rtf1 a{\\* kept}b{\\*\\tab c}}", "a keptb\tc"},
        {"{\\rtf1 a{\\unknownword kept}b}", "akeptb"},
        {"{\\rtf1 a{\\info {\\title lost}}b{\\stylesheet{x}}c{\\header y}d}", "abcd"},
        // A second document inside the first goes on with the first.
        {"{\\rtf1 a{\\rtf1 b}c}", "abc"},
        {"{{\\rtf1 a}{\\rtf1 b}}", "ab"},
        // Bytes after the outermost group are not read.
        {"{\\rtf1 a}b{c}", "a"},
        // Truncated input keeps what was read.
        {"{\\rtf1 abc{\\b de", "abcde"},
        // A word of more than 62 letters leaves the rest as text.
        {"{\\rtf1 \\" + std::string(62, 'x') + "yz}", "yz"},
        // Numbers end a word and lose one space; a parameter too large counts as missing.
        {"{\\rtf1 \\fs24  x\\fs99999999999y}", " xy"},
        {"{\\rtf1 \\bin3 {}}x}", "x"},
        {"{\\rtf1 a\\bin999}", "a"},
    };
    for (const TextCase& c : cases) {
        auto exchange = ReadRtf(c.rtf);
        EXPECT_EQ(Text(*exchange), c.text) << c.rtf;
        int32_t total = 0;
        for (const RunView& run : Runs(*exchange)) total += int32_t(run.text.size());
        EXPECT_EQ(size_t(total), c.text.size()) << c.rtf;
    }
}

TEST(RtfReader, GroupsCutRunsAndRestoreFormatting) {
    auto exchange = ReadRtf("{\\rtf1 a{\\b b}c}");
    auto runs = Runs(*exchange);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_EQ(runs[1].text, "b");
    EXPECT_EQ(runs[2].text, "c");
    EXPECT_EQ(runs[1].style.face & kFaceBold, kFaceBold);
    EXPECT_EQ(runs[0].style.face, 0);
    tCmpRunRec r0, r2;
    exchange->GetRun(0, &r0);
    exchange->GetRun(2, &r2);
    EXPECT_EQ(r0.styleIndex, r2.styleIndex);
    EXPECT_EQ(runs[0].style.classID, kClassTextStyle);
    EXPECT_EQ(runs[0].style.size, 10);
}

struct FormatCase {
    const char* rtf;
    uint16_t face;
    int16_t size;
    int16_t alignment;
    int16_t lineSpacing;
};

TEST(RtfReader, CharacterAndParagraphFormatting) {
    const FormatCase cases[] = {
        {"{\\rtf1 x}", 0, 10, 0, 100},
        {"{\\rtf1 \\b x}", kFaceBold, 10, 0, 100},
        // A toggle with a parameter other than 0 turns the face on, as RTF
        // defines it and as word processors write it.
        {"{\\rtf1 \\b1 x}", kFaceBold, 10, 0, 100},
        {"{\\rtf1 \\b\\b0 x}", 0, 10, 0, 100},
        {"{\\rtf1 \\i\\ul\\strike x}", kFaceItalic | kFaceUnderline | kFaceStrike, 10, 0, 100},
        {"{\\rtf1 \\ul\\ulnone x}", 0, 10, 0, 100},
        {"{\\rtf1 \\super x}", kFaceSuperscript, 10, 0, 100},
        {"{\\rtf1 \\super\\sub x}", kFaceSubscript, 10, 0, 100},
        {"{\\rtf1 \\sub\\nosupersub x}", 0, 10, 0, 100},
        {"{\\rtf1 \\fs21 x}", 0, 10, 0, 100},
        {"{\\rtf1 \\fs48\\b\\plain x}", 0, 10, 0, 100},
        {"{\\rtf1 \\qc x}", 0, 10, 1, 100},
        {"{\\rtf1 \\qj x}", 0, 10, 2, 100},
        {"{\\rtf1 \\qr x}", 0, 10, -1, 100},
        {"{\\rtf1 \\qr\\ql x}", 0, 10, 0, 100},
        {"{\\rtf1 \\sl0 x}", 0, 10, 0, 100},
        {"{\\rtf1 \\sl360\\slmult1 x}", 0, 10, 0, 150},
        {"{\\rtf1 \\sl360\\slmult0 x}", 0, 10, 0, 100},
        {"{\\rtf1 \\qc\\sl480\\pard x}", 0, 10, 0, 100},
    };
    for (const FormatCase& c : cases) {
        auto runs = Runs(*ReadRtf(c.rtf));
        ASSERT_EQ(runs.size(), 1u) << c.rtf;
        EXPECT_EQ(runs[0].style.face, c.face) << c.rtf;
        EXPECT_EQ(runs[0].style.size, c.size) << c.rtf;
        EXPECT_EQ(runs[0].style.alignment, c.alignment) << c.rtf;
        EXPECT_EQ(runs[0].style.lineSpacing, c.lineSpacing) << c.rtf;
    }
    auto indents = Runs(*ReadRtf("{\\rtf1 \\li200\\ri-30\\fi-400\\sb120 x}"));
    ASSERT_EQ(indents.size(), 1u);
    EXPECT_EQ(indents[0].style.leftIndent, 10);
    EXPECT_EQ(indents[0].style.rightIndent, -2);  // to the nearest point
    EXPECT_EQ(indents[0].style.firstIndent, -20);
    EXPECT_EQ(indents[0].style.paraSpacing, 12);
    auto quoted = Runs(*ReadRtf("{\\rtf1 \\qvqt a\\qvqt0 b}"));
    ASSERT_EQ(quoted.size(), 2u);
    EXPECT_EQ(quoted[0].style.attributes & kAttrQuoted, kAttrQuoted);
    EXPECT_EQ(quoted[1].style.attributes & kAttrQuoted, 0u);
}

TEST(RtfReader, TabStopsAreSortedAndEmptiedByParagraphDefaults) {
    auto runs = Runs(*ReadRtf("{\\rtf1 \\tx2000\\tx400\\tx2000\\tx0 a\\pard b}"));
    ASSERT_EQ(runs.size(), 2u);
    auto exchange = ReadRtf("{\\rtf1 \\tx2000\\tx400\\tx2000\\tx0 a\\pard b}");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(exchange->PtrFromBin(runs[0].style.tabListIndex, &bytes));
    EXPECT_EQ(DecodeCmpTabList(bytes.data(), bytes.size()), (std::vector<int16_t>{36, 20, 100}));
    std::vector<uint8_t> second;
    if (exchange->PtrFromBin(runs[1].style.tabListIndex, &second)) {
        EXPECT_EQ(DecodeCmpTabList(second.data(), second.size()), (std::vector<int16_t>{36}));
    }
}

TEST(RtfReader, HeaderTextBetweenTheMarkersIsNotBody) {
    auto exchange = ReadRtf("{\\rtf1 <qvformsheader>To: someone</QVFORMSHEADER>Body}");
    EXPECT_EQ(Text(*exchange), "Body");
    TQHandle header = 0;
    ASSERT_TRUE(exchange->GetHeaderText(&header));
    std::string text(static_cast<const char*>(TQLock(header, nullptr)), TQGetHandleSize(header));
    TQUnLock(header, 0);
    TQDispose(&header);
    EXPECT_EQ(text, "To: someone");
}

TEST(RtfReader, FontTableCharsetsAndScriptFlags) {
    auto exchange = ReadRtf(
        "{\\rtf1{\\fonttbl{\\f0\\fcharset178 Arabic;}{\\f1 Next;}{\\f2\\cpg1255 Hebrew;}{\\f3\\fcharset0 Times New "
        "Roman;}}\\f3 a\\f1 b\\f2 c\\f9 d}");
    tCmpHeader header;
    exchange->GetHeader(&header);
    ASSERT_EQ(header.fontCount, 4);
    tCmpFontRec font;
    ASSERT_TRUE(exchange->GetFont(0, &font));
    EXPECT_EQ(font.charset, 1256);
    EXPECT_EQ(font.rightToLeft, 1);
    EXPECT_EQ(font.joined, 1);
    ASSERT_TRUE(exchange->GetFont(1, &font));  // no charset: the one before it
    EXPECT_EQ(font.charset, 1256);
    ASSERT_TRUE(exchange->GetFont(2, &font));
    EXPECT_EQ(font.charset, 1255);
    EXPECT_EQ(font.rightToLeft, 1);
    EXPECT_EQ(font.joined, 0);
    EXPECT_EQ(FontName(*exchange, 3), "Times New Roman");
    auto runs = Runs(*exchange);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].style.fontIndex, 3);
    EXPECT_EQ(runs[1].style.fontIndex, 1);
    EXPECT_EQ(runs[2].style.fontIndex, 2);
    EXPECT_EQ(runs[3].style.fontIndex, -1);
}

TEST(RtfReader, ColourTableEntriesAndTextColour) {
    auto runs = Runs(*ReadRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red1\\green2\\blue3;}a\\cf1 b\\cf2 c\\cf7 d}"));
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].style.textColour, 0u);
    EXPECT_EQ(runs[1].style.textColour, 0xFF000000u);
    EXPECT_EQ(runs[2].style.textColour, 0x01020300u);
    EXPECT_EQ(runs[3].style.textColour, 0u);  // beyond the table: black

    CRtfColourDest table(nullptr);
    for (int i = 0; i < 300; ++i) {
        table.HandleControl("red", i % 256);
        table.HandleText(";", 1);
    }
    EXPECT_EQ(table.Count(), 255);  // further entries are not added
    EXPECT_EQ(table.GetColour(254), uint32_t(254) << 24);
    EXPECT_EQ(table.GetColour(255), 0u);
}

TEST(RtfReader, PictureBetweenTheRunsAroundIt) {
    // A 1x1 24-bit bitmap: header, then one pixel padded to four bytes.
    std::string hex = "28000000010000000100000001001800000000000400000000000000000000000000000000000000";
    hex += "0000ff00";
    auto exchange = ReadRtf("{\\rtf1 abc{\\pict\\dibitmap0\\picw1\\pich1\\piccropt-200 " + hex + "} def}");
    auto runs = Runs(*exchange);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "abc");
    EXPECT_TRUE(runs[1].hasObject);
    EXPECT_EQ(runs[1].text, "");
    EXPECT_EQ(runs[1].object.classID, kClassBodyPicture);
    EXPECT_EQ(runs[1].object.dataType, dtMSWDIB);
    EXPECT_EQ(runs[1].object.width, 1);
    EXPECT_EQ(runs[1].object.height, 1);
    EXPECT_EQ(runs[1].objectData.size(), hex.size() / 2);
    EXPECT_EQ(runs[1].style.classID, kClassPictureStyle);
    EXPECT_EQ(runs[1].style.PictSpace(), 5);
    EXPECT_EQ(runs[2].text, " def");

    // A picture file as word processors write it keeps its own size: their
    // \picw and \pich are in units of their own.
    struct Blip {
        const char* word;
        int16_t type;
    };
    for (const Blip& blip : {Blip{"pngblip", int16_t(dtPNG)}, Blip{"jpegblip", int16_t(dtNull)}}) {
        auto file = Runs(*ReadRtf(std::string("{\\rtf1 a{\\pict\\") + blip.word + "\\picw2646\\pich1000 89504e47}}"));
        ASSERT_EQ(file.size(), 2u) << blip.word;
        ASSERT_TRUE(file[1].hasObject) << blip.word;
        EXPECT_EQ(file[1].object.dataType, blip.type) << blip.word;
        EXPECT_EQ(file[1].object.width, 0) << blip.word;
        EXPECT_EQ(file[1].object.height, 0) << blip.word;
        EXPECT_EQ(file[1].objectData, "\x89PNG") << blip.word;
    }

    CRtfPictDest crop(nullptr, nullptr);
    crop.HandleControl("piccropt", 200);
    EXPECT_EQ(crop.PictSpace(), 5);
    crop.HandleControl("piccropl", -400);
    EXPECT_EQ(crop.PictSpace(), 10);

    // Binary picture data arrives through \bin; an odd hexadecimal piece loses its last digit.
    auto binary = Runs(*ReadRtf(std::string("{\\rtf1{\\pict\\macpict\\bin3 ") + std::string("\x01}\x02", 3) + "} x}"));
    ASSERT_GE(binary.size(), 1u);
    EXPECT_EQ(binary[0].object.dataType, dtMacPICT);
    EXPECT_EQ(binary[0].objectData, std::string("\x01}\x02", 3));
    auto odd = Runs(*ReadRtf("{\\rtf1{\\pict\\dibitmap0 abc} x}"));
    ASSERT_GE(odd.size(), 1u);
    EXPECT_EQ(odd[0].objectData, "\xab");
}

// A placeable-header-less Windows metafile: a 100x50 window with one rectangle.
std::string TinyMetafile() {
    std::vector<uint16_t> words = {
        1, 9, 0x0300, 0, 0, 0, 0, 0, 0,   // header; sizes filled in below
        5, 0, 0x020B, 0, 0,               // SetWindowOrg 0,0
        5, 0, 0x020C, 50, 100,            // SetWindowExt 50 high, 100 wide
        7, 0, 0x041B, 40, 80, 10, 10,     // Rectangle bottom, right, top, left
        3, 0, 0,                          // end of file
    };
    words[3] = uint16_t(words.size());
    words[7] = 7;
    std::string bytes;
    for (uint16_t w : words) {
        bytes.push_back(char(w & 0xFF));
        bytes.push_back(char(w >> 8));
    }
    return bytes;
}

TEST(RtfReader, WindowsMetafileBecomesABitmapOrIsDropped) {
    std::string wmf = TinyMetafile();
    std::string hex;
    for (unsigned char c : wmf) {
        static const char digits[] = "0123456789abcdef";
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    auto runs = Runs(*ReadRtf("{\\rtf1 a{\\pict\\wmetafile8\\picw2646\\pich1323 " + hex + "}b}"));
    std::vector<uint8_t> dib;
    int32_t w = 0, h = 0;
    bool playable = RtfMetafileToDIB(reinterpret_cast<const uint8_t*>(wmf.data()), wmf.size(), 8, 2646, 1323, &dib, &w, &h);
    if (!playable) {
        // Built without metafile playback: the picture is dropped, the text stays.
        EXPECT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].text, "ab");
        GTEST_SKIP() << "no Windows metafile playback in this build (libwmf missing)";
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].object.dataType, dtMSWDIB);
    EXPECT_EQ(runs[1].object.width, w);
    EXPECT_EQ(runs[1].object.height, h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    ASSERT_GE(runs[1].objectData.size(), 40u);
    EXPECT_EQ(uint8_t(runs[1].objectData[0]), 40);  // a bitmap info header
    // Garbage is no metafile.
    std::string junk(64, '\x7f');
    EXPECT_FALSE(RtfMetafileToDIB(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), 8, 10, 10, &dib, &w, &h));
}

TEST(RtfReader, BookmarkBecomesALabelWithMarkerText) {
    auto runs = Runs(*ReadRtf("{\\rtf1 a{\\*\\bkmkstart intro}{\\*\\bkmkend intro}b}"));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text, "[Marker]");
    EXPECT_EQ(runs[1].object.classID, kClassBodyLabel);
    EXPECT_EQ(runs[1].objectData, "intro");
    EXPECT_EQ(runs[1].style.classID, kClassMarkerStyle);
    EXPECT_EQ(runs[2].text, "b");
    // An escaped byte does not cut the name.
    auto escaped = Runs(*ReadRtf("{\\rtf1 {\\*\\bkmkstart caf\\'e9\\}x}b}"));
    ASSERT_GE(escaped.size(), 1u);
    EXPECT_EQ(escaped[0].objectData, "caf\xE9}x");
}

TEST(RtfReader, HyperlinkFieldGivesLinkObjectAndLinkText) {
    auto exchange = ReadRtf(
        "{\\rtf1 see {\\field{\\*\\fldinst {HYPERLINK \"http://example.org/a b\" \\\\o \"Tip\"}}{\\fldrslt {\\ul "
        "here}}} now}");
    auto runs = Runs(*exchange);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "see ");
    EXPECT_EQ(runs[1].text, "[ http://example.org/a b ]");
    EXPECT_EQ(runs[1].object.classID, kClassBodyLink);
    EXPECT_EQ(runs[1].linkDest, "http://example.org/a b");
    EXPECT_EQ(runs[1].linkTitle, "Tip");
    EXPECT_EQ(runs[2].text, "here");
    EXPECT_EQ(runs[2].style.attributes & kAttrHyperlinkText, kAttrHyperlinkText);
    EXPECT_EQ(runs[2].style.face & kFaceUnderline, kFaceUnderline);
    EXPECT_EQ(runs[3].text, " now");
    EXPECT_EQ(runs[3].style.attributes & kAttrHyperlinkText, 0u);

    std::string longUrl = "http://x/" + std::string(2100 - 9, 'a');
    auto longRuns = Runs(*ReadRtf("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"" + longUrl + "\"}{\\fldrslt y}}}"));
    ASSERT_GE(longRuns.size(), 1u);
    EXPECT_EQ(longRuns[0].linkDest, longUrl.substr(0, 2048));
    EXPECT_EQ(longRuns[0].text, "[ " + longUrl.substr(0, 2048) + " ]");

    // Destinations with escaped bytes and braces read back whole.
    auto escaped = Runs(*ReadRtf("{\\rtf1 {\\field{\\*\\fldinst {HYPERLINK \"http://x/caf\\'e9\\}%22\"}}{\\fldrslt y}}}"));
    ASSERT_GE(escaped.size(), 1u);
    EXPECT_EQ(escaped[0].linkDest, "http://x/caf\xE9}%22");
    // A NUL in the destination does not cut it: the address is kept whole, the
    // NUL as its URL escape, and the link shows the address it goes to.
    auto nul = Runs(*ReadRtf("{\\rtf1 {\\field{\\*\\fldinst {HYPERLINK \"http://good.example/\\'00@evil.example/\"}}"
                             "{\\fldrslt y}}}"));
    ASSERT_GE(nul.size(), 1u);
    EXPECT_EQ(nul[0].linkDest, "http://good.example/%00@evil.example/");
    EXPECT_EQ(nul[0].text, "[ http://good.example/%00@evil.example/ ]");
    // Near the length limit an escape is left out whole, never cut.
    auto nulAtEnd = Runs(*ReadRtf("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"" + longUrl.substr(0, 2046) +
                                  "\\'00\"}{\\fldrslt y}}}"));
    ASSERT_GE(nulAtEnd.size(), 1u);
    EXPECT_EQ(nulAtEnd[0].linkDest, longUrl.substr(0, 2046));
    // A field that is not a hyperlink adds nothing; its result is text.
    EXPECT_EQ(Text(*ReadRtf("{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}")), "3");
}

// Input made to exhaust the reader is read, or refused, in bounded time and memory.
TEST(RtfReader, HostileInputStaysBounded) {
    {
        std::string deep = "{\\rtf1 a" + std::string(100000, '{') + "b" + std::string(100000, '}') + "c}";
        auto exchange = ReadRtf(deep);
        std::string text = Text(*exchange);
        EXPECT_EQ(text.front(), 'a');
        EXPECT_EQ(text.back(), 'c');  // the group deeper than the limit is read past
    }
    {
        std::string fonts = "{\\rtf1{\\fonttbl";
        for (int i = 0; i < 10000; ++i) fonts += "{\\f" + std::to_string(i) + " Font" + std::to_string(i) + ";}";
        fonts += "}\\f9999 x}";
        auto exchange = ReadRtf(fonts);
        tCmpHeader header;
        exchange->GetHeader(&header);
        EXPECT_LE(header.fontCount, kRtfMaxFonts);
        EXPECT_EQ(Text(*exchange), "x");
    }
    {
        std::string styles = "{\\rtf1 ";
        for (int i = 0; i < 20000; ++i) styles += "\\fs" + std::to_string(i % 30000) + "\\li" + std::to_string(i) + " x";
        styles += "}";
        auto exchange = ReadRtf(styles);
        tCmpHeader header;
        exchange->GetHeader(&header);
        EXPECT_LE(header.styleCount, kRtfMaxStyles + 1);
        EXPECT_EQ(Text(*exchange), std::string(20000, 'x'));
    }
    {
        std::string marks = "{\\rtf1 ";
        for (int i = 0; i < 10000; ++i) marks += "{\\*\\bkmkstart m" + std::to_string(i) + "}x";
        marks += "}";
        auto exchange = ReadRtf(marks);
        tCmpHeader header;
        exchange->GetHeader(&header);
        EXPECT_LE(header.objectCount, kRtfMaxObjects + 1);
    }
    // \bin beyond the end and parameters beyond 32 bits.
    EXPECT_EQ(Text(*ReadRtf("{\\rtf1 a{\\pict\\bin2147483647 xyz")), "a");
    EXPECT_EQ(Text(*ReadRtf("{\\rtf1 \\fs-99999999999999999999 x\\bin-5 y}")), "xy");
}

std::string ReadSample(const char* name) {
    std::ifstream in(qvtest::SourceDir() + "/tests/fuzz/corpus/rtf/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// RTF that LibreOffice wrote from an HTML page with faces, alignment, a link, an
// anchor, a list, a table and a small picture.
TEST(RtfReader, DocumentWrittenByLibreOffice) {
    std::string rtf = ReadSample("libreoffice_doc.rtf");
    ASSERT_FALSE(rtf.empty());
    auto exchange = ReadRtf(rtf);
    std::string text = Text(*exchange);
    // Its generator and page-style table are not text.
    EXPECT_EQ(text.rfind("Heading\r", 0), 0u) << text;
    EXPECT_NE(text.find("Plain Bold Italic Under Strike x2 H2O caf\xE9 \x93quoted\x94 \x97 dash\r"), std::string::npos) << text;
    std::map<std::string, uint16_t> faces;
    std::map<std::string, int16_t> aligns;
    int links = 0, labels = 0, pictures = 0;
    for (const RunView& run : Runs(*exchange)) {
        faces[run.text] |= run.style.face;
        aligns[run.text] = run.style.alignment;
        if (run.hasObject && run.object.classID == kClassBodyLink) {
            ++links;
            EXPECT_EQ(run.linkDest, "http://example.org/page?a=1&b=2");
        }
        if (run.hasObject && run.object.classID == kClassBodyLabel) {
            ++labels;
            EXPECT_EQ(run.objectData, "intro");
        }
        if (run.hasObject && run.object.classID == kClassBodyPicture) {
            ++pictures;
            EXPECT_EQ(run.object.dataType, dtMSWDIB);
        }
    }
    EXPECT_EQ(faces["Bold"], kFaceBold);
    EXPECT_EQ(faces["Italic"], kFaceItalic);
    EXPECT_EQ(faces["Under"], kFaceUnderline);
    EXPECT_EQ(faces["Strike"], kFaceStrike);
    EXPECT_EQ(faces["Plain "], 0);
    EXPECT_EQ(faces["the example"] & kFaceUnderline, kFaceUnderline);
    EXPECT_EQ(aligns["Centred"], 1);
    EXPECT_EQ(aligns["Right"], -1);
    EXPECT_EQ(aligns["Justified text that is long enough."], 2);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(labels, 1);
    std::vector<uint8_t> dib;
    int32_t w = 0, h = 0;
    std::string wmf = TinyMetafile();
    // The picture comes as a Windows metafile beside a form we skip.
    EXPECT_EQ(pictures, RtfMetafileToDIB(reinterpret_cast<const uint8_t*>(wmf.data()), wmf.size(), 8, 1, 1, &dib, &w, &h) ? 1 : 0);
}

TEST(RtfReader, DocumentWrittenByPandoc) {
    std::string rtf = ReadSample("pandoc_doc.rtf");
    ASSERT_FALSE(rtf.empty());
    auto exchange = ReadRtf(rtf);
    std::string text = Text(*exchange);
    // Characters outside ASCII come as \u, each with a character to fall back on.
    EXPECT_NE(text.find("Plain Bold Italic Under Strike x2 H2O caf\xE9 \x93quoted\x94 \x97 dash"), std::string::npos)
        << text;
    std::map<std::string, uint16_t> faces;
    int links = 0;
    for (const RunView& run : Runs(*exchange)) {
        faces[run.text] |= run.style.face;
        if (run.hasObject && run.object.classID == kClassBodyLink) ++links;
    }
    EXPECT_EQ(faces["Bold"], kFaceBold);
    EXPECT_EQ(faces["Italic"], kFaceItalic);
    EXPECT_EQ(faces["Under"], kFaceUnderline);
    EXPECT_EQ(faces["Strike"], kFaceStrike);
    EXPECT_EQ(faces["2"], kFaceSuperscript | kFaceSubscript);  // one of each
    EXPECT_EQ(links, 1);
}

// The tokeniser's events, as a destination of the tests' own sees them.
class RecordingDest : public CRtfDest {
public:
    explicit RecordingDest(std::vector<std::string>* log) : CRtfDest(nullptr), log(log) {}
    CRtfDest* HandleControl(const char* word, int32_t param) override {
        log->push_back(std::string("\\") + word + (param == kRtfNoParam ? "" : "=" + std::to_string(param)));
        return std::strcmp(word, "skip") == 0 ? nullptr : this;
    }
    void HandleText(const char* bytes, size_t length) override { log->push_back("'" + std::string(bytes, length) + "'"); }
    void HandleData(const uint8_t* bytes, size_t length) override {
        log->push_back("#" + std::string(reinterpret_cast<const char*>(bytes), length));
    }
    std::vector<std::string>* log;
};

TEST(RtfReader, TokeniserEvents) {
    struct Case {
        const char* rtf;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"{\\a1 b\\c-2 d\\e f}", {"\\a=1", "'b'", "\\c=-2", "'d'", "\\e", "'f'"}},
        {"{x\\-y}", {"'x'", "'-'", "'y'"}},
        {"{\\x-}", {"\\x", "'-'"}},
        {"{\\bin2 {}z}", {"\\bin=2", "#{}", "'z'"}},
        {"{\\bin0 q}", {"'q'"}},
        {"{a{\\skip b{c}\\d}e}", {"'a'", "\\skip", "'e'"}},
        {"{\\*\\q}", {"\\*", "\\q"}},
        {"{\\'zz}", {"'zz'"}},
        {"{\\w40000 x}", {"\\w", "'x'"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        CRtfParser parser(nullptr);
        parser.SetRootDestination(new RecordingDest(&log));
        std::string rtf = c.rtf;
        parser.ParseRtfBuffer(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size());
        EXPECT_EQ(log, c.events) << c.rtf;
    }
}

}  // namespace
