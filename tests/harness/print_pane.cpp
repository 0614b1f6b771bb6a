/*
 * Prints text lines through a print job and counts the calls the job makes. The pane keeps no
 * position of its own: each line takes the job's free area, uses its top and hands back the rest.
 * The window gives the job its banners before printing.
 */
#include "tests/harness/print_pane.h"

#include "framework/graphics/drawstate.h"
#include "framework/graphics/print.h"

namespace qvharness {

void CPrintedTextPane::PrePrintActions(CPrint* job) {
    RECT r;
    job->GetUnusedPrintArea(&r);
    firstFreeArea.push_back(r);
}

void CPrintedTextPane::PrintPane(CPrint* job) {
    ++passes;
    if (job->PrintingNotCounting()) ++printingPasses;
    for (const std::string& line : lines) {
        RECT free;
        job->GetUnusedPrintArea(&free);
        // With 10 units left and a line height of 12 the line moves on. The area is read again
        // after NextPage, since the old one belongs to the page before.
        if (free.bottom - free.top < lineHeight) {
            if (!job->NextPage()) return;
            job->GetUnusedPrintArea(&free);
        }
        job->MakePrinterCoordSystem(&free, TQPoint{0, 0});
        if (job->ReallyPrintThisPage()) {
            MoveToEx(gDC, 0, lineHeight - 3, nullptr);
            TextOutA(gDC, 0, 0, line.c_str(), static_cast<int>(line.size()));
        }
        free.top += lineHeight;
        job->SetUnusedPrintArea(&free);
    }
}

void CPrintedWindow::PrePrintActions(CPrint* job) {
    ++pre;
    tBannerInfo h, f;
    for (int i = 0; i < 4; ++i) {
        h.type[i] = header[i];
        f.type[i] = footer[i];
    }
    job->SetBannerInfo(&h, &f);
}

void CPrintedWindow::PostPrintActions(CPrint* job) { ++post; }

}  // namespace qvharness
