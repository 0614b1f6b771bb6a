// Print jobs: counting, ranges and copies, the page area with and without
// banners, the banner texts, and the printed PDF read back by an outside reader.
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/graphics/print.h"
#include "framework/windows/listpane.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/wind.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/profile.h"
#include "foundation/startup.h"
#include "tests/framework/exchange_fixture.h"
#include "framework/tables/vexpane.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/table_fixture.h"
#include "tests/harness/print_pane.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"
#include "tests/support/view_closer.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;
using qvharness::CPrintedTextPane;
using qvharness::CPrintedWindow;

int PdfPages(const std::string& path) {
    std::string pdf = ReadFile(path);
    int n = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++n;
    return n;
}

bool Tool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

class Printing : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The program's strings (the banner labels) and an INI file of the test's.
        savedApp = gpAppResFile;
        programStrings = new CWinResFile;
        ASSERT_EQ(programStrings->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = programStrings;
        savedIni = gpInifile;
        gpInifile = ini;
        CPrint::InitPrint();
        pdf = (fs::path(qvtest::Home()) / "printed.pdf").string();
        fs::remove(pdf);
        window = new CPrintedWindow("printed");
        RECT bounds{100, 100, 600, 500};
        ASSERT_EQ(window->IWin("Minutes", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp), 0);
        unsigned char title[] = "\x07Minutes";
        window->SetTitle(title);
        roots.push_back(window);
        pane = new CPrintedTextPane("text");
        RECT paneBounds{10, 10, 400, 300};
        ASSERT_EQ(pane->IWin("text", &paneBounds, 2, kWFChildPane, window, window), 0);
        answer.outputFile = pdf;
    }
    void TearDown() override {
        QvClearPrintAnswer();
        QvSetDefaultPrinter("PDF");
        CPrint::InitPrint();
        gpAppResFile = savedApp;
        programStrings->Dispose();
        gpInifile = savedIni;
        FrameworkTest::TearDown();
    }
    // Lines enough for `pages` pages of Letter with no banners: the free area is
    // 792/72*79 - 72 = 797 units high, 66 lines of 12.
    void Lines(int count) {
        pane->lines.clear();
        for (int i = 1; i <= count; ++i) pane->lines.push_back("Line " + std::to_string(i));
    }
    void Print(int withDialog = 1) {
        QvSetPrintAnswer(answer);
        (new CPrint)->PrintAView(window, 0, withDialog);
    }

    CResFile* savedApp = nullptr;
    CWinResFile* programStrings = nullptr;
    char* savedIni = nullptr;
    static inline char ini[] = "FWPRINT.INI";
    std::string pdf;
    CPrintedWindow* window = nullptr;
    CPrintedTextPane* pane = nullptr;
    QvPrintAnswer answer;
};

TEST_F(Printing, APageRangeIsClampedToTheDocument) {
    Lines(150);  // three pages
    answer.fromPage = 5;
    answer.toPage = 9;
    Print();
    EXPECT_EQ(pane->passes, 2);  // counting, then one copy
    EXPECT_EQ(PdfPages(pdf), 1);
    if (Tool("pdftotext")) {
        ChildResult text = RunServing({"/bin/sh", "-c", "pdftotext '" + pdf + "' -"});
        EXPECT_NE(text.out.find("Line 150"), std::string::npos);
        EXPECT_EQ(text.out.find("Line 1\n"), std::string::npos);
        EXPECT_EQ(text.out.find("Line 100\n"), std::string::npos) << text.out;
    }
    EXPECT_EQ(window->pre, 1);
    EXPECT_EQ(window->post, 1);
}

TEST_F(Printing, EachCopyIsADocumentOfItsOwn) {
    Lines(10);
    answer.copies = 3;
    Print();
    EXPECT_EQ(pane->passes, 4);
    EXPECT_EQ(pane->printingPasses, 3);
    EXPECT_EQ(PdfPages(pdf), 1);  // the last copy's file
}

TEST_F(Printing, ACancelledDialogOrAnEmptyDocumentPrintsNothing) {
    answer.accept = false;
    Lines(10);
    Print();
    EXPECT_EQ(pane->printingPasses, 0);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(window->post, 1);  // the view still hears the job end

    // A print template that lays out no page: no dialog, no file.
    struct Empty : CPrint {
        void RenderPanes() override {}
    };
    answer.accept = true;
    QvSetPrintAnswer(answer);
    int dialogs = QvPrintDialogCount();
    (new Empty)->PrintAView(window, 0, 1);
    EXPECT_EQ(QvPrintDialogCount(), dialogs);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(window->post, 2);
}

TEST_F(Printing, WithoutAPrinterTheUserIsToldAndNothingRuns) {
    QvSetDefaultPrinter("");
    QvClearRecordedMessageBoxes();
    Lines(10);
    Print();
    std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No Default Printer");
    EXPECT_EQ(boxes[0].caption, "Print Error");
    EXPECT_EQ(pane->passes, 0);
    EXPECT_EQ(window->pre, 0);
    // Quiet callers hear nothing.
    CPrint job;
    RECT r;
    EXPECT_FALSE(job.GetPrintableArea(&r, window, true));
    EXPECT_EQ(QvRecordedMessageBoxes().size(), 1u);
}

TEST_F(Printing, NextPageCountsFreelyButStopsPastTheLastPrintedPage) {
    Lines(150);
    answer.fromPage = 1;
    answer.toPage = 1;
    Print();
    // Counting saw three pages; printing stopped once page 2 was opened.
    EXPECT_EQ(PdfPages(pdf), 1);
    ASSERT_EQ(pane->firstFreeArea.size(), 2u);
}

TEST_F(Printing, ThePrintableAreaIsThePageLessMarginsAndBanners) {
    CPrint job;
    RECT plain;
    ASSERT_TRUE(job.GetPrintableArea(&plain, window, true));
    // Letter at 79 units an inch: 672 (671.5 rounded) by 869 units, 36 each side.
    EXPECT_EQ(plain.left, 36);
    EXPECT_EQ(plain.top, 36);
    EXPECT_EQ(plain.right, 672 - 36);
    EXPECT_EQ(plain.bottom, 869 - 36);

    window->footer[0] = kBannerPage;
    RECT withFooter;
    ASSERT_TRUE(job.GetPrintableArea(&withFooter, window, true));
    EXPECT_EQ(withFooter.top, plain.top);
    EXPECT_LT(withFooter.bottom, plain.bottom - 3);

    // With a header, the area computed ahead is the area the pane gets on the page.
    window->header[1] = kBannerTitle;
    RECT withHeader;
    ASSERT_TRUE(job.GetPrintableArea(&withHeader, window, true));
    EXPECT_GT(withHeader.top, plain.top + 6);
    Lines(3);
    Print();
    ASSERT_FALSE(pane->firstFreeArea.empty());
    EXPECT_EQ(pane->firstFreeArea.back().top, withHeader.top);
    EXPECT_EQ(pane->firstFreeArea.back().bottom, withHeader.bottom);

    // Margins from the INI file.
    ASSERT_TRUE(WritePrivateProfileStringA("QVSetup", "PrintLMargin", "50", gpInifile));
    RECT margins;
    job.GetMargins(&margins);
    WritePrivateProfileStringA("QVSetup", "PrintLMargin", nullptr, gpInifile);
    EXPECT_EQ(margins.left, 50);
    EXPECT_EQ(margins.top, 36);
}

TEST_F(Printing, GeometryWithoutAPrinterChangesNothing) {
    CPrint job;
    RECT r{1, 2, 3, 4};
    EXPECT_FALSE(job.GetPageRect(&r, false));
    EXPECT_EQ(r.left, 1);
    long x = 7, y = 7;
    EXPECT_FALSE(job.GetPrintBorders(&x, &y));
    EXPECT_EQ(x, 7);
    double fx = 0, fy = 0;
    EXPECT_FALSE(job.GetPageRectPixelsPerUnit(kUnitInch, &fx, &fy));
}

TEST_F(Printing, BannersAreReadableInThePdf) {
    if (!Tool("pdftotext") || !Tool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
    static unsigned char user[] = "\x03" "Ann";
    CPrint::pUserName = user;
    window->header[0] = kBannerWho;
    window->header[1] = kBannerTitle;
    window->footer[0] = kBannerPage;
    window->footer[1] = kBannerPageOfPages;
    Lines(100);
    answer.paper = DMPAPER_A4;
    Print();
    CPrint::pUserName = nullptr;
    ChildResult text = RunServing({"/bin/sh", "-c", "pdftotext -layout '" + pdf + "' -"});
    EXPECT_NE(text.out.find("Printed by: Ann"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Title: Minutes"), std::string::npos);
    // (The label's own blanks and the format's make two at each join; a text
    // reader shows any run of blanks as one.)
    EXPECT_NE(text.out.find("Page 2 of 2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Page 1 "), std::string::npos) << text.out;
    ChildResult info = RunServing({"/bin/sh", "-c", "pdfinfo '" + pdf + "'"});
    EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;
}

// A pane that notes, as each of its passes starts, whether drawing goes to
// the printer.
struct Probe : CPrintedTextPane {
    using CPrintedTextPane::CPrintedTextPane;
    void PrintPane(CPrint* job) override {
        seen.push_back(DrawingToPrinter());
        CPrintedTextPane::PrintPane(job);
    }
    std::vector<bool> seen;
};

TEST_F(Printing, DrawingToPrinterOnlyWhileAPassDraws) {
    EXPECT_FALSE(DrawingToPrinter());
    pane->SetPrintable(0);
    auto* probe = new Probe("probe");
    RECT b{10, 320, 400, 360};
    ASSERT_EQ(probe->IWin("probe", &b, 3, kWFChildPane, window, window), 0);
    probe->lines = {"x"};
    Print();
    EXPECT_EQ(probe->seen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(DrawingToPrinter());
}

// A list printed above another pane, short and then over two pages, leaves
// the pass as it found it: the pane below it still draws into the printer,
// and nothing does once the job is over.
TEST_F(Printing, APaneBelowAListStillDrawsToThePrinter) {
    pane->SetPrintable(0);
    auto* list = new CListPane;
    RECT lb{10, 10, 200, 100};
    ASSERT_EQ(list->IListPane(7, kListStrings, &lb, window, window), 0);
    auto* probe = new Probe("probe");
    RECT b{10, 320, 400, 360};
    ASSERT_EQ(probe->IWin("probe", &b, 3, kWFChildPane, window, window), 0);
    probe->lines = {"x"};
    for (int rows : {3, 200}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        while (list->GetCount() < rows) list->AppendItem("Row");
        probe->seen.clear();
        fs::remove(pdf);
        Print();
        EXPECT_EQ(probe->seen, (std::vector<bool>{true, true}));
        EXPECT_FALSE(DrawingToPrinter());
        EXPECT_EQ(gPrinting, 0);
    }
    EXPECT_GE(PdfPages(pdf), 2) << "the long list did not go on to a second page";
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

TEST(PrintVerb, TheHarnessPrintsBannersOnOnePageOfTheChosenSize) {
    if (!HaveTool("pdftotext") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
    std::string out = (std::filesystem::path(qvtest::Home()) / "verb.pdf").string();
    ChildResult run = RunServing({QVHARNESS_PATH, "print", "--pdf", out, "--lines", "5", "--title", "Agenda", "--user",
                                  "Bo", "--header", "1,2,0,0", "--footer", "0,0,0,4", "--paper", "a4"});
    ASSERT_EQ(run.status, 0) << run.out;
    ChildResult text = RunServing({"/bin/sh", "-c", "pdftotext '" + out + "' -"});
    for (const char* want : {"Printed by: Bo", "Title: Agenda", "Page 1 of 1", "Line 5"})
        EXPECT_NE(text.out.find(want), std::string::npos) << want << "\n" << text.out;
    ChildResult info = RunServing({"/bin/sh", "-c", "pdfinfo '" + out + "'"});
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("595.28 x 841.89 pts (A4)"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

TEST_F(Printing, ATablePrintsItsRowsPageByPageBelowTheTextBeforeIt) {
    Lines(3);
    constexpr int32_t kRows = 100;
    std::vector<int32_t> values(kRows);
    for (int32_t i = 0; i < kRows; ++i) values[static_cast<size_t>(i)] = 1000 + i;
    tabletest::NumberSource source{{values}};
    auto* table = new CVexPane;
    RECT bounds{10, 310, 400, 480};
    table->SetCols(1);
    ASSERT_EQ(table->IVexPane(&bounds, window, nullptr, &source, kTableColTitles), 0);
    table->RebuildListFromDS();
    Print();
    const int pages = PdfPages(pdf);
    // A title row on each page and the rows that fit below it; the text pane's
    // three lines come first on the first page.
    const int perPage = (797 - table->GetTitleHeight()) / table->GetRowHeight();
    ASSERT_LT(perPage, kRows);
    EXPECT_GE(pages, (kRows + perPage - 1) / perPage) << perPage << " rows a page";
    EXPECT_LE(pages, (kRows + perPage - 1) / perPage + 1) << perPage << " rows a page";
    if (Tool("pdftotext")) {
        ChildResult text = RunServing({"/bin/sh", "-c", "pdftotext '" + pdf + "' -"});
        EXPECT_NE(text.out.find("Line 3"), std::string::npos);
        EXPECT_NE(text.out.find("1000"), std::string::npos);
        EXPECT_NE(text.out.find("1099"), std::string::npos) << text.out;
    }
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

// A pane that, on the first page it really prints, notes what the progress
// dialog shows and then, when asked, presses its button.
class WatchingPane : public CPrintedTextPane {
public:
    using CPrintedTextPane::CPrintedTextPane;
    void PrintPane(CPrint* job) override {
        if (job->PrintingNotCounting() && !seen && gPrintStatusDialog) {
            seen = true;
            HWND d = gPrintStatusDialog;
            char text[256];
            GetWindowTextA(d, text, sizeof text);
            caption = text;
            for (int id = 1; id <= 5; ++id) {
                GetDlgItemTextA(d, id, text, sizeof text);
                texts.push_back(text);
            }
            const HWND owner = ::GetParent(d);
            ownerEnabled = IsWindowEnabled(owner) != 0;
            if (cancel) {
                SendMessageA(d, WM_COMMAND, IDOK, 0);
                dialogGone = gPrintStatusDialog == nullptr && !IsWindow(d);
                ownerEnabledAfterCancel = owner && IsWindowEnabled(owner) != 0;
            }
        }
        CPrintedTextPane::PrintPane(job);
    }
    bool cancel = false;
    bool seen = false;
    std::string caption;
    std::vector<std::string> texts;
    bool ownerEnabled = true;
    bool dialogGone = false;
    bool ownerEnabledAfterCancel = false;
};

TEST_F(Printing, TheProgressDialogShowsTheDocumentAndPageAndItsButtonCancels) {
    // A document window: the job disables it while the dialog is up.
    auto* doc = new CWind;
    RECT bounds{60, 60, 500, 400};
    ASSERT_EQ(doc->IWind(kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel, &bounds, nullptr, 300, 0), 0);
    unsigned char title[] = "\x07" "Minutes";
    doc->SetTitle(title);
    roots.push_back(doc);
    auto* watching = new WatchingPane("watching");
    RECT r{10, 10, 400, 300};
    ASSERT_EQ(watching->IWin("watching", &r, 2, kWFChildPane, doc, doc), 0);
    watching->lines = {"Watched"};
    auto print = [&] {
        QvSetPrintAnswer(answer);
        (new CPrint)->PrintAView(doc, 0, 1);
    };
    print();
    ASSERT_TRUE(watching->seen) << "no progress dialog while printing";
    EXPECT_EQ(watching->caption, "Quenvar");
    const std::vector<std::string> want = {"Cancel", "Printing:", "Minutes", "Page:", "1"};
    EXPECT_EQ(watching->texts, want);
    EXPECT_FALSE(watching->ownerEnabled);  // the printed window is disabled meanwhile
    EXPECT_EQ(gPrintStatusDialog, nullptr);
    EXPECT_TRUE(IsWindowEnabled(doc->GetWindHnd()));
    EXPECT_EQ(CPrint::bUserAbort, 0);

    // Its button cancels: the job is marked, the window enabled again, the
    // dialog gone.
    watching->seen = false;
    watching->cancel = true;
    watching->texts.clear();
    print();
    ASSERT_TRUE(watching->seen);
    EXPECT_TRUE(watching->dialogGone);
    EXPECT_TRUE(watching->ownerEnabledAfterCancel);
    EXPECT_EQ(CPrint::bUserAbort, 1);
    EXPECT_TRUE(IsWindowEnabled(doc->GetWindHnd()));
    EXPECT_EQ(gPrintStatusDialog, nullptr);
}

TEST(PrintVerb, AFormPrintsWithItsBannersOnOnePage) {
    if (!HaveTool("pdftotext") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
    std::string out = (std::filesystem::path(qvtest::Home()) / "form.pdf").string();
    std::filesystem::remove(out);
    ChildResult run = RunServing({QVHARNESS_PATH, "print", "--form", "153", "--pdf", out, "--title", "Colours",
                                  "--user", "Ada", "--paper", "letter"});
    ASSERT_EQ(run.status, 0) << run.out;
    ChildResult text = RunServing({"/bin/sh", "-c", "pdftotext -layout '" + out + "' -"});
    for (const char* want : {"Title: Colours", "Printed by: Ada", "Page 1 of 1"})
        EXPECT_NE(text.out.find(want), std::string::npos) << want << "\n" << text.out;
    ChildResult info = RunServing({"/bin/sh", "-c", "pdfinfo '" + out + "'"});
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;

    // The form itself is on the page: its colour swatches, read back from the
    // page as pixels.
    if (HaveTool("pdftoppm")) {
        const std::string ppm = out + ".ppm";
        ChildResult raster = RunServing({"/bin/sh", "-c", "pdftoppm -r 72 -singlefile '" + out + "' > '" + ppm + "'"});
        ASSERT_EQ(raster.status, 0) << raster.out;
        const std::string image = ReadFile(ppm);
        int width = 0, height = 0, maxValue = 0, used = 0;
        ASSERT_EQ(std::sscanf(image.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &used), 3);
        const size_t start = static_cast<size_t>(used) + 1;
        ASSERT_EQ(image.size(), start + static_cast<size_t>(width) * height * 3);
        std::map<uint32_t, int> seen;
        for (size_t at = start; at + 2 < image.size(); at += 3)
            ++seen[(uint8_t(image[at]) << 16) | (uint8_t(image[at + 1]) << 8) | uint8_t(image[at + 2])];
        for (uint32_t swatch : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
            EXPECT_GT(seen[swatch], 20) << std::hex << swatch;
    }

    // A template that is not there fails the run.
    ChildResult missing = RunServing({QVHARNESS_PATH, "print", "--form", "999", "--pdf", out + ".2"});
    EXPECT_NE(missing.status, 0);
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

// What a closing pane saw; kept outside it, since the pane goes with its window.
struct ClosingRecord {
    int passes = 0;
    int printingPasses = 0;
};

// A pane that, after the pass numbered `closeAfterPass` (1: counting), posts
// the message that closes `window`.
class ClosingPane : public CPrintedTextPane {
public:
    using CPrintedTextPane::CPrintedTextPane;
    void PrintPane(CPrint* job) override {
        CPrintedTextPane::PrintPane(job);
        ++record->passes;
        if (job->PrintingNotCounting()) ++record->printingPasses;
        if (record->passes == closeAfterPass) closer->PostClose(window);
    }
    ClosingRecord* record = nullptr;
    int closeAfterPass = 0;
    const qvtest::ViewCloser* closer = nullptr;
    CView* window = nullptr;
};

// The printed window is closed while its job runs, once as the first page
// starts and once as the first of two copies ends: the job gives up what is
// left, leaves no progress dialog behind, and asks nothing more of the window
// or its panes.
TEST_F(Printing, AWindowClosedWhileItPrintsEndsItsJob) {
    struct Case {
        int closeAfterPass;
        int printingPasses;  // passes that really printed
        bool pdfKept;        // the first copy was done before the window went
        int pdfPages;
    };
    const Case cases[] = {{1, 0, false, 0}, {2, 1, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "closed after pass " << c.closeAfterPass);
        fs::remove(pdf);
        auto* doc = new CPrintedWindow("closing");
        RECT bounds{100, 100, 600, 500};
        ASSERT_EQ(doc->IWin("Closing", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp), 0);
        roots.push_back(doc);
        const HWND docWindow = doc->GetWindHnd();
        auto* closing = new ClosingPane("closing text");
        RECT paneBounds{10, 10, 400, 300};
        ASSERT_EQ(closing->IWin("closing text", &paneBounds, 2, kWFChildPane, doc, doc), 0);
        for (int i = 1; i <= 150; ++i) closing->lines.push_back("Line " + std::to_string(i));  // three pages
        ClosingRecord record;
        closing->record = &record;
        closing->closeAfterPass = c.closeAfterPass;
        closing->window = doc;
        qvtest::ViewCloser closer;
        ASSERT_TRUE(closer.Window());
        closing->closer = &closer;
        answer.copies = 2;
        QvSetPrintAnswer(answer);
        (new CPrint)->PrintAView(doc, 0, 1);

        EXPECT_FALSE(IsValidView(doc)) << "the window was not closed during the job";
        EXPECT_FALSE(IsWindow(docWindow));
        EXPECT_EQ(record.printingPasses, c.printingPasses);
        EXPECT_EQ(CPrint::bUserAbort, 1);
        EXPECT_EQ(gPrintStatusDialog, nullptr);
        EXPECT_EQ(fs::exists(pdf), c.pdfKept);
        if (c.pdfKept) EXPECT_EQ(PdfPages(pdf), c.pdfPages);
    }
}

// The quit's own handler: as the program's quit does, it closes the printed
// window (its objects go with their connections).
class QuitCloser : public CCommandHandler {
public:
    long DoCommand(long cmd) override {
        if (cmd != kCmdQuit) return CCommandHandler::DoCommand(cmd);
        ++quits;
        if (IsValidView(window)) window->Dispose();
        return 1;
    }
    CView* window = nullptr;
    int quits = 0;
};

// A pane that asks the program to quit (the main window closed, as File >
// Exit or the desktop does) as its printing pass starts, and notes, after its
// own PrintPane, that it was still there to do so.
class QuitAskingPane : public CPrintedTextPane {
public:
    using CPrintedTextPane::CPrintedTextPane;
    void PrintPane(CPrint* job) override {
        if (job->PrintingNotCounting() && gApp && gApp->GetMainFrame())
            PostMessageA(gApp->GetMainFrame()->GetWindHnd(), WM_CLOSE, 0, 0);
        CPrintedTextPane::PrintPane(job);
        ++*returned;
    }
    int* returned = nullptr;
};

// The program is told to quit while a pane prints the first of its three
// pages: the job stops at that page's end, the pane is not closed under its
// own PrintPane, and the quit runs once the job has unwound, closing the
// window then.
TEST_F(Printing, AQuitDuringAJobWaitsUntilTheJobHasUnwound) {
    ASSERT_NE(gApp->GetMainFrame(), nullptr);
    pane->Dispose();
    pane = nullptr;
    auto* asking = new QuitAskingPane("asking");
    RECT paneBounds{10, 10, 400, 300};
    ASSERT_EQ(asking->IWin("asking", &paneBounds, 2, kWFChildPane, window, window), 0);
    for (int i = 1; i <= 150; ++i) asking->lines.push_back("Line " + std::to_string(i));  // three pages
    int returned = 0;
    asking->returned = &returned;
    QuitCloser closer;
    closer.ICommandHandler(gApp);
    closer.window = window;
    CCommandHandler* savedGrunt = gGrunt;
    gGrunt = &closer;
    answer.copies = 2;
    Print();

    EXPECT_EQ(returned, 2) << "counting and one printing pass, each returning to a live pane";
    EXPECT_EQ(closer.quits, 0) << "the quit ran while the job was printing";
    EXPECT_TRUE(IsValidView(window));
    EXPECT_EQ(CPrint::bUserAbort, 1);
    EXPECT_EQ(gPrintStatusDialog, nullptr);
    EXPECT_EQ(window->post, 1);
    if (fs::exists(pdf)) EXPECT_LT(PdfPages(pdf), 3) << "the job went on after the quit";

    // The quit waits in the posted commands and closes the window now (the
    // job's end gave the focus back to the window: the quit's handler takes
    // it again).
    EXPECT_EQ(PostedCommandCount(), 1);
    gGrunt = &closer;
    RunPostedCommands();
    EXPECT_EQ(closer.quits, 1);
    EXPECT_FALSE(IsValidView(window));
    gGrunt = savedGrunt;
    window = nullptr;
}

}  // namespace
}  // namespace fwtest
