// Printing the pane to the PDF printer: one page per band, the document's text
// on them, a new page at a page break, and the screen layout back afterwards.
#include <cstdio>
#include <memory>
#include <string>

#include "document/textmeasure.h"
#include "framework/graphics/print.h"
#include "platform/printdlg.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/pdf_print_answer.h"
#include "tests/support/test_home.h"
#include "tests/support/view_closer.h"

namespace edtest {
namespace {

std::string Output(const std::string& cmd) { return CommandOutput(cmd); }

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

int Pages(const std::string& pdf) {
    const std::string info = Output("pdfinfo '" + pdf + "' 2>/dev/null");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const std::string& pdf, int page) {
    return Output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
}

class Printing : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        gdi = NewGdiTextMeasurer();
        gpDocTextMeasurer = gdi.get();
    }
    void TearDown() override {
        QvClearPrintAnswer();
        EditorTest::TearDown();
    }
    std::string Print(const std::string& name) {
        const std::string pdf = qvtest::AnswerPrintWithPdf(name);
        (new CPrint)->PrintAView(win, 0, 1);
        return pdf;
    }
    std::unique_ptr<CDocTextMeasurer> gdi;
};

TEST_F(Printing, EachBandIsAPageAndAPageBreakStartsANewOne) {
    if (!Have("pdfinfo") || !Have("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    MakePane(300);
    std::string first;
    for (int i = 1; i <= 90; ++i) first += "Line number " + std::to_string(i) + "\r";
    auto* pageBreak = new CBodyPageBreak;
    Build({{first}, {"B", new CPageBreakStyle, pageBreak}, {"After the break\rThe end"}});
    const std::vector<tLineRec> screen = pane->Lines();
    const std::string pdf = Print("doc.pdf");
    // 90 lines of about 15 pixels do not fit one page: two pages, then the
    // page break starts a third.
    const int pages = Pages(pdf);
    ASSERT_EQ(pages, 3) << Output("pdfinfo '" + pdf + "'");
    const std::string firstPage = PageText(pdf, 1);
    EXPECT_NE(firstPage.find("Line number 1\n"), std::string::npos) << firstPage;
    const std::string lastPage = PageText(pdf, pages);
    EXPECT_NE(lastPage.find("After the break"), std::string::npos) << lastPage;
    EXPECT_NE(lastPage.find("The end"), std::string::npos);
    EXPECT_EQ(lastPage.find("Line number"), std::string::npos) << lastPage;
    const std::string before = PageText(pdf, pages - 1);
    EXPECT_NE(before.find("Line number 90"), std::string::npos) << before;
    // Every line is printed once.
    const std::string all = Output("pdftotext '" + pdf + "' - 2>/dev/null");
    for (int i : {1, 45, 89, 90}) {
        const std::string line = "Line number " + std::to_string(i) + "\n";
        const auto at = all.find(line);
        EXPECT_NE(at, std::string::npos) << i;
        EXPECT_EQ(all.find(line, at + 1), std::string::npos) << i;
    }
    // The screen layout is back.
    EXPECT_EQ(pane->Lines(), screen);
}

TEST_F(Printing, PageLayoutPrintsWithoutItsDottedSeparators) {
    if (!Have("pdfinfo") || !Have("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
    MakePane(300);
    std::string text;
    for (int i = 1; i <= 70; ++i) text += "Row " + std::to_string(i) + "\r";
    SetText(text);
    pane->SetViewMode(kViewPageLayout);
    const std::string pdf = Print("layout.pdf");
    ASSERT_GE(Pages(pdf), 2);
    // Rendered in grey levels, the separators' dots would show as a row of
    // many isolated faint pixels; the text's rows have few.
    const std::string pgm = qvtest::Home() + "/layout";
    ASSERT_EQ(std::system(("pdftoppm -gray -r 72 -f 1 -l 2 '" + pdf + "' '" + pgm + "' 2>/dev/null").c_str()), 0);
    for (const char* suffix : {"-1.pgm", "-2.pgm"}) {
        FILE* f = std::fopen((pgm + suffix).c_str(), "rb");
        ASSERT_NE(f, nullptr) << suffix;
        int w = 0, h = 0, max = 0;
        ASSERT_EQ(std::fscanf(f, "P5 %d %d %d", &w, &h, &max), 3);
        std::fgetc(f);
        std::vector<unsigned char> px(size_t(w) * size_t(h));
        ASSERT_EQ(std::fread(px.data(), 1, px.size(), f), px.size());
        std::fclose(f);
        for (int y = 0; y < h; ++y) {
            int dots = 0;
            for (int x = 1; x + 1 < w; ++x) {
                const unsigned char c = px[size_t(y) * size_t(w) + size_t(x)];
                const bool grey = c < 250;
                const bool alone = px[size_t(y) * size_t(w) + size_t(x - 1)] >= 250 &&
                                   px[size_t(y) * size_t(w) + size_t(x + 1)] >= 250;
                if (grey && alone) ++dots;
            }
            EXPECT_LT(dots, 40) << suffix << " row " << y;
        }
    }
}

// A pane that, as its printing pass starts, asks for its window to be closed;
// the close comes at the first page turn.
class ClosingDocPane : public CDocEditPane {
public:
    void PrintPane(CPrint* job) override {
        if (job->PrintingNotCounting()) closer->PostClose(window);
        CDocEditPane::PrintPane(job);
    }
    const qvtest::ViewCloser* closer = nullptr;
    CView* window = nullptr;
};

// The window is closed at the first page turn of a three-page document, in
// the normal and in the page layout view: the job ends, and nothing of the
// pane is touched once it has gone (the address sanitizer watches).
TEST_F(Printing, AWindowClosedAtAPageTurnEndsTheJobWithoutTouchingThePane) {
    qvtest::ViewCloser closer;
    ASSERT_TRUE(closer.Window());
    for (int mode : {int(kViewNormal), int(kViewPageLayout)}) {
        SCOPED_TRACE(testing::Message() << "view mode " << mode);
        win = Window("Doc", RECT{50, 50, 550, 450});
        auto* closing = new ClosingDocPane;
        pane = closing;
        const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
        RECT r{0, 0, 300 + bar, 200};
        ASSERT_EQ(pane->IDocEditPane(5, &r, win, win), 0);
        win->Show();
        Drain();
        closing->closer = &closer;
        closing->window = win;
        std::string text;
        for (int i = 1; i <= 150; ++i) text += "Line number " + std::to_string(i) + "\r";
        SetText(text);
        if (mode != kViewNormal) pane->SetViewMode(kViewPageLayout);
        Print("closed.pdf");
        EXPECT_FALSE(IsValidView(win)) << "the window was not closed during the job";
        EXPECT_EQ(CPrint::bUserAbort, 1);
        EXPECT_EQ(gPrintStatusDialog, nullptr);
        pane = nullptr;
        win = nullptr;
    }
}

}  // namespace
}  // namespace edtest
