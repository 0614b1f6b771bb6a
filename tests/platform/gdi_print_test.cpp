// Printer DCs write each job as a PDF file, one page per StartPage/EndPage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/support/test_home.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Page objects ("/Type /Page", not "/Pages").
int CountPages(const std::string& pdf) {
    int n = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++n;
    return n;
}

TEST(GdiPrint, APrintedJobIsAPdfWithOnePagePerPage) {
    gditest::PinFonts();
    std::string path = qvtest::Home() + "/job.pdf";
    HDC dc = QvCreatePdfDC(path.c_str());
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2550);  // 8.5 inches
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3300);
    DOCINFOA di{sizeof(DOCINFOA), "Letter", nullptr, nullptr, 0};
    EXPECT_GT(StartDocA(dc, &di), 0);
    for (int page = 0; page < 2; ++page) {
        EXPECT_GT(StartPage(dc), 0);
        Rectangle(dc, 300, 300, 2250, 600);
        TextOutA(dc, 320, 320, "Page", 4);
        // Raster operations behave as on screen: XOR twice leaves the page white.
        PatBlt(dc, 0, 0, 100, 100, DSTINVERT);
        EXPECT_EQ(GetPixel(dc, 50, 50), RGB(0, 0, 0));
        PatBlt(dc, 0, 0, 100, 100, DSTINVERT);
        EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_EQ(std::string(QvPrinterOutputPath(dc)), path);
    DeleteDC(dc);

    std::string pdf = ReadAll(path);
    ASSERT_GT(pdf.size(), 100u);
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    EXPECT_EQ(CountPages(pdf), 2);
    // When poppler's pdfinfo is installed, it must read the file too.
    if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
        std::string cmd = "pdfinfo '" + path + "' | grep -q '^Pages: *2$'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST(GdiPrint, PrinterByNameWritesIntoThePrintFolderAndAbortRemovesTheFile) {
    std::string folder = qvtest::Home() + "/printed";
    QvSetPrintFolder(folder.c_str());
    HDC dc = CreateDCA(nullptr, "Office Laser", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof(DOCINFOA), "Report: ../../etc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    std::string out = QvPrinterOutputPath(dc);
    // The document name is made file-name safe and stays in the folder.
    EXPECT_EQ(out.rfind(folder + "/", 0), 0u) << out;
    EXPECT_EQ(out.find('/', folder.size() + 1), std::string::npos) << out;
    StartPage(dc);
    EndPage(dc);
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_FALSE(std::ifstream(out).good());
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
    QvSetPrintFolder(nullptr);
}

}  // namespace
