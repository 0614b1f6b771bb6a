// Printers and jobs through libcups.
#include "platform/cupsprint.h"

#include <cups/cups.h>

#include <cstdio>

std::vector<std::string> QvSystemPrinters(std::string* defaultPrinter) {
    std::vector<std::string> out;
    if (defaultPrinter) defaultPrinter->clear();
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance) continue;  // instances are the same printer with other options
        out.emplace_back(dests[i].name);
        if (dests[i].is_default && defaultPrinter) *defaultPrinter = dests[i].name;
    }
    cupsFreeDests(count, dests);
    return out;
}

bool QvSendPrintJob(const std::string& printer, const std::string& pdfPath, const std::string& title) {
    // The print server tells a PDF by its content.
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), pdfPath.c_str(), title.c_str(), 0, nullptr);
    if (job == 0) std::fprintf(stderr, "printing to %s: %s\n", printer.c_str(), cupsLastErrorString());
    return job != 0;
}
