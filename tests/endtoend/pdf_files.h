// The PDF files the program prints into a folder, and their page counts.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_output.h"

namespace appe2e {

// The PDF files in a folder, in the order `ls` lists them.
inline std::vector<std::string> Pdfs(const std::string& dir) {
    std::vector<std::string> out;
    std::istringstream list(qvtest::CommandOutput("ls -1 '" + dir + "' 2>/dev/null"));
    for (std::string line; std::getline(list, line);)
        if (line.size() > 4 && line.substr(line.size() - 4) == ".pdf") out.push_back(dir + "/" + line);
    return out;
}

// The page count pdfinfo reports, -1 when it reports none.
inline int PdfPages(const std::string& path) {
    const std::string info = qvtest::CommandOutput("pdfinfo '" + path + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The text pdftotext finds, in reading order.
inline std::string PdfText(const std::string& path) {
    return qvtest::CommandOutput("pdftotext -layout '" + path + "' - 2>/dev/null");
}

}  // namespace appe2e
