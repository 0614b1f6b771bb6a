// Find and replace: the dialogs the program ships, searching with its options
// and wrapping, the histories, replacing one match and all of them as one undo
// step, and the reports in the status lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/findreplace.h"
#include "foundation/charsets.h"
#include "framework/windows/prefs.h"
#include "platform/resources.h"
#include "tests/editor/edit_fixture.h"
#include "tests/editor/editor_templates.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/form_harness.h"

namespace {

using edtest::EditTest;

TEST(EditorDialogs, TheProgramShipsTheTemplatesItsTestsDescribe) {
    const std::vector<std::pair<int, edtemplates::Bytes>> templates = {
        {312, edtemplates::ReplaceTemplate()},
        {313, edtemplates::FindTemplate()},
        {314, edtemplates::PasteSpecialTemplate()},
        {300, edtemplates::TextPropTemplate()},
        {301, edtemplates::ParaPropTemplate()},
        {302, edtemplates::LinkPropTemplate()},
        {303, edtemplates::MarkerPropTemplate()},
        {306, edtemplates::MarkerListTemplate()},
        {307, edtemplates::RulePropTemplate()},
        {308, edtemplates::ImagePropTemplate()},
        {309, edtemplates::MarginsTemplate()},
        {320, edtemplates::BackgroundTemplate()},
        {315, edtemplates::LinkListTemplate()},
    };
    for (const auto& [id, bytes] : templates)
        EXPECT_EQ(ShippedFormTemplate(static_cast<int16_t>(id)), bytes) << "resources/editordialogs.rc should hold:\n" << edtemplates::RcText(id, bytes);
}

class FindReplace : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        program = std::make_unique<qvharness::ScopedProgramResources>();
        CDocEditPane::DisposeFindLists();
        CDocEditPane::FindOptions = tFindOptions{};
    }
    void TearDown() override {
        if (CDocEditPane::pFindForm) CDocEditPane::pFindForm->Dispose();
        CDocEditPane::DisposeFindLists();
        EditTest::TearDown();
        program.reset();
    }
    std::unique_ptr<qvharness::ScopedProgramResources> program;
    // Makes `what` the most recent find text (and `with` the replacement).
    void Search(const std::string& what, const std::string& with = {}) {
        CDocEditPane::AddFindStringToList(&CDocEditPane::pFindList, what.data(), long(what.size()));
        CDocEditPane::AddFindStringToList(&CDocEditPane::pReplaceList, with.data(), long(with.size()));
    }
    std::pair<int32_t, int32_t> Selection() {
        int32_t a = 0, b = 0;
        pane->GetSelection(&a, &b);
        return {a, b};
    }
    static std::string History(const tFindString* list) {
        std::string s;
        for (; list; list = list->next) s += list->text + "|";
        return s;
    }
};

TEST_F(FindReplace, FindNextWrapsOnceToTheStartAndStopsAtTheOrigin) {
    MakeEditPane("cat dog cat dog cat");
    pane->SetSelect(9, 9, 0, 0, 1);  // after "cat dog c"
    Search("cat");
    ASSERT_EQ(pane->OpenFindReplaceSession(kFindFormID), 1);
    EXPECT_EQ(pane->DoFindCommand(kCmdFindNext), 1);
    EXPECT_EQ(Selection(), std::make_pair(16, 19));
    EXPECT_FALSE(pane->SearchWrapped());
    pane->DoFindCommand(kCmdFindNext);
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    EXPECT_TRUE(pane->SearchWrapped());
    // The match at 8 overlaps the origin (9): the run ends without it.
    pane->DoFindCommand(kCmdFindNext);
    EXPECT_EQ(pane->SearchPosition(), -1);
    EXPECT_EQ(CDocEditPane::pFindForm->GetText(kFindStatusField), "None found.");
    EXPECT_EQ(pane->StatusKind(), 2);
}

TEST_F(FindReplace, FindPreviousSearchesBackwardsFromTheSelection) {
    MakeEditPane("ab ab ab");
    pane->SetSelect(3, 5, 0, 0, 1);
    Search("ab");
    pane->DoFindCommand(kCmdFindPrevious);
    EXPECT_EQ(Selection(), std::make_pair(0, 2));
    pane->DoFindCommand(kCmdFindPrevious);
    EXPECT_EQ(Selection(), std::make_pair(6, 8)) << "wrapped to the end";
    // Down to the origin, which the selection started at.
    pane->DoFindCommand(kCmdFindPrevious);
    EXPECT_EQ(Selection(), std::make_pair(3, 5));
    pane->DoFindCommand(kCmdFindPrevious);
    EXPECT_EQ(pane->SearchPosition(), -1);
}

TEST_F(FindReplace, OptionsDecideWhichCandidatesCount) {
    struct Case {
        const char* text;
        const char* pattern;
        tFindOptions options;
        long found;
    } cases[] = {
        // Match case on (the initial options): only the exact bytes.
        {"xx ABC abc", "abc", {0, 0, 0, 1, 1}, 7},
        // Match case off: the first case-insensitive match.
        {"xx ABC abc", "abc", {0, 0, 1, 1, 1}, 3},
        // Whole words: "cat" inside "concatenate" does not count.
        {"concatenate cat", "cat", {0, 1, 1, 1, 1}, 12},
        // A match that ends the text passes when the byte before it is no word byte.
        {"dog,cat", "cat", {0, 1, 1, 1, 1}, 4},
        {"dogcat", "cat", {0, 1, 1, 1, 1}, -1},
        // Ignoring URLs: the word inside the address is skipped.
        {"see http://example.com/example now example", "example", {0, 0, 1, 1, 1}, 35},
        {"see http://example.com/example now example", "example", {0, 0, 1, 1, 0}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        MakeEditPane(c.text);
        CDocEditPane::FindOptions = c.options;
        const std::string pattern = c.pattern;
        EXPECT_EQ(pane->DoSearch(pattern.data(), int32_t(pattern.size()), 0, pane->HowMuchData(), 0), c.found);
        win->Dispose();
        win = nullptr;
    }
}

TEST_F(FindReplace, QuotedAndHiddenTextAreSkipped) {
    MakePane();
    CTextStyle* quoted = Plain();
    quoted->attributes |= kAttrQuoted;
    CTextStyle* hidden = Plain();
    hidden->attributes |= kAttrHidden;
    Build({{"word "}, {"word ", quoted}, {"word ", hidden}, {"word"}});
    CDocEditPane::FindOptions = tFindOptions{0, 0, 1, 1, 1};
    EXPECT_EQ(pane->DoSearch("word", 4, 1, pane->HowMuchData(), 0), 15);
    CDocEditPane::FindOptions.ignoreQuoted = 0;
    EXPECT_EQ(pane->DoSearch("word", 4, 1, pane->HowMuchData(), 0), 5);
    // Backwards from the end: the last word, then before the hidden one.
    CDocEditPane::FindOptions.ignoreQuoted = 1;
    EXPECT_EQ(pane->DoSearch("word", 4, 15, 0, 1), 0);
}

// In a run whose font writes Shift-JIS on a Shift-JIS system the search
// steps whole characters: "A" is not found on the second byte of katakana A
// (0x83 0x41), and matching there is exact whatever the options say. The same
// bytes in a single-byte run are searched a byte at a time.
TEST_F(FindReplace, InADoubleByteFontNoMatchStartsOnASecondByteAndCaseCounts) {
    const uint16_t system = SetSystemCharset(932);
    auto inFont = [&](const char* name, uint16_t charset) {
        CTextStyle* s = Plain();
        auto* f = new CFontDef;
        f->SetName(name, int32_t(std::strlen(name)));
        f->charset = charset;
        s->SetFont(&f);
        return s;
    };
    struct Case {
        const char* what;
        bool doubleByte;
        std::string pattern;
        long from;
        int backward;
        long found;
    } cases[] = {
        {"forward, two-byte run", true, "A", 0, 0, 6},
        {"backward, two-byte run", true, "A", 9, 1, 6},
        {"forward, single-byte run", false, "A", 0, 0, 1},
        {"backward, single-byte run", false, "A", 9, 1, 8},
        {"lower case, two-byte run", true, "a", 0, 0, -1},
        {"lower case, single-byte run", false, "a", 0, 0, 1},
        {"a two-byte pattern from a second byte", true, "\x83\x41", 1, 0, 3},
        {"a two-byte pattern backward", true, "\x83\x41", 8, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakePane();
        // katakana A, "x", katakana A, "yA", katakana A
        const std::string text = "\x83\x41x\x83\x41yA\x83\x41";
        Build({{text, c.doubleByte ? inFont("MS Mincho", 932) : inFont("Arial", 1252)}});
        CDocEditPane::FindOptions = tFindOptions{0, 0, 1, 1, 1};  // match case off
        const long limit = c.backward ? 0 : pane->HowMuchData();
        EXPECT_EQ(pane->DoSearch(c.pattern.data(), int32_t(c.pattern.size()), c.from, limit, c.backward), c.found);
        win->Dispose();
        win = nullptr;
    }
    SetSystemCharset(system);
}

TEST_F(FindReplace, ReplaceAllIsOneUndoStepAndReportsTheCount) {
    MakeEditPane("one cat, two cats and a cat.");
    pane->SetSelect(0, 0, 0, 0, 1);
    Search("cat", "dog");
    pane->OpenFindReplaceSession(-1);
    EXPECT_EQ(pane->ReplaceAll(), 3);
    EXPECT_EQ(Text(), "one dog, two dogs and a dog.");
    EXPECT_EQ(pane->StatusKind(), 2);
    pane->Undo();
    EXPECT_EQ(Text(), "one cat, two cats and a cat.");
    EXPECT_FALSE(pane->GetUndoer().CanUndo());
    pane->Redo();
    EXPECT_EQ(Text(), "one dog, two dogs and a dog.");
}

TEST_F(FindReplace, ReplaceAllWithAnEmptyOrLongerTextAndFromTheMiddle) {
    struct Case {
        const char* with;
        int32_t caret;
        const char* result;
    } cases[] = {
        {"", 0, "a b c"},
        {"xaax", 0, "a xaax b xaax c xaax"},
        {"aa", 5, "a aa b aa c aa"},  // starting in the middle wraps round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        MakeEditPane("a a b a c a");
        pane->SetSelect(c.caret, c.caret, 0, 0, 1);
        CDocEditPane::DisposeFindLists();
        Search(" a", *c.with ? std::string(" ") + c.with : std::string());
        pane->OpenFindReplaceSession(-1);
        pane->ReplaceAll();
        EXPECT_EQ(Text(), c.result);
        pane->Undo();
        EXPECT_EQ(Text(), "a a b a c a");
        win->Dispose();
        win = nullptr;
    }
}

// Replace All builds the new text in one pass where it can; the result must
// be the one replacing each match in turn gives: the same bytes, runs and
// styles, selection, one undo step back to the start and a redo to the same
// end, and the host hears the same edits.
class ReplaceAllAtOnce : public FindReplace {
protected:
    enum Look { kPlain, kBold, kItalic, kBig, kQuoted, kURL, kHidden, kCentred, kPicture };
    struct Part {
        std::string bytes;
        Look look = kPlain;
    };
    struct Case {
        const char* name;
        std::vector<Part> parts;
        int32_t caret;  // -1: at the start by Home-of-document; -2: the first match found and selected
        std::string find, with;
        tFindOptions options;
        bool atOnce;  // whether the one-pass road applies
    };
    struct Outcome {
        long count = 0;
        std::string text, replaced, undone, redone;
        std::pair<int32_t, int32_t> selection;
        bool oneStep = false;
        bool tookOnePass = false;
        std::vector<std::string> events;
    };

    // The count, the runs and styles after the replacing, the undo and the
    // redo, the selection and what the host heard.
    static void ExpectTheSame(const Outcome& once, const Outcome& turn) {
        EXPECT_EQ(once.count, turn.count);
        EXPECT_EQ(once.replaced, turn.replaced) << "the same runs and styles";
        EXPECT_EQ(once.undone, turn.undone) << "Undo gives the same runs and styles";
        EXPECT_EQ(once.redone, turn.redone);
        EXPECT_EQ(once.selection, turn.selection);
        EXPECT_EQ(once.events, turn.events) << "the host hears each replacement as before";
    }

    CTextStyle* Styled(Look look) {
        CTextStyle* s = Plain();
        switch (look) {
        case kPlain: break;
        case kBold: s->face = kFaceBold; break;
        case kItalic: s->face = kFaceItalic; break;
        case kBig: s->size = 14; break;
        case kQuoted: s->attributes |= kAttrQuoted; break;
        case kURL: s->attributes |= kAttrURLText; break;
        case kHidden: s->attributes |= kAttrHidden; break;
        case kCentred: s->alignment = 1; break;
        case kPicture: break;
        }
        return s;
    }

    Outcome Run(const Case& c, bool atOnce, bool expectRoad = true) {
        Outcome o;
        MakeEditPane();
        std::vector<Piece> pieces;
        for (const Part& p : c.parts) {
            if (p.look == kPicture) {
                auto* picture = new CBodyPicture;
                picture->SetHeight(20);
                picture->SetWidth(30);
                pieces.push_back({p.bytes, new CPictureStyle(&pane->GetDefaultStyle()), picture});
            } else {
                pieces.push_back({p.bytes, Styled(p.look)});
            }
        }
        Build(pieces);
        const std::string original = Stream();
        CDocEditPane::DisposeFindLists();
        Search(c.find, c.with);
        CDocEditPane::FindOptions = c.options;
        if (c.caret == -1) {
            pane->SetSelect(3, 3, 0, 0, 1);
            pane->MoveCursor(kMoveDocStart, 0);
        } else {
            pane->SetSelect(std::max(c.caret, 0), std::max(c.caret, 0), 0, 0, 1);
        }
        pane->OpenFindReplaceSession(-1);
        if (c.caret == -2) pane->FindNext(0, c.options.backward);
        host.events.clear();
        if (atOnce) {
            o.count = pane->ReplaceAllAtOnce();
            o.tookOnePass = o.count >= 0;
            if (expectRoad) EXPECT_EQ(o.tookOnePass, c.atOnce) << "the one-pass road";
            if (o.count < 0) o.count = pane->ReplaceEachInTurn();
        } else {
            o.count = pane->ReplaceEachInTurn();
        }
        pane->ReCalc();
        o.events = host.events;
        o.text = Text();
        o.replaced = Stream();
        o.selection = Selection();
        pane->Undo();
        // Putting back the pieces one at a time may leave neighbouring runs of
        // one style; the document is the same once they are joined.
        pane->GetStyleManager().MergeSameStyleRuns(pane->GetStyleManager().FirstRun());
        o.undone = Stream();
        o.oneStep = !pane->GetUndoer().CanUndo();
        std::string before;
        for (const Part& p : c.parts) before += p.bytes;
        EXPECT_EQ(Text(), before) << "Undo restores the text";
        pane->Redo();
        pane->GetStyleManager().MergeSameStyleRuns(pane->GetStyleManager().FirstRun());
        o.redone = Stream();
        win->Dispose();
        win = nullptr;
        return o;
    }

};

TEST_F(ReplaceAllAtOnce, GivesWhatReplacingEachMatchInTurnGives) {
    const tFindOptions plainCase{0, 0, 1, 1, 1};
    std::vector<Part> many;
    for (int i = 0; i < 150; ++i) {
        many.push_back({"a Cat ", Look(1 + i % 3)});
        many.push_back({"and some cat words\r", kPlain});
    }
    const std::vector<Case> cases = {
        {"matches inside, at the ends of and across runs",
         {{"one "}, {"cat", kBold}, {" two ca"}, {"t three ", kItalic}, {"cat\rfour cat", kBig}},
         0, "cat", "tiger", plainCase, true},
        {"a shorter replacement", {{"cats "}, {"scatter", kBold}, {" cat"}}, 0, "cat", "x", plainCase, true},
        {"an empty replacement", {{"xcat"}, {"catcat", kItalic}, {"y cat"}}, 0, "cat", "", {0, 0, 1, 1, 0}, true},
        {"a hundred and fifty paragraphs of four styles", many, 0, "cat", "dog", plainCase, true},
        {"from the middle the run wraps round", {{"cat a "}, {"cat b cat", kBold}, {" c cat"}}, 7, "cat", "lion",
         plainCase, true},
        {"backwards from the end", {{"cat a "}, {"cat b ", kItalic}, {"cat"}}, 15, "cat", "ox", {1, 0, 1, 1, 1}, true},
        {"the selected match first", {{"x cat "}, {"cat", kBold}, {" cat"}}, -2, "cat", "emu", plainCase, true},
        {"a caret after a paragraph start takes the style after it", {{"cat", kBold}, {" x cat"}}, -1, "cat", "gnu",
         plainCase, true},
        {"matching case", {{"Cat cat "}, {"CAT cat", kBold}}, 0, "cat", "dog", {0, 0, 0, 1, 1}, true},
        {"quoted text searched loses its quoting", {{"a "}, {"cat b", kQuoted}, {" cat"}}, 0, "cat", "dog",
         {0, 0, 1, 0, 1}, true},
        {"quoted and hidden text skipped", {{"a cat "}, {"cat ", kQuoted}, {"cat ", kHidden}, {"cat"}}, 0, "cat",
         "dog", plainCase, true},
        {"URL-marked text replaced as typed text", {{"go "}, {"catalog", kURL}, {" now"}}, 0, "cat", "dog", plainCase,
         true},
        {"a word inside an address is skipped", {{"see http://cat.example/cat and cat"}}, 0, "cat", "dog", plainCase,
         true},
        {"whole words apart", {{"cat concat "}, {"cat", kBold}, {" cat"}}, 0, "cat", "dog", {0, 1, 1, 1, 1}, true},
        // A replacement next to a candidate changes whether it is a whole word.
        {"whole words touching a replacement", {{"x -a-a"}}, 0, "-a", "-", {0, 1, 1, 1, 0}, false},
        // A replacement in a probed span changes whether the candidate is in an address.
        {"an address span reaching a replacement", {{"catcat"}}, 0, "cat", "http://x.", plainCase, false},
        {"a paragraph break in the replacement", {{"a cat b "}, {"cat", kBold}}, 0, "cat", "c\rd", plainCase, false},
        {"a paragraph whose runs disagree", {{"a cat "}, {"cat\r", kCentred}, {"cat"}}, 0, "cat", "dog", plainCase,
         false},
        {"neighbouring runs of one style", {{"a cat "}, {"cat"}}, 0, "cat", "dog", plainCase, false},
        {"a picture apart from the matches", {{"a cat b cat\r"}, {"P", kPicture}, {"\rc"}}, 0, "cat", "dog", plainCase,
         true},
        {"a picture among the matches", {{"a cat b "}, {"P", kPicture}, {" cat"}}, 0, "cat", "dog", plainCase,
         false},
        {"a picture next to a match", {{"a "}, {"P", kPicture}, {"cat cat"}}, 0, "cat", "dog", plainCase, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome turn = Run(c, false);
        const Outcome once = Run(c, true);
        EXPECT_GT(turn.count, 0);
        ExpectTheSame(once, turn);
        EXPECT_EQ(once.text, turn.text);
        EXPECT_EQ(once.redone, once.replaced) << "Redo gives the replaced document";
        EXPECT_TRUE(once.oneStep) << "one undo step";
        EXPECT_TRUE(turn.oneStep);
    }
}

// Short documents made at random (a fixed seed) of a few letters, spaces,
// dashes and paragraph ends in runs of mixed looks with the odd picture,
// searched with random options from random places: both roads agree on every
// one.
TEST_F(ReplaceAllAtOnce, AgreesWithReplacingInTurnOnRandomDocuments) {
    std::mt19937 random(20261216);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    const std::string letters = "aab -\r";
    int atOnce = 0;
    for (int round = 0; round < 300; ++round) {
        Case c{"random", {}, 0, "", "", {}, true};
        int length = 0;
        for (int parts = 1 + pick(5); parts > 0; --parts) {
            std::string bytes;
            for (int n = 1 + pick(8); n > 0; --n) bytes += letters[size_t(pick(int(letters.size())))];
            // Neighbours differ in look, as the editor keeps its runs. (URL
            // marks are left out: edits mark addresses anew where they are.)
            const Look looks[] = {kPlain, kBold, kItalic, kBig, kQuoted, kHidden};
            size_t which = size_t(pick(6));
            if (!c.parts.empty() && looks[which] == c.parts.back().look) which = (which + 1) % 6;
            const Look look = looks[which];
            // Now and then a picture between the runs.
            if (pick(8) == 0 && (c.parts.empty() || c.parts.back().look != kPicture)) {
                c.parts.push_back({"P", kPicture});
                length += 1;
            }
            c.parts.push_back({bytes, look});
            length += int(bytes.size());
        }
        for (int n = 1 + pick(3); n > 0; --n) c.find += letters[size_t(pick(5))];
        for (int n = pick(4); n > 0; --n) c.with += letters[size_t(pick(5))];
        c.options = tFindOptions{pick(2), pick(2), pick(2), pick(2), pick(2)};
        c.caret = pick(4) == 0 ? -2 : pick(length + 1);
        SCOPED_TRACE(testing::Message() << "round " << round);
        const Outcome turn = Run(c, false);
        if (turn.count == 0) continue;
        const Outcome once = Run(c, true, false);
        atOnce += once.tookOnePass;
        ExpectTheSame(once, turn);
    }
    EXPECT_GT(atOnce, 40) << "the one-pass road was taken often enough to be tried";
}

TEST_F(FindReplace, ReplaceTakesTheCurrentMatchAndMovesOn) {
    MakeEditPane("red green red");
    pane->SetSelect(0, 0, 0, 0, 1);
    Search("red", "blue");
    pane->DoFindCommand(kCmdFindNext);
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    pane->DoFindCommand(kCmdReplaceOnce);
    EXPECT_EQ(Text(), "blue green red");
    EXPECT_EQ(Selection(), std::make_pair(11, 14)) << "the next match is selected";
    pane->Undo();
    EXPECT_EQ(Text(), "red green red");
}

TEST_F(FindReplace, ReadOnlyPanesDoNotReplace) {
    MakeEditPane("red red");
    pane->SetEditable(0);
    Search("red", "blue");
    pane->OpenFindReplaceSession(-1);
    pane->DoFindCommand(kCmdReplaceAll);
    EXPECT_EQ(Text(), "red red");
}

TEST_F(FindReplace, HistoriesMoveARepeatedEntryToTheFront) {
    tFindString* list = nullptr;
    for (const char* s : {"a", "b", "c", "b"})
        CDocEditPane::AddFindStringToList(&list, s, long(std::strlen(s)));
    EXPECT_EQ(History(list), "b|c|a|");
    EXPECT_EQ(CDocEditPane::AddFindStringToList(&list, "b", 1), 0) << "the head did not change";
    while (list) {
        tFindString* next = list->next;
        delete list;
        list = next;
    }
}

TEST_F(FindReplace, TheDialogProposesAShortSelectionOrTheHistory) {
    MakeEditPane(std::string("short ") + std::string(60, 'w') + " end");
    Search("older");
    Search("recent");
    pane->SetSelect(0, 5, 0, 0, 1);
    ASSERT_EQ(pane->OpenFindReplaceSession(kFindFormID), 1);
    ASSERT_NE(CDocEditPane::pFindForm, nullptr);
    EXPECT_EQ(CDocEditPane::pFindForm->GetText(kFindTextField), "short");
    // A 60-byte selection proposes the most recent entry instead (the same
    // dialog is reused: the proposed text never became a search).
    pane->SetSelect(6, 66, 0, 0, 1);
    pane->OpenFindReplaceSession(kFindFormID);
    EXPECT_EQ(CDocEditPane::pFindForm->GetText(kFindTextField), "recent");
    EXPECT_EQ(History(CDocEditPane::pFindList), "recent|older|");
}

TEST_F(FindReplace, TheDialogCarriesOptionsAndSwitchesTemplates) {
    MakeEditPane("Alpha alpha");
    CGlobalPrefs prefs;  // the options live through the switch in the preferences
    pane->SetPrefs(&prefs);
    pane->SetSelect(0, 0, 0, 0, 1);
    ASSERT_EQ(pane->OpenFindReplaceSession(kFindFormID), 1);
    CFindForm* form = CDocEditPane::pFindForm;
    EXPECT_EQ(form->GetForm()->GetLong(kMatchCaseField), 1) << "Match case starts on";
    EXPECT_EQ(form->GetForm()->GetLong(kIgnoreQuotedField), 1);
    form->SetString(kFindTextField, "alpha", 5);
    form->GetForm()->SetLong(kMatchCaseField, 0);
    form->DoCommand(kCmdFindNext);
    EXPECT_EQ(Selection(), std::make_pair(0, 5)) << "case ignored";
    // The replace template takes over; the find text went into the history.
    pane->OpenFindReplaceSession(kReplaceFormID);
    ASSERT_NE(CDocEditPane::pFindForm, nullptr);
    EXPECT_EQ(CDocEditPane::pFindForm->GetFormID(), kReplaceFormID);
    EXPECT_EQ(History(CDocEditPane::pFindList), "alpha|");
    CDocEditPane::pFindForm->SetString(kReplaceTextField, "beta", 4);
    CDocEditPane::pFindForm->DoCommand(kCmdReplaceAll);
    EXPECT_EQ(Text(), "beta beta");
    EXPECT_EQ(CDocEditPane::pFindForm->GetText(kFindStatusField), "Replaced 2 occurrence(s)");
    pane->CloseFindReplaceForm();
    pane->SetPrefs(nullptr);
}

TEST_F(FindReplace, OptionsComeFromAndGoToThePreferences) {
    MakeEditPane("text");
    CGlobalPrefs prefs;
    prefs.SetLong(kPrefFindWholeWords, 0, 1);
    prefs.SetLong(kPrefFindIgnoreCase, 0, 1);
    prefs.SetLong(kPrefFindIgnoreQuoted, 0, 0);
    pane->SetPrefs(&prefs);
    pane->LoadFindOptions();
    EXPECT_EQ(CDocEditPane::FindOptions.wholeWords, 1);
    EXPECT_EQ(CDocEditPane::FindOptions.ignoreCase, 1);
    EXPECT_EQ(CDocEditPane::FindOptions.ignoreQuoted, 0);
    EXPECT_EQ(CDocEditPane::FindOptions.ignoreURLs, 1) << "fallback";
    CDocEditPane::FindOptions.ignoreURLs = 0;
    pane->SaveFindOptions();
    int32_t v = -1;
    ASSERT_TRUE(prefs.GetLong(kPrefFindIgnoreURLs, 0, &v));
    EXPECT_EQ(v, 0);
    pane->SetPrefs(nullptr);
}

}  // namespace
