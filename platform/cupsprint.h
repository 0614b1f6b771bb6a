// The system's printers, as its print server (CUPS) knows them, and jobs
// handed to them.
#pragma once

#include <string>
#include <vector>

// The print server's printers; `defaultPrinter` gets the one it names as its
// default ("" when it has none). Empty when there is no print server.
std::vector<std::string> QvSystemPrinters(std::string* defaultPrinter);
// Sends the PDF file to the printer as one job titled `title`. True when the
// print server took it.
bool QvSendPrintJob(const std::string& printer, const std::string& pdfPath, const std::string& title);
