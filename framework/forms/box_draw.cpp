// The box base's shared routines: drawing text, filling and framing, drawing
// at once, the focus, tracking a pressed button, the default click and key
// handling, the action hook and text export.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/sysservices.h"
#include "framework/forms/box.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/print.h"
#include "framework/windows/pane.h"
#include "framework/windows/textoutstream.h"

// Shared by all boxes and overwritten by each SetFont and DrawStringInBox, so read it before
// another box selects its font.
TQFontInfo gFUFontInfo{};

namespace {

constexpr int kArrowCursor = 137;
constexpr int32_t kDrawFixedListClassID = 37;
constexpr int32_t kFormClassID = 83;
constexpr int kSystemHighlight = COLOR_HIGHLIGHT;
constexpr int kSystemHighlightText = COLOR_HIGHLIGHTTEXT;
constexpr int kSystemGreyText = COLOR_GRAYTEXT;

// Asks the system at each call, so a change of the desktop's colours shows at the next drawing.
TQRGBColour SysColour(int index) {
    const COLORREF c = GetSysColor(index);
    return TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0};
}

}  // namespace

// The class id test is what makes the static_cast valid; a pane of another class gives null, as
// does a box without a pane.
CForm* CBox::GetForm() const {
    CPane* pane = GetPane();
    return pane != nullptr && pane->IsA(kFormClassID) ? static_cast<CForm*>(pane) : nullptr;
}

CPaneBox* CBox::GetPaneBox() const {
    CForm* form = GetForm();
    return form != nullptr ? form->GetPaneBox() : nullptr;
}

// The base has no tool tip: it leaves an empty string in the buffer and returns 0.
int32_t CBox::GetToolTip(char* buffer, int32_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = 0;
    return 0;
}

void CBox::SetFont() {
    int16_t font = 0;
    int16_t size = 0;
    GetFontAndSize(&font, &size, 1, 1);
    TQTextFont(font);
    TQTextSize(size);
    TQTextFace(static_cast<int>(fAttributes & kBoxTextStyle));
    TQGetFontInfo(&gFUFontInfo);
}

// Draws text in one of three ways: stars for a password, wrapped text for a multi-line box, or a
// single aligned line. The underline style is taken out of the font because the single-line branch
// draws the line itself.
void CBox::DrawStringInBox(const RECT* rect, const char* bytes, int32_t length) {
    if (rect == nullptr || length < 0) return;
    RECT r = *rect;
    r.left += 1;
    int16_t font = 0;
    int16_t size = 0;
    GetFontAndSize(&font, &size, 1, 1);
    TQTextFont(font);
    TQTextSize(size);
    TQTextFace(static_cast<int>(fAttributes & kBoxTextStyle & ~kBoxUnderline));
    TQGetFontInfo(&gFUFontInfo);

    // The drawing colours are global, so they are put back at the end; a return added in between
    // would leak this box's colours into the next drawing.
    const TQRGBColour oldFore = gForeColour;
    const TQRGBColour oldBack = gBackColour;
    const bool greyed = (fAttributes & kBoxGreyed) != 0;
    // Selection wins over the box's own colours, and these are used only where the drawing surface
    // has a depth above 1. Grey is applied last and so replaces the text colour in either case.
    if ((fAttributes & kBoxSelected) != 0) {
        TQRGBForeColour(SysColour(kSystemHighlightText));
        TQRGBBackColour(LongToTQColour(fBackColour));
    } else if ((fAttributes & kBoxOwnColours) != 0 && !greyed && TQRectDepth(&r) > 1) {
        TQRGBForeColour(LongToTQColour(fForeColour));
        TQRGBBackColour(LongToTQColour(fBackColour));
    }
    if (greyed) TQRGBForeColour(SysColour(kSystemGreyText));

    const int height = r.bottom - r.top;
    // The baseline is an offset from the rectangle's top. With height 20, ascent 12 and descent 4
    // it is (20 + 12 - 4) / 2 = 14, so the text spans 2 to 18 with equal space above and below.
    int baseline = (fAttributes & (kBoxTextAtBottom | kBoxTextAtTop)) != 0
                       ? gFUFontInfo.ascent
                       : (height + gFUFontInfo.ascent - gFUFontInfo.descent) / 2;

    if ((fAttributes & kBoxPassword) != 0) {
        // One star for each byte; the text itself is not passed to the drawing call.
        std::vector<char> stars(static_cast<size_t>(length), '*');
        TQDrawBoundedText(&r, baseline, stars.data(), length, kJustLeft);
    } else if ((fAttributes & kBoxMultiLine) != 0) {
        TQJust just = kJustLeft;
        // For wrapped text the centring bit counts only together with the right-aligned bit; alone
        // it leaves the text at the left.
        if ((fAttributes & kBoxRightAligned) != 0)
            just = (fAttributes & kBoxCentredMultiLine) != 0 ? kJustCentre : kJustRight;
        TQTextBox(bytes, length, &r, just);
    } else {
        const int width = TQTextWidth(bytes, length);
        // Text too wide for the box stays at the left edge, so that its beginning is what shows.
        if ((fAttributes & kBoxRightAligned) != 0 && width < r.right - r.left) r.left = r.right - width - 2;
        // With left 1 after the inset, right 100 and a width of 39, the text starts at 1 + (99 -
        // 39) / 2 = 31 and the right edge becomes 71. Text that is too wide gets an offset of 0
        // instead of a negative one.
        if ((fAttributes & kBoxCentred) != 0) {
            r.left += std::max(0, (r.right - r.left - width) / 2);
            r.right = r.left + width + 1;
        }
        // Moves the top so that the ascent used as baseline lands right: with bottom 50, ascent 12
        // and descent 4 the top is 34, the baseline 46, and the descent ends at 50.
        if ((fAttributes & kBoxTextAtBottom) != 0) r.top = r.bottom - gFUFontInfo.descent - gFUFontInfo.ascent;
        TQDrawBoundedText(&r, baseline, bytes, length, kJustLeft);
        if ((fAttributes & kBoxUnderline) != 0 && gDC != nullptr) {
            // The line runs over the rectangle as narrowed above, so under centred text it spans
            // just the text.
            const int y = r.top + baseline + 2;
            TQDrawLine(r.left, y, r.right - 1, y, TQColourToLong(gForeColour), 1);
        }
    }
    TQRGBForeColour(oldFore);
    TQRGBBackColour(oldBack);
}

// The order of the tests sets the priority: a selected box is highlighted even when transparent,
// and a transparent one is left unpainted even with its own colours. Painting uses the foreground
// colour, which is therefore swapped and put back each time.
void CBox::FillContents() {
    if ((fAttributes & kBoxSelected) != 0) {
        RECT r = fContents;
        r.left += 1;
        r.right -= 1;
        const TQRGBColour old = TQRGBForeColour(SysColour(kSystemHighlight));
        TQPaintRect(&r);
        TQRGBForeColour(old);
        return;
    }
    if ((fAttributes & kBoxTransparent) != 0) return;
    if ((fAttributes & kBoxOwnColours) != 0 && TQRectDepth(&fContents) > 1) {
        const TQRGBColour old = TQRGBForeColour(LongToTQColour(fBackColour));
        TQPaintRect(&fContents);
        TQRGBForeColour(old);
        return;
    }
    DrawFramedBox(&fContents, kFrameFillOnly, IsEditable(), g3DLook, 0);
}

// A box without an owner gets no frame, and on paper only boxes with an id of 1000 or more do. A
// default button is drawn sunken even when it is not editable or the 3D look is off.
void CBox::DrawFrame(const RECT* rect) {
    if (fOwner == nullptr) return;
    if (gPrinting && fID < 1000) return;
    const RECT r = rect != nullptr ? *rect : fAbsBounds;
    const int editable = IsEditable();
    if (fOwner->IsA(kDrawFixedListClassID)) {
        DrawFramedBox(&r, kFrameFillOnly, editable, g3DLook, 1);
    } else if ((fAttributes & kBoxDefaultButton) != 0 || (editable && g3DLook)) {
        const int style = (fState & kBoxStateOnToolbar) != 0 ? kFrameThinSunken : kFrameSunken;
        DrawFramedBox(&r, style, editable, g3DLook, 1);
    } else {
        DrawFramedBox(&r, kFrameFillOnly, 0, g3DLook, 1);
    }
}

void CBox::DrawImmediate(int flags) {
    CPane* pane = GetPane();
    if (pane == nullptr || !pane->IsVisible() || MeOrAnyParentHidden()) return;
    // FillContents may paint nothing for a transparent box, so drawing over the old picture would
    // leave it showing through. The area goes through a normal repaint instead, and Update makes
    // that happen now.
    if ((fAttributes & kBoxTransparent) != 0) {
        Inval(kDrawAll);
        pane->Update();
        return;
    }
    pane->Prepare();
    gLogFontChanged = 1;
    Draw(flags);
    pane->UnPrepare();
    // What was just drawn is marked as valid, so that the next paint does not repeat it. Without
    // the frame flag only the contents were redrawn, so only they are validated.
    RECT r = (flags & kDrawFrame) != 0 ? fAbsBounds : fContents;
    pane->ValidateRect(&r);
}

// The state bit changes even for a box without an owner, but nothing is then drawn. A call that
// asks for the state already held does nothing.
void CBox::ShowFocus(int show, int atOnce) {
    const int shown = IsFocusShown();
    if ((show != 0) == (shown != 0)) return;
    if (show) fState |= kBoxStateFocusShown;
    else fState &= ~kBoxStateFocusShown;
    if (fOwner == nullptr) return;
    if (show) {
        int16_t font = 0;
        GetFontAndSize(&font, nullptr, 1, 0);
        // The keyboard follows the character set of the box's font when the focus arrives; nothing
        // is switched back here when it leaves.
        TQSyncKeyboardToFont(TQGetFontCharset(font));
    }
    if (atOnce) DrawImmediate(kDrawFrame | kDrawFocus);
    else Inval(kDrawAll);
}

void CBox::DrawFocus() {
    if (IsFocusShown()) TQPaintFocusRect(&fContents);
}

void CBox::EraseFocus() { TQFrameRect(&fContents); }

// A plain click selects and leaves a selected box selected; only with Ctrl does it toggle. Other
// boxes are not deselected here.
void CBox::Click(TQPoint) {
    if ((fAttributes & kBoxSelectable) == 0) return;
    if (gEvent.control) SetSelect(!GetSelect());
    else SetSelect(1);
}

// Space toggles the selection, 0 clears it and 1 sets it.
void CBox::DoKeyDown(int16_t character, int16_t) {
    if ((fAttributes & kBoxSelectable) == 0) return;
    if (character == ' ') SetSelect(!GetSelect());
    else if (character == '0') SetSelect(0);
    else if (character == '1') SetSelect(1);
}

// Modifiers and time come from the global gEvent, so call this while the event concerned is still
// the current one. Shift and Ctrl together give 1 | 2 = 3.
tFormActionInfo MakeFormActionInfo(int16_t action, TQPoint where, int16_t character, int16_t key) {
    tFormActionInfo info{};
    info.action = action;
    info.x = static_cast<int16_t>(where.x);
    info.y = static_cast<int16_t>(where.y);
    info.character = character;
    info.key = key;
    info.modifiers = static_cast<int16_t>((gEvent.shift ? 1 : 0) | (gEvent.control ? 2 : 0));
    info.ticks = static_cast<int32_t>(gEvent.when);
    return info;
}

void CBox::CallActionHook(int16_t action, TQPoint where, int16_t character, int16_t key, CForm* form) {
    if (form == nullptr) return;
    // The info lives on the stack, so the hook must copy what it wants to keep.
    tFormActionInfo info = MakeFormActionInfo(action, where, character, key);
    form->FormActionHook(this, &info);
}

void CBox::UpdateCursor(TQPoint) { TQSetCursor(kArrowCursor); }

// Returns 1 at once when the button is already up, so a quick click counts as released inside.
int CBox::TrackButton() {
    if (!TQButton()) return 1;
    CPane* pane = GetPane();
    if (pane == nullptr) return 0;
    // Window and form are fetched before the loop, because once the hook has run the pane may no
    // longer be there to ask.
    const HWND hwnd = pane->GetWindHnd();
    CForm* form = GetForm();
    // The hook may close the form or its window (a button whose command closes
    // its dialog) or rebuild the form: neither the pane nor this box may then be
    // touched again. Both tests only compare pointers.
    auto gone = [&]() {
        // The window is tested first: the form is the pane itself, so IsValidBox may be called
        // only while the window still belongs to it.
        if (hwnd != nullptr && WindowObject(hwnd) != pane) return true;
        return form != nullptr && !form->IsValidBox(this);
    };
    bool inside = false;
    bool pressed = false;
    // The pointer is read at least once: the look at the button above may
    // have taken in the release, and where it came counts.
    do {
        TQPoint now{};
        pane->GetMousePos(&now);
        // All four edges count as inside, right and bottom included.
        inside = now.x >= fAbsBounds.left && now.x <= fAbsBounds.right && now.y >= fAbsBounds.top &&
                 now.y <= fAbsBounds.bottom;
        // Draws only when the pointer crosses the edge; the inverting DrawButton needs its calls
        // to alternate.
        if (inside != pressed) {
            DrawButton(inside);
            pressed = inside;
        }
        if (hwnd != nullptr && WindowObject(hwnd) != pane) return 0;
        ButtonStillDown(inside);
        if (gone()) return 0;
    } while (TQButton());
    if (pressed) DrawButton(0);
    return inside;
}

// Inverting twice restores the picture, so the same code serves for pressing and releasing and the
// argument is not needed.
void CBox::DrawButton(int) {
    CPane* pane = GetPane();
    if (pane == nullptr) return;
    pane->Prepare();
    TQInvertRect(&fAbsBounds);
    pane->UnPrepare();
}

// The font, size, face and colour are set on the stream before the length is looked at, so even an
// empty box leaves its style there.
int CBox::SaveToStream(CTextOutStream* stream) {
    if (stream == nullptr) return 0;
    int16_t font = 0;
    int16_t size = 0;
    GetFontAndSize(&font, &size, 1, 1);
    stream->mFontID = font;
    stream->mSize = std::min<int16_t>(size, 127);
    stream->mFace = static_cast<int32_t>(fAttributes & kBoxTextStyle);
    stream->mForeColour = LongToTQColour(fForeColour);
    const int32_t length = HowMuchText();
    if (length <= 0) return 0;
    if ((fAttributes & kBoxPassword) != 0) {
        // A password of 3 bytes writes 3 stars and one of 25 writes 10; the text is never fetched.
        static const unsigned char kStars[] = "**********";
        return stream->Write(kStars, std::min<int32_t>(length, 10));
    }
    std::vector<unsigned char> text;
    try {
        text.resize(static_cast<size_t>(length) + 1);
    } catch (...) {
        return 6001;
    }
    const int32_t got = GetText(text.data(), length + 1);
    // The count from GetText is held between 0 and the length announced, so an answer of -1 writes
    // nothing and a larger one cannot read past the text.
    return stream->Write(text.data(), std::clamp(got, 0, length));
}

// Measures by trial: each size is put into fFontSize and selected with SetFont, so the old size
// must be restored and selected again before returning. With a null text the length passed in is
// replaced by that of the box's own text.
int16_t CBox::GetLargestFontSize(const char* text, int32_t length) {
    char own[256];
    if (text == nullptr) {
        length = GetText(own, 255);
        text = own;
    }
    if (length <= 0) return -1;
    CPane* pane = gPrinting ? nullptr : GetPane();
    if (pane != nullptr) pane->Prepare();
    const int16_t saved = fFontSize;
    const int contentsWidth = fContents.right - fContents.left;
    const int contentsHeight = fContents.bottom - fContents.top;
    // Both comparisons are strict: text exactly as wide or as high as the contents does not fit.
    auto fits = [&](int size) {
        fFontSize = static_cast<int16_t>(size);
        SetFont();
        RECT r{};
        TQGetTextSize(text, length, &r, contentsWidth);
        return r.right - r.left < contentsWidth && r.bottom - r.top < contentsHeight;
    };
    int size = fFontSize != 0 ? fFontSize : gDefaultFontSize;
    fFontSize = static_cast<int16_t>(size);
    SetFont();
    const int width = TQTextWidth(text, length);
    // A first guess from the width keeps the search short: size 12 with text 60 wide in contents
    // 120 wide starts at 24. The loops below then step by one, down if the guess does not fit and
    // up if it does. Text of no width starts from the current size.
    if (width > 0) size = std::clamp<int>(static_cast<int>(int64_t{size} * contentsWidth / width), 1, 255);
    if (!fits(size)) {
        while (size > 1 && !fits(size)) --size;
    } else {
        while (size < 255 && fits(size + 1)) ++size;
    }
    fFontSize = saved;
    SetFont();
    if (pane != nullptr) pane->UnPrepare();
    return static_cast<int16_t>(size - 1);
}
