// The print dialog, drawn by the program through its dialog manager (template
// 1650): the printers of the system's print server and "PDF file" (a PDF
// written into the print folder), the number of copies, and all pages (chosen
// first) or a range (offered from the caller's). The print server's default printer is chosen first; without one,
// "PDF file". With nobody to answer (no display) the dialog takes its Cancel
// path and the display driver says so on standard error.
#pragma once

#include "platform/printdlg.h"

inline constexpr int kQvPrintDialogID = 1650;
enum : int {
    kQvPrintPrintersID = 1651,
    kQvPrintCopiesID = 1652,
    kQvPrintAllID = 1653,
    kQvPrintRangeID = 1654,
    kQvPrintFromID = 1655,
    kQvPrintToID = 1656,
};
// The name "PDF file" stands for in the list.
inline constexpr char kQvPdfFileLabel[] = "PDF file";

// Shows the dialog over `owner`, starting from `pd` (its page limits and
// copies); true with the printer ("PDF" for "PDF file"), copies and page range
// in `answer` when the user pressed Print.
bool QvRunPrintDialog(const PRINTDLGA& pd, QvPrintAnswer* answer);
