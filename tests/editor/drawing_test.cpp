// What the pane paints, read back from its window's surface. The fixed-metrics
// measurer draws each character as a solid box one pixel narrower than its
// 5-pixel advance, from the baseline up by the ascent (10): on the first line
// (top 6, baseline 16) character i covers x = 12 + 5i .. 15 + 5i, y = 6 .. 15,
// and the column x = 16 + 5i between two boxes shows what lies behind the text.
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/editor/editor_fixture.h"

namespace edtest {
namespace {

class Drawing : public EditorTest {
protected:
    // The colour drawn at a point of the pane (0xRRGGBB).
    uint32_t Drawn(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(pane->GetWindHnd(), &p);
        HWND top = win->GetWindHnd();
        RECT tr;
        GetWindowRect(top, &tr);
        QvSurface* s = QvWindowSurface(top);
        return QvSurfacePixels(s)[size_t(p.y - tr.top) * (QvSurfaceStride(s) / 4) + size_t(p.x - tr.left)] & 0xFFFFFFu;
    }
    // The same at a document point.
    uint32_t DrawnAtDoc(int32_t v, int32_t h) const {
        tLongPoint origin;
        pane->GetDocPaneOrigin(&origin);
        return Drawn(h - origin.h, v - origin.v);
    }
    static uint32_t Sys(int index) {
        const COLORREF c = GetSysColor(index);
        return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }
    void Repaint() {
        pane->Inval();
        Drain();
    }
};

TEST_F(Drawing, TheSelectionIsHighlightedBehindExactlyTheSelectedGlyphs) {
    MakePane(300);
    SetText("abcdefghij");
    pane->SetSelection(2, 5);
    Repaint();
    const uint32_t window = Sys(COLOR_WINDOW), highlight = Sys(COLOR_HIGHLIGHT);
    ASSERT_NE(window, highlight);
    for (int i = 0; i < 10; ++i) {
        const bool selected = i >= 2 && i < 5;
        EXPECT_EQ(Drawn(16 + 5 * i, 10), selected ? highlight : window) << "between glyphs after " << i;
        EXPECT_EQ(Drawn(13 + 5 * i, 17), selected ? highlight : window) << "below glyph " << i;
        EXPECT_NE(Drawn(13 + 5 * i, 10), selected ? highlight : window) << "glyph " << i;
    }
    EXPECT_EQ(Drawn(11, 17), window);  // left of the first selected glyph's line part
}

TEST_F(Drawing, TheCaretIsOnePixelColumnBeforeItsOffset) {
    MakePane(300);
    SetText("abcdefghij");
    pane->SetSelection(3, 3);
    Repaint();
    ASSERT_TRUE(pane->CaretShown());
    const uint32_t ink = Sys(COLOR_WINDOWTEXT), window = Sys(COLOR_WINDOW);
    // The caret ends at x = 12 + 15 = 27: the column 26, over the line's 12 pixels.
    for (int y = 6; y < 18; ++y) EXPECT_EQ(Drawn(26, y), ink) << y;
    EXPECT_EQ(Drawn(26, 18), window);
    EXPECT_EQ(Drawn(21, 17), window);
    pane->ModifyCaret(kCaretHide);
    Drain();
    EXPECT_EQ(Drawn(26, 17), window);
    pane->ModifyCaret(kCaretShow);
    EXPECT_EQ(Drawn(26, 17), ink);
}

TEST_F(Drawing, PageViewFramesThePageWithAShadow) {
    MakePane(300, 300);
    SetText("page text");
    pane->SetViewMode(kViewPage);
    Repaint();
    tLongRect page;
    pane->GetEnclosingPageRect(nullptr, &page);
    ASSERT_GT(page.right - page.left, 20);
    const uint32_t ink = Sys(COLOR_WINDOWTEXT), grey = Sys(COLOR_BTNSHADOW), window = Sys(COLOR_WINDOW);
    const int32_t midV = (page.top + page.bottom) / 2, midH = (page.left + page.right) / 2;
    EXPECT_EQ(DrawnAtDoc(midV, page.left - 1), ink);   // left border
    EXPECT_EQ(DrawnAtDoc(midV, page.right), ink);      // right border
    EXPECT_EQ(DrawnAtDoc(midV, page.left - 2), grey);  // outside the page
    EXPECT_EQ(DrawnAtDoc(midV, page.right - 1), window);
    for (int d = 1; d <= 4; ++d) {
        EXPECT_EQ(DrawnAtDoc(midV, page.right + d), ink) << "right shadow " << d;
        EXPECT_EQ(DrawnAtDoc(page.bottom + d, midH), ink) << "shadow below " << d;
    }
    EXPECT_EQ(DrawnAtDoc(midV, page.right + 5), grey);
    EXPECT_EQ(DrawnAtDoc(page.bottom + 5, midH), grey);
    EXPECT_EQ(DrawnAtDoc(page.top + 2, page.right + 2), grey);      // the shadow is offset by 4
    EXPECT_EQ(DrawnAtDoc(page.bottom + 2, page.left + 2), grey);
}

TEST_F(Drawing, PageLayoutDotsTheStartOfEachPage) {
    MakePane(300, 300);
    std::string text;
    for (int i = 0; i < 80; ++i) text += "x\r";
    SetText(text);
    pane->SetViewMode(kViewPageLayout);
    int32_t top = -1;
    for (const tLineRec& l : pane->Lines())
        if (l.flags & kLinePageStart) {
            top = l.top;
            break;
        }
    ASSERT_GT(top, 0);
    pane->SetDocPaneOrigin(0, top - 100, 0);
    Repaint();
    const uint32_t grey = Sys(COLOR_BTNSHADOW), window = Sys(COLOR_WINDOW);
    const int32_t left = pane->GetLayoutRect().left;
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(DrawnAtDoc(top, left + 3 * k), grey) << k;
        EXPECT_EQ(DrawnAtDoc(top, left + 3 * k + 1), window) << k;
    }
    EXPECT_EQ(DrawnAtDoc(top - 1, left + 3), window);
}

TEST_F(Drawing, TheLastLinesOfADocumentTallerThan32000PixelsAreDrawn) {
    MakePane(300, 200);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "row\r";
    text += "end";
    SetText(text);
    ASSERT_GT(pane->GetDocHeight(), 32000);
    pane->SetDocPaneOrigin(0, pane->GetDocHeight(), 0);
    Repaint();
    const tLineRec& last = pane->Lines().back();
    const uint32_t window = Sys(COLOR_WINDOW);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(DrawnAtDoc(last.top + 5, 13 + 5 * i), window) << "glyph " << i;
        EXPECT_EQ(DrawnAtDoc(last.top + 5, 16 + 5 * i), window) << "gap " << i;
    }
}

}  // namespace
}  // namespace edtest
