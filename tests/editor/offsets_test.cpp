// Offsets and points on the fixed metrics (5 pixels a character, text from x =
// 12 in a 300-pixel column, lines 12 high from y = 6), caret movement, the
// offsets the caret may stand at, and the style and object at an offset.
#include <string>

#include "foundation/charsets.h"
#include "tests/editor/editor_fixture.h"

namespace edtest {
namespace {

using Offsets = EditorTest;

const std::string kLong = "The quick brown fox jumps over the lazy dog and keeps running far away";  // wraps at 54

TEST_F(Offsets, EveryOffsetComesBackFromItsPointWithItsSense) {
    MakePane(300);
    CTextStyle* bold = Plain();
    bold->face = 1;
    auto* rule = new CBodyRule;
    Build({{kLong + "\r"}, {"bold words in\ta run ", bold}, {"abc"}, {"R", new CRuleStyle, rule}, {"x\ty\r\r"}});
    const int32_t length = int32_t(pane->HowMuchData());
    int checked = 0;
    const std::string text = Text();
    for (int32_t o = 0; o <= length; ++o) {
        for (int sense = 0; sense <= 1; ++sense) {
            // After a carriage return there is one place only, the next line's start.
            if (sense == 1 && o > 0 && text[size_t(o - 1)] == '\r') continue;
            tSelectInfo at;
            ASSERT_EQ(pane->OffsetToInfo(o, sense, &at), 1);
            ASSERT_TRUE(at.IsValid());
            // Not from the cache: the layout is treated as changed.
            pane->LayoutChanged();
            tSelectInfo back;
            tLongPoint point{at.pointV, at.pointH};
            ASSERT_EQ(pane->DocPointToInfo(&point, &back), 1);
            const int expectedSense = o == at.lineStart ? 0 : 1;
            EXPECT_EQ(back.offset, o) << "offset " << o << " sense " << sense << " at " << at.pointH << "," << at.pointV;
            EXPECT_EQ(back.eolSense, expectedSense) << "offset " << o << " sense " << sense;
            EXPECT_EQ(back.line, at.line) << "offset " << o;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2 * (length + 1) - 3);  // three carriage returns
}

TEST_F(Offsets, PositionRecordsOfOffsets) {
    MakePane(300);
    SetText(kLong + "\rab\tc");
    struct Case {
        int32_t offset;
        int sense;
        int32_t line, lineStart, lineLength, pointH, pointV;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 54, 12, 18},
        {3, 0, 0, 0, 54, 27, 18},
        {54, 1, 0, 0, 54, 282, 18},   // a soft line end with sense 1: the end of the earlier line
        {54, 0, 1, 54, 17, 12, 30},   // and with sense 0: the start of the next
        {70, 0, 1, 54, 17, 92, 30},   // before the carriage return
        {71, 0, 2, 71, 4, 12, 42},
        {74, 0, 2, 71, 4, 48, 42},    // after "ab" and a tab to 36
        {75, 1, 2, 71, 4, 53, 42},    // the text end
        {99, 1, 2, 71, 4, 53, 42},    // beyond the end: the end
    };
    for (const Case& c : cases) {
        tSelectInfo info;
        pane->LayoutChanged();
        ASSERT_EQ(pane->OffsetToInfo(c.offset, c.sense, &info), 1);
        EXPECT_EQ(info.line, c.line) << c.offset << "/" << c.sense;
        EXPECT_EQ(info.lineStart, c.lineStart) << c.offset;
        EXPECT_EQ(info.lineLength, c.lineLength) << c.offset;
        EXPECT_EQ(info.pointH, c.pointH) << c.offset << "/" << c.sense;
        EXPECT_EQ(info.pointV, c.pointV) << c.offset;
        EXPECT_EQ(info.caretHeight, 12);
        EXPECT_EQ(info.caretAscent, 10);
    }
}

TEST_F(Offsets, PointsFindTheNearestOffset) {
    MakePane(300);
    SetText("abcdef\rghi");
    struct Case {
        int32_t v, h;
        int32_t offset;
        int sense;
    };
    const Case cases[] = {
        {-40, 500, 6, 1},   // above the document: the first line, whatever h
        {0, 30, 4, 1},
        {10, 2, 0, 0},      // the left edge of a line: its start
        {10, 14, 0, 0},     // the left half of "a"
        {10, 15, 1, 1},     // the right half of "a"
        {10, 200, 6, 1},    // right of a hard line end: before the return
        {20, 24, 9, 1},
        {500, 30, 10, 1},   // below the last line: the end of the last line
    };
    for (const Case& c : cases) {
        tSelectInfo info;
        tLongPoint p{c.v, c.h};
        pane->LayoutChanged();
        ASSERT_EQ(pane->DocPointToInfo(&p, &info), 1);
        EXPECT_EQ(info.offset, c.offset) << c.v << "," << c.h;
        EXPECT_EQ(info.eolSense, c.sense) << c.v << "," << c.h;
    }
}

TEST_F(Offsets, TheActiveEndIsAnsweredWithoutMeasuring) {
    MakePane(300);
    SetText(kLong);
    pane->SetSelection(20, 20);
    class Counting : public doctest::BoxMetrics {
    public:
        bool FitText(const char* t, int32_t n, int32_t m, int32_t* f, int32_t* w) override {
            ++calls;
            return BoxMetrics::FitText(t, n, m, f, w);
        }
        int calls = 0;
    } counting;
    gpDocTextMeasurer = &counting;
    tSelectInfo info;
    ASSERT_EQ(pane->OffsetToInfo(20, pane->SelActive().eolSense, &info), 1);
    EXPECT_EQ(counting.calls, 0);
    EXPECT_EQ(info.pointH, pane->SelActive().pointH);
    pane->LayoutChanged();
    ASSERT_EQ(pane->OffsetToInfo(20, 0, &info), 1);
    EXPECT_GT(counting.calls, 0);
    gpDocTextMeasurer = &metrics;
}

TEST_F(Offsets, UpAndDownKeepTheGoalColumn) {
    MakePane(300);
    SetText("aaaaaaaaaa\rbb\rcccccccccc\rddd");
    pane->SetSelection(7, 7);
    struct Step {
        int kind;
        int32_t offset;
    };
    const Step steps[] = {
        {kMoveNextChar, 8},   // the column is where a horizontal move leaves the caret
        {kMoveLineDown, 13},  // the short line: before its return
        {kMoveLineDown, 22},  // the column of offset 8 again
        {kMoveLineUp, 13},
        {kMoveLineUp, 8},
        {kMoveLineUp, 0},     // up on the first line: the text start
        {kMoveNextChar, 1},   // a horizontal move sets a new column
        {kMoveLineDown, 12},
        {kMoveLineDown, 15},
        {kMoveLineDown, 26},
        {kMoveLineDown, 28},  // down on the last line: the text end
        {kMoveDocStart, 0},
        {kMoveLineEnd, 10},   // before the return
        {kMoveLineStart, 0},
        {kMoveDocEnd, 28},
        {kMovePrevWord, 25},
        {kMovePrevChar, 24},
        {kMoveNextWord, 28},  // over the return, then over the next word
    };
    for (const Step& s : steps) {
        pane->MoveCursor(s.kind, 0);
        int32_t a, b;
        pane->GetSelection(&a, &b);
        EXPECT_EQ(a, s.offset) << "kind " << s.kind;
        EXPECT_EQ(b, s.offset) << "kind " << s.kind;
    }
}

TEST_F(Offsets, DownOnTheLastLineGoesOntoTheEmptyLineAfterAReturn) {
    MakePane(300);
    SetText("one\rtwo\r");
    pane->SetSelection(5, 5);
    pane->MoveCursor(kMoveLineDown, 0);
    EXPECT_EQ(pane->SelActive().offset, 8);
    EXPECT_EQ(pane->SelActive().eolSense, 0);
    EXPECT_EQ(pane->SelActive().line, 2);
    pane->SetSelection(0, 0);
    pane->MoveCursor(kMoveDocEnd, 0);
    EXPECT_EQ(pane->SelActive().line, 2);
}

TEST_F(Offsets, SoftLineEndsKeepTheirSenseWhenMovingRight) {
    MakePane(300);
    SetText(kLong);
    pane->SetSelection(10, 10);
    pane->MoveCursor(kMoveLineEnd, 0);
    // End stops at the end of the soft-wrapped line, on that line.
    EXPECT_EQ(pane->SelActive().offset, 54);
    EXPECT_EQ(pane->SelActive().eolSense, 1);
    EXPECT_EQ(pane->SelActive().line, 0);
    EXPECT_EQ(pane->SelActive().pointH, 282);
    pane->SetSelection(53, 53);
    pane->MoveCursor(kMoveNextChar, 0);
    // Right onto the end of the line it started on goes to the next line's start.
    EXPECT_EQ(pane->SelActive().offset, 54);
    EXPECT_EQ(pane->SelActive().eolSense, 0);
    EXPECT_EQ(pane->SelActive().line, 1);
    pane->MoveCursor(kMoveNextChar, 0);
    EXPECT_EQ(pane->SelActive().offset, 55);
    EXPECT_EQ(pane->SelActive().line, 1);
    pane->MoveCursor(kMoveLineStart, 0);
    EXPECT_EQ(pane->SelActive().offset, 54);
    EXPECT_EQ(pane->SelActive().line, 1);
    EXPECT_EQ(pane->SelActive().pointH, 12);
}

TEST_F(Offsets, PageUpNearTheTopGoesToTheStartAndTakesItsColumn) {
    MakePane(300, 200);
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line number " + std::to_string(i) + "\r";
    SetText(text);
    pane->SetSelection(18, 18);  // line 1, column 4
    pane->MoveCursor(kMovePageUp, 0);
    EXPECT_EQ(pane->SelActive().offset, 0);
    EXPECT_EQ(pane->GoalColumn(), 12);
    pane->MoveCursor(kMovePageDown, 0);
    EXPECT_GT(pane->SelActive().line, 5);
}

TEST_F(Offsets, ArrowsOnASelectionStartFromItsEndInTheirDirection) {
    MakePane(300);
    SetText("abcdefghij");
    struct Case {
        int32_t anchor, active;
        int kind;
        int32_t result;
    };
    const Case cases[] = {
        {2, 6, kMoveNextChar, 7}, {6, 2, kMoveNextChar, 7}, {2, 6, kMovePrevChar, 1}, {6, 2, kMovePrevChar, 1}};
    for (const Case& c : cases) {
        pane->SetSelection(c.anchor, c.active);
        pane->MoveCursor(c.kind, 0);
        int32_t a, b;
        pane->GetSelection(&a, &b);
        EXPECT_EQ(a, c.result) << c.anchor << ">" << c.active;
        EXPECT_EQ(b, c.result);
    }
    // With Shift the anchor stays.
    pane->SetSelection(2, 6);
    pane->MoveCursor(kMoveNextChar, 1);
    int32_t a, b;
    pane->GetSelection(&a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 7);
}

TEST_F(Offsets, TheCaretStepsOverObjectsHiddenMarkerAndPageBreakRuns) {
    MakePane(300);
    auto* link = new CBodyLink;
    CTextStyle* hidden = Plain();
    hidden->attributes |= kAttrHidden;
    auto* pageBreak = new CBodyPageBreak;
    auto* label = new CBodyLabel;
    // 0-3 "abc", 3-6 link marker, 6-9 "def", 9-12 hidden, 12-15 "ghi",
    // 15-16 page break, 16-19 "jkl", 19-20 label, 20-23 "mno".
    Build({{"abc"}, {"LNK", new CMarkerStyle, link}, {"def"}, {"hid", hidden}, {"ghi"},
           {"B", new CPageBreakStyle, pageBreak}, {"jkl"}, {"L", new CMarkerStyle, label}, {"mno"}});
    struct Case {
        int32_t offset;
        int forward;
        int32_t result;
    };
    const Case normal[] = {
        {4, 1, 6},    // inside an object run: to its end going forwards
        {5, 0, 3},    // and to its start going backwards
        {3, 1, 3},    // at its start going forwards: not inside
        {9, 1, 12},   // hidden text is stepped over forwards
        {12, 0, 9},   // and backwards
        {15, 1, 15},  // a page break is a stop in the normal mode
        {19, 1, 19},  // a label is a stop in an editable pane
    };
    for (const Case& c : normal) EXPECT_EQ(pane->NextSelectOffset(c.offset, c.forward), c.result) << c.offset;
    // Read-only, the label marker is stepped over.
    pane->SetEditable(0);
    EXPECT_EQ(pane->NextSelectOffset(19, 1), 20);
    EXPECT_EQ(pane->NextSelectOffset(20, 0), 19);
    pane->SetEditable(1);
    // Moving right from inside or from the start of an object run ends after it.
    pane->SetSelection(3, 3);
    pane->MoveCursor(kMoveNextChar, 0);
    EXPECT_EQ(pane->SelActive().offset, 6);
    pane->MoveCursor(kMovePrevChar, 0);
    EXPECT_EQ(pane->SelActive().offset, 3);
    pane->SetViewMode(kViewPageLayout);
    EXPECT_EQ(pane->NextSelectOffset(15, 1), 16);
    EXPECT_EQ(pane->NextSelectOffset(16, 0), 15);
}

TEST_F(Offsets, TypingAfterALinkMarkerContinuesTheLink) {
    MakePane(300);
    auto* link = new CBodyLink;
    link->kindFlags |= 0x2;
    CTextStyle* quoted = Plain();
    quoted->attributes |= kAttrQuoted | kAttrExtended;
    CTextStyle* linkText = Plain();
    linkText->attributes |= kAttrHyperlinkText;
    Build({{"abc", quoted}, {"LNK", new CMarkerStyle, link}, {"site", linkText}, {" tail"}});
    CTextStyle style;
    ASSERT_EQ(pane->GetNearestInsertionTextStyle(6, &style), 0);
    EXPECT_TRUE(style.attributes & kAttrHyperlinkText);
    ASSERT_EQ(pane->GetNearestInsertionTextStyle(1, &style), 0);
    EXPECT_EQ(style.attributes & (kAttrQuoted | kAttrExtended), 0u);
    EXPECT_EQ(pane->GetNearestInsertionTextStyle(1, nullptr), -1);
    int32_t s = -1, e = -1;
    EXPECT_EQ(pane->EnclosingLink(8, &s, &e), link);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 6);
    EXPECT_EQ(pane->EnclosingLink(12, &s, &e), nullptr);
}

TEST_F(Offsets, ParagraphBoundsCoverWholeParagraphs) {
    MakePane(300);
    SetText("first\r" + kLong + "\rlast");
    struct Case {
        int32_t a, b, start, end;
    };
    const Case cases[] = {{2, 2, 0, 6}, {60, 60, 6, 77}, {3, 70, 0, 77}, {78, 78, 77, 81}, {-1, 4, -1, 4}};
    for (const Case& c : cases) {
        int32_t s = c.a, e = c.b;
        pane->GetParagraphBounds(&s, &e);
        EXPECT_EQ(s, c.start) << c.a << ".." << c.b;
        EXPECT_EQ(e, c.end) << c.a << ".." << c.b;
    }
}

TEST_F(Offsets, JumpingToANamedLocation) {
    MakePane(300, 100);
    auto* label = new CBodyLabel;
    label->SetName("here", 4);
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r";
    Build({{text}, {"L", new CMarkerStyle, label}, {"after"}});
    const int32_t labelAt = int32_t(text.size());
    struct Case {
        std::string name;
        int32_t offset;  // -1: nothing changes
    };
    const Case cases[] = {{"here", labelAt}, {"120", 120}, {"  7x", 7}, {"abc", 0}, {"-5", -1},
                          {"99999", -1}, {std::string(300, '1'), -1}};
    for (const Case& c : cases) {
        pane->SetSelection(50, 50);
        pane->JumpToNamedLocation(c.name.c_str());
        const int32_t expected = c.offset < 0 ? 50 : c.offset;
        EXPECT_EQ(pane->SelActive().offset, expected) << c.name;
        if (c.offset >= 0) {
            tLongRect visible;
            pane->GetScrollDocRect(&visible);
            EXPECT_EQ(visible.top, std::min(pane->SelActive().lineRect.top, pane->GetDocHeight() - (visible.bottom - visible.top) + 1))
                << c.name;
        }
    }
}

TEST_F(Offsets, CharacterStepsKeepDoubleByteCharactersWhole) {
    const uint16_t saved = SetSystemCharset(932);
    MakePane(300);
    // "a", a two-byte character, "b".
    SetText(std::string("a\x82\xa0" "b"));
    EXPECT_EQ(pane->NextCharOffset(1), 3);
    EXPECT_EQ(pane->PrevCharOffset(3), 1);
    EXPECT_EQ(pane->NextCharOffset(4), 4);
    EXPECT_EQ(pane->PrevCharOffset(0), 0);
    SetSystemCharset(saved);
}

// Word breaks at the start of the document and around a paragraph break, both
// ways, with and without skipping spaces; offsets outside the text are taken
// as its ends. Nothing is read before the first byte (the sanitizer watches).
TEST_F(Offsets, WordBreaksStopAtTheStartAndAtParagraphs) {
    MakePane(300);
    // o0 n1 e2 _3 t4 w5 o6 CR7 t8 h9 r10 e11 e12 _13 _14 f15 o16 u17 r18
    SetText("one two\rthree  four");
    struct Case {
        int32_t offset;
        int backwards, skipSpaces;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 1, 1, 0},   {0, 1, 0, 0},   {1, 1, 1, 0},   {1, 1, 0, 0},   {2, 1, 1, 0},
        {-5, 1, 1, 0},  {0, 0, 1, 3},   {0, 0, 0, 3},   {1, 0, 0, 3},   {8, 1, 0, 8},
        {8, 1, 1, 7},   {7, 1, 1, 4},   {10, 1, 1, 8},  {9, 1, 0, 8},   {15, 1, 1, 8},
        {15, 1, 0, 15}, {16, 1, 0, 15}, {7, 0, 0, 8},   {8, 0, 1, 13},  {13, 0, 1, 19},
        {13, 0, 0, 15}, {18, 0, 0, 19}, {19, 1, 1, 15}, {99, 1, 1, 15}, {99, 0, 0, 19},
    };
    for (const Case& c : cases) {
        int32_t o = c.offset;
        pane->FindWordBreak(&o, c.backwards, c.skipSpaces, 1);
        EXPECT_EQ(o, c.expected) << "from " << c.offset << (c.backwards ? " backwards" : " forwards")
                                 << (c.skipSpaces ? " skipping spaces" : "");
    }
    int32_t* none = nullptr;
    pane->FindWordBreak(none, 1, 1, 1);
}

TEST_F(Offsets, WordBreaksBackwardsKeepDoubleByteCharactersWhole) {
    const uint16_t saved = SetSystemCharset(932);
    MakePane(300);
    // Two two-byte characters, a space, "x", a return, one two-byte character:
    // the walk back never splits a character nor passes the start.
    SetText(std::string("\x82\xa0\x82\xa0 x\r\x82\xa0"));
    struct Case {
        int32_t offset, expected;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {6, 5}, {7, 6}, {9, 7}};
    for (const Case& c : cases) {
        int32_t o = c.offset;
        pane->FindWordBreak(&o, 1, 1, 1);
        EXPECT_EQ(o, c.expected) << "from " << c.offset;
    }
    SetSystemCharset(saved);
}

// A length-prefixed search pattern.
std::basic_string<unsigned char> Pattern(const std::string& text) {
    std::basic_string<unsigned char> p(1, static_cast<unsigned char>(text.size()));
    p.append(text.begin(), text.end());
    return p;
}

TEST_F(Offsets, FindOffsetSearchesFromItsStartWithoutRegardToCase) {
    MakePane(300);
    SetText("Alpha beta ALPHA gamma alpha");  // 28 bytes
    struct Case {
        const char* pattern;
        long start, found;
    };
    const Case cases[] = {
        {"alpha", 0, 0},  {"alpha", 1, 11},   {"alpha", 11, 11},  // a match at the start itself
        {"alpha", 12, 23}, {"ALPHA", 23, 23}, {"gamma alpha", 5, 17},
        {"alpha", 24, -1}, {"delta", 0, -1},  {"alpha", -1, -1},  // outside the text
        {"a", 28, -1},     {"a", 27, 27},     {"", 0, -1},
    };
    for (const Case& c : cases) {
        const auto p = Pattern(c.pattern);
        EXPECT_EQ(pane->FindOffset(p.data(), c.start), c.found) << c.pattern << " from " << c.start;
    }
}

TEST_F(Offsets, FindSelectsTheMatchFromTheStartOrFromTheSelection) {
    MakePane(300);
    SetText("one two one two");
    pane->SetSelection(5, 5);
    auto p = Pattern("ONE");
    long start = -1, end = -1;
    // Flag bit 0 clear: from the start, whatever the selection.
    EXPECT_EQ(pane->Find(p.data(), 0), 1);
    pane->GetSelection(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    // From the selection's active end: the next one.
    EXPECT_EQ(pane->Find(p.data(), 1), 1);
    pane->GetSelection(&start, &end);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 11);
    // Nothing further: the selection stays.
    EXPECT_EQ(pane->Find(p.data(), 1), 0);
    pane->GetSelection(&start, &end);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 11);
}

}  // namespace
}  // namespace edtest
