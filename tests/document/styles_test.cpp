// Styles and their small shared properties: tab stops, clamping setters, copying
// between classes, comparison, the compact text style, fonts, number specs and
// revisions, and the reference-counted base.
#include <gtest/gtest.h>

#include <string>

#include "document/styles.h"

namespace {

// A run's offset and every count here stop at zero: an adjustment that would go below it is stored
// as 0, not as a negative number.
TEST(EditProp, CountsNeverFallBelowZeroAndRunsMeasureTheirOffsets) {
    CFontDef f;
    f.ModifyRefCount(2);
    EXPECT_EQ(f.ModifyRefCount(-5), 0);
    EXPECT_EQ(f.GetRefCount(), 0);

    CStyleRun model;
    CStyleRun fromNull(nullptr);
    // A run built from a null source has length -1, a value the length setters cannot produce
    // because they clamp to 0.
    EXPECT_EQ(fromNull.length, -1);
    fromNull.SetLength(-3);
    EXPECT_EQ(fromNull.length, 0);
    fromNull.SetLength(4);
    // 4 - 9 would be -5, which is stored as 0.
    fromNull.ModifyLength(-9);
    EXPECT_EQ(fromNull.length, 0);

    CStyleRun a, b, c;
    a.length = 5;
    b.length = 7;
    a.next = &b;
    b.prev = &a;
    b.next = &c;
    c.prev = &b;
    EXPECT_EQ(a.GetOffset(), 0);
    // The offset is the total length of the runs before this one, 5 + 7 = 12; c's own length plays
    // no part.
    EXPECT_EQ(c.GetOffset(), 12);
    EXPECT_EQ(c.ClassID(), kClassEditProp);
}

TEST(TabStops, DefaultIntervalAndExplicitStops) {
    CTextStyle s;
    struct Case {
        int next_or_prev;  // 1 next, 0 prev
        // Both searches are strict: from 36 the next stop is 72 and the previous is 0, while 35
        // and 37 both lead to 36. Going back from 0 or a negative position answers the position
        // itself.
        int32_t position, expected;
    } defaults[] = {{1, 0, 36}, {1, 35, 36}, {1, 36, 72}, {0, 0, 0}, {0, 36, 0}, {0, 37, 36}, {0, -1, -1}};
    for (const Case& c : defaults)
        EXPECT_EQ(c.next_or_prev ? s.NextTabStop(c.position, 0) : s.PrevTabStop(c.position, 0), c.expected)
            << (c.next_or_prev ? "next " : "prev ") << c.position;

    // The first explicit stop gets index 1 because slot 0 holds the default interval, 36.
    ASSERT_EQ(s.AddTabStop(100), 1);
    EXPECT_EQ(s.NextTabStop(10, 0), 100) << "an explicit stop wins going forward";
    EXPECT_EQ(s.NextTabStop(100, 0), 108) << "past the last stop the interval takes over";
    // The multiples of 36 run 72, 108, 144, so below 110 the multiple 108 beats the stop at 100.
    // Below 101 the nearest multiple is only 72, and the stop wins.
    EXPECT_EQ(s.PrevTabStop(110, 0), 108) << "going back the larger of stop and multiple wins";
    EXPECT_EQ(s.PrevTabStop(101, 0), 100);
    // With origin 20, position 30 lies 10 into the line; the next stop from there is 100, and
    // adding the origin back gives 120.
    EXPECT_EQ(s.NextTabStop(30, 20), 120) << "measured from the origin";
}

TEST(TabStops, AddingMovingAndDeleting) {
    CTextStyle s;
    // Adding refuses positions outside the limits with -1, whereas MoveTabStop below clamps to 5
    // and 2000.
    EXPECT_EQ(s.AddTabStop(4), -1);
    EXPECT_EQ(s.AddTabStop(2001), -1);
    EXPECT_EQ(s.AddTabStop(200), 1);
    EXPECT_EQ(s.AddTabStop(100), 1) << "kept in ascending order";
    EXPECT_EQ(s.AddTabStop(200), 2) << "an existing stop answers its index";
    // The count includes the interval slot: 36, 100 and 200.
    EXPECT_EQ(s.tabCount, 3);
    for (int p = 300; p <= 900; p += 100) s.AddTabStop(p);
    ASSERT_EQ(s.tabCount, 10);
    EXPECT_EQ(s.GetTabCapacity(), 20) << "the ninth explicit stop grows the array";
    EXPECT_EQ(std::vector<int16_t>(s.tabs.begin(), s.tabs.begin() + 4), (std::vector<int16_t>{36, 100, 200, 300}));

    // The stop at 100 becomes 2000 and sorts to the end, so the later stops slide down and index 1
    // now means 200. Indices held across a move can go stale.
    EXPECT_EQ(s.MoveTabStop(1, 5000), 1);
    EXPECT_EQ(s.tabs[s.tabCount - 1], 2000) << "moved stops are clamped and re-sorted";
    EXPECT_EQ(s.tabs[1], 200);
    EXPECT_EQ(s.MoveTabStop(0, 1), 1);
    EXPECT_EQ(s.tabs[0], 5) << "the interval is overwritten in place, clamped";
    EXPECT_EQ(s.MoveTabStop(40, 100), 0);
    // The interval in slot 0 cannot be deleted, and tabCount itself is one past the last valid
    // index.
    EXPECT_EQ(s.DeleteTabStop(0), 0);
    EXPECT_EQ(s.DeleteTabStop(s.tabCount), 0);
    EXPECT_EQ(s.DeleteTabStop(1), 1);
    EXPECT_EQ(s.tabs[1], 300);

    CTextStyle noList;
    noList.tabs.clear();
    EXPECT_EQ(noList.NextTabStop(10, 0), -1);
    EXPECT_EQ(noList.PrevTabStop(10, 0), -1);
}

TEST(StyleSetters, ClampsAreExact) {
    CTextStyle s;
    s.SetLeftIndent(20);
    s.SetFirstIndent(-50);
    // The first-line indent may reach back only as far as the left indent, so -50 becomes -20.
    EXPECT_EQ(s.firstIndent, -20);
    s.SetLeftIndent(700);
    EXPECT_EQ(s.leftIndent, 500);
    EXPECT_EQ(s.firstIndent, -20) << "still within -(left indent)";
    s.SetFirstIndent(-600);
    EXPECT_EQ(s.firstIndent, -500);
    s.SetLeftIndent(10);
    EXPECT_EQ(s.firstIndent, -10) << "a smaller left indent re-clamps the first-line indent";
    s.SetFirstIndent(900);
    // The positive limit is a fixed 500 and does not depend on the left indent, which is 10 here.
    EXPECT_EQ(s.firstIndent, 500);
    s.SetLeftMargin(-1);
    s.SetRightMargin(501);
    s.SetRightIndent(-7);
    EXPECT_EQ(s.leftMargin, 0);
    EXPECT_EQ(s.rightMargin, 500);
    EXPECT_EQ(s.rightIndent, 0);
    s.SetLineSpacingPercent(50);
    EXPECT_EQ(s.lineSpacing, 100);
    s.SetLineSpacingPercent(900);
    EXPECT_EQ(s.lineSpacing, 500);

    CRuleStyle r;
    // Unlike the indents, a bad width is not pulled to the nearest limit: 0 and 1001 both become
    // 990, while 1000 is kept.
    for (int16_t w : {0, 1001}) {
        r.SetRuleWidth(w);
        EXPECT_EQ(r.GetRuleWidth(), 990);
    }
    r.SetRuleWidth(1000);
    EXPECT_EQ(r.GetRuleWidth(), 1000);

    EXPECT_EQ(s.SetName(nullptr, 3), 0);
    EXPECT_EQ(s.SetName("x", -1), 0);
    EXPECT_EQ(s.SetName("Body", 4), 1);
    // There is no room for a terminator: all three bytes hold name characters, so the string is
    // built with an explicit length.
    char buffer[3];
    s.CopyName(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, 3), "Bod");
}

TEST(StyleSetters, FaceSizeAndAttributeChangesInvalidateMetrics) {
    CTextStyle s;
    // The unary plus turns each lambda into a plain function pointer; without it the lambdas would
    // have different types and the list could not be deduced.
    auto changes = {+[](CTextStyle& t) { t.SetFace(kFaceBold, kFaceBold); },
                    +[](CTextStyle& t) { t.SetSize(12); },
                    +[](CTextStyle& t) { t.SetAttrs(kAttrQuoted); },
                    +[](CTextStyle& t) { t.SetLineSpacingPercent(150); },
                    +[](CTextStyle& t) {
                        CFontDef* f = new CFontDef;
                        t.SetFont(&f);
                    }};
    for (auto change : changes) {
        // The flag is set again before each change because all the changes share one style;
        // otherwise the first would leave it at 0 and the rest would prove nothing.
        s.metricsValid = 1;
        change(s);
        EXPECT_EQ(s.metricsValid, 0u);
    }
    // Underline is in the value but not in the mask, so it is ignored; bold survives from the
    // first change above.
    s.SetFace(kFaceItalic | kFaceUnderline, kFaceItalic);
    EXPECT_EQ(s.face, kFaceBold | kFaceItalic) << "only the masked bits change";
}

TEST(StyleCopy, CopiesBetweenClassesKeepWhatTheTargetClassOwns) {
    CPictureStyle pic;
    pic.leftIndent = 40;
    pic.alignment = 1;
    pic.foreColour = 0x11223300;
    pic.pictAlign = 2;
    CTextStyle text;
    text.face = kFaceBold;
    text.size = 14;
    text.CopyFromStyle(&pic);
    EXPECT_EQ(text.leftIndent, 40);
    EXPECT_EQ(text.alignment, 1);
    EXPECT_EQ(text.foreColour, 0x11223300u);
    EXPECT_EQ(text.face, kFaceBold);
    EXPECT_EQ(text.size, 14);
    EXPECT_EQ(text.font, nullptr);

    CTableStyle table;
    // The text style has no say over this table field, so it must survive the copy while the
    // indent is taken over.
    table.longs[0] = 9;
    table.CopyFromStyle(&text);
    EXPECT_EQ(table.longs[0], 9u);
    EXPECT_EQ(table.leftIndent, 40);

    // A copy of a text style always has a font of its own, even when the source has none.
    CTextStyle copy(&text);
    ASSERT_NE(copy.font, nullptr);
    EXPECT_NE(copy.font, text.font);
    EXPECT_EQ(copy.font->fontIndex, -1);
    EXPECT_FALSE(copy.font->name.has_value());

    // The declarators are initialised left to right, so empty is complete when copied reads it.
    // The copy's flags differ from the original's by the cleared 0x10 bit.
    CRuleStyle empty, copied(&empty);
    EXPECT_EQ(empty.classFlags, 0x11F0u);
    EXPECT_EQ(copied.classFlags, 0x11E0u);
    EXPECT_EQ(CPictureStyle().classFlags, 0x1AD2u);
    EXPECT_EQ(CTextStyle().classFlags, 0x0039u);
}

TEST(StyleCompare, EveryComparedFieldMakesADifference) {
    using Change = void (*)(CTextStyle&);
    Change changes[] = {
        [](CTextStyle& s) { s.attributes = kAttrQuoted; },
        [](CTextStyle& s) { s.leftMargin = 11; },
        [](CTextStyle& s) { s.alignment = -1; },
        [](CTextStyle& s) { s.AddTabStop(50); },
        [](CTextStyle& s) { s.foreColour = 1; },
        [](CTextStyle& s) { s.backColour = 0; },
        [](CTextStyle& s) { s.visible = 0; },
        [](CTextStyle& s) { s.SetName("n", 1); },
        [](CTextStyle& s) { s.face = kFaceItalic; },
        [](CTextStyle& s) { s.size = 11; },
        [](CTextStyle& s) {
            CNumSpec* n = new CNumSpec;
            s.SetNumSpec(&n);
        },
        [](CTextStyle& s) {
            CFontDef* f = new CFontDef;
            f->SetName("Courier", 7);
            s.SetFont(&f);
        },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A fresh pair each round keeps the changes from adding up, so each difference comes from
        // one change alone.
        CTextStyle a, b;
        EXPECT_EQ(a.Compare(&b), 0);
        changes[i](b);
        EXPECT_EQ(a.Compare(&b), 1) << "change " << i;
        // Compare answers only same or different, not an order, so swapping the sides must still
        // give 1.
        EXPECT_EQ(b.Compare(&a), 1) << "change " << i;
    }
    CTextStyle t;
    CMarkerStyle m;
    EXPECT_EQ(m.Compare(&t), 1) << "classes differ";
    EXPECT_EQ(t.Compare(nullptr), 1);
}

TEST(StyleTextStyle, ConvertsToAndFromTheCompactTextStyle) {
    TQTextStyle in;
    in.fontID = -1;
    // The bits 1, 4 and 8 stay in the face, while 0x20 and 0x40 become the quoted and extended
    // attributes.
    in.face = 1 | 4 | 8 | 0x20 | 0x40;
    in.size = 0;
    in.colour = TQRGBColour{1, 2, 3, 0};
    CTextStyle s(in);
    EXPECT_EQ(s.face, kFaceBold | kFaceUnderline | kFaceLiteralHTML);
    EXPECT_EQ(s.attributes, kAttrQuoted | kAttrExtended);
    EXPECT_EQ(s.size, 10);
    // The colour packs red into the top byte, then green and blue, with the low byte 0.
    EXPECT_EQ(s.foreColour, 0x01020300u);

    // SetAttrs replaces the whole set, so extended is dropped and 0x40 is missing from the result.
    s.SetAttrs(kAttrQuoted | kAttrLiteralHTML);
    TQTextStyle out;
    // A value the style does not hold shows that the font ID is really written, not left alone.
    out.fontID = 77;
    s.GetTQTextStyle(&out);
    EXPECT_EQ(out.face, 1 | 4 | 8 | 0x20) << "literal HTML is reported from the attribute, not the face bit";
    EXPECT_EQ(out.fontID, -1) << "the style's font index";
    EXPECT_EQ(TQColourToLong(out.colour), 0x01020300u);

    CMarkerStyle m;
    m.attributes = kAttrExtended;
    m.GetTQTextStyle(&out);
    EXPECT_EQ(out.face, 0x40);
    EXPECT_EQ(out.size, 10);
}

TEST(StyleColours, QuotedTextSelectedOnAnotherBackgroundIsDarkened) {
    CTextStyle plain, quoted;
    quoted.attributes = kAttrQuoted;
    TQRGBColour other{10, 20, 30, 0};
    TQRGBColour a = plain.CalcSelectBackColour(other);
    TQRGBColour b = quoted.CalcSelectBackColour(other);
    // Each channel loses a quarter by integer division; a channel of 10 would become 10 - 2 = 8.
    EXPECT_EQ(b.red, a.red - a.red / 4);
    EXPECT_EQ(b.green, a.green - a.green / 4);
    EXPECT_EQ(b.blue, a.blue - a.blue / 4);
    TQRGBColour same = quoted.CalcSelectBackColour(quoted.GetBackColour());
    EXPECT_EQ(same.red, a.red) << "on its own background the highlight is unchanged";
}

TEST(FontsSpecsRevisions, NamesComparisonAndCopies) {
    CFontDef f;
    std::string forty(40, 'x');
    // A name over 32 characters is cut, yet the call still reports success.
    EXPECT_EQ(f.SetName(forty.data(), 40), 1);
    EXPECT_EQ(f.GetNameLen(), 32);
    // A zero length answers 0 but also removes the earlier name.
    EXPECT_EQ(f.SetName("x", 0), 0);
    EXPECT_FALSE(f.name.has_value());
    f.SetAttrsFromName();
    EXPECT_EQ(f.fontIndex, -1) << "a font without a name changes nothing";
    EXPECT_EQ(f.charset, 0);

    CFontDef a, b;
    a.SetName("Arial", 5);
    b.SetName("Arial", 5);
    EXPECT_EQ(a.Compare(&b), 0);
    // Equal names are not enough; the font index is compared too.
    b.fontIndex = 3;
    EXPECT_EQ(a.Compare(&b), 1);
    CFontDef c(&b);
    EXPECT_EQ(c.Compare(&b), 0);

    CNumSpec n1, n2;
    EXPECT_EQ(n1.Compare(&n2), 0);
    n2.shorts[3] = 'a' << 8 | 'b';
    EXPECT_EQ(n1.Compare(&n2), 1);
    CNumSpec n3(&n2);
    EXPECT_EQ(n3.Compare(&n2), 0);
    EXPECT_EQ(n1.shorts[2], 18);
    EXPECT_EQ(n1.shorts[4], 10);

    CRevDef r1, r2;
    r1.SetComment("", 0);
    EXPECT_EQ(r1.Compare(&r2), 0) << "an empty comment is no comment";
    r1.SetAuthor("ann", 3);
    EXPECT_EQ(r1.Compare(&r2), 1);
    r2.CopyFromRevision(&r1);
    EXPECT_EQ(r1.Compare(&r2), 0);
    r2.date = 5;
    EXPECT_EQ(r1.Compare(&r2), 1);
    EXPECT_EQ(r1.Compare(nullptr), 1);
}

// A map that knows a single font, Courier with ID 7, in both directions.
class FakeFontMap : public CDocFontMap {
public:
    int16_t GetFontIDByFace(const char* face, int length) override {
        return std::string(face, size_t(length)) == "Courier" ? 7 : -1;
    }
    uint8_t GetCharSetByID(int16_t) override { return 0; }
    bool GetFontFace(int16_t id, std::string* face) override {
        if (id != 7) return false;
        *face = "Courier";
        return true;
    }
};

TEST(FontsSpecsRevisions, FontsFindTheirIdsAndNamesInTheFontMap) {
    FakeFontMap map;
    // The map is a global that other tests may use, so the old pointer must be put back before the
    // local map goes out of scope.
    CDocFontMap* saved = gpDocFontMap;
    gpDocFontMap = &map;
    // The name is looked up during construction, so the map has to be installed first.
    CFontDef byIndex(int16_t(7));
    EXPECT_EQ(byIndex.name.value_or(""), "Courier");
    CFontDef unknown(int16_t(9));
    EXPECT_FALSE(unknown.name.has_value()) << "an id the map does not know leaves the font unchanged";
    CFontDef byName;
    byName.SetName("Courier", 7);
    byName.SetAttrsFromName();
    EXPECT_EQ(byName.fontIndex, 7);
    // The failed lookup must overwrite the 7 found for Courier; a name the map does not know gives
    // -1, not the previous index.
    byName.SetName("Nothing", 7);
    byName.SetIndexFromName();
    EXPECT_EQ(byName.fontIndex, -1);
    gpDocFontMap = saved;
}

}  // namespace
