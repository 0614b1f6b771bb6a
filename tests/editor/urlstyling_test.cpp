// Addresses in the text shown as links and looked up at an offset; text an
// owner appends into runs whose styles came first.
#include <gtest/gtest.h>

#include "editor/editorurldetector.h"
#include "tests/editor/edit_fixture.h"

namespace edtest {
namespace {

using URLTest = EditTest;

bool URLStyled(CDocEditPane* pane, int32_t offset) {
    CStyle* s = pane->GetStyleManager().StyleFromOffset(offset, 1);
    return s && (s->attributes & kAttrURLText);
}

TEST_F(URLTest, AddressesAreStyledUnlessHiddenTextOrAnObjectIsInside) {
    MakeEditPane();
    auto* hidden = Plain();
    hidden->attributes = kAttrHidden;
    Build({{"see http://a.example/x and ", nullptr},
           {"http://b.exa", nullptr}, {"mp", hidden}, {"le/y and ", nullptr},
           {"http://c.exa", nullptr}, {"P", new CPictureStyle(&pane->GetDefaultStyle()), new CBodyPicture},
           {"le/z end\r", nullptr}});
    pane->StylizeURLs(0, int32_t(pane->HowMuchData()));
    EXPECT_TRUE(URLStyled(pane, 6));
    EXPECT_FALSE(URLStyled(pane, 3));
    EXPECT_FALSE(URLStyled(pane, 28));  // hidden text inside
    EXPECT_FALSE(URLStyled(pane, 50));  // a picture inside
    EXPECT_EQ(Chain(), "");             // no undo record
}

TEST_F(URLTest, ProbingFindsTheAddressAndCallsMailtoAMailAddress) {
    MakeEditPane("go to http://host.example/page now or mailto:someone@example.org today");
    char buffer[2048];
    int32_t s = 0, e = 0;
    EXPECT_EQ(pane->GetURLFromOffset(10, buffer, 2047, nullptr, &s, &e, 0), kDetectedURL);
    EXPECT_STREQ(buffer, "http://host.example/page");
    EXPECT_EQ(s, 6);
    EXPECT_EQ(e, 30);
    EXPECT_EQ(pane->GetURLFromOffset(45, buffer, 2047, nullptr, &s, &e, 0), kDetectedMail);
    EXPECT_EQ(pane->GetURLFromOffset(1, buffer, 2047, nullptr, &s, &e, 0), kDetectedNothing);
    EXPECT_EQ(s, 0);  // the word around the offset
    EXPECT_EQ(e, 2);
}

// The buffer's length is its whole size: an address exactly that long has no
// room for its terminating zero and is not copied; one byte more and it is.
TEST_F(URLTest, AnAddressIsCopiedOnlyWhenItsTerminatingZeroFitsTheBuffer) {
    const std::string url = "http://host.example/page";
    MakeEditPane("go to " + url + " now");
    const int32_t n = int32_t(url.size());
    for (int32_t room : {n, n + 1}) {
        SCOPED_TRACE(room);
        // On the heap, so that a byte written past the end is caught.
        std::vector<char> buffer(size_t(room), 'x');
        int32_t s = 0, e = 0;
        EXPECT_EQ(pane->GetURLFromOffset(10, buffer.data(), room, nullptr, &s, &e, 0), kDetectedURL);
        EXPECT_EQ(s, 6);
        EXPECT_EQ(e, 6 + n);
        if (room == n)
            EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(size_t(n), 'x'));
        else
            EXPECT_STREQ(buffer.data(), url.c_str());
    }
}

TEST_F(URLTest, ALongWordIsProbedOnlyInItsLast2047Bytes) {
    const std::string word = "http://early.example/" + std::string(2100, 'a');
    MakeEditPane(word + " http://late.example/" + " end");
    int32_t s = 0, e = 0;
    // The scheme at the word's start lies outside the bytes looked at.
    EXPECT_EQ(pane->GetURLFromOffset(int32_t(word.size()) - 5, nullptr, 0, nullptr, &s, &e, 0), kDetectedNothing);
    EXPECT_EQ(e, int32_t(word.size()));
    EXPECT_EQ(e - s, 2047);
}

TEST_F(URLTest, SelectedOrdinaryWordsGiveNothingAfterAboutAKilobyte) {
    std::string words;
    while (words.size() < 2000) words += "plain words ";
    MakeEditPane(words + "http://after.example/ end");
    pane->SetSelect(0, int32_t(pane->HowMuchData()), 0, 0, 0);
    EXPECT_EQ(pane->EnumerateSelectedURLs(0), kDetectedNothing);
    pane->SetSelect(int32_t(words.size()) - 12, int32_t(pane->HowMuchData()), 0, 0, 0);
    EXPECT_EQ(pane->EnumerateSelectedURLs(0), kDetectedURL);
}

TEST_F(URLTest, AppendedTextFillsEachPreparedRunAndStopsBeforeAPictureNotYetWhole) {
    MakeEditPane();
    auto run = [&](int32_t length, CStyle* style, CBodyObject* object = nullptr) {
        auto* r = new CStyleRun;
        r->length = length;
        r->style = style;
        r->object = object;
        pane->GetStyleManager().AppendRun(r);
    };
    auto* bold = Plain();
    bold->face = 1;
    run(3, Plain());
    run(4, bold);
    run(2, new CPictureStyle(&pane->GetDefaultStyle()), new CBodyPicture);
    run(3, Plain());
    EXPECT_EQ(pane->AppendTextRaw("abcde", 5), 5);
    EXPECT_EQ(pane->AppendTextRaw("fgP", 3), 2);  // the picture's text is never split
    EXPECT_EQ(Text(), "abcdefg");
    EXPECT_EQ(pane->AppendTextRaw("PPxyz", 5), 5);
    EXPECT_EQ(Text(), "abcdefgPPxyz");
    EXPECT_EQ(pane->AppendTextRaw("more", 4), 4);  // past the runs: appended as it is
    EXPECT_EQ(Text(), "abcdefgPPxyzmore");
}

}  // namespace
}  // namespace edtest
