// Addresses in the text: shown as links, looked up at an offset, and the
// selection's addresses offered to the host's menus.
#include <algorithm>
#include <cstring>
#include <string>

#include "editor/doceditpane.h"
#include "editor/edithost.h"
#include "editor/editorurldetector.h"

namespace {
// GetURLFromOffset cuts a longer span to its last 2047 bytes: one of 5000 bytes ending at 6000 is
// read from 3953.
constexpr int32_t kMaxProbeSpan = 2048;
// Limits the bytes without an address that EnumerateSelectedURLs passes, added up over the whole
// walk and not for each gap.
constexpr int32_t kMaxSelectionWalk = 1024;
constexpr long kURLCommandAddressBook = 275;
constexpr long kURLCommandBookmarks = 276;
}  // namespace

// Accepts a range only if it is not empty, lies within the text, and touches no object and no
// hidden text.
int CDocEditPane::IsValidMatch(int32_t start, int32_t end) {
    if (start < 0 || end > textLength || end <= start) return 0;
    int32_t s = 0;
    for (CStyleRun* r = styleManager.RunFromOffset(start, 1, &s); r && s < end; s += r->length, r = r->next) {
        // An empty run covers no text, so its object or hidden attribute does not count against
        // the range.
        if (r->length <= 0) continue;
        if (r->object) return 0;
        if (r->style && (r->style->attributes & kAttrHidden)) return 0;
    }
    return 1;
}

void CDocEditPane::StylizeURLs(int32_t start, int32_t length) {
    // The start is clamped first because the limit of the length depends on it: in a text of 100
    // bytes, start 90 with length 50 becomes length 10.
    start = std::clamp(start, 0, textLength);
    length = std::clamp(length, 0, textLength - start);
    if (length <= 0) return;
    std::string bytes(size_t(length), '\0');
    if (text.CopyTextBlock(bytes.data(), start, length) != length) return;
    CEditorURLDetector detector;
    if (detector.StylizeURLs(bytes.data(), length, start, this) != kDetectedNothing) ReCalc();
}

// Finds the address around an offset by widening the offset to its word breaks, copying that span
// and running the detector over the copy. Without an address the answer is kDetectedNothing, but
// start and end still receive the span searched, which EnumerateSelectedURLs uses to step past it.
int32_t CDocEditPane::GetURLFromOffset(int32_t offset, char* buffer, int32_t bufferLength, tLongRect* rect,
                                       int32_t* start, int32_t* end, int offerToMenus) {
    // The start is searched from one past the offset so that the character at the offset belongs
    // to the span; at the end of the text there is no such character, hence the limit.
    int32_t spanStart = std::min(offset + 1, textLength), spanEnd = offset;
    FindWordBreak(&spanStart, 1, 0, 0);
    FindWordBreak(&spanEnd, 0, 0, 0);
    auto answerSpan = [&]() {
        if (start) *start = spanStart;
        if (end) *end = spanEnd;
        return kDetectedNothing;
    };
    if (spanEnd <= spanStart) return answerSpan();
    if (spanEnd - spanStart > kMaxProbeSpan) spanStart = spanEnd - (kMaxProbeSpan - 1);
    std::string bytes(size_t(spanEnd - spanStart), '\0');
    if (text.CopyTextBlock(bytes.data(), spanStart, int32_t(bytes.size())) != int32_t(bytes.size())) return answerSpan();
    CEditorURLDetector detector;
    detector.baseOffset = spanStart;
    int32_t s = -1, e = -1;
    int32_t kind = detector.GetURLFromOffset(offset - spanStart, bytes.data(), int32_t(bytes.size()), &s, &e,
                                             offerToMenus ? this : nullptr);
    if (s < 0) {
        if (!detector.found) return answerSpan();
        s = e = 0;
    }
    // The detector counts from the start of the copied bytes, so its results are moved to text
    // offsets here.
    s += spanStart;
    e += spanStart;
    if (kind == kDetectedNothing) kind = detector.found;
    if (kind == kDetectedURL && bytes.substr(size_t(s - spanStart), size_t(e - s)).find("mailto:") != std::string::npos)
        kind = kDetectedMail;
    // The end offset itself still counts as a hit: an address from 10 to 20 answers for offset 20
    // but not for 21.
    if (offset < s || offset > e || e <= s) return answerSpan();
    // The buffer holds bufferLength bytes: the address goes in only with room
    // for its terminating zero.
    if (buffer && bufferLength > e - s) {
        std::memcpy(buffer, bytes.data() + (s - spanStart), size_t(e - s));
        buffer[e - s] = 0;
    }
    // An address that wraps gets only its part on the first line, from its start to the right edge
    // of that line.
    if (rect) {
        tSelectInfo a, b;
        OffsetToInfo(s, 0, &a);
        OffsetToInfo(e, 1, &b);
        *rect = tLongRect{a.lineRect.top, a.pointH, a.lineRect.bottom, a.line == b.line ? b.pointH : a.lineRect.right};
    }
    if (start) *start = s;
    if (end) *end = e;
    return kind;
}

// With offer set, a link object in the selection is tried first and ends the search if the host's
// command is one of the two known here; otherwise the text is walked. The answer is the kind of
// the first address found, and the walk goes on past it only when offering.
int32_t CDocEditPane::EnumerateSelectedURLs(int offer) {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    if (offer && host) {
        CBodyLink* link = nullptr;
        if (selObject && selObject->ClassID() == kClassBodyLink) link = static_cast<CBodyLink*>(selObject);
        if (!link && selStyle && (selStyle->attributes & kAttrHyperlinkText)) link = EnclosingLink(lo, nullptr, nullptr);
        int32_t s = 0;
        // Takes the first link object among the runs from the start of the selection. Comparing
        // with <= lets a bare caret still look at its run.
        for (CStyleRun* r = styleManager.RunFromOffset(lo, 1, &s); !link && r && s <= hi; s += r->length, r = r->next)
            if (r->object && r->object->ClassID() == kClassBodyLink) link = static_cast<CBodyLink*>(r->object);
        if (link && link->targetURL) {
            if (host->URLCommand() == kURLCommandBookmarks) {
                host->AddURLToMenu(link->targetURL->c_str());
                return kDetectedURL;
            }
            if (host->URLCommand() == kURLCommandAddressBook) {
                host->AddMailtoToMenu(link->targetURL->c_str());
                return kDetectedMail;
            }
        }
    }
    int32_t answer = kDetectedNothing;
    int32_t walked = 0;
    for (int32_t at = lo; at <= hi && at < textLength;) {
        int32_t s = 0, e = 0;
        const int32_t kind = GetURLFromOffset(at, nullptr, 0, nullptr, &s, &e, offer);
        if (kind != kDetectedNothing) {
            if (answer == kDetectedNothing) answer = kind;
            if (!offer) break;
        } else if ((walked += std::max(e, at + 1) - at) > kMaxSelectionWalk) {
            break;
        }
        // Moves on by at least one byte, so a span that ends at or before the current offset
        // cannot stall the loop.
        at = std::max(e, at + 1);
    }
    return answer;
}
