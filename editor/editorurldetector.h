// The editing pane's URL detector: in styling mode every address found in the
// text is shown as a link; in probe mode the address that holds one position
// is looked up (and each one found may be offered to the host's menus).
#pragma once

#include <cstdint>

#include "foundation/urls.h"

class CDocEditPane;

enum tDetectedType : int32_t { kDetectedNothing = 0, kDetectedURL = 1, kDetectedMail = 2 };

class CEditorURLDetector : public CURLDetector {
public:
    CEditorURLDetector();

    tDetectedType StylizeURLs(const char* bytes, int32_t length, int32_t base, CDocEditPane* pane);
    // start and end (relative to the bytes) receive the hit that holds the
    // probe, when one does.
    tDetectedType GetURLFromOffset(int32_t probe, const char* bytes, int32_t length, int32_t* start, int32_t* end,
                                   CDocEditPane* offerTo);
    int StyleAsLink(int32_t offset, int32_t length);

    void DetectedURL(const char* url) override;
    void DetectedURLAt(int32_t start, int32_t length) override;
    void DetectedMailto(const char* address) override;
    void DetectedMailtoAt(int32_t start, int32_t length) override;

    int32_t baseOffset = 0;
    int32_t probeOffset = 0;
    int32_t found = 0;
    int32_t foundStart = -1;
    int32_t foundLength = 0;
    int32_t foundKind = 0;
    CDocEditPane* pane = nullptr;
    int32_t stylize = 0;

private:
    void Hit(int32_t start, int32_t length, int32_t kind);
};
