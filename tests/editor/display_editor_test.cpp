// The editing pane on a real X display with the pinned fonts: the screen shows
// what the pane drew, and the caret and the selection highlight stand where
// the font's own advances (read here from FreeType) put the characters.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/docimage.h"
#include "document/textmeasure.h"
#include "editor/doceditpane.h"
#include "framework/exchange/clipboard.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "foundation/handles.h"
#include "tests/editor/picture_bytes.h"
#include "tests/harness/recording_app.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

// Compares three things at chosen pixels: what the pane painted into its window surface, what a
// grab of the X screen holds, and where FreeType says the characters belong. A test opens its
// session with the tools it needs, or skips, then calls Open for a window with text and starts the
// display driver. ScreenMatches then refills the shared screen image that Shown reads, so it has
// to run before Shown means anything. The clipboard tests exchange text, RTF, HTML and pictures
// with programs run from the shell, and keep handling messages while those programs read from the
// pane.
uint32_t Rgb(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

// Pixel advances of the default font (Arial, which the pinned configuration
// answers with Liberation Sans) at 10 points on a screen of `dpi`.
class FontAdvances {
public:
    // The size is rounded to whole pixels first: at 96 dpi, 10 points is 13.33 and becomes 13.
    // Passing 13 * 64 at 72 dpi then asks FreeType for exactly 13 pixels, since one point is one
    // pixel there. ok stays false if any step fails, and Width must not be used then.
    explicit FontAdvances(int dpi) {
        ok = FT_Init_FreeType(&library) == 0 &&
             FT_New_Face(library, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0, &face) == 0;
        if (ok) {
            const long em = std::lround(10.0 * dpi / 72.0);
            ok = FT_Set_Char_Size(face, 0, em * 64, 72, 72) == 0;
        }
    }
    ~FontAdvances() {
        // The face goes before the library that made it. Both start as null, so a constructor that
        // stopped halfway is cleaned up correctly too.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // Takes each byte as one character code and adds up whole-pixel advances without kerning. A
    // glyph that cannot be loaded gives -1 rather than a partial width.
    int Width(const std::string& text) const {
        int w = 0;
        for (unsigned char c : text) {
            if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT) != 0) return -1;
            // Advances are in 64ths of a pixel and are rounded one by one, not as a sum: 464 is
            // 7.25 pixels, and (464 + 32) >> 6 gives 7. Rounding only the total would drift from
            // positions built of whole-pixel steps.
            w += int((face->glyph->advance.x + 32) >> 6);
        }
        return w;
    }
    bool ok = false;

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The session is not opened in SetUp, because the tests need different tools; each one opens it
// and skips with the returned reason. The measurer has to be in place before Open lays out the
// text.
class DisplayEditor : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gpDocTextMeasurer;
        gdi = NewGdiTextMeasurer();
        gpDocTextMeasurer = gdi.get();
    }
    void TearDown() override {
        // The window goes while the stage and the display still exist, and the measurer is put
        // back last. The flags and the null check let this run after a skip or after an Open that
        // stopped early.
        if (window) window->Dispose();
        if (stageOpen) qvharness::CloseStage();
        if (started) QvDisplayStop();
        gpDocTextMeasurer = saved;
    }
    // A shown document window with the text in its pane.
    void Open(const std::string& text) {
        qvharness::CRecordingApp* app = qvharness::OpenStage();
        // Set before the first assertion, so a failure further down still closes the stage in
        // TearDown.
        stageOpen = true;
        ASSERT_EQ(app->IApp(0), 0);
        window = new qvharness::CRecordingWin("Document");
        RECT bounds{40, 40, 440, 240};
        ASSERT_EQ(window->IWin("Document", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp),
                  0);
        pane = new CDocEditPane;
        RECT client{};
        GetClientRect(window->GetWindHnd(), &client);
        ASSERT_EQ(pane->IDocEditPane(1, &client, window, window), 0);
        pane->GetTextObject()->Insert(text.data(), 0, int32_t(text.size()));
        // The text goes straight into the text object, so the style run covering it is added by
        // hand. Its length has to equal the inserted length; for an empty text that is a run of
        // length 0. ReCalc comes after both, as it needs them to build the lines.
        auto* run = new CStyleRun;
        run->length = int32_t(text.size());
        run->style = new CTextStyle(&pane->GetDefaultStyle());
        pane->GetStyleManager().AppendRun(run);
        pane->ReCalc();
        window->Show();
        // The window's pane has the focus, as an editor's has: only then does
        // it show its caret.
        pane->BecomeFocus();
        pane->Activate();
    }
    // What the window drew and what the screen shows at a point of the pane.
    uint32_t Drawn(int x, int y) {
        POINT s{x, y};
        ClientToScreen(pane->GetWindHnd(), &s);
        RECT w{};
        // The surface starts at the window's top left corner, not the screen's. With the window at
        // 40,40, a pane point at 52,75 on the screen is column 12, row 35 of the surface.
        GetWindowRect(window->GetWindHnd(), &w);
        QvSurface* surface = QvWindowSurface(window->GetWindHnd());
        // The stride is in bytes and a pixel takes four, hence the division. The mask drops the
        // top byte so the value can be compared with a grabbed pixel.
        return QvSurfacePixels(surface)[size_t(s.y - w.top) * (QvSurfaceStride(surface) / 4) + size_t(s.x - w.left)] &
               0xFFFFFF;
    }
    // Reads the last grab only and never takes a new one; before the first grab sw and sh are 0
    // and every point counts as off the screen.
    uint32_t Shown(int x, int y) {
        POINT s{x, y};
        ClientToScreen(pane->GetWindHnd(), &s);
        // The off-screen value has its top byte set, which Drawn always masks away, so a point
        // outside the screen can never pass as a match.
        return s.x >= 0 && s.y >= 0 && s.x < sw && s.y < sh ? screen[size_t(s.y) * size_t(sw) + size_t(s.x)]
                                                             : 0xFFFFFFFFu;
    }
    // Grabs the screen until it shows what the window drew at the points.
    // Each grab follows the window's paint: a grab while the pane's update was
    // still pending would find the old picture on both and call it a match.
    bool ScreenMatches(const std::vector<POINT>& points, std::string* report) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            qvtest::RunMessagesUntil(
                [&] {
                    // Both windows are asked, since the frame and the pane have update regions of
                    // their own and either may still be waiting to paint.
                    return !GetUpdateRect(window->GetWindHnd(), nullptr, FALSE) &&
                           !GetUpdateRect(pane->GetWindHnd(), nullptr, FALSE);
                },
                10000);
            qvtest::RunMessages(200);
            qvharness::DrainMessages();
            if (!qvtest::GrabScreen(screen, sw, sh)) return false;
            // Cleared on every attempt, so after ten failures the report names only the points
            // that differed in the last comparison, in pane coordinates such as "52,80 ".
            report->clear();
            for (const POINT& p : points)
                if (Drawn(p.x, p.y) != Shown(p.x, p.y))
                    *report += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
            if (report->empty()) return true;
        }
        return false;
    }

    qvtest::DisplaySession session_;
    CDocTextMeasurer* saved = nullptr;
    std::unique_ptr<CDocTextMeasurer> gdi;
    qvharness::CRecordingWin* window = nullptr;
    CDocEditPane* pane = nullptr;
    bool stageOpen = false;
    bool started = false;
    // The last grab, row after row and sw pixels wide, so point x,y is at y * sw + x.
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
};

TEST_F(DisplayEditor, TheCaretAndTheSelectionStandWhereTheFontPutsTheCharacters) {
    const std::string why = session_.Open({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    HDC screenDC = GetDC(nullptr);
    // The resolution comes from the same screen the pane is measured for; a fixed dpi here could
    // pick another pixel size and shift every expected column.
    FontAdvances font(GetDeviceCaps(screenDC, LOGPIXELSY));
    ReleaseDC(nullptr, screenDC);
    ASSERT_TRUE(font.ok);
    const std::string text = "Hello world, shown in an editing pane";
    Open(text);
    QvClockUseFake(false);
    ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
    started = true;

    // The text starts 12 pixels into the column (its 2-pixel edge and the
    // 10-pixel document margin).
    const tLineRec line = pane->Lines()[0];
    // x6 is the left edge of "world" and x11 the first column after it. If the first six
    // characters measured 34 pixels, x6 would be 46. The highlight is expected from x6 up to but
    // not including x11.
    const int x6 = 12 + font.Width(text.substr(0, 6)), x11 = 12 + font.Width(text.substr(0, 11));
    pane->SetSelection(6, 11);
    pane->Inval();
    const int row = line.bottom - 1;  // below the baseline: no glyph of "world" reaches it
    std::string report;
    // The points are the first and last selected columns, their neighbours just outside, and the
    // middle. An error of one pixel at either end of the highlight therefore shows.
    ASSERT_TRUE(ScreenMatches({{x6, row}, {x11 - 1, row}, {x6 - 1, row}, {x11, row}, {(x6 + x11) / 2, row}}, &report))
        << "the screen differs from the window at " << report;
    const uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT)), window_ = Rgb(GetSysColor(COLOR_WINDOW));
    for (int x = x6; x < x11; ++x)
        EXPECT_EQ(Shown(x, row), highlight) << "selected at " << x << " (the window drew " << Drawn(x, row) << ")";
    EXPECT_EQ(Shown(x6 - 1, row), window_);
    EXPECT_EQ(Shown(x11, row), window_);

    // The caret after "Hel": one column ending where "l" ends.
    pane->SetSelection(3, 3);
    pane->Inval();
    // The caret fills the column just before the insertion position. If "Hel" measured 19 pixels,
    // the position would be 31 and the caret column 30, which is why pointH is expected to be
    // caret + 1.
    const int caret = 12 + font.Width("Hel") - 1;
    const uint32_t ink = Rgb(GetSysColor(COLOR_WINDOWTEXT));
    // The focused pane's caret blinks: it is on the screen within a few blinks.
    bool inked = false;
    // A grab may fall in the blink's off phase, where window and screen agree that there is no
    // caret. That is a valid match without ink, so up to 20 matching grabs are taken until one
    // catches the caret.
    for (int attempt = 0; attempt < 20 && !inked; ++attempt) {
        ASSERT_TRUE(ScreenMatches({{caret, row}, {caret + 2, row}, {caret - 2, row}}, &report))
            << "the screen differs from the window at " << report;
        inked = Shown(caret, row) == ink;
    }
    EXPECT_EQ(pane->SelActive().pointH, caret + 1);
    EXPECT_TRUE(inked) << "no caret column at " << caret;
    // Background two columns to either side shows that the caret is narrow and that the earlier
    // highlight on this row has gone.
    EXPECT_EQ(Shown(caret + 2, row), window_);
    EXPECT_EQ(Shown(caret - 2, row), window_);
}

TEST_F(DisplayEditor, ThePageFrameAndItsShadowShowOnTheScreen) {
    const std::string why = session_.Open({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    Open("A page of text");
    pane->SetViewMode(kViewPage);
    QvClockUseFake(false);
    ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
    started = true;
    pane->Inval();
    tLongRect page;
    pane->GetEnclosingPageRect(nullptr, &page);
    // Half way down the page, the sampled row crosses the side edges well away from the corners.
    const int mid = (page.top + page.bottom) / 2;
    std::string report;
    // page.right is the first column outside the page. From there the frame is expected at +0 and
    // +2 and the shadow at +6, while on the left the frame is at left - 1.
    const std::vector<POINT> points{{page.right, mid}, {page.right + 2, mid}, {page.right + 6, mid}, {page.left - 1, mid}};
    ASSERT_TRUE(ScreenMatches(points, &report)) << "the screen differs from the window at " << report;
    const uint32_t ink = Rgb(GetSysColor(COLOR_WINDOWTEXT)), grey = Rgb(GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(Shown(page.right, mid), ink);
    EXPECT_EQ(Shown(page.right + 2, mid), ink);
    EXPECT_EQ(Shown(page.right + 6, mid), grey);
    EXPECT_EQ(Shown(page.left - 1, mid), ink);
}

// The clipboard between the pane and another program on the X display.
class DisplayEditorClipboard : public DisplayEditor {
protected:
    void Start() {
        QvClockUseFake(false);
        // Leftover clipboard content is dropped before the driver starts, and the clipboard object
        // is installed only once the driver runs. The assertion leaves only this method, so after
        // a failed start gpClipboard is not set here.
        QvResetClipboard();
        ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
        started = true;
        clip = std::make_unique<CParcelClipboard>();
        gpClipboard = clip.get();
    }
    void TearDown() override {
        // The global pointer is cleared before its object is destroyed, so nothing can reach a
        // dead clipboard. The platform clipboard is reset while the display is still running; the
        // base class stops it afterwards.
        gpClipboard = nullptr;
        clip.reset();
        if (started) QvResetClipboard();
        DisplayEditor::TearDown();
    }
    std::string PaneText() {
        std::string s(size_t(pane->HowMuchData()), '\0');
        if (!s.empty()) pane->GetTextObject()->CopyTextBlock(s.data(), 0, int32_t(s.size()));
        return s;
    }
    // What another program reads from the desktop's clipboard as `type`; xclip
    // asks while the program serves it from its loop. "<failed>" when it could not.
    std::string Read(const std::string& type) {
        const std::string out = qvtest::Home() + "/xclip-read", done = out + ".done";
        // The existence of this file is the signal that xclip has ended, so one left by an earlier
        // read would end the wait at once.
        std::remove(done.c_str());
        const std::string cmd = "(timeout 10 xclip -o -selection clipboard -t '" + type + "' > '" + out +
                                "' 2>/dev/null; echo $? > '" + done + "') &";
        // The command runs in the background because xclip can only get its answer while this
        // program handles messages. The status here therefore only says that the shell started it;
        // xclip's own exit code is written to the done file.
        if (std::system(cmd.c_str()) != 0) return "<failed>";
        if (!qvtest::RunMessagesUntil([&] { return access(done.c_str(), F_OK) == 0; }, 10000)) return "<failed>";
        // The shell creates the done file before echo writes into it, so the file can be seen
        // while still empty. The short pause lets the code arrive.
        qvtest::RunMessages(50);
        std::ifstream status(done);
        std::string code;
        std::getline(status, code);
        if (code != "0") return "<failed>";
        std::ifstream f(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Another program puts the file on the desktop's clipboard as `type` alone.
    void Offer(const std::string& file, const std::string& type) {
        // xclip stays behind in the background to serve the data, and -loops ends it after 500
        // requests, so it does not linger for good.
        ASSERT_EQ(std::system(("xclip -i -loops 500 -selection clipboard -t '" + type + "' '" + file +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
        // Reads the selection back until its bytes equal the file, up to 50 tries with a tenth of
        // a second between them. A paste made before xclip owns the selection could find the old
        // content.
        ASSERT_EQ(std::system(("for i in $(seq 50); do xclip -o -selection clipboard -t '" + type +
                               "' 2>/dev/null | cmp -s - '" + file + "' && exit 0; sleep 0.1; done; exit 1")
                                  .c_str()),
                  0)
            << "xclip does not serve the " << type;
    }
    std::string Saved(const std::string& name, const std::string& bytes) {
        const std::string path = qvtest::Home() + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a command is given its path. The same name overwrites the earlier file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::vector<CBodyPicture*> Pictures() {
        std::vector<CBodyPicture*> pictures;
        // Pictures hang on style runs, so walking the runs gives them in document order. The
        // pointers are borrowed from the runs; the tests collect them again after a paste.
        for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next)
            if (r->object && r->object->ClassID() == kClassBodyPicture)
                pictures.push_back(static_cast<CBodyPicture*>(r->object));
        return pictures;
    }
    std::unique_ptr<CParcelClipboard> clip;
};

// Styled text copied in the pane reaches a word processor as RTF, and a
// picture copied there reaches an image program as a PNG.
TEST_F(DisplayEditorClipboard, StyledTextAndAPictureCopiedInThePaneReachOtherPrograms) {
    const std::string why = session_.Open({"xclip", "pandoc", "identify"});
    if (!why.empty()) GTEST_SKIP() << why;
    Open("plain bold end");
    Start();
    // Offsets 6 to 10 cover "bold" in "plain bold end"; the end offset is not included.
    pane->SetSelection(6, 10);
    ASSERT_EQ(pane->DoCommand(31), 1);  // Bold
    pane->SelectAll();
    pane->Copy();
    const std::string targets = Read("TARGETS");
    for (const char* type : {"text/rtf", "text/richtext", "UTF8_STRING", "text/plain"})
        EXPECT_NE(targets.find(type), std::string::npos) << type << " in " << targets;
    const std::string rtf = Read("text/rtf");
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix.
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf;
    int status = -1;
    const std::string native = qvtest::CommandOutput("pandoc -f rtf -t native '" + Saved("copied.rtf", rtf) + "'", &status);
    ASSERT_EQ(status, 0) << native;
    EXPECT_NE(native.find("Strong [ Str \"bold\" ]"), std::string::npos) << native;
    EXPECT_EQ(Read("UTF8_STRING"), "plain bold end");

    // A picture alone.
    pane->SetSelect(14, 14, 0, 0, 0);
    TQHandle data = 0;
    const std::string png = edtest::RedPng();
    TQPtrToHandle(png.data(), &data, uint32_t(png.size()));
    ASSERT_EQ(pane->InsertImage(&data, dtPNG, 0, 1), 1);
    int32_t at = 0, length = 0;
    // Adds up the lengths of the runs before the picture. The break skips the loop's increment, so
    // at is left on the picture's first position: 14 here, after the 14 characters of text.
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; at += r->length, r = r->next)
        if (r->object && r->object->ClassID() == kClassBodyPicture) {
            length = r->length;
            break;
        }
    ASSERT_GT(length, 0);
    pane->SetSelection(at, at + length);
    pane->Copy();
    const std::string pictureTargets = Read("TARGETS");
    EXPECT_NE(pictureTargets.find("image/png"), std::string::npos) << pictureTargets;
    const std::string copied = Read("image/png");
    // The bytes have to be those that were inserted, so a picture encoded afresh would fail even
    // if it looked the same.
    EXPECT_EQ(copied, png);
    const std::string seen =
        qvtest::CommandOutput("identify -format '%m %w %h' '" + Saved("copied.png", copied) + "'", &status);
    EXPECT_EQ(seen, "PNG 3 2");
}

// Styled text with a picture copied in the pane reaches a browser's kind of
// program as HTML (pandoc reads the faces, the accent and the picture from
// text/html), and what pandoc writes of it as HTML pastes back with them.
TEST_F(DisplayEditorClipboard, StyledTextWithAPictureTravelsAsHtmlAndBack) {
    const std::string why = session_.Open({"xclip", "pandoc"});
    if (!why.empty()) GTEST_SKIP() << why;
    // The accented letter is one byte in the pane, so "bold" is 5 to 9, "slanted" 10 to 17, and
    // offset 18, where the picture goes, is just before "end".
    Open("caf\xE9 bold slanted end");
    Start();
    pane->SetSelection(5, 9);
    ASSERT_EQ(pane->DoCommand(31), 1);  // Bold
    pane->SetSelection(10, 17);
    ASSERT_EQ(pane->DoCommand(32), 1);  // Italic
    pane->SetSelect(18, 18, 0, 0, 0);
    TQHandle data = 0;
    const std::string png = edtest::RedPng();
    TQPtrToHandle(png.data(), &data, uint32_t(png.size()));
    ASSERT_EQ(pane->InsertImage(&data, dtPNG, 0, 1), 1);
    pane->SelectAll();
    pane->Copy();
    const std::string targets = Read("TARGETS");
    EXPECT_NE(targets.find("text/html"), std::string::npos) << targets;
    const std::string html = Read("text/html");
    int status = -1;
    const std::string markdown =
        qvtest::CommandOutput("pandoc -f html -t markdown '" + Saved("copied.html", html) + "'", &status);
    ASSERT_EQ(status, 0) << markdown;
    // The single byte E9 has to leave as the two UTF-8 bytes C3 A9.
    EXPECT_NE(markdown.find("caf\xC3\xA9 **bold** *slanted*"), std::string::npos) << markdown << html;
    EXPECT_NE(markdown.find("](data:image/png;base64,"), std::string::npos) << markdown;

    // Back: pandoc's own HTML of it, pasted into an empty pane.
    const std::string again = qvtest::CommandOutput(
        "pandoc -s --metadata title=copied -f html -t html '" + Saved("copied.html", html) + "' -o '" + qvtest::Home() + "/again.html'",
        &status);
    ASSERT_EQ(status, 0) << again;
    // Emptying the pane first makes sure that the text, faces and picture found below come from
    // the paste.
    pane->SelectAll();
    pane->Clear();
    ASSERT_EQ(PaneText(), "");
    Offer(qvtest::Home() + "/again.html", "text/html");
    pane->Paste();
    const std::string text = PaneText();
    EXPECT_NE(text.find("caf\xE9 bold slanted"), std::string::npos) << text;
    const size_t bold = text.find("bold"), slanted = text.find("slanted");
    ASSERT_NE(slanted, std::string::npos);
    // Bit 1 is bold and bit 2 italic. Masking with 3 checks both, so a word that came back bold
    // and italic would fail. The offset is one past the word's start, which keeps clear of the
    // style before it.
    EXPECT_EQ(pane->NearestTextStyle(int32_t(bold) + 1, 1)->face & 3, 1);
    EXPECT_EQ(pane->NearestTextStyle(int32_t(slanted) + 1, 1)->face & 3, 2);
    // Must stop the test when it fails, because the next check reads the first element.
    ASSERT_EQ(Pictures().size(), 1u) << text;
    TQPoint size{};
    EXPECT_TRUE(Pictures()[0]->GetImage()->GetSize(&size));
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
}

// What a word processor or an image program put on the desktop's clipboard
// pastes in: RTF with its faces, accents and picture, a PNG and a JPEG.
TEST_F(DisplayEditorClipboard, StyledTextAndPicturesOfAnotherProgramPasteIn) {
    const std::string why = session_.Open({"xclip", "pandoc", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    Open("");
    Start();
    const std::string dir = qvtest::Home();
    // The picture lies beside the document and pandoc is run from that directory, so the relative
    // name in the markdown resolves.
    Saved("red.png", edtest::RedPng());
    Saved("doc.md", "caf\xC3\xA9 **bold** ![](red.png)\n");
    int status = -1;
    const std::string made =
        qvtest::CommandOutput("cd '" + dir + "' && pandoc -s -f markdown -t rtf doc.md -o doc.rtf 2>&1", &status);
    ASSERT_EQ(status, 0) << made;
    Offer(dir + "/doc.rtf", "text/rtf");
    pane->Paste();
    const std::string text = PaneText();
    EXPECT_NE(text.find("caf\xE9 bold"), std::string::npos) << text;
    ASSERT_EQ(Pictures().size(), 1u) << text;
    TQPoint size{};
    EXPECT_TRUE(Pictures()[0]->GetImage()->GetSize(&size));
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
    const size_t bold = text.find("bold");
    ASSERT_NE(bold, std::string::npos);
    EXPECT_EQ(pane->NearestTextStyle(int32_t(bold) + 1, 1)->face & 1, 1);

    Offer(dir + "/red.png", "image/png");
    pane->Paste();
    // Counts the picture from the RTF as well: this paste has to add to the document, not replace
    // it.
    EXPECT_EQ(Pictures().size(), 2u) << PaneText();

    // The size differs from the 3 by 2 of the red picture, so 4 by 5 is enough to tell the JPEG
    // among the three.
    ASSERT_EQ(std::system(("convert -size 4x5 xc:blue '" + dir + "/blue.jpg'").c_str()), 0);
    Offer(dir + "/blue.jpg", "image/jpeg");
    pane->Paste();
    const std::vector<CBodyPicture*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 3u) << PaneText();
    bool jpeg = false;
    for (CBodyPicture* p : pictures)
        if (p->GetImage() && p->GetImage()->GetSize(&size) && size.x == 4 && size.y == 5) jpeg = true;
    EXPECT_TRUE(jpeg) << "the photograph came in as a picture of its size";
}

// What a browser put on the desktop's clipboard as HTML (pandoc writes it, the
// picture inside as a data: URI) pastes in with its faces, accent and picture.
TEST_F(DisplayEditorClipboard, HtmlOfAnotherProgramPastesInWithItsLooksAndPicture) {
    const std::string why = session_.Open({"xclip", "pandoc"});
    if (!why.empty()) GTEST_SKIP() << why;
    Open("");
    Start();
    const std::string dir = qvtest::Home();
    Saved("red.png", edtest::RedPng());
    Saved("doc.md", "caf\xC3\xA9 **bold** *it* ![](red.png)\n");
    int status = -1;
    const std::string made = qvtest::CommandOutput(
        "cd '" + dir + "' && pandoc -s --self-contained -f markdown -t html doc.md -o doc.html 2>&1", &status);
    ASSERT_EQ(status, 0) << made;
    Offer(dir + "/doc.html", "text/html");
    pane->Paste();
    const std::string text = PaneText();
    EXPECT_NE(text.find("caf\xE9 bold it"), std::string::npos) << text;
    ASSERT_EQ(Pictures().size(), 1u) << text;
    TQPoint size{};
    EXPECT_TRUE(Pictures()[0]->GetImage()->GetSize(&size));
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
    // The search includes the space before the word, so the offset below adds 2: in "caf\xE9 bold
    // it" the match is at 9, the word at 10, and 11 is one past its start.
    const size_t bold = text.find("bold"), it = text.find(" it");
    ASSERT_NE(bold, std::string::npos);
    ASSERT_NE(it, std::string::npos);
    EXPECT_EQ(pane->NearestTextStyle(int32_t(bold) + 1, 1)->face & 3, 1);
    EXPECT_EQ(pane->NearestTextStyle(int32_t(it) + 2, 1)->face & 3, 2);
}

TEST_F(DisplayEditorClipboard, TextAnotherProgramCopiedPastesInAndShows) {
    const std::string why = session_.Open({"xclip", "import"});
    if (!why.empty()) GTEST_SKIP() << why;
    Open("");
    Start();
    const std::string file = qvtest::Home() + "/to-paste";
    std::ofstream(file, std::ios::binary) << "Pasted from outside";
    ASSERT_EQ(std::system(("xclip -i -loops 50 -selection clipboard '" + file + "' >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("for i in $(seq 50); do xclip -o -selection clipboard 2>/dev/null | cmp -s - '" + file +
                           "' && exit 0; sleep 0.1; done; exit 1")
                              .c_str()),
              0)
        << "xclip does not serve the text";
    pane->Paste();
    EXPECT_EQ(PaneText(), "Pasted from outside");
    pane->Inval();
    // The screen shows the pane, and ink stands on the first line.
    ASSERT_FALSE(pane->Lines().empty());
    const tLineRec line = pane->Lines()[0];
    std::vector<POINT> row;
    // A hundred columns through the middle of the first line, starting at 12, where the text
    // begins. The row crosses the letters, so it holds both ink and background.
    for (int x = 12; x < 12 + 100; ++x) row.push_back({x, (line.top + line.bottom) / 2});
    std::string report;
    ASSERT_TRUE(ScreenMatches(row, &report)) << "the screen differs from the window at " << report;
    const uint32_t window_ = Rgb(GetSysColor(COLOR_WINDOW));
    int ink = 0;
    // Each comparison adds 1 when the pixel is not background. More than 10 in 100 asks for real
    // letters rather than a lone caret column.
    for (const POINT& p : row) ink += Shown(p.x, p.y) != window_;
    EXPECT_GT(ink, 10);
}

TEST_F(DisplayEditorClipboard, AnotherProgramReadsACopyMadeInThePane) {
    const std::string why = session_.Open({"xclip"});
    if (!why.empty()) GTEST_SKIP() << why;
    Open("Copy these words please");
    Start();
    // Offsets 5 to 16 cover "these words" without the spaces around it.
    pane->SetSelection(5, 16);
    pane->Copy();
    const std::string out = qvtest::Home() + "/xclip-out", done = out + ".done";
    std::remove(done.c_str());
    // No type is named, so xclip asks for its default text. As in Read, it has to run in the
    // background while the message loop below serves the copy.
    const std::string cmd = "(timeout 10 xclip -o -selection clipboard > '" + out + "' 2>/dev/null; echo $? > '" +
                            done + "') &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(qvtest::RunMessagesUntil([&] { return access(done.c_str(), F_OK) == 0; }, 10000))
        << "xclip did not finish";
    std::ifstream f(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "these words");
}

}  // namespace
