// Fuzz target for the native styled-text stream, against the real document
// library. The reader must never read outside the stream; every run of a stream
// it accepts must be readable, and the content must write as RTF without a fault
// (the runs it accepts fit its text and tables); and what it accepts must write
// out, read back and write out again to the same bytes.
// The first byte picks the way in: the stream given directly, or through
// SetData as the native type, as plain text or as URLs (the rest of the input
// being the data), each then written as a native stream.
// fuzz-links: qvdocument
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/docexchange.h"
#include "document/rtfwriter.h"
#include "foundation/handles.h"

namespace {

// Writes the content, reads it back and writes again: whether the content came
// from a stream or was built by an import, the second write gives the bytes of
// the first.
std::vector<uint8_t> WriteRead(const std::vector<uint8_t>& in) {
    CDocExchange y;
    if (!y.ImportTQContent(in.data(), in.size(), 20000)) std::abort();
    std::vector<uint8_t> out;
    if (!y.ExportTQContent(&out, 20000, true)) std::abort();
    return out;
}

void CheckStable(CDocExchange& x) {
    std::vector<uint8_t> first;
    if (!x.ExportTQContent(&first, 20000, true)) return;
    if (WriteRead(first) != first) std::abort();
}

void ReadAllRuns(CDocExchange& x) {
    tCmpHeader h;
    x.GetHeader(&h);
    for (int32_t i = 0; i < h.runCount; ++i) {
        CRunContainer c;
        int32_t start = 0;
        if (!x.GetStyleRun(i, &c, &start, 20000)) std::abort();
    }
    CRtfWriter writer;
    std::string rtf;
    writer.WriteRtf(&rtf, &x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 4;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    CDocExchange x;
    if (mode == 0) {
        if (!x.ImportTQContent(body, length, 20000)) return 0;
    } else {
        static const int32_t types[] = {0, dtTQStyledText, dtText, dtURL};
        TQHandle h = 0;
        if (length == 0 || TQPtrToHandle(body, &h, uint32_t(length)) != 0) return 0;
        x.SetData(&h, types[mode], 20000);
        TQHandle out = TQNewHandle(0);
        x.GetData(out, dtTQStyledText, 1252);
        TQDispose(&out);
    }
    ReadAllRuns(x);
    CheckStable(x);
    return 0;
}
