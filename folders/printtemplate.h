// Print templates: the selected entries of an address book printed as address
// labels on a sheet, or as whole forms one below the other. This file holds
// the sheet's measures (the label layout of the print preferences) and where
// each label goes on the page; the label layouts are those of the print layout
// dialog's label tab.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

class CGlobalPrefs;

namespace folders {

// Print preferences of the labels: the layout (0 custom labels, 1 whole
// forms, 2-7 the sheets of string lists 1202-1207), then the custom labels'
// measures, texts in millimetres, and their rows and columns.
enum : int16_t {
    kPrefLabelLayout = 4568,
    kPrefLabelLeftMargin = 4569,
    kPrefLabelTopMargin = 4570,
    kPrefLabelAcrossGap = 4571,
    kPrefLabelDownGap = 4572,
    kPrefLabelWidth = 4573,
    kPrefLabelHeight = 4574,
    kPrefLabelRows = 4575,
    kPrefLabelColumns = 4576,
};
enum : int { kLabelLayoutCustom = 0, kLabelLayoutWholeForms = 1 };

// A layout's measures as written: lengths as texts (millimetres for custom
// labels, twips for the sheets), rows and columns.
struct tLabelSource {
    std::string leftMargin, acrossGap, topMargin, downGap, width, height;
    int32_t rows = 0, columns = 0;
};
// The measures of a layout: custom labels from the preferences, the sheets
// from their string lists; whole forms have none.
tLabelSource ReadLabelSource(CGlobalPrefs* prefs, int layout);

// The measures in page pixels.
struct tLabelMeasures {
    bool wholeForms = false;
    int32_t columns = 0, rows = 0;
    int32_t topMargin = 0, leftMargin = 0, verticalGap = 0, horizontalGap = 0;
    int32_t labelWidth = 0, labelHeight = 0;
};
// Converts a layout's measures with the page's pixels per unit (millimetres
// for custom labels, inches for the sheets, whose twips are divided by 1440),
// truncated to whole pixels; the margins lose the printer's unprintable
// borders, not below 0.
tLabelMeasures LabelMeasures(int layout, const tLabelSource& source, double pixelsPerUnitX,
                             double pixelsPerUnitY, long borderX, long borderY);

// Where the labels go, sheet after sheet.
class CLabelSheet {
public:
    explicit CLabelSheet(const tLabelMeasures& measures) : fMeasures(measures) {}

    // Back to the first label of the first sheet.
    void Reset();
    // The next label's rectangle below `headerTop`; `newPage` is set when the
    // label begins a sheet after the first (the page is to be turned first).
    RECT Next(int32_t headerTop, bool* newPage);

    int32_t Column() const { return fColumn; }
    int32_t Row() const { return fRow; }

private:
    tLabelMeasures fMeasures;
    int32_t fColumn = 0, fRow = 0;
    bool fFirstSheet = true;
};

// The factor that fits a form of width w and height h into a label, as a
// fraction: by the height when the form is relatively taller than the label,
// else by the width.
void LabelScale(int32_t w, int32_t h, int32_t labelWidth, int32_t labelHeight, int32_t* numerator,
                int32_t* denominator);

}  // namespace folders
