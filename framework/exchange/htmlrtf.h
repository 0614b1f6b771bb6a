// HTML that other programs (browsers, word processors) put on the desktop's
// clipboard or drag, read with libxml2's HTML parser and written as the RTF the
// program's documents read, so that it pastes and drops as styled text.
//
// What is kept: bold (b, strong), italic (i, em), underline (u, ins),
// strike-through (s, strike, del), font colour, size and face (font's color,
// size 1-7 and face, and the same from a style attribute's color, font-size in
// pt or px, font-family, font-weight and font-style, text-decoration), headings
// (bold, larger), paragraphs and line breaks (p, div, li, h1-h6, tr,
// blockquote, br), links (a href, as hyperlink fields) and pictures given in
// data: URIs of PNG or JPEG (img src). Other pictures, scripts, styles and the
// head are left out; white space is collapsed as a browser shows it.
#pragma once

#include <string>
#include <string_view>

// The registered clipboard format HTML travels under ("text/html": UTF-8 HTML
// without the Windows clipboard's header).
inline constexpr const char kHtmlClipboardFormat[] = "text/html";

// The RTF of the HTML; false when it cannot be read at all.
bool HtmlToRtf(std::string_view html, std::string* rtf);
