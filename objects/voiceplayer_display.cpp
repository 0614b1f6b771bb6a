// What the user sees of the voice player and how the mouse and keys act on it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "objects/voiceplayer.h"
#include "platform/clock.h"

namespace {

// Indexed directly by the colour constants such as kBlack and kRed, so the order of the entries
// has to match theirs.
const COLORREF kColours[] = {RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 0, 0),    RGB(0, 255, 0),
                             RGB(0, 0, 255),   RGB(255, 255, 0),   RGB(192, 192, 192)};

RECT R(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

void Widen(RECT& r, int d) { r.right += d; }
void Shift(RECT& r, int d) {
    r.left += d;
    r.right += d;
}

// Whether the primary mouse button is down (swapped buttons honoured).
bool MouseIsStillDown() {
    // GetAsyncKeyState reports the physical buttons and ignores the swap setting, so the primary
    // button has to be chosen here.
    int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(button) & 0x8000) != 0;
}

}  // namespace

// The right and bottom edges are excluded, as in GDI fills, so two rectangles that share an edge
// never both claim a click.
bool PointIsInRect(POINT p, const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Bars count from 1 at the bottom. Each is 3 pixels high in a step of 4, which leaves a dark row
// between neighbours: with a meter bottom of 105, bar 1 covers rows 102 to 104 and bar 2 rows 98
// to 100.
RECT GetBarRect(const RECT& meter, int bar) {
    return RECT{meter.left, meter.bottom - 4 * bar + 1, meter.right, meter.bottom - 4 * bar + 4};
}

// Splits t in base 60, with negative values shown as zero: 3725 gives 01:02:05 with the third
// field and 01:02 without it. The last field is cut off, not rounded.
std::string FormatTimeString(int32_t t, bool withThird) {
    char text[64];
    if (t < 0) t = 0;
    if (withThird)
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(t / 3600), static_cast<long>(t % 3600 / 60),
                      static_cast<long>(t % 60));
    else
        std::snprintf(text, sizeof text, "%02ld:%02ld", static_cast<long>(t / 3600), static_cast<long>(t % 3600 / 60));
    return text;
}

// Sets the layout for a trace 256 pixels wide. SetSignalWidth only adds differences to these
// rectangles, so this has to run first.
void CVoicePlayer::InitLayout() {
    fSignalWidth = 256;
    fWhole = R(0, 0, 330, 138);
    fSignalFrame = R(9, 6, 269, 50);
    fSignal = R(11, 8, 267, 48);
    fSliderArea = R(4, 51, 273, 72);
    fSliderTrack = R(9, 60, 269, 62);
    // The thumb is 12 wide, so its middle at home is x = 5 + 6 = 11, the left edge of fSignal.
    // That makes fThumb.left - fThumbHome.left the trace column under the thumb.
    fThumbHome = R(5, 53, 17, 69);
    fThumb = fThumbHome;
    fVolumeArea = R(280, 6, 302, 85);
    fVolumeTrack = R(290, 6, 292, 82);
    fVolumeHome = R(283, 70, 299, 82);
    fVolumeThumb = fVolumeHome;
    fMeterFrame = R(304, 6, 324, 108);
    fMeter = R(308, 9, 320, 105);
    fStartTime = R(8, 72, 66, 84);
    fTimer = R(121, 72, 171, 84);
    fTotalTime = R(227, 72, 279, 84);
    // Icons 0 and 1 share one place, as do 2 and 3, so drawing one of a pair covers the other.
    const int lefts[6] = {3, 3, 30, 30, 249, 275};
    for (int i = 0; i < 6; ++i) fIcons[i] = R(lefts[i], 87, lefts[i] + 24, 107);
}

// Widths outside 128 to 2048 are ignored. The trace and slider stretch, whatever stands to their
// right moves along, and the timer moves half as far to stay centred. Going from 256 to 320,
// fSignal.right becomes 331 and the timer shifts by 32. Nothing is repainted here.
void CVoicePlayer::SetSignalWidth(int32_t w) {
    if (w < 128 || w > 2048) return;
    int d = w - fSignalWidth;
    fSignalWidth = w;
    for (RECT* r : {&fSignalFrame, &fSignal, &fSliderArea, &fSliderTrack}) Widen(*r, d);
    for (RECT* r : {&fVolumeArea, &fVolumeTrack, &fVolumeHome, &fVolumeThumb, &fMeterFrame, &fMeter, &fIcons[4], &fIcons[5],
                    &fTotalTime})
        Shift(*r, d);
    Shift(fTimer, d / 2);
    fWhole.right += d;
}

// ---- primitives ----

void CVoicePlayer::ChangeForgroundColor(int colour) {
    // The colour is remembered even without a DC, because the rectangle painters build their
    // brushes from fColour.
    fColour = colour;
    if (!fDC) return;
    SetTextColor(fDC, kColours[colour]);
    // Colours after kGreen leave the selected pen alone. Yellow and blue are used here just for
    // filled rectangles, which need no pen.
    if (colour <= kGreen && fPens[colour]) SelectObject(fDC, fPens[colour]);
}

void CVoicePlayer::MovePenTo(int x, int y) {
    if (fDC) MoveToEx(fDC, x, y, nullptr);
}

// LineTo stops short of its end point, so SetPixel adds it. Callers therefore pass inclusive ends
// such as right - 1, and a line of length zero still leaves one dot.
void CVoicePlayer::DrawLineTo(int x, int y) {
    if (!fDC) return;
    LineTo(fDC, x, y);
    SetPixel(fDC, x, y, kColours[fColour]);
}

void CVoicePlayer::DrawLine(int dx, int dy) {
    if (!fDC) return;
    POINT p{};
    GetCurrentPositionEx(fDC, &p);
    DrawLineTo(p.x + dx, p.y + dy);
}

// Without a grey brush, a text call with zero characters and ETO_OPAQUE fills the rectangle in the
// DC's background colour, which VoicePrepare sets to the window colour.
void CVoicePlayer::EraseARect(const RECT& r) {
    if (!fDC) return;
    if (fGreyBrush)
        FillRect(fDC, &r, fGreyBrush);
    else
        ExtTextOutA(fDC, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
}

void CVoicePlayer::FrameRectInCurrentColor(const RECT& r) {
    if (!fDC) return;
    // The brush lives for this one call and must be deleted, or each repaint would use up another
    // GDI handle.
    HBRUSH b = CreateSolidBrush(kColours[fColour]);
    FrameRect(fDC, &r, b);
    DeleteObject(b);
}

void CVoicePlayer::PaintRectInCurrentColor(const RECT& r) {
    if (!fDC) return;
    HBRUSH b = CreateSolidBrush(kColours[fColour]);
    FillRect(fDC, &r, b);
    DeleteObject(b);
}

// The 0, 0 is ignored: VoicePrepare sets TA_UPDATECP, so the text starts at the pen, with its
// baseline on the pen's y. MovePenTo has to come first.
void CVoicePlayer::DrawStringAtPen(const std::string& text) {
    if (fDC) TextOutA(fDC, 0, 0, text.c_str(), static_cast<int>(text.size()));
}

// Measures with the font selected in fDC at the moment, and gives 0 when there is no DC.
int CVoicePlayer::GetWidthOfString(const std::string& text) {
    SIZE s{};
    if (fDC) GetTextExtentPoint32A(fDC, text.c_str(), static_cast<int>(text.size()), &s);
    return s.cx;
}

// ---- drawing ----

void CVoicePlayer::DrawWindow() { DrawInRect(fWhole); }

void CVoicePlayer::EraseWithBackgound(const RECT& r) { EraseARect(r); }

// Only the erasing is limited to r; the controls are drawn whole whatever r is. The erase must
// come first, since it would wipe out anything drawn before it.
void CVoicePlayer::DrawInRect(const RECT& r) {
    EraseWithBackgound(r);
    ChangeForgroundColor(kBlack);
    PaintRectInCurrentColor(fMeter);
    FrameRectInCurrentColor(fMeterFrame);
    FrameRectInCurrentColor(fSignalFrame);
    MovePenTo(fStartTime.left, fStartTime.bottom);
    DrawStringAtPen(FormatTimeString(0, false));
    DrawTotalTime();
    DrawSlider(false);
    // A negative column asks for the whole trace, including the position line and the timer.
    DrawSignal(-1);
    DrawVolume(false);
    DrawControlIcon(fPlaying ? kIconStop : kIconPlay, false);
    if (fRecordControls) DrawControlIcon(fRecording ? kIconPauseRecord : kIconRecord, false);
    if (fOpenSave) {
        DrawControlIcon(kIconOpen, false);
        DrawControlIcon(kIconSave, false);
    }
    DrawControlIcon(kIconPosition, false);
}

// Scales a column to an entry of fWaveform: in a trace 256 wide, column 128 reads entry
// kWaveformPoints / 2. The product is formed in 64 bits so it can't overflow, and columns outside
// the trace read as 0.
int32_t CVoicePlayer::WaveformAtPixel(int32_t x) const {
    int32_t w = fSignal.right - fSignal.left;
    if (w <= 0 || x < 0) return 0;
    int32_t i = static_cast<int32_t>(int64_t{x} * kWaveformPoints / w);
    return i < kWaveformPoints ? fWaveform[i] : 0;
}

// Draws one column, or the whole trace when pixel is negative. A sample is a vertical stroke
// around y0: with the standard layout y0 is 26, so a value of 80 runs from 16 to 36.
void CVoicePlayer::DrawSignal(int32_t pixel) {
    if (!fDC) return;
    int32_t w = fSignal.right - fSignal.left;
    int32_t y0 = (fSignal.bottom - fSignal.top) / 2 + 6;
    auto line = [&](int32_t x) {
        int32_t v = WaveformAtPixel(x);
        MovePenTo(fSignal.left + x, y0 - v / 8);
        DrawLine(0, v / 4);
    };
    if (pixel >= 0) {
        if (pixel < 2048 && pixel < w) {
            ChangeForgroundColor(kGreen);
            line(pixel);
        }
        return;
    }
    ChangeForgroundColor(kBlack);
    PaintRectInCurrentColor(fSignal);
    ChangeForgroundColor(kGreen);
    MovePenTo(fSignal.left, y0);
    DrawLineTo(fSignal.right - 1, y0);
    // Zero samples can be skipped because the base line drawn above already shows them.
    for (int32_t x = 0; x < w; ++x)
        if (WaveformAtPixel(x) != 0) line(x);
    DrawSignalTrack(fThumb.left, fThumb.left);
}

// The samples are cleared even without a DC, so a later repaint shows the empty trace too.
void CVoicePlayer::ClearSignalTrace() {
    std::memset(fWaveform, 0, sizeof fWaveform);
    if (!fDC) return;
    int32_t y0 = (fSignal.bottom - fSignal.top) / 2 + 6;
    ChangeForgroundColor(kBlack);
    PaintRectInCurrentColor(fSignal);
    ChangeForgroundColor(kGreen);
    MovePenTo(fSignal.left, y0);
    DrawLineTo(fSignal.right - 1, y0);
}

// n counts points from 1, so entry n - 1 is the one drawn, at the column that WaveformAtPixel maps
// back to it.
void CVoicePlayer::DrawSignalAtPixelOffset(int32_t n) {
    int32_t w = fSignal.right - fSignal.left;
    DrawSignal(static_cast<int32_t>(int64_t{w} * (n - 1) / kWaveformPoints));
}

// Moves the white position line, which stands at the middle of the thumb, 6 pixels from its left
// edge. Equal arguments just repaint it in place.
void CVoicePlayer::DrawSignalTrack(int32_t oldLeft, int32_t newLeft) {
    DrawPlayRecordTimer(false);
    if (fDC) {
        ChangeForgroundColor(kBlack);
        MovePenTo(oldLeft + 6, fSignal.top);
        DrawLineTo(oldLeft + 6, fSignal.bottom - 1);
        // Puts back the sample that the black line wiped out; a zero sample restores its dot of
        // the base line. The column must not be negative, or DrawSignal would repaint everything
        // and call back into this method. MoveSliderTo keeps to that by never letting the thumb go
        // left of its home.
        DrawSignal(oldLeft - fThumbHome.left);
        ChangeForgroundColor(kWhite);
        MovePenTo(newLeft + 6, fSignal.top);
        DrawLineTo(newLeft + 6, fSignal.bottom - 1);
    }
    // The sample is doubled to suit the meter's scale of 0 to 255; DrawLevelMeter clamps what goes
    // beyond it.
    if (fPlaying) DrawLevelMeter(WaveformAtPixel(newLeft - fThumbHome.left) * 2);
}

void CVoicePlayer::DrawSlider(bool pressed) {
    if (fDC) {
        ChangeForgroundColor(kBlack);
        PaintRectInCurrentColor(fSliderTrack);
        ChangeForgroundColor(kWhite);
        MovePenTo(fSliderTrack.left, fSliderTrack.bottom - 1);
        DrawLineTo(fSliderTrack.right - 1, fSliderTrack.bottom - 1);
        DrawLineTo(fSliderTrack.right - 1, fSliderTrack.top);
    }
    // The thumb overlaps the track, so it has to be painted after it.
    DrawControlIcon(kIconPosition, pressed);
}

void CVoicePlayer::DrawVolume(bool pressed) {
    if (fDC) {
        ChangeForgroundColor(kBlack);
        PaintRectInCurrentColor(fVolumeTrack);
        ChangeForgroundColor(kWhite);
        MovePenTo(fVolumeTrack.right - 1, fVolumeTrack.top);
        DrawLineTo(fVolumeTrack.right - 1, fVolumeTrack.bottom - 1);
        DrawLineTo(fVolumeTrack.left, fVolumeTrack.bottom - 1);
    }
    DrawControlIcon(kIconVolume, pressed);
}

void CVoicePlayer::DrawTotalTime() {
    if (!fDC) return;
    EraseARect(fTotalTime);
    // Bytes per tick, rounded down. With 67 bytes per tick, 241200 bytes make 3600 ticks, shown as
    // 01:00. No converter or a rate under one byte per tick shows 00:00 and avoids a division by
    // zero.
    int32_t rate = fConverter ? fConverter->GetSndBytesPerThousandTicks() / 1000 : 0;
    std::string text = FormatTimeString(rate > 0 ? fTotal / rate : 0, false);
    ChangeForgroundColor(kBlack);
    MovePenTo(fTotalTime.right - GetWidthOfString(text), fTotalTime.bottom);
    DrawStringAtPen(text);
}

// Shows the time since recording began, in red, if the caller asks for it and a recording runs;
// otherwise the play position in black.
void CVoicePlayer::DrawPlayRecordTimer(bool recordingTime) {
    if (!fDC) return;
    int32_t t;
    int colour = kBlack;
    if (recordingTime && fRecording) {
        t = static_cast<int32_t>(GetTicks() - fRecordStartTick);
        colour = kRed;
    } else {
        int32_t rate = fConverter ? fConverter->GetSndBytesPerThousandTicks() / 1000 : 0;
        t = rate > 0 ? fPosition / rate : 0;
    }
    std::string text = FormatTimeString(t, true);
    // Drawn off-screen and copied in, so the digits never flicker.
    int w = fTimer.right - fTimer.left, h = fTimer.bottom - fTimer.top;
    HDC screen = fDC;
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = mem ? CreateCompatibleBitmap(screen, w, h) : nullptr;
    if (!bitmap) {
        if (mem) DeleteDC(mem);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    RECT all{0, 0, w, h};
    // A new bitmap has undefined contents, so it is filled before the text goes on.
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // A memory DC starts with default settings: the font, alignment and text colour must be set
    // again. TA_UPDATECP is left out, so TextOutA below uses the coordinates it is given.
    SelectObject(mem, GetCurrentObject(screen, OBJ_FONT));
    SetTextAlign(mem, TA_BASELINE | TA_LEFT);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, kColours[colour]);
    // fDC points at the memory DC just long enough for GetWidthOfString to measure there, and must
    // be put back before anything else draws.
    fDC = mem;
    int width = GetWidthOfString(text);
    TextOutA(mem, w - width, h, text.c_str(), static_cast<int>(text.size()));
    fDC = screen;
    BitBlt(screen, fTimer.left + 1, fTimer.top + 1, w, h, mem, 0, 0, SRCCOPY);
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
    // The pen isn't reset here, so callers have to choose a colour before they draw their next
    // line.
    fColour = kBlack;
    SetTextColor(screen, kColours[kBlack]);
}

// Maps the level to 0 to 25 bars, so 128 lights 12. Rising levels show at once, while falling ones
// lose a bar or two per call, so the meter needs repeated calls to sink. The highest bar stays lit
// for 60 ticks after it was last reached.
void CVoicePlayer::DrawLevelMeter(int level) {
    int bars = std::min(std::max(level, 0), 255) * 25 / 255;
    uint32_t now = GetTicks();
    if (bars >= fMeterPeak) {
        fMeterPeak = bars;
        fMeterPeakExpiry = now + 60;
    } else if (fMeterPeak > 0 && static_cast<int32_t>(now - fMeterPeakExpiry) >= 0) {
        if (fBarsLit <= fMeterPeak) {
            ChangeForgroundColor(kBlack);
            PaintRectInCurrentColor(GetBarRect(fMeter, fMeterPeak));
            if (fMeterPeak > 1) PaintRectInCurrentColor(GetBarRect(fMeter, fMeterPeak - 1));
        }
        fMeterPeak = 0;
    }
    if (bars > fBarsLit) {
        // Starts again from bar 1 because bars below a held peak may have been blacked out.
        for (int i = 1; i <= bars; ++i) {
            ChangeForgroundColor(i < 18 ? kGreen : i < 22 ? kYellow : kRed);
            PaintRectInCurrentColor(GetBarRect(fMeter, i));
        }
        fBarsLit = bars;
    } else if (bars < fBarsLit) {
        // Once playback has stopped, a zero level clears the meter in one go instead of step by
        // step.
        if (bars == 0 && !fPlaying) {
            ChangeForgroundColor(kBlack);
            PaintRectInCurrentColor(fMeter);
            fBarsLit = 0;
        } else {
            // Steps over the peak bar so that it stays lit while those below it go out: with 12
            // bars lit, a peak of 12 and a new level of 5, bar 11 is blacked out and fBarsLit
            // becomes 10.
            if (fMeterPeak > 0 && fBarsLit == fMeterPeak) --fBarsLit;
            ChangeForgroundColor(kBlack);
            PaintRectInCurrentColor(GetBarRect(fMeter, fBarsLit));
            fBarsLit = std::max(0, fBarsLit - 1);
        }
    }
    ChangeForgroundColor(kBlack);
}

void CVoicePlayer::DrawControlIcon(int index, bool pressed) {
    if (!fDC) return;
    // The two thumbs move, so their current rectangles are used instead of a fixed place in
    // fIcons.
    const RECT& r = index == kIconPosition ? fThumb : index == kIconVolume ? fVolumeThumb : fIcons[index];
    // The system carries no bitmaps for the controls: a raised (or pressed)
    // button with the control's sign on it.
    HBRUSH face = CreateSolidBrush(pressed ? RGB(128, 128, 128) : RGB(192, 192, 192));
    FillRect(fDC, &r, face);
    DeleteObject(face);
    // Light on the left and top with dark on the right and bottom looks raised; swapping them
    // looks pressed. Each line goes on from where the last one ended, so the order of the calls
    // matters.
    ChangeForgroundColor(pressed ? kBlack : kWhite);
    MovePenTo(r.left, r.bottom - 1);
    DrawLineTo(r.left, r.top);
    DrawLineTo(r.right - 1, r.top);
    ChangeForgroundColor(pressed ? kWhite : kBlack);
    DrawLineTo(r.right - 1, r.bottom - 1);
    DrawLineTo(r.left, r.bottom - 1);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    switch (index) {
    case kIconPlay:
        ChangeForgroundColor(kGreen);
        // Six upright strokes form a triangle pointing right: the first spans cy - 6 to cy + 6,
        // the last cy - 1 to cy + 1.
        for (int i = 0; i < 6; ++i) {
            MovePenTo(cx - 3 + i, cy - 6 + i);
            DrawLineTo(cx - 3 + i, cy + 6 - i);
        }
        break;
    case kIconStop:
        ChangeForgroundColor(kBlack);
        PaintRectInCurrentColor(RECT{cx - 5, cy - 5, cx + 5, cy + 5});
        break;
    case kIconRecord:
    case kIconPauseRecord:
        ChangeForgroundColor(kRed);
        PaintRectInCurrentColor(index == kIconRecord ? RECT{cx - 4, cy - 4, cx + 4, cy + 4} : RECT{cx - 5, cy - 5, cx - 1, cy + 5});
        if (index == kIconPauseRecord) PaintRectInCurrentColor(RECT{cx + 1, cy - 5, cx + 5, cy + 5});
        break;
    case kIconOpen:
    case kIconSave:
        ChangeForgroundColor(kBlue);
        PaintRectInCurrentColor(RECT{cx - 6, cy - 4, cx + 6, cy + 5});
        break;
    default:
        break;
    }
    ChangeForgroundColor(kBlack);
}

// c is the wanted left edge of the position thumb, but the wanted bottom edge of the volume thumb.
// An unchanged c returns early without drawing, even if pressed differs.
void CVoicePlayer::MoveSliderTo(int which, int32_t c, bool pressed) {
    RECT old = which == kIconPosition ? fThumb : fVolumeThumb;
    if (which == kIconPosition) {
        if (c == fThumb.left) return;
        RECT t{c, fThumb.top, c + 12, fThumb.bottom};
        // With a track ending at 269, a c of 260 would reach 272, so the thumb is held at 257 to
        // 269.
        if (t.right > fSliderTrack.right) t = RECT{fSliderTrack.right - 12, fThumb.top, fSliderTrack.right, fThumb.bottom};
        if (t.left < fThumbHome.left) t = fThumbHome;
        // The new place must be stored before ReposistionSlider runs, which compares it with old
        // to find what was uncovered.
        fThumb = t;
        ReposistionSlider(old, which);
        DrawControlIcon(kIconPosition, pressed);
        DrawSignalTrack(old.left, fThumb.left);
    } else {
        if (c == fVolumeThumb.bottom) return;
        RECT t{fVolumeThumb.left, c - 12, fVolumeThumb.right, c};
        if (t.bottom > fVolumeTrack.bottom) t = fVolumeHome;
        if (t.top < fVolumeTrack.top) t = RECT{fVolumeThumb.left, fVolumeTrack.top, fVolumeThumb.right, fVolumeTrack.top + 12};
        fVolumeThumb = t;
        ReposistionSlider(old, which);
        DrawControlIcon(kIconVolume, pressed);
    }
}

// Repaints just the uncovered strip, which avoids flicker. A thumb moving from 5 to 8 uncovers
// columns 5 to 7; a jump beyond its own width uncovers all of the old one.
void CVoicePlayer::ReposistionSlider(const RECT& old, int which) {
    if (!fDC) return;
    const RECT& now = which == kIconPosition ? fThumb : fVolumeThumb;
    const RECT& track = which == kIconPosition ? fSliderTrack : fVolumeTrack;
    // The part of the old thumb the new one leaves: background, then the track
    // piece under it.
    RECT pieces[2] = {old, old};
    int count = 0;
    if (which == kIconPosition) {
        if (now.left > old.left) pieces[count++] = RECT{old.left, old.top, std::min(old.right, now.left), old.bottom};
        if (now.right < old.right) pieces[count++] = RECT{std::max(old.left, now.right), old.top, old.right, old.bottom};
    } else {
        if (now.top > old.top) pieces[count++] = RECT{old.left, old.top, old.right, std::min(old.bottom, now.top)};
        if (now.bottom < old.bottom) pieces[count++] = RECT{old.left, std::max(old.top, now.bottom), old.right, old.bottom};
    }
    for (int i = 0; i < count; ++i) {
        EraseWithBackgound(pieces[i]);
        RECT t{std::max(track.left, pieces[i].left), std::max(track.top, pieces[i].top), std::min(track.right, pieces[i].right),
               std::min(track.bottom, pieces[i].bottom)};
        // The strip may miss the track: for columns 5 to 7 and a track starting at 9, left is 9
        // and right is 8, so nothing is drawn.
        if (t.left < t.right && t.top < t.bottom) {
            ChangeForgroundColor(kBlack);
            PaintRectInCurrentColor(t);
            ChangeForgroundColor(kWhite);
            if (which == kIconPosition) {
                MovePenTo(t.left, track.bottom - 1);
                DrawLineTo(t.right - 1, track.bottom - 1);
            } else {
                MovePenTo(track.right - 1, t.top);
                DrawLineTo(track.right - 1, t.bottom - 1);
            }
        }
    }
}

// ---- mouse and keys ----

POINT CVoicePlayer::GetMousePos() {
    // Reads where the cursor is now, not where it was at the last message, and converts it to
    // client coordinates, which the layout rectangles use.
    POINT p{};
    GetCursorPos(&p);
    if (fWindow) ScreenToClient(fWindow, &p);
    return p;
}

// Holds control until the button is released and tells whether that happened over the icon, so
// sliding off cancels the click. File reading and messages go on in the loop, or sound and loading
// would stall.
bool CVoicePlayer::TrackControlIcon(int index) {
    bool inside = true;
    DrawControlIcon(index, true);
    while (MouseIsStillDown()) {
        bool now = PointIsInRect(GetMousePos(), fIcons[index]);
        if (now != inside) {
            inside = now;
            DrawControlIcon(index, inside);
        }
        if (!fAllDataIn) ReadAChunk();
        Run();
    }
    // Checked again because the mouse may have moved since the last pass of the loop.
    inside = PointIsInRect(GetMousePos(), fIcons[index]);
    DrawControlIcon(index, false);
    return inside;
}

void CVoicePlayer::TrackSlider(int which) {
    DrawControlIcon(which, true);
    POINT last = GetMousePos();
    while (MouseIsStillDown()) {
        POINT p = GetMousePos();
        if (which == kIconPosition) {
            if (GotEnoughDataToPlay()) {
                fDragging = true;
                // Taking off 6, half the thumb's width, keeps its middle under the pointer. The
                // volume thumb adds 6 instead, as MoveSliderTo takes its bottom edge.
                if (p.x != last.x) MoveToPixelLocation(p.x - 6, true);
            }
        } else if (p.y != last.y) {
            MoveSliderTo(kIconVolume, p.y + 6, true);
            if (fRecording)
                SetRecordLevel();
            else
                SetVolume();
        }
        last = p;
        if (!fAllDataIn) ReadAChunk();
        Run();
    }
    DrawControlIcon(which, false);
    fDragging = false;
}

// Returns 1 for a click on any shown control, even when its action is refused at the moment, and 0
// elsewhere. The thumbs are tested before the areas around them, which would otherwise take their
// clicks as jumps.
int CVoicePlayer::HandleContentClick(POINT p) {
    if (PointIsInRect(p, fThumb)) {
        if (GotEnoughDataToPlay()) TrackSlider(kIconPosition);
    } else if (PointIsInRect(p, fVolumeThumb)) {
        TrackSlider(kIconVolume);
    } else if (PointIsInRect(p, fSliderArea) || PointIsInRect(p, fSignalFrame)) {
        if (GotEnoughDataToPlay()) {
            MoveToPixelLocation(p.x - 6, true);
            TrackSlider(kIconPosition);
        }
    } else if (PointIsInRect(p, fVolumeArea)) {
        MoveSliderTo(kIconVolume, p.y + 6, true);
        SetVolume();
        TrackSlider(kIconVolume);
    } else if (fOpenSave && PointIsInRect(p, fIcons[kIconOpen])) {
        if (!fPlaying && TrackControlIcon(kIconOpen)) OpenAFile();
        DrawControlIcon(kIconOpen, false);
    } else if (fOpenSave && PointIsInRect(p, fIcons[kIconSave])) {
        if (!fPlaying && !fRecording && GotEnoughDataToPlay() && TrackControlIcon(kIconSave)) Save();
        DrawControlIcon(kIconSave, false);
    } else if (fRecordControls && PointIsInRect(p, fIcons[kIconRecord])) {
        // One place serves for both record and pause, depending on fRecording. After Stop the
        // record sign has to be drawn again over the pause sign.
        if (fRecording) {
            if (TrackControlIcon(kIconPauseRecord)) {
                Stop(true);
                DrawControlIcon(kIconRecord, false);
            }
        } else if (CanRecord() && !fPlaying && TrackControlIcon(kIconRecord)) {
            Record();
        }
    } else if (PointIsInRect(p, fIcons[kIconPlay])) {
        if (fPlaying) {
            if (TrackControlIcon(kIconStop)) {
                Stop(false);
                DrawControlIcon(kIconPlay, false);
            }
        } else if (GotEnoughDataToPlay() && TrackControlIcon(kIconPlay)) {
            Play();
        }
    } else {
        return 0;
    }
    return 1;
}

// The arrow keys count as handled even when there is too little data to move.
bool CVoicePlayer::HandleKeyDown(WPARAM key) {
    if (key != VK_LEFT && key != VK_RIGHT) return false;
    if (GotEnoughDataToPlay()) MoveDataLocation(key == VK_LEFT ? -1024 : 1024);
    return true;
}
