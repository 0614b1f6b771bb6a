// The drawing half of the Win32-shaped platform layer: device contexts, pens,
// brushes, fonts, bitmaps, DIBs, regions, mapping modes, text, shapes, blits with
// ternary raster operations, palettes and printer (PDF) device contexts.
//
// Pixels live in 32-bit ARGB buffers (cairo image surfaces for windows); shapes
// are rasterised without antialiasing and combined with the destination through
// the DC's mix mode, so the boolean raster operations are exact. Text is drawn
// with grayscale antialiasing from FreeType fonts found through fontconfig.
//
// Strings given to the A functions are in the system charset (1252).
#pragma once

#include <cstdint>

#include "platform/surface.h"
#include "platform/wintypes.h"

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------
using HGDIOBJ = void*;
// One handle type for each kind of object, while SelectObject, GetCurrentObject, GetStockObject
// and DeleteObject work with the untyped HGDIOBJ. A caller that keeps their result as a pen or
// font handle has to cast it to the kind it knows it holds.
QV_DECLARE_HANDLE(HPEN);
QV_DECLARE_HANDLE(HBRUSH);
QV_DECLARE_HANDLE(HFONT);
QV_DECLARE_HANDLE(HBITMAP);
QV_DECLARE_HANDLE(HRGN);
QV_DECLARE_HANDLE(HPALETTE);

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    // Red sits in the lowest byte, so RGB(0x11, 0x22, 0x33) is 0x00332211. An ARGB pixel has red
    // in bits 16 to 23 instead, so red and blue must be swapped when a COLORREF goes into a pixel
    // buffer or comes out of one.
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// The three getters look only at their own byte. They give the same answer for RGB and PALETTERGB
// values, but on a PALETTEINDEX value they return pieces of the index.
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// The top byte marks the kind of COLORREF: 0 for RGB, 2 here and 1 for PALETTEINDEX. Comparing a
// PALETTERGB value with a plain RGB value therefore fails even when the colour is the same.
inline constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }
// The low 16 bits hold an index, not a colour: PALETTEINDEX(5) is 0x01000005, which GetRValue
// would read as red 5.
inline constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
// The top byte is 0xFF, which none of the three builders above produces, so this value cannot be
// mistaken for a colour they made. White is 0x00FFFFFF.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------
// Object types, stock objects
// ---------------------------------------------------------------------------
inline constexpr DWORD OBJ_PEN = 1;
// These names are typed constants, not macros: they obey scope and cannot be tested with #ifdef.
// Being inline, each is one object however many source files include the header.
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_METADC = 4;
inline constexpr DWORD OBJ_PAL = 5;
inline constexpr DWORD OBJ_FONT = 6;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_REGION = 8;
inline constexpr DWORD OBJ_METAFILE = 9;
inline constexpr DWORD OBJ_MEMDC = 10;
inline constexpr DWORD OBJ_EXTPEN = 11;

// Stock object numbers share one range for GetStockObject: 0 to 5 are brushes, 6 to 8 pens, 15 the
// palette and the others fonts. There is no number 9.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;

// ---------------------------------------------------------------------------
// Pens and brushes
// ---------------------------------------------------------------------------
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;
// Takes the line style out of a pen style that carries other bits: a style of 0x00010001 masked
// with 0xF leaves 1, PS_DASH.
inline constexpr int PS_STYLE_MASK = 0x0000000F;

inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
// An alias, so a switch may name only one of BS_NULL and BS_HOLLOW; both as cases would be a
// duplicate and fail to compile.
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;

inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// The Win32 layout, in which the width is a POINT and only its x counts.
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // What this holds depends on lbStyle: one of the HS_ numbers for BS_HATCHED, or a bitmap
    // handle for BS_PATTERN. It is pointer-sized because a handle would not fit in a 32-bit field
    // on a 64-bit build.
    uintptr_t lbHatch;
};

// ---------------------------------------------------------------------------
// Mix modes (binary raster operations) and ternary raster operations
// ---------------------------------------------------------------------------
inline constexpr int R2_BLACK = 1;
// Each R2 value less one is a four-bit truth table, with bit number 2 * pen + destination.
// R2_COPYPEN is 13, and 12 is binary 1100: the result is 1 exactly where the pen bit is 1.
// R2_XORPEN is 7, and 6 is binary 0110: 1 where pen and destination differ. The numbers can
// therefore be evaluated and must not be reordered.
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Bits 16 to 23 of a ternary code are a truth table, with bit number 4 * pattern + 2 * source +
// destination. Here 0xCC is binary 11001100, set at 2, 3, 6 and 7, which is wherever the source
// bit is 1.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
// The table 0x66 is binary 01100110, set at 1, 2, 5 and 6: the result is source XOR destination.
// Applying it twice with the same source brings the destination back.
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
// The table 0xF0 is set at bits 4 to 7, where the pattern is 1, so the source plays no part.
// PATINVERT, DSTINVERT, BLACKNESS and WHITENESS do not depend on the source either, which is what
// makes a code usable with PatBlt.
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// ---------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------
inline constexpr int TRANSPARENT = 1;
// The background mode starts at 1, so 0 is left free for SetBkMode to report failure.
inline constexpr int OPAQUE = 2;

inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

inline constexpr int MM_TEXT = 1;
// In Win32 the fixed metric, English and twips modes have y growing upwards, unlike MM_TEXT. A
// height that is positive on screen becomes negative there, so rectangles and font heights need
// their signs checked when the mode changes.
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
// Only this mode and MM_ANISOTROPIC take their scale from the window and viewport extents; the
// others have a fixed scale. With a window extent of 1000 and a viewport extent of 500, logical
// 200 maps to device 100 when both origins are 0.
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
// The STRETCH_ names are second names for the same four values, so either set can be compared with
// what GetStretchBltMode returns.
inline constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
inline constexpr int STRETCH_ORSCANS = WHITEONBLACK;
inline constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
inline constexpr int STRETCH_HALFTONE = HALFTONE;

inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
// Alignments are fields, not separate flags: 6 contains the bit of TA_RIGHT. Test with (align &
// TA_CENTER) == TA_CENTER before testing for TA_RIGHT, or centred text is taken for right-aligned
// text.
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
// Contains the bit of TA_BOTTOM in the same way, as 24 is 16 + 8. Testing only for 8 would treat
// baseline text as bottom-aligned.
inline constexpr UINT TA_BASELINE = 24;
// Needed as a separate failure value because 0 is a valid alignment: left, top and no update of
// the current position.
inline constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// ---------------------------------------------------------------------------
// Regions
// ---------------------------------------------------------------------------
inline constexpr int ERROR = 0;
inline constexpr int RGN_ERROR = ERROR;
// An empty region is a success and not zero. A plain truth test of CombineRgn or GetClipBox tells
// only that the call worked; compare with NULLREGION to learn whether anything is left.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
// The one mode here whose result depends on operand order: src1 without src2. RGN_AND, RGN_OR and
// RGN_XOR are symmetric.
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// ---------------------------------------------------------------------------
// Device capabilities
// ---------------------------------------------------------------------------
inline constexpr int DRIVERVERSION = 0;
// The answer to this index is one of the DT_ values below, such as DT_RASDISPLAY or DT_RASPRINTER.
inline constexpr int TECHNOLOGY = 2;
// HORZSIZE and VERTSIZE are in millimetres while HORZRES and VERTRES are in pixels, so the two
// pairs cannot be mixed without a conversion.
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMBRUSHES = 16;
inline constexpr int NUMPENS = 18;
inline constexpr int NUMFONTS = 22;
// Can be -1 at high colour depths, so check for that before a comparison such as count <= 16,
// which -1 would pass.
inline constexpr int NUMCOLORS = 24;
inline constexpr int CURVECAPS = 28;
inline constexpr int LINECAPS = 30;
inline constexpr int POLYGONALCAPS = 32;
inline constexpr int TEXTCAPS = 34;
inline constexpr int CLIPCAPS = 36;
inline constexpr int RASTERCAPS = 38;
inline constexpr int ASPECTX = 40;
inline constexpr int ASPECTY = 42;
inline constexpr int ASPECTXY = 44;
// Pixels per logical inch, the usual factor for turning points into pixels: 12 points at 96 per
// inch are 12 * 96 / 72 = 16 pixels.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int NUMRESERVED = 106;
inline constexpr int COLORRES = 108;
// The whole sheet in device units, where HORZRES covers just the printable width. PHYSICALOFFSETX
// and PHYSICALOFFSETY give the distance from the sheet's corner to the printable area.
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;

// These three share the DT_ prefix with the DrawText flags further down but are unrelated:
// DT_RASDISPLAY and DT_CENTER are both 1.
inline constexpr int DT_PLOTTER = 0;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;

// Bits of the RASTERCAPS answer, to be tested with &, not compared for equality.
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_BANDING = 0x0002;
inline constexpr int RC_SCALING = 0x0004;
inline constexpr int RC_BITMAP64 = 0x0008;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_FLOODFILL = 0x1000;
inline constexpr int RC_STRETCHDIB = 0x2000;

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------
inline constexpr int LF_FACESIZE = 32;
inline constexpr int LF_FULLFACESIZE = 64;

inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_EXTRALIGHT = 200;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_MEDIUM = 500;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_EXTRABOLD = 800;
inline constexpr int FW_HEAVY = 900;

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE OEM_CHARSET = 255;

inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_STRING_PRECIS = 1;
inline constexpr BYTE OUT_CHARACTER_PRECIS = 2;
inline constexpr BYTE OUT_STROKE_PRECIS = 3;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE OUT_DEVICE_PRECIS = 5;
inline constexpr BYTE OUT_RASTER_PRECIS = 6;
inline constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;

// The low two bits of a pitch-and-family byte hold the pitch and the high four bits the family:
// VARIABLE_PITCH | FF_SWISS is 0x22. Mask with 0xF0 before comparing with an FF_ value.
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means a VARIABLE pitch font.
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
// These bits share the byte with the family, so tmPitchAndFamily should be tested bit by bit and
// not compared as a whole.
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr BYTE TMPF_DEVICE = 0x08;

inline constexpr DWORD RASTER_FONTTYPE = 0x0001;
inline constexpr DWORD DEVICE_FONTTYPE = 0x0002;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

struct LOGFONTA {
    // In Win32 a negative height asks for a character height and a positive one for a cell height,
    // which includes internal leading. For 12 points at 96 per inch the usual value is -16.
    LONG lfHeight;
    LONG lfWidth;
    // Escapement and orientation count tenths of a degree, so 900 is a quarter turn.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
// Five 4-byte fields, eight single bytes and 32 characters make 20 + 8 + 32 = 60. The check also
// fails if LONG is ever 8 bytes wide, as a plain long is on 64-bit Linux.
static_assert(sizeof(LOGFONTA) == 60);

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // Internal leading lies inside tmHeight and external leading outside it, so the usual line
    // step is tmHeight + tmExternalLeading. tmHeight itself is tmAscent + tmDescent.
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// Repeats the fields of TEXTMETRICA in the same order and adds four more. The shared start must
// stay identical, because a font callback receives a TEXTMETRICA pointer and casts it to this
// type.
struct NEWTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};

struct ENUMLOGFONTA {
    // Must stay first: the address of the whole structure is then also the address of its
    // LOGFONTA, which is what lets a callback cast the pointer it gets.
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
};

// Called once per family (null family name) or once per style of the named
// family; the LOGFONTA is really an ENUMLOGFONTA and the TEXTMETRICA a
// NEWTEXTMETRICA. Returning 0 stops the enumeration.
using FONTENUMPROCA = int (*)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM);

// ---------------------------------------------------------------------------
// Bitmaps and DIBs
// ---------------------------------------------------------------------------
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included, so it can exceed width * bits / 8. Step
    // through rows with this and not with the width.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// Blue comes first, the reverse of a COLORREF. The four bytes cannot be copied over a COLORREF
// without swapping red and blue.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // A positive height means the rows are stored bottom-up, so the first row in memory is the
    // lowest; a negative one means top-down. Take the absolute value before using it as a row
    // count.
    LONG biHeight;
    WORD biPlanes;
    // DIB rows are padded to 4 bytes: ((width * bits + 31) / 32) * 4. Ten pixels of 24 bits give
    // (240 + 31) / 32 = 8, hence 32 bytes a row instead of 30.
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero stands for the full table at 8 bits and below, so an 8-bit DIB with 0 here has 256
    // colours.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// Three 4-byte fields, two 2-byte fields and six more 4-byte fields: 12 + 4 + 24 = 40. The
// structure is read straight from DIB data, so its size is part of the format.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Declared with one entry but used as the start of a longer table. The memory must be
    // allocated for the real count: 256 colours need 40 + 256 * 4 = 1064 bytes, while
    // sizeof(BITMAPINFO) is just 44.
    RGBQUAD bmiColors[1];
};

#pragma pack(push, 2)
// Packed to 2 bytes because bfSize follows a single WORD in the file. With normal alignment two
// padding bytes would go in before it, making 16 bytes and shifting every later field.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
// The pixels are uncompressed, and colour masks take the place of the colour table after the
// header.
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
// The colour table then holds 16-bit palette indices in place of RGBQUAD entries, which changes
// both its size and its meaning.
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD CBM_INIT = 0x04;

// ---------------------------------------------------------------------------
// Palettes
// ---------------------------------------------------------------------------
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // The first of palNumEntries entries, so the allocation has to cover them all: 4 + 256 * 4 =
    // 1028 bytes for a full palette.
    PALETTEENTRY palPalEntry[1];
};
inline constexpr BYTE PC_RESERVED = 0x01;
inline constexpr BYTE PC_EXPLICIT = 0x02;
inline constexpr BYTE PC_NOCOLLAPSE = 0x04;

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------
struct DOCINFOA {
    // To be set to sizeof(DOCINFOA) by the caller before StartDocA.
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;
    DWORD fwType;
};
// Print calls report failure with zero or a negative value, so test for <= 0 and not just for 0.
inline constexpr int SP_ERROR = -1;
inline constexpr int SP_APPABORT = -2;
using ABORTPROC = BOOL (*)(HDC, int);

// ---------------------------------------------------------------------------
// DrawText and edges
// ---------------------------------------------------------------------------
inline constexpr UINT DT_TOP = 0x00000000;
// DT_LEFT and DT_TOP are 0 and cannot be tested with &; they hold when the centre, right and
// bottom bits are absent.
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
// Vertical centring, like DT_BOTTOM, takes effect only together with DT_SINGLELINE.
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
// With this flag Win32 reads bits 8 to 15 of the format as the tab width, so the flags from
// DT_NOCLIP to DT_END_ELLIPSIS cannot be combined with it.
inline constexpr UINT DT_TABSTOP = 0x00000080;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
// Measures without drawing and writes the size into the rectangle, which is why DrawTextA takes a
// RECT that is not const.
inline constexpr UINT DT_CALCRECT = 0x00000400;
// Without this flag an ampersand underlines the next character and is not drawn itself, so text
// from users or files usually needs it.
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_INTERNAL = 0x00001000;
inline constexpr UINT DT_EDITCONTROL = 0x00002000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_MODIFYSTRING = 0x00010000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;

inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
// An edge joins one outer and one inner bit: raised is 1 + 4 = 5, sunken 2 + 8 = 10, etched 2 + 4
// = 6 and bump 1 + 8 = 9.
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr UINT BF_MIDDLE = 0x0800;
inline constexpr UINT BF_SOFT = 0x1000;
// Shrinks the caller's rectangle to the space inside the edge, so DrawEdge needs a RECT it can
// write to.
inline constexpr UINT BF_ADJUST = 0x2000;
inline constexpr UINT BF_FLAT = 0x4000;
inline constexpr UINT BF_MONO = 0x8000;

// ---------------------------------------------------------------------------
// Device contexts
// ---------------------------------------------------------------------------
// "DISPLAY" gives an information/drawing context on a private screen-sized
// surface; any other device name is a printer whose jobs become PDF files.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devMode);
// A memory DC in Win32 starts with a 1 x 1 monochrome bitmap, so a bitmap has to be selected
// before drawing is of use. Release it with DeleteDC.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
// A positive value names a state that SaveDC returned; a negative one counts back from the
// present, so -1 restores the latest save.
BOOL RestoreDC(HDC dc, int savedDC);
int GetDeviceCaps(HDC dc, int index);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// one, since an object must not be deleted while a DC uses it.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
DWORD GetObjectType(HGDIOBJ object);
// Returns the number of bytes stored. The structure that fits depends on the kind of object:
// BITMAP, LOGPEN, LOGBRUSH or LOGFONTA.
int GetObjectA(HGDIOBJ object, int size, LPVOID out);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetBrushOrgEx(HDC dc, POINT* out);

// Mapping
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetWindowOrgEx(HDC dc, POINT* out);
// Extents matter only in MM_ISOTROPIC and MM_ANISOTROPIC, so set the map mode first. In the
// isotropic mode the window extent goes before the viewport extent, which is adjusted to keep both
// axes at one scale.
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL GetWindowExtEx(HDC dc, SIZE* out);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* out);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL GetViewportExtEx(HDC dc, SIZE* out);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous);
// Converts the points in place. A RECT can be passed as two points, but where an axis is flipped
// its top and bottom may come back in reverse order.
BOOL DPtoLP(HDC dc, POINT* points, int count);
BOOL LPtoDP(HDC dc, POINT* points, int count);

// Pens, brushes, fonts
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
HFONT CreateFontIndirectA(const LOGFONTA* font);

// Bitmaps and DIBs
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Pass the window or display DC: a fresh memory DC has a monochrome bitmap selected, and a bitmap
// compatible with that is monochrome too.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// On success the address of the pixels is stored through bits. They belong to the bitmap and go
// away with it, so the caller must not free them; call GdiFlush before touching them after
// drawing.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
// With null bits the call fills in the header of info instead of copying rows, which lets a caller
// learn the size before allocating.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);

// Blits
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// Regions and clipping
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// The right and bottom edges are outside: a region from (0, 0) to (10, 10) holds pixels 0 to 9 on
// each axis.
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// dest must be an existing region, often a dummy from CreateRectRgn, since its contents are
// replaced; it may also be one of the sources.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
int GetRgnBox(HRGN region, RECT* out);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN region);
BOOL InvertRgn(HDC dc, HRGN region);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
// A null region removes the application's clipping. Region coordinates are device units, unlike
// the logical ones of IntersectClipRect.
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, RECT* out);
// 1 and the region's copy in `region` when the DC has an application clip region,
// 0 when it has none, -1 on error.
int GetClipRgn(HDC dc, HRGN region);
BOOL RectVisible(HDC dc, const RECT* rect);
BOOL PtVisible(HDC dc, int x, int y);

// Text
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx);
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
LONG TabbedTextOutA(HDC dc, int x, int y, LPCSTR text, int count, int tabCount, const INT* tabStops,
                    int tabOrigin);
DWORD GetTabbedTextExtentA(HDC dc, LPCSTR text, int count, int tabCount, const INT* tabStops);
// Measures a single line: line breaks in the text do not add to the height.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
int GetTextFaceA(HDC dc, int size, LPSTR face);
BOOL GetCharWidthA(HDC dc, UINT first, UINT last, INT* widths);
BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, INT* widths);
int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM lParam);

// Shapes and lines
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* out);
BOOL LineTo(HDC dc, int x, int y);
// Leaves the current position alone, while LineTo and PolylineTo start at it and move it.
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// Returns the colour really set, or CLR_INVALID on failure; SetPixelV gives just success or
// failure.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
// The right column and bottom row of the rectangle are not painted, so neighbouring rectangles
// that share an edge do not overlap.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverting the same rectangle twice restores the pixels, so a second call serves as the eraser.
// DrawFocusRect works the same way.
BOOL InvertRect(HDC dc, const RECT* rect);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
// Classic 3-D edges: white highlight, light grey, dark grey shadow, black.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

// Palettes (a 32-bit device has no hardware palette: these keep the entries
// and give true colours).
HPALETTE CreatePalette(const LOGPALETTE* palette);
// Returns the palette selected before, to be put back before the new one is deleted.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
COLORREF GetNearestColor(HDC dc, COLORREF color);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);

// Printing
int StartDocA(HDC dc, const DOCINFOA* info);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
int StartPage(HDC dc);
int EndPage(HDC dc);
int SetAbortProc(HDC dc, ABORTPROC proc);

// Finishes pending drawing, needed before reading or writing a DIB section's pixels directly.
BOOL GdiFlush();

// ---------------------------------------------------------------------------
// Platform extras (not Win32)
// ---------------------------------------------------------------------------
// The colour depth GetDeviceCaps reports for display DCs (BITSPIXEL; NUMCOLORS
// follows: 2, 16 or 256 for 1, 4 and 8 bits, -1 above). Drawing stays 32-bit.
// Default 32. Tests use it to reach low-colour code paths.
void QvSetReportedColorDepth(int bitsPerPixel);
int QvReportedColorDepth();
// The screen size display DCs report (HORZRES, VERTRES). Default 1024 x 768.
void QvSetReportedScreenSize(int width, int height);

// Page set-up of a printer DC: paper size in points (1/72 inch) and resolution.
struct QvPdfPageSetup {
    // Points turn into device pixels as pt * dpi / 72, so the defaults give 612 * 300 / 72 = 2550
    // by 792 * 300 / 72 = 3300 pixels.
    double widthPt = 612;   // US Letter
    double heightPt = 792;
    int dpi = 300;
};
// A printer DC whose job is written to `utf8Path` as a PDF file (one PDF page per
// StartPage/EndPage). DOCINFOA.lpszOutput, when given, overrides the path.
HDC QvCreatePdfDC(const char* utf8Path, const QvPdfPageSetup* setup = nullptr);
// Where a printer DC made by CreateDCA writes its jobs (a folder, UTF-8).
// Default: $QV_HOME/print, else $XDG_CACHE_HOME/qvclient/print (~/.cache/...).
void QvSetPrintFolder(const char* utf8Folder);
// The PDF path of the printer DC's current or last job ("" when none).
const char* QvPrinterOutputPath(HDC dc);

// Uses the repository's pinned font configuration (resources/fonts/fonts.conf)
// so that text widths and pixels are the same on every machine. Must be called
// before the first font is used; later calls do nothing. Also honoured at the
// first font use when QV_PINNED_FONTS=1 (the repository root then comes from
// QV_SOURCE_DIR or the current folder).
void QvUsePinnedFonts(const char* reposRoot);

// The surface a DC draws into (window DCs, DISPLAY DCs and the page image of
// printer DCs); null for memory DCs. For tests and screenshots.
QvSurface* QvDCSurface(HDC dc);
