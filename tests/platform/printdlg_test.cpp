// The print dialog's stand-in and the spooler hand-off of system printers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cupsprint.h"
#include "platform/printdialog.h"
#include "platform/printdlg.h"
#include "platform/msgbox.h"
#include "tests/support/scripted_display.h"
#include "platform/wingdi.h"
#include "tests/support/command_output.h"
#include "tests/support/test_home.h"

namespace {

namespace fs = std::filesystem;

std::string DevNamesDevice(HGLOBAL h) {
    auto* dn = static_cast<DEVNAMES*>(GlobalLock(h));
    std::string s = dn ? reinterpret_cast<const char*>(dn) + dn->wDeviceOffset : "";
    GlobalUnlock(h);
    return s;
}

class PrintDialog : public ::testing::Test {
protected:
    void TearDown() override {
        QvClearPrintAnswer();
        QvSetDefaultPrinter("PDF");
        if (pd.hDC) DeleteDC(pd.hDC);
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
    }
    PRINTDLGA pd{sizeof(PRINTDLGA)};
};

TEST_F(PrintDialog, DefaultsAnswersAndErrors) {
    pd.Flags = PD_RETURNDC | PD_RETURNDEFAULT;
    int shown = QvPrintDialogCount();
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(QvPrintDialogCount(), shown);  // no dialog for the default
    EXPECT_NE(pd.hDC, nullptr);
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), "PDF");
    DeleteDC(pd.hDC);
    pd.hDC = nullptr;

    QvPrintAnswer answer;
    answer.fromPage = 5;
    answer.toPage = 9;
    answer.copies = 3;
    answer.paper = DMPAPER_A4;
    answer.orientation = DMORIENT_LANDSCAPE;
    QvSetPrintAnswer(answer);
    pd.Flags = PD_RETURNDC | PD_COLLATE | PD_NOSELECTION | PD_PAGENUMS;
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(QvPrintDialogCount(), shown + 1);
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 5);
    EXPECT_EQ(pd.nToPage, 9);
    EXPECT_EQ(pd.nCopies, 3);
    // A4 landscape at 300 dpi.
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 3508);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 2480);

    answer.accept = false;
    QvSetPrintAnswer(answer);
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);  // cancelled: no error

    QvClearPrintAnswer();
    QvSetDefaultPrinter("");
    pd.Flags = PD_RETURNDC | PD_RETURNDEFAULT;
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
}

// A job to a system printer goes to the print server (tools/own_cups starts
// one for the tests, with its printer QvTestPDF) titled with the document's
// name: the printer gets the PDF with the page's text, and no file is left in
// the print folder.
TEST_F(PrintDialog, ASystemPrinterGetsTheJobThroughThePrintServer) {
    const char* printer = std::getenv("QV_TEST_PRINTER");
    const char* out = std::getenv("QV_TEST_PRINTER_OUT");
    if (!printer || !out) GTEST_SKIP() << "no print server of the tests' own (tools/own_cups)";
    std::string systemDefault;
    const std::vector<std::string> printers = QvSystemPrinters(&systemDefault);
    ASSERT_NE(std::find(printers.begin(), printers.end(), printer), printers.end());
    const fs::path folder = fs::path(qvtest::Home()) / "spooled";
    QvSetPrintFolder(folder.c_str());
    const auto before = fs::exists(out) ? std::distance(fs::directory_iterator(out), fs::directory_iterator()) : 0;

    QvPrintAnswer answer;
    answer.printer = printer;
    QvSetPrintAnswer(answer);
    pd.Flags = PD_RETURNDC;
    ASSERT_TRUE(PrintDlgA(&pd));
    const std::string title = "Minutes " + std::to_string(::getpid());
    DOCINFOA di{sizeof(DOCINFOA), title.c_str(), nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(pd.hDC, &di), 0);
    StartPage(pd.hDC);
    TextOutA(pd.hDC, 100, 100, "Agreed: the budget", 18);
    EndPage(pd.hDC);
    EXPECT_GT(EndDoc(pd.hDC), 0);
    QvSetPrintFolder(nullptr);
    EXPECT_FALSE(fs::exists(QvPrinterOutputPath(pd.hDC)));

    // The printer's copy: the job whose title is the document's name.
    std::string pdf;
    for (int i = 0; i < 100 && pdf.empty(); ++i) {
        for (const auto& e : fs::directory_iterator(out)) {
            if (e.path().extension() != ".title") continue;
            std::ifstream t(e.path());
            std::string line;
            std::getline(t, line);
            fs::path job = e.path();
            job.replace_extension(".pdf");
            if (line == title && fs::exists(job)) pdf = job.string();
        }
        if (pdf.empty()) usleep(100000);
    }
    ASSERT_FALSE(pdf.empty()) << "no job titled " << title << " (" << before << " before)";
    const std::string text = qvtest::CommandOutput("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("Agreed: the budget"), std::string::npos) << text;
    // A PDF printer's job never reaches the print server.
    EXPECT_FALSE(QvIsSystemPrinter("PDF"));
}

// The program's print dialog, answered through the tests' scripted display:
// "PDF file" is listed (and chosen first when the print server names no
// default printer), the copies and the page range typed are taken, a copies
// count out of range keeps the dialog, and Cancel prints nothing.
TEST_F(PrintDialog, TheProgramsDialogTakesThePrinterCopiesAndPages) {
    std::string systemDefault;
    const std::vector<std::string> system = QvSystemPrinters(&systemDefault);
    if (!systemDefault.empty()) GTEST_SKIP() << "the print server names a default printer";
    QvClearRecordedMessageBoxes();
    TQClearRecordedDialogs();
    TQScriptDialogAnswers({{IDOK, {{kQvPrintCopiesID, "0"}}},
                           {IDOK, {{kQvPrintCopiesID, "3"}, {kQvPrintFromID, "2"}, {kQvPrintToID, "4"}},
                            {{kQvPrintAllID, 0}, {kQvPrintRangeID, 1}}}});
    pd.nMinPage = 1;
    pd.nMaxPage = 9;
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), "PDF");
    EXPECT_EQ(pd.nCopies, 3);
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 4);
    const std::vector<TQRecordedDialog> shown = TQRecordedDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].templateId, kQvPrintDialogID);
    EXPECT_EQ(shown[0].title, "Print");
    ASSERT_EQ(QvRecordedMessageBoxes().size(), 1u);
    EXPECT_NE(QvRecordedMessageBoxes()[0].text.find("copies"), std::string::npos);

    TQScriptDialogAnswers({{IDCANCEL}});
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    (void)system;
}

}  // namespace
