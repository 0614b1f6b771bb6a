// The undo chain of the editing pane: steps, their limit, linked actions, what
// the host hears when edits are undone, and random edit sequences undone and
// redone.
#include <gtest/gtest.h>

#include <random>

#include "tests/editor/edit_fixture.h"

namespace edtest {
namespace {

using UndoTest = EditTest;

// Each letter goes in at the front, so the text reads backwards from the newest. The chain holds
// 20 steps: the oldest, which typed "a", has been dropped and can no longer be undone, which
// leaves "ax" and not "x".
TEST_F(UndoTest, TwentyOneTypingStepsKeepOnlyTheLastTwenty) {
    MakeEditPane("x");
    for (int i = 0; i < 21; ++i) {
        pane->SetSelect(0, 0, 0, 0, 0);  // each step starts elsewhere: a new action
        Type(std::string(1, char('a' + i)));
        pane->Flush();
    }
    EXPECT_EQ(Text(), "utsrqponmlkjihgfedcbax");
    int undone = 0;
    while (pane->GetUndoer().CanUndo()) {
        pane->Undo();
        ++undone;
    }
    EXPECT_EQ(undone, 20);
    EXPECT_EQ(Text(), "ax");
    // The first redo brings back the oldest step still kept, the "b".
    pane->Redo();
    EXPECT_EQ(Text(), "bax");
}

TEST_F(UndoTest, TypingAfterAnUndoDropsTheRedoChain) {
    MakeEditPane("word");
    pane->SetSelect(4, 4, 0, 0, 0);
    Type("s");
    pane->Undo();
    EXPECT_TRUE(pane->GetUndoer().CanRedo());
    // New typing makes the undone "s" unreachable, so redo must be off from here on.
    Type("y");
    EXPECT_FALSE(pane->GetUndoer().CanRedo());
    EXPECT_EQ(Text(), "wordy");
}

TEST_F(UndoTest, PasteOverASelectionUndoesAndRedoesInOneStep) {
    MakeEditPane("keep this text");
    const std::string before = Stream();
    pane->SetSelect(5, 9, 0, 0, 0);
    CDocParcel parcel;
    TQHandle h = TQNewHandle(5);
    // The handle holds exactly the 5 letters with no terminating zero; its size alone tells the
    // length.
    std::memcpy(TQLock(h, nullptr), "THAT!", 5);
    TQUnLock(h, 0);
    ASSERT_TRUE(parcel.SetData(&h, dtText, 20000));
    ASSERT_EQ(pane->PasteDocParcel(&parcel, kActionPaste, nullptr, 1, 0), 1);
    EXPECT_EQ(Text(), "keep THAT! text");
    // The chain has two entries, one for the cleared selection and one for the pasted text, yet
    // the single undo below takes back both.
    EXPECT_EQ(Chain(), "13- 5* ");
    EXPECT_EQ(host.events, (std::vector<std::string>{"delete 5 4", "insert 5 5 THAT!"}));
    const std::string after = Stream();
    // Cleared so that the next check sees only what the undo reports: the 5 new bytes go, the 4
    // old ones come back.
    host.events.clear();
    pane->Undo();
    EXPECT_EQ(Text(), "keep this text");
    EXPECT_EQ(Stream(), before);
    EXPECT_EQ(host.events, (std::vector<std::string>{"delete 5 5", "insert 5 4 this"}));
    pane->Redo();
    EXPECT_EQ(Stream(), after);
}

// The runs of the pane, each as its length, face, size and font.
std::string RunLooks(CDocEditPane* pane) {
    // The cast is unchecked, so the pane must hold nothing but runs with text styles.
    std::string s;
    for (const CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next) {
        const auto* t = static_cast<const CTextStyle*>(r->style);
        s += std::to_string(r->length) + ":" + std::to_string(t->face & 7) + ":" + std::to_string(t->size) + ":" +
             (t->font && t->font->name ? *t->font->name : std::string("-")) + " ";
    }
    return s;
}

// Many runs of a few styles: each run has its own look in the document, the
// record kept for undo holds the same runs, and undo and redo go back and
// forth between the document before and after.
TEST_F(UndoTest, APasteOfManyRunsOfAFewStylesUndoesAndRedoesRunByRun) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}";
    for (int i = 0; i < 12; ++i) {
        // Three looks take turns, so neighbouring words differ and cannot merge into one run. RTF
        // counts font sizes in half points, so \fs28 is 14 points.
        rtf += i % 3 == 0 ? "{\\b " : i % 3 == 1 ? "{\\i\\f1 " : "{\\fs28 ";
        // The blank is inside the group and so carries the look of its word. It also ends the word
        // for the searches further down.
        rtf += "word" + std::to_string(i) + " }";
        if (i % 4 == 3) rtf += "\\par ";
    }
    rtf += "}";
    MakeEditPane("x");
    pane->SetSelect(1, 1, 0, 0, 0);
    const std::string before = RunLooks(pane);
    CDocParcel parcel;
    TQHandle h = TQNewHandle(uint32_t(rtf.size()));
    std::memcpy(TQLock(h, nullptr), rtf.data(), rtf.size());
    TQUnLock(h, 0);
    ASSERT_TRUE(parcel.SetData(&h, dtRTF, 1252));
    ASSERT_EQ(pane->PasteDocParcel(&parcel, kActionPaste, nullptr, 1, 0), 1);
    const std::string t = Text();
    // Fixes the blanks and the paragraph end after word3, which the offsets below depend on.
    ASSERT_EQ(t.rfind("xword0 word1 word2 word3 \rword4 ", 0), 0u) << t;
    // Bold, italic in the second font, 14 points: run by run as written.
    auto look = [&](int32_t at) {
        const auto* s = static_cast<const CTextStyle*>(pane->GetStyleManager().StyleFromOffset(at, 1));
        return std::to_string(s->face & 3) + ":" + std::to_string(s->size) + ":" +
               (s->font && s->font->name ? *s->font->name : std::string("-"));
    };
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Searched with the blank, as "word1" alone could also be found in "word10" or "word11".
        const auto at = int32_t(t.find("word" + std::to_string(i) + " "));
        const std::string want = i % 3 == 0 ? "1:" : i % 3 == 1 ? "2:" : "0:14:";
        EXPECT_EQ(look(at).rfind(want, 0), 0u) << look(at);
        if (i % 3 == 1) EXPECT_NE(look(at).find("Times New Roman"), std::string::npos) << look(at);
        // Words three apart share a look, font and size included: word3 must look like word0.
        if (i >= 3) EXPECT_EQ(look(at), look(int32_t(t.find("word" + std::to_string(i - 3) + " "))));
    }
    // The record kept for undo holds the pasted runs with the same faces.
    auto* record = static_cast<tStyleTextUndo*>(pane->GetUndoer().GetCurrentAction()->GetData());
    // The content of the parcel has to be created before Content() can be asked for its runs.
    ASSERT_TRUE(record && record->parcel && record->parcel->CreateContent());
    tCmpHeader header;
    record->parcel->GetHeader(&header);
    std::string kept;
    for (int32_t n = 0; n < header.runCount; ++n) {
        CRunContainer c;
        int32_t start = 0;
        ASSERT_TRUE(record->parcel->Content()->GetStyleRun(n, &c, &start, 1252));
        tCmpStylRec sr;
        ASSERT_TRUE(c.GetStyle(&sr));
        // Starts in the record count from the beginning of the paste, which went in at offset 1,
        // hence the one added.
        kept += std::to_string(start + 1) + ":" + std::to_string(sr.face & 3) + ":" + std::to_string(sr.size) + " ";
    }
    std::string inDocument;
    int32_t at = 0;
    for (const CStyleRun* r = pane->GetStyleManager().FirstRun(); r; at += r->length, r = r->next) {
        // The loop still adds the run's length on continue, so the next run is at 1. This relies
        // on "x" being a run of its own, which holds because word0 is bold.
        if (at == 0) continue;  // the "x" that was there
        const auto* s = static_cast<const CTextStyle*>(r->style);
        inDocument += std::to_string(at) + ":" + std::to_string(s->face & 3) + ":" + std::to_string(s->size) + " ";
    }
    // Comparing whole strings also compares the number of runs, so none may be merged or split in
    // the record.
    EXPECT_EQ(kept, inDocument);
    const std::string after = RunLooks(pane);
    pane->Undo();
    EXPECT_EQ(Text(), "x");
    EXPECT_EQ(RunLooks(pane), before);
    pane->Redo();
    EXPECT_EQ(Text(), t);
    EXPECT_EQ(RunLooks(pane), after);
}

TEST_F(UndoTest, UndoingTypingTellsTheHostOnlyWhatItHeard) {
    MakeEditPane("abc");
    pane->SetSelect(3, 3, 0, 0, 0);
    Type("de");
    // The typing is still held back when it is undone, as no Flush has come between.
    pane->Undo();  // never reported: the host hears nothing
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(Text(), "abc");
    pane->Redo();
    EXPECT_TRUE(host.events.empty());
    // After the redo the typing is unreported again, so the flush sends it as one insertion of
    // both letters.
    pane->Flush();
    EXPECT_EQ(host.events, (std::vector<std::string>{"insert 3 2 de"}));
    pane->Undo();  // reported: one deletion
    EXPECT_EQ(host.events, (std::vector<std::string>{"insert 3 2 de", "delete 3 2"}));
}

TEST_F(UndoTest, ThreePictureReplacementsFoldIntoOneStepBackToTheFirstPicture) {
    MakeEditPane();
    auto picture = [](int32_t height) {
        auto* p = new CBodyPicture;
        p->SetHeight(height);
        p->SetWidth(10);
        return p;
    };
    Build({{"a", nullptr}, {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture(11)}, {"b", nullptr}});
    // Gives -1 when there is no object at the offset, so a lost picture fails the comparison and
    // does not crash the test.
    auto heightAt = [&](int32_t o) {
        CBodyObject* p = pane->ObjectFromOffset(o, nullptr, nullptr);
        return p ? p->height : -1;
    };
    // A replacement as the picture dialog makes it: the old picture goes as a
    // replacement, the new one comes in, both one step; from the second on the
    // previous replacement is folded away.
    auto replace = [&](int32_t height, bool fold) {
        pane->SetSelect(1, 2, 0, 0, 0);
        pane->QuickClear();
        // Has to come between the clearing and the insertion: it joins the next action to the one
        // just recorded, so that one undo takes back both.
        pane->LinkNextAction();
        pane->SetSelect(1, 1, 0, 0, 0);
        auto* style = new CPictureStyle(&pane->GetDefaultStyle());
        CBodyObject* object = picture(height);
        ASSERT_EQ(pane->InsertStyledText(1, "P", 1, style, &kCompleteStyleModeSet, &object, 1), 1);
        // The style stays with the caller after the insertion and is deleted here; the object was
        // handed over by address.
        delete style;
        auto copy = std::make_unique<CDocParcel>();
        // Copied after the insertion, since the record given to EditHook must hold the new picture
        // for a redo.
        pane->CopyToParcel(1, 1, copy.get(), kContentRunsOnly);
        pane->EditHook(kActionInsert, 1, "P", 1, &copy);
        if (fold) EXPECT_EQ(pane->GetUndoer().DisposePreviousReplace(), 0);
    };
    // The first replacement has none before it, so nothing is folded.
    replace(22, false);
    replace(33, true);
    replace(44, true);
    EXPECT_EQ(heightAt(1), 44);
    // Three replacements leave just two entries, one clearing and one insertion. The undo goes
    // from 44 straight to 11 and passes over 22 and 33.
    EXPECT_EQ(Chain(), "13- 15* ");
    pane->Undo();
    EXPECT_EQ(heightAt(1), 11);
    EXPECT_FALSE(pane->GetUndoer().CanUndo());
    pane->Redo();
    EXPECT_EQ(heightAt(1), 44);
}

TEST_F(UndoTest, DisposePreviousReplaceAfterTheHeadDeletesNothing) {
    MakeEditPane("ab");
    pane->SetSelect(2, 2, 0, 0, 0);
    Type("c");
    // Folding above also returned 0, so the result says little here; the untouched chain in the
    // next line is the real check.
    EXPECT_EQ(pane->GetUndoer().DisposePreviousReplace(), 0);
    EXPECT_EQ(Chain(), "6* ");
}

TEST_F(UndoTest, AStyleChangeOverARangeUndoesToTheOldStyles) {
    MakeEditPane("plain bold plain");
    const std::string before = Stream();
    pane->SetSelect(6, 10, 0, 0, 0);
    TQTextStyle bold{};
    bold.face = 1;
    bold.size = 10;
    // Only the part named by the mode bits is applied to the selected word; here that is the face.
    pane->DoStyle(0x2, &bold);
    EXPECT_EQ(static_cast<CTextStyle*>(pane->GetStyleManager().StyleFromOffset(7, 1))->face & 1, 1);
    EXPECT_EQ(Chain(), "8- 7* ");
    pane->Undo();
    EXPECT_EQ(Stream(), before);
}

TEST_F(UndoTest, BoldAtTheCaretWaitsForTheNextCharacterAndUndoesWithIt) {
    MakeEditPane("ab");
    pane->SetSelect(1, 1, 0, 0, 0);
    TQTextStyle bold{};
    bold.face = 1;
    bold.size = 10;
    pane->DoStyle(0x2, &bold);
    EXPECT_EQ(pane->GetStyleManager().RunCount(), 1);  // no run changed
    EXPECT_TRUE(pane->PendingStyleSet());
    Type("X");
    // The waiting style goes to the new letter alone; the "a" before it stays plain.
    EXPECT_EQ(static_cast<CTextStyle*>(pane->GetStyleManager().StyleFromOffset(1, 1))->face & 1, 1);
    EXPECT_EQ(static_cast<CTextStyle*>(pane->GetStyleManager().StyleFromOffset(0, 1))->face & 1, 0);
    // The waiting style has an entry of its own besides the typed letter, and one undo takes back
    // both.
    EXPECT_EQ(Chain(), "9- 6* ");
    pane->Undo();
    EXPECT_EQ(Text(), "ab");
    // Moving the caret forgets a waiting style.
    pane->DoStyle(0x2, &bold);
    // The caret move comes between the style and the typing, so "Y" must come out plain.
    pane->SetSelect(2, 2, 0, 0, 0);
    Type("Y");
    EXPECT_EQ(static_cast<CTextStyle*>(pane->GetStyleManager().StyleFromOffset(2, 1))->face & 1, 0);
}

TEST_F(UndoTest, FontThenSizeAtTheCaretBothApplyToTheNextText) {
    MakeEditPane("ab");
    pane->SetSelect(2, 2, 0, 0, 0);
    TQTextStyle s{};
    s.fontID = 7;
    s.size = 24;
    pane->DoStyle(0x1, &s);
    pane->DoStyle(0x4, &s);
    // The second call adds to the waiting style and does not replace it. The bits are numbered
    // differently: DoStyle took 0x1 and 0x4, the pending modes show 0x3.
    EXPECT_EQ(pane->PendingModes().text & 0x3, 0x3u);
    Type("c");
    auto* typed = static_cast<CTextStyle*>(pane->GetStyleManager().StyleFromOffset(2, 1));
    EXPECT_EQ(typed->size, 24);
    ASSERT_NE(typed->font, nullptr);
    EXPECT_EQ(typed->font->fontIndex, 7);
}

TEST_F(UndoTest, ADocumentPropertiesChangeUndoesTheColourAndViewMode) {
    MakeEditPane("text");
    CBodyDocProps props;
    // Starting from the pane's own properties leaves everything but the two changed fields as it
    // is.
    props.CopyFromDocProps(&pane->GetDocProps(), 0x1F);
    const uint32_t oldColour = pane->GetDocProps().bgColour;
    props.bgColour = 0x11223300;
    props.viewMode = kViewPageLayout;
    // Both changes go through one call, and one undo has to put back the colour and the view mode
    // together.
    pane->UpdateDocProps(&props, 0x5, 1);
    EXPECT_EQ(pane->GetDocProps().bgColour, 0x11223300u);
    EXPECT_EQ(pane->GetViewMode(), kViewPageLayout);
    EXPECT_EQ(Chain(), "19- 18* ");
    pane->Undo();
    EXPECT_EQ(pane->GetDocProps().bgColour, oldColour);
    EXPECT_EQ(pane->GetViewMode(), kViewNormal);
    pane->Redo();
    EXPECT_EQ(pane->GetDocProps().bgColour, 0x11223300u);
}

// Random edits; after each, undoing as many steps as were taken gives back
// each earlier state in turn, and redoing all of them the last state.
TEST_F(UndoTest, RandomEditSequencesUndoToEachEarlierStateAndRedoToTheLast) {
    // The seeds are fixed and mt19937 gives the same numbers everywhere, so a failing sequence can
    // be run again.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        MakeEditPane("The quick brown fox\rjumps over the lazy dog.\r");
        std::mt19937 rng(seed);
        // Both ends are included: with a length of 5 the result is 0 to 5, so an edit can also
        // fall at the very end of the text.
        auto pick = [&](int32_t n) { return n <= 0 ? 0 : int32_t(rng() % uint32_t(n + 1)); };
        // Starts with the untouched document, the state the last undo must reach.
        std::vector<std::string> states{Stream()};
        // Twelve edits stay below the limit of 20 steps, so no step is dropped before the walk
        // back.
        for (int step = 0; step < 12; ++step) {
            const int32_t len = int32_t(pane->HowMuchData());
            int32_t a = pick(len), b = pick(len);
            if (a > b) std::swap(a, b);
            switch (rng() % 5) {
            case 0:
                pane->SetSelect(a, a, 0, 0, 0);
                Type("xyz");
                break;
            case 1:
                // An empty range is widened by up to two bytes. At the end of the text it stays
                // empty, and the step may then change nothing.
                if (a == b) b = std::min(a + 2, len);
                pane->SetSelect(a, b, 0, 0, 0);
                pane->Clear();
                break;
            case 2: {
                pane->SetSelect(a, b, 0, 0, 0);
                TQTextStyle st{};
                st.face = uint8_t(1 + rng() % 3);
                st.size = int16_t(9 + rng() % 6);
                pane->DoStyle(rng() % 2 ? 0x2 : 0x6, &st);
                // At a caret the style only waits for text, so a letter is typed to make the step
                // change the document.
                if (a == b) Type("q");
                break;
            }
            case 3:
                pane->SetSelect(a, b, 0, 0, 0);
                pane->PasteStyledText("pasted", 6, nullptr, 1, kActionPaste);
                break;
            default:
                pane->SetSelect(a, a, 0, 0, 0);
                pane->SetLastKeyCode(8);
                // At offset 0 there is nothing before the caret to remove, so a letter is typed
                // there.
                if (a > 0) Backspace();
                else Type("b");
                break;
            }
            // Moving the caret ends the typing and forgets a waiting style, so the next edit
            // starts a new action; the flush then completes this one.
            pane->SetSelect(0, 0, 0, 0, 0);
            pane->Flush();
            const std::string now = Stream();
            // An edit that changed nothing has no undo step, so it must add no state either, or
            // the sizes compared below would differ.
            if (now != states.back()) states.push_back(now);
        }
        // Every recorded step changed the document; walk them back.
        std::vector<std::string> seen{Stream()};
        while (pane->GetUndoer().CanUndo()) {
            pane->Undo();
            seen.push_back(Stream());
        }
        // One state more than there were undos on one side, one more than there were changes on
        // the other: equal sizes mean one undo for each change.
        ASSERT_EQ(seen.size(), states.size());
        // The two lists run in opposite directions: seen[0] is the newest state and is compared
        // with the last of states.
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], states[states.size() - 1 - i]) << "step " << i;
        while (pane->GetUndoer().CanRedo()) pane->Redo();
        EXPECT_EQ(Stream(), states.back());
        // Each seed gets its own window, so the old one is closed and its pointer cleared before
        // the next is made.
        win->Dispose();
        win = nullptr;
    }
}

}  // namespace
}  // namespace edtest
