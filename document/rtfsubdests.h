// The destinations that the RTF document destination hands a group to: the
// font table, the colour table, a picture, a bookmark and the instruction of a
// hyperlink field. Each collects its group; the picture, bookmark and hyperlink
// destinations add their object, style and run when they are deleted.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/rtfparser.h"

class CRtfFontDest : public CRtfDest {
public:
    explicit CRtfFontDest(CDocExchange* exchange);

    CRtfDest* HandleControl(const char* word, int32_t param) override;
    void HandleText(const char* bytes, size_t length) override;

    // The exchange's font index for an RTF font number; -1 when the table has
    // no such font.
    int32_t GetFont(int32_t rtfNumber) const;

private:
    char name[256];
    int nameLength = 0;
    int32_t number = 0;
    tCmpFontRec font;
    int32_t entries = 0;
    std::unordered_map<int32_t, int32_t> fonts;  // RTF number -> exchange index; the newest entry wins
};

class CRtfColourDest : public CRtfDest {
public:
    explicit CRtfColourDest(CDocExchange* exchange);

    CRtfDest* HandleControl(const char* word, int32_t param) override;
    void HandleText(const char* bytes, size_t length) override;

    // The colour of entry `index`; black when the index is outside the entries.
    uint32_t GetColour(int32_t index) const;
    int32_t Count() const { return count; }

private:
    uint32_t colours[256] = {};
    int32_t count = 0;
    int32_t position = 0;
    uint32_t building = 0;
};

// Picture kinds of \pict.
enum : int32_t {
    kRtfPictWinBitmap = 1,
    kRtfPictDIB = 2,
    kRtfPictWinMetafile = 3,
    kRtfPictMacPict = 4,
    kRtfPictOS2Metafile = 5,
    kRtfPictPNG = 6,
    kRtfPictJPEG = 7,
};

class CRtfPictDest : public CRtfSubDest {
public:
    CRtfPictDest(CDocExchange* exchange, CRtfMainDest* document);
    // Adds the picture (converted first when it is a Windows metafile).
    ~CRtfPictDest() override;

    CRtfDest* HandleControl(const char* word, int32_t param) override;
    void HandleText(const char* bytes, size_t length) override;
    void HandleData(const uint8_t* bytes, size_t length) override;

    int32_t DataType() const { return dataType; }
    int32_t Kind() const { return kind; }
    int16_t PictSpace() const { return pictSpace; }

private:
    std::vector<uint8_t> data;
    int32_t dataType = dtNull;
    int32_t kind = kRtfPictWinBitmap;
    int32_t picw = 0;
    int32_t pich = 0;
    int32_t widthBytes = 0;
    int32_t planes = 1;
    int32_t bitsPixel = 8;
    int32_t mapMode = 0;
    int16_t pictSpace = 5;
};

class CRtfMarkerDest : public CRtfSubDest {
public:
    CRtfMarkerDest(CDocExchange* exchange, CRtfMainDest* document);
    // Adds the label object and its "[Marker]" run when a name was read.
    ~CRtfMarkerDest() override;

    CRtfDest* HandleControl(const char* word, int32_t param) override;
    void HandleText(const char* bytes, size_t length) override;

private:
    char name[256] = {};
};

class CRtfLinkDest : public CRtfSubDest {
public:
    CRtfLinkDest(CDocExchange* exchange, CRtfMainDest* document);
    // Adds the link object and its "[ destination ]" run when a destination was
    // read.
    ~CRtfLinkDest() override;

    CRtfDest* HandleControl(const char* word, int32_t param) override { return this; }
    void HandleText(const char* bytes, size_t length) override;

    static constexpr size_t kDestinationSize = 2048;
    static constexpr size_t kTitleSize = 255;
    static constexpr size_t kInstructionSize = 8192;

private:
    std::string instruction;  // the field instruction's text, at most kInstructionSize bytes
};

// Checks a Windows metafile before it is played: its header and every record
// against the data, counts and embedded bitmaps against their record. Pen
// widths and font sizes larger than the picture are clamped in place, and the
// header's largest-record size is set to the largest record there is. False
// when the metafile is damaged.
bool CheckRtfMetafile(std::vector<uint8_t>* metafile);

// Turns a Windows metafile into a device-independent bitmap (header, palette
// and pixels, without the 14-byte file header). False when it cannot be played
// back, fails the check above, or needs more drawing than a picture is allowed;
// the bitmap's size comes back in width and height.
bool RtfMetafileToDIB(const uint8_t* data, size_t length, int32_t mapMode, int32_t extentX, int32_t extentY,
                      std::vector<uint8_t>* dib, int32_t* width, int32_t* height);
