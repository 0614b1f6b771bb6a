// Style storage: the native form (field 42) and the compact form (field 32)
// written from a document and read back onto its text, the compact form's
// edge cases, an independent decoder of it, and hostile style data.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "document/docimage.h"
#include "tests/editor/edit_fixture.h"
#include "tests/support/test_home.h"

namespace edtest {
namespace {

// Checks that styles written out of a pane come back the same. A test fills the pane from pieces
// made with Styled, takes the native or compact bytes with TakeBytes, opens a new pane through
// FreshPane and restores the bytes there, then compares the Runs listing or a second writing with
// the first. Compact data stores where runs start and not where the last one ends, so tests that
// compare whole listings call SetFinalRunLength after the restore. Other tests feed handwritten
// compact bytes to reach refusals and wrapped positions.
class StyleStorageTest : public EditTest {
protected:
    // The colour sits in the upper three bytes: 0xCC000000 is listed as cc0000, because Runs
    // shifts the low byte out. Without a font name the style keeps the font Plain gave it.
    CTextStyle* Styled(uint16_t face, int16_t size, uint32_t colour, const char* fontName = nullptr,
                       uint32_t attrs = 0) {
        CTextStyle* s = Plain(size);
        s->face = face;
        s->foreColour = colour;
        s->attributes = attrs;
        if (fontName) {
            auto* f = new CFontDef;
            f->SetName(fontName, int32_t(std::strlen(fontName)));
            // The index is looked up from the name, so the name has to be set first.
            f->SetIndexFromName();
            s->SetFont(&f);
        }
        return s;
    }

    // The fixture corpus: documents of several kinds of styling.
    std::vector<std::vector<Piece>> Corpus() {
        // Lines of 80 letters and a return: the first return is at index 80, the next at 161. The
        // length pushes the run after it past 32767, the largest signed 16-bit position.
        std::string longRun(40000, 'l');
        for (size_t i = 80; i < longRun.size(); i += 81) longRun[i] = '\r';
        return {
            {{"all in the default style\r", nullptr}},
            {{"plain ", nullptr},
             {"bold", Styled(1, 10, 0)},
             {" italic red ", Styled(2, 14, 0xCC000000)},
             {"quoted", Styled(0, 10, 0, nullptr, kAttrQuoted)},
             {" times", Styled(4, 12, 0x00008000, "Times")},
             {" zapf\r", Styled(0, 18, 0x11223300, "Zapf Chancery")}},
            {{"head ", Styled(1, 10, 0)}, {longRun, nullptr}, {" tail\r", Styled(3, 9, 0x0000FF00, "Courier")}},
        };
    }

    // The runs of the document with the character style of each.
    std::string Runs() {
        // Run starts are not stored in the runs; they are summed from the lengths. The layout of a
        // line has to match what compactstyles.py prints, since one test compares the two as
        // strings.
        std::string out;
        int32_t start = 0;
        for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; start += r->length, r = r->next) {
            char line[200];
            // The style is cast only once IsTextStyle has agreed; another style, or none, is
            // listed with face and size -1.
            auto* s = r->style && r->style->IsTextStyle() ? static_cast<CTextStyle*>(r->style) : nullptr;
            const std::string font = s && s->font && s->font->name ? *s->font->name : "-";
            std::snprintf(line, sizeof line, "run %d %d font=%s face=%d size=%d colour=%06x attrs=%x\n", start,
                          r->length, font.c_str(), s ? s->face & 7 : -1, s ? s->size : -1,
                          s ? unsigned(s->foreColour >> 8) : 0u, s ? unsigned(s->attributes) : 0u);
            out += line;
        }
        return out;
    }

    // Disposes of the handle after copying its bytes, so pass the result of a build call directly
    // and keep no other copy of the handle.
    std::string TakeBytes(TQHandle h) {
        std::string s = HandleBytes(h);
        TQDispose(&h);
        return s;
    }

    // A fresh pane holding `text` without styles.
    void FreshPane(const std::string& text) {
        // The window of the previous pane goes first, since MakeEditPane puts a new one in place.
        if (win) win->Dispose();
        MakeEditPane();
        // A failed ASSERT here returns from this helper only; the calling test runs on.
        if (!text.empty()) ASSERT_EQ(pane->AppendTextRaw(text.data(), int32_t(text.size())), long(text.size()));
    }
};

TEST_F(StyleStorageTest, OneStyleLikeTheDefaultIsOneStyleAndOneRun) {
    MakeEditPane("just text");
    const std::string data = TakeBytes(pane->BuildStylesOld(0));
    // substr throws when it starts past the end, so the size is checked before the parts are cut
    // out.
    ASSERT_GE(data.size(), 13u);
    EXPECT_EQ(data.substr(0, 10), std::string("\0\0\0\0\0\0\0\1\0\1", 10));  // R = 1, S = 1
    EXPECT_EQ(data.substr(10, 3), std::string("\0\0\0", 3));                  // entry (0, 0)
    // This runs to the end of the data, so it also fixes the total at 16 bytes: 10 of header, 3
    // for the run, 3 for the style. The escape \12 is octal for 10.
    EXPECT_EQ(data.substr(13), std::string("\2\0\12", 3));                    // Arial, plain, 10 points
    const std::string compound = TakeBytes(pane->BuildStylesOld(1));
    // In the compound form bytes 2 and 3 hold the length of the whole data, high byte first.
    EXPECT_EQ(uint8_t(compound[2]) << 8 | uint8_t(compound[3]), int(compound.size()));
}

TEST_F(StyleStorageTest, CannedFontsAreNamedByIndexAndOthersByName) {
    MakeEditPane();
    Build({{"a", Styled(0, 10, 0, "Times")}, {"b", Styled(2, 11, 0, "Zapf Chancery")}, {"c", Styled(1, 10, 0, "Times")}});
    const std::string data = TakeBytes(pane->BuildStylesOld(0));
    EXPECT_EQ(uint8_t(data[4]), 1);  // one name written
    // The length byte 0x0d is 13, the letters of the name and its space; with it the name fills
    // bytes 10 to 23, and the run table starts at 24.
    EXPECT_EQ(data.substr(10, 14), std::string("\x0dZapf Chancery"));
    // The style entries name Times by its canned index and Zapf by 16.
    const std::string entries = data.substr(24 + 3 * 3);
    std::vector<int> fonts;
    // A style entry is 3 bytes, or 6 when the top bit of its second byte is set, so the walk has
    // to look at that bit to find the next entry.
    for (size_t i = 0; i < entries.size(); i += (uint8_t(entries[i + 1]) & 0x80) ? 6 : 3) fonts.push_back(uint8_t(entries[i]));
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), 11), fonts.end());
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), 16), fonts.end());
}

TEST_F(StyleStorageTest, StylesBeyondTwoHundredAndFiftyFiveAreWrittenAsIndexZero) {
    MakeEditPane();
    std::vector<Piece> pieces;
    // A different colour for each piece keeps the styles from being folded into one.
    for (int i = 0; i < 300; ++i) pieces.push_back({"x", Styled(0, 10, uint32_t(i + 1) << 8)});
    Build(pieces);
    const std::string data = TakeBytes(pane->BuildStylesOld(0));
    // The style count is a big-endian pair at bytes 8 and 9, the run count one at 6 and 7. All 300
    // runs are kept although only 255 styles are.
    EXPECT_EQ(uint8_t(data[8]) << 8 | uint8_t(data[9]), 255);
    const int runs = uint8_t(data[6]) << 8 | uint8_t(data[7]);
    ASSERT_EQ(runs, 300);
    int zero = 0;
    for (int i = 0; i < runs; ++i) zero += data[size_t(10 + 3 * i + 2)] == 0;
    // 255 styles have the indexes 0 to 254. That leaves 254 runs with an index above zero, and the
    // other 46 read 0.
    EXPECT_EQ(zero, 300 - 254);
}

TEST_F(StyleStorageTest, BadCompactDataIsRefusedAndLeavesNoRuns) {
    MakeEditPane();
    const std::string text = "0123456789";
    struct Case {
        const char* name;
        std::string data;
    };
    // Each entry breaks one rule. Position 0x20 is 32 in a text of 10; nine runs need 27 bytes
    // where 3 follow; a style with the 0x80 flag needs 6 bytes and has 4; font 0x40 comes with no
    // names at all; a name of 9 has 3 letters. The lengths are given explicitly because the data
    // holds zero bytes, and \x09 stands apart from abc, whose letters would otherwise be read as
    // hex digits.
    const Case cases[] = {
        {"version 1", std::string("\1\0\0\0\0\0\0\1\0\1" "\0\0\0" "\2\0\12", 16)},
        {"position past the text", std::string("\0\0\0\0\0\0\0\1\0\1" "\0\x20\0" "\2\0\12", 16)},
        {"run table past the end", std::string("\0\0\0\0\0\0\0\x09\0\1" "\0\0\0", 13)},
        {"style past the end", std::string("\0\0\0\0\0\0\0\1\0\2" "\0\0\0" "\2\0\12" "\2\x80\12\1", 20)},
        {"font past the list", std::string("\0\0\0\0\0\0\0\1\0\1" "\0\0\0" "\x40\0\12", 16)},
        {"name past the end", std::string("\0\0\0\0\1\0\0\0\0\0" "\x09" "abc", 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pane for each case, so that runs left by one could not show up in the next.
        FreshPane(text);
        EXPECT_EQ(pane->RestoreStylesOld(c.data.data(), long(c.data.size()), long(text.size())), 0);
        // Refusal must be complete: not even the runs read before the bad byte may stay.
        EXPECT_EQ(pane->GetStyleManager().FirstRun(), nullptr);
        EXPECT_EQ(Text(), text);
    }
}

TEST_F(StyleStorageTest, RepeatedUnusedStylesInCompactDataAreDroppedOnce) {
    MakeEditPane();
    const std::string text = "0123456789";
    FreshPane(text);
    // Three styles, the last two alike and used by no run: interning folds them
    // into one, which must be deleted once only.
    const std::string data("\0\0\0\0\0\0\0\1\0\3" "\0\0\0" "\2\0\12" "\2\1\12" "\2\1\12", 22);
    ASSERT_EQ(pane->RestoreStylesOld(data.data(), long(data.size()), long(text.size())), 1);
    // The only run starts at 0 and has no stored end; this gives it the 10 bytes of the text.
    pane->SetFinalRunLength(long(text.size()));
    // Only the style the run uses is left; the folded one is gone.
    EXPECT_EQ(pane->GetStyleManager().Styles().count, 1);
    EXPECT_EQ(Runs(), "run 0 10 font=Arial face=0 size=10 colour=000000 attrs=0\n");
}

TEST_F(StyleStorageTest, BothFieldsOfTheCorpusRoundTripByteForByte) {
    MakeEditPane();
    int n = 0;
    for (const auto& doc : Corpus()) {
        SCOPED_TRACE(n++);
        FreshPane("");
        Build(doc);
        const std::string text = Text();
        // Both forms and the listing are taken before FreshPane disposes of the window they come
        // from.
        const std::string native = TakeBytes(pane->BuildStyles(1252, 1252));
        const std::string compact = TakeBytes(pane->BuildStylesOld(0));
        ASSERT_FALSE(native.empty());
        const std::string runs = Runs();

        // Text first, then the styles.
        FreshPane(text);
        ASSERT_EQ(pane->RestoreStyles(native.data(), long(native.size()), 1252, 1252), 1);
        EXPECT_EQ(Runs(), runs);
        // Writing again and comparing bytes also catches differences that the Runs listing does
        // not show.
        EXPECT_EQ(TakeBytes(pane->BuildStyles(1252, 1252)), native);

        // Styles first, then the text.
        FreshPane("");
        ASSERT_EQ(pane->RestoreStyles(native.data(), long(native.size()), 1252, 1252), 1);
        // Here the styles are in place before there is any text, so the raw append has to leave
        // the restored runs as they are.
        ASSERT_EQ(pane->AppendTextRaw(text.data(), int32_t(text.size())), long(text.size()));
        pane->SetFinalRunLength(long(text.size()));
        EXPECT_EQ(TakeBytes(pane->BuildStyles(1252, 1252)), native);

        // The compact form keeps run boundaries below 32768 only.
        if (text.size() >= 32768) continue;
        // The third document has 5 + 40000 + 6 = 40011 bytes and has left the loop body by now;
        // the first two get here.
        FreshPane(text);
        ASSERT_EQ(pane->RestoreStylesOld(compact.data(), long(compact.size()), long(text.size())), 1);
        pane->SetFinalRunLength(long(text.size()));
        EXPECT_EQ(TakeBytes(pane->BuildStylesOld(0)), compact);
    }
}

// Pictures restored from stored styles are the document's images and are
// counted as such, so that taking one away again leaves the count right.
TEST_F(StyleStorageTest, RestoredPicturesAreCountedAsTheDocumentsImages) {
    MakeEditPane("ab");
    // Both pictures go in at offset 1, so the second ends up before the first. Their bytes differ,
    // so that the two images can be told apart.
    for (const char* bytes : {"first picture's bytes", "second picture's bytes"}) {
        pane->SetSelect(1, 1, 0, 0, 0);
        TQHandle h = 0;
        TQPtrToHandle(bytes, &h, uint32_t(std::strlen(bytes)));
        ASSERT_EQ(pane->InsertImage(&h, dtPNG, 0, 0), 1);
    }
    ASSERT_EQ(pane->ImageCount(), 2);
    const std::string text = Text();
    const std::string native = TakeBytes(pane->BuildStyles(1252, 1252));
    ASSERT_FALSE(native.empty());

    FreshPane(text);
    // The images have to come from the stored bytes, since the window that held the first ones is
    // gone.
    ASSERT_EQ(pane->RestoreStyles(native.data(), long(native.size()), 1252, 1252), 1);
    std::vector<CDocImage*> images;
    // The class is checked before the cast, because runs of plain text carry no object.
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next)
        if (r->object && r->object->ClassID() == kClassBodyPicture)
            images.push_back(static_cast<CBodyPicture*>(r->object)->GetImage());
    ASSERT_EQ(images.size(), 2u);
    // Two separate images are needed below: deleting the first must leave the second to be counted
    // and deleted.
    ASSERT_NE(images[0], images[1]);
    for (CDocImage* image : images) EXPECT_TRUE(pane->IsValidImage(image));
    EXPECT_EQ(pane->ImageCount(), 2);
    EXPECT_EQ(pane->DeleteImage(images[0]), 1);
    EXPECT_EQ(pane->ImageCount(), 1);
    EXPECT_EQ(pane->DeleteImage(images[1]), 1);
    EXPECT_EQ(pane->ImageCount(), 0);
}

TEST_F(StyleStorageTest, AnIndependentDecoderListsTheSameRunsAndStyles) {
    MakeEditPane();
    // The process number in the name keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("compact-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const auto& doc : Corpus()) {
        SCOPED_TRACE(n);
        FreshPane("");
        Build(doc);
        const std::string text = Text();
        const std::string compact = TakeBytes(pane->BuildStylesOld(0));
        // The long document is not skipped here, so the decoder has to handle wrapped positions
        // just as the pane does.
        FreshPane(text);
        ASSERT_EQ(pane->RestoreStylesOld(compact.data(), long(compact.size()), long(text.size())), 1);
        pane->SetFinalRunLength(long(text.size()));
        const auto file = dir / ("doc" + std::to_string(n++) + ".styles");
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the command reads it.
        std::ofstream(file, std::ios::binary) << compact;
        int status = -1;
        // The text length is passed along because the file does not tell where the last run ends.
        const std::string listed = CommandOutput("python3 '" + qvtest::SourceDir() + "/tests/tools/compactstyles.py' '" +
                                                     file.string() + "' " + std::to_string(text.size()),
                                                 &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(listed, Runs());
    }
    std::filesystem::remove_all(dir);
}

TEST_F(StyleStorageTest, CompactBoundariesPastThe16BitRangeMoveAsTheFormsArithmeticSays) {
    MakeEditPane();
    Build({{"head ", Styled(1, 10, 0)}, {std::string(40000, 'l'), nullptr}, {" tail", Styled(2, 10, 0)}});
    const std::string text = Text();
    const std::string compact = TakeBytes(pane->BuildStylesOld(0));
    FreshPane(text);
    ASSERT_EQ(pane->RestoreStylesOld(compact.data(), long(compact.size()), long(text.size())), 1);
    // In numbers: 40005 reads as -25531, the step from 5 is -25536, and adding 65534 gives 39998.
    // The boundary is then at 5 + 39998 = 40003, and the last run gets 40010 - 40003 = 7.
    pane->SetFinalRunLength(long(text.size()));
    // 40005 read as a signed 16-bit position steps back, and the step adds
    // 0xFFFE: the boundary lands two bytes early.
    EXPECT_EQ(Runs(), "run 0 5 font=Arial face=1 size=10 colour=000000 attrs=0\n"
                      "run 5 39998 font=Arial face=0 size=10 colour=000000 attrs=0\n"
                      "run 40003 7 font=Arial face=2 size=10 colour=000000 attrs=0\n");
}

TEST_F(StyleStorageTest, HostileStyleDataNeverDressesMoreThanTheText) {
    const std::string text = "short text";
    // Compact: a position that goes backwards steps by 0xFFFE.
    FreshPane(text);
    // The positions are 0, 5 and 2. The step from 5 to 2 is -3 and becomes 65531, far more than
    // the 10 bytes of text.
    const std::string back("\0\0\0\0\0\0\0\3\0\2" "\0\0\0" "\0\5\1" "\0\2\0" "\2\0\12" "\2\1\12", 25);
    ASSERT_EQ(pane->RestoreStylesOld(back.data(), long(back.size()), long(text.size())), 1);
    // Summed in 64 bits, so that absurd lengths cannot wrap round to a small total.
    int64_t total = 0;
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next) total += r->length;
    EXPECT_LE(total, int64_t(text.size()));

    // Native: a run list longer than the text it dresses.
    MakeEditPane();
    // The stored runs cover 200 bytes and are then laid on a text of 10, which they must fill
    // exactly.
    Build({{std::string(100, 'a'), nullptr}, {std::string(100, 'b'), Styled(1, 10, 0)}});
    const std::string native = TakeBytes(pane->BuildStyles(1252, 1252));
    FreshPane(text);
    ASSERT_EQ(pane->RestoreStyles(native.data(), long(native.size()), 1252, 1252), 1);
    total = 0;
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next) total += r->length;
    EXPECT_EQ(total, int64_t(text.size()));
    // The layout is worked out over the cut runs and must still produce lines.
    pane->ReCalc();
    EXPECT_FALSE(pane->Lines().empty());
}

TEST_F(StyleStorageTest, FormFeedsBecomePageBreaksOnce) {
    MakeEditPane("one\ftwo\fthree");
    // The end of 100 lies past the 13 bytes of text. The second call below takes the same range
    // and must find nothing left to convert.
    pane->ConvertFormFeeds(0, 100);
    auto breaks = [&]() {
        int count = 0;
        for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next)
            count += r->object && r->object->ClassID() == kClassBodyPageBreak;
        return count;
    };
    EXPECT_EQ(breaks(), 2);
    const std::string before = Stream();
    pane->ConvertFormFeeds(0, 100);
    EXPECT_EQ(breaks(), 2);
    EXPECT_EQ(Stream(), before);
}

TEST_F(StyleStorageTest, TheFinalRunTakesWhatRemainsAndNoRunPassesTheText) {
    MakeEditPane();
    Build({{"aaaa", nullptr}, {"bbbb", Styled(1, 10, 0)}});
    // The number passed counts, not the 8 bytes of text in the pane: 20 less the first run's 4
    // leaves 16 for the last.
    pane->SetFinalRunLength(20);
    EXPECT_EQ(pane->GetStyleManager().FirstRun()->length, 4);
    EXPECT_EQ(pane->GetStyleManager().LastRun()->length, 16);
    // Shorter than the runs before the last: they are cut where the text ends.
    pane->SetFinalRunLength(3);
    // With 3 bytes in all, the first run is cut from 4 to 3, and the last stays in the list with
    // length 0.
    EXPECT_EQ(pane->GetStyleManager().FirstRun()->length, 3);
    EXPECT_EQ(pane->GetStyleManager().LastRun()->length, 0);
}

TEST_F(StyleStorageTest, CompactStylesReadBeforeAShorterTextAreCutToIt) {
    // A negative position steps back and so adds 0xFFFE: runs of 65518 and 16
    // bytes and a last one, read before any text; then a text of 3 bytes
    // arrives.
    FreshPane("");
    const std::string data("\0\0\0\0\0\0\0\3\0\2" "\0\0\0" "\xff\xf0\1" "\0\0\0" "\2\0\12" "\2\1\12", 25);
    // With a text length of 0 the positions are accepted, although past a text that is there they
    // are refused.
    ASSERT_EQ(pane->RestoreStylesOld(data.data(), long(data.size()), 0), 1);
    ASSERT_EQ(pane->AppendTextRaw("abc", 3), 3);
    pane->SetFinalRunLength(3);
    int64_t total = 0;
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next) {
        // Checked for each run, since a negative length could hide in a total that comes out
        // right.
        EXPECT_GE(r->length, 0);
        total += r->length;
    }
    EXPECT_EQ(total, 3);
    pane->ReCalc();
    EXPECT_FALSE(pane->Lines().empty());
}

}  // namespace
}  // namespace edtest
