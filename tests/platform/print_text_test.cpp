// Printed text stays text in the PDF: a reader of the file finds it, where it was
// drawn, and clipped as it was on the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/support/test_home.h"

namespace {

std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(PrintText, TextOnAPrintedPageIsTextInThePdf) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext is not installed (package poppler-utils)";
    gditest::PinFonts();
    std::string path = qvtest::Home() + "/text.pdf";
    HDC dc = QvCreatePdfDC(path.c_str());
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof(DOCINFOA), "Text", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    HFONT font = CreateFontA(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    TextOutA(dc, 300, 300, "Printed by: Ann", 15);
    TextOutA(dc, 300, 3000, "Page 1 of 1", 11);
    // Clipped away entirely: not in the file.
    HRGN clip = CreateRectRgn(0, 0, 100, 100);
    SelectClipRgn(dc, clip);
    TextOutA(dc, 1200, 1200, "Hidden", 6);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    // Text keeps the page's raster company: a rectangle under it still prints.
    Rectangle(dc, 280, 1500, 1000, 1600);
    TextOutA(dc, 300, 1520, "Boxed", 5);
    SelectObject(dc, old);
    DeleteObject(font);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    std::string text = Output("pdftotext -layout '" + path + "' -");
    EXPECT_NE(text.find("Printed by: Ann"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Boxed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    // Where it was drawn: the first line near the top of the page (300 of 3300
    // pixels at 300 dpi is one inch down: y about 72 points).
    std::string bbox = Output("pdftotext -bbox '" + path + "' - | grep '>Printed<'");
    double yMin = 0;
    ASSERT_EQ(std::sscanf(bbox.c_str() + bbox.find("yMin=\"") + 6, "%lf", &yMin), 1) << bbox;
    EXPECT_GT(yMin, 68.0);
    EXPECT_LT(yMin, 80.0);
}

}  // namespace
