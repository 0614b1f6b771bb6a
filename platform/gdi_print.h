// Printer device contexts: each page is drawn into a raster page image at the
// printer resolution and placed on a page of a cairo PDF surface.
#pragma once

#include <string>

#include "platform/gdi_internal.h"

namespace qvgdi {

struct PrintJob {
    QvPdfPageSetup setup;
    std::string printerName;
    std::string fixedPath;   // QvCreatePdfDC's path ("" for printers by name)
    std::string outputPath;  // the current or last job's file
    bool started = false;
    bool pageOpen = false;
    int pages = 0;
    ABORTPROC abortProc = nullptr;
    _cairo_surface* pdf = nullptr;
    ~PrintJob();
};

HDC CreatePrinterDC(const char* printerName, const char* fixedPath, const QvPdfPageSetup* setup);

}  // namespace qvgdi
