// Label sheets of print templates: measures and the place of each label.
#include "folders/printtemplate.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/reslookup.h"
#include "folders/printlayoutform.h"
#include "framework/windows/prefs.h"

namespace folders {

namespace {

// Items of a sheet's string list.
enum : int16_t {
    kSheetLeftMargin = 1,
    kSheetAcrossGap = 2,
    kSheetTopMargin = 3,
    kSheetDownGap = 4,
    kSheetWidth = 5,
    kSheetHeight = 6,
    kSheetRows = 7,
    kSheetColumns = 8,
};
constexpr int kLastSheetLayout = 7;
constexpr double kTwipsPerInch = 1440.0;

std::string SheetItem(int layout, int16_t item) {
    Str255 text;
    if (!TQGetIndString(text, static_cast<int16_t>(kLabelSheetLists + layout), item)) return {};
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string PrefText(CGlobalPrefs* prefs, int16_t id) {
    char buffer[64];
    int32_t length = sizeof buffer;
    if (!prefs || !prefs->GetString(id, 0, buffer, &length) || length <= 0) return {};
    std::string text(buffer, static_cast<size_t>(std::min<int32_t>(length, sizeof buffer)));
    // A stored text may carry its terminating zero.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
}

int32_t PrefNumber(CGlobalPrefs* prefs, int16_t id) {
    int32_t v = 0;
    return prefs && prefs->GetLong(id, 0, &v) ? v : 0;
}

// A length text in page pixels, truncated.
int32_t Pixels(const std::string& text, double pixelsPerUnit, double unitsPerPixelUnit) {
    const double v = std::atof(text.c_str()) * pixelsPerUnit / unitsPerPixelUnit;
    if (!(v > 0)) return 0;
    return v >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(v);
}

}  // namespace

tLabelSource ReadLabelSource(CGlobalPrefs* prefs, int layout) {
    tLabelSource s;
    if (layout == kLabelLayoutCustom) {
        s.leftMargin = PrefText(prefs, kPrefLabelLeftMargin);
        s.topMargin = PrefText(prefs, kPrefLabelTopMargin);
        s.acrossGap = PrefText(prefs, kPrefLabelAcrossGap);
        s.downGap = PrefText(prefs, kPrefLabelDownGap);
        s.width = PrefText(prefs, kPrefLabelWidth);
        s.height = PrefText(prefs, kPrefLabelHeight);
        s.rows = PrefNumber(prefs, kPrefLabelRows);
        s.columns = PrefNumber(prefs, kPrefLabelColumns);
    } else if (layout > kLabelLayoutWholeForms && layout <= kLastSheetLayout) {
        s.leftMargin = SheetItem(layout, kSheetLeftMargin);
        s.acrossGap = SheetItem(layout, kSheetAcrossGap);
        s.topMargin = SheetItem(layout, kSheetTopMargin);
        s.downGap = SheetItem(layout, kSheetDownGap);
        s.width = SheetItem(layout, kSheetWidth);
        s.height = SheetItem(layout, kSheetHeight);
        s.rows = std::atoi(SheetItem(layout, kSheetRows).c_str());
        s.columns = std::atoi(SheetItem(layout, kSheetColumns).c_str());
    }
    return s;
}

tLabelMeasures LabelMeasures(int layout, const tLabelSource& source, double pixelsPerUnitX,
                             double pixelsPerUnitY, long borderX, long borderY) {
    tLabelMeasures m;
    // A layout the dialog does not offer prints whole forms, which need no
    // measures.
    if (layout != kLabelLayoutCustom && (layout <= kLabelLayoutWholeForms || layout > kLastSheetLayout)) {
        m.wholeForms = true;
        return m;
    }
    const double per = layout == kLabelLayoutCustom ? 1.0 : kTwipsPerInch;
    m.leftMargin = Pixels(source.leftMargin, pixelsPerUnitX, per);
    m.horizontalGap = Pixels(source.acrossGap, pixelsPerUnitX, per);
    m.labelWidth = Pixels(source.width, pixelsPerUnitX, per);
    m.topMargin = Pixels(source.topMargin, pixelsPerUnitY, per);
    m.verticalGap = Pixels(source.downGap, pixelsPerUnitY, per);
    m.labelHeight = Pixels(source.height, pixelsPerUnitY, per);
    m.leftMargin = std::max<int32_t>(0, m.leftMargin - static_cast<int32_t>(borderX));
    m.topMargin = std::max<int32_t>(0, m.topMargin - static_cast<int32_t>(borderY));
    // A sheet has at least one label.
    m.rows = std::max<int32_t>(1, source.rows);
    m.columns = std::max<int32_t>(1, source.columns);
    return m;
}

void CLabelSheet::Reset() {
    fColumn = fRow = 0;
    fFirstSheet = true;
}

RECT CLabelSheet::Next(int32_t headerTop, bool* newPage) {
    const tLabelMeasures& m = fMeasures;
    const int64_t x = int64_t{m.labelWidth + m.horizontalGap} * fColumn + m.leftMargin;
    const int64_t y = int64_t{headerTop} + m.topMargin + int64_t{m.labelHeight + m.verticalGap} * fRow;
    if (newPage) *newPage = fColumn == 0 && fRow == 0 && !fFirstSheet;
    RECT r{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + m.labelWidth),
           static_cast<LONG>(y + m.labelHeight)};
    if (++fColumn >= m.columns) {
        fColumn = 0;
        if (++fRow >= m.rows) fRow = 0;
        fFirstSheet = false;
    }
    return r;
}

void LabelScale(int32_t w, int32_t h, int32_t labelWidth, int32_t labelHeight, int32_t* numerator,
                int32_t* denominator) {
    if (w <= 0 || h <= 0) {
        *numerator = *denominator = 1;
        return;
    }
    if (int64_t{w} * labelHeight < int64_t{h} * labelWidth) {
        *numerator = labelHeight;
        *denominator = h;
    } else {
        *numerator = labelWidth;
        *denominator = w;
    }
}

}  // namespace folders
