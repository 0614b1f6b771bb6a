// Print templates: the selected entries of an address book printed as address
// labels on a sheet, or as whole forms one below the other. This file holds
// the sheet's measures (the label layout of the print preferences), where
// each label goes on the page, and the print job that opens each selected
// entry into a hidden form and prints the form into its place; the label
// layouts are those of the print layout dialog's label tab.
#pragma once

#include <cstdint>
#include <string>

#include "folders/itemcallback.h"
#include "framework/graphics/print.h"
#include "platform/wintypes.h"

class CForm;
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

// The forms an address entry opens into for printing: whole and as a label.
inline constexpr int16_t kFormPrintWhole = 11200;
inline constexpr int16_t kFormPrintLabel = 11201;
// How long an entry's data may take to arrive (ticks).
inline constexpr uint32_t kPrintFillTicks = 10800;
// The layout printed when the preferences name none: the one the print
// layout dialog shows then.
inline constexpr int kDefaultLabelLayout = 2;

class CFLCommandHandler;
class CPrintTemplate;

// The item callback of a print template: each selected address entry is
// opened into a hidden form, placed (stacked, or fitted into the next label)
// and printed into the template's job.
class CPrintTemplateItem : public CMLItemCallBack {
public:
    CPrintTemplateItem(CQVConnObject* conn, CPrintTemplate* print);

    int DoItemCB(tMLItem& item) override;

    // Back to the first label of the first sheet, the layout read anew from
    // the preferences (none: the default layout) and the page's pixels.
    void Reset(CGlobalPrefs* prefs);
    // The first and last usable line of the current page.
    void SetHeaderFooterSize(int32_t top, int32_t bottom);
    bool AnythingPrinted() const { return fPrinted; }

    // Places a form of the document rectangle `doc` for printing: whole
    // forms stack down the page (a form that does not fit below the last one
    // starts a page), labels take the next label of the sheet (its first
    // label turns the page). The print area becomes the form's.
    void Place(const RECT& doc);
    const tLabelMeasures& Measures() const { return fMeasures; }

private:
    CPrintTemplate* fPrint;
    int32_t fHeaderTop = 0, fFooterBottom = 0;
    tLabelMeasures fMeasures;
    CLabelSheet fSheet{tLabelMeasures{}};
    bool fPrinted = false;
};

// The print job of an address book's selected entries. Each pass (the page
// count and the printing) runs the item over the selection; a pass in which
// nothing printed has no page, so the job prints nothing.
class CPrintTemplate : public CPrint {
public:
    // The handler whose selection is printed, the item that prints it (both
    // not owned), and the preferences that hold the label layout.
    int IPrintTemplate(CFLCommandHandler* handler, CPrintTemplateItem* item, CGlobalPrefs* prefs);

protected:
    void RenderPanes() override;

private:
    CFLCommandHandler* fHandler = nullptr;
    CPrintTemplateItem* fItem = nullptr;
    CGlobalPrefs* fPrefs = nullptr;
};

// Prints the handler's selection through a print template over `view` (the
// folder window), with the print dialog.
void PrintSelectedEntries(CFLCommandHandler* handler, CQVConnObject* conn, CView* view, CGlobalPrefs* prefs);

// Scales every box of the form by numerator/denominator, its edges and text
// sizes (a box without a size of its own takes its owner's); the form then
// lays its boxes out again.
void ScaleForm(CForm* form, int32_t numerator, int32_t denominator);

}  // namespace folders
