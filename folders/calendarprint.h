// Calendar printing: one page per day, week or month of a chosen range, or one
// page of today's list. The main calendar pane of a folder window hands its
// print command and the print layer's calls to a CCalendarPrint. In the page
// counting pass it works out the pages from where the printing is told to come
// from (what is shown, the calendar kind around now, or the kind and range of
// the print layout preferences); every printed page is drawn by a hidden
// calendar pane of the same window that is turned to that page's date.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class CGlobalPrefs;
class CPrint;

namespace folders {

class CCalendarPane;

// Where the pages come from.
enum tCalendarPrintSource : int {
    kPrintWhatIsShown = 0,
    kPrintKindAroundNow = 1,
    kPrintLayoutRange = 2,
};

// Print preferences of the calendar: kind (0 today list, 1 day, 2 week, 3
// month), first and last day, first and last week (a date in each), first and
// last month (1-12) and year.
enum : int16_t {
    kPrefCalendarKind = 4548,
    kPrefFirstDay = 4549,
    kPrefLastDay = 4550,
    kPrefFirstWeek = 4551,
    kPrefLastWeek = 4552,
    kPrefFirstMonth = 4553,
    kPrefLastMonth = 4554,
    kPrefFirstYear = 4555,
    kPrefLastYear = 4556,
};

struct tCalendarPrintRange {
    int32_t kind = 0;
    uint32_t firstDay = 0, lastDay = 0;
    uint32_t firstWeek = 0, lastWeek = 0;
    int32_t firstMonth = 1, lastMonth = 1;
    int32_t firstYear = 1904, lastYear = 1904;
};
// The range as a preferences object holds it; missing values keep the defaults.
tCalendarPrintRange ReadCalendarPrintRange(CGlobalPrefs* prefs);

// What a print job prints: the view command of its pages (182 month, 184 week,
// 185 day, 187 today list), the first and last date and the number of pages.
struct tCalendarPrintPlan {
    long view = 0;
    uint32_t from = 0, to = 0;
    int32_t pages = 0;
};
// The plan for a source: `shownForm` and `shown` are the pane's view form and
// date, `now` the local clock, `weekStart` the pane's first weekday.
tCalendarPrintPlan PlanCalendarPrint(int source, const tCalendarPrintRange& range, int shownForm, uint32_t shown,
                                     uint32_t now, int16_t weekStart);
// The date of the page after the one showing *t: a month later for month pages,
// a week or a day later, the same for today's list. False when that step would
// leave the calendar's years or the 32-bit range.
bool NextPrintPageDate(long view, uint32_t* t);

class CCalendarPrint {
public:
    explicit CCalendarPrint(CCalendarPane* pane) : fPane(pane) {}
    ~CCalendarPrint();
    CCalendarPrint(const CCalendarPrint&) = delete;
    CCalendarPrint& operator=(const CCalendarPrint&) = delete;

    // The print command: with a posted argument the window prints at once
    // (what is shown, or the calendar kind around now when the print layer
    // prints a selection); without one the print layout dialog opens on its
    // calendar tab and prints the range chosen there.
    void DoPrintCommand(long argument);
    // The print layer's calls on the pane.
    void PrePrintActions(CPrint* job);
    int RenderPage(RECT* page, int draw, long* end);

    int Source() const { return fSource; }
    void SetSource(int source) { fSource = source; }
    const tCalendarPrintPlan& Plan() const { return fPlan; }

private:
    bool PrintsPages() const;
    bool ShowPage(int32_t index);
    void DisposePrintPane();

    CCalendarPane* fPane;
    CPrint* fJob = nullptr;
    int fSource = kPrintKindAroundNow;
    bool fPrinting = false;  // this pane prints the pages of the pass
    tCalendarPrintPlan fPlan;
    int32_t fPagesLeft = 0;
    int32_t fPageIndex = 0;       // the page of the pass that comes next
    int32_t fPrintPaneIndex = -1;  // the page the print pane shows
    uint32_t fPrintPaneDate = 0;
    CCalendarPane* fPrintPane = nullptr;
};

}  // namespace folders
