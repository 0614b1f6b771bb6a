// Drawing throughput into a 1024 x 768 window surface: rectangle fills, blits
// and text draws per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/wingdi.h"

namespace {

struct Screen {
    QvSurface* surface;
    HDC dc;
    Screen() {
        if (const char* root = std::getenv("QV_SOURCE_DIR")) QvUsePinnedFonts(root);
        surface = QvSurfaceCreate(1024, 768);
        dc = QvCreateSurfaceDC(surface, POINT{0, 0}, nullptr, 0);
    }
    ~Screen() {
        QvDeleteSurfaceDC(dc);
        QvSurfaceDestroy(surface);
    }
};

void BM_FillRectFullScreen(benchmark::State& state) {
    Screen s;
    HBRUSH b = CreateSolidBrush(RGB(0x20, 0x40, 0x80));
    RECT r{0, 0, 1024, 768};
    for (auto _ : state) FillRect(s.dc, &r, b);
    state.SetItemsProcessed(state.iterations());
    DeleteObject(b);
}
BENCHMARK(BM_FillRectFullScreen);

void BM_FillRectSmall(benchmark::State& state) {
    Screen s;
    HBRUSH b = CreateSolidBrush(RGB(0x20, 0x40, 0x80));
    int i = 0;
    for (auto _ : state) {
        RECT r{(i * 37) % 1000, (i * 53) % 740, (i * 37) % 1000 + 24, (i * 53) % 740 + 16};
        FillRect(s.dc, &r, b);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    DeleteObject(b);
}
BENCHMARK(BM_FillRectSmall);

void BM_PatBltXorScreen(benchmark::State& state) {
    Screen s;
    SelectObject(s.dc, GetStockObject(GRAY_BRUSH));
    for (auto _ : state) PatBlt(s.dc, 0, 0, 1024, 768, PATINVERT);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatBltXorScreen);

void BM_TextOutLine(benchmark::State& state) {
    Screen s;
    HFONT f = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    SelectObject(s.dc, f);
    SetBkMode(s.dc, TRANSPARENT);
    const std::string line = "The quick brown fox jumps over the lazy dog 0123456789";
    int i = 0;
    for (auto _ : state) {
        TextOutA(s.dc, 4, (i * 14) % 750, line.c_str(), static_cast<int>(line.size()));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}
BENCHMARK(BM_TextOutLine);

void BM_BitBltSrcCopy256(benchmark::State& state) {
    Screen s;
    HDC mem = CreateCompatibleDC(s.dc);
    HBITMAP bm = CreateCompatibleBitmap(s.dc, 256, 256);
    HGDIOBJ old = SelectObject(mem, bm);
    for (auto _ : state) BitBlt(s.dc, 100, 100, 256, 256, mem, 0, 0, SRCCOPY);
    state.SetItemsProcessed(state.iterations());
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
}
BENCHMARK(BM_BitBltSrcCopy256);

}  // namespace
