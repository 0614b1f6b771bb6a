// qvharness print: prints a window of text lines, or a form template in a form
// pane, to a PDF file through the print job, with the print dialog answered by
// the options.
//
//   qvharness print --pdf FILE [--lines N | --form ID [--fixture FILE]]
//                   [--title TEXT] [--user NAME]
//                   [--header a,b,c,d] [--footer a,b,c,d] [--from F --to T]
//                   [--copies C] [--paper letter|a4] [--landscape]
//
// Banner places take the banner type numbers (0 empty, 1 who, 2 title, 3 date
// and time, 4 page of pages, 5 page, 6 page count). A form ('QVft' ID of the
// fixture file, tests/resources/forms.rsrc by default) is printed with the title
// and the date above and who printed it and "Page 1 of N" below, unless banners
// are given. Prints the pages counted.
#pragma once

namespace qvharness {
int RunPrintVerb(int argc, char** argv);
}
