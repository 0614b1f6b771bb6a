// Print templates: label measures, the place of each label, and the print job
// that prints each selected address entry through a hidden form.
#include "folders/printtemplate.h"

#include <algorithm>
#include <cstdlib>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/openrequest.h"
#include "client/viewdirector.h"
#include "folders/foldercommands.h"
#include "folders/printlayoutform.h"
#include "foundation/reslookup.h"
#include "framework/forms/box.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "framework/windows/prefs.h"
#include "framework/windows/toolbarform.h"
#include "framework/windows/view.h"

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
constexpr int kTypeAddressEntry = 17;
constexpr int kMaxViews = 64;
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

namespace {
// The layout comes with the server's print preferences: its measures may be
// anything, and no label may lie beyond what the drawing layer can address.
constexpr int64_t kLabelCoordLimit = int64_t{1} << 28;
int64_t BoundCoord(int64_t v) { return std::clamp(v, -kLabelCoordLimit, kLabelCoordLimit); }
}  // namespace

RECT CLabelSheet::Next(int32_t headerTop, bool* newPage) {
    const tLabelMeasures& m = fMeasures;
    // No measure is below 0: labels never overlap or run left of the margin.
    auto atLeast0 = [](int32_t v) { return std::max<int64_t>(0, v); };
    const int64_t width = atLeast0(m.labelWidth), height = atLeast0(m.labelHeight);
    const int64_t x = BoundCoord(BoundCoord(width + atLeast0(m.horizontalGap)) * fColumn + atLeast0(m.leftMargin));
    const int64_t y = BoundCoord(int64_t{headerTop} + atLeast0(m.topMargin) +
                                 BoundCoord(height + atLeast0(m.verticalGap)) * fRow);
    if (newPage) *newPage = fColumn == 0 && fRow == 0 && !fFirstSheet;
    RECT r{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(BoundCoord(x + width)),
           static_cast<LONG>(BoundCoord(y + height))};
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

namespace {

uint8_t AnyView(CView*) { return 1; }

// The entry's form among the views of its window. The window's toolbar and
// status bar are forms too, and come first: they are passed over.
CForm* FormOf(CView* window) {
    CView* views[kMaxViews];
    int count = 0;
    if (CView* first = window ? window->GetFirstSubView() : nullptr) first->EnumViews(views, kMaxViews, &count, AnyView);
    for (int i = 0; i < count; ++i)
        if (auto* form = dynamic_cast<CForm*>(views[i]); form && !dynamic_cast<ToolBarForm*>(form)) return form;
    return nullptr;
}

// The window of an opened entry's hidden form, looked up from the entry
// itself: only while the entry is still one of the connection's and is the
// director the open named. Every wait runs the connection and the program's
// messages, and the entry may go meanwhile (closed by the server, the
// connection lost), its director and window with it; what the open handed
// back is only compared, never followed.
CView* EntryWindow(CQVConnObject* conn, CQVServObject* opened, const void* director) {
    if (!opened || !director || !LiveObject(conn, opened) || !CQVObject::IsClientObject(opened)) return nullptr;
    auto* own = dynamic_cast<CViewDirector*>(static_cast<CQVObject*>(opened));
    if (!own || static_cast<const void*>(own) != director) return nullptr;
    CView* window = own->GetDirectedView();
    return IsValidView(window) ? window : nullptr;
}

struct tFraction {
    int32_t numerator, denominator;
    int32_t Of(int32_t v) const { return static_cast<int32_t>(int64_t{v} * numerator / denominator); }
};

int16_t OwnTextSize(CBox* box) {
    int16_t size = 0;
    int32_t length = sizeof size;
    return box->GetProperty(kBoxPropFontSize, &size, &length, kPropInt16) == 0 ? size : 0;
}

void SetTextSize(CBox* box, int32_t size) {
    const auto v = static_cast<int16_t>(std::clamp<int32_t>(size, 1, 0x7FFF));
    box->SetProperty(kBoxPropFontSize, &v, sizeof v, kPropInt16);
}

void ScaleBounds(CBox* box, const tFraction& f) {
    const RECT& b = box->GetBounds();
    const RECT scaled{f.Of(b.left), f.Of(b.top), f.Of(b.right), f.Of(b.bottom)};
    box->SetBounds(&scaled);
}

int32_t ScaleBox(CBox* box, void* user) {
    const auto& f = *static_cast<const tFraction*>(user);
    ScaleBounds(box, f);
    // A box without a text size of its own takes its owner's, already scaled.
    if (const int16_t own = OwnTextSize(box); own > 0) SetTextSize(box, f.Of(own));
    return kForEachGoOn;
}

}  // namespace

void ScaleForm(CForm* form, int32_t numerator, int32_t denominator) {
    CPaneBox* top = form ? form->GetFormBox() : nullptr;
    if (!top || numerator <= 0 || denominator <= 0 || numerator == denominator) return;
    tFraction f{numerator, denominator};
    int16_t size = 0;
    top->GetFontAndSize(nullptr, &size, 0, 1);
    ScaleBounds(top, f);
    SetTextSize(top, f.Of(size));
    top->ForEachChild(-1, kForEachAll, ScaleBox, &f);
    top->CalcAreas();
    form->Inval();
}

CPrintTemplateItem::CPrintTemplateItem(CQVConnObject* conn, CPrintTemplate* print)
    : CMLItemCallBack(conn), fPrint(print) {}

void CPrintTemplateItem::Reset(CGlobalPrefs* prefs) {
    fPrinted = false;
    fHeaderTop = 0;
    int32_t layout = kDefaultLabelLayout;
    if (int32_t stored = 0; prefs && prefs->GetLong(kPrefLabelLayout, 0, &stored)) layout = stored;
    double x = 0, y = 0;
    long borderX = 0, borderY = 0;
    if (fPrint) {
        fPrint->GetPageRectPixelsPerUnit(layout == kLabelLayoutCustom ? kUnitMillimetre : kUnitInch, &x, &y);
        fPrint->GetPrintBorders(&borderX, &borderY);
    }
    fMeasures = LabelMeasures(layout, ReadLabelSource(prefs, layout), x, y, borderX, borderY);
    fSheet = CLabelSheet(fMeasures);
}

void CPrintTemplateItem::SetHeaderFooterSize(int32_t top, int32_t bottom) {
    fHeaderTop = top;
    fFooterBottom = bottom;
}

void CPrintTemplateItem::Place(const RECT& doc) {
    if (!fPrint) return;
    RECT area{};
    if (fMeasures.wholeForms) {
        fPrint->GetUnusedPrintArea(&area);
        if (area.top + (doc.bottom - doc.top) > fFooterBottom) {
            fPrint->NextPage();
            fPrint->GetUnusedPrintArea(&area);
        }
    } else {
        bool newPage = false;
        area = fSheet.Next(fHeaderTop, &newPage);
        if (newPage) fPrint->NextPage();
    }
    fPrint->SetUnusedPrintArea(&area);
}

int CPrintTemplateItem::DoItemCB(tMLItem& item) {
    // Rows of other kinds are counted and passed over.
    if (item.fEntry.objType != kTypeAddressEntry) return kCBGoOn | kCBDone;
    CQVConnObject* conn = GetClientConnObj();
    if (!CQVConnObject::IsValidConObj(conn) || !fPrint || CPrint::bUserAbort) return kCBStop;
    auto* request = new CQVOpenSendReply(conn);
    request->SetWaitYield([conn](CQVSendReply*) { PollAndPump(conn); });
    CQVServObject* opened = nullptr;
    void* director = nullptr;
    const int form = fMeasures.wholeForms ? kFormPrintWhole : kFormPrintLabel;
    const int result =
        OpenTheItem(item, conn, nullptr, nullptr, nullptr, kOpenWait, &opened, 0, form, nullptr, &director, request);
    CView* window = EntryWindow(conn, opened, director);
    if (!opened || !window) {
        if (opened && LiveObject(conn, opened)) opened->SafeDisposeMe();
        return result;
    }
    // The form is only the means of printing: it stays out of sight.
    window->Hide();
    if ((result & (kCBGoOn | kCBDone)) && CQVObject::IsClientObject(opened) &&
        WaitUntilFilled(conn, static_cast<CQVObject*>(opened), kPrintFillTicks) &&
        (window = EntryWindow(conn, opened, director)) != nullptr) {
        if (CForm* printed = FormOf(window)) {
            RECT doc{};
            printed->GetDocBounds(&doc);
            Place(doc);
            if (!fMeasures.wholeForms) {
                int32_t numerator = 1, denominator = 1;
                LabelScale(doc.right - doc.left, doc.bottom - doc.top, fMeasures.labelWidth, fMeasures.labelHeight,
                           &numerator, &denominator);
                ScaleForm(printed, numerator, denominator);
            }
            printed->PrintPane(fPrint);
            fPrinted = true;
        }
    }
    if (LiveObject(conn, opened)) opened->SafeDisposeMe();
    PollAndPump(conn);
    return result;
}

int CPrintTemplate::IPrintTemplate(CFLCommandHandler* handler, CPrintTemplateItem* item, CGlobalPrefs* prefs) {
    fHandler = handler;
    fItem = item;
    fPrefs = prefs;
    return 0;
}

void CPrintTemplate::RenderPanes() {
    if (!fHandler || !fItem) return;
    fItem->Reset(fPrefs);
    OpenPage();
    RECT free{};
    GetUnusedPrintArea(&free);
    fItem->SetHeaderFooterSize(free.top, free.bottom);
    fHandler->ForItems(fItem, 0, 0);
    ClosePage();
    if (!fItem->AnythingPrinted()) ForgetPages();
}

void PrintSelectedEntries(CFLCommandHandler* handler, CQVConnObject* conn, CView* view, CGlobalPrefs* prefs) {
    auto* job = new CPrintTemplate;
    CPrintTemplateItem item(conn, job);
    job->IPrintTemplate(handler, &item, prefs);
    const uint8_t before = CPrint::PrintingSelections;
    CPrint::PrintingSelections = 1;
    // The job disposes of itself at its end.
    job->PrintAView(view, 0, 1);
    CPrint::PrintingSelections = before;
}

}  // namespace folders
