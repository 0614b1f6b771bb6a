// Line layout with the fixed-metrics measurer: a 300-pixel column leaves 276
// pixels (55 characters of 5 pixels) between the 2-pixel edges and the 10-pixel
// document margins; a line of text is 12 high with ascent 10; the first line
// starts at the padding top, 6 (12 in page layout).
#include <cstdio>
#include <random>
#include <sstream>

#include "editor/docgeometry.h"
#include "tests/editor/editor_fixture.h"

namespace edtest {
namespace {

struct Expected {
    int32_t start, top, left, bottom, right, ascent, height, paraLine;
    uint16_t flags;
};

::testing::AssertionResult SameLines(const std::vector<tLineRec>& got, const std::vector<Expected>& want) {
    std::ostringstream out;
    bool ok = got.size() == want.size();
    if (!ok) out << "line count " << got.size() << ", expected " << want.size() << "\n";
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        std::ostringstream g;
        if (i < got.size()) {
            const tLineRec& l = got[i];
            g << "{" << l.start << ", " << l.top << ", " << l.left << ", " << l.bottom << ", " << l.right << ", "
              << l.ascent << ", " << l.height << ", " << l.paraLine << ", 0x" << std::hex << l.flags << std::dec << "}";
        }
        bool same = i < got.size() && i < want.size();
        if (same) {
            const tLineRec& l = got[i];
            const Expected& e = want[i];
            same = l.start == e.start && l.top == e.top && l.left == e.left && l.bottom == e.bottom &&
                   l.right == e.right && l.ascent == e.ascent && l.height == e.height && l.paraLine == e.paraLine &&
                   l.flags == e.flags;
        }
        if (!same) ok = false;
        out << (same ? "  " : "! ") << "line " << i << ": " << g.str() << "\n";
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << out.str();
}

using Layout = EditorTest;

TEST_F(Layout, TextLinesBreakAtSpacesTabsReturnsAndInsideLongWords) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expected> lines;
    };
    const std::string word60(60, 'x');
    const Case cases[] = {
        {"empty text: one line with the default style's height", "", {{0, 6, 2, 18, 298, 10, 12, 0, 0}}},
        {"a final return leaves an empty last line",
         "abc\r",
         {{0, 6, 2, 18, 298, 10, 12, 0, 0x11}, {4, 18, 2, 30, 298, 10, 12, 0, 0}}},
        {"a soft break after the last space that fits",
         "The quick brown fox jumps over the lazy dog and keeps running far away",
         {{0, 6, 2, 18, 298, 10, 12, 0, 0}, {54, 18, 2, 30, 298, 10, 12, 1, 0}}},
        {"a word wider than the line is cut one character before the measured end",
         word60,
         {{0, 6, 2, 18, 298, 10, 12, 0, 0}, {54, 18, 2, 30, 298, 10, 12, 1, 0}}},
        {"a tab that does not fit ends the line before it",
         std::string(54, 'y') + "\tabc",
         {{0, 6, 2, 18, 298, 10, 12, 0, 0}, {54, 18, 2, 30, 298, 10, 12, 1, 0}}},
        {"paragraphs count their lines from 0",
         "one\rtwo " + std::string(60, 'z') + "\rthree",
         {{0, 6, 2, 18, 298, 10, 12, 0, 0x11},
          {4, 18, 2, 30, 298, 10, 12, 0, 0},
          {8, 30, 2, 42, 298, 10, 12, 1, 0},
          {62, 42, 2, 54, 298, 10, 12, 2, 0x11},
          {69, 54, 2, 66, 298, 10, 12, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePane(300);
        SetText(c.text);
        EXPECT_TRUE(SameLines(pane->Lines(), c.lines));
        EXPECT_EQ(pane->GetDocHeight(), c.lines.back().bottom);
        win->Dispose();
        roots.clear();
    }
}

TEST_F(Layout, ARunWithoutABreakBacksUpToTheLastSpaceOfAnEarlierRun) {
    MakePane(300);
    CTextStyle* bold = Plain();
    bold->face = 1;  // 6 pixels a character
    Build({{"aaaa bbbb "}, {std::string(50, 'c'), bold}});
    // 37 bold characters would fit after the first run, but offer no break:
    // the line ends after "bbbb ", and the bold word is cut on its own line.
    EXPECT_TRUE(SameLines(pane->Lines(), {{0, 6, 2, 18, 298, 10, 12, 0, 0},
                                          {10, 18, 2, 30, 298, 10, 12, 1, 0},
                                          {55, 30, 2, 42, 298, 10, 12, 2, 0}}));
}

// A picture of 100 x 40 with the picture style's 5-pixel space: 110 wide, a
// line of 50; it sits 5 inside its line and 10 (the margin) from the column.
TEST_F(Layout, FloatingPicturesNarrowTheLinesBesideThem) {
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 20; ++i) t += "aaaa ";
        return t;
    }();
    struct Case {
        int32_t align;
        int32_t pictureWidth;
        std::vector<Expected> lines;
        tLongRect picture;
    };
    const Case cases[] = {
        // Right: the text keeps to the left of the picture's grown rectangle
        // (178): 166 pixels, 33 characters, so 30 to the last space.
        {0,
         100,
         {{0, 6, 178, 56, 298, 25, 50, 0, 0x14},
          {1, 6, 2, 18, 178, 10, 12, 0, 0},
          {31, 18, 2, 30, 178, 10, 12, 1, 0},
          {61, 30, 2, 42, 178, 10, 12, 2, 0},
          {91, 42, 2, 54, 178, 10, 12, 3, 0}},
         {11, 183, 51, 283}},
        // Left: the same beside it on the right.
        {1,
         100,
         {{0, 6, 2, 56, 122, 25, 50, 0, 0x14},
          {1, 6, 122, 18, 298, 10, 12, 0, 0},
          {31, 18, 122, 30, 298, 10, 12, 1, 0},
          {61, 30, 122, 42, 298, 10, 12, 2, 0},
          {91, 42, 122, 54, 298, 10, 12, 3, 0}},
         {11, 17, 51, 117}},
        // 56 pixels beside a picture 210 wide is under 75: the text goes below.
        {0,
         210,
         {{0, 6, 68, 56, 298, 25, 50, 0, 0x14},
          {1, 56, 2, 68, 298, 10, 12, 0, 0},
          {56, 68, 2, 80, 298, 10, 12, 1, 0}},
         {11, 73, 51, 283}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        MakePane(300);
        auto* picture = new CBodyPicture;
        picture->SetWidth(c.pictureWidth);
        picture->SetHeight(40);
        auto* style = new CPictureStyle;
        style->pictAlign = c.align;
        Build({{"P", style, picture}, {text}});
        EXPECT_TRUE(SameLines(pane->Lines(), c.lines));
        tLongRect r;
        picture->GetObjRect(&r);
        EXPECT_TRUE(SameLongRect(&r, &c.picture)) << r.top << " " << r.left << " " << r.bottom << " " << r.right;
        EXPECT_EQ(pane->GetDocHeight(), c.lines.size() == 3 ? 80 : 56);
        win->Dispose();
        roots.clear();
    }
}

// The free width of a line moves it: all of it for a right-aligned line, half
// of it for a centred one, where an odd free width gives the extra pixel to
// the left side (the line sits half a pixel right of the middle).
TEST_F(Layout, RightAndCentredLinesAreShiftedByTheirFreeWidthRoundedUp) {
    struct Case {
        const char* what;
        std::string text;
        int16_t alignment;
        int32_t shift;
    } cases[] = {
        // 276 pixels between the margins: one character leaves 271, two 266.
        {"centred, odd free width", "a", 1, 136},
        {"centred, even free width", "ab", 1, 133},
        {"right, odd free width", "a", -1, 271},
        {"left", "a", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakePane();
        CTextStyle* style = Plain();
        style->alignment = c.alignment;
        Build({{c.text, style}});
        ASSERT_EQ(pane->Lines().size(), 1u);
        EXPECT_EQ(pane->Lines()[0].shift, c.shift);
        win->Dispose();
        win = nullptr;
    }
}

TEST_F(Layout, RulesTakeALineOfTheirOwn) {
    MakePane(300);
    auto* rule = new CBodyRule;
    // "abc" fits, but the rule after it needs the whole column: the line ends
    // after "abc", which then also ends a paragraph.
    Build({{"abc"}, {"R", new CRuleStyle, rule}, {"def"}});
    EXPECT_TRUE(SameLines(pane->Lines(), {{0, 6, 2, 18, 298, 10, 12, 0, 0x10},
                                          {3, 18, 2, 27, 298, 9, 9, 0, 0x18},
                                          {4, 27, 2, 39, 298, 10, 12, 0, 0}}));
}

TEST_F(Layout, PageLayoutMovesLinesThatCrossAPageBottomToTheNextPage) {
    MakePane(300);
    std::string text;
    for (int i = 0; i < 70; ++i) text += "line\r";
    auto* pageBreak = new CBodyPageBreak;
    Build({{text.substr(0, 10)}, {"B", new CPageBreakStyle, pageBreak}, {text.substr(10)}});
    pane->SetViewMode(kViewPageLayout);
    ASSERT_EQ(pane->GetPageHeight(), 762);  // the printable height without a printer
    const auto& lines = pane->Lines();
    // Lines start at the padding top of 12; "line\r" lines are 12 high. The
    // page-break line (6 high, at 36) moves to the first page's bottom, 768,
    // and the line after it follows at once, without padding.
    ASSERT_GE(lines.size(), 70u);
    EXPECT_EQ(lines[0].top, 12);
    EXPECT_EQ(lines[2].start, 10);
    EXPECT_EQ(lines[2].flags & kLinePageBreak, kLinePageBreak);
    EXPECT_EQ(lines[2].top, 768);
    EXPECT_EQ(lines[3].top, lines[2].bottom);
    EXPECT_EQ(lines[3].flags & kLinePageStart, 0);
    // The next crossing of a page bottom (768 + 762 = 1530) starts a page: the
    // line is lowered by the top margin (0) + 6 and flagged as a page start.
    size_t crossing = 0;
    for (size_t i = 3; i < lines.size(); ++i)
        if (lines[i].flags & kLinePageStart) {
            crossing = i;
            break;
        }
    ASSERT_GT(crossing, 3u);
    EXPECT_EQ(lines[crossing].top, 1530);
    EXPECT_EQ(lines[crossing].bottom, 1530 + 6 + 12);
    EXPECT_EQ(lines[crossing].ascent, 16);
    EXPECT_GT(lines[crossing - 1].bottom, 1530 - 12);
    EXPECT_LE(lines[crossing - 1].bottom, 1530);
    // The document ends at the bottom of its last page.
    EXPECT_EQ(pane->GetDocHeight(), 6 + 3 * 762);
}

// A measurer that, while a layout measures, asks the pane to lay out again.
class NestingMetrics : public doctest::BoxMetrics {
public:
    bool FitText(const char* text, int32_t length, int32_t maxExtent, int32_t* fit, int32_t* width) override {
        if (pane) {
            CDocEditPane* p = pane;
            pane = nullptr;
            const std::vector<tLineRec> before = p->Lines();
            p->SetRecalc(0, int32_t(p->HowMuchData()));
            p->CalcLines(0);
            ++nested;
            changed = p->Lines() != before;
        }
        return BoxMetrics::FitText(text, length, maxExtent, fit, width);
    }
    CDocEditPane* pane = nullptr;
    int nested = 0;
    bool changed = true;
};

TEST_F(Layout, ANestedLayoutReturnsAtOnceAndChangesNothing) {
    NestingMetrics nesting;
    gpDocTextMeasurer = &nesting;
    MakePane(300);
    SetText("first line\rsecond line\r");
    const std::vector<tLineRec> full = pane->Lines();
    nesting.pane = pane;
    Insert(3, "x");
    EXPECT_EQ(nesting.nested, 1);
    EXPECT_FALSE(nesting.changed);
    // The outer layout went on and finished.
    ASSERT_EQ(pane->Lines().size(), full.size());
    EXPECT_EQ(pane->Lines()[1].start, full[1].start + 1);
    gpDocTextMeasurer = &metrics;
}

// Random edits through the model; after each, the incremental layout must equal
// a full layout of the same text.
TEST_F(Layout, IncrementalLayoutEqualsAFullLayoutAfterRandomEdits) {
    MakePane(200);
    SetText("Lorem ipsum dolor sit amet,\rconsectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
            "labore et dolore magna aliqua.\r\rUt enim ad minim veniam, quis nostrud exercitation ullamco.");
    std::mt19937 rng(20261215);
    const char alphabet[] = "abcdefghij      \r\t";
    CTextStyle bold(&pane->GetDefaultStyle());
    bold.face = 1;
    CTextStyle big(&pane->GetDefaultStyle());
    big.size = 14;
    for (int step = 0; step < 300; ++step) {
        const int32_t length = int32_t(pane->HowMuchData());
        const int op = int(rng() % 4);
        std::string what;
        if (op <= 1 || length < 10) {
            std::string bytes;
            const int n = 1 + int(rng() % (op == 0 ? 3 : 25));
            for (int i = 0; i < n; ++i) bytes += alphabet[rng() % (sizeof alphabet - 1)];
            const int32_t at = int32_t(rng() % uint32_t(length + 1));
            what = "insert " + std::to_string(n) + " at " + std::to_string(at);
            Insert(at, bytes);
        } else if (op == 2) {
            const int32_t at = int32_t(rng() % uint32_t(length));
            const int32_t n = std::min<int32_t>(1 + int32_t(rng() % 30), length - at);
            what = "delete " + std::to_string(n) + " at " + std::to_string(at);
            Delete(at, n);
        } else {
            const int32_t a = int32_t(rng() % uint32_t(length));
            const int32_t b = std::min<int32_t>(a + 1 + int32_t(rng() % 40), length);
            what = "restyle " + std::to_string(a) + ".." + std::to_string(b);
            Restyle(a, b, (rng() % 2) ? static_cast<const CStyle&>(bold) : static_cast<const CStyle&>(big));
        }
        const std::vector<tLineRec> incremental = pane->Lines();
        const int32_t height = pane->GetDocHeight();
        pane->ReCalc();
        ASSERT_EQ(incremental, pane->Lines()) << "step " << step << ": " << what << "\n" << Text();
        ASSERT_EQ(height, pane->GetDocHeight()) << "step " << step << ": " << what;
    }
}

// What a full indexing makes of laid-out lines: the number of each line in
// its paragraph, the paragraph ends, and the height (the lowest bottom).
::testing::AssertionResult IndexedAsAWhole(const std::vector<tLineRec>& lines, int32_t docHeight) {
    int32_t count = 0, lowest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const uint16_t own = uint16_t(lines[i].flags & ~kLineParaEnd);
        const uint16_t next = i + 1 < lines.size() ? uint16_t(lines[i + 1].flags & ~kLineParaEnd) : 0;
        const bool nextJoins = next && !(next & kLineHardReturn);
        const int32_t number = own && !(own & kLineHardReturn) ? 0 : count;
        count = own ? 0 : count + 1;
        const bool end = own || nextJoins;
        if (lines[i].paraLine != number || ((lines[i].flags & kLineParaEnd) != 0) != end)
            return ::testing::AssertionFailure() << "line " << i << " of " << lines.size() << ": number "
                                                 << lines[i].paraLine << ", expected " << number << "; flags 0x"
                                                 << std::hex << lines[i].flags;
        lowest = std::max(lowest, lines[i].bottom);
    }
    if (docHeight != lowest)
        return ::testing::AssertionFailure() << "height " << docHeight << ", lowest bottom " << lowest;
    return ::testing::AssertionSuccess();
}

// Many edits laid out incrementally one after another, with no full layout
// between them: each leaves the numbering and the height a full indexing
// gives, beside a floating picture (whose line reaches below the text beside
// it) and without one; every 40 edits the lines are those of a full layout.
TEST_F(Layout, LinesIndexedAfterEachEditAsAfterAFullLayout) {
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "beside a floating picture" : "text only");
        MakePane(200);
        // Paragraphs of a line, of many lines and of none.
        std::string text = "Lorem ipsum dolor sit amet,\rconsectetur adipiscing elit, sed do eiusmod tempor ";
        for (int i = 0; i < 12; ++i) text += "incididunt ut labore et dolore magna aliqua ";
        text += "\r\rUt enim ad minim veniam.";
        if (floating) {
            auto* picture = new CBodyPicture;
            picture->SetWidth(60);
            picture->SetHeight(400);
            auto* style = new CPictureStyle;
            style->pictAlign = 0;
            Build({{"P", style, picture}, {text}});
        } else {
            SetText(text);
        }
        std::mt19937 rng(20261218);
        const char alphabet[] = "abcdefghij      \r\r\t";
        CTextStyle spaced(&pane->GetDefaultStyle());
        spaced.SetParagraphSpacing(7);
        CTextStyle big(&pane->GetDefaultStyle());
        big.size = 14;
        const int32_t first = floating ? 1 : 0;  // the picture stays
        for (int step = 1; step <= 400; ++step) {
            const int32_t length = int32_t(pane->HowMuchData());
            const int op = int(rng() % 5);
            std::string what;
            if (op <= 1 || length < first + 10) {
                std::string bytes;
                const int n = 1 + int(rng() % (op == 0 ? 2 : 20));
                for (int i = 0; i < n; ++i) bytes += alphabet[rng() % (sizeof alphabet - 1)];
                // Half the insertions at the end, where typing goes.
                const int32_t at = rng() % 2 ? length : first + int32_t(rng() % uint32_t(length - first + 1));
                what = "insert " + std::to_string(n) + " at " + std::to_string(at);
                Insert(at, bytes);
            } else if (op == 2 || op == 3) {
                const int32_t at = first + int32_t(rng() % uint32_t(length - first));
                const int32_t n = std::min<int32_t>(1 + int32_t(rng() % 12), length - at);
                what = "delete " + std::to_string(n) + " at " + std::to_string(at);
                Delete(at, n);
            } else {
                const int32_t a = first + int32_t(rng() % uint32_t(length - first));
                const int32_t b = std::min<int32_t>(a + 1 + int32_t(rng() % 40), length);
                what = "restyle " + std::to_string(a) + ".." + std::to_string(b);
                Restyle(a, b, (rng() % 2) ? static_cast<const CStyle&>(spaced) : static_cast<const CStyle&>(big));
            }
            ASSERT_TRUE(IndexedAsAWhole(pane->Lines(), pane->GetDocHeight())) << "step " << step << ": " << what;
            if (step % 40 == 0) {
                const std::vector<tLineRec> incremental = pane->Lines();
                const int32_t height = pane->GetDocHeight();
                pane->ReCalc();
                ASSERT_EQ(incremental, pane->Lines()) << "step " << step << ": " << what << "\n" << Text();
                ASSERT_EQ(height, pane->GetDocHeight()) << "step " << step;
            }
        }
        win->Dispose();
        roots.clear();
    }
}

// Counts the measurer's fitting calls.
class CountingMetrics : public doctest::BoxMetrics {
public:
    bool FitText(const char* text, int32_t length, int32_t maxExtent, int32_t* fit, int32_t* width) override {
        ++fits;
        return BoxMetrics::FitText(text, length, maxExtent, fit, width);
    }
    int64_t fits = 0;
};

TEST_F(Layout, TypingInAOneMegabyteDocumentRelaysOnlyItsParagraph) {
    CountingMetrics counting;
    gpDocTextMeasurer = &counting;
    MakePane(300, 200);
    // Paragraphs of 1000 bytes: words of 1 to 9 letters, the last line short.
    std::string paragraph;
    for (int i = 0; paragraph.size() < 960; ++i) paragraph += std::string(size_t(1 + (i * 7) % 9), char('a' + i % 26)) + " ";
    paragraph.resize(999, 'q');
    paragraph += '\r';
    std::string text;
    while (text.size() < (1u << 20)) text += paragraph;
    SetText(text);
    const std::vector<tLineRec> before = pane->Lines();
    const int32_t middle = int32_t((text.size() / 2) / 1000 * 1000);  // a paragraph start
    // The paragraph's lines.
    size_t first = 0;
    while (before[first].start < middle) ++first;
    size_t last = first;
    while (before[last + 1].start < middle + 1000) ++last;
    ASSERT_EQ(before[first].start, middle);
    pane->SetDocPaneOrigin(0, before[first].top - 24, 0);

    pane->SetTraceRects(1);
    counting.fits = 0;
    testing::internal::CaptureStdout();
    Insert(middle + 3, "x");
    const std::string trace = testing::internal::GetCapturedStdout();
    const std::vector<tLineRec> after = pane->Lines();

    // Only the paragraph was measured again, not the megabyte.
    EXPECT_LT(counting.fits, 200);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < first; ++i) ASSERT_EQ(after[i], before[i]) << i;
    for (size_t i = last + 1; i < after.size(); ++i) {
        tLineRec moved = before[i];
        moved.start += 1;
        ASSERT_EQ(after[i], moved) << i;
    }
    // Every invalidation lies in the paragraph, and one covers the typed line.
    std::istringstream lines(trace);
    std::string line;
    int count = 0;
    bool typedLine = false;
    while (std::getline(lines, line)) {
        long t = 0, l = 0, b = 0, r = 0;
        const auto at = line.find("TLBR:");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "TLBR:%ld %ld %ld %ld", &t, &l, &b, &r), 4) << line;
        EXPECT_GE(t, before[first].top) << line;
        EXPECT_LE(b, after[last].bottom) << line;
        typedLine = typedLine || (t <= after[first].top && b >= after[first].bottom);
        ++count;
    }
    EXPECT_GT(count, 0);
    EXPECT_TRUE(typedLine) << trace;
    gpDocTextMeasurer = &metrics;
}

// The rectangles the incremental layout invalidates, in the order made.
struct Inval {
    std::string what;
    long top, left, bottom, right;
};
std::vector<Inval> ParseTrace(const std::string& trace) {
    std::vector<Inval> out;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find(" TLBR:");
        if (at == std::string::npos) continue;
        Inval v{line.substr(0, at), 0, 0, 0, 0};
        if (std::sscanf(line.c_str() + at, " TLBR:%ld %ld %ld %ld", &v.top, &v.left, &v.bottom, &v.right) == 4)
            out.push_back(v);
    }
    return out;
}

// Typing that leaves the line's wrap alone repaints the line only from two
// pixels left of where the typing began; an edit that changes the line's
// rectangle repaints it whole.
TEST_F(Layout, TypingRepaintsTheLineFromTheCaretOn) {
    struct Case {
        const char* name;
        int32_t at;
        const char* typed;
        int line;
        long left;  // of the first line invalidated; -1 the full column
    };
    // Lines of "abcde\r": line n starts at offset 6n, its text at x = 12.
    const Case cases[] = {
        {"in the middle", 8, "x", 1, 12 + 5 * 2 - 2},
        {"at a line's start", 6, "xy", 0, -1},  // the line before is laid out again, and whole
        {"before the return", 11, "x", 1, 12 + 5 * 5 - 2},
        {"on the last line", 15, "x", 2, 12 + 5 * 3 - 2},
        {"a return in the line", 9, "\r", 1, 12 + 5 * 3 - 2},
        {"a character made taller", 8, nullptr, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePane(300, 200);
        CTextStyle big(&pane->GetDefaultStyle());
        big.size = 20;
        Build({{"abcde\rfghij\rklmno"}});
        const tLineRec line = pane->Lines()[size_t(c.line)];
        pane->SetTraceRects(1);
        testing::internal::CaptureStdout();
        if (c.typed)
            Insert(c.at, c.typed);
        else
            Restyle(c.at, c.at + 1, big);
        const std::vector<Inval> invals = ParseTrace(testing::internal::GetCapturedStdout());
        pane->SetTraceRects(0);
        const Inval* first = nullptr;
        for (const Inval& v : invals)
            if (v.what == "Inval a line") {
                first = &v;
                break;
            }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->top, line.top);
        EXPECT_EQ(first->left, c.left < 0 ? pane->GetLayoutRect().left : c.left);
    }
}

}  // namespace
}  // namespace edtest
