// Small value types shared by the document model: colours, points and
// rectangles in document coordinates, the compact text style of the drawing
// layer, the drop data types a document names its data by, class ids of the
// model and the four-word style mode set.
#pragma once

#include <cstdint>
#include "framework/exchange/parceltypes.h"
#include "framework/graphics/longrect.h"
#include "framework/windows/fwtypes.h"

// Colours (TQRGBColour, and the 32-bit form 0xRRGGBBxx of styles and document
// properties: LongToTQColour, TQColourToLong) and points (TQPoint) are the
// drawing layer's.
inline constexpr uint32_t kWhiteColourLong = 0xFFFFFF00;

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

// Text face bits: bold, italic, underline and literal HTML (1, 2, 4, 8) are the
// drawing layer's; the document adds these.
enum : uint16_t {
    kFaceStrike = 0x10,
    kFaceSuperscript = 0x20,
    kFaceSubscript = 0x40,
};
