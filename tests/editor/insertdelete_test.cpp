// Typing, clearing and the smart spaces of cut and paste, against a host that
// records what it hears.
#include <gtest/gtest.h>

#include "document/docimage.h"
#include "tests/editor/edit_fixture.h"

namespace edtest {
namespace {

using InsertDeleteTest = EditTest;

// The undo record grows with each key, here from offset 5 to a length of 3, while the host hears
// nothing. Flush closes the run and reports it as one insertion.
TEST_F(InsertDeleteTest, ThreeKeysAreOneTypingActionReportedOnceWhenFlushed) {
    MakeEditPane("hello world");
    pane->SetSelect(5, 5, 0, 0, 0);
    Type("abc");
    EXPECT_EQ(Text(), "helloabc world");
    EXPECT_EQ(Chain(), "6* ");
    EXPECT_TRUE(host.events.empty());  // still growing
    auto* record = static_cast<tStyleTextUndo*>(pane->GetUndoer().GetCurrentAction()->GetData());
    EXPECT_EQ(record->offset, 5);
    EXPECT_EQ(record->length, 3);
    pane->Flush();
    EXPECT_EQ(host.events, (std::vector<std::string>{"insert 5 3 abc"}));
    // The run has already been reported, so a second flush adds nothing.
    pane->Flush();
    EXPECT_EQ(host.events.size(), 1u);
}

// The host must hear edits in the order they were made, since each offset refers to the text left
// by the edits before it. Typing "X" at 0 reports "ab" first, and the cut reports "X" before
// itself.
TEST_F(InsertDeleteTest, TypingElsewhereOrAnotherEditReportsTheRunningTyping) {
    MakeEditPane("hello world");
    pane->SetSelect(5, 5, 0, 0, 0);
    Type("ab");
    pane->SetSelect(0, 0, 0, 0, 0);
    Type("X");
    EXPECT_EQ(host.events, (std::vector<std::string>{"insert 5 2 ab"}));
    EXPECT_EQ(Chain(), "6 6* ");
    // The text is now "Xhelloab world", so the cut removes "he". Unlike typing, it is reported
    // without waiting for a flush.
    pane->SetSelect(1, 3, 0, 0, 0);
    pane->Cut();
    EXPECT_EQ(host.events, (std::vector<std::string>{"insert 5 2 ab", "insert 0 1 X", "delete 1 2"}));
}

// The record grows in two directions. Backspaces from 6 remove f, e and d, so its offset falls to
// 3 and each byte joins at the front, giving "def". Forward deletes at 0 keep the offset and add
// at the end, giving "abc".
TEST_F(InsertDeleteTest, BackspacesAndDeletesGrowOneClearAction) {
    struct Case {
        const char* name;
        bool forward;
        int32_t caret;
        int32_t offset;
        const char* removed;
        const char* left;
    };
    for (const Case& c : {Case{"backspace", false, 6, 3, "def", "abcghij"},
                          Case{"delete", true, 0, 0, "abc", "defghij"}}) {
        SCOPED_TRACE(c.name);
        // The host outlives the pane of each case, so events of the case before must go.
        host.events.clear();
        MakeEditPane("abcdefghij");
        pane->SetSelect(c.caret, c.caret, 0, 0, 0);
        for (int i = 0; i < 3; ++i) c.forward ? ForwardDelete() : Backspace();
        EXPECT_EQ(Text(), c.left);
        EXPECT_EQ(Chain(), "3* ");
        auto* record = static_cast<tStyleTextUndo*>(pane->GetUndoer().GetCurrentAction()->GetData());
        EXPECT_EQ(record->offset, c.offset);
        EXPECT_EQ(record->length, 3);
        TQHandle h = 0;
        // The parcel holds the removed text in reading order, whichever way it was deleted. The
        // handle it gives is disposed of below.
        ASSERT_TRUE(record->parcel->GetText(&h));
        EXPECT_EQ(HandleBytes(h), c.removed);
        TQDispose(&h);
        EXPECT_TRUE(host.events.empty());
        pane->Flush();
        EXPECT_EQ(host.events, (std::vector<std::string>{"delete " + std::to_string(c.offset) + " 3"}));
        pane->Undo();
        EXPECT_EQ(Text(), "abcdefghij");
        win->Dispose();
        win = nullptr;
    }
}

// Typing over "two" leaves two entries, the clearing (3) and the typing (6), joined so that one
// undo or one redo takes both.
TEST_F(InsertDeleteTest, TypingIntoASelectionClearsItAndOneUndoPutsItBack) {
    MakeEditPane("one two three");
    // Taken before the edit, so the undo is held to the stream as well as to the plain text.
    const std::string before = Stream();
    pane->SetSelect(4, 7, 0, 0, 0);
    Type("xy");
    EXPECT_EQ(Text(), "one xy three");
    EXPECT_EQ(Chain(), "3- 6* ");
    pane->Undo();
    EXPECT_EQ(Text(), "one two three");
    EXPECT_EQ(Stream(), before);
    pane->Redo();
    EXPECT_EQ(Text(), "one xy three");
}

// The two attributes behave differently at a run's end: typing at the end of a link stays in the
// link, while typing at the end of quoted text drops the quoting.
TEST_F(InsertDeleteTest, TypingAfterALinkContinuesItAndAfterQuotedTextIsPlain) {
    MakeEditPane();
    auto* quoted = Plain();
    quoted->attributes = kAttrQuoted;
    auto* link = new CBodyLink;
    link->SetTargetURL("http://a.example/", 17);
    auto* marker = new CMarkerStyle(&pane->GetDefaultStyle());
    Build({{"see ", nullptr}, {"LINK", marker, link}, {" and ", nullptr}, {"quoted", quoted}, {"\r", nullptr}});
    pane->SetSelect(8, 8, 0, 0, 0);
    Type("x");
    // With 1 as the second argument the style is that of the character starting at the offset,
    // here the typed "x" and not the "K" before it.
    CStyle* typed = pane->GetStyleManager().StyleFromOffset(8, 1);
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->attributes & kAttrHyperlinkText);
    EXPECT_TRUE(pane->EnclosingLink(9, nullptr, nullptr));

    // The "x" has moved everything after it by one: "quoted" ran from 13 to 19 and now runs from
    // 14 to 20.
    pane->SetSelect(20, 20, 0, 0, 0);  // after "quoted"
    ASSERT_EQ(Text().substr(14, 6), "quoted");
    Type("y");
    CStyle* plain = pane->GetStyleManager().StyleFromOffset(20, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->attributes & kAttrQuoted);
    EXPECT_EQ(Text(), "see LINKx and quotedy\r");
}

// Clearing the link object also repairs the run after it, and the undo has to restore both. Offset
// 3 lies in "tail" each time: on its "a" after the clearing, on its "t" once "L" is back.
TEST_F(InsertDeleteTest, ALinkStyledRunLeftWithoutItsLinkLosesTheAttribute) {
    MakeEditPane();
    auto* link = new CBodyLink;
    auto* marker = new CMarkerStyle(&pane->GetDefaultStyle());
    auto* linkText = Plain();
    linkText->attributes = kAttrHyperlinkText;
    Build({{"a ", nullptr}, {"L", marker, link}, {"tail", linkText}, {" end", nullptr}});
    pane->SetSelect(2, 3, 0, 0, 0);
    pane->Clear();
    EXPECT_EQ(Text(), "a tail end");
    CStyle* s = pane->GetStyleManager().StyleFromOffset(3, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->attributes & kAttrHyperlinkText);
    pane->Undo();
    EXPECT_EQ(Text(), "a Ltail end");
    EXPECT_TRUE(pane->GetStyleManager().StyleFromOffset(3, 1)->attributes & kAttrHyperlinkText);
}

// The repair walks every run of the range, on past the runs it changed: each
// link-styled run without its link loses the attribute, the one after a link
// keeps it.
TEST_F(InsertDeleteTest, EveryOrphanedLinkRunOfARangeLosesTheAttributeAndALinkedOneKeepsIt) {
    MakeEditPane();
    auto* link = new CBodyLink;
    auto* marker = new CMarkerStyle(&pane->GetDefaultStyle());
    auto* linkText = Plain();
    linkText->attributes = kAttrHyperlinkText;
    auto* orphan = Plain();
    orphan->attributes = kAttrHyperlinkText;
    // A different face keeps "yy" and "zz" two separate runs although they touch, so the repair
    // has to go on from one changed run to the next.
    orphan->face = 1;
    // "in" and "zz" are given the same style, yet only "in" follows a link. What comes before a
    // run decides, not the style it carries.
    Build({{"a ", nullptr}, {"xx", orphan}, {" b ", nullptr}, {"L", marker, link}, {"in", linkText},
           {" c ", nullptr}, {"yy", orphan}, {"zz", linkText}, {" end", nullptr}});
    ASSERT_EQ(Text(), "a xx b Lin c yyzz end");
    // Three runs are repaired and the result is 1, so it is not a count of runs.
    EXPECT_EQ(pane->RepairOrphanedLinks(0, int32_t(Text().size())), 1);
    EXPECT_EQ(Text(), "a xx b Lin c yyzz end");
    struct Case {
        int32_t offset;
        bool link;
    };
    // In the text, "xx" is at 2, the link "L" at 7, "in" at 8, "yy" at 13 and "zz" at 15.
    const Case cases[] = {{2, false}, {3, false}, {8, true}, {9, true}, {13, false}, {14, false}, {15, false}, {16, false}};
    for (const Case& c : cases) {
        CStyle* s = pane->GetStyleManager().StyleFromOffset(c.offset, 1);
        ASSERT_NE(s, nullptr) << c.offset;
        EXPECT_EQ((s->attributes & kAttrHyperlinkText) != 0, c.link) << "at " << c.offset;
    }
}

// Each case cuts the four bytes from 4 to 8. In the first, a space stands before the word and a
// full stop after it, so the cut widens to start at 3, leaving "say. more" and not "say . more".
TEST_F(InsertDeleteTest, CutWidensOverTheSpacesAsTheCaseAsks) {
    struct Case {
        const char* text;
        int32_t start, end;
        const char* left;
    };
    const Case cases[] = {
        {"say word. more", 4, 8, "say. more"},      // the space before goes
        {"say word more", 4, 8, "say more"},        // between spaces: the space after goes
        {"say word", 4, 8, "say "},                 // reaches the end: never widened
        {"say word!", 4, 8, "say !"},               // stops before the last byte: never widened
        {"say,word more", 4, 8, "say, more"},       // no space before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MakeEditPane(c.text);
        pane->SetSelect(c.start, c.end, 0, 0, 0);
        pane->Cut();
        EXPECT_EQ(Text(), c.left);
        win->Dispose();
        win = nullptr;
    }
}

// A space goes in only when one side touches a word and the other does not. Pasting "abc" at 5
// gives "helloabc world", glued on the left only, so a space is put at 5; at 2 both sides are
// glued and the text stays as pasted.
TEST_F(InsertDeleteTest, PastedWordsGetOneSpaceWhereOneSideIsGlued) {
    struct Case {
        const char* text;
        int32_t at;
        const char* word;
        const char* result;
    };
    const Case cases[] = {
        {"hello world", 5, "abc", "hello abc world"},   // after a word followed by a space
        {"hello world", 2, "abc", "heabcllo world"},    // inside a word: none
        {"hello  world", 6, " abc", "hello abc world"}, // a leading space after a space: one goes
        {"hello world", 6, "abc", "hello abc world"},   // before a word: one space after
        // At the end of the text: the end counts as a space, and so does the
        // text's last byte when the insertion ends just before it.
        {"hello", 5, "abc", "hello abc"},
        {"hellox", 5, "abc", "hello abcx"},
        {"hello ", 6, " abc", "hello abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.at) + " " + c.word);
        MakeEditPane(c.text);
        pane->SetSelect(c.at, c.at, 0, 0, 0);
        int32_t start = c.at;
        ASSERT_EQ(pane->PasteStyledText(c.word, int32_t(std::strlen(c.word)), nullptr, 1, kActionPaste), 1);
        int32_t end = c.at + int32_t(std::strlen(c.word));
        // Spacing is a separate step after the paste and needs the range of the pasted bytes. Both
        // ends are passed by address, so they should not be relied on afterwards as the original
        // range.
        pane->AdjustInsertion(&start, &end, 1);
        EXPECT_EQ(Text(), c.result);
        win->Dispose();
        win = nullptr;
    }
}

// With no action given, the text changes but neither the undo chain nor the host learns of it, not
// even at the next flush. Removing 1 to 3 of "abcdef" takes "bc".
TEST_F(InsertDeleteTest, DeleteTextWithoutAnIdRecordsAndReportsNothing) {
    MakeEditPane("abcdef");
    pane->DeleteText(4, 2, kActionClear, 1);  // reversed: nothing
    EXPECT_EQ(Text(), "abcdef");
    pane->DeleteText(1, 3, kActionNone, 1);
    EXPECT_EQ(Text(), "adef");
    EXPECT_EQ(Chain(), "");
    pane->Flush();
    EXPECT_TRUE(host.events.empty());
}

// The lock applies to typing and not to Append, which fills the pane without an undo entry or a
// report to the host.
TEST_F(InsertDeleteTest, AReadOnlyPaneTakesNoTypingButItsOwnerCanFillIt) {
    MakeEditPane("abc");
    pane->SetEditable(0);
    pane->SetSelect(3, 3, 0, 0, 0);
    Type("x");
    EXPECT_EQ(Text(), "abc");
    pane->Append("def", 3);
    EXPECT_EQ(Text(), "abcdef");
    EXPECT_EQ(Chain(), "");
    EXPECT_TRUE(host.events.empty());
}

// The object goes in before the return, as one entry of kind 15, and is reported without a flush.
TEST_F(InsertDeleteTest, ABodyObjectGoesInWithItsNameTextAsOneInsertion) {
    MakeEditPane("ab\r");
    ASSERT_EQ(pane->InsertBodyObject(kClassBodyRule, 2, 1), 1);
    int32_t s = 0, e = 0;
    CBodyObject* rule = pane->ObjectFromOffset(2, &s, &e);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->ClassID(), kClassBodyRule);
    EXPECT_EQ(Chain(), "15* ");
    ASSERT_EQ(host.events.size(), 1u);
    // Only the start of the event is compared, so the length and the name text are left open.
    EXPECT_EQ(host.events[0].rfind("insert 2 ", 0), 0u);
    pane->Undo();
    EXPECT_EQ(Text(), "ab\r");
}

}  // namespace
}  // namespace edtest

namespace edtest {
namespace {

// Composition text is provisional: it shows in the document at the caret, turning "ab" into
// "akab", but stays out of the undo chain and the host's reports until it is taken away again.
TEST_F(InsertDeleteTest, CompositionTextIsMarkedRecordsNothingAndIsWithdrawn) {
    MakeEditPane("ab");
    pane->SetSelect(1, 1, 0, 0, 0);
    unsigned char kana[] = "ka";
    ASSERT_EQ(pane->InsertTempTyping(kana, 2), 1);
    EXPECT_EQ(Text(), "akab");
    CStyle* marked = pane->GetStyleManager().StyleFromOffset(1, 1);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->attributes & kAttrComposition);
    EXPECT_EQ(Chain(), "");
    // Removes the temporary text. The flush after it then finds nothing to report.
    pane->FlushTempTyping();
    EXPECT_EQ(Text(), "ab");
    pane->Flush();
    EXPECT_TRUE(host.events.empty());
    Type("c");  // ordinary typing there is not composition text
    EXPECT_FALSE(pane->GetStyleManager().StyleFromOffset(1, 1)->attributes & kAttrComposition);
}

}  // namespace
}  // namespace edtest
