#include "folders/calendarprint.h"

#include <algorithm>
#include <type_traits>

#include "client/clientconn.h"
#include "folders/calendarlayout.h"
#include "folders/calendarpane.h"
#include "folders/messagelist.h"
#include "folders/printlayoutform.h"
#include "folders/recurrence.h"
#include "folders/winfo.h"
#include "foundation/calendar.h"
#include "foundation/dates.h"
#include "foundation/sysservices.h"
#include "framework/graphics/print.h"
#include "framework/windows/prefs.h"
#include "framework/windows/wind.h"

namespace folders {

namespace {

constexpr uint32_t kCalendarprintDay = 86400;
constexpr uint32_t kCalendarprintWeek = 7 * kCalendarprintDay;
// The print layout dialog opened on its calendar tab, the other tabs disabled.
constexpr int kCalendarTabOnly = -3;

uint32_t LocalNow() {
    unsigned long now = 0;
    TQGetDateTime(&now);
    return static_cast<uint32_t>(now);
}

// Midnight of the 1st of a month; 0 when the year lies outside the calendar.
uint32_t FirstOfMonthIn(int32_t month, int32_t year) {
    if (year < kFirstSteppingYear || year > kLastSteppingYear || month < 1 || month > 12) return 0;
    TQDateTimeRec d{};
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<int16_t>(month);
    d.day = 1;
    DWORD t = 0;
    TQDateToSeconds(&d, &t);
    return t;
}

uint32_t WeekStartOf(uint32_t t, int16_t weekStart) {
    uint32_t first = t;
    CalculateTimeBracket(t, kWeekForm, &first, nullptr, weekStart);
    return first;
}

}  // namespace

tCalendarPrintRange ReadCalendarPrintRange(CGlobalPrefs* prefs) {
    tCalendarPrintRange r;
    if (!prefs) return r;
    auto read = [&](int16_t id, auto* out) {
        int32_t v = 0;
        if (prefs->GetLong(id, 0, &v)) *out = static_cast<std::remove_pointer_t<decltype(out)>>(v);
    };
    read(kPrefCalendarKind, &r.kind);
    read(kPrefFirstDay, &r.firstDay);
    read(kPrefLastDay, &r.lastDay);
    read(kPrefFirstWeek, &r.firstWeek);
    read(kPrefLastWeek, &r.lastWeek);
    read(kPrefFirstMonth, &r.firstMonth);
    read(kPrefLastMonth, &r.lastMonth);
    read(kPrefFirstYear, &r.firstYear);
    read(kPrefLastYear, &r.lastYear);
    return r;
}

tCalendarPrintPlan PlanCalendarPrint(int source, const tCalendarPrintRange& range, int shownForm, uint32_t shown,
                                     uint32_t now, int16_t weekStart) {
    tCalendarPrintPlan plan;
    const int kind = range.kind;
    if (source == kPrintWhatIsShown || kind < 0 || kind > 3) {
        plan.view = CommandOfViewForm(shownForm);
        plan.from = plan.to = shown;
        plan.pages = 1;
        return plan;
    }
    const bool fromLayout = source == kPrintLayoutRange;
    switch (kind) {
        case 0:
            plan.view = kCmdTodayView;
            plan.from = plan.to = now;
            plan.pages = 1;
            break;
        case 1:
            plan.view = kCmdDayView;
            plan.from = fromLayout ? range.firstDay : now;
            plan.to = fromLayout ? range.lastDay : now;
            plan.pages = plan.to >= plan.from ? static_cast<int32_t>((plan.to - plan.from) / kCalendarprintDay) + 1 : 0;
            break;
        case 2:
            plan.view = kCmdWeekView;
            plan.from = fromLayout ? range.firstWeek : now;
            plan.to = fromLayout ? range.lastWeek : now;
            {
                const uint32_t first = WeekStartOf(plan.from, weekStart), last = WeekStartOf(plan.to, weekStart);
                plan.pages = last >= first ? static_cast<int32_t>((last - first) / kCalendarprintWeek) + 1 : 0;
            }
            break;
        default:
            plan.view = kCmdMonthView;
            if (!fromLayout) {
                plan.from = plan.to = now;
                plan.pages = 1;
                break;
            }
            plan.from = FirstOfMonthIn(range.firstMonth, range.firstYear);
            plan.to = FirstOfMonthIn(range.lastMonth, range.lastYear);
            plan.pages = (range.lastYear - range.firstYear) * 12 + range.lastMonth - range.firstMonth + 1;
            // A month outside the calendar's years prints nothing.
            if (!plan.from || !plan.to) plan.pages = 0;
            break;
    }
    // A range that ends before it starts prints nothing (the print layout
    // dialog refuses one before printing starts).
    plan.pages = std::max(plan.pages, 0);
    return plan;
}

bool NextPrintPageDate(long view, uint32_t* t) {
    switch (view) {
        case kCmdMonthView: {
            TQDateTimeRec d;
            TQSecondsToDate(*t, &d);
            if (!NextMonth(&d)) return false;
            DWORD next = 0;
            TQDateToSeconds(&d, &next);
            *t = next;
            return true;
        }
        case kCmdWeekView:
        case kCmdDayView: {
            const uint64_t next = uint64_t{*t} + (view == kCmdWeekView ? kCalendarprintWeek : kCalendarprintDay);
            if (next > 0xFFFFFFFFull) return false;
            *t = static_cast<uint32_t>(next);
            return true;
        }
        default:
            return true;
    }
}

CCalendarPrint::~CCalendarPrint() { DisposePrintPane(); }

void CCalendarPrint::DoPrintCommand(long argument) {
    CWind* wind = fPane->GetWind();
    if (argument != 0) {
        fSource = CPrint::PrintingSelections ? kPrintKindAroundNow : kPrintWhatIsShown;
        if (wind) wind->Print(0);
        return;
    }
    // The print layout dialog, on its calendar tab alone, prints the range
    // chosen there; without it the window prints the stored range.
    fSource = kPrintLayoutRange;
    if (!OpenPrintLayoutDialog(PrintLayoutForm::LayoutPrefs(), wind, fPane->GetViewForm(), fPane->GetShownTime(),
                               kCalendarTabOnly) &&
        wind)
        wind->Print(1);
}

// The main pane prints when it has the focus or is hidden; every other pane
// (today's list beside it) prints nothing.
bool CCalendarPrint::PrintsPages() const {
    if (fPane->GetPaneID() != kMainCalendarPaneID) return false;
    CWind* wind = fPane->GetWind();
    const bool focused = wind && wind->GetCurrentSubView() == fPane;
    return focused || !fPane->IsVisible();
}

void CCalendarPrint::PrePrintActions(CPrint* job) {
    // A job that was cancelled may have left its print pane behind.
    DisposePrintPane();
    fJob = job;
    fPageIndex = 0;
    fPrinting = job != nullptr && PrintsPages();
    fPagesLeft = fPrinting ? fPlan.pages : 0;
    if (!fPrinting || job->PrintingNotCounting()) return;
    CGlobalPrefs* prefs = nullptr;
    if (fSource == kPrintLayoutRange) {
        if (CWind* wind = fPane->GetWind()) prefs = wind->GetPrintingPrefs();
    }
    if (!prefs) {
        auto* client = dynamic_cast<CQVClientConnObj*>(fPane->GetConnObj());
        prefs = client ? client->GetConnPrefs() : nullptr;
    }
    fPlan = PlanCalendarPrint(fSource, ReadCalendarPrintRange(prefs), fPane->GetViewForm(), fPane->GetShownTime(),
                              LocalNow(), fPane->GetWeekStart());
    fPagesLeft = fPlan.pages;
}

// Turns the print pane to the page of the pass; it is made at the first page
// that is drawn and stepped on from there, so a job that starts at a later
// page still shows that page's date.
bool CCalendarPrint::ShowPage(int32_t index) {
    if (!fPrintPane) {
        CMessageList* window = fPane->FolderWindow();
        if (!window || !fJob) return false;
        RECT free;
        fJob->GetUnusedPrintArea(&free);
        RECT area{0, 0, free.right - free.left, free.bottom - free.top};
        // The window keeps the pane it had as its current one.
        CWind* wind = fPane->GetWind();
        CView* current = wind ? wind->GetCurrentSubView() : nullptr;
        CFLListen* made = window->MakePane(nullptr, kCalendarKind, kLowerView, 0, area, 0, 0, 0);
        if (wind && wind->GetCurrentSubView() != current) wind->SetCurrentSubView(current);
        fPrintPane = dynamic_cast<CCalendarPane*>(made);
        if (!fPrintPane) {
            if (made) delete made->GetPane();
            return false;
        }
        fPrintPane->Hide();
        fPrintPane->SetPrintable(0);
        fPrintPane->DoCommand(fPlan.view);
        fPrintPaneDate = fPlan.from;
        fPrintPaneIndex = 0;
        fPrintPane->TurnTo(fPrintPaneDate);
    }
    if (index < fPrintPaneIndex) return false;
    while (fPrintPaneIndex < index) {
        if (!NextPrintPageDate(fPlan.view, &fPrintPaneDate)) return false;
        ++fPrintPaneIndex;
    }
    // The pane, made while printing, shows the printed form of the view:
    // turning it fits its titles to their boxes.
    fPrintPane->TurnTo(fPrintPaneDate);
    return true;
}

int CCalendarPrint::RenderPage(RECT* page, int draw, long* end) {
    if (!fPrinting || fPagesLeft <= 0) {
        if (end) *end = -1;
        return page->top;
    }
    const int32_t index = fPageIndex++;
    if (draw && fJob && ShowPage(index)) {
        RECT free;
        fJob->GetUnusedPrintArea(&free);
        fJob->MakePrinterCoordSystem(&free, TQPoint{0, 0});
        RECT whole{0, 0, free.right - free.left, free.bottom - free.top};
        // The pane stays hidden on screen; it shows only while it draws into
        // the page, as a form draws nothing while it is hidden.
        long ignored = 0;
        fPrintPane->Show();
        fPrintPane->CForm::RenderPage(&whole, 1, &ignored);
        fPrintPane->Hide();
    }
    if (--fPagesLeft > 0) return page->bottom;
    if (end) *end = -1;
    DisposePrintPane();
    fPane->Inval();
    return page->bottom + 1;
}

void CCalendarPrint::DisposePrintPane() {
    delete fPrintPane;
    fPrintPane = nullptr;
    fPrintPaneIndex = -1;
}

}  // namespace folders
