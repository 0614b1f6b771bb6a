// The drawing layer: a QuickDraw-style interface over the platform's GDI.
//
// Every window, pane, box and field draws through these operations into the one
// current drawing target `gDC` (framework/graphics/drawstate.h), with a set of
// global "pen" settings (font, face, size, fore and back colour, pen) that the
// operations read and change. Font settings only edit `gLogFont` and mark it
// changed; the GDI font is made at the next text operation.
//
// Coordinates are device pixels of `gDC`. Templates, placements and server data
// use 72 units per inch; TQMapRectTo72 / TQMapRectFrom72 convert.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/longrect.h"
#include "framework/windows/fwtypes.h"
#include "platform/wingdi.h"

class CFontMapper;

// Metrics of the current font.
struct TQFontInfo {
    int16_t ascent;
    int16_t descent;
    int16_t widMax;      // the font's widest character
    int16_t leading;     // internal leading
    int16_t lineHeight;  // ascent + descent
};

// Alignment of one line of text.
using TQJust = int;
enum : int {
    kJustPlain = 0,
    kJustCentre = 1,
    kJustLeft = 2,
    kJustRight = -1,
};

// Kind of a byte in multi-byte text.
enum TQCharType : int {
    kCharSingle = 0,      // single byte below 0x80
    kCharSingleHigh = 1,  // single byte from 0x80
    kCharFirstByte = 2,   // first byte of a double-byte character
    kCharSecondByte = 3,  // second byte of a double-byte character
};

// Face flags of TQTextFace.
enum : int {
    kTextFaceBold = 1,
    kTextFaceItalic = 2,
    kTextFaceUnderline = 4,
    kTextFaceThin = 8,
};

// Standard colour indices: the system colour indices plus three of the layer's own.
enum : int {
    kStdColourWindowBack = 30,  // the window background colour
    kStdColourWindowText = 31,  // the window text colour
    kStdColourTeal = 32,        // palette-relative RGB 0, 160, 160
};

// Size of the program palette and of its inverse colour table.
inline constexpr int kPaletteEntries = 238;
inline constexpr int kPaletteSysColourBase = 230;
inline constexpr uint32_t kInverseCLUTBytes = 8192;

// ---------------------------------------------------------------------------
// Drawing state (process-wide; the user-interface thread only)
// ---------------------------------------------------------------------------
extern int gFace;                    // face flags last given to TQTextFace
extern int gSize;                    // size last given to TQTextSize (0 = default)
extern TQRGBColour gForeColour;      // text and paint colour
extern TQRGBColour gBackColour;      // last colour given to TQRGBBackColour
extern HPEN gPen;                    // pen of the last TQSetStdColourBack for a fore colour
extern HPALETTE ghPalette;           // the program palette (238 entries)
extern TQHandle ghInverseCLUT;       // 12-bit colour key -> palette index + 1
extern int16_t gMagnify;             // INI Magnification in percent, 0 = off
extern int16_t gFontFamily;          // INI Family (low six bits)
extern int16_t gCharSet;             // INI Charset (Windows font charset)
extern int16_t gOutPrecision;        // INI OUTPRECISION
extern int16_t gDefaultFontSize;     // INI FONTSIZE in points
extern int16_t gDefaultTextEditorFontSize;  // INI TEXTEDITORFONTSIZE in points
extern int gLogPixelsX;              // logical units per inch for sizes and 72-unit mapping
extern int gLogPixelsY;
extern CFontMapper* gpSystemFontMap;  // the table of installed fonts
extern int gUseRectVisible;          // 0: TQIsRectVisible answers "visible" at once
extern int g3DLook;                  // forms and boxes draw in 3-D
extern int SysColors[8];             // standard colours of the last eight palette entries

// While set, TQDrawText, TQDrawBoundedText and TQTextBox hand their text to
// gSaveAsTextProc instead of drawing (the text export of panes).
extern int gSaveAsText;
using TQSaveAsTextProc = void (*)(const char* text, long length);
extern TQSaveAsTextProc gSaveAsTextProc;

// ---------------------------------------------------------------------------
// Set-up and tear-down
// ---------------------------------------------------------------------------
// Reads [QVSetup] of the INI file, computes the resolutions, builds the palette
// and the fonts. Called once by the application object's start.
void TQInitGfx();
// Deletes the pen and the palette and frees the inverse table.
void TQUnInitGfx();
// Rewrites the system-colour entries of the palette and forgets the inverse table.
void TQSysColourChange();
// Makes `dc` (an off-screen context: a bitmap, a picture being rendered) the
// drawing target with the settings a window's Prepare gives its own context:
// text on the baseline at the pen, transparent background, font 1 at the
// default size in the plain face, window text on window background. The font
// is realised afresh at the next text call.
void TQBeginOffscreenDrawing(HDC dc);
void TQInitPalette();
void TQInitFonts();

// ---------------------------------------------------------------------------
// Fonts and text settings
// ---------------------------------------------------------------------------
void TQTextFont(int16_t fontID);
void TQTextSize(int16_t points);  // 0 = the default size
void TQTextFace(int flags);
void TQTextCharset(int codePage);
int TQGetFontCharset(int16_t fontID);  // a code page
// Applies a pending font change now.
void TQSelectFont();
// Makes the font of gLogFont and selects it into gDC (the pending change).
void FontChange();
void TQGetFontInfo(TQFontInfo* info);
void TQSetTxMode(int mode);  // OPAQUE or TRANSPARENT; other values are ignored

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------
TQRGBColour TQRGBForeColour(TQRGBColour colour);  // returns the previous fore colour
TQRGBColour TQRGBBackColour(TQRGBColour colour);  // returns the previous back colour
// back != 0: only the background colour of gDC; else text colour, gForeColour and a pen.
void TQSetStdColourBack(int index, int back);
int TQGetStdColourBack(int index, TQRGBColour* colour);  // 1
COLORREF LookupPreDefinedColour(int index);
COLORREF GetNearestColour(COLORREF colour);
void TQGrayText();
void TQTextNormal();
// The colour dialog: 1 and the chosen colour, 0 when cancelled.
int TQColourPicker(TQRGBColour* colour);
int TQColourToIndex(TQRGBColour colour);
// The COLORREF of a colour record, palette-relative.
COLORREF TQColourToPaletteRGB(TQRGBColour colour);

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------
void TQDrawText(const char* text, long length);
void TQDrawString(ConstStringPtr text);
void TQDrawChar(char c);
void TQDrawBoundedText(const RECT* rect, int baseline, const char* text, long length, TQJust just);
void TQTextBox(const char* text, long length, const RECT* rect, TQJust just);
int TQTextWidth(const char* text, long length);
int TQStringWidth(ConstStringPtr text);
void TQGetTextSize(const char* text, long length, RECT* out, int width);
int TQGetTextHeightFromTextBox(const char* text, long length, const RECT* rect);
// The byte offset of the character boundary at *pixel; *pixel keeps the surplus.
long TQPixel2Char(const char* text, long length, int leftFlag, int* pixel);
int TQGetCharType(const char* start, const char* position);

// ---------------------------------------------------------------------------
// Rectangles, shapes and lines
// ---------------------------------------------------------------------------
void TQFrameRect(const RECT* rect);
void TQPaintRect(const RECT* rect);
void TQEraseRect(const RECT* rect);
void TQInvertRect(const RECT* rect);
void TQInvertLRect(const tLongRect* rect);
void TQHiliteLRect(const tLongRect* rect);
bool TQEmptyRect(const RECT* rect);
void TQPt2Rect(TQPoint a, TQPoint b, RECT* out);
void TQLongPt2Rect(TQPoint a, TQPoint b, RECT* out);
void LongRectToTQRect(const tLongRect* in, RECT* out);

void TQFrameRoundRect(const RECT* rect, int cornerWidth, int cornerHeight);
void TQPaintRoundRect(const RECT* rect, int cornerWidth, int cornerHeight);
void TQEraseRoundRect(const RECT* rect, int cornerWidth, int cornerHeight);
void TQFillRoundRect(const RECT* rect, int cornerWidth, int cornerHeight);
void TQInvertRoundRect(const RECT* rect, int cornerWidth, int cornerHeight);

void TQFrameOval(const RECT* rect);
void TQPaintOval(const RECT* rect, const TQRGBColour* colour = nullptr);  // black without a colour
void TQFillOval(const RECT* rect);
void TQEraseOval(const RECT* rect);
void TQInvertOval(const RECT* rect);

void TQLineTo(int x, int y);
void TQLine(int dx, int dy);
void TQMove(int dx, int dy);
TQPoint TQGetPen();
// One solid line in a long colour (0xRRGGBBxx) and width; the pen is restored.
void TQDrawLine(int x1, int y1, int x2, int y2, uint32_t longColour, int width);

void TQDrawFocusRect(const RECT* rect);
void TQPaintFocusRect(const RECT* rect);

void TQClipRect(const RECT* rect);  // null removes clipping
void TQGetClipRect(RECT* out);
bool TQIsRectVisible(const RECT* rect);

int TQRectDepth(const RECT* rect);
int TQScrollBarWidth();
int TQScrollBarHeight();
void TQShowCursor();

void TQMapRectTo72(RECT* rect);
void TQMapRectFrom72(RECT* rect);
