// The drawing layer at the speed of cairo: text lines, rectangle fills, lines and
// the twelve frame styles drawn through the layer into a 1024 x 768 surface,
// each beside cairo doing the same drawing on an image surface of the same size
// in the same run (the counter "ratio" is cairo's time over ours).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/side_by_side.h"
#include "client/startup.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "platform/resources.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

// Holds the two drawing targets of one benchmark: a surface reached through the layer's current
// DC, and a cairo image surface of equal size. Each benchmark creates one Layer, sets up colours
// or fonts, then hands two closures to SideBySide, one drawing through the layer and one through
// cairo. The layer keeps its DC, pen and font state in globals, so only one Layer may be live at a
// time, and the destructor must put those globals back before the next is built.
struct Layer {
    QvSurface* surface;
    HDC dc;
    cairo_surface_t* reference;
    cairo_t* cr;
    Layer() {
        // Start-up is done once per process, though every benchmark builds its own Layer. Pinned
        // fonts are chosen before the graphics start, and only if QV_SOURCE_DIR is set.
        static bool started = false;
        if (!started) {
            if (const char* root = std::getenv("QV_SOURCE_DIR")) QvUsePinnedFonts(root);
            TQWinInit(QvProgramInstance());
            TQInitGfx();
            started = true;
        }
        surface = QvSurfaceCreate(1024, 768);
        dc = QvCreateSurfaceDC(surface, POINT{0, 0}, nullptr, 0);
        // Makes this DC the current one; the drawing calls below use gDC or name no DC at all.
        TQBeginOffscreenDrawing(dc);
        reference = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
        cr = cairo_create(reference);
        // Applies to fills and strokes; cairo takes text antialiasing from the font options
        // instead.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~Layer() {
        // A GDI object must not be deleted while it is selected. Selecting the stock font hands
        // back the one in use, which is then deleted unless it is the stock font itself; the black
        // pen frees gPen in the same way.
        HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        if (font && font != GetStockObject(SYSTEM_FONT)) DeleteObject(font);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        if (gPen) DeleteObject(gPen);
        // The handles are gone, so the pen and DC are cleared and the font is flagged as changed,
        // to keep the next Layer from using them.
        gPen = nullptr;
        gLogFontChanged = 1;
        gDC = nullptr;
        cairo_destroy(cr);
        cairo_surface_destroy(reference);
        QvDeleteSurfaceDC(dc);
        QvSurfaceDestroy(surface);
    }
    void CairoRect(int x, int y, int w, int h, double r, double g, double b) {
        // SOURCE replaces the pixels without blending. Operator and colour are set on each call
        // because the context is shared, and cairo_fill clears the path for the next one.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }
};

const char kLine[] = "The quick brown fox jumps over the lazy dog 0123456789";

// 1,000 lines of text, each placed at its start and drawn from the pen.
void BM_DrawingThousandTextLines(benchmark::State& state) {
    Layer s;
    const long length = static_cast<long>(std::strlen(kLine));
    cairo_select_font_face(s.cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(s.cr, 11);
    qvbench::SideBySide(
        state, 0,
        [&] {
            for (int i = 0; i < 1000; ++i) {
                MoveToEx(gDC, 4, 12 + (i * 14) % 750, nullptr);
                TQDrawText(kLine, length);
            }
        },
        [&] {
            cairo_set_operator(s.cr, CAIRO_OPERATOR_OVER);
            cairo_set_source_rgb(s.cr, 0, 0, 0);
            for (int i = 0; i < 1000; ++i) {
                cairo_move_to(s.cr, 4, 12 + (i * 14) % 750);
                cairo_show_text(s.cr, kLine);
            }
            // Completes pending drawing inside the timed part, so that cairo's figure covers all
            // its work.
            cairo_surface_flush(s.reference);
        });
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DrawingThousandTextLines)->Unit(benchmark::kMillisecond);

// 1,000 small rectangles painted in the fore colour.
void BM_DrawingPaintRects(benchmark::State& state) {
    Layer s;
    TQRGBForeColour(TQRGBColour{0x20, 0x40, 0x80, 0});
    qvbench::SideBySide(
        state, 0,
        [&] {
            for (int i = 0; i < 1000; ++i) {
                // The wrap limits keep every rectangle inside the surface: the right edge is at
                // most 979 + 40 = 1019 and the bottom at most 729 + 30 = 759.
                const RECT r{(i * 37) % 980, (i * 53) % 730, (i * 37) % 980 + 40, (i * 53) % 730 + 30};
                TQPaintRect(&r);
            }
        },
        [&] {
            for (int i = 0; i < 1000; ++i)
                s.CairoRect((i * 37) % 980, (i * 53) % 730, 40, 30, 0x20 / 255.0, 0x40 / 255.0, 0x80 / 255.0);
            cairo_surface_flush(s.reference);
        });
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DrawingPaintRects)->Unit(benchmark::kMicrosecond);

// 1,000 one-pixel lines with the current pen.
void BM_DrawingLines(benchmark::State& state) {
    Layer s;
    qvbench::SideBySide(
        state, 0,
        [&] {
            for (int i = 0; i < 1000; ++i) {
                // Start points are inside the surface, but a line may run past the right or bottom
                // edge, so both sides also pay for clipping.
                MoveToEx(gDC, (i * 37) % 1000, (i * 53) % 760, nullptr);
                // The arguments are offsets from the start point: odd lines are horizontal, even
                // ones drop 60 pixels.
                TQLine(120, (i % 2) ? 0 : 60);
            }
        },
        [&] {
            cairo_set_operator(s.cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgb(s.cr, 0, 0, 0);
            cairo_set_line_width(s.cr, 1);
            for (int i = 0; i < 1000; ++i) {
                // Cairo's whole coordinates lie between pixels; the added half puts a stroke of
                // width 1 squarely on one row of pixels.
                const double x = (i * 37) % 1000 + 0.5, y = (i * 53) % 760 + 0.5;
                cairo_move_to(s.cr, x, y);
                cairo_line_to(s.cr, x + 120, y + ((i % 2) ? 0 : 60));
                cairo_stroke(s.cr);
            }
            cairo_surface_flush(s.reference);
        });
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DrawingLines)->Unit(benchmark::kMicrosecond);

// The twelve frame styles, 40 times over the surface; cairo fills the same box
// and paints the same edge rectangles (about eight per style).
void BM_DrawingTwelveFrames(benchmark::State& state) {
    Layer s;
    qvbench::SideBySide(
        state, 0,
        [&] {
            for (int n = 0; n < 40; ++n)
                for (int style = 0; style < 12; ++style) {
                    // Six styles to a row, two rows to a pass. Style 7 in pass 3 gives x = 160 +
                    // 10 = 170 and y = 60 + 210 + 10 = 280. Passes repeat their positions after
                    // ten, and the lowest box ends at 740.
                    const int x = (style % 6) * 160 + 10, y = (style / 6) * 60 + (n % 10) * 70 + 10;
                    const RECT box{x, y, x + 150, y + 40};
                    DrawFramedBox(&box, style, 0, 1, 0);
                }
        },
        [&] {
            for (int n = 0; n < 40; ++n)
                for (int style = 0; style < 12; ++style) {
                    const int x = (style % 6) * 160 + 10, y = (style / 6) * 60 + (n % 10) * 70 + 10;
                    const int w = 150, h = 40;
                    // Grey face first, then two-pixel edges, white at top and left and darker at
                    // bottom and right. The edge rectangles are shortened at the corners so that
                    // none covers another.
                    s.CairoRect(x, y, w, h, 0.75, 0.75, 0.75);
                    s.CairoRect(x, y, w, 1, 1, 1, 1);
                    s.CairoRect(x, y + 1, 1, h - 1, 1, 1, 1);
                    s.CairoRect(x + 1, y + 1, w - 2, 1, 1, 1, 1);
                    s.CairoRect(x + 1, y + 2, 1, h - 3, 1, 1, 1);
                    s.CairoRect(x + 2, y + h - 2, w - 3, 1, 0.5, 0.5, 0.5);
                    s.CairoRect(x + w - 2, y + 2, 1, h - 4, 0.5, 0.5, 0.5);
                    s.CairoRect(x + 1, y + h - 1, w - 1, 1, 0.5, 0.5, 0.5);
                    s.CairoRect(x + w - 1, y + 1, 1, h - 2, 0.5, 0.5, 0.5);
                }
            cairo_surface_flush(s.reference);
        });
    // 40 passes of 12 styles make 480 frames.
    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_DrawingTwelveFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
