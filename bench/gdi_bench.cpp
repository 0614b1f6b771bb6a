// Drawing into a 1024 x 768 window surface: rectangle fills, pattern blits, text
// and blits, each beside cairo doing the same drawing on an image surface of the
// same size in the same run.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <string>

#include "bench/side_by_side.h"
#include "platform/wingdi.h"

namespace {

// Puts a device context over one surface and a cairo context over another, so each benchmark can
// issue the same drawing to both. Every benchmark builds its own Screen, makes its GDI objects,
// then hands two closures to SideBySide, ours first and cairo second. Where the position moves,
// both closures share a counter that only the cairo one advances, so a pair draws at the same
// place. GDI objects are deleted after the run, and the Screen goes last, at the end of scope.
struct Screen {
    QvSurface* surface;
    HDC dc;
    cairo_surface_t* reference;
    cairo_t* cr;
    Screen() {
        if (const char* root = std::getenv("QV_SOURCE_DIR")) QvUsePinnedFonts(root);
        surface = QvSurfaceCreate(1024, 768);
        dc = QvCreateSurfaceDC(surface, POINT{0, 0}, nullptr, 0);
        reference = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
        cr = cairo_create(reference);
        // Keeps shape edges on whole pixels as in GDI; cairo takes text smoothing from the font
        // options instead.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~Screen() {
        cairo_destroy(cr);
        cairo_surface_destroy(reference);
        // The DC draws into the surface, so it goes before the surface does.
        QvDeleteSurfaceDC(dc);
        QvSurfaceDestroy(surface);
    }
    // cairo filling a rectangle with a colour, replacing what is there.
    void CairoFill(int x, int y, int w, int h) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        // The same colour as the GDI brushes, scaled to cairo's 0 to 1 range: 0x80 becomes about
        // 0.502.
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0x80 / 255.0);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        // Completes any pending drawing, so its cost falls inside the reference's time.
        cairo_surface_flush(reference);
    }
};

void BM_FillRectFullScreen(benchmark::State& state) {
    Screen s;
    HBRUSH b = CreateSolidBrush(RGB(0x20, 0x40, 0x80));
    RECT r{0, 0, 1024, 768};
    qvbench::SideBySide(state, 0, [&] { FillRect(s.dc, &r, b); }, [&] { s.CairoFill(0, 0, 1024, 768); });
    state.SetItemsProcessed(state.iterations());
    DeleteObject(b);
}
BENCHMARK(BM_FillRectFullScreen);

void BM_FillRectSmall(benchmark::State& state) {
    Screen s;
    HBRUSH b = CreateSolidBrush(RGB(0x20, 0x40, 0x80));
    int i = 0;
    qvbench::SideBySide(
        state, 0,
        [&] {
            // The remainders keep the 24 x 16 box on the surface: right is at most 999 + 24 =
            // 1023, bottom at most 739 + 16 = 755. For i = 30 both remainders are 110, giving 110,
            // 110, 134, 126.
            RECT r{(i * 37) % 1000, (i * 53) % 740, (i * 37) % 1000 + 24, (i * 53) % 740 + 16};
            FillRect(s.dc, &r, b);
        },
        [&] {
            s.CairoFill((i * 37) % 1000, (i * 53) % 740, 24, 16);
            // Advanced only here, after both sides have used the same value.
            ++i;
        });
    state.SetItemsProcessed(state.iterations());
    DeleteObject(b);
}
BENCHMARK(BM_FillRectSmall);

// Inverting the screen through a grey pattern; cairo's nearest work is a
// difference blend of a grey fill.
void BM_PatBltXorScreen(benchmark::State& state) {
    Screen s;
    SelectObject(s.dc, GetStockObject(GRAY_BRUSH));
    qvbench::SideBySide(
        state, 0, [&] { PatBlt(s.dc, 0, 0, 1024, 768, PATINVERT); },
        [&] {
            // Like the XOR, this undoes itself on the next pass: black goes to mid grey, then back
            // to black.
            cairo_set_operator(s.cr, CAIRO_OPERATOR_DIFFERENCE);
            cairo_set_source_rgb(s.cr, 0.5, 0.5, 0.5);
            cairo_rectangle(s.cr, 0, 0, 1024, 768);
            cairo_fill(s.cr);
            cairo_surface_flush(s.reference);
        });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatBltXorScreen);

void BM_TextOutLine(benchmark::State& state) {
    Screen s;
    // A negative height asks for a character height of 11 pixels rather than a cell height,
    // matching cairo's font size of 11.
    HFONT f = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    SelectObject(s.dc, f);
    SetBkMode(s.dc, TRANSPARENT);
    const std::string line = "The quick brown fox jumps over the lazy dog 0123456789";
    cairo_select_font_face(s.cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(s.cr, 11);
    int i = 0;
    qvbench::SideBySide(
        state, 0, [&] { TextOutA(s.dc, 4, (i * 14) % 750, line.c_str(), static_cast<int>(line.size())); },
        [&] {
            cairo_set_operator(s.cr, CAIRO_OPERATOR_OVER);
            cairo_set_source_rgb(s.cr, 0, 0, 0);
            // TextOutA places the top of the text by default, cairo the baseline, hence the 11
            // added: for i = 3, 42 against 53.
            cairo_move_to(s.cr, 4, (i * 14) % 750 + 11);
            cairo_show_text(s.cr, line.c_str());
            cairo_surface_flush(s.reference);
            ++i;
        });
    state.SetItemsProcessed(state.iterations());
    // A font must not be deleted while selected, so a stock font replaces it first.
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}
BENCHMARK(BM_TextOutLine);

// A 256 x 256 bitmap copied to the screen; cairo paints an image surface of the
// same size onto its own.
void BM_BitBltSrcCopy256(benchmark::State& state) {
    Screen s;
    HDC mem = CreateCompatibleDC(s.dc);
    // Made compatible with the screen DC, because a new memory DC holds a monochrome bitmap and
    // would yield another.
    HBITMAP bm = CreateCompatibleBitmap(s.dc, 256, 256);
    HGDIOBJ old = SelectObject(mem, bm);
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
    qvbench::SideBySide(
        state, 0, [&] { BitBlt(s.dc, 100, 100, 256, 256, mem, 0, 0, SRCCOPY); },
        [&] {
            cairo_set_operator(s.cr, CAIRO_OPERATOR_SOURCE);
            // The offset puts the tile's origin at the rectangle's corner; at 0, 0 only part of
            // the tile would fall inside it.
            cairo_set_source_surface(s.cr, tile, 100, 100);
            cairo_rectangle(s.cr, 100, 100, 256, 256);
            cairo_fill(s.cr);
            cairo_surface_flush(s.reference);
        });
    state.SetItemsProcessed(state.iterations());
    cairo_surface_destroy(tile);
    // Frees the bitmap from the DC so that it can be deleted.
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
}
BENCHMARK(BM_BitBltSrcCopy256);

}  // namespace
