// Drawing of the document: images decoded by the framework's readers from files
// that netpbm made, the icon and name of an image that cannot be shown, and the
// drawing of text runs and body objects, with a font whose glyphs are solid
// boxes so that every glyph can be found where measuring puts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document/bodyobjects.h"
#include "document/docimage.h"
#include "document/styledraw.h"
#include "document/stylemeasure.h"
#include "document/styles.h"
#include "draw_fixture.h"
#include "framework/graphics/graphicsconv.h"
#include "platform/locations.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/cfile.h"
#include "tests/support/scripted_file_dialogs.h"

namespace {

using doctest::Bytes;
using doctest::FromHandle;
using doctest::MadeBy;
using doctest::QuadrantAt;
using doctest::ToHandle;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(int(GetRValue(a)) - GetRValue(b)) <= tolerance &&
           std::abs(int(GetGValue(a)) - GetGValue(b)) <= tolerance &&
           std::abs(int(GetBValue(a)) - GetBValue(b)) <= tolerance;
}

class DocImageDrawTest : public doctest::DocDrawTest {
protected:
    // The image drawn at twice its size at (10, 10) matches the source picture
    // at the centre of every source pixel block.
    void ExpectQuadrants(int w, int h, int tolerance) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Skip the pixels next to a quadrant edge, where lossy codecs blur.
                if (tolerance && (std::abs(x - w / 2) < 2 || std::abs(y - h / 2) < 2)) continue;
                COLORREF got = Px(10 + 2 * x + 1, 10 + 2 * y + 1);
                ASSERT_TRUE(Near(got, QuadrantAt(x, y, w, h), tolerance))
                    << "at " << x << "," << y << " got " << std::hex << got;
            }
    }
};

TEST_F(DocImageDrawTest, PicturesFromOtherProgramsDecodeAndDrawLikeTheirSource) {
    const int w = 16, h = 12;
    struct Case {
        const char* what;
        const char* pipeline;
        int32_t type;      // 0: known by the name's suffix
        const char* name;
        int tolerance;
    } cases[] = {
        {"PNG by type", "pnmtopng", dtPNG, "a.png", 0},
        {"PNG by name", "pnmtopng", 0, "photo.png", 0},
        {"BMP file as a DIB", "ppmtobmp", dtMSWDIB, "a.bmp", 0},
        {"8-bit BMP by name", "ppmtobmp -bpp 8", 0, "scan.bmp", 0},
        {"JPEG by name", "pnmtojpeg -quality 95", 0, "photo.jpg", 40},
        {"GIF by type", "ppmtogif", dtQVGif, "a.gif", 0},
        {"interlaced GIF by name", "ppmtogif -interlace", 0, "anim.gif", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = MadeBy(c.pipeline, w, h);
        ASSERT_FALSE(bytes.empty()) << c.pipeline;
        Clear(kWhite);
        CDocImage image;
        image.SetAttachName(c.name, int32_t(strlen(c.name)), 0);
        TQHandle data = ToHandle(bytes);
        ASSERT_EQ(image.SetData(&data, c.type, nullptr), 0);
        ASSERT_EQ(image.GetViewState(), kViewReadyToView);
        EXPECT_EQ(image.GetStoredDataType(), 0) << "the decoded image holds the data";
        TQPoint size{};
        image.GetSize(&size);
        EXPECT_EQ(size.x, w);
        EXPECT_EQ(size.y, h);
        // The data is kept as it came, for saving and copying.
        TQHandle copy = 0;
        int32_t type = -1;
        ASSERT_EQ(image.GetData(&copy, &type, nullptr), 0);
        EXPECT_EQ(FromHandle(copy), bytes);
        TQDispose(&copy);
        RECT dest{10, 10, 10 + 2 * w, 10 + 2 * h};
        image.Draw(nullptr, &dest, 0);
        ExpectQuadrants(w, h, c.tolerance);
        EXPECT_EQ(Px(9, 9), kWhite) << "nothing outside the object rectangle";
        EXPECT_EQ(Px(10 + 2 * w, 10 + 2 * h), kWhite);
    }
}

TEST_F(DocImageDrawTest, ThePictureIsClippedToTheGivenArea) {
    Bytes bytes = MadeBy("pnmtopng", 16, 12);
    ASSERT_FALSE(bytes.empty());
    CDocImage image;
    TQHandle data = ToHandle(bytes);
    image.SetData(&data, dtPNG, nullptr);
    RECT dest{10, 10, 42, 34}, clip{0, 0, 26, 200};
    image.Draw(&clip, &dest, 0);
    EXPECT_EQ(Px(12, 12), RGB(255, 0, 0));
    EXPECT_EQ(Px(30, 12), kWhite) << "right of the clip";
}

TEST_F(DocImageDrawTest, UndecodableDataDrawsItsNameUnderTheIconAndIsOnlyOfferedForSaving) {
    CDocImage image;
    const std::string name = "quarterly report.pdf";
    image.SetAttachName(name.data(), int32_t(name.size()), 0);
    Bytes junk(300, 0x5A);
    TQHandle data = ToHandle(junk);
    ASSERT_EQ(image.SetData(&data, 0, nullptr), 0);
    EXPECT_EQ(image.GetViewState(), kViewUnviewable);

    // Viewing offers the save dialog under the name, suffix kept; the file the
    // user picks gets the bytes, and nothing is started.
    const std::string folder = qvtest::Home() + "/saved";
    std::filesystem::create_directories(folder);
    std::string win;
    ASSERT_TRUE(QvWinFolder(folder, win));
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({win + "\\kept.pdf"});
    EXPECT_EQ(image.View(), 0);
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].pick, pickSave);
    EXPECT_EQ(QvRecordedFileDialogs()[0].initialName, "quarterly report.pdf");
    EXPECT_EQ(doctest::ReadAll(folder + "/kept.pdf"), junk);
    QvScriptFileDialogAnswers({});
    QvClearRecordedFileDialogs();

    // A box 50 high: the icon takes the top 36 pixels, the name the band 18..29
    // pixels below the icon's centre (18 below the box's top).
    RECT box{20, 10, 180, 60};
    image.Draw(nullptr, &box, 0);
    EXPECT_GT(Ink(RECT{20, 10 + 18 + 18, 180, 10 + 18 + 29}), 20) << "the name is drawn in its band";
    EXPECT_EQ(Ink(RECT{20, 10 + 18 + 29, 180, 60}), 0) << "nothing below the band";
    EXPECT_EQ(Ink(RECT{0, 0, 200, 10}), 0);

    // Selected: the box is filled with the highlight colour first.
    Clear(kWhite);
    image.Draw(nullptr, &box, 1);
    EXPECT_EQ(Px(21, 11), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(Px(179, 59), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(Px(19, 11), kWhite);

    // A box too low for the name shows no name.
    Clear(kWhite);
    RECT low{20, 10, 180, 40};
    image.Draw(nullptr, &low, 0);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0);
}

TEST_F(DocImageDrawTest, ADibIsSavedAsABmpFileNetpbmReads) {
    Bytes bmp = MadeBy("ppmtobmp", 16, 12);
    TQHandle data = ToHandle(bmp);
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(data, dtMSWDIB, 0), 0);
    CDocImage image;
    image.SetAttachName("scan", 4, 0);
    image.SetData(&data, dtMSWDIB, nullptr);
    ASSERT_EQ(image.GetViewState(), kViewReadyToView);

    const std::string folder = qvtest::Home() + "/saved";
    std::filesystem::create_directories(folder);
    std::string win;
    ASSERT_TRUE(QvWinFolder(folder, win));
    std::ofstream(folder + "/old.bmp") << "an older file of that name";
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({win + "\\old.bmp"});
    CFile* where = NewDiskFile();
    ASSERT_EQ(where->IByPath((win + "\\elsewhere.txt").c_str()), 0);
    EXPECT_EQ(image.Save(where, 1), 0);
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].initialName, "scan.bmp") << "named for its type";
    EXPECT_EQ(QvRecordedFileDialogs()[0].initialFolder, win) << "in the given file's folder";
    char chosen[260];
    ASSERT_EQ(where->GetPath(chosen, sizeof chosen), 0);
    EXPECT_EQ(std::string(chosen), win + "\\old.bmp") << "the caller's file receives the location";
    where->Dispose();
    EXPECT_EQ(doctest::ReadAll(folder + "/old.bmp"), bmp) << "the file header is back on disk";
    EXPECT_EQ(doctest::Run("bmptopnm '" + folder + "/old.bmp' >/dev/null 2>&1"), 0);
    QvScriptFileDialogAnswers({});
    QvClearRecordedFileDialogs();

    CDocImage nameless;
    TQHandle more = ToHandle(bmp);
    nameless.SetData(&more, 0, nullptr);
    EXPECT_EQ(nameless.Save(nullptr, 0), -1) << "no name: no dialog";
    EXPECT_TRUE(QvRecordedFileDialogs().empty());
}

// ---- Text runs ----

class TextDrawTest : public doctest::DocDrawTest {
protected:
    // Draws a piece whose rectangle starts at the text area's left edge (12) and
    // whose top is 20, baseline 15 below it; both passes.
    double Draw(CStyle& style, const std::string& text, int selected = 0, int32_t scale = 100, int32_t viewMode = 0,
                int softEnd = 0, double right = 190) {
        line = text;
        double left = 0;
        for (int pass = 1; pass >= 0; --pass) {
            tDrawParams dp;
            dp.lineText = line.c_str();
            dp.pieceOffsetInLine = 0;
            dp.length = int32_t(line.size());
            dp.pieceRect = tFloatRect{20, double(ScaleCoordinate(10, scale) + 2), 40, right};
            dp.lineRect = tLongRect{20, 0, 40, 200};
            dp.baseline = 15;
            dp.fontCache = &cache;
            dp.scratchStyle = &scratch;
            dp.selected = selected;
            dp.scale = scale;
            dp.viewMode = viewMode;
            dp.softEnd = softEnd;
            dp.backgroundPass = pass;
            style.Draw(nullptr, &dp);
            left = dp.pieceRect.left;
        }
        return left;
    }
    double MeasuredWidth(CStyle& style, const std::string& text) {
        line = text;
        tMeasureParams mp;
        mp.text = line.c_str();
        mp.pieceOffset = 0;
        mp.length = int32_t(line.size());
        mp.x = 12;
        mp.width = 188;
        mp.lineWidth = 200;
        mp.fontCache = &cache;
        mp.scratchStyle = &scratch;
        style.Measure(nullptr, &mp);
        return mp.width;
    }
    // Columns [from, to) of row y that hold the colour.
    std::string Row(int y, COLORREF c, int from = 0, int to = 80) const {
        std::string s;
        for (int x = from; x < to; ++x) s += Px(x, y) == c ? '#' : '.';
        return s;
    }

    std::string line;
    CFontDef cache;
    CTextStyle scratch;
};

TEST_F(TextDrawTest, GlyphsLandWhereMeasuringPutsThem) {
    CTextStyle s;
    // "ab" at 12 (5 pixels a character), the tab to the stop at 36 (+12), "c" there.
    double end = Draw(s, "ab\tc");
    EXPECT_EQ(Row(30, kBlack, 10, 56), std::string("..####.####") + std::string(27, '.') + "####....");
    EXPECT_EQ(end, 12 + MeasuredWidth(s, "ab\tc"));
    EXPECT_EQ(end, 53);
    // Glyph boxes span ascent rows above the baseline (35): rows 25..34.
    EXPECT_EQ(Px(13, 24), kWhite);
    EXPECT_EQ(Px(13, 25), kBlack);
    EXPECT_EQ(Px(13, 34), kBlack);
    EXPECT_EQ(Px(13, 35), kWhite);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 20}), 0) << "nothing above the piece";
}

TEST_F(TextDrawTest, BoldSuperscriptAndSubscriptFollowTheirMetrics) {
    CTextStyle bold;
    bold.SetFace(kFaceBold, kFaceBold);
    EXPECT_EQ(Draw(bold, "ab"), 12 + 12) << "6 pixels a bold character";
    EXPECT_EQ(Row(30, kBlack, 10, 26), "..#####.#####...");

    // Superscript: size 10 / 2 + 2 = 7, 3 pixels a character, tops aligned with
    // the main font (its top row 25).
    Clear(kWhite);
    CTextStyle sup;
    sup.SetFace(kFaceSuperscript, kFaceSuperscript);
    Draw(sup, "x");
    EXPECT_EQ(Px(12, 24), kWhite);
    EXPECT_EQ(Px(12, 25), kBlack);
    EXPECT_EQ(Px(12, 31), kBlack);
    EXPECT_EQ(Px(12, 32), kWhite);

    // Subscript: bottoms of the line heights aligned (main 12, secondary 8):
    // baseline 35 - 10 + 12 - 8 + 7 = 36.
    Clear(kWhite);
    CTextStyle sub;
    sub.SetFace(kFaceSubscript, kFaceSubscript);
    Draw(sub, "x");
    EXPECT_EQ(Px(12, 28), kWhite);
    EXPECT_EQ(Px(12, 29), kBlack);
    EXPECT_EQ(Px(12, 35), kBlack);
    EXPECT_EQ(Px(12, 36), kWhite);
}

TEST_F(TextDrawTest, BackgroundsAndSelection) {
    CTextStyle plain;
    Draw(plain, "abc");
    EXPECT_EQ(Px(12, 21), kWhite) << "white unselected background is not painted";

    Clear(kWhite);
    CTextStyle yellow;
    yellow.SetBackColour(TQRGBColour{255, 255, 0, 0});
    Draw(yellow, "abc");
    EXPECT_EQ(Px(12, 21), RGB(255, 255, 0));
    EXPECT_EQ(Px(26, 39), RGB(255, 255, 0));
    EXPECT_EQ(Px(27, 21), kWhite) << "only the text's block";
    EXPECT_EQ(Px(13, 30), kBlack) << "text over the background";

    // Selected text on the highlight; black text that would not stand out turns
    // to the window-background colour.
    Clear(kWhite);
    Draw(plain, "abc", 1);
    const COLORREF hi = Sys(COLOR_HIGHLIGHT);
    EXPECT_EQ(Px(12, 21), hi);
    int32_t sum = GetRValue(hi) + GetGValue(hi) + GetBValue(hi);
    if (sum < 300) {
        EXPECT_EQ(Px(13, 30), Sys(COLOR_WINDOW)) << "black on a dark highlight";
    } else {
        EXPECT_EQ(Px(13, 30), kBlack);
    }

    // A carriage return shows as a 10-pixel block only when selected.
    Clear(kWhite);
    Draw(plain, "a\r");
    EXPECT_EQ(Ink(RECT{17, 20, 40, 40}), 0);
    Clear(kWhite);
    Draw(plain, "a\r", 1);
    EXPECT_EQ(Px(26, 21), hi);
    EXPECT_EQ(Px(27, 21), kWhite);
}

TEST_F(TextDrawTest, HiddenTextStrikeThroughAndSoftEnds) {
    CTextStyle hidden;
    hidden.SetAttrs(kAttrHidden);
    Draw(hidden, "abc");
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0);

    // Strike-through: a bar 10 / 10 + 1 = 2 thick centred on 35 - 10 / 3 = 32,
    // from the text's start to its end, over the gaps between glyphs too.
    CTextStyle struck;
    struck.SetFace(kFaceStrike, kFaceStrike);
    Draw(struck, "ab");
    EXPECT_EQ(Row(31, kBlack, 10, 24), "..##########..");
    EXPECT_EQ(Px(16, 31), kBlack) << "the gap between the glyph boxes";
    EXPECT_EQ(Px(16, 32), kBlack);
    EXPECT_EQ(Px(16, 30), kWhite);
    EXPECT_EQ(Px(16, 33), kWhite);

    // At a soft line end the last stretch's block reaches the piece's right edge.
    Clear(kWhite);
    CTextStyle yellow;
    yellow.SetBackColour(TQRGBColour{255, 255, 0, 0});
    EXPECT_EQ(Draw(yellow, "ab ", 0, 100, 0, 1, 120), 120);
    EXPECT_EQ(Px(119, 21), RGB(255, 255, 0));
}

TEST_F(TextDrawTest, ExactScalingPlacesCharactersAtTheirScaledPositions) {
    CTextStyle s;
    // At 150 %: fast drawing scales the size (15 points: 7 pixels a character);
    // exact drawing places character i at floor(5 i x 1.5 + x + 0.5) with the
    // scaled font's glyphs. The text starts at 15 + 2 = 17.
    Draw(s, "abcd", 0, 150, 0);
    EXPECT_EQ(Row(30, kBlack, 17, 45), "######.######.######.######.");
    Clear(kWhite);
    Draw(s, "abcd", 0, 150, 1);
    // Ends at floor(7.5 + 17.5) = 25, 32, 40, 47: advances 8, 7, 8, 7 (each box
    // one pixel narrower than its advance).
    EXPECT_EQ(Row(30, kBlack, 17, 47), "#######.######.#######.######.");
}

// ---- Body objects ----

TEST_F(TextDrawTest, PicturesDrawTheirImageInTheirRectangle) {
    Bytes bytes = MadeBy("pnmtopng", 16, 12);
    ASSERT_FALSE(bytes.empty());
    auto* image = new CDocImage;
    TQHandle data = ToHandle(bytes);
    image->SetData(&data, dtPNG, nullptr);
    CBodyPicture picture;
    picture.SetImage(image);
    tLongRect r{22, 30, 34, 46};
    picture.SetObjRect(&r);
    CPictureStyle style;

    tDrawParams dp;
    dp.pieceRect = tFloatRect{20, 25, 40, 190};
    dp.lineRect = tLongRect{20, 0, 40, 200};
    dp.backgroundPass = 0;
    style.Draw(&picture, &dp);
    EXPECT_EQ(Px(30, 22), RGB(255, 0, 0));
    EXPECT_EQ(Px(45, 33), RGB(255, 255, 0));
    EXPECT_EQ(Px(29, 22), kWhite);
    EXPECT_EQ(dp.pieceRect.left, 46 + 5) << "the object's right plus the space";

    // The background pass paints the selected piece up to the object's right + space.
    Clear(kWhite);
    dp.pieceRect.left = 25;
    dp.backgroundPass = 1;
    dp.selected = 1;
    style.Draw(&picture, &dp);
    EXPECT_EQ(Px(25, 20), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(Px(50, 39), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(Px(51, 30), kWhite);

    // A picture without an image draws nothing and leaves the piece alone.
    Clear(kWhite);
    CBodyPicture empty;
    empty.SetObjRect(&r);
    dp.backgroundPass = 0;
    dp.pieceRect.left = 25;
    style.Draw(&empty, &dp);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0);
    EXPECT_EQ(dp.pieceRect.left, 25);
    picture.SetImage(nullptr);
    delete image;
}

TEST_F(TextDrawTest, RulesAndPageBreaks) {
    CRuleStyle rule;
    rule.SetRuleWidth(500);
    tDrawParams dp;
    dp.pieceRect = tFloatRect{20, 10, 40, 110};
    dp.backgroundPass = 1;
    rule.Draw(nullptr, &dp);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0) << "nothing in the background pass";
    dp.backgroundPass = 0;
    rule.Draw(nullptr, &dp);
    // Half the width, centred: 35..85; from the top + 4 to the bottom - 4.
    EXPECT_EQ(Px(35, 24), kBlack);
    EXPECT_EQ(Px(84, 35), kBlack);
    EXPECT_EQ(Px(34, 30), kWhite);
    EXPECT_EQ(Px(85, 30), kWhite);
    EXPECT_EQ(Px(50, 23), kWhite);
    EXPECT_EQ(Px(50, 36), kWhite);

    Clear(kWhite);
    rule.ShowHide(0);
    rule.Draw(nullptr, &dp);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0) << "a hidden rule";

    CPageBreakStyle pageBreak;
    dp.viewMode = 3;
    pageBreak.Draw(nullptr, &dp);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0) << "the slideshow shows no page breaks";

    // Normal view: a line at the middle (30) from 12 to 22, the label's glyph
    // boxes (8 points: 4 pixels each) from 26, the line again 2 after them.
    dp.viewMode = 0;
    pageBreak.Draw(nullptr, &dp);
    EXPECT_EQ(Row(30, kBlack, 10, 34), "..##########....###.###.") << "the line, then the label";
    // The label's baseline is 4 below the middle (34): glyph rows 26..33.
    EXPECT_EQ(Px(26, 33), kBlack);
    EXPECT_EQ(Px(26, 26), kBlack);
    EXPECT_EQ(Px(26, 25), kWhite);
    EXPECT_EQ(Px(26, 34), kWhite);
    EXPECT_EQ(Px(107, 30), kBlack) << "the line runs to the right less 2";
    EXPECT_EQ(Px(108, 30), kWhite);

    // Other view modes: a shadow line 3 below the top.
    Clear(kWhite);
    dp.viewMode = 1;
    pageBreak.Draw(nullptr, &dp);
    EXPECT_EQ(Px(50, 23), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(Px(50, 24), kWhite);
}

TEST_F(TextDrawTest, MarkersDrawOnlyInEditablePanes) {
    CMarkerStyle marker;
    CBodyLink link;
    tLongRect r{22, 30, 33, 35};
    link.SetObjRect(&r);
    tDrawParams dp;
    dp.pieceRect = tFloatRect{20, 25, 40, 190};
    dp.selected = 1;
    dp.editable = 0;
    marker.Draw(&link, &dp);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0);
    EXPECT_EQ(dp.pieceRect.left, 25);

    dp.editable = 1;
    marker.Draw(&link, &dp);
    EXPECT_EQ(Px(25, 20), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(Px(34, 39), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(Px(35, 30), kWhite);
    EXPECT_EQ(dp.pieceRect.left, 35);

    Clear(kWhite);
    CBodyQuote quote;
    quote.SetObjRect(&r);
    dp.pieceRect.left = 25;
    marker.Draw(&quote, &dp);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0) << "a quote mark takes space but draws nothing";
}

}  // namespace

namespace {

// The measurer over the platform's fonts draws text where it measures it.
TEST_F(TextDrawTest, PlatformFontsDrawWithinTheWidthTheyMeasure) {
    std::unique_ptr<CDocTextMeasurer> gdi = NewGdiTextMeasurer();
    gpDocTextMeasurer = gdi.get();
    CTextStyle s;
    s.SetSize(12);
    const double end = Draw(s, "Hello, world");
    const int width = int(end) - 12;
    EXPECT_GT(width, 40);
    EXPECT_GT(Ink(RECT{12, 20, 12 + width / 2, 40}), 10) << "ink in the first half";
    EXPECT_GT(Ink(RECT{12 + width / 2, 20, 12 + width, 40}), 10) << "and in the second";
    EXPECT_EQ(Ink(RECT{13 + width, 0, 200, 120}), 0) << "nothing past the measured width";
    EXPECT_EQ(Ink(RECT{0, 0, 11, 120}), 0);
    gpDocTextMeasurer = &metrics;
}

}  // namespace
