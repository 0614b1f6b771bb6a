// Writing a document exchange's content as Rich Text Format: one group on a
// single line with the fonts, colours, character and paragraph formatting,
// pictures as device-independent bitmaps, bookmarks, hyperlink fields and the
// program's own word \qvqt for quoted text. The RTF reader reads back everything
// it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/nativeformat.h"
#include "foundation/tqtypes.h"

class CDocExchange;

class CRtfWriter {
public:
    CRtfWriter() = default;
    CRtfWriter(const CRtfWriter&) = delete;
    CRtfWriter& operator=(const CRtfWriter&) = delete;

    // Appends the RTF of the content to the handle. 0 on success; -1 without a
    // handle or an exchange, or for content without styles; another error code
    // when memory runs out. The charset is not used: text, names and URLs are
    // written in the content's own bytes.
    int WriteRtfBuffer(TQHandle output, uint16_t charset, CDocExchange* exchange);
    // The same into a string (the whole RTF, or what was written before a failure).
    int WriteRtf(std::string* output, CDocExchange* exchange);

    // Text as RTF: tabs, line ends, the typographic bytes 0x91-0x97 as words,
    // escaped braces and backslashes, other bytes outside 32-126 as \'xx.
    static void EmitRtfText(std::string* out, const uint8_t* bytes, size_t length);
    // A name or link destination as RTF text: bytes 32-126 other than the
    // backslash and braces as they are, everything else as \'xx.
    static void EscapeChar(std::string* out, uint8_t byte);
    // Bytes as lowercase hexadecimal, two digits each, no line breaks.
    static void EmitRtfHex(std::string* out, const uint8_t* bytes, size_t length);

private:
    int EmitRtf();
    int EmitRtfFontTable();
    int EmitRtfColourTable();
    int EmitRtfRuns();
    void EmitRtfStyle(const tCmpStylRec& style, bool full);
    // False when the object is not written (its run's text stands instead).
    bool EmitRtfObject(const tCmpObjRec& object, const tCmpStylRec* style);
    bool EmitRtfPicture(const tCmpObjRec& object, const tCmpStylRec* style);
    bool EmitRtfLink(const tCmpObjRec& object);
    bool EmitRtfMarker(const tCmpObjRec& object);
    void CloseLink();
    int32_t GetColourIndex(uint32_t colour) const;
    int32_t AddColour(uint32_t colour);

    std::string* out = nullptr;
    CDocExchange* exchange = nullptr;
    uint32_t colours[257] = {};
    int32_t colourCount = 0;
    int32_t linkColourIndex = -1;
    bool linkOpen = false;
    bool fontWritten = false;
    tCmpStylRec previous;
    std::vector<int16_t> previousTabs;
};
