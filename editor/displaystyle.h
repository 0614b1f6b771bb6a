// The look the editing pane lays over a run for display: quoted text, link
// text (hyperlinks and URLs found in the text) and literal HTML are shown in
// the pane's quoted-text, link and HTML styles, each under its mode set, so
// the preferences decide which of their attributes override the run's own.
// The run's stored style never changes; only measuring and drawing see the
// override.
#pragma once

#include <memory>

#include "document/doctypes.h"
#include "document/styles.h"

class CDocEditPane;
struct tMeasureParams;
struct tDrawParams;

struct tDisplayOverride {
    const CStyle* style = nullptr;  // null: the run shows as stored
    tStyleModeSet modes;
    // A style made for this run alone (quoted text that is also a link, or
    // literal HTML); freed with the record.
    std::unique_ptr<CTextStyle> made;
};

// Chooses the override of a run's style: link text over quoted text, both
// when a run is both, literal HTML in the fixed-pitch HTML style.
void OverrideStyle(CDocEditPane* pane, const CStyle* runStyle, tDisplayOverride* out);
// The same, written into a measuring or drawing record (which keeps a pointer
// to `keep`'s style for as long as `keep` lives).
void OverrideStyle(CDocEditPane* pane, const CStyle* runStyle, tMeasureParams* mp, tDisplayOverride* keep);
void OverrideStyle(CDocEditPane* pane, const CStyle* runStyle, tDrawParams* dp, tDisplayOverride* keep);
