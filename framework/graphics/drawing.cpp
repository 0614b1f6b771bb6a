// The drawing layer's state, its start-up from the INI file, the program palette
// and colours.
#include "framework/graphics/drawing.h"

#include <cstring>

#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/fontmapper.h"
#include "platform/colordialog.h"
#include "platform/winuser.h"

// Holds the settings that drawing calls share and applies them to whatever context gDC names.
// Start-up reads the INI values, sets the resolutions, then builds the palette and the fonts.
// Colour calls record their value even without a context and pass it to GDI when there is one. The
// palette and its inverse table belong together: colours are looked up in the table first and in
// the palette only on a miss, so a change to the palette must also clear or replace the table.
int gFace = 0;
int gSize = 0;
TQRGBColour gForeColour = {0, 0, 0, 0};
TQRGBColour gBackColour = {0xFF, 0xFF, 0xFF, 0xFF};
HPEN gPen = nullptr;
HPALETTE ghPalette = nullptr;
// One 16-bit slot for each of 4096 colour keys, 8192 bytes in all; a slot of 0 means not looked up
// yet.
TQHandle ghInverseCLUT = 0;
int16_t gMagnify = 0;
int16_t gFontFamily = 0;
int16_t gCharSet = 1;
int16_t gOutPrecision = 4;
int16_t gDefaultFontSize = 10;
int16_t gDefaultTextEditorFontSize = 10;
// With 72 here, units of 72 per inch map one to one onto pixels.
int gLogPixelsX = 72;
int gLogPixelsY = 72;
CFontMapper* gpSystemFontMap = nullptr;
int gUseRectVisible = 1;
int g3DLook = 1;
// The order is fixed: item i fills palette entry 230 + i, both when the palette is built and when
// the system colours change. The first item is the layer's own teal, the others are Windows colour
// indices.
int SysColors[8] = {32, 20, 15, 16, 13, 14, 5, 8};
int gSaveAsText = 0;
TQSaveAsTextProc gSaveAsTextProc = nullptr;

namespace {
const char kSetupSection[] = "QVSetup";

// Logical units per inch of the screen.
void ScreenResolution(int* x, int* y) {
    // The screen's context (the desktop window's).
    HDC dc = GetDC(nullptr);
    *x = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    *y = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
}

PALETTEENTRY Entry(COLORREF c) { return PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0}; }
}  // namespace

void TQInitGfx() {
    int magnify = TQGetPrivateProfileInt(kSetupSection, "Magnification", 0);
    gMagnify = static_cast<int16_t>(magnify);
    // A negative magnification counts as off.
    if (gMagnify <= 0) gMagnify = 0;
    gFontFamily = static_cast<int16_t>(TQGetPrivateProfileInt(kSetupSection, "Family", 0) & 0x3F);
    gCharSet = static_cast<int16_t>(TQGetPrivateProfileInt(kSetupSection, "Charset", 1));
    gOutPrecision = static_cast<int16_t>(TQGetPrivateProfileInt(kSetupSection, "OUTPRECISION", 4));
    gDefaultFontSize = static_cast<int16_t>(TQGetPrivateProfileInt(kSetupSection, "FONTSIZE", 10));
    gDefaultTextEditorFontSize = static_cast<int16_t>(TQGetPrivateProfileInt(kSetupSection, "TEXTEDITORFONTSIZE", -1));
    // A negative size, such as the default of -1, means the general font size, so FONTSIZE has to
    // be read first.
    if (gDefaultTextEditorFontSize & 0x8000) gDefaultTextEditorFontSize = gDefaultFontSize;

    if (gMagnify != 0) {
        int x = 96, y = 96;
        ScreenResolution(&x, &y);
        // A screen of 96 units per inch at 150 percent gives 144.
        gLogPixelsY = TQMulDiv(y, gMagnify, 100);
        gLogPixelsX = TQMulDiv(x, gMagnify, 100);
        // A magnification too large for the arithmetic keeps the one-to-one mapping.
        if (gLogPixelsX <= 0 || gLogPixelsY <= 0) gLogPixelsX = gLogPixelsY = 72;
    } else {
        gLogPixelsX = gLogPixelsY = 72;
    }
    TQInitPalette();
    TQInitFonts();
}

void TQBeginOffscreenDrawing(HDC dc) {
    // Set first, because the calls below act on gDC and not on the parameter.
    gDC = dc;
    SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
    SetBkMode(dc, TRANSPARENT);
    gFontID = -1;
    // The font was selected into an earlier context, if at all, so it must be marked as changed to
    // reach this one.
    gLogFontChanged = 1;
    TQTextFont(1);
    TQTextSize(0);
    TQTextFace(0);
    TQSetStdColourBack(kStdColourWindowBack, 1);
    TQSetStdColourBack(kStdColourWindowText, 0);
}

// Clears the pen and palette variables after deleting, so a second call does not delete them
// again.
void TQUnInitGfx() {
    TQForgetDecodedIcons();
    if (gPen) DeleteObject(gPen);
    gPen = nullptr;
    if (ghPalette) DeleteObject(ghPalette);
    ghPalette = nullptr;
    TQDispose(&ghInverseCLUT);
}

// Fills 16 greys, 214 cube colours and 8 system colours, 238 entries in all. The counts must agree
// with kPaletteEntries, which sizes the buffer, and with kPaletteSysColourBase, where the system
// colours start. If the buffer cannot be had, the former palette stays.
void TQInitPalette() {
    // Version 0x300 logical palette: greys, the colour cube, the system colours.
    const size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (kPaletteEntries - 1);
    auto* storage = new (std::nothrow) uint8_t[bytes];
    if (!storage) return;
    std::memset(storage, 0, bytes);
    auto* pal = reinterpret_cast<LOGPALETTE*>(storage);
    pal->palVersion = 0x300;
    PALETTEENTRY* e = pal->palPalEntry;
    int n = 0;
    for (int level = 0; level <= 255; level += 17) e[n++] = PALETTEENTRY{BYTE(level), BYTE(level), BYTE(level), 0};
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51) {
                // Black and white are already in the grey ramp; skipping them leaves 214 of the
                // 216 cube colours.
                if ((r == 0 && g == 0 && b == 0) || (r == 255 && g == 255 && b == 255)) continue;
                e[n++] = PALETTEENTRY{BYTE(r), BYTE(g), BYTE(b), 0};
            }
    for (int i = 0; i < 8; ++i) e[n++] = Entry(LookupPreDefinedColour(SysColors[i]));
    pal->palNumEntries = static_cast<WORD>(n);
    if (ghPalette) DeleteObject(ghPalette);
    ghPalette = CreatePalette(pal);
    delete[] storage;
    // The stored indices belong to the palette they were looked up in, so a rebuilt palette gets a
    // new table.
    TQDispose(&ghInverseCLUT);
    ghInverseCLUT = TQNewHandleClr(kInverseCLUTBytes);
}

// Only the last eight entries change, but any remembered match may now be wrong, so the whole
// table is zeroed and fills again on demand.
void TQSysColourChange() {
    if (ghPalette) {
        PALETTEENTRY e[8];
        for (int i = 0; i < 8; ++i) e[i] = Entry(LookupPreDefinedColour(SysColors[i]));
        SetPaletteEntries(ghPalette, kPaletteSysColourBase, 8, e);
    }
    uint8_t state = 0;
    if (void* p = TQLock(ghInverseCLUT, &state)) {
        std::memset(p, 0, kInverseCLUTBytes);
        TQUnLock(ghInverseCLUT, state);
    }
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------
COLORREF TQColourToPaletteRGB(TQRGBColour c) { return PALETTERGB(c.red, c.green, c.blue); }

namespace {
TQRGBColour FromColorRef(COLORREF c) { return TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0}; }
}  // namespace

// Indices 30 to 32 are caught here before GetSysColor could take them as its own. Teal carries the
// palette-relative flag in its high byte, which Entry and FromColorRef drop.
COLORREF LookupPreDefinedColour(int index) {
    switch (index) {
        case kStdColourWindowBack: return GetSysColor(COLOR_WINDOW);
        case kStdColourWindowText: return GetSysColor(COLOR_WINDOWTEXT);
        case kStdColourTeal: return PALETTERGB(0, 160, 160);
        default: return GetSysColor(index);
    }
}

// Returns the former colour so that a caller can put it back. The new one is recorded even when
// there is no context.
TQRGBColour TQRGBForeColour(TQRGBColour colour) {
    TQRGBColour previous = gForeColour;
    gForeColour = colour;
    if (gDC) SetTextColor(gDC, TQColourToPaletteRGB(colour));
    return previous;
}

TQRGBColour TQRGBBackColour(TQRGBColour colour) {
    TQRGBColour previous = gBackColour;
    gBackColour = colour;
    if (gDC) SetBkColor(gDC, TQColourToPaletteRGB(colour));
    return previous;
}

// The background branch touches only the context and leaves gBackColour alone. The foreground
// branch also records gForeColour and replaces the pen, so lines match the text.
void TQSetStdColourBack(int index, int back) {
    COLORREF c = LookupPreDefinedColour(index);
    if (back) {
        if (gDC) SetBkColor(gDC, c);
        return;
    }
    gForeColour = FromColorRef(c);
    if (!gDC) return;
    SetTextColor(gDC, c);
    HPEN pen = CreatePen(PS_INSIDEFRAME, 1, c);
    if (!pen) return;
    // The new pen is selected before the old one is deleted, because GDI does not delete a pen
    // that is still selected. If no pen could be made, the old one stays in use.
    SelectObject(gDC, pen);
    if (gPen) DeleteObject(gPen);
    gPen = pen;
}

int TQGetStdColourBack(int index, TQRGBColour* colour) {
    if (colour) *colour = FromColorRef(LookupPreDefinedColour(index));
    return 1;
}

// The mask removes flag bits such as the palette-relative one, so the result is a plain RGB value.
// Without a context the colour comes back unchanged apart from that.
COLORREF GetNearestColour(COLORREF colour) {
    if (!gDC) return colour & 0x00FFFFFFu;
    COLORREF c = GetNearestColor(gDC, colour);
    return c & 0x00FFFFFFu;
}

// Changes the context only; gForeColour keeps its value, as it does in TQTextNormal.
void TQGrayText() {
    if (gDC) SetTextColor(gDC, PALETTERGB(127, 127, 127));
}

void TQTextNormal() {
    if (gDC) SetTextColor(gDC, PALETTERGB(0, 0, 0));
}

// Returns the palette index nearest to the colour, remembering answers by a 12-bit key. Colours
// that share the upper four bits of each channel share a slot, so the first one looked up decides
// for all of them.
int TQColourToIndex(TQRGBColour colour) {
    // Red takes the top four bits, blue the middle and green the lowest: 200, 100, 50 gives 0xC36.
    // The key never exceeds 4095, the table's last slot.
    const int key = ((colour.red & 0xF0) << 4) | (colour.blue & 0xF0) | (colour.green >> 4);
    uint8_t state = 0;
    auto* table = static_cast<uint16_t*>(TQLock(ghInverseCLUT, &state));
    if (!table) return 0;
    if (table[key] == 0 && ghPalette) {
        UINT index = GetNearestPaletteIndex(ghPalette, RGB(colour.red, colour.green, colour.blue));
        // Stored plus one, so that palette index 0 can be told from an empty slot.
        if (index != CLR_INVALID) table[key] = static_cast<uint16_t>(index + 1);
    }
    // Index 0 is also the answer when no match could be found.
    int result = table[key] ? table[key] - 1 : 0;
    TQUnLock(ghInverseCLUT, state);
    return result;
}

// The dialog opens with the colour passed in, and cancelling leaves that colour untouched.
int TQColourPicker(TQRGBColour* colour) {
    if (!colour) return 0;
    // Sixteen custom colours kept for the life of the process, white at first.
    static COLORREF custom[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                  0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = GetActiveWindow();
    cc.rgbResult = RGB(colour->red, colour->green, colour->blue);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    if (!ChooseColorA(&cc)) return 0;
    *colour = TQRGBColour{GetRValue(cc.rgbResult), GetGValue(cc.rgbResult), GetBValue(cc.rgbResult), 0};
    return 1;
}
