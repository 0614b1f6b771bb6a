// Printer device contexts. A printed job is a PDF file: every page is drawn into
// a raster page image at the printer's resolution (so raster operations behave
// exactly as on screen) and placed on one PDF page at EndPage.
#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cupsprint.h"
#include "platform/fonts.h"
#include "platform/gdi_print.h"
#include "platform/printdlg.h"

namespace qvgdi {

namespace {

// Carries a print job from StartDocA through StartPage and EndPage to EndDoc or AbortDoc. Drawing
// lands on the DC's raster surface while RecordPrinterText collects glyph runs in the job; EndPage
// puts the image on the PDF page, then the runs above it, and blanks both. The job's started and
// pageOpen flags decide which calls are accepted. The folder and the job counter here are shared
// by all printer DCs.
std::string gPrintFolder;
// Raised only when StartDocA succeeds, so the first job id is 1.
int gJobCounter = 0;

// Makes one level at a time, because mkdir cannot create parents: "/a/b" gives "", "/a", "/a/b",
// and the empty prefix is skipped. New folders are 0700, closed to other users. An existing level
// that is not a directory fails the whole call.
bool MakeFolders(const std::string& path) {
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        cur = path.substr(0, next);
        if (!cur.empty()) {
            struct stat st {};
            if (stat(cur.c_str(), &st) != 0) {
                if (mkdir(cur.c_str(), 0700) != 0) return false;
            } else if (!S_ISDIR(st.st_mode)) {
                return false;
            }
        }
        pos = next + 1;
    }
    return true;
}

// The folder set by QvSetPrintFolder wins over the environment; an empty QV_HOME or XDG_CACHE_HOME
// counts as unset.
std::string DefaultFolder() {
    if (!gPrintFolder.empty()) return gPrintFolder;
    if (const char* home = std::getenv("QV_HOME"); home && *home) return std::string(home) + "/print";
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        return std::string(cache) + "/qvclient/print";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.cache/qvclient/print";
}

// A file-name-safe form of a document name (system charset in, ASCII out).
std::string SafeName(const char* docName) {
    std::string out;
    // Works byte by byte, so one multi-byte character becomes several underscores. The limit of 60
    // applies before leading dots and spaces are stripped: "../a b" becomes ".._a b", then "_a b".
    for (const char* p = docName ? docName : ""; *p && out.size() < 60; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == ' ' || c == '.';
        out += ok ? static_cast<char>(c) : '_';
    }
    while (!out.empty() && (out[0] == '.' || out[0] == ' ')) out.erase(0, 1);
    // Reached for a null or empty name and for one made only of dots and spaces.
    if (out.empty()) out = "Document";
    return out;
}

// Yields null for an unknown handle, another kind of DC or a DC without a job, so callers need
// just one check.
DC* Printer(HDC h) {
    DC* dc = LookupDC(h);
    return dc && dc->kind == DCKind::Printer && dc->job ? dc : nullptr;
}

// Writes the page's text runs over the page image (cairo context scaled to device
// pixels).
void DrawPageText(cairo_t* cr, const std::vector<PrintedText>& runs) {
    for (const PrintedText& t : runs) {
        if (!t.cairoFace || t.glyphs.empty() || t.clip.empty()) continue;
        cairo_save(cr);
        // The rectangles form a single path, so the clip is their union; the save and restore
        // around it keep it from narrowing the next run.
        for (const RECT& r : t.clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr);
        cairo_set_font_face(cr, static_cast<cairo_font_face_t*>(t.cairoFace));
        cairo_set_font_size(cr, t.emPx);
        // The alpha byte is ignored and text is drawn opaque: 0x00FF0000 is pure red.
        cairo_set_source_rgba(cr, ((t.argb >> 16) & 0xFF) / 255.0, ((t.argb >> 8) & 0xFF) / 255.0,
                              (t.argb & 0xFF) / 255.0, 1.0);
        std::vector<cairo_glyph_t> glyphs(t.glyphs.size());
        // Each glyph has its own absolute x, so xs must hold at least as many entries as there are
        // glyphs.
        for (size_t i = 0; i < glyphs.size(); ++i)
            glyphs[i] = cairo_glyph_t{t.glyphs[i], static_cast<double>(t.xs[i]), static_cast<double>(t.baseline)};
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        cairo_restore(cr);
    }
}

void ClearPage(DC* dc) {
    if (dc->job) dc->job->text.clear();
    uint32_t* px = QvSurfacePixels(dc->surface);
    // Counts whole strides rather than widths, so row padding is filled too.
    size_t n = static_cast<size_t>(QvSurfaceStride(dc->surface) / 4) * QvSurfaceHeight(dc->surface);
    for (size_t i = 0; i < n; ++i) px[i] = 0xFFFFFFFFu;
}

}  // namespace

// EndDoc and AbortDoc null the surface after destroying it, so this acts only on a job dropped
// while still running.
PrintJob::~PrintJob() {
    if (pdf) cairo_surface_destroy(pdf);
}

// Returns false with nothing recorded if the DC is no printer or the font has no cairo face. No
// reference to the face is taken here, so it must live until the page ends.
bool RecordPrinterText(DC* dc, qvfont::Realized* font, const std::vector<uint32_t>& codePoints,
                       const std::vector<int>& xs, int baseline, uint32_t argb) {
    if (dc->kind != DCKind::Printer || !dc->job || !font || !font->cairoFace) return false;
    PrintedText t;
    t.cairoFace = font->cairoFace;
    t.emPx = font->emPx;
    t.xs = xs;
    t.baseline = baseline;
    t.argb = argb;
    for (uint32_t cp : codePoints) t.glyphs.push_back(font->Glyph(cp));
    // The clip is copied now because the run is drawn only at EndPage, when the DC's clip may have
    // changed.
    t.clip = EffectiveClip(dc).Rects();
    dc->job->text.push_back(std::move(t));
    return true;
}

HDC CreatePrinterDC(const char* printerName, const char* fixedPath, const QvPdfPageSetup* setup) {
    auto job = std::make_unique<PrintJob>();
    if (setup) job->setup = *setup;
    if (job->setup.dpi < 36 || job->setup.dpi > 1200 || job->setup.widthPt <= 0 || job->setup.heightPt <= 0)
        return nullptr;
    job->printerName = printerName ? printerName : "";
    job->fixedPath = fixedPath ? fixedPath : "";
    // A fixed path rules out spooling, even if the name is that of a system printer.
    job->spool = job->fixedPath.empty() && QvIsSystemPrinter(job->printerName);
    // Points are 1/72 inch: 595 pt at 300 dpi gives 2479 pixels.
    int w = static_cast<int>(std::lround(job->setup.widthPt * job->setup.dpi / 72.0));
    int h = static_cast<int>(std::lround(job->setup.heightPt * job->setup.dpi / 72.0));
    QvSurface* page = QvSurfaceCreate(w, h);
    if (!page) return nullptr;
    auto* dc = new DC;
    dc->kind = DCKind::Printer;
    dc->surface = page;
    dc->ownsSurface = true;
    dc->system = RegionData::FromRect(0, 0, w, h);
    dc->job = std::move(job);
    InitState(dc);
    return RegisterDC(dc);
}

}  // namespace qvgdi

using namespace qvgdi;

HDC QvCreatePdfDC(const char* utf8Path, const QvPdfPageSetup* setup) {
    if (!utf8Path || !*utf8Path) return nullptr;
    return CreatePrinterDC("PDF", utf8Path, setup);
}

// Null or empty restores the environment lookup; an already started job keeps its path.
void QvSetPrintFolder(const char* utf8Folder) { gPrintFolder = utf8Folder ? utf8Folder : ""; }

// The pointer belongs to the job and may go stale at the next StartDocA. The path remains set
// after an abort or spooling, though the file is gone.
const char* QvPrinterOutputPath(HDC h) {
    DC* dc = Printer(h);
    return dc ? dc->job->outputPath.c_str() : "";
}

int StartDocA(HDC h, const DOCINFOA* info) {
    DC* dc = Printer(h);
    if (!dc || dc->job->started) return SP_ERROR;
    PrintJob& job = *dc->job;
    std::string path;
    // "FILE:" is a port name, not a path, so it falls through to the other choices.
    if (info && info->lpszOutput && *info->lpszOutput && std::strcmp(info->lpszOutput, "FILE:") != 0)
        path = info->lpszOutput;
    else if (!job.fixedPath.empty())
        path = job.fixedPath;
    else {
        std::string folder = DefaultFolder();
        if (!MakeFolders(folder)) return SP_ERROR;
        std::string base = folder + "/" + SafeName(info ? info->lpszDocName : nullptr);
        path = base + ".pdf";
        // Avoids existing files: Report.pdf, then Report-2.pdf, then Report-3.pdf.
        for (int n = 2; access(path.c_str(), F_OK) == 0 && n < 10000; ++n)
            path = base + "-" + std::to_string(n) + ".pdf";
    }
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), job.setup.widthPt, job.setup.heightPt);
    // Cairo reports failure through an error surface, not null. The job is still untouched here,
    // so StartDocA can be tried again.
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pdf);
        return SP_ERROR;
    }
    if (info && info->lpszDocName)
        cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, info->lpszDocName);
    job.pdf = pdf;
    job.outputPath = path;
    job.title = info && info->lpszDocName ? info->lpszDocName : "";
    job.started = true;
    job.pageOpen = false;
    job.pages = 0;
    return ++gJobCounter;
}

int StartPage(HDC h) {
    DC* dc = Printer(h);
    if (!dc || !dc->job->started) return SP_ERROR;
    // A zero return from the abort procedure cancels the whole document, not just this page.
    if (dc->job->abortProc && !dc->job->abortProc(h, 0)) {
        AbortDoc(h);
        return SP_APPABORT;
    }
    ClearPage(dc);
    dc->job->pageOpen = true;
    return 1;
}

int EndPage(HDC h) {
    DC* dc = Printer(h);
    if (!dc || !dc->job->started || !dc->job->pageOpen) return SP_ERROR;
    PrintJob& job = *dc->job;
    cairo_t* cr = cairo_create(job.pdf);
    // At 300 dpi one pixel is 0.24 pt; from here on coordinates are device pixels.
    double scale = 72.0 / job.setup.dpi;
    cairo_scale(cr, scale, scale);
    // A copy of the page image: the PDF surface keeps what it was given.
    int w = QvSurfaceWidth(dc->surface), hgt = QvSurfaceHeight(dc->surface);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, hgt);
    cairo_surface_flush(img);
    unsigned char* to = cairo_image_surface_get_data(img);
    int toStride = cairo_image_surface_get_stride(img);
    const auto* from = reinterpret_cast<const unsigned char*>(QvSurfacePixels(dc->surface));
    int fromStride = QvSurfaceStride(dc->surface);
    // Copied row by row because the two strides may differ.
    for (int y = 0; y < hgt; ++y)
        std::memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride,
                    static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(img);
    cairo_set_source_surface(cr, img, 0, 0);
    // Nearest filtering keeps pixel edges hard when the image is scaled.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    DrawPageText(cr, job.text);
    job.text.clear();
    cairo_show_page(cr);
    // Context errors stick, so one check covers all the drawing above, but it must come before the
    // destroy.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(img);
    job.pageOpen = false;
    ++job.pages;
    ClearPage(dc);
    if (status != CAIRO_STATUS_SUCCESS) return SP_ERROR;
    // AbortDoc clears started and the PDF surface, which is why EndDoc tests started again after
    // calling EndPage.
    if (job.abortProc && !job.abortProc(h, 0)) {
        AbortDoc(h);
        return SP_APPABORT;
    }
    return 1;
}

int EndDoc(HDC h) {
    DC* dc = Printer(h);
    if (!dc || !dc->job->started) return SP_ERROR;
    PrintJob& job = *dc->job;
    if (job.pageOpen) EndPage(h);
    if (!job.started) return SP_ERROR;  // aborted while ending the page
    // Finishing writes out the rest of the file, so write errors show in the status only
    // afterwards.
    cairo_surface_finish(job.pdf);
    cairo_status_t status = cairo_surface_status(job.pdf);
    cairo_surface_destroy(job.pdf);
    job.pdf = nullptr;
    job.started = false;
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(job.outputPath.c_str());
        return SP_ERROR;
    }
    // A system printer's job goes to the print server, which keeps its own
    // copy: the file written for it goes.
    if (job.spool) {
        const bool sent = QvSendPrintJob(job.printerName, job.outputPath, job.title);
        std::remove(job.outputPath.c_str());
        if (!sent) return SP_ERROR;
    }
    return 1;
}

// The surface is finished before the file is removed, so nothing more is written to it. The DC can
// then start a new document.
int AbortDoc(HDC h) {
    DC* dc = Printer(h);
    if (!dc || !dc->job->started) return SP_ERROR;
    PrintJob& job = *dc->job;
    cairo_surface_finish(job.pdf);
    cairo_surface_destroy(job.pdf);
    job.pdf = nullptr;
    job.started = false;
    job.pageOpen = false;
    std::remove(job.outputPath.c_str());
    return 1;
}

// Works before or after StartDocA and stays in force for later jobs on this DC; null stops the
// polling.
int SetAbortProc(HDC h, ABORTPROC proc) {
    DC* dc = Printer(h);
    if (!dc) return SP_ERROR;
    dc->job->abortProc = proc;
    return 1;
}
