// Printing: the document is laid out once for the printer and printed in
// bands, one band per page, with the screen layout saved around the job.
#include <algorithm>

#include "editor/docgeometry.h"
#include "editor/doceditpane.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/print.h"

RECT CDocEditPane::rPrint{-1, 0, 0, 0};

void CDocEditPane::SaveLayout(tLayoutParams* layout) {
    if (!layout) return;
    layout->lines = lineArray;
    layout->layoutRect = layoutRect;
    layout->docOrigin = docOrigin;
    layout->docHeight = docHeight;
    layout->scale = scale;
    layout->pageHeight = pageHeight;
    layout->pageWidth = pageWidth;
    layout->objectRects.clear();
    for (const CBodyObject* o = styleManager.Objects().head; o; o = o->next) layout->objectRects.push_back(o->rect);
}

void CDocEditPane::RestoreLayout(const tLayoutParams* layout) {
    if (!layout) return;
    lineArray = layout->lines;
    bottomsInOrder = std::is_sorted(lineArray.begin(), lineArray.end(),
                                    [](const tLineRec& a, const tLineRec& b) { return a.bottom < b.bottom; });
    layoutRect = layout->layoutRect;
    docOrigin = layout->docOrigin;
    docHeight = layout->docHeight;
    scale = layout->scale;
    pageHeight = layout->pageHeight;
    pageWidth = layout->pageWidth;
    size_t i = 0;
    for (CBodyObject* o = styleManager.Objects().head; o && i < layout->objectRects.size(); o = o->next, ++i)
        o->SetObjRect(&layout->objectRects[i]);
    LayoutChanged();
}

void CDocEditPane::ClearPrintLayout() {
    screenLayout.reset();
    printLayout.reset();
}

void CDocEditPane::PrePrintActions(CPrint* job) {
    if (printLayout && job && !job->PrintingNotCounting()) ClearPrintLayout();
    if (!screenLayout) {
        screenLayout = std::make_unique<tLayoutParams>();
        SaveLayout(screenLayout.get());
    }
    if (job) {
        RECT area;
        job->GetUnusedPrintArea(&area);
        if (area.right > area.left && area.bottom > area.top)
            rPrint = RECT{0, 0, area.right - area.left, area.bottom - area.top};
    }
    if (!printLayout) {
        offscreen = 1;
        docOrigin = tLongPoint{0, 0};
        ReCalc();
        offscreen = 0;
        printLayout = std::make_unique<tLayoutParams>();
        SaveLayout(printLayout.get());
        RestoreLayout(screenLayout.get());
    }
}

void CDocEditPane::PostPrintActions(CPrint* job) {
    if (!job || job->PrintingNotCounting()) ClearPrintLayout();
}

void CDocEditPane::PrintPane(CPrint* job) {
    if (!job) return;
    if (!printLayout) PrePrintActions(job);
    if (!printLayout) return;
    // A page turn runs the program's messages: the window may be closed then
    // and this pane go with it. A pane that was in a live window is looked up
    // again after every page turn, and left alone once it has gone.
    const tViewHandle self = GetHandle();
    const bool tracked = ViewFromHandle(self) == this;
    auto gone = [&] { return tracked && ViewFromHandle(self) == nullptr; };
    offscreen = 1;
    RestoreLayout(printLayout.get());
    const bool pageModes = viewMode != kViewNormal;
    for (;;) {
        RECT pageRect;
        job->GetUnusedPrintArea(&pageRect);
        if (pageModes && pageRect.bottom - pageRect.top < pageHeight && pageRect.top > 0) {
            // A page of the document starts on a fresh sheet.
            if (!job->NextPage() || gone()) break;
            job->GetUnusedPrintArea(&pageRect);
        }
        const int32_t b = docOrigin.v;
        int32_t end = b + (pageModes ? pageHeight : pageRect.bottom - pageRect.top);
        tSelectInfo at;
        tLongPoint p{end, 0};
        LayoutChanged();
        DocPointToInfo(&p, &at);
        bool last = false;
        if (at.offset >= textLength && at.lineRect.bottom <= end) {
            last = true;
            end = at.lineRect.bottom;
        } else if (!pageModes && at.lineRect.top > b + 1) {
            end = at.lineRect.top - 1;  // no line is cut
        }
        // A forced page break ends the band at its line.
        bool newPage = true;
        if (!pageModes) {
            bool first = true;
            for (size_t i = 0; i < lineArray.size() && int32_t(i) <= at.line; ++i) {
                const tLineRec& l = lineArray[i];
                if (l.bottom <= b + 1 && l.top < b + 1) continue;  // above the band
                if (l.flags & kLinePageBreak) {
                    end = l.bottom;
                    last = false;
                    if (first) newPage = false;
                    break;
                }
                first = false;
            }
        }
        if (end <= b && !last) end = b + 1;  // always move on
        if (job->ReallyPrintThisPage()) {
            // Document coordinates on the page, clipped to the band.
            job->MakePrinterCoordSystem(&pageRect, TQPoint{layoutRect.left, b});
            const RECT clip{layoutRect.left, b, layoutRect.right, end};
            TQClipRect(&clip);
            tLongRect band{b, layoutRect.left, end, layoutRect.right};
            DrawRect(&band, lineArray);
        }
        if (last) {
            RECT rest = pageRect;
            rest.top = std::min<LONG>(pageRect.bottom, pageRect.top + (end - b));
            job->SetUnusedPrintArea(&rest);
            break;
        }
        docOrigin.v = end;
        if (newPage && (!job->NextPage() || gone())) break;
    }
    if (gone()) return;
    RestoreLayout(screenLayout.get());
    offscreen = 0;
}
