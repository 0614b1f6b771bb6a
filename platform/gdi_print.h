// Printer device contexts: each page is drawn into a raster page image at the
// printer resolution and placed on a page of a cairo PDF surface. Text is kept
// as text: the glyph runs drawn on the page are recorded instead of rasterised
// and written over the page image as PDF text at EndPage, at the same positions,
// so the printout can be searched and copied.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi_internal.h"

namespace qvfont {
struct Realized;
}

namespace qvgdi {

// One run of glyphs drawn on a printed page (device pixels).
struct PrintedText {
    void* cairoFace = nullptr;  // cairo_font_face_t* of the realised font
    double emPx = 12;
    std::vector<unsigned long> glyphs;
    std::vector<int> xs;
    int baseline = 0;
    uint32_t argb = 0xFF000000u;
    std::vector<RECT> clip;  // device rectangles the run may show in
};

struct PrintJob {
    QvPdfPageSetup setup;
    std::string printerName;
    std::string fixedPath;   // QvCreatePdfDC's path ("" for printers by name)
    std::string outputPath;  // the current or last job's file
    bool started = false;
    bool pageOpen = false;
    int pages = 0;
    bool spool = false;  // a system printer: EndDoc hands the file to the print server
    std::string title;   // the job's title (the document's name)
    ABORTPROC abortProc = nullptr;
    _cairo_surface* pdf = nullptr;
    std::vector<PrintedText> text;  // the current page's text
    ~PrintJob();
};

// On a printer DC: records the glyph run for the page and answers true (the
// caller then leaves the glyphs out of the page image). False on other DCs.
bool RecordPrinterText(DC* dc, qvfont::Realized* font, const std::vector<uint32_t>& codePoints,
                       const std::vector<int>& xs, int baseline, uint32_t argb);

HDC CreatePrinterDC(const char* printerName, const char* fixedPath, const QvPdfPageSetup* setup);

}  // namespace qvgdi
