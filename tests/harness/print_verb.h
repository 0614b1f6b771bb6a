// qvharness print: prints a window of text lines to a PDF file through the print
// job, with the print dialog answered by the options.
//
//   qvharness print --pdf FILE [--lines N] [--title TEXT] [--user NAME]
//                   [--header a,b,c,d] [--footer a,b,c,d] [--from F --to T]
//                   [--copies C] [--paper letter|a4] [--landscape]
//
// Banner places take the banner type numbers (0 empty, 1 who, 2 title, 3 date
// and time, 4 page of pages, 5 page, 6 page count). Prints the pages counted.
#pragma once

namespace qvharness {
int RunPrintVerb(int argc, char** argv);
}
