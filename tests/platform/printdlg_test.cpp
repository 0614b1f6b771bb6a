// The print dialog's stand-in and the spooler hand-off of system printers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/printdlg.h"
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

TEST_F(PrintDialog, ASystemPrinterGetsTheJobThroughTheSpooler) {
    fs::path bin = fs::path(qvtest::Home()) / "fakebin";
    fs::create_directories(bin);
    fs::path record = fs::path(qvtest::Home()) / "lp.txt";
    {
        std::ofstream lp(bin / "lp");
        lp << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\n";
    }
    fs::permissions(bin / "lp", fs::perms::owner_all);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    QvSetPrintFolder((fs::path(qvtest::Home()) / "spooled").c_str());

    QvPrintAnswer answer;
    answer.printer = "Office";
    QvSetPrintAnswer(answer);
    pd.Flags = PD_RETURNDC;
    ASSERT_TRUE(PrintDlgA(&pd));
    DOCINFOA di{sizeof(DOCINFOA), "Minutes", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(pd.hDC, &di), 0);
    StartPage(pd.hDC);
    EndPage(pd.hDC);
    EXPECT_GT(EndDoc(pd.hDC), 0);
    std::string file = QvPrinterOutputPath(pd.hDC);
    setenv("PATH", oldPath.c_str(), 1);
    QvSetPrintFolder(nullptr);
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "-d\nOffice\n--\n" + file + "\n");
    // A PDF printer's job never reaches the spooler.
    EXPECT_FALSE(QvIsSystemPrinter("PDF"));
}

}  // namespace
