// Panes for the geometry, scrolling and pane tests: a pane with a document of a
// chosen size that records what it is asked to draw and paints its document as
// bands of 16 pixels whose colour names the band, so that moved pixels can be
// told apart from repainted ones.
#pragma once

#include <string>
#include <vector>

#include "framework/windows/pane.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/framework/fw_fixture.h"

namespace fwtest {

class DocPane : public CPane {
public:
    void GetDocBounds(RECT* r) override { *r = doc; }
    void Draw(RECT* r) override {
        drawn.push_back(*r);
        if (paintBands && gDC) {
            for (int top = (r->top / 16) * 16; top < r->bottom; top += 16) {
                RECT band{r->left, top, r->right, top + 16};
                HBRUSH b = CreateSolidBrush(BandColour(top / 16));
                FillRect(gDC, &band, b);
                DeleteObject(b);
            }
        }
        if (drawHook) drawHook(this, r);
        CPane::Draw(r);
    }
    long DoCommand(long cmd) override {
        commands.push_back(cmd);
        return CPane::DoCommand(cmd);
    }
    // The colour of document band n (as COLORREF, blue in the high byte).
    static COLORREF BandColour(int n) { return RGB(static_cast<BYTE>(n * 37), static_cast<BYTE>(n * 11), static_cast<BYTE>(0x80 | (n & 0x7F))); }

    RECT doc{0, 0, 0, 0};
    bool paintBands = true;
    std::vector<RECT> drawn;
    std::vector<long> commands;
    void (*drawHook)(DocPane*, RECT*) = nullptr;
};

class PaneTest : public FrameworkTest {
protected:
    // A shown window with one pane filling `paneRect` of its client area.
    DocPane* MakePane(RECT paneRect, RECT doc, uint16_t flags = kPaneDefaultFlags, RECT windowRect = {100, 100, 500, 400}) {
        win = Window("W", windowRect);
        auto* p = new DocPane;
        p->doc = doc;
        EXPECT_EQ(p->IPane(7, flags, &paneRect, win, win), 0);
        p->AdjustBounds();
        win->Show();
        Drain();
        p->drawn.clear();
        return p;
    }

    // The pixel at a client point of a window (0x00RRGGBB).
    static uint32_t Pixel(CWin* w, int x, int y) {
        POINT p{x, y};
        ClientToScreen(w->GetWindHnd(), &p);
        HWND top = w->GetWindHnd();
        while (GetParent(top)) top = GetParent(top);
        RECT tr;
        GetWindowRect(top, &tr);
        QvSurface* s = QvWindowSurface(top);
        const uint32_t* px = QvSurfacePixels(s);
        return px[static_cast<size_t>(p.y - tr.top) * (QvSurfaceStride(s) / 4) + (p.x - tr.left)] & 0xFFFFFF;
    }
    static uint32_t AsPixel(COLORREF c) {
        return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
    }
    static long Area(const std::vector<RECT>& rs) {
        long a = 0;
        for (const RECT& r : rs) a += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
        return a;
    }

    CRecordingWin* win = nullptr;
};

}  // namespace fwtest
