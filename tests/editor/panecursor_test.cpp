// The mouse over the pane: the cursor chosen by where the point lies (text,
// margin, past the line's end, the selection, a link, a URL in the text), and
// the status text of a link or URL, cleared again once the mouse leaves it.
// The fixed metrics put character i of the first line at x = 12 + 5i .. 16 + 5i,
// y = 6 .. 17. The cursors show as the system's: the text cursor (I-beam), the
// link cursor (hand), and the arrow, which also stands for line selection.
#include "editor/editorurldetector.h"
#include "platform/winuser.h"
#include "tests/editor/editor_fixture.h"

namespace edtest {
namespace {

class PaneCursor : public EditorTest {
protected:
    // The cursor the pane shows with the mouse at a pane point.
    unsigned CursorAt(int x, int y) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        pane->UpdateCursor(TQPoint{x, y});
        return QvCursorId(GetCursor());
    }
    // The horizontal middle of character i on the first line.
    static int CharX(int i) { return 14 + 5 * i; }
    static constexpr int kRow = 11;
    static constexpr unsigned kIBeam = 32513, kArrow = 32512, kHand = 32649;
    // A pane x inside the column's right margin.
    int RightMarginX() const {
        const tLongPoint doc{kRow, pane->GetLayoutRect().right - 5};
        TQPoint p{};
        pane->DocPtToPanePt(&doc, &p);
        return p.x;
    }
};

TEST_F(PaneCursor, TheCursorFollowsWhatLiesUnderThePoint) {
    MakePane(300);
    const std::string text = "see http://example.org/a now";
    SetText(text);
    pane->SetSelection(0, 3);  // "see"
    const int url = int(text.find("http"));
    struct Case {
        const char* what;
        int x;
        unsigned cursor;
        int statusKind;
    };
    const Case cases[] = {
        {"inside the selection", CharX(1), kArrow, 0},
        {"plain text", CharX(int(text.size()) - 2), kIBeam, 0},
        {"a URL in the text", CharX(url + 8), kHand, CDocEditPane::kStatusLink},
        {"the URL's first character", CharX(url), kHand, CDocEditPane::kStatusLink},
        {"the left margin", 4, kArrow, 0},
        {"past the line's end", CharX(int(text.size()) + 20), kIBeam, 0},
        {"right of the text column", RightMarginX(), kArrow, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CursorAt(c.x, kRow), c.cursor);
        EXPECT_EQ(pane->StatusKind(), c.statusKind);
    }
}

// A link shows the link cursor and its target as status text over its text;
// leaving it clears the status text.
TEST_F(PaneCursor, ALinkShowsItsTargetUntilTheMouseLeavesIt) {
    MakePane(300);
    auto* link = new CBodyLink;
    link->SetTargetURL("https://example.org/", 20);
    link->SetLinkTitle("Example", 7);
    auto* linked = Plain();
    linked->attributes |= kAttrHyperlinkText;
    Build({{"go ", nullptr}, {"L", new CMarkerStyle(&pane->GetDefaultStyle()), link}, {"there", linked}, {" now", nullptr}});
    ASSERT_EQ(pane->EnclosingLink(6, nullptr, nullptr), link);
    TQPoint p{};
    ASSERT_TRUE(pane->OffsetToPoint(6, &p));
    EXPECT_EQ(CursorAt(p.x + 2, kRow), kHand);
    EXPECT_EQ(pane->StatusKind(), CDocEditPane::kStatusLink);
    EXPECT_EQ(CursorAt(CharX(0), kRow), kIBeam);
    EXPECT_EQ(pane->StatusKind(), CDocEditPane::kStatusNone);
}

TEST_F(PaneCursor, TheURLAtAPointComesWithItsPaneRectangleAndStart) {
    MakePane(300);
    const std::string text = "mail me@example.org or not";
    SetText(text);
    char buffer[2048];
    RECT r{};
    long start = -1;
    const int32_t at = int32_t(text.find("me@"));
    EXPECT_EQ(pane->GetURLFromPoint(CharX(at + 3), kRow, buffer, sizeof buffer, &r, &start), kDetectedMail);
    EXPECT_STREQ(buffer, "me@example.org");
    EXPECT_EQ(start, at);
    EXPECT_EQ(r.left, 12 + 5 * at);
    EXPECT_EQ(pane->GetURLFromPoint(CharX(1), kRow, buffer, sizeof buffer, &r, &start), kDetectedNothing);
}

}  // namespace
}  // namespace edtest
