// Draws a sheet of the framework's frame styles and text through the drawing
// layer, for tests and for a person to look at.
#include "tests/harness/render.h"

#include <cstdio>
#include <cstring>

#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "platform/surface.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace qvharness {

namespace {
// Draws one line of text in a 120 by 16 box whose top left corner is at x, y. The font is measured
// on each call, so the label follows the font in force.
void Label(int x, int y, const char* text) {
    TQSetStdColourBack(kStdColourWindowText, 0);
    const RECT r{x, y, x + 120, y + 16};
    TQFontInfo info{};
    TQGetFontInfo(&info);
    TQDrawBoundedText(&r, info.ascent, text, static_cast<long>(std::strlen(text)), kJustLeft);
}
}  // namespace

bool RenderFrames(const std::string& pngPath, std::string* error) {
    constexpr int kWidth = 640, kHeight = 480;
    QvSurface* surface = QvSurfaceCreate(kWidth, kHeight);
    if (!surface) {
        if (error) *error = "no memory for the image";
        return false;
    }
    HDC dc = QvCreateSurfaceDC(surface, POINT{0, 0}, nullptr, 0);
    // Kept from before TQBeginOffscreenDrawing and put back at the end, so that later drawing does
    // not go to the deleted context.
    HDC saved = gDC;
    TQBeginOffscreenDrawing(dc);
    const RECT all{0, 0, kWidth, kHeight};
    TQEraseRect(&all);

    // The twelve styles in 3-D (two rows), then flat on a two-colour display.
    for (int style = 0; style < 12; ++style) {
        // Six styles to a row: style 7 has column 1 and row 1, which puts it at x 115, y 80.
        const int x = 10 + (style % 6) * 105, y = 10 + (style / 6) * 70;
        char text[16];
        std::snprintf(text, sizeof text, "Style %d", style);
        Label(x, y, text);
        const RECT box{x, y + 20, x + 90, y + 55};
        DrawFramedBox(&box, style, 0, 1, 0);
    }
    // The reported depth outlasts this function, so it is saved here and restored once the flat
    // rows are drawn.
    const int saveDepth = QvReportedColorDepth();
    QvSetReportedColorDepth(1);
    for (int style = 0; style < 12; ++style) {
        // The second flat row starts at 230 and its boxes end at 280, clear of the next label at
        // 310.
        const int x = 10 + (style % 6) * 105, y = 160 + (style / 6) * 70;
        char text[16];
        std::snprintf(text, sizeof text, "Flat %d", style);
        Label(x, y, text);
        const RECT box{x, y + 20, x + 60, y + 50};
        DrawFramedBox(&box, style, 0, 1, 0);
    }
    QvSetReportedColorDepth(saveDepth);

    // Focus rectangles, coloured buttons, a calendar and text.
    Label(10, 310, "Focus rectangles");
    const RECT focus{10, 330, 110, 360};
    TQDrawFocusRect(&focus);
    const RECT painted{120, 330, 220, 360};
    TQPaintFocusRect(&painted);
    const RECT raised{240, 330, 320, 360}, pressed{330, 330, 410, 360};
    DrawColouredButton(&raised, kFrameRaised, TQRGBColour{200, 50, 0, 0}, 1);
    DrawColouredButton(&pressed, kFrameSunken, TQRGBColour{0, 120, 200, 0}, 1);
    const RECT calendar{440, 310, 630, 470};
    DrawSmallCalendar(&calendar, 2, 2004, 1);
    const RECT textBox{10, 380, 420, 470};
    TQTextSize(12);
    TQTextFace(kTextFaceBold);
    const char sample[] = "The quick brown fox jumps over the lazy dog. Text wraps inside its box as an edit control would.";
    TQTextBox(sample, static_cast<long>(std::strlen(sample)), &textBox, kJustLeft);
    TQTextFace(0);
    TQTextSize(0);

    // The context goes; its font and pen go with it.
    HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    // A font cannot be deleted while a context has it selected, so the stock font takes its place
    // first. The stock font itself is left alone.
    if (font && font != GetStockObject(SYSTEM_FONT)) DeleteObject(font);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    if (gPen) DeleteObject(gPen);
    // The pen was swapped out of the context before its deletion, and the global is emptied so
    // that nothing selects the dead handle.
    gPen = nullptr;
    gLogFontChanged = 1;
    gDC = saved;
    // Only the context goes here. The pixels belong to the surface, which is still needed for the
    // PNG and is destroyed after it.
    QvDeleteSurfaceDC(dc);
    const bool written = QvSurfaceWritePng(surface, nullptr, pngPath.c_str());
    QvSurfaceDestroy(surface);
    // On success *error keeps its old content, so callers must go by the return value. A null
    // error is allowed.
    if (!written && error) *error = "cannot write " + pngPath;
    return written;
}

}  // namespace qvharness
