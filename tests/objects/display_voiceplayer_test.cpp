// The stand-alone voice player on a real X display: the screen shows the
// player's total time (2 minutes 2 seconds as "02:02") and a level of 200 as 19
// lit bars of the meter.
#include <gtest/gtest.h>

#include "objects/imaadpcm.h"
#include "objects/voiceheaders.h"
#include "objects/voiceplayer.h"
#include "platform/display_sdl.h"
#include "platform/window_display.h"
#include "tests/support/display_session.h"

namespace {

// Checks what a voice player really puts on the screen by comparing grabbed pixels with an
// independently drawn reference. The test feeds the player a wave header with one block of sound,
// lets it paint, and draws a level on its meter. TimeBox renders the expected time off screen in
// the window's own font, and the screen is grabbed until that area matches. The meter's bars are
// then read from the last grab. Both sides hold colours as 0xRRGGBB, which Rgb makes from a
// COLORREF.
uint32_t Rgb(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

// The text as the player draws a time: black, right-aligned on the bottom of a
// grey box.
std::vector<uint32_t> TimeBox(HDC like, const std::string& text, int w, int h) {
    HDC mem = CreateCompatibleDC(like);
    HBITMAP bitmap = CreateCompatibleBitmap(like, w, h);
    SelectObject(mem, bitmap);
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    RECT all{0, 0, w, h};
    FillRect(mem, &all, grey);
    DeleteObject(grey);
    // The reference must use the font selected in the given DC, or its glyphs would differ from
    // the window's.
    SelectObject(mem, GetCurrentObject(like, OBJ_FONT));
    SetTextAlign(mem, TA_BASELINE | TA_UPDATECP);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(0, 0, 0));
    SIZE s{};
    GetTextExtentPoint32A(mem, text.c_str(), static_cast<int>(text.size()), &s);
    // With TA_UPDATECP, TextOutA ignores its coordinates and starts here, so the text ends at the
    // right edge with its baseline at the bottom.
    MoveToEx(mem, w - s.cx, h, nullptr);
    TextOutA(mem, 0, 0, text.c_str(), static_cast<int>(text.size()));
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(Rgb(GetPixel(mem, x, y)));
    // The DC goes first because a bitmap still selected into a DC cannot be deleted.
    DeleteDC(mem);
    DeleteObject(bitmap);
    return out;
}

}  // namespace

TEST(DisplayVoicePlayer, TheWindowShowsTheTotalTimeAndTheLevel) {
    qvtest::DisplaySession session;
    std::string why = session.Open({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
    {
        CVoicePlayer p(false, true);
        ASSERT_EQ(p.IVoicePlayer(false, nullptr, nullptr), 0);
        // A message of 1916 IMA blocks: 490,496 bytes at 67 bytes a tick make
        // 7,320 ticks of 1/60 s.
        tTQAudioHdr h{0, kAudioFormatIMAADPCM, 1, kImaBlockAlign, 16, 8000, 0, 0, 1916 * kImaBlockAlign};
        // Only one block follows the 60-byte header, though the header announces 1916, so the
        // total cannot come from the bytes received.
        uint8_t part[60 + kImaBlockAlign] = {};
        int32_t len = 60;
        ASSERT_EQ(WriteWaveHeaderIntoBuffer(&h, part, &len), 0);
        ASSERT_EQ(p.DoCXHandlePart(kVoicePartData, part, sizeof part), 0);
        // 490,496 / 67 leaves a remainder and truncates to 7320; 7320 / 60 is 122 seconds, hence
        // "02:02".
        ASSERT_EQ(p.Total() / (p.Converter()->GetSndBytesPerThousandTicks() / 1000), 7320);
        InvalidateRect(p.Window(), nullptr, FALSE);
        qvtest::RunMessages(300);
        p.VoicePrepare();
        p.DrawLevelMeter(200);
        p.VoiceUnPrepare();

        const RECT total{227, 72, 279, 84};
        const RECT meter{308, 9, 320, 105};
        POINT origin{0, 0};
        ClientToScreen(p.Window(), &origin);
        HDC dc = GetDC(p.Window());
        std::vector<uint32_t> want = TimeBox(dc, "02:02", total.right - total.left, total.bottom - total.top);
        std::vector<uint32_t> other = TimeBox(dc, "02:03", total.right - total.left, total.bottom - total.top);
        ReleaseDC(p.Window(), dc);
        // Proves that the comparison can tell times one second apart.
        ASSERT_NE(want, other);

        std::vector<uint32_t> screen;
        int sw = 0, sh = 0;
        std::vector<uint32_t> shown;
        // Captures by reference, so it reads the latest grab, shifting client coordinates by the
        // window's origin.
        auto at = [&](int x, int y) { return screen[static_cast<size_t>(origin.y + y) * sw + origin.x + x]; };
        bool same = qvtest::RunMessagesUntil(
            [&] {
                if (!qvtest::GrabScreen(screen, sw, sh)) return false;
                shown.clear();
                for (int y = total.top; y < total.bottom; ++y)
                    for (int x = total.left; x < total.right; ++x) shown.push_back(at(x, y));
                return shown == want;
            },
            5000);
        EXPECT_TRUE(same) << "the total time on the screen is not \"02:02\"";
        for (int bar = 1; bar <= 25; ++bar) {
            RECT r = GetBarRect(meter, bar);
            if (r.top < meter.top) continue;
            uint32_t colour = at((r.left + r.right) / 2, r.top + 1);
            // Bars 1 to 17 are green, 18 and 19 yellow, and those above stay black at level 200.
            uint32_t expected = bar <= 17 ? 0x00FF00 : bar <= 19 ? 0xFFFF00 : 0x000000;
            EXPECT_EQ(colour, expected) << "bar " << bar;
        }
    }
    // The player's scope has closed, so it is destroyed before the display driver stops.
    QvDisplayStop();
}
