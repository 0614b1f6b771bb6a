// Fuzz target of the RTF reader and writer: any bytes are read into a document
// exchange; the runs must tile the text the reader handed over, and the RTF
// written from the result must be one balanced group that reads again.
// fuzz-links: qvdocument
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/docexchange.h"
#include "document/rtfparser.h"
#include "document/rtfwriter.h"

namespace {

void Read(CDocExchange* exchange, const uint8_t* data, size_t size) {
    CRtfParser parser(exchange);
    parser.ParseRtfBuffer(data, size);
}

void CheckRunsTileText(const CDocExchange& exchange) {
    tCmpHeader header;
    exchange.GetHeader(&header);
    int64_t total = 0;
    for (int32_t n = 0; n < header.runCount; ++n) {
        tCmpRunRec run;
        if (!exchange.GetRun(n, &run)) abort();
        if (run.length < 0) abort();
        total += run.length;
    }
    int32_t length = 0;
    exchange.GetTextPtr(&length);
    if (total != length) abort();
}

void CheckBalanced(const std::string& rtf) {
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        char c = rtf[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}' && --depth < 0) abort();
        if (c == '\r' || c == '\n') abort();  // one line
    }
    if (depth != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDocExchange exchange;
    Read(&exchange, data, size);
    CheckRunsTileText(exchange);
    CRtfWriter writer;
    std::string rtf;
    if (writer.WriteRtf(&rtf, &exchange) == 0) {
        CheckBalanced(rtf);
        CDocExchange again;
        Read(&again, reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size());
        CheckRunsTileText(again);
    }
    return 0;
}
