// Panes and the editor base: scroll bars from the document bounds, the origin
// pulled back when the document shrinks, text export through the text hook,
// pages, the drop highlight, creation from properties and break keys.
#include <cstring>
#include <string>

#include "framework/graphics/drawing.h"
#include "framework/windows/editor.h"
#include "framework/windows/textoutstream.h"
#include "platform/scrollbar.h"
#include "tests/framework/pane_fixture.h"

namespace fwtest {
namespace {

// A sink that keeps the bytes and the style of each write.
class StringStream : public CTextOutStream {
public:
    int Write(const unsigned char* text, long length) override {
        bytes.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        fonts.push_back(mFontID);
        return 0;
    }
    std::string bytes;
    std::vector<int32_t> fonts;
};

bool HasBar(CWin* w, DWORD bit) { return (GetWindowLongA(w->GetWindHnd(), GWL_STYLE) & bit) != 0; }

using Panes = PaneTest;

TEST_F(Panes, ScrollBarsAppearOnlyWhenTheDocumentDoesNotFit) {
    const int vbar = GetSystemMetrics(SM_CXVSCROLL);
    struct Case {
        int docWidth;
        int docHeight;
        bool h;
        bool v;
    };
    // The pane's window is 200 x 100.
    const Case cases[] = {
        {200, 100, false, false},
        {202, 100, false, false},      // 2 pixels of slack
        {203, 100, true, true},        // wider: the bar takes height, so now taller too
        {203, 50, true, false},
        {150, 101, false, true},       // taller, and still narrow enough with the bar
        {200 - vbar + 2, 101, false, true},
        {200 - vbar + 3, 101, true, true},  // the vertical bar's width makes the horizontal one
    };
    for (const Case& c : cases) {
        DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, c.docWidth, c.docHeight});
        EXPECT_EQ(HasBar(p, WS_HSCROLL), c.h) << c.docWidth << "x" << c.docHeight;
        EXPECT_EQ(HasBar(p, WS_VSCROLL), c.v) << c.docWidth << "x" << c.docHeight;
        // The pane rect is what is left of the client area.
        RECT client;
        GetClientRect(p->GetWindHnd(), &client);
        RECT pr = p->GetPaneRect();
        EXPECT_EQ(pr.right - pr.left, client.right);
        EXPECT_EQ(pr.bottom - pr.top, client.bottom);
        int lo = 0;
        int hi = 0;
        GetScrollRange(p->GetWindHnd(), SB_HORZ, &lo, &hi);
        if (c.h) {
            EXPECT_EQ(hi, c.docWidth - client.right) << c.docWidth;
        }
        roots.back()->Dispose();
        roots.pop_back();
    }
}

TEST_F(Panes, PanesWithoutManagedBarsKeepTheirRanges) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 900, 900}, kWFChildPane);
    EXPECT_FALSE(HasBar(p, WS_HSCROLL));
    EXPECT_FALSE(HasBar(p, WS_VSCROLL));
}

TEST_F(Panes, ShrinkingTheDocumentPullsTheOriginBack) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 150, 1000});
    p->ScrollAction(kCmdBottom, 0);
    TQPoint o;
    p->GetPaneOrigin(&o);
    RECT pr = p->GetPaneRect();
    const int height = pr.bottom - pr.top;
    EXPECT_EQ(o.y, 1000 - height);
    p->doc = RECT{0, 0, 150, 300};
    p->AdjustBounds();
    p->GetPaneOrigin(&o);
    EXPECT_EQ(o.y, 300 - height);
    EXPECT_EQ(GetScrollPos(p->GetWindHnd(), SB_VERT), 300 - height);
    // Shrunk to fit: back to the top, and the bar goes.
    p->doc = RECT{0, 0, 150, 50};
    p->AdjustBounds();
    p->GetPaneOrigin(&o);
    EXPECT_EQ(o.y, 0);
    EXPECT_FALSE(HasBar(p, WS_VSCROLL));
}

struct TextRun {
    const char* text;
    int x;  // -1: where the last text ended
    int y;
};
std::vector<TextRun> gRuns;

void DrawRuns(DocPane*, RECT*) {
    gFontID = 5;
    for (const TextRun& r : gRuns) {
        MoveToEx(gDC, r.x < 0 ? LastPt.x : r.x, r.y, nullptr);
        TQDrawText(r.text, static_cast<long>(std::strlen(r.text)));
    }
    // Anything drawn while saving stays off the screen.
    RECT all{0, 0, 100, 100};
    FillRect(gDC, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

TEST_F(Panes, SavingAsTextWritesTheDrawnTextInDrawingOrder) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 0, 0}, kWFChildPane);
    const uint32_t before = Pixel(p, 10, 10);
    struct Case {
        std::vector<TextRun> runs;
        const char* text;
    };
    const Case cases[] = {
        {{{"a", 10, 20}, {"b", 50, 20}}, "a\tb\r\n"},
        {{{"a", 10, 20}, {"b", 60, 22}}, "a\tb\r\n"},    // 2 pixels off the line: same line
        {{{"a", 10, 20}, {"b", 10, 23}}, "a\r\nb\r\n"},  // 3 pixels lower: a new line
        {{{"a", 10, 40}, {"b", 10, 20}}, "a\r\nb\r\n"},  // a line above also starts a new one
        {{{"ab", 10, 20}, {"cd", -1, 20}}, "abcd\r\n"},  // text that continues at the pen: no tab
        {{}, "\r\n"},
    };
    for (const Case& c : cases) {
        gRuns = c.runs;
        p->drawHook = DrawRuns;
        StringStream s;
        EXPECT_EQ(p->SaveToStream(&s), 0);
        EXPECT_EQ(s.bytes, c.text);
        // Each write carries the font of the text last drawn.
        for (int32_t f : s.fonts) EXPECT_EQ(f, c.runs.empty() ? 0 : 5);
    }
    EXPECT_EQ(Pixel(p, 10, 10), before);
    EXPECT_EQ(gpTextOutStream, nullptr);
    EXPECT_EQ(DCStackIdx, 0);
    // Outside a save the hook writes nothing.
    TextHook("x", 1);
}

TEST_F(Panes, PagesRunToTheDocumentsEnd) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 200, 1000}, kWFChildPane);
    struct Case {
        RECT page;
        int draw;
        int result;
        long end;
        RECT drawn;  // empty when nothing is drawn
    };
    const Case cases[] = {
        {{0, 0, 200, 400}, 1, 400, 0, {0, 0, 200, 400}},
        {{0, 400, 200, 800}, 0, 800, 0, {0, 0, 0, 0}},
        {{0, 800, 200, 1200}, 1, 1000, -1, {0, 800, 200, 1000}},
        {{0, 0, 100, 1000}, 1, 1000, -1, {0, 0, 100, 1000}},
    };
    for (const Case& c : cases) {
        p->drawn.clear();
        long end = 0;
        RECT page = c.page;
        EXPECT_EQ(p->RenderPage(&page, c.draw, &end), c.result) << c.page.top;
        EXPECT_EQ(end, c.end) << c.page.top;
        if (c.drawn.right > c.drawn.left) {
            ASSERT_EQ(p->drawn.size(), 1u);
            EXPECT_EQ(p->drawn[0].top, c.drawn.top);
            EXPECT_EQ(p->drawn[0].bottom, c.drawn.bottom);
            EXPECT_EQ(p->drawn[0].right, c.drawn.right);
        } else {
            EXPECT_TRUE(p->drawn.empty());
        }
    }
    // Without document bounds the pane rect is the document.
    p->doc = RECT{0, 0, 0, 0};
    long end = 0;
    RECT page{0, 0, 500, 500};
    RECT pr = p->GetPaneRect();
    EXPECT_EQ(p->RenderPage(&page, 0, &end), pr.bottom);
    EXPECT_EQ(end, -1);
}

TEST_F(Panes, TheDropHighlightChangesOnlyOnARealChange) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 200, 1000});
    const uint32_t edge = Pixel(p, 0, 50);
    const uint32_t inner = Pixel(p, 1, 50);
    const uint32_t middle = Pixel(p, 50, 50);
    p->HiliteDropArea(1);
    EXPECT_EQ(Pixel(p, 0, 50), edge ^ 0xFFFFFF);   // a frame two pixels thick, inverted
    EXPECT_EQ(Pixel(p, 1, 50), inner ^ 0xFFFFFF);
    EXPECT_EQ(Pixel(p, 50, 50), middle);
    p->HiliteDropArea(1);
    EXPECT_EQ(p->IsDropAreaHilited(), 1);
    EXPECT_EQ(Pixel(p, 0, 50), edge ^ 0xFFFFFF);
    // A repaint keeps it.
    p->Inval();
    Drain();
    EXPECT_EQ(Pixel(p, 0, 50), edge ^ 0xFFFFFF);
    p->HiliteDropArea(0);
    EXPECT_EQ(p->IsDropAreaHilited(), 0);
    EXPECT_EQ(Pixel(p, 0, 50), edge);
    // Scrolling keeps it.
    p->HiliteDropArea(1);
    p->ScrollAction(kCmdLineDown, 0);
    EXPECT_EQ(p->IsDropAreaHilited(), 1);
    EXPECT_EQ(DCStackIdx, 0);
}

TEST_F(Panes, APaneReadFromPropertiesIsCreatedInItsOwner) {
    win = Window("W");
    // An owner that is not a view is refused.
    CPropertyRoot notAView;
    auto* orphan = new DocPane;
    EXPECT_EQ(orphan->PropertiesAllIn(&notAView, kAllInRecordsEnd), 4804);
    EXPECT_EQ(orphan->GetWindHnd(), nullptr);
    delete orphan;

    auto* p = new DocPane;
    RECT r{20, 30, 120, 90};
    ASSERT_EQ(p->SetProperty(2, &r, sizeof r, kPropRect), 0);
    int16_t resizable = 1;
    int16_t h = 2;
    int16_t v = 4;
    int16_t id = 12;
    ASSERT_EQ(p->SetProperty(77, &resizable, sizeof resizable, kPropInt16), 0);
    ASSERT_EQ(p->SetProperty(78, &h, sizeof h, kPropInt16), 0);
    ASSERT_EQ(p->SetProperty(79, &v, sizeof v, kPropInt16), 0);
    ASSERT_EQ(p->SetProperty(1, &id, sizeof id, kPropInt16), 0);
    EXPECT_EQ(p->PropertiesAllIn(win, kAllInRecordsEnd), 0);
    ASSERT_NE(p->GetWindHnd(), nullptr);
    EXPECT_EQ(p->GetParent(), win);
    EXPECT_EQ(p->GetID(), 12);
    EXPECT_EQ(p->GetResizable(), 1);  // property 77 lands in the resizable field
    EXPECT_EQ(p->GetFlags(), kPaneDefaultFlags);
    EXPECT_EQ(p->GetHSizing(), 2);
    EXPECT_EQ(p->GetVSizing(), 4);
    RECT e;
    p->GetExteriorRect(&e);
    EXPECT_EQ(e.left, 20);
    EXPECT_EQ(e.top, 30);
    EXPECT_EQ(e.right, 120);
    EXPECT_EQ(e.bottom, 90);
    // Corners out of the 16-bit window range are pulled into it.
    auto* wild = new DocPane;
    RECT far{-2147483647 - 1, 0, 2147483647, 40};
    ASSERT_EQ(wild->SetProperty(2, &far, sizeof far, kPropRect), 0);
    EXPECT_EQ(wild->PropertiesAllIn(win, kAllInRecordsEnd), 0);
    wild->GetExteriorRect(&e);
    EXPECT_EQ(e.left, -32768);
    EXPECT_EQ(e.right, 32767);
    // A pane that has its window already is left alone.
    HWND hwnd = p->GetWindHnd();
    EXPECT_EQ(p->PropertiesAllIn(win, kAllInRecordsEnd), 0);
    EXPECT_EQ(p->GetWindHnd(), hwnd);
}

TEST_F(Panes, BreakKeysGoToTheBossChain) {
    win = Window("W");
    auto* e = new CEditor;
    RECT r{0, 0, 100, 50};
    ASSERT_EQ(e->IPane(9, &r, win, win), 0);
    struct Case {
        char ch;
        char key;
        int result;
    };
    EXPECT_EQ(e->BreakKey('\r', 0), 0);  // no break keys yet
    e->SetBreakKeys("\r\t");
    const Case cases[] = {{'\r', 0, 1}, {0, '\t', 1}, {'x', 0, 0}, {0, 0, 0}, {'\n', 0, 0}};
    for (const Case& c : cases) {
        Lines().clear();
        EXPECT_EQ(e->BreakKey(c.ch, c.key), c.result) << int(c.ch) << "/" << int(c.key);
        EXPECT_EQ(LinesWith("W DoKeyDown").size(), static_cast<size_t>(c.result)) << int(c.ch);
    }
    // The editor's state operations.
    EXPECT_EQ(e->IsDirty(), 0);
    e->SetDirty();
    EXPECT_EQ(e->IsDirty(), 1);
    e->ResetDirty();
    EXPECT_EQ(e->IsDirty(), 0);
    e->SetEditable(1);
    EXPECT_EQ(e->IsEditable(), 1);
    win->answers.insert(kCmdEditorDirty);
    Lines().clear();
    e->OnDirty();
    EXPECT_EQ(LinesWith("W DoCommand 249").size(), 1u);
    TQPoint pt{5, 5};
    EXPECT_EQ(e->OffsetToPoint(10, &pt), 1);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 0);
}

}  // namespace
}  // namespace fwtest
