// Fonts with a pending-change flag, and text drawing and measuring.
#include <algorithm>
#include <cstring>

#include "foundation/charsets.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/fontmapper.h"

namespace {
// The text alignment CWin::Prepare gives a window's context: the pen moves.
constexpr UINT kPenAlign = TA_BASELINE | TA_UPDATECP;
// DrawTextA requires left and top alignment with no pen update, so the box functions switch to
// this around the call.
constexpr UINT kBoxAlign = TA_LEFT | TA_TOP;

// Takes a length-prefixed name. Clearing the field first and copying at most LF_FACESIZE - 1 bytes
// keeps it zero-terminated; a null face leaves it empty.
void SetFaceName(const unsigned char* face) {
    std::memset(gLogFont.lfFaceName, 0, sizeof gLogFont.lfFaceName);
    int n = face ? std::min<int>(face[0], LF_FACESIZE - 1) : 0;
    if (n) std::memcpy(gLogFont.lfFaceName, face + 1, n);
}

// Applies the pending font change before a text operation; false without a target.
bool ReadyForText() {
    // The target is checked first, so without one the change stays pending until a text operation
    // has a context.
    if (!gDC) return false;
    if (gLogFontChanged) FontChange();
    return true;
}

// Matters beyond tidiness: DrawTextA reads a length of -1 as "up to the terminating zero", which
// would run past a counted text.
long Clamp(long length) { return length < 0 ? 0 : length; }
}  // namespace

void TQInitFonts() {
    // The map is created once and kept; a later call just resets the logical font.
    if (!gpSystemFontMap) {
        auto* map = new CFontMapper;
        // The installed families are enumerated when first asked for.
        if (map) map->SetLocalFontsDeferred();
        gpSystemFontMap = map;
    }
    std::memset(&gLogFont, 0, sizeof gLogFont);
    unsigned char face[32] = {0};
    // Local id 1 is one of the two default faces, which are added before the other families, so
    // this lookup need not wait for the full enumeration.
    if (gpSystemFontMap) gpSystemFontMap->GetFontFace(kFontLocalID, 1, face, nullptr, nullptr);
    SetFaceName(face);
    gLogFont.lfHeight = -gDefaultFontSize;
    gLogFont.lfWeight = FW_NORMAL;
    gLogFont.lfPitchAndFamily = static_cast<BYTE>(gFontFamily);
    gLogFont.lfCharSet = static_cast<BYTE>(gCharSet);
    gLogFont.lfOutPrecision = static_cast<BYTE>(gOutPrecision);
    // Makes the next text operation build a font from these values.
    gLogFontChanged = 1;
}

void TQTextFont(int16_t id) {
    if (id == gFontID) return;
    // The requested id is kept even if the face below comes from the fallback, so asking for the
    // same unknown id again returns early.
    gFontID = id;
    gLogFontChanged = 1;
    unsigned char face[32] = {0};
    uint8_t family = 0, charset = 0;
    // An id not in the table falls back to local id 1. If that is missing too, the empty face
    // leaves the choice to the system's font matching.
    if (!gpSystemFontMap || (!gpSystemFontMap->GetFontFace(kFontLocalID, id, face, &family, &charset) &&
                             !gpSystemFontMap->GetFontFace(kFontLocalID, 1, face, &family, &charset))) {
        face[0] = 0;
        family = charset = 0;
    }
    SetFaceName(face);
    gLogFont.lfPitchAndFamily = family;
    gLogFont.lfCharSet = charset;
}

void TQTextSize(int16_t size) {
    gSize = size;
    // Size 0 means the default size, while gSize keeps the 0 as given.
    int points = size ? size : gDefaultFontSize;
    // A negative height asks for character height instead of cell height. For 12 points at 96
    // pixels per inch: 12 * 96 / 72 = 16, plus 1, so -17.
    LONG height = -(TQMulDiv(points, gLogPixelsY, 72) + 1);
    if (gLogFont.lfHeight != height) {
        gLogFont.lfHeight = height;
        gLogFontChanged = 1;
    }
}

void TQTextFace(int flags) {
    // Bold wins when both bold and thin are set.
    LONG weight = (flags & kTextFaceBold) ? FW_BOLD : (flags & kTextFaceThin) ? FW_THIN : FW_NORMAL;
    BYTE italic = (flags & kTextFaceItalic) ? 1 : 0;
    BYTE underline = (flags & kTextFaceUnderline) ? 1 : 0;
    // Each field is compared before it is set, so repeating the same style does not cause a new
    // font to be built.
    if (gLogFont.lfWeight != weight) {
        gLogFont.lfWeight = weight;
        gLogFontChanged = 1;
    }
    if (gLogFont.lfItalic != italic) {
        gLogFont.lfItalic = italic;
        gLogFontChanged = 1;
    }
    if (gLogFont.lfUnderline != underline) {
        gLogFont.lfUnderline = underline;
        gLogFontChanged = 1;
    }
    // Keeps the full flags, including those that have no field in the logical font.
    gFace = flags;
}

void TQTextCharset(int codePage) {
    int16_t charset = TQCharsetToWinCharset(static_cast<uint16_t>(codePage));
    if (charset != gCharSet) {
        gCharSet = charset;
        gLogFont.lfCharSet = static_cast<BYTE>(charset);
        gLogFontChanged = 1;
    }
}

// Returns a code page, not a Windows charset. A font whose charset has no matching code page gets
// that of local id 1, and failing that Latin 1.
int TQGetFontCharset(int16_t id) {
    if (!gpSystemFontMap) return kTQWinLatin1;
    uint16_t cp = WinCharsetToTQCharset(gpSystemFontMap->GetCharSetByID(kFontLocalID, id));
    if (cp == kTQNoCharset) cp = WinCharsetToTQCharset(gpSystemFontMap->GetCharSetByID(kFontLocalID, 1));
    if (cp == kTQNoCharset) cp = kTQWinLatin1;
    return cp;
}

void FontChange() {
    if (!gDC) return;
    HFONT font = CreateFontIndirectA(&gLogFont);
    // On failure the flag stays set, so the next text operation tries again while the old font
    // remains in use.
    if (!font) return;
    HGDIOBJ old = SelectObject(gDC, font);
    // The font that comes out is taken to be one made here and is deleted, apart from the stock
    // system font a new context starts with. Code that selects its own font into gDC has to put
    // the earlier one back before the next change.
    if (old && old != GetStockObject(SYSTEM_FONT)) DeleteObject(old);
    gLogFontChanged = 0;
}

void TQSelectFont() { ReadyForText(); }

void TQGetFontInfo(TQFontInfo* info) {
    if (!info) return;
    TEXTMETRICA tm{};
    if (!ReadyForText() || !GetTextMetricsA(gDC, &tm)) {
        // Without a target or metrics the fields are all zero, so callers that divide by the line
        // height must check it.
        std::memset(info, 0, sizeof *info);
        return;
    }
    info->ascent = static_cast<int16_t>(tm.tmAscent);
    info->descent = static_cast<int16_t>(tm.tmDescent);
    info->widMax = static_cast<int16_t>(tm.tmMaxCharWidth);
    info->leading = static_cast<int16_t>(tm.tmInternalLeading);
    // Internal leading is already part of the ascent, so it is not added again.
    info->lineHeight = static_cast<int16_t>(tm.tmAscent + tm.tmDescent);
}

void TQSetTxMode(int mode) {
    // Any other mode value is ignored and the current one stays.
    if ((mode == OPAQUE || mode == TRANSPARENT) && gDC) SetBkMode(gDC, mode);
}

// ---------------------------------------------------------------------------
// Drawing text
// ---------------------------------------------------------------------------
void TQDrawText(const char* text, long length) {
    length = Clamp(length);
    // Saving as text comes before any check of the target, so it works with no context. The
    // callback gets the text pointer as passed, even a null one.
    if (gSaveAsText) {
        if (gSaveAsTextProc) gSaveAsTextProc(text, length);
        return;
    }
    if (!text || !ReadyForText()) return;
    if (GetTextAlign(gDC) & TA_UPDATECP) {
        // With TA_UPDATECP the context ignores the 0, 0 and starts at the pen, which it then moves
        // itself.
        TextOutA(gDC, 0, 0, text, static_cast<int>(length));
        return;
    }
    // A context without pen update still draws at the pen and moves it.
    POINT pen{};
    GetCurrentPositionEx(gDC, &pen);
    TextOutA(gDC, pen.x, pen.y, text, static_cast<int>(length));
    SIZE size{};
    GetTextExtentPoint32A(gDC, text, static_cast<int>(length), &size);
    // Moves the pen by the measured width: a text 30 wide drawn at (10, 20) leaves it at (40, 20),
    // as the other path would.
    MoveToEx(gDC, pen.x + size.cx, pen.y, nullptr);
}

void TQDrawString(ConstStringPtr text) {
    // The first byte is the length and the text follows it, with no terminating zero needed.
    if (text) TQDrawText(reinterpret_cast<const char*>(text + 1), text[0]);
}

void TQDrawChar(char c) {
    if (gSaveAsText) {
        if (gSaveAsTextProc) gSaveAsTextProc(&c, 1);
        return;
    }
    if (!ReadyForText()) return;
    POINT pen{};
    GetCurrentPositionEx(gDC, &pen);
    UINT align = GetTextAlign(gDC);
    TextOutA(gDC, pen.x, pen.y, &c, 1);
    // Only a context that does not update the pen needs it moved by hand; doing so in both cases
    // would overwrite the position the context has set.
    if (!(align & TA_UPDATECP)) {
        SIZE size{};
        GetTextExtentPoint32A(gDC, &c, 1, &size);
        MoveToEx(gDC, pen.x + size.cx, pen.y, nullptr);
    }
}

void TQDrawBoundedText(const RECT* rect, int baseline, const char* text, long length, TQJust just) {
    if (!rect) return;
    length = Clamp(length);
    // The pen has to be placed first, because a context with TA_UPDATECP ignores the coordinates
    // given to ExtTextOutA. With top 100 and baseline 12 the text sits at y 112.
    if (gDC) MoveToEx(gDC, rect->left, rect->top + baseline, nullptr);
    if (gSaveAsText) {
        if (gSaveAsTextProc) gSaveAsTextProc(text, length);
        return;
    }
    if (!text || !ReadyForText()) return;
    if (just == kJustPlain) {
        // From the pen, with the context's own alignment, clipped to the rect.
        UINT align = GetTextAlign(gDC);
        ExtTextOutA(gDC, rect->left, rect->top + baseline, ETO_CLIPPED, rect, text, static_cast<UINT>(length), nullptr);
        if (!(align & TA_UPDATECP)) {
            SIZE size{};
            GetTextExtentPoint32A(gDC, text, static_cast<int>(length), &size);
            MoveToEx(gDC, rect->left + size.cx, rect->top + baseline, nullptr);
        }
        return;
    }
    // From here the text is laid out from the top of the rect and baseline is not used.
    // DT_NOPREFIX prints an ampersand as it is instead of underlining the next letter.
    UINT format = DT_SINGLELINE | DT_NOPREFIX;
    format |= just == kJustCentre ? DT_CENTER : just == kJustRight ? DT_RIGHT : DT_LEFT;
    RECT r = *rect;
    SetTextAlign(gDC, kBoxAlign);
    DrawTextA(gDC, text, static_cast<int>(length), &r, format);
    // Sets the pen alignment whatever the context had before, so TQDrawText afterwards takes the
    // path where the context moves the pen.
    SetTextAlign(gDC, kPenAlign);
}

void TQTextBox(const char* text, long length, const RECT* rect, TQJust just) {
    length = Clamp(length);
    if (gSaveAsText) {
        if (gSaveAsTextProc) gSaveAsTextProc(text, length);
        return;
    }
    if (!rect || !text || !ReadyForText()) return;
    RECT r = *rect;
    // One extra pixel of width goes into line breaking. TQGetTextHeightFromTextBox adds the same
    // pixel; changing one alone would make measured and drawn line counts differ.
    r.right += 1;
    UINT format = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
    format |= just == kJustCentre ? DT_CENTER : just == kJustRight ? DT_RIGHT : DT_LEFT;
    SetTextAlign(gDC, kBoxAlign);
    DrawTextA(gDC, text, static_cast<int>(length), &r, format);
    SetTextAlign(gDC, kPenAlign);
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------
int TQTextWidth(const char* text, long length) {
    length = Clamp(length);
    // Zero stands for an empty text, a missing target and a failed measurement alike.
    if (!text || length == 0 || !ReadyForText()) return 0;
    SIZE size{};
    if (!GetTextExtentPoint32A(gDC, text, static_cast<int>(length), &size)) return 0;
    return size.cx;
}

int TQStringWidth(ConstStringPtr text) {
    return text ? TQTextWidth(reinterpret_cast<const char*>(text + 1), text[0]) : 0;
}

void TQGetTextSize(const char* text, long length, RECT* out, int width) {
    if (!out) return;
    *out = RECT{0, 0, width ? width : 0x7FFF, 0x7FFF};
    length = Clamp(length);
    int height = 0;
    if (text && ReadyForText()) {
        // DT_CALCRECT draws nothing and adjusts the rect to the text, breaking lines at the given
        // width. A width of 0 was replaced by 0x7FFF, so in practice lines break just where the
        // text has line ends.
        height = DrawTextA(gDC, text, static_cast<int>(length), out,
                           DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    }
    // The returned height replaces the 0x7FFF bottom; without text or target the height is 0 and
    // the right edge keeps its starting value.
    out->bottom = out->top + height;
}

int TQGetTextHeightFromTextBox(const char* text, long length, const RECT* rect) {
    if (!rect || !text || !ReadyForText()) return 0;
    RECT r = *rect;
    r.right += 1;  // as TQTextBox lays it out
    return DrawTextA(gDC, text, static_cast<int>(Clamp(length)), &r,
                     DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
}

// Finds the character boundary nearest to a horizontal position and returns its byte offset. On
// return pixel holds what is left over after that boundary, which is negative when the boundary
// lies to the right. A position at or before 0 returns 0 and leaves pixel alone.
long TQPixel2Char(const char* text, long length, int leftFlag, int* pixel) {
    if (!pixel || !text) return 0;
    length = Clamp(length);
    const int whole = TQTextWidth(text, length);
    if (whole <= 0 || *pixel <= 0) return 0;
    if (*pixel >= whole) {
        *pixel -= whole;
        // Past the end, pixel keeps the distance beyond the text.
        return length;
    }
    const char* end = text + length;
    auto widthTo = [&](const char* p) { return TQTextWidth(text, p - text); };
    auto next = [&](const char* p) { return std::min(TQNextChar(text, p), end); };
    // A first guess by proportion saves measuring from the start. With ten characters 10 wide and
    // pixel 37, it is 10 * 37 / 100 = 3. The 64-bit product keeps long texts from overflowing.
    const char* p = text + static_cast<long>(static_cast<int64_t>(length) * *pixel / whole);
    while (p > text && widthTo(p) > *pixel) p = TQPrevChar(text, p);
    // One more step back leaves room for a guess that was slightly off; the loop below then moves
    // forward to the pair of boundaries around the pixel.
    if (p > text) p = TQPrevChar(text, p);
    const char* before = p;
    int widthBefore = widthTo(before);
    const char* after = next(before);
    int widthAfter = widthTo(after);
    while (widthAfter < *pixel && after < end) {
        before = after;
        widthBefore = widthAfter;
        after = next(before);
        widthAfter = widthTo(after);
    }
    // The nearer boundary; a pixel at the very middle counts for the one before.
    const bool takeBefore = leftFlag || widthBefore + widthAfter >= 2 * *pixel;
    const char* chosen = takeBefore ? before : after;
    *pixel -= takeBefore ? widthBefore : widthAfter;
    return chosen - text;
}

// A byte in a double-byte text cannot be classified alone, because a second byte may look like an
// ordinary character. The walk therefore begins at start, which must itself be a character
// boundary.
int TQGetCharType(const char* start, const char* position) {
    if (!start || !position || position < start) return kCharSingle;
    const char* q = start;
    while (q < position) {
        const char* n = TQNextChar(start, q);
        // Stepping over the position means it lies inside a character: with a two-byte character
        // at offset 0 and position 1, the step goes to 2.
        if (n > position) return kCharSecondByte;
        q = n;
    }
    if (TQNextChar(start, position) - position == 2) return kCharFirstByte;
    return (static_cast<unsigned char>(*position) & 0x80) ? kCharSingleHigh : kCharSingle;
}
