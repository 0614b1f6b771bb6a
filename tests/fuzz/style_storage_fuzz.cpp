// fuzz-links: qveditor
// Fuzz target for the two readers of a message body's stored styles, against
// the real editing pane: the compact form (field 32) and the native form
// (field 42), read onto text that is already there or before the text arrives
// (then appended into the prepared runs, as a message body does: the final
// run length first, then the text). Whatever the data, no run is negative, the
// runs never reach past the text the body declares (and, with the text first,
// past the text that is there), and the document lays out.
// The first byte picks the reader and the order; the second the text length
// (times 16, one more for text that comes first); the rest is the style data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/doceditpane.h"
#include "tests/document/box_metrics.h"

namespace {

void CheckRuns(CDocEditPane& pane, int64_t declared) {
    int64_t total = 0;
    for (CStyleRun* r = pane.GetStyleManager().FirstRun(); r; r = r->next) {
        if (r->length < 0) std::abort();
        total += r->length;
    }
    if (total > declared) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static doctest::BoxMetrics metrics;
    gpDocTextMeasurer = &metrics;
    const int mode = data[0] % 4;
    // Text that comes first is never empty: an empty pane cannot tell styles
    // that dress text from styles that wait for it.
    std::string text(size_t(data[1]) * 16 + (mode < 2 ? 16 : 0), 'a');
    for (size_t i = 13; i < text.size(); i += 29) text[i] = '\r';
    const char* styles = reinterpret_cast<const char*>(data + 2);
    const long length = long(size - 2);
    CDocEditPane pane;
    switch (mode) {
    case 0:  // compact, the text first
        pane.AppendTextRaw(text.data(), int32_t(text.size()));
        pane.RestoreStylesOld(styles, length, long(text.size()));
        pane.SetFinalRunLength(long(text.size()));
        break;
    case 1:  // native, the text first
        pane.AppendTextRaw(text.data(), int32_t(text.size()));
        pane.RestoreStyles(styles, length, 1252, 1252);
        break;
    case 2:  // native, the styles first
        pane.RestoreStyles(styles, length, 1252, 1252);
        pane.SetFinalRunLength(long(text.size()));
        pane.AppendTextRaw(text.data(), int32_t(text.size()));
        break;
    default:  // compact, the styles first
        pane.RestoreStylesOld(styles, length, long(text.size()));
        pane.SetFinalRunLength(long(text.size()));
        pane.AppendTextRaw(text.data(), int32_t(text.size()));
        break;
    }
    pane.UpdateStats();
    // With the text first, the runs dress only what is there.
    CheckRuns(pane, mode < 2 ? pane.HowMuchData() : int64_t(text.size()));
    pane.ReCalc();
    gpDocTextMeasurer = nullptr;
    return 0;
}
