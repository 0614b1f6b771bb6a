// Printers and jobs through libcups, loaded when first asked: the library and
// what it links (Kerberos, TLS, Avahi) would otherwise be loaded and bound at
// every start of the program, printing or not.
#include "platform/cupsprint.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

struct Cups {
    decltype(&cupsGetDests2) getDests = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&cupsPrintFile2) printFile = nullptr;
    decltype(&cupsLastErrorString) lastError = nullptr;
    bool loaded = false;
};

// The library's calls, or null members when it cannot be loaded (said once on
// standard error).
const Cups& Library() {
    static const Cups cups = [] {
        Cups c;
        void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "printing: %s\n", dlerror());
            return c;
        }
        c.getDests = reinterpret_cast<decltype(c.getDests)>(dlsym(lib, "cupsGetDests2"));
        c.freeDests = reinterpret_cast<decltype(c.freeDests)>(dlsym(lib, "cupsFreeDests"));
        c.printFile = reinterpret_cast<decltype(c.printFile)>(dlsym(lib, "cupsPrintFile2"));
        c.lastError = reinterpret_cast<decltype(c.lastError)>(dlsym(lib, "cupsLastErrorString"));
        c.loaded = c.getDests && c.freeDests && c.printFile && c.lastError;
        if (!c.loaded) std::fprintf(stderr, "printing: libcups.so.2 lacks a call this program uses\n");
        return c;
    }();
    return cups;
}

}  // namespace

std::vector<std::string> QvSystemPrinters(std::string* defaultPrinter) {
    std::vector<std::string> out;
    if (defaultPrinter) defaultPrinter->clear();
    const Cups& cups = Library();
    if (!cups.loaded) return out;
    cups_dest_t* dests = nullptr;
    const int count = cups.getDests(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance) continue;  // instances are the same printer with other options
        out.emplace_back(dests[i].name);
        if (dests[i].is_default && defaultPrinter) *defaultPrinter = dests[i].name;
    }
    cups.freeDests(count, dests);
    return out;
}

bool QvSendPrintJob(const std::string& printer, const std::string& pdfPath, const std::string& title) {
    const Cups& cups = Library();
    if (!cups.loaded) return false;
    // The print server tells a PDF by its content.
    const int job = cups.printFile(CUPS_HTTP_DEFAULT, printer.c_str(), pdfPath.c_str(), title.c_str(), 0, nullptr);
    if (job == 0) std::fprintf(stderr, "printing to %s: %s\n", printer.c_str(), cups.lastError());
    return job != 0;
}
