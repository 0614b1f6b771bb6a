// Text an owner appends without recording: plain appending with layout, and
// appending into runs whose styles arrived before the text.
#include <algorithm>

#include "editor/doceditpane.h"

void CDocEditPane::Append(const char* bytes, int32_t length) {
    if (length <= 0 || !bytes) return;
    ModifyCaret(kCaretHide);
    const int32_t oldEnd = textLength;
    if (!InsertPlain(textLength, bytes, length)) return;
    SetUpdate(oldEnd, textLength);
    CalcLines(1);
    if (GetWindHnd()) AdjustBounds();
}

// Run lengths may already exceed the text, so bytes go in at the end of the text until each run is
// filled. With runs of 5 and 4 over 3 stored bytes, 6 new bytes split into 2 and 4. Returns the
// count placed, which can be less than length.
long CDocEditPane::AppendTextRaw(const char* bytes, int32_t length) {
    if (!bytes || length <= 0) return 0;
    int32_t placed = 0;
    int32_t end = text.GetLength();
    int32_t runStart = 0;
    CStyleRun* run = styleManager.FirstRun();
    while (run && runStart + run->length <= end && run->next) {
        runStart += run->length;
        run = run->next;
    }
    for (; run && placed < length; runStart += run->length, run = run->next) {
        const int32_t lacking = runStart + run->length - end;
        if (lacking <= 0) continue;
        const int32_t remaining = length - placed;
        // Breaking here leaves run non-null, which also keeps the tail insert after the loop from
        // placing the rest.
        if (remaining < lacking && run->object) break;  // an object's text is never split
        const int32_t n = std::min(remaining, lacking);
        if (!text.Insert(bytes + placed, end, n)) break;
        placed += n;
        end += n;
    }
    // Reached with no run left to fill: the remaining bytes go in beyond the last run's length.
    if (!run && placed < length && text.Insert(bytes + placed, end, length - placed)) placed = length;
    textLength = text.GetLength();
    return placed;
}

void CDocEditPane::StyleLink(int32_t start, int32_t end) {
    // The range is half-open, so end may equal textLength; empty or outside ranges change nothing.
    if (start < 0 || end <= start || end > textLength) return;
    CTextStyle url;
    url.attributes = kAttrURLText;
    const tStyleModeSet add{0x40, 0, 0, 0};
    styleManager.ChangeStyle(start, end, &url, &add, nullptr, 0);
}
