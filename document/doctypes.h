// Small value types shared by the document model: colours, points and
// rectangles in document coordinates, the compact text style of the drawing
// layer, the drop data types a document names its data by, class ids of the
// model and the four-word style mode set.
#pragma once

#include <cstdint>
#include "framework/exchange/parceltypes.h"
#include "framework/graphics/longrect.h"

// A colour as the drawing layer holds it: red, green, blue and a fourth byte that
// is carried along unchanged.
struct TQRGBColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t fourth = 0;
};

// Colours in styles and document properties are 32-bit values 0xRRGGBBxx.
inline TQRGBColour LongToTQColour(uint32_t colour) {
    return TQRGBColour{static_cast<uint8_t>(colour >> 24), static_cast<uint8_t>(colour >> 16),
                       static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
}
inline uint32_t TQColourToLong(TQRGBColour colour) {
    return (uint32_t{colour.red} << 24) | (uint32_t{colour.green} << 16) | (uint32_t{colour.blue} << 8) |
           colour.fourth;
}
inline constexpr uint32_t kWhiteColourLong = 0xFFFFFF00;

// A point of the drawing layer (horizontal, vertical).
struct TQPoint {
    int32_t h = 0;
    int32_t v = 0;
};

// Document coordinates (tLongRect is the drawing layer's).
struct tLongPoint {
    int32_t v = 0;
    int32_t h = 0;
};
struct tFloatPoint {
    double h = 0;
    double v = 0;
};
struct tFloatRect {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// The drawing layer's compact text style.
struct TQTextStyle {
    int16_t fontId = -1;
    uint8_t face = 0;  // 1 bold, 2 italic, 4 underline, 8 literal HTML, 0x20 quoted, 0x40 extended
    int16_t size = 10;
    TQRGBColour colour;
};

// Kinds of data that are copied, dragged and stored: the framework's drop data
// types (framework/exchange/parceltypes.h).

// The four-character code (also the Mac file type) of a drop data type; 0 for a
// type the document does not know.
uint32_t DocDropTypeCode(int32_t type);

// Class ids of the document model.
enum : int32_t {
    kClassEditProp = 203,
    kClassFontDef = 204,
    kClassNumSpec = 206,
    kClassRevDef = 42,
    kClassStyle = 207,
    kClassTextStyle = 208,
    kClassPictureStyle = 209,
    kClassMarkerStyle = 210,
    kClassRuleStyle = 211,
    kClassPageBreakStyle = 212,
    kClassTableStyle = 218,
    kClassBodyObject = 39,
    kClassBodyText = 48,
    kClassBodyPicture = 49,
    kClassBodyLink = 50,
    kClassBodyLabel = 51,
    kClassBodyRule = 52,
    kClassBodyTable = 53,
    kClassBodyCell = 54,
    kClassBodyDocProps = 202,
    kClassBodyQuote = 213,
    kClassBodyPageBreak = 214,
    kClassBodyParaRenum = 217,
};

// Which attributes a style change applies, or a query found common: the
// attribute word, the text word, the paragraph word and the object word.
struct tStyleModeSet {
    uint32_t attr = 0;
    uint32_t text = 0;
    uint32_t para = 0;
    uint32_t object = 0;
};

// The set that gives a range a style outright: every attribute replaced, nothing
// stepped, toggled, added or removed.
inline constexpr tStyleModeSet kCompleteStyleModeSet{0xFFFFFF1F, 0xFFFFFF8B, 0xFFFF9FFF, 0xFFFFFFFF};

// Style attribute bits.
enum : uint32_t {
    kAttrURLText = 0x001,
    kAttrQuoted = 0x002,
    kAttrComposition = 0x004,
    kAttrExtended = 0x008,
    kAttrLiteralHTML = 0x010,
    kAttrConvertedComposition = 0x020,
    kAttrHidden = 0x040,
    kAttrHyperlinkText = 0x400,
};

// Text face bits.
enum : uint16_t {
    kFaceBold = 0x01,
    kFaceItalic = 0x02,
    kFaceUnderline = 0x04,
    kFaceLiteralHTML = 0x08,
    kFaceStrike = 0x10,
    kFaceSuperscript = 0x20,
    kFaceSubscript = 0x40,
};
