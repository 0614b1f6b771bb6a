// The document's runs as HTML for other programs: read from RTF into an
// exchange, then written; each case lists what the HTML holds and what it
// must not.
#include "document/htmlwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/handles.h"
#include "framework/exchange/parceltypes.h"
#include "tests/document/rtf_fixture.h"
#include "tests/editor/picture_bytes.h"

namespace {

// Writes two lowercase digits for each byte, the high half first, which is how RTF carries picture
// data: byte 0x89 becomes "89".
std::string HtmlWriterHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned because a negative char, shifted right, would index in front
    // of the digit table.
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

TEST(HtmlWriter, RunsBecomeTagsSpansParagraphsLinksAndPictures) {
    const std::string png = edtest::RedPng();
    // "iVBORw0KGgo" is the base64 of a PNG's signature.
    struct Case {
        const char* what;
        std::string rtf;
        // Every string in `holds` must occur somewhere in the HTML and none in `lacks` may;
        // neither order nor number of occurrences is checked.
        std::vector<std::string> holds, lacks;
    };
    // RTF sizes are in half points, so \fs36 is expected as 18pt. The colour table opens with an
    // empty entry, which makes \cf1 the red one. Inside the link address the & has to be escaped
    // just as in text.
    const Case cases[] = {
        {"faces",
         "{\\rtf1 plain {\\b bold} {\\i it} {\\ul under} {\\strike gone} {\\super up}}",
         {"plain ", "<b>bold</b>", "<i>it</i>", "<u>under</u>", "<s>gone</s>", "<sup>up</sup>"},
         {"<b>plain"}},
        {"colour, size and face in one span",
         "{\\rtf1{\\fonttbl{\\f0 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}plain {\\f0\\fs36\\cf1 red "
         "{\\b bold}}}",
         {"<span style=\"color:#ff0000;font-size:18pt;font-family:'Courier New';\">red <b>bold</b></span>"},
         {"font-size:10pt"}},
        {"text escaped, the program's characters in UTF-8",
         "{\\rtf1 a<b & c>d caf\\'e9 \\'93q\\'94}",
         {"a&lt;b &amp; c&gt;d caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
         {"a<b"}},
        {"paragraphs", "{\\rtf1 one\\par two}", {"<p>one</p>\n<p>two</p>"}, {}},
        {"a link around its text",
         "{\\rtf1 see {\\field{\\*\\fldinst {HYPERLINK \"http://example.com/?a=1&b=2\"}}{\\fldrslt site}} end}",
         {"<a href=\"http://example.com/?a=1&amp;b=2\">site</a> end"},
         {}},
        {"a PNG picture as a data: image",
         "{\\rtf1 x{\\pict\\pngblip " + HtmlWriterHex(png) + "}y}",
         {"x<img src=\"data:image/png;base64,iVBORw0KGgo", "\">y"},
         {}},
        {"a bitmap without a file's header is left out",
         "{\\rtf1 x{\\pict\\dibitmap0\\picw1\\pich1 "
         "280000000100000001000000010018000000000004000000000000000000000000000000000000000000ff00}y}",
         {"x", "y"},
         {"<img"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CDocExchange> exchange = rtftest::ReadRtf(c.rtf);
        std::string html;
        ASSERT_TRUE(WriteHtml(&html, exchange.get()));
        // A search from position 0 tests the beginning only: each result must open with this head
        // and go straight into the first paragraph.
        EXPECT_EQ(html.rfind("<html><head><meta charset=\"utf-8\"></head><body><p>", 0), 0u) << html;
        for (const std::string& h : c.holds) EXPECT_NE(html.find(h), std::string::npos) << h << "\n" << html;
        for (const std::string& l : c.lacks) EXPECT_EQ(html.find(l), std::string::npos) << l << "\n" << html;
    }
    // The picture's bytes whole, in base64.
    std::unique_ptr<CDocExchange> picture = rtftest::ReadRtf("{\\rtf1 {\\pict\\pngblip " + HtmlWriterHex(png) + "}}");
    std::string html;
    ASSERT_TRUE(WriteHtml(&html, picture.get()));
    const size_t at = html.find("base64,");
    ASSERT_NE(at, std::string::npos);
    // Skips the 7 characters of "base64," and stops at the quote that closes the attribute.
    const std::string encoded = html.substr(at + 7, html.find('"', at) - at - 7);
    // Base64 writes 4 characters for each 3 bytes begun: 70 bytes would give 72 / 3 * 4 = 96. A
    // picture cut short would miss this length.
    EXPECT_EQ(encoded.size(), (png.size() + 2) / 3 * 4);
    // Empty content is no HTML; the translator writes only its own type.
    CDocExchange empty;
    // The string still holds the previous HTML, so the return value is what tells a caller that
    // nothing was written.
    EXPECT_FALSE(WriteHtml(&html, &empty));
    CHtmlTranslator translator;
    EXPECT_EQ(translator.CanExport(dtHTML), 1);
    EXPECT_EQ(translator.CanExport(dtRTF), 0);
    // The translator works in one direction: it exports HTML but does not read it.
    EXPECT_EQ(translator.CanImport(dtHTML), 0);
}

}  // namespace
