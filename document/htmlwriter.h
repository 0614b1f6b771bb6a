// Writing a document exchange's content as HTML for other programs (browsers,
// word processors, pandoc): paragraphs at the content's line ends, bold,
// italic, underline and strike-through as their tags, the text's colour, size
// and font face as a span's style, links as anchors, and pictures of PNG,
// JPEG, GIF or BMP data as images of data: URIs (other pictures are left out).
// The text is UTF-8, converted from the program's character set.
#pragma once

#include <string>

#include "document/docextranslator.h"

class CDocExchange;

// The HTML of the content; false without an exchange or runs.
bool WriteHtml(std::string* out, CDocExchange* exchange);

// The translator that gives a document exchange the HTML type (drop data type
// 28): content asked for as HTML is written by WriteHtml. Nothing is imported:
// HTML that comes in is read as RTF (framework/exchange/htmlrtf.h).
class CHtmlTranslator : public CDocExTranslator {
public:
    int CanImport(int32_t type) override;
    int CanExport(int32_t type) override;
    int Import(TQHandle data, int32_t type) override;
    // The content as HTML into the emptied handle; 1 when written.
    int Export(TQHandle handle, int32_t type, uint16_t charset) override;
};
