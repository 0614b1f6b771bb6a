// fuzz-links: qvfolders
// Fuzz target for the places of address labels on a sheet: the label layout
// comes with the server's print preferences, so any measures (sizes, gaps and
// margins up to the 32-bit range, negative ones, any rows and columns) and any
// header position give labels whose corners are in order, that start at the
// left margin or right of it, below the header, and within the range the
// drawing layer can address; the sheet's column and row stay within the layout.
//
// Input: nine 32-bit little-endian numbers (columns, rows, top margin, left
// margin, down gap, across gap, width, height, header top), then one byte: how
// many labels to place. Missing bytes are 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "folders/printtemplate.h"

namespace {

// The bound a label's coordinates keep to.
constexpr int64_t kLimit = int64_t{1} << 28;

int32_t Take(const uint8_t*& data, size_t& size) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t byte = size > 0 ? *data : 0;
        if (size > 0) {
            ++data;
            --size;
        }
        v |= byte << (8 * i);
    }
    return static_cast<int32_t>(v);
}

void Fail(const char* what, int label, const RECT& r) {
    std::fprintf(stderr, "label %d: %s (%ld, %ld, %ld, %ld)\n", label, what, static_cast<long>(r.left),
                 static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    folders::tLabelMeasures m;
    m.columns = Take(data, size);
    m.rows = Take(data, size);
    m.topMargin = Take(data, size);
    m.leftMargin = Take(data, size);
    m.verticalGap = Take(data, size);
    m.horizontalGap = Take(data, size);
    m.labelWidth = Take(data, size);
    m.labelHeight = Take(data, size);
    const int32_t headerTop = Take(data, size);
    const int count = size > 0 ? data[0] : 8;

    folders::CLabelSheet sheet(m);
    sheet.Reset();
    for (int i = 0; i < count; ++i) {
        bool newPage = false;
        const RECT r = sheet.Next(headerTop, &newPage);
        if (r.left > r.right) Fail("right of its right side", i, r);
        if (r.top > r.bottom) Fail("below its bottom", i, r);
        if (r.left < 0) Fail("left of the page", i, r);
        if (headerTop >= 0 && r.top < 0) Fail("above the page", i, r);
        if (int64_t{r.top} < int64_t{headerTop} && headerTop <= kLimit) Fail("above the header", i, r);
        for (const int64_t v : {int64_t{r.left}, int64_t{r.top}, int64_t{r.right}, int64_t{r.bottom}})
            if (v < -kLimit || v > kLimit) Fail("out of the addressable range", i, r);
        if (i == 0 && newPage) Fail("the first label turns the page", i, r);
        if (sheet.Column() < 0 || sheet.Row() < 0 ||
            (sheet.Column() > 0 && sheet.Column() >= m.columns) || (sheet.Row() > 0 && sheet.Row() >= m.rows))
            Fail("the sheet's place is outside the layout", i, r);
    }
    return 0;
}
