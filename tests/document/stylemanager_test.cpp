// The style manager: runs tiling the text through edits, style changes split and
// merged, interning and counts, the continuous-style query and attachment names.
#include <gtest/gtest.h>

#include <random>

#include "doc_fixture.h"

namespace {

// The other fields keep their defaults. Applied with a full mode set this replaces the whole
// style; with a single mode bit it supplies just the bold flag.
struct Bold : CTextStyle {
    Bold() { face = kFaceBold; }
};

// The second word of a mode set governs face and size. In the tests below 0x02 sets the size, 0x04
// adds to it, 0x10 toggles face bits, 0x20 switches them on and 0x40 switches them off.
tStyleModeSet TextWord(uint32_t text) { return tStyleModeSet{0, text, 0, 0}; }

// Offset 2 is both the end of the first run and the start of the second. The second argument
// decides: 0 takes the run that ends there, 1 the run that begins there.
TEST(StyleManagerRuns, RunFromOffsetPicksTheEarlierRunAtABoundaryUnlessAskedForTheFollowingOne) {
    CTestDoc doc;
    doc.Insert(0, "aaaa");
    doc.Apply(2, 4, Bold());
    ASSERT_EQ(doc.Lengths(), (std::vector<int32_t>{2, 2}));
    CStyleRun* first = doc.manager.FirstRun();
    int32_t start = -1;
    EXPECT_EQ(doc.manager.RunFromOffset(2, 0, &start), first);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(doc.manager.RunFromOffset(2, 1, &start), first->next);
    EXPECT_EQ(start, 2);
    // At the end of the text there is no following run to prefer.
    EXPECT_EQ(doc.manager.RunFromOffset(4, 1, &start), first->next);
    // One past the end of the text, and below zero, there is no run. The start pointer may be null
    // when it is not wanted.
    EXPECT_EQ(doc.manager.RunFromOffset(5, 0, nullptr), nullptr);
    EXPECT_EQ(doc.manager.RunFromOffset(-1, 0, nullptr), nullptr);
    EXPECT_EQ(first->next->GetOffset(), 2);
}

// An insertion at offset 4 goes to the run that ends there, so the plain run grows from 4 to 6 and
// the bold one keeps its 4.
TEST(StyleManagerRuns, TypingAtABoundaryExtendsTheEarlierRun) {
    CTestDoc doc;
    doc.Insert(0, "aaaabbbb");
    doc.Apply(4, 8, Bold());
    doc.Insert(4, "xy");
    EXPECT_EQ(doc.Lengths(), (std::vector<int32_t>{6, 4}));
    EXPECT_EQ(static_cast<CTextStyle*>(doc.manager.StyleFromOffset(5, 0))->face, 0);
    EXPECT_TRUE(CheckInvariants(doc));
}

TEST(StyleManagerRuns, DeletingAcrossThreeRunsRemovesTheMiddleAndMergesMatchingNeighbours) {
    CTestDoc doc;
    doc.Insert(0, "aaaabbbbcccc");
    doc.Apply(4, 8, Bold());
    ASSERT_EQ(doc.Lengths(), (std::vector<int32_t>{4, 4, 4}));
    // Delete takes an offset and a count, unlike Apply, which takes a start and an end: 8 bytes
    // from offset 2 reach to offset 10.
    doc.Delete(2, 8);  // "aa" + "cc": the plain runs meet and merge
    EXPECT_EQ(doc.Text(), "aacc");
    EXPECT_EQ(doc.Lengths(), (std::vector<int32_t>{4}));
    EXPECT_TRUE(CheckInvariants(doc));
    // The bold style lost its last run and left the table.
    EXPECT_EQ(doc.manager.Styles().count, 1);
}

TEST(StyleManagerRuns, DeletingAcrossRunsOfDifferentStylesShortensBoth) {
    CTestDoc doc;
    CTextStyle italic;
    italic.face = kFaceItalic;
    doc.Insert(0, "aaaabbbbcccc");
    doc.Apply(4, 8, Bold());
    doc.Apply(8, 12, italic);
    // Bytes 3 to 8 go: one "a", the four "b" and one "c". The plain and the italic run now touch
    // but differ, so they stay two runs of 3.
    doc.Delete(3, 6);
    EXPECT_EQ(doc.Lengths(), (std::vector<int32_t>{3, 3}));
    EXPECT_TRUE(CheckInvariants(doc));
}

// With the last run gone each table must be empty too: a style is counted by the runs using it and
// a font by the styles using it, so a count left over anywhere shows up here.
TEST(StyleManagerRuns, DeletingTheWholeTextRemovesEveryRunAndEveryStyle) {
    CTestDoc doc;
    doc.Insert(0, "aaaabbbb");
    doc.Apply(4, 8, Bold());
    doc.Delete(0, 8);
    EXPECT_EQ(doc.manager.FirstRun(), nullptr);
    EXPECT_EQ(doc.manager.RunCount(), 0);
    EXPECT_EQ(doc.manager.Styles().count, 0);
    EXPECT_EQ(doc.manager.Fonts().count, 0);
    EXPECT_EQ(doc.manager.Stats().runs, 0);
}

TEST(StyleManagerChange, BoldInTheMiddleSplitsIntoThreeRunsSharingTheOuterStyle) {
    CTestDoc doc;
    doc.Insert(0, "abcdefghij");
    // Keeping this pointer across the change is sound because the outer runs go on using the
    // style.
    CStyle* before = doc.manager.FirstRun()->style;
    // 0x20 adds bold and leaves the other properties as they are, so the middle style differs from
    // the outer one in its face alone.
    doc.Apply(3, 6, Bold(), TextWord(0x20));
    ASSERT_EQ(doc.Lengths(), (std::vector<int32_t>{3, 3, 4}));
    CStyleRun* r = doc.manager.FirstRun();
    EXPECT_EQ(r->style, before);
    EXPECT_EQ(r->next->next->style, before);
    // One reference for each of the two outer runs: splitting a run shares the style and does not
    // copy it.
    EXPECT_EQ(before->GetRefCount(), 2);
    EXPECT_NE(r->next->style, before);
    EXPECT_EQ(static_cast<CTextStyle*>(r->next->style)->face, kFaceBold);
    EXPECT_EQ(r->next->style->GetRefCount(), 1);
    EXPECT_TRUE(CheckInvariants(doc));
}

TEST(StyleManagerChange, ChangingARangeBackToItsNeighboursStyleMergesTheRuns) {
    CTestDoc doc;
    doc.Insert(0, "abcdefghij");
    doc.Apply(3, 6, Bold(), TextWord(0x20));
    doc.Apply(3, 6, Bold(), TextWord(0x40));  // clear bold again
    // Once bold is cleared, the middle style equals its neighbours' again, and 3 + 3 + 4 bytes
    // become one run of 10.
    EXPECT_EQ(doc.Lengths(), (std::vector<int32_t>{10}));
    EXPECT_TRUE(CheckInvariants(doc));
}

// The first run in the range decides for the whole range: if it has the given bit, the bit is
// cleared in every run, otherwise it is set in every run. Superscript and subscript exclude each
// other, so setting one must also remove the other, which is why the last two cases expect a
// single bit and not both.
TEST(StyleManagerChange, ToggleTakesItsDirectionFromTheFirstRun) {
    struct Case {
        uint16_t firstFace, secondFace, given, expected;
        const char* what;
    } cases[] = {
        {kFaceBold, 0, kFaceBold, 0, "bold then plain: both plain"},
        {0, kFaceBold, kFaceBold, kFaceBold, "plain then bold: both bold"},
        {kFaceSubscript, kFaceSubscript, kFaceSuperscript, kFaceSuperscript, "superscript on subscript"},
        {kFaceSuperscript, 0, kFaceSubscript, kFaceSubscript, "subscript on superscript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestDoc doc;
        doc.Insert(0, "aaaabbbb");
        CTextStyle first, second, given;
        first.face = c.firstFace;
        second.face = c.secondFace;
        given.face = c.given;
        doc.Apply(0, 4, first);
        doc.Apply(4, 8, second);
        // 0x10 is the toggle. The two Apply calls before it use the default mode set to give each
        // half its starting face.
        doc.Apply(0, 8, given, TextWord(0x10));
        // One offset in each half is enough, as both halves had a uniform style before the toggle.
        for (int32_t o : {0, 7})
            EXPECT_EQ(static_cast<CTextStyle*>(doc.manager.StyleFromOffset(o, 1))->face, c.expected) << o;
        EXPECT_TRUE(CheckInvariants(doc));
    }
}

TEST(StyleManagerChange, RangesOutsideTheTextChangeNothing) {
    CTestDoc doc;
    doc.Insert(0, "abcd");
    // The pairs are an end past the text, an end before the start and a negative start. Such a
    // range is ignored as a whole and not cut down to the part that fits.
    for (auto [a, b] : {std::pair{0, 5}, std::pair{3, 2}, std::pair{-1, 2}}) {
        doc.Apply(a, b, Bold());
        EXPECT_EQ(doc.Lengths(), (std::vector<int32_t>{4})) << a << "," << b;
        EXPECT_EQ(static_cast<CTextStyle*>(doc.manager.StyleFromOffset(0, 1))->face, 0);
    }
}

// The mode bit decides whether a given size is a value or a step: 300 with 0x02 is limited to 250,
// and -1 with 0x04 then gives 249.
TEST(StyleManagerChange, SizeStepsAndClampsAndAttributeOperations) {
    CTestDoc doc;
    doc.Insert(0, "abcd");
    CTextStyle g;
    g.size = 300;
    doc.Apply(0, 4, g, TextWord(0x02));
    auto* s = static_cast<CTextStyle*>(doc.manager.StyleFromOffset(0, 1));
    EXPECT_EQ(s->size, 250);
    g.size = -1;
    doc.Apply(0, 4, g, TextWord(0x04));
    // The style is looked up again after each change, because a change can give the run another
    // style object.
    EXPECT_EQ(static_cast<CTextStyle*>(doc.manager.StyleFromOffset(0, 1))->size, 249);

    CTextStyle a;
    a.attributes = kAttrQuoted | kAttrHidden;
    // In the first word of the mode set 0x040 switches attribute bits on and 0x080, used below,
    // switches them off.
    doc.Apply(0, 4, a, tStyleModeSet{0x040, 0, 0, 0});
    EXPECT_EQ(doc.manager.StyleFromOffset(0, 1)->attributes, kAttrQuoted | kAttrHidden);
    a.attributes = kAttrHidden;
    // Clearing on 0 to 2 alone splits the run. The check at offset 3 shows that the other half
    // kept its hidden bit.
    doc.Apply(0, 2, a, tStyleModeSet{0x080, 0, 0, 0});
    EXPECT_EQ(doc.manager.StyleFromOffset(0, 1)->attributes, kAttrQuoted);
    EXPECT_EQ(doc.manager.StyleFromOffset(3, 1)->attributes, kAttrQuoted | kAttrHidden);
    EXPECT_TRUE(CheckInvariants(doc));
}

// 0x2000 in the paragraph word moves the left indent to the next stop and 0x4000 to the previous
// one. No tab list is set here, and the stops fall every 36: 0, 36, 72, then back to 36. The given
// style is left at its defaults, as the step comes from the stops.
TEST(StyleManagerChange, IndentMovesToTheNextAndPreviousTabStop) {
    CTestDoc doc;
    doc.Insert(0, "abcd");
    CTextStyle g;
    doc.Apply(0, 4, g, tStyleModeSet{0, 0, 0x2000, 0});
    EXPECT_EQ(doc.manager.StyleFromOffset(0, 1)->leftIndent, 36);
    doc.Apply(0, 4, g, tStyleModeSet{0, 0, 0x2000, 0});
    EXPECT_EQ(doc.manager.StyleFromOffset(0, 1)->leftIndent, 72);
    doc.Apply(0, 4, g, tStyleModeSet{0, 0, 0x4000, 0});
    EXPECT_EQ(doc.manager.StyleFromOffset(0, 1)->leftIndent, 36);
}

TEST(StyleManagerChange, AnObjectGoesOnTheRunsOfItsStyleClassAndIsTakenFromTheCaller) {
    CTestDoc doc;
    doc.Insert(0, "ab[Link]cd");
    CMarkerStyle marker;
    CBodyObject* link = new CBodyLink;
    // The object goes in by address because ownership may pass: on success the caller's pointer is
    // cleared, and the run then holds the one reference.
    doc.manager.ChangeStyle(2, 8, &marker, &kCompleteStyleModeSet, &link, 0);
    EXPECT_EQ(link, nullptr);
    ASSERT_EQ(doc.Lengths(), (std::vector<int32_t>{2, 6, 2}));
    CStyleRun* r = doc.manager.FirstRun()->next;
    EXPECT_EQ(r->style->ClassID(), kClassMarkerStyle);
    ASSERT_NE(r->object, nullptr);
    EXPECT_EQ(r->object->ClassID(), kClassBodyLink);
    EXPECT_EQ(r->object->GetRefCount(), 1);
    EXPECT_TRUE(CheckInvariants(doc));

    // An object whose style class does not match stays with the caller.
    CBodyObject* picture = new CBodyPicture;
    // A picture does not belong to the marker style class, so the pointer is left alone and the
    // caller still has to delete the object.
    doc.manager.ChangeStyle(0, 2, &marker, &kCompleteStyleModeSet, &picture, 0);
    EXPECT_NE(picture, nullptr);
    delete picture;

    // Deleting the marker's text deletes the object; the pane's current object
    // falls back to the text.
    doc.selObject = r->object;
    doc.Delete(2, 6);
    EXPECT_EQ(doc.manager.Objects().count, 0);
    EXPECT_EQ(doc.selObject, &doc.text);
    EXPECT_TRUE(CheckInvariants(doc));
}

// The two bold runs are not neighbours and were changed by separate calls, yet must point to the
// same style. Two styles remain, plain and bold, and both use one font.
TEST(StyleManagerInterning, EqualStylesAndFontsAreShared) {
    CTestDoc doc;
    doc.Insert(0, "aaaabbbbcccc");
    doc.Apply(0, 4, Bold());
    doc.Apply(8, 12, Bold());
    EXPECT_EQ(doc.manager.StyleFromOffset(0, 1), doc.manager.StyleFromOffset(8, 1));
    EXPECT_EQ(doc.manager.StyleFromOffset(0, 1)->GetRefCount(), 2);
    EXPECT_EQ(doc.manager.Styles().count, 2);
    EXPECT_EQ(doc.manager.Fonts().count, 1);
    EXPECT_TRUE(CheckInvariants(doc));
}

// Appends an empty run of a style so that the style is interned and counted.
CStyleRun* AppendStyleRun(CTestDoc& doc, CStyle* style) {
    // The length of 0 leaves the text untouched: the run exists to put its style through the
    // manager's tables.
    auto* run = new CStyleRun;
    run->style = style;
    run->length = 0;
    EXPECT_EQ(doc.manager.AppendRun(run), 1);
    return run;
}

// The name is part of what makes two styles equal, so "a" and "b" remain two entries. The number
// spec, revision and font are built afresh for each style with the same contents, so the tables
// must find them equal by value and not by address.
TEST(StyleManagerInterning, StylesDifferingOnlyInNameStayApartButShareTheirProperties) {
    CTestDoc doc;
    CStyleRun* runs[2];
    for (int i = 0; i < 2; ++i) {
        auto* s = new CTextStyle;
        s->SetName(i ? "b" : "a", 1);
        CNumSpec* spec = new CNumSpec;
        spec->value1 = 7;
        // This setter and the ones below take the address of the pointer, and the test does not
        // delete the properties afterwards.
        s->SetNumSpec(&spec);
        CRevDef* rev = new CRevDef;
        rev->SetAuthor("ann", 3);
        s->SetRevision(&rev);
        CFontDef* font = new CFontDef;
        font->SetName("Arial", 5);
        s->SetFont(&font);
        runs[i] = AppendStyleRun(doc, s);
    }
    EXPECT_NE(runs[0]->style, runs[1]->style);
    EXPECT_EQ(doc.manager.Styles().count, 2);
    // The table's head is dereferenced next, so an empty table has to stop the test.
    ASSERT_EQ(doc.manager.NumSpecs().count, 1);
    EXPECT_EQ(doc.manager.NumSpecs().head->GetRefCount(), 2);
    EXPECT_EQ(doc.manager.Revisions().count, 1);
    EXPECT_EQ(doc.manager.Fonts().count, 1);
    EXPECT_EQ(doc.manager.Fonts().head->GetRefCount(), 2);
    doc.manager.DeleteRun(&runs[0]);
    // Each deleted run releases its style, and the style releases its properties: the shared count
    // falls from 2 to 1, and after the second run the tables are empty.
    EXPECT_EQ(doc.manager.NumSpecs().head->GetRefCount(), 1);
    doc.manager.DeleteRun(&runs[1]);
    EXPECT_EQ(doc.manager.Styles().count, 0);
    EXPECT_EQ(doc.manager.NumSpecs().count, 0);
    EXPECT_EQ(doc.manager.Revisions().count, 0);
    EXPECT_EQ(doc.manager.Fonts().count, 0);
}

TEST(StyleManagerInterning, AStyleThatIsNotInTheTableIsRefused) {
    CTestDoc doc;
    // This style lives on the stack and was not given to the manager, so it has no table entry.
    // The call must return 0 and leave the pointer as it was.
    CTextStyle outside;
    CStyle* p = &outside;
    Bold given;
    EXPECT_EQ(doc.manager.StyleArrayOperate(&p, &given, &kCompleteStyleModeSet, 1), 0);
    EXPECT_EQ(p, &outside);
}

TEST(StyleManagerQuery, ContinuousStyleReportsWhatAllRunsShare) {
    CTestDoc doc;
    doc.Insert(0, "aaaabbbb");
    Bold g;
    // The colour is set in the given style, but the mode set below names just the face bit, so it
    // is not applied. The colour must therefore still be reported as common to both runs.
    g.foreColour = 0xFF000000;
    doc.Apply(4, 8, g, tStyleModeSet{0, 0x20, 0, 0});
    CTextStyle result;
    tStyleModeSet set;
    doc.manager.GetContinuousTextStyle(&result, &set, 0, 8);
    EXPECT_EQ(set.text & 0x08, 0u) << "face differs";
    EXPECT_EQ(set.text & 0x02, 0x02u) << "size is common";
    EXPECT_EQ(set.text & 0x01, 0x01u) << "font is common";
    EXPECT_EQ(set.para & 0x10, 0x10u) << "colour is common";
    EXPECT_EQ(set.para & 0x06, 0x06u);
    // Plain and bold together give 0 & kFaceBold, which is 0.
    EXPECT_EQ(result.face, 0) << "faces are ANDed";

    // An empty range asks about the character before it.
    doc.manager.GetContinuousTextStyle(&result, &set, 6, 6);
    EXPECT_EQ(result.face, kFaceBold);
    EXPECT_EQ(set.text & 0x08, 0x08u);
}

// Each paragraph attribute in which the runs differ clears its own "common" bit
// of the query's paragraph word, and no other; over one run every bit is set.
TEST(StyleManagerQuery, EachParagraphAttributeHasItsOwnCommonBit) {
    struct Case {
        const char* what;
        // The same bit serves twice: in the mode set it selects the attribute to apply, and in the
        // query's result it says that the attribute is common.
        uint32_t bit;
        void (*change)(CTextStyle&);
    } cases[] = {
        {"alignment", 0x0001, [](CTextStyle& s) { s.alignment = 1; }},
        {"tab list", 0x0008, [](CTextStyle& s) { s.CopyTabList(std::vector<int16_t>{36, 72}.data(), 2); }},
        {"text colour", 0x0010, [](CTextStyle& s) { s.foreColour = 0xFF000000; }},
        {"background colour", 0x0020, [](CTextStyle& s) { s.backColour = 0x00FF0000; }},
        {"paragraph spacing", 0x0040, [](CTextStyle& s) { s.paraSpacing = 6; }},
        {"left indent", 0x0080, [](CTextStyle& s) { s.leftIndent = 36; }},
        {"right indent", 0x0100, [](CTextStyle& s) { s.rightIndent = 18; }},
        {"first-line indent", 0x0200, [](CTextStyle& s) { s.firstIndent = 12; }},
    };
    // Alignment, tab list, colours, spacing and indents, and 0x2 and 0x4, which
    // are always reported.
    const uint32_t all = 0x03FF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestDoc doc;
        doc.Insert(0, "aaaabbbb");
        CTextStyle given;
        c.change(given);
        doc.Apply(4, 8, given, tStyleModeSet{0, 0, c.bit, 0});
        // Two runs prove that the change took hold. Had it been ignored, the query would report
        // everything as common for the wrong reason.
        ASSERT_EQ(doc.Lengths(), (std::vector<int32_t>{4, 4}));
        CTextStyle result;
        tStyleModeSet set;
        doc.manager.GetContinuousTextStyle(&result, &set, 0, 8);
        // For the left indent this is 0x03FF without 0x0080, that is 0x037F.
        EXPECT_EQ(set.para, all & ~c.bit);
        doc.manager.GetContinuousTextStyle(&result, &set, 4, 8);
        EXPECT_EQ(set.para, all);
    }
}

// The number goes before the suffix. A stem ending in digits after letters counts on, img7 to img8
// and img9 to img10, while a stem of digits alone gets a 1 appended, 123 to 1231. Counting
// continues past names already taken, as with photo1, and a free name is returned unchanged. A
// leading dot does not start a suffix, so .profile gets its number at the end.
TEST(StyleManagerNames, AttachmentNamesAreMadeUnique) {
    struct Case {
        std::vector<const char*> taken;
        const char* name;
        const char* expected;
    } cases[] = {
        {{"123.gif"}, "123.gif", "1231.gif"},
        {{"photo.gif", "photo1.gif"}, "photo.gif", "photo2.gif"},
        {{"img7.gif"}, "img7.gif", "img8.gif"},
        {{"img9"}, "img9", "img10"},
        {{"other.gif"}, "photo.gif", "photo.gif"},
        {{".profile"}, ".profile", ".profile1"},
    };
    for (const Case& c : cases) {
        CTestDoc doc;
        for (const char* t : c.taken) doc.AddImage(t);
        char out[64];
        ASSERT_EQ(doc.manager.EnsureAttachmentNameIsUnique(c.name, out, sizeof out), 0) << c.name;
        EXPECT_STREQ(out, c.expected);
    }
    CTestDoc doc;
    doc.AddImage("abcdef.gif");
    char small[12];
    // "abcdef1.gif" with its terminator would take exactly 12 bytes, and still a buffer of 12 is
    // refused, so the function asks for more room than the result itself needs.
    EXPECT_EQ(doc.manager.EnsureAttachmentNameIsUnique("abcdef.gif", small, sizeof small), -1);
    EXPECT_EQ(doc.manager.EnsureAttachmentNameIsUnique("", small, sizeof small), -1);
}

TEST(StyleManagerNames, FileNamesAreConformedToOneComponentWithTheTypesSuffix) {
    CProgramResources resources;
    char out[64];
    // The old suffix is replaced by the one of the given type, not kept in front of it.
    ASSERT_EQ(ConformFileNameToDropDataType("holiday.jpeg", out, sizeof out, dtQVGif), 0);
    EXPECT_STREQ(out, "holiday.gif");
    // A name can arrive as a path, so neither a separator nor a leading ".." may survive. The test
    // leaves the exact result open.
    ASSERT_EQ(ConformFileNameToDropDataType("../../etc/passwd", out, sizeof out, dtQVGif), 0);
    EXPECT_EQ(std::string(out).find('/'), std::string::npos) << out;
    EXPECT_NE(std::string(out).substr(0, 2), "..") << out;
    // Too long: the end of the name is kept.
    ASSERT_EQ(ConformFileNameToDropDataType("abcdefghijklmnop", out, 12, dtNull), 0);
    // Eight characters are kept out of a buffer of 12, fewer than the 11 that would fit beside the
    // terminator.
    EXPECT_STREQ(out, "ijklmnop");
    // The same name and buffer fail as soon as a suffix has to be added, and the call reports -1
    // instead of shortening further.
    EXPECT_EQ(ConformFileNameToDropDataType("abcdefghijklmnop", out, 12, dtQVGif), -1);
    EXPECT_EQ(ConformFileNameToDropDataType("a", out, 3, dtQVGif), -1);
    EXPECT_EQ(ConformFileNameToDropDataType(nullptr, out, 30, dtQVGif), -1);

    CTestDoc doc;
    char name[64];
    // This method answers 1 for success and 0 for failure, the reverse of
    // ConformFileNameToDropDataType, where 0 is success.
    ASSERT_EQ(doc.manager.NewObjFileName(name, sizeof name, dtQVGif), 1);
    char second[64];
    ASSERT_EQ(doc.manager.NewObjFileName(second, sizeof second, dtQVGif), 1);
    EXPECT_STRNE(name, second) << "the counter makes each name new";
    // A buffer of 20 bytes is too small and is refused.
    EXPECT_EQ(doc.manager.NewObjFileName(name, 20, dtQVGif), 0);
}

// Random edits, checked against a shadow of what each byte's style must be.
TEST(StyleManagerProperty, RandomEditSequencesKeepEveryInvariant) {
    // One entry stands for each byte of text, so the model knows nothing of runs, splitting or
    // merging. For bytes in a marker style the face and size are held as 0, because such a style
    // is not compared on them.
    struct Shadow {
        int32_t cls;
        uint16_t face;
        int16_t size;
        uint32_t colour;
        bool operator==(const Shadow&) const = default;
    };
    // Fixed seeds make a failure repeatable. The output of mt19937 is set by the standard, and
    // pick uses a plain remainder instead of a distribution, whose results could vary between
    // libraries.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Gives 0 to n - 1. n must not be 0, as the remainder would then be undefined.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        CTestDoc doc;
        std::string text;
        std::vector<Shadow> shadow;
        const Shadow plain{kClassTextStyle, 0, 10, 0};
        CMarkerStyle marker;

        for (int step = 0; step < 3000; ++step) {
            int len = int(text.size());
            int op = pick(10);
            // Past 3000 bytes the step becomes a deletion, which keeps the document from growing
            // without limit.
            if (len > 3000) op = 3;
            // An empty document has to take this branch, because the others call pick(len) or read
            // the shadow of an existing byte.
            if (op <= 2 || len == 0) {  // type
                int o = pick(len + 1);
                std::string bytes(size_t(1 + pick(12)), char('a' + pick(26)));
                // Typed text takes the style of the byte before it, or of the first byte when
                // typed at offset 0. In an empty document it takes the default style.
                Shadow like = len == 0 ? plain : shadow[size_t(o > 0 ? o - 1 : 0)];
                doc.Insert(o, bytes);
                text.insert(size_t(o), bytes);
                shadow.insert(shadow.begin() + o, bytes.size(), like);
            } else if (op <= 4) {  // delete
                int o = pick(len);
                // min(len - o, 40) is at least 1, as o is below len, so the count lies between 1
                // and 40 and stays inside the text.
                int n = 1 + pick(std::min(len - o, 40));
                doc.Delete(o, n);
                text.erase(size_t(o), size_t(n));
                shadow.erase(shadow.begin() + o, shadow.begin() + o + n);
            } else if (op <= 8) {  // change a style
                // The end is always above the start and at most len, so these ranges are valid
                // ones; refused ranges have their own test.
                int a = pick(len), b = a + 1 + pick(std::min(len - a, 60));
                int kind = pick(4);
                // The toggle is tried when the first byte is in a text style, since that byte sets
                // the direction. For a marker byte the condition fails and, with kind 0, the last
                // branch runs instead.
                if (kind == 0 && shadow[size_t(a)].cls == kClassTextStyle) {
                    bool on = !(shadow[size_t(a)].face & kFaceBold);
                    doc.Apply(a, b, Bold(), TextWord(0x10));
                    for (int i = a; i < b; ++i)
                        if (shadow[size_t(i)].cls == kClassTextStyle)
                            shadow[size_t(i)].face = uint16_t(on ? shadow[size_t(i)].face | kFaceBold
                                                                 : shadow[size_t(i)].face & ~kFaceBold);
                } else if (kind == 1) {
                    CTextStyle g;
                    g.size = int16_t(8 + pick(4));
                    doc.Apply(a, b, g, TextWord(0x02));
                    for (int i = a; i < b; ++i)
                        if (shadow[size_t(i)].cls == kClassTextStyle) shadow[size_t(i)].size = g.size;
                } else if (kind == 2) {
                    CTextStyle g;
                    g.foreColour = uint32_t(pick(3)) << 24;
                    doc.Apply(a, b, g, tStyleModeSet{0, 0, 0x0010, 0});
                    // Colour belongs to every style class, so marker bytes change as well, unlike
                    // face and size above.
                    for (int i = a; i < b; ++i) shadow[size_t(i)].colour = g.foreColour;
                } else {
                    CTextStyle g;
                    g.face = uint16_t(pick(2) ? kFaceItalic : 0);
                    g.size = int16_t(10 + pick(2));
                    doc.Apply(a, b, g);
                    // The default mode set replaces the style completely, so marker bytes become
                    // text and an earlier colour returns to 0.
                    for (int i = a; i < b; ++i) shadow[size_t(i)] = Shadow{kClassTextStyle, g.face, g.size, 0};
                }
            } else {  // insert an object
                int o = pick(len + 1);
                std::string bytes = "[Link]";
                // The shadow first follows the typing rule, just as the manager does on Insert.
                // The style change below then overwrites the six bytes.
                Shadow like = shadow[size_t(o > 0 ? o - 1 : 0)];
                doc.Insert(o, bytes);
                text.insert(size_t(o), bytes);
                shadow.insert(shadow.begin() + o, bytes.size(), like);
                CBodyObject* link = new CBodyLink;
                doc.manager.ChangeStyle(o, o + 6, &marker, &kCompleteStyleModeSet, &link, 0);
                ASSERT_EQ(link, nullptr);
                // The complete mode set also replaces the colour, so nothing of the surrounding
                // style remains.
                for (int i = o; i < o + 6; ++i) shadow[size_t(i)] = Shadow{kClassMarkerStyle, 0, 0, 0};
            }

            // Checking after every step names the edit that broke something, before later edits
            // can cover it up.
            ASSERT_TRUE(CheckInvariants(doc)) << "after step " << step << " (op " << op << ")";
            ASSERT_EQ(doc.Text(), text) << "after step " << step;
            int32_t at = 0;
            // at is the sum of the lengths passed so far, so each run is compared with exactly the
            // shadow bytes it covers.
            for (CStyleRun* r = doc.manager.FirstRun(); r; at += r->length, r = r->next) {
                Shadow got{r->style->ClassID(), 0, 0, r->style->foreColour};
                if (got.cls == kClassTextStyle) {
                    got.face = static_cast<CTextStyle*>(r->style)->face;
                    got.size = static_cast<CTextStyle*>(r->style)->size;
                }
                for (int32_t i = at; i < at + r->length; ++i)
                    ASSERT_EQ(got, shadow[size_t(i)]) << "byte " << i << " after step " << step << " (op " << op << ")";
            }
        }
    }
}

}  // namespace

namespace {

// Records the pieces a walk hands over; can stop after the first.
class RecordingCallback : public CRunCallback {
public:
    RecordingCallback(CDocOwner* pane, bool stopEarly) : CRunCallback(pane), stopEarly(stopEarly) {}
    void Call(int32_t offset, const char* bytes, int32_t length, int32_t remainder, CStyleRun*) override {
        // The bytes are copied at once, so the comparison after the walk does not depend on the
        // pointer that was passed in.
        pieces.push_back({offset, std::string(bytes, size_t(length)), remainder});
        if (stopEarly) Finish();
    }
    struct Piece {
        int32_t offset;
        std::string bytes;
        int32_t remainder;
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> pieces;
    bool stopEarly;
};

TEST(RunCallbacks, AWalkHandsOverEachRunsPieceAndStopsWhenFinished) {
    CTestDoc doc;
    doc.Insert(0, "aaaabbbbcccc");
    doc.Apply(4, 8, Bold());
    RecordingCallback all(&doc, false);
    doc.manager.ForEachRun(2, 10, all);
    // The walk from 2 to 10 clips the first run to "aa" and the last to "cc". The remainder counts
    // to the end of the run: 4 - 2 = 2 for the first and 12 - 8 = 4 for the last, although its
    // piece has 2 bytes.
    EXPECT_EQ(all.pieces, (std::vector<RecordingCallback::Piece>{{2, "aa", 2}, {4, "bbbb", 4}, {8, "cc", 4}}));
    RecordingCallback first(&doc, true);
    doc.manager.ForEachRun(2, 10, first);
    EXPECT_EQ(first.pieces.size(), 1u);
    EXPECT_EQ(first.IsDone(), 1);
}

}  // namespace
