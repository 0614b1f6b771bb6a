// What the pane paints, read back from its window's surface. The fixed-metrics
// measurer draws each character as a solid box one pixel narrower than its
// 5-pixel advance, from the baseline up by the ascent (10): on the first line
// (top 6, baseline 16) character i covers x = 12 + 5i .. 15 + 5i, y = 6 .. 15,
// and the column x = 16 + 5i between two boxes shows what lies behind the text.
#include "document/docimage.h"
#include "foundation/handles.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/editor/editor_fixture.h"

namespace edtest {
namespace {

class Drawing : public EditorTest {
protected:
    // The colour drawn at a point of the pane (0xRRGGBB).
    uint32_t Drawn(int x, int y) const { return Pixel(x, y) & 0xFFFFFFu; }
    // Marks a pixel of the pane with a colour nothing paints, to see whether it
    // is painted over later.
    void Mark(int x, int y) { Pixel(x, y) = (Pixel(x, y) & 0xFF000000u) | kMark; }
    uint32_t& Pixel(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(pane->GetWindHnd(), &p);
        HWND top = win->GetWindHnd();
        RECT tr;
        GetWindowRect(top, &tr);
        QvSurface* s = QvWindowSurface(top);
        return QvSurfacePixels(s)[size_t(p.y - tr.top) * (QvSurfaceStride(s) / 4) + size_t(p.x - tr.left)];
    }
    static constexpr uint32_t kMark = 0x123456;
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
    // Only the focused pane of the active window shows its caret.
    void Focus() {
        pane->BecomeFocus();
        pane->Activate();
        Drain();
        ASSERT_TRUE(pane->IAmFocus());
        ASSERT_TRUE(pane->IsActive());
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

// A selection change paints the changed text at once and nothing else: the
// pixels marked outside the change keep their mark, also after the window has
// handled its pending paints.
TEST_F(Drawing, ASelectionChangeRepaintsOnlyTheTextWhoseHighlightChanged) {
    struct Case {
        const char* name;
        int32_t fromStart, fromEnd, toStart, toEnd;
        std::vector<std::pair<int, int>> highlighted;  // (line, glyph): the gap after it
        std::vector<std::pair<int, int>> plain;
        std::vector<std::pair<int, int>> untouched;
    };
    // Three lines of five characters and a return: line n starts at offset 6n.
    const Case cases[] = {
        {"grows by one", 1, 3, 1, 4, {{0, 3}}, {{0, 4}}, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}},
        {"shrinks by two", 0, 5, 0, 3, {{0, 2}}, {{0, 3}, {0, 4}}, {{0, 0}, {0, 1}, {1, 1}}},
        {"moves its anchor", 2, 4, 1, 4, {{0, 1}}, {{0, 4}}, {{0, 0}, {0, 2}, {0, 3}}},
        {"grows over lines", 1, 2, 1, 14, {{0, 3}, {1, 0}, {1, 4}, {2, 0}, {2, 1}}, {{2, 2}},
         {{0, 0}, {0, 1}, {2, 3}, {2, 4}}},
        {"collapses", 1, 14, 14, 14, {}, {{0, 2}, {1, 0}, {1, 3}, {2, 0}}, {{0, 0}, {2, 3}}},
    };
    const auto gap = [](int glyph) { return 16 + 5 * glyph; };
    const auto row = [](int line) { return 10 + 12 * line; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePane(300);
        SetText("abcde\rfghij\rklmno");
        pane->SetSelection(c.fromStart, c.fromEnd);
        Repaint();
        pane->ModifyCaret(kCaretHide);
        Drain();
        for (const auto& [line, glyph] : c.untouched) Mark(gap(glyph), row(line));
        pane->SetSelection(c.toStart, c.toEnd);
        const uint32_t window = Sys(COLOR_WINDOW), highlight = Sys(COLOR_HIGHLIGHT);
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [line, glyph] : c.highlighted)
                EXPECT_EQ(Drawn(gap(glyph), row(line)), highlight) << "pass " << pass << " line " << line << " gap " << glyph;
            for (const auto& [line, glyph] : c.plain)
                EXPECT_EQ(Drawn(gap(glyph), row(line)), window) << "pass " << pass << " line " << line << " gap " << glyph;
            for (const auto& [line, glyph] : c.untouched)
                EXPECT_EQ(Drawn(gap(glyph), row(line)), kMark) << "pass " << pass << " line " << line << " gap " << glyph;
            Drain();
        }
    }
}

// Losing the focus turns the highlight into a frame in the highlight colour
// around the selected part of each line; it stays so through a full repaint
// and comes back highlighted with the focus of an active pane.
TEST_F(Drawing, AnUnfocusedPaneFramesItsSelectionInsteadOfHighlightingIt) {
    MakePane(300);
    SetText("abcde\rfghij\rklmno");
    pane->SetSelection(2, 14);  // line 0 from glyph 2, line 1, line 2 up to glyph 2
    Repaint();
    const uint32_t window = Sys(COLOR_WINDOW), highlight = Sys(COLOR_HIGHLIGHT);
    const auto gap = [](int glyph) { return 16 + 5 * glyph; };
    const auto row = [](int line) { return 10 + 12 * line; };
    ASSERT_EQ(Drawn(gap(3), row(0)), highlight);
    for (int repaint = 0; repaint < 2; ++repaint) {
        SCOPED_TRACE(repaint ? "after a full repaint" : "on losing the focus");
        if (repaint)
            Repaint();
        else
            pane->LostFocus();
        EXPECT_TRUE(pane->SelectionOutlined());
        // Inside the frame the text shows as unselected.
        EXPECT_EQ(Drawn(gap(3), row(0)), window);
        EXPECT_EQ(Drawn(gap(2), row(1)), window);
        EXPECT_EQ(Drawn(gap(0), row(2)), window);
        // The frame: the first line from the selection's start (x 22) to the
        // column's right edge, the middle line whole, the last line up to the
        // end's caret point (x 22), outlined as one shape.
        EXPECT_EQ(Drawn(22, row(0)), highlight);
        EXPECT_EQ(Drawn(21, row(0)), window);
        EXPECT_EQ(Drawn(gap(3), 6), highlight);  // top edge of the first line
        EXPECT_EQ(Drawn(gap(1), 17), window);     // left of the first line's part
        EXPECT_EQ(Drawn(gap(1), 18), highlight);  // the middle line's top edge there
        EXPECT_EQ(Drawn(21, row(2)), highlight);  // the last line's right edge
        EXPECT_EQ(Drawn(gap(0), 41), highlight);  // the last line's bottom edge
        EXPECT_EQ(Drawn(gap(0), 10), window);     // before the selection
        EXPECT_EQ(Drawn(gap(3), row(2)), window);  // after it
    }
    pane->Activate();
    pane->GotFocus();
    Drain();
    EXPECT_FALSE(pane->SelectionOutlined());
    EXPECT_EQ(Drawn(gap(3), row(0)), highlight);
    EXPECT_EQ(Drawn(gap(2), row(1)), highlight);
    EXPECT_EQ(Drawn(gap(0), row(2)), highlight);
    EXPECT_EQ(Drawn(22, row(0) + 6), highlight);
    EXPECT_EQ(Drawn(gap(3), row(2)), window);
}

// The selection shows in the desktop's documented highlight colour, channel by
// channel: navy (0, 0, 128) behind selected text, its text in the window's
// white (black would not stand out), quoted text lying on the quote gray a
// quarter darker, and the frame of an unfocused pane's selection navy too.
// The values are the classic desktop's, not whatever the system colours say,
// so a wrong colour anywhere on the way (the system colour, the channels
// taken from it, the darkening, the text's choice) shows.
TEST_F(Drawing, TheSelectionShowsInTheDocumentedHighlightColoursChannelByChannel) {
    MakePane(300);
    CGlobalPrefs prefs;
    struct Release {
        CDocEditPane* pane;
        ~Release() { pane->SetPrefs(nullptr); }
    } release{pane};
    pane->SetPrefs(&prefs);
    prefs.SetLong(2063, 0, 1);  // quoted text on the quote gray
    CTextStyle* quoted = Plain();
    quoted->SetAttrs(kAttrQuoted);
    // Characters 0-2 plain, 3-5 quoted.
    Build({{"ppp"}, {"qqq", quoted}});
    pane->SetSelection(0, 6);
    Repaint();
    struct Channels {
        int r, g, b;
    };
    const auto channels = [](uint32_t rgb) { return Channels{int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)}; };
    struct Case {
        const char* what;
        int x, y;
        Channels want;
    };
    const auto gap = [](int glyph) { return 16 + 5 * glyph; };
    const auto glyph = [](int i) { return 13 + 5 * i; };
    const Case cases[] = {
        {"between selected plain characters", gap(0), 10, {0, 0, 128}},
        {"below a selected plain character", glyph(1), 17, {0, 0, 128}},
        {"a selected plain character", glyph(1), 10, {255, 255, 255}},
        {"between selected quoted characters", gap(3), 10, {0, 0, 96}},
        {"a selected quoted character", glyph(4), 10, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        const Channels got = channels(Drawn(c.x, c.y));
        EXPECT_EQ(got.r, c.want.r) << c.what << ": red";
        EXPECT_EQ(got.g, c.want.g) << c.what << ": green";
        EXPECT_EQ(got.b, c.want.b) << c.what << ": blue";
    }
    // Unfocused: the frame's left edge at the selection's start (x 22).
    pane->SetSelection(2, 5);
    Repaint();
    pane->LostFocus();
    ASSERT_TRUE(pane->SelectionOutlined());
    const Channels frame = channels(Drawn(22, 10));
    EXPECT_EQ(frame.r, 0);
    EXPECT_EQ(frame.g, 0);
    EXPECT_EQ(frame.b, 128);
    // Inside the frame, between the quoted characters: the quote gray.
    const Channels inside = channels(Drawn(gap(3), 10));
    EXPECT_EQ(inside.r, 192);
    EXPECT_EQ(inside.g, 192);
    EXPECT_EQ(inside.b, 192);
}

// Without a selection the caret goes with the focus and comes back with it.
TEST_F(Drawing, TheCaretFollowsTheFocus) {
    MakePane(300);
    SetText("abcdefghij");
    pane->SetSelection(3, 3);
    Repaint();
    // A pane without the focus shows no caret, even when asked to.
    pane->ModifyCaret(kCaretShow);
    EXPECT_FALSE(pane->CaretShown());
    EXPECT_EQ(Drawn(26, 17), Sys(COLOR_WINDOW));
    Focus();
    pane->ModifyCaret(kCaretShow);
    const uint32_t ink = Sys(COLOR_WINDOWTEXT), window = Sys(COLOR_WINDOW);
    ASSERT_EQ(Drawn(26, 17), ink);
    pane->LostFocus();
    Drain();
    EXPECT_FALSE(pane->CaretShown());
    EXPECT_EQ(Drawn(26, 17), window);
    pane->Activate();
    pane->GotFocus();
    EXPECT_TRUE(pane->CaretShown());
    EXPECT_EQ(Drawn(26, 17), ink);
}

TEST_F(Drawing, TheCaretIsOnePixelColumnBeforeItsOffset) {
    MakePane(300);
    SetText("abcdefghij");
    Focus();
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

// A w x h picture of one colour as device-independent bitmap data: the 40-byte
// header, then bottom-up rows of blue, green, red, each padded to 4 bytes.
TQHandle SolidDib(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const int row = (w * 3 + 3) & ~3;
    std::string bytes(size_t(40 + row * h), '\0');
    auto put32 = [&bytes](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(w));
    put32(8, uint32_t(h));
    bytes[12] = 1;   // planes
    bytes[14] = 24;  // bits per pixel
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(40 + y * row + x * 3);
            bytes[at] = char(b);
            bytes[at + 1] = char(g);
            bytes[at + 2] = char(r);
        }
    TQHandle handle = 0;
    TQPtrToHandle(bytes.data(), &handle, uint32_t(bytes.size()));
    return handle;
}

// The document's background picture by its placement: tiled it covers the
// whole visible part and no colour shows; at the top-left the document colour
// shows around it; with the picture bit clear only the colour is painted.
TEST_F(Drawing, TheBackgroundPictureIsTiledOrPlacedByTheBackgroundModes) {
    MakePane(300);
    SetText("ab");
    TQHandle data = SolidDib(20, 10, 255, 0, 0);
    CDocImage* image = pane->AddNewDocImage(&data, dtMSWDIB, "back.bmp", 8, 0, 0, -1, -1, -1, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetViewState(), kViewReadyToView);
    pane->GetDocProps().SetBGImage(image);
    pane->SetBackgroundColour(0x00FF0000);  // green, as RRGGBBxx
    const tLongRect column = pane->GetLayoutRect();
    const uint32_t red = 0xFF0000, green = 0x00FF00;
    struct Case {
        const char* what;
        uint16_t modes;
        uint32_t atTopLeft, farAway;
    };
    const Case cases[] = {
        {"tiled", 0x12, red, red},
        {"tiled over the document colour", 0x13, red, red},
        {"at the top-left with the document colour", 0x83, red, green},
        {"picture bit clear", 0x11, green, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->SetBackgroundModes(c.modes);
        Repaint();
        // Below the text, inside the first tile, and far down the column.
        EXPECT_EQ(DrawnAtDoc(column.top + 8, column.left + 3), c.atTopLeft);
        EXPECT_EQ(DrawnAtDoc(150, column.left + 150), c.farAway);
    }
}

// The ruler's guide line: one pixel wide over the pane's height, and the
// painting under it back once it is erased.
TEST_F(Drawing, TheHairlineIsDrawnOverThePaneAndErasedCleanly) {
    MakePane(300);
    SetText("abcdefghij");
    Repaint();
    const uint32_t face = Sys(COLOR_BTNFACE), window = Sys(COLOR_WINDOW);
    ASSERT_NE(face, window);
    const uint32_t glyph = Drawn(13, 10);
    pane->DrawVerticalHairline(13, 1);
    for (int y : {0, 10, 100, 199}) EXPECT_EQ(Drawn(13, y), face) << y;
    EXPECT_EQ(Drawn(12, 100), window);
    EXPECT_EQ(Drawn(14, 100), window);
    pane->DrawVerticalHairline(13, 0);
    EXPECT_EQ(Drawn(13, 10), glyph);
    EXPECT_EQ(Drawn(13, 100), window);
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

// Quoted text and link text show in the looks the preferences choose, laid
// over the runs for display only: the gray behind quoted text, the link colour
// and faces, and the quoted-text size, each only while its preference applies
// it, and followed live while the pane is open.
TEST_F(Drawing, QuotedTextAndLinksShowInTheLooksThePreferencesChoose) {
    MakePane(300);
    CGlobalPrefs prefs;
    struct Release {
        CDocEditPane* pane;
        ~Release() { pane->SetPrefs(nullptr); }
    } release{pane};
    pane->SetPrefs(&prefs);
    auto styled = [&](uint32_t attrs) {
        CTextStyle* s = Plain();
        s->SetAttrs(attrs);
        return s;
    };
    // Characters 0-1 quoted, 2-3 link text, 4-5 plain, 6-7 a URL found in
    // quoted text.
    Build({{"qq", styled(kAttrQuoted)}, {"ll", styled(kAttrHyperlinkText)}, {"pp"},
           {"uu", styled(kAttrQuoted | kAttrURLText)}});
    // Loaded, quoted text lies on RGB (208, 208, 205); turned on while the
    // pane is open, on RGB (192, 192, 192).
    const uint32_t window = Sys(COLOR_WINDOW), loadedGray = 0xD0D0CD, gray = 0xC0C0C0, blue = 0x0000FF,
                   black = 0x000000;
    struct Case {
        const char* what;
        std::vector<std::pair<int16_t, int32_t>> set;
        uint32_t quoteGap, linkGlyph, plainGlyph, bothGlyph, bothGap;
    };
    const Case cases[] = {
        {"as loaded", {}, loadedGray, black, black, black, loadedGray},
        {"gray quotes, blue links", {{2063, 1}, {2032, 0x0000FF00}, {2057, 1}}, gray, blue, black, blue, gray},
        {"the link colour not applied", {{2063, 1}, {2032, 0x0000FF00}, {2057, 0}}, gray, black, black, black, gray},
        {"no gray", {{2063, 0}, {2032, 0x0000FF00}, {2057, 1}}, window, blue, black, blue, window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [id, v] : c.set) prefs.SetLong(id, 0, v);
        Repaint();
        EXPECT_EQ(Drawn(16, 10), c.quoteGap) << "between the quoted characters";
        EXPECT_EQ(Drawn(23, 10), c.linkGlyph) << "a link character";
        EXPECT_EQ(Drawn(26, 10), window) << "between the link characters";
        EXPECT_EQ(Drawn(33, 10), c.plainGlyph) << "a plain character";
        EXPECT_EQ(Drawn(43, 10), c.bothGlyph) << "a URL in quoted text";
        EXPECT_EQ(Drawn(46, 10), c.bothGap);
    }

    // Widths: the link's bold face (one pixel wider per character in these
    // metrics) and the quoted-text size apply only with their preferences.
    auto xOf = [&](long offset) {
        TQPoint p{0, 0};
        pane->OffsetToPoint(offset, &p);
        return p.x;
    };
    EXPECT_EQ(xOf(4) - xOf(2), 10) << "plain-width link text";
    prefs.SetLong(2034, 0, 1);
    EXPECT_EQ(xOf(4) - xOf(2), 12) << "bold link text";
    EXPECT_EQ(xOf(6) - xOf(4), 10) << "plain text keeps its face";
    prefs.SetLong(2061, 0, 20);
    EXPECT_EQ(xOf(2) - xOf(0), 10) << "the quoted size is not applied yet";
    prefs.SetLong(2088, 0, 1);
    EXPECT_EQ(xOf(2) - xOf(0), 20) << "quoted text at size 20";
    prefs.SetLong(2088, 0, 0);
    EXPECT_EQ(xOf(2) - xOf(0), 10) << "and back";
    // The runs themselves keep their stored looks.
    const CStyleRun* first = pane->GetStyleManager().FirstRun();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<const CTextStyle*>(first->style)->size, 10);
}

}  // namespace
}  // namespace edtest
