// The print dialog's next answer for tests that print: the PDF printer writing
// to a file of the test's home folder.
#pragma once

#include <cstdio>
#include <string>

#include "framework/graphics/print.h"
#include "platform/printdlg.h"
#include "tests/support/test_home.h"

namespace qvtest {

// Makes the next print job write the PDF `name` (an old one is removed first)
// and answers its path.
inline std::string AnswerPrintWithPdf(const std::string& name) {
    const std::string pdf = Home() + "/" + name;
    std::remove(pdf.c_str());
    CPrint::InitPrint();
    QvPrintAnswer answer;
    answer.outputFile = pdf;
    QvSetPrintAnswer(answer);
    return pdf;
}

}  // namespace qvtest
