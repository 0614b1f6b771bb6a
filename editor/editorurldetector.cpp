/*
 * Feeds text to the URL detector and turns its reports into link styling or into the answer for
 * one position. StylizeURLs and GetURLFromOffset set the mode and clear the results before any
 * input, because the Detected callbacks run during Input and reach Hit and StyleAsLink through
 * that shared state. The pane pointer is set for the length of a run and cleared after the closing
 * null input.
 */
#include "editor/editorurldetector.h"

#include "editor/doceditpane.h"
#include "editor/edithost.h"
#include "platform/textconv.h"

CEditorURLDetector::CEditorURLDetector() : CURLDetector(kReportOnly, 1) { SetCharset(uint16_t(QvSystemCodePage())); }

tDetectedType CEditorURLDetector::StylizeURLs(const char* bytes, int32_t length, int32_t base, CDocEditPane* p) {
    stylize = 1;
    pane = p;
    baseOffset = base;
    found = 0;
    Input(bytes, length);
    Input(nullptr);
    pane = nullptr;
    // The kind of the last accepted hit, when there were several.
    return tDetectedType(found);
}

tDetectedType CEditorURLDetector::GetURLFromOffset(int32_t probe, const char* bytes, int32_t length, int32_t* start,
                                                   int32_t* end, CDocEditPane* offerTo) {
    stylize = 0;
    pane = offerTo;
    probeOffset = probe;
    found = 0;
    foundStart = -1;
    foundLength = 0;
    foundKind = 0;
    Input(bytes, length);
    Input(nullptr);
    pane = nullptr;
    if (foundStart >= 0) {
        if (start) *start = foundStart;
        if (end) *end = foundStart + foundLength;
        return tDetectedType(foundKind);
    }
    return kDetectedNothing;
}

int CEditorURLDetector::StyleAsLink(int32_t offset, int32_t length) {
    if (length <= 0) return 0;
    if (pane && !pane->IsValidMatch(baseOffset + offset, baseOffset + offset + length)) return 0;
    if (stylize) {
        if (pane) pane->StyleLink(baseOffset + offset, baseOffset + offset + length);
    } else if (probeOffset >= offset && probeOffset <= offset + length) {
        foundStart = offset;
        foundLength = length;
    }
    return 1;
}

void CEditorURLDetector::Hit(int32_t start, int32_t length, int32_t kind) {
    if (!StyleAsLink(start, length)) return;
    found = kind;
    // StyleAsLink also returns 1 for a hit away from the probe, so the kind is kept only when the
    // remembered hit is this one.
    if (!stylize && foundStart == start && foundLength == length) foundKind = kind;
}

void CEditorURLDetector::DetectedURLAt(int32_t start, int32_t length) { Hit(start, length, kDetectedURL); }
void CEditorURLDetector::DetectedMailtoAt(int32_t start, int32_t length) { Hit(start, length, kDetectedMail); }

void CEditorURLDetector::DetectedURL(const char* url) {
    if (!stylize && pane && pane->GetHost()) pane->GetHost()->AddURLToMenu(url);
}

void CEditorURLDetector::DetectedMailto(const char* address) {
    if (!stylize && pane && pane->GetHost()) pane->GetHost()->AddMailtoToMenu(address);
}
