// Cell values and the default cell comparison.
#include "foundation/datasource.h"

#include <cstring>

#include "foundation/formatting.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"

// The first byte of string is its length, and null counts as empty. Set length to the buffer's
// capacity before each call, because it is overwritten with the count copied: capacity 4 and a
// 5-character string leave 4.
void tDSData::PStr(ConstStringPtr string) {
    int32_t n = string != nullptr ? string[0] : 0;
    if (n > length) n = length;
    if (n < 0) n = 0;
    if (n > 0 && text != nullptr) std::memcpy(text, string + 1, static_cast<size_t>(n));
    else n = 0;
    length = n;
    kind = kText;
}

void tDSData::Number(int32_t n) {
    // On entry kind is the asker's request, on return the type of the answer, so a reused cell
    // must have kind and length set again.
    if (!WantsText()) {
        kind = kNumber;
        value = n;
        return;
    }
    Str255 s;
    TQNumToString(n, s);
    PStr(s);
}

void tDSData::Date(uint32_t seconds) {
    if (!WantsText()) {
        kind = kDate;
        value = static_cast<int32_t>(seconds);
        return;
    }
    Str255 s, time;
    TQDateString(seconds, 0, s);
    static const unsigned char kBlank[] = {1, ' '};
    pstrcat(s, kBlank);
    TQTimeString(seconds, 0, time);
    pstrcat(s, time);
    PStr(s);
}

void tDSData::ResStr(int16_t list, int16_t item) {
    if (!WantsText()) {
        kind = kNumber;
        // List 2, item 3 gives 131075; a negative item borrows from the list half.
        value = list * 65536 + item;
        return;
    }
    Str255 s;
    TQGetFormatString(s, list, item);
    PStr(s);
}

CDataSource::~CDataSource() = default;

int32_t CDataSource::CompareCellData(int32_t rowA, int32_t rowB, int32_t column, tComparePurpose) {
    char bufferA[256], bufferB[256];
    // kind stays kAny, so numbers can come back native and 9 orders before 10; the buffers serve
    // sources that answer with text anyway.
    tDSData a, b;
    a.text = bufferA;
    a.length = sizeof bufferA;
    b.text = bufferB;
    b.length = sizeof bufferB;
    const bool okA = GetCellData(rowA, column, &a) == 0;
    const bool okB = GetCellData(rowB, column, &b) == 0;
    // A row whose cell can't be read orders last, and two such rows tie.
    if (!okA) return okB ? 1 : 0;
    if (!okB) return -1;
    const bool textA = a.kind == tDSData::kText, textB = b.kind == tDSData::kText;
    if (textA || textB) {
        // Text against text, or a row that answered text against one that
        // answered a number (compared as the number's text, whichever row
        // comes first, so that the order is the same both ways round).
        const bool emptyA = textA && a.length <= 0;
        const bool emptyB = textB && b.length <= 0;
        // Only texts count as empty here, so a number orders before an empty text.
        if (emptyA) return emptyB ? 0 : 1;
        if (emptyB) return -1;
        Str255 sa, sb;
        if (textA)
            DatatoPstrncpy(sa, a.text, a.length, 255);
        else
            TQNumToString(a.value, sa);
        if (textB)
            DatatoPstrncpy(sb, b.text, b.length, 255);
        else
            TQNumToString(b.value, sb);
        const int c = TQApproxCompString(sa, sb);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const int32_t va = a.value;
    const int32_t vb = b.value;
    // Comparing instead of subtracting avoids overflow when the values lie far apart.
    return va < vb ? -1 : va > vb ? 1 : 0;
}
