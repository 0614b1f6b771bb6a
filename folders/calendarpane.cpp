/*
 * Shows a calendar folder as a month, week, day or today form and keeps it in step with the
 * folder, the clock and the pane's size. TurnTo is the centre: it works out the shown range,
 * resets headings and lists through FillInDayNumbers and then adds event boxes through FillRange.
 * Navigation ends there, and folder messages set fNeedsRefill so that the timer calls it later.
 * Drops and changes to a series are written to the local item and then sent to the server. Shown
 * times are in the display zone and stored ones in the stored zone, so code that crosses over
 * converts.
 */
#include "folders/calendarpane.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "client/calendarexception.h"
#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "client/mlitem.h"
#include "client/objectcommandhooks.h"
#include "folders/calendardelete.h"
#include "folders/calendardrop.h"
#include "folders/calendaritem.h"
#include "folders/fieldstore.h"
#include "folders/itemcallback.h"
#include "folders/itemcommands.h"
#include "folders/messagelist.h"
#include "folders/recurrence.h"
#include "foundation/calendar.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/exchange/dragdrop.h"
#include "framework/forms/fixedlist.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "framework/windows/timer.h"
#include "framework/windows/wind.h"
#include "platform/winuser.h"

namespace folders {

namespace {

constexpr uint32_t kCalendarpaneDay = 86400;
constexpr uint32_t kWeek = 7 * kCalendarpaneDay;
constexpr int kCells = 42;
constexpr int16_t kListMonthNames = 604;
constexpr int16_t kListWeekdays = 602;
constexpr int16_t kCalendarpaneListTexts = 217;
constexpr int16_t kTextToday = 6;
constexpr int16_t kTodayList = 4000;
constexpr int16_t kTitleBox = 3008;
// The printed forms' header band and the titles in it (the week's two lines
// are 1046 and 1047).
constexpr int16_t kHeaderBand = 1043;
constexpr int16_t kWeekTitleFirst = 1046;
constexpr int16_t kWeekTitleRest = 1047;
// The smallest text size a title is given to make it fit.
constexpr int16_t kSmallestTitleSize = 6;
constexpr int16_t kFirstYear = 1904;
constexpr int16_t kLastYear = 2039;
constexpr int kViewFieldOffset = 87;
constexpr TQOSType kFormType = FourCC('Q', 'V', 'f', 't');
// Servers up to this version know nothing of single occurrences.
constexpr int kLastServerWithoutExceptions = 6128;
constexpr int16_t kBoxRepeatingEvent = 1120;
// Where new items go: the pane's own calendar folder (container type 255),
// else the user's calendar (container 1, type 21).
constexpr int16_t kAnyContainerType = 255;
constexpr int16_t kOwnCalendarID = 1;
constexpr int16_t kCalendarContainerType = 21;
// The voice greetings folder: a calendar whose new items are greetings.
constexpr int16_t kGreetingsSubType = 20;

std::string CalendarpaneListString(int16_t list, int16_t entry) {
    char text[256];
    TQGetIndString(text, list, entry);
    return text;
}

std::string DateText(uint32_t seconds, int form) {
    char d[256];
    TQDateString(seconds, form, d);
    return d;
}

// Checks 64-bit sums before they are narrowed to the unsigned 32-bit times used here. A week back
// from time 0 would otherwise wrap round to a far later date.
bool InRange32(int64_t t) { return t >= 0 && t <= 0xFFFFFFFFll; }

// Box colours are long colours (0xRRGGBB00).
uint32_t SysLongColour(int index) {
    const COLORREF c = GetSysColor(index);
    return TQColourToLong(TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0});
}
constexpr uint32_t kBlack = 0;
constexpr uint32_t kMonthGrey = 0xE6E6E600u;
constexpr uint32_t kCalendarpaneWhite = 0xFFFFFF00u;

void SetColours(CBox* box, uint32_t fore, uint32_t back) {
    if (!box) return;
    int32_t f = static_cast<int32_t>(fore), b = static_cast<int32_t>(back);
    box->SetProperty(kBoxPropForeClr, &f, 4, kPropInt32);
    box->SetProperty(kBoxPropBackClr, &b, 4, kPropInt32);
    box->SetAttrs(box->GetAttrs() | kBoxOwnColours);
}

}  // namespace

// Calls the pane every tick.
class CCalendarTimer : public CTimer {
public:
    explicit CCalendarTimer(CCalendarPane* pane) : fPane(pane) {}

protected:
    unsigned long Slice() override {
        fPane->TimerUpdate();
        return 1;
    }

private:
    CCalendarPane* fPane;
};

// Brings stored preferences into the ranges the rest of the pane relies on. Times of day wrap
// within 24 hours, and a first weekday outside 1 to 7 becomes 1. Slot lengths wrap at 4 hours,
// with 0 replaced by an hour so that the search for free time has a step: 1800 stays, 14400
// becomes 3600 and 16200 becomes 1800.
uint32_t ReduceCalendarPref(int id, int32_t value) {
    switch (id) {
        case 1150:
            return value != 0 ? 1 : 0;
        case 1151:
            return value >= 1 && value <= 7 ? static_cast<uint32_t>(value) : 1;
        case 1152:
        case 1153:
            return static_cast<uint32_t>(value) % kCalendarpaneDay;
        case 1154: {
            if (value <= 0) return 3600;
            const uint32_t slot = static_cast<uint32_t>(value) % 14400;
            return slot == 0 ? 3600 : slot;
        }
        case 1155:
            return value > 0 ? static_cast<uint32_t>(value) : 3600;
        default:
            return static_cast<uint32_t>(value);
    }
}

// Command 0 stands for the week view as the default. A command that is no view gives 0, which
// ICalendarPane turns into an error.
int ViewFormOfCommand(long command) {
    switch (command) {
        case 0:
        case kCmdWeekView:
            return kWeekForm;
        case kCmdMonthView:
            return kMonthForm;
        case kCmdDayView:
        case kCmdDayView2:
            return kDayForm;
        case kCmdTodayView:
            return kTodayForm;
        default:
            return 0;
    }
}

// Unknown forms fall to the today command. RebuildWithNewForm uses this to test a form by
// converting it there and back: 200 comes back as 164 and is refused.
long CommandOfViewForm(int form) {
    switch (form) {
        case kMonthForm:
            return kCmdMonthView;
        case kWeekForm:
            return kCmdWeekView;
        case kDayForm:
            return kCmdDayView;
        default:
            return kCmdTodayView;
    }
}

CCalendarPane::CCalendarPane(CMessageList* window, CQVObject* folder)
    : fWindow(window), fConn(folder ? folder->GetCQVConnObj() : nullptr) {
    fObject = folder;
    ReadPrefs();
}

// The timer holds a bare pointer to the pane, so it must not outlive it.
CCalendarPane::~CCalendarPane() {
    delete fTimer;
    RemoveMeFromList();
}

bool CCalendarPane::IsA(int32_t classId) const { return classId == kClassID || CForm::IsA(classId); }

// Without a client connection, its preferences or a stored entry, fixed values apply: no week
// numbers, first weekday 1, work from 9:00 for 8 hours, and an hour for both slot and new event.
// These fallbacks do not pass through ReduceCalendarPref, so they must be in range as written.
void CCalendarPane::ReadPrefs() {
    auto* client = dynamic_cast<CQVClientConnObj*>(fConn);
    CGlobalPrefs* prefs = client ? client->GetConnPrefs() : nullptr;
    auto read = [&](int id, uint32_t fallback) {
        int32_t v = 0;
        return prefs && prefs->GetLong(static_cast<int16_t>(id), 0, &v) ? ReduceCalendarPref(id, v) : fallback;
    };
    fPrefs.showWeekNumbers = static_cast<int32_t>(read(1150, 0));
    fPrefs.firstWeekday = static_cast<int32_t>(read(1151, 1));
    fPrefs.dayStart = read(1152, 32400);
    fPrefs.dayLength = read(1153, 28800);
    fPrefs.slotLength = read(1154, 3600);
    fPrefs.defaultDuration = read(1155, 3600);
}

// Sets the pane up in the order the later steps need: fViewForm before stretching, because Stretch
// does its month work by it, and the design colours before TurnTo, because that swaps them on
// today's cell. The folder is set aside while the form loads and put back if the load fails; in
// that case no timer has been made and the error is returned.
int CCalendarPane::ICalendarPane(int viewId, RECT* rect, CView* parent, int paneId, long viewCommand) {
    const int form = ViewFormOfCommand(viewCommand);
    if (form == 0) return -1;
    CQVObject* folder = fObject;
    fObject = nullptr;
    fPaneID = paneId;
    if (int e = IGetForm(viewId, kWFChildPane, rect, parent, parent, kFormType, static_cast<int16_t>(FormToLoad(form)),
                         nullptr, 0)) {
        fObject = folder;
        return e;
    }
    fViewForm = form;
    fLoadedForm = FormToLoad(form);
    // Zero makes FitTitle read the design size of the title from the form just loaded.
    fTitleSize = 0;
    fTimer = new CCalendarTimer(this);
    InitFLCommandHandler(this);
    ReadColours();
    // With the cursor on the last of the six month rows, the first spare pixel of growth goes to
    // the first row.
    fCursors.row = fViewForm == kMonthForm ? 5 : 6;
    StretchToFit();
    if (folder) folder->AddListener(this, folder);
    TurnTo(GetCurrentServerTime());
    return 0;
}

int CCalendarPane::FormToLoad(int viewForm) { return gPrinting ? PrintFormOf(viewForm) : viewForm; }

// SetExteriorRect and AdjustSize hold back while fViewForm is 0, which is how the load avoids
// stretching. If it fails, the old view number returns, and fLoadedForm and fTitleSize go on
// describing the earlier form.
int CCalendarPane::LoadView(int form) {
    RECT r;
    GetExteriorRect(&r);
    // No stretching while the new form comes in: it arrives at its design size.
    const int before = fViewForm;
    fViewForm = 0;
    const int loaded = FormToLoad(form);
    const int e = IGetForm(GetID(), kWFChildPane, &r, GetParent(), GetBoss(), kFormType, static_cast<int16_t>(loaded),
                           nullptr, 0);
    fViewForm = e == 0 ? form : before;
    if (e == 0) {
        fLoadedForm = loaded;
        fTitleSize = 0;
    }
    return e;
}

// Switches the view while keeping the user's place. The time of the focused box must be read
// before LoadView, because the box goes with the old form. A focus in today's list says nothing
// about the shown range and is passed over; the shown date is used then.
void CCalendarPane::RebuildWithNewForm(int form) {
    if (form == fViewForm || ViewFormOfCommand(CommandOfViewForm(form)) != form) return;
    uint32_t remembered = 0;
    CBox* focus = GetFocus();
    if (focus && focus->GetID() != kTodayList && !(focus->GetOwner() && focus->GetOwner()->GetID() == kTodayList))
        remembered = BoxToTime(focus);
    if (LoadView(form) != 0) return;
    // The new form's day boxes have their design colours, so FillInDayNumbers must not try to put
    // back a cell marked in the old form.
    fTodayCell = -1;
    ReadColours();
    fCursors.row = fViewForm == kMonthForm ? 5 : 6;
    StretchToFit();
    if (remembered) {
        TurnTo(remembered);
    } else {
        DWORD t = 0;
        TQDateToSeconds(&fShownDate, &t);
        TurnTo(t);
    }
}

CBox* CCalendarPane::FindBox(int16_t id) const {
    // A list's own id also names its first row: the list is looked for first.
    if (CGroup* group = GetGroupPtr(id)) return group;
    return GetBoxPtr(id);
}

void CCalendarPane::ReadColours() {
    CBox* day = FindBox(1000);
    if (day && (day->GetAttrs() & kBoxOwnColours)) {
        fDayTextColour = day->GetForeColour();
        fDayBackColour = day->GetBackColour();
    } else {
        fDayTextColour = kBlack;
        fDayBackColour = SysLongColour(COLOR_BTNFACE);
    }
}

// ---------------------------------------------------------------------------
// Size

void CCalendarPane::StretchToFit() {
    RECT doc, pane;
    GetDocBounds(&doc);
    GetInteriorRect(&pane);
    // The document bounds record the size the form has reached so far, so the difference from the
    // pane is what remains to be added, with 4 pixels of height kept free. A form of 600 by 400 in
    // a pane of 650 by 424 is stretched by 50 and 20.
    const int32_t dx = (pane.right - pane.left) - (doc.right - doc.left);
    const int32_t dy = (pane.bottom - pane.top - 4) - (doc.bottom - doc.top);
    Stretch(dx, dy);
}

// Records the new size in the document bounds and applies the plan, passing over boxes the loaded
// form lacks. Bounds and boxes must change by the same amounts, or the next StretchToFit would
// start from a wrong size. Titles come last because their fitting depends on the widths just set.
void CCalendarPane::Stretch(int32_t dx, int32_t dy) {
    // A printed form places its titles even at its design size.
    if (dx == 0 && dy == 0 && !ShowsPrintForm()) return;
    RECT doc;
    GetDocBounds(&doc);
    doc.right += dx;
    doc.bottom += dy;
    SetDocBounds(&doc);
    for (const tBoxChange& c : StretchPlan(fLoadedForm, dx, dy, &fCursors)) {
        CBox* box = FindBox(c.id);
        if (!box) continue;
        const RECT& b = box->GetBounds();
        PlaceBox(box, RECT{b.left + c.dx, b.top + c.dy, b.right + c.dx + c.dw, b.bottom + c.dy + c.dh});
    }
    if (fViewForm == kMonthForm) {
        // Every day group shows its day number at the size that fits the first.
        if (CBox* first = FindBox(2000)) {
            const int16_t size = std::max<int16_t>(first->GetLargestFontSize("88", 2), 1);
            for (int n = 0; n < kCells; ++n)
                if (CBox* g = FindBox(static_cast<int16_t>(2000 + n))) g->SetProperty(CFixedList::kPropBackFontSize, &size, 2, kPropInt16);
        }
    }
    PlaceHeading();
    FitTitle();
    Inval();
}

std::vector<int16_t> CCalendarPane::PrintTitles() const {
    // In the month, 1047 is a column line.
    if (fViewForm == kWeekForm) return {kWeekTitleFirst, kWeekTitleRest};
    return {kTitleBox};
}

void CCalendarPane::PlaceHeading() {
    CBox* band = ShowsPrintForm() ? FindBox(kHeaderBand) : nullptr;
    if (!band) return;
    int32_t left = 0, right = 0;
    TitleSpan(band->GetBounds(), &left, &right);
    for (int16_t id : PrintTitles()) {
        CBox* title = FindBox(id);
        if (!title) continue;
        const RECT& b = title->GetBounds();
        // In a band too narrow for both calendars the span's right end can lie left of its start;
        // taking the larger value keeps the title's width from going negative.
        PlaceBox(title, RECT{left, b.top, std::max(left, right), b.bottom});
    }
}

// A month of 0 tells Draw to leave that calendar out. It is set when PrevMonth or NextMonth cannot
// give the neighbouring month.
void CCalendarPane::GetSmallCalendars(tSmallCalendar* left, tSmallCalendar* right) const {
    *left = *right = tSmallCalendar{};
    CBox* band = ShowsPrintForm() ? FindBox(kHeaderBand) : nullptr;
    if (!band) return;
    SmallCalendarRects(band->GetFullBounds(), &left->rect, &right->rect);
    // The left one shows the month before in the month, the shown month in
    // the others; the right one the month after the shown month.
    TQDateTimeRec before = fShownDate, after = fShownDate;
    if (fViewForm == kMonthForm && !PrevMonth(&before)) before.month = 0;
    if (!NextMonth(&after)) after.month = 0;
    left->month = before.month;
    left->year = before.year;
    right->month = after.month;
    right->year = after.year;
}

void CCalendarPane::Draw(RECT* r) {
    CForm::Draw(r);
    tSmallCalendar left, right;
    GetSmallCalendars(&left, &right);
    if (!IsVisible() || left.month + right.month == 0) return;
    TQTextFont(1);
    TQTextFace(0);
    const TQRGBColour old = TQRGBForeColour(LongToTQColour(kBlack));
    for (const tSmallCalendar* c : {&left, &right})
        if (c->month) DrawSmallCalendar(&c->rect, c->month, c->year, fPrefs.firstWeekday);
    TQRGBForeColour(old);
}

void CCalendarPane::FitTitle() {
    if (ShowsPrintForm()) {
        // Printed titles take the largest size their boxes hold.
        for (int16_t id : PrintTitles()) {
            CBox* title = FindBox(id);
            char text[256];
            const int32_t n = title ? title->GetText(text, sizeof text - 1) : 0;
            if (n > 0) title->SetLargestFontSize(text, n);
        }
        return;
    }
    CBox* title = FindBox(kTitleBox);
    if (!title) return;
    int16_t font = 0, size = 0;
    title->GetFontAndSize(&font, &size, 1, 1);
    // The size the view was designed with, read once after it was loaded.
    if (fTitleSize <= 0) fTitleSize = size;
    char text[256];
    const int32_t n = title->GetText(text, sizeof text - 1);
    int16_t wanted = fTitleSize;
    if (n > 0) {
        const int16_t largest = title->GetLargestFontSize(text, n);
        // Fits a long title between the design size and 6: with a design size of 18, a largest
        // fitting size of 30 gives 18, 12 gives 12 and 4 gives 6. The inner minimum leaves a
        // design size below 6 as it is.
        wanted = std::max(std::min(largest, fTitleSize), std::min(kSmallestTitleSize, fTitleSize));
    }
    if (wanted == size) return;
    title->SetProperty(kBoxPropFontSize, &wanted, 2, kPropInt16);
    title->Inval(kDrawAll);
}

void CCalendarPane::SetExteriorRect(RECT* r) {
    CForm::SetExteriorRect(r);
    if (fViewForm) StretchToFit();
}

void CCalendarPane::AdjustSize(int dx, int dy) {
    CForm::AdjustSize(dx, dy);
    if (fViewForm) StretchToFit();
}

// ---------------------------------------------------------------------------
// Time

uint32_t CCalendarPane::GetCurrentServerTime() const {
    unsigned long now = 0;
    TQGetDateTime(&now);
    return static_cast<uint32_t>(now);
}

int CCalendarPane::ServerVersion() const { return fConn ? fConn->GetServerVersion() : 0; }

// Midnight of the current day as the display zone has it, which near midnight can be another date
// than in the stored zone. Shown days are compared with this value, so it must not be mixed with
// stored times.
uint32_t CCalendarPane::Today() const {
    return BeginningOfDay(TQConvertTime(GetCurrentServerTime(), fStoredZone, fDisplayZone));
}

// Has a sorter look for the first gap of the day that holds an event of default length, using the
// slot length from the preferences. The folder's items and a block over the hours off work are
// entered as taken. If there is no gap the start of work is returned, so the caller gets a time in
// any case.
uint32_t CCalendarPane::NextTimeSlot(uint32_t day) const {
    CMeetingSorter sorter(day, day + kCalendarpaneDay, GetCurrentServerTime(), 1, fStoredZone, fDisplayZone,
                          fObject ? fObject->GetOwnItem().fEntry.subType : 21);
    if (CMessageListData* data = DataSource()) {
        for (int32_t row = 0; row < data->GetRows(); ++row) {
            tMeetingInfo m;
            if (tMLItem* item = data->GetMLItemPtr(row)) {
                GetMeetingInfo(*item, &m, ServerVersion());
                sorter.AddMeetingEvent(m, static_cast<int16_t>(row));
            }
        }
    }
    // The hours outside the working day count as taken. The daily block
    // starts on the evening before, so that it also covers the morning hours
    // before the day's start of work.
    tMeetingInfo block = kWorkDayTemplate;
    // With work from 9:00 for 8 hours, the block starts at 17:00 the day before and lasts 16
    // hours, ending at 9:00 on the day itself.
    block.start = day - kCalendarpaneDay + fPrefs.dayStart + fPrefs.dayLength;
    block.duration = kCalendarpaneDay - fPrefs.dayLength;
    sorter.AddMeetingEvent(block, -1);
    sorter.CalcMeetings();
    uint32_t slot = 0;
    return sorter.FindNextFreeTime(&slot, fPrefs.slotLength, fPrefs.defaultDuration) ? slot : day + fPrefs.dayStart;
}

// Climbs from a box without an id, such as an event box, to the nearest owner that has one and
// reads the day cell off that id. Box 2010 is cell 10, so the time searched is in the day 10 days
// after fRangeFirst; a weekday heading stands for the day in the first row. Boxes that name no day
// give today's start of work.
uint32_t CCalendarPane::BoxToTime(CBox* box) const {
    const uint32_t today = Today();
    if (!box) return fTodayCell >= 0 ? NextTimeSlot(fRangeFirst + static_cast<uint32_t>(fTodayCell) * kCalendarpaneDay) : today + fPrefs.dayStart;
    CBox* b = box;
    while (b && b->GetID() == 0 && b->GetOwner()) b = b->GetOwner();
    const int id = b ? b->GetID() : 0;
    if (id == kTodayList) return today + fPrefs.dayStart;
    int cell = -1;
    if (id >= 1000 && id < 1000 + kCells) cell = id - 1000;
    if (id >= 2000 && id < 2000 + kCells) cell = id - 2000;
    if (id >= 3016 && id <= 3022) cell = id - 3016;
    if (cell < 0 || fViewForm == kTodayForm) return today + fPrefs.dayStart;
    return NextTimeSlot(fRangeFirst + static_cast<uint32_t>(cell) * kCalendarpaneDay);
}

// Shows the period that contains t. If no range can be worked out it returns before the range, the
// date and the lists are touched. FillInDayNumbers must run before FillRange, because it empties
// the lists that FillRange adds to. With a today list on a day or other range form, both kinds of
// filling take place, one after the other.
void CCalendarPane::TurnTo(uint32_t t) {
    // The week form is laid out from Monday, day 2, so the preference for the first weekday
    // applies to the other views.
    fWeekStart = static_cast<int16_t>(fViewForm == kWeekForm ? 2 : fPrefs.firstWeekday);
    if (fViewForm == kTodayForm) {
        fRangeFirst = fRangeLast = 0;
    } else {
        uint32_t first = 0, last = 0;
        if (!CalculateTimeBracket(t, fViewForm, &first, &last, fWeekStart)) return;
        fRangeFirst = first;
        fRangeLast = last;
    }
    fCurrentTime = t;
    TQSecondsToDate(t, &fShownDate);
    const uint32_t today = Today();
    // TimerUpdate measures against this day; setting it here ends the refill that a change of day
    // called for.
    fClockDay = today;
    FillInDayNumbers(today);
    const bool hasTodayList = GetGroupPtr(kTodayList) != nullptr;
    if (fViewForm != kTodayForm) FillRange(fRangeFirst, fRangeLast, false, today, hasTodayList);
    if (hasTodayList) FillRange(today, today + kCalendarpaneDay - 1, true, today, hasTodayList);
    Inval();
}

void CCalendarPane::SetText(int16_t id, const std::string& text) {
    if (CBox* box = FindBox(id)) CForm::SetText(box, text.data(), static_cast<int32_t>(text.size()));
}

// Empties the list, without which a refill would add to the boxes of the last one, and sets how it
// reacts to the mouse. Without the right to add items the editable attribute is taken away.
void CCalendarPane::SetListAttributes(int16_t groupId, int16_t rowHeight) {
    CGroup* group = GetGroupPtr(groupId);
    if (!group || !group->IsA(CFixedList::kClassID)) return;
    auto* list = static_cast<CFixedList*>(group);
    list->SetListCount(0);
    uint32_t attrs = list->GetAttrs() | kBoxSelectable | kBoxDoubleClickCommand;
    if (!(fObject && (fObject->GetObjFlags() & kAccessMayAdd))) attrs &= ~kBoxEditable;
    list->SetAttrs(attrs);
    list->SetOffsets(list->GetHOffset(), rowHeight);
}

// Brings titles, day numbers, colours and list settings in line with the range TurnTo has set. The
// loop over the cells ends at the first missing day box, so the same code serves the 42 cells of
// the month, the 7 of the week and the single day; the ids must therefore run without a gap.
void CCalendarPane::FillInDayNumbers(uint32_t today) {
    if (FindBox(3013)) SetLong(3013, static_cast<int32_t>(fCurrentTime));
    if (FindBox(3000)) SetLong(3000, fShownDate.month);
    if (FindBox(3003)) SetLong(3003, fShownDate.year);
    // An ISO week begins on Monday, so the numbers are shown just when the view's weeks start on
    // day 2.
    const bool weekNumbers = fPrefs.showWeekNumbers && fWeekStart == 2;
    std::string title;
    switch (fViewForm) {
        case kMonthForm:
            title = CalendarpaneListString(kListMonthNames, fShownDate.month) + " " + std::to_string(fShownDate.year);
            break;
        case kWeekForm: {
            const uint32_t last = fRangeFirst + 6 * kCalendarpaneDay;
            const std::string first = DateText(fRangeFirst, 0) + " - ";
            title = DateText(last, 0);
            if (weekNumbers) {
                const int w = CalcISOWeekNumber(last);
                title += std::string("  W") + (w < 10 ? "0" : "") + std::to_string(w);
            }
            // The printed week has the first date on a line of its own.
            if (ShowsPrintForm()) {
                SetText(kWeekTitleFirst, first);
                SetText(kWeekTitleRest, title);
            } else {
                title = first + title;
            }
            break;
        }
        case kDayForm: {
            const bool isToday = BeginningOfDay(fCurrentTime) == today && !ShowsPrintForm();
            title = (isToday ? CalendarpaneListString(kCalendarpaneListTexts, kTextToday) : "") + DateText(fCurrentTime, 1);
            break;
        }
        default:
            title = DateText(today, 1);
            break;
    }
    SetText(kTitleBox, title);
    FitTitle();
    if (fViewForm == kMonthForm) {
        // The names count from 1 and wrap round: for a week that starts on day 2, the first column
        // takes entry 2 and the seventh entry 1.
        for (int c = 0; c < 7; ++c)
            SetText(static_cast<int16_t>(3016 + c), CalendarpaneListString(kListWeekdays, static_cast<int16_t>((fWeekStart - 1 + c) % 7 + 1)));
        for (int r = 0; r < 6; ++r) {
            const int16_t id = static_cast<int16_t>(3500 + r);
            if (!FindBox(id)) continue;
            ShowHideField(id, weekNumbers ? 1 : 0);
            // 259200 seconds are three days, which lead from the row's Monday to its Thursday, the
            // day that decides the number of an ISO week.
            if (weekNumbers) SetText(id, std::to_string(CalcISOWeekNumber(fRangeFirst + 259200 + static_cast<uint32_t>(r) * kWeek)));
        }
    }
    const int16_t rowHeight = fViewForm == kMonthForm ? 13 : fViewForm == kWeekForm ? 16 : 32;
    bool neighbour = fViewForm == kMonthForm;
    for (int n = 0; n < kCells; ++n) {
        CBox* number = FindBox(static_cast<int16_t>(1000 + n));
        if (!number) break;
        const uint32_t t = fRangeFirst + static_cast<uint32_t>(n) * kCalendarpaneDay;
        TQDateTimeRec d;
        TQSecondsToDate(t, &d);
        // Tells cells of the neighbouring months from the shown one by switching at each day
        // numbered 1. A grid that starts 30, 31, 1 begins as neighbour, becomes the shown month at
        // that 1 and neighbour again at the next. A grid that starts with 1 begins in the shown
        // month.
        if (n == 0) neighbour = d.day != 1;
        else if (d.day == 1) neighbour = !neighbour;
        SetText(static_cast<int16_t>(1000 + n), fViewForm == kMonthForm ? std::to_string(d.day) : DateText(t, 1));
        number->SetAttrs(number->GetAttrs() & ~(kBoxEditable | kBoxProtected));
        const int16_t groupId = static_cast<int16_t>(2000 + n);
        // Only the screen's month shows the day's number behind its events;
        // the printed month has its days on white.
        if (fViewForm == kMonthForm) SetText(groupId, neighbour || ShowsPrintForm() ? "" : std::to_string(d.day));
        SetListAttributes(groupId, rowHeight);
        const uint32_t inMonth = ShowsPrintForm() ? kCalendarpaneWhite : kMonthGrey;
        if (fViewForm == kMonthForm) SetColours(FindBox(groupId), kBlack, neighbour ? SysLongColour(COLOR_BTNFACE) : inMonth);
    }
    // The cell marked last time gets its design colours back before another is marked. The other
    // way round, a refill on the same day would wipe out the mark it had just made.
    if (fTodayCell >= 0) SetColours(FindBox(static_cast<int16_t>(1000 + fTodayCell)), fDayTextColour, fDayBackColour);
    fTodayCell = -1;
    if (!gPrinting && fViewForm != kTodayForm && today >= fRangeFirst && today <= fRangeLast) {
        const int cell = static_cast<int>((today - fRangeFirst) / kCalendarpaneDay);
        if (CBox* box = FindBox(static_cast<int16_t>(1000 + cell))) {
            SetColours(box, fDayBackColour, fDayTextColour);
            fTodayCell = cell;
        }
    }
    SetListAttributes(kTodayList, 16);
}

// Feeds the folder's items to a sorter, which turns them into pieces by day, and makes a box for
// each piece that belongs in a list shown. In list mode the boxes go to today's list, otherwise to
// list 2000 plus the days since fRangeFirst, so a piece 9 days in goes to 2009. Items marked
// deleted are passed over unless fShowDeleted is set.
void CCalendarPane::FillRange(uint32_t from, uint32_t to, bool listMode, uint32_t today, bool hasTodayList) {
    CMessageListData* data = DataSource();
    if (!data) return;
    const int folderType = fObject ? fObject->GetOwnItem().fEntry.subType : 21;
    CMeetingSorter sorter(from, to, TQConvertTime(GetCurrentServerTime(), fStoredZone, fDisplayZone), 0, fStoredZone,
                          fDisplayZone, folderType);
    for (int32_t row = 0; row < data->GetRows(); ++row) {
        tMLItem* item = data->GetMLItemPtr(row);
        if (!item || ((item->Status() & kStatusDeleted) && !fShowDeleted)) continue;
        tMeetingInfo m;
        GetMeetingInfo(*item, &m, ServerVersion());
        sorter.AddMeetingEvent(m, static_cast<int16_t>(row));
    }
    sorter.CalcMeetings();
    int32_t format = kFormatOneLine;
    if (fViewForm == kMonthForm) format = kFormatCompact;
    if (fViewForm == kDayForm && !listMode) format = kFormatTwoLines;
    uint32_t attrs = kBoxSelectable | kBoxDoubleClickCommand;
    if (ItemsMayChange()) attrs |= kBoxEditable;
    int32_t count = 0;
    const tCalcdMeeting* e = sorter.GetElements(&count);
    // Each day's list takes its boxes while it is out of the form: a box added
    // to a list of the form numbers the tab stops of the whole form again,
    // which would make a refill grow with the square of its boxes. The lists
    // go back to their places and the form's tab stops are numbered once, in
    // the form's order (each list's boxes after it, in the list's order).
    struct tOut {
        CGroup* list;
        CGroup* owner;
        int32_t index;
    };
    std::vector<tOut> out;
    auto listOf = [&](int16_t id) -> CGroup* {
        for (const tOut& o : out)
            if (o.list->GetID() == id) return o.list;
        CGroup* list = GetGroupPtr(id);
        if (!list || list == fPaneBox || !list->GetOwner()) return nullptr;
        out.push_back({list, list->GetOwner(), list->GetOwner()->IndexOf(list)});
        list->GetOwner()->DetachChild(list);
        return list;
    };
    for (int32_t i = 0; i < count; ++i) {
        // A piece without a day of its own counts as today's. If the form has a today list,
        // today's tasks and unscheduled items are kept out of the day cell, since they would
        // otherwise show twice.
        const uint32_t day = e[i].dayKey ? e[i].dayKey : today;
        if (!listMode && hasTodayList && (e[i].isTask || e[i].notScheduled) && day == today) continue;
        if (!listMode && (day < fRangeFirst || day > fRangeLast)) continue;
        const int16_t group = listMode ? kTodayList : static_cast<int16_t>(2000 + (day - fRangeFirst) / kCalendarpaneDay);
        CGroup* list = listOf(group);
        if (!list || list->GetNumChildren() > kMaxFormRows) continue;
        auto* box = new CCalendarItem(this, format, e[i], data);
        RECT none{};
        box->IBox(box->GetAttrs() | attrs | (e[i].priority == 1 ? 0x01u : 0u), 0, &none);
        list->InsertChild(box, -1, 1);  // a list that refuses the box disposes of it
    }
    // Goes backwards because each index was taken after the earlier lists had been detached. Two
    // neighbours at 3 and 4 are both noted as 3; putting the second back at 3 and then the first
    // at 3 restores their order.
    for (auto o = out.rbegin(); o != out.rend(); ++o) o->owner->InsertChild(o->list, o->index, 0);
    if (out.empty()) return;
    if (fDefaultTabOrder) SetTabOrder();
    for (const tOut& o : out) o.list->Inval(kDrawAll);
}

// Turns a control's id and value into a new date and ends in TurnTo. Single steps beyond the years
// 1904 and 2039 are ignored, while a year given as a value is clamped to them. The paging ids 5000
// and 5001 call back in with the control that fits the current view, and in the today view they do
// nothing.
void CCalendarPane::Navigate(int control, int32_t value) {
    TQDateTimeRec d = fShownDate;
    auto turnToDate = [&](TQDateTimeRec rec) {
        // Keeps the day inside the new month, so that a step on from 31 January lands on the last
        // day of February.
        rec.day = std::min<int16_t>(rec.day, TQDaysInMonth(rec.month, rec.year));
        DWORD t = 0;
        if (TQDateToSeconds(&rec, &t)) TurnTo(t);
    };
    auto shift = [&](int64_t by) {
        const int64_t t = static_cast<int64_t>(fRangeFirst) + by;
        if (InRange32(t)) TurnTo(static_cast<uint32_t>(t));
    };
    switch (control) {
        case 5000:
        case 5001: {
            const bool next = control == 5000;
            if (fViewForm == kMonthForm) Navigate(next ? 3002 : 3001, 0);
            else if (fViewForm == kWeekForm) Navigate(next ? 3007 : 3006, 0);
            else if (fViewForm == kDayForm) Navigate(next ? 3012 : 3011, 0);
            return;
        }
        case 3000:
            if (value < 1 || value > 12) return;
            d.month = static_cast<int16_t>(value);
            return turnToDate(d);
        case 3001:
            if (d.month == 1) {
                if (d.year <= kFirstYear) return;
                d.month = 12;
                d.year -= 1;
            } else {
                d.month -= 1;
            }
            return turnToDate(d);
        case 3002:
            if (d.month == 12) {
                if (d.year >= kLastYear) return;
                d.month = 1;
                d.year += 1;
            } else {
                d.month += 1;
            }
            return turnToDate(d);
        case 3003:
            d.year = static_cast<int16_t>(std::clamp<int32_t>(value, kFirstYear, kLastYear));
            return turnToDate(d);
        case 3004:
            if (d.year <= kFirstYear) return;
            d.year -= 1;
            return turnToDate(d);
        case 3005:
            if (d.year >= kLastYear) return;
            d.year += 1;
            return turnToDate(d);
        case 3006:
            return shift(-static_cast<int64_t>(kWeek));
        case 3007:
            return shift(kWeek);
        case 3011:
            return shift(-static_cast<int64_t>(kCalendarpaneDay));
        case 3012:
            return shift(kCalendarpaneDay);
        case 3010:
            return TurnTo(GetCurrentServerTime());
        case 3013:
            return TurnTo(static_cast<uint32_t>(value));
        default:
            return;
    }
}

// An entry in the controls 3000 to 3013 acts at once. The value is read for the three that hold a
// number and stays 0 for the others, which Navigate does not ask for one.
int CCalendarPane::Validate(CBox* box) {
    if (!box) return 0;
    const int id = box->GetID();
    int32_t value = 0;
    if (id == 3000 || id == 3003 || id == 3013) GetLong(box, &value);
    if (id >= 3000 && id <= 3013) {
        Navigate(id, value);
        return 0;
    }
    return CForm::Validate(box);
}

// ---------------------------------------------------------------------------
// Items and the folder

CMessageListData* CCalendarPane::DataSource() const { return fObject ? fObject->GetListData() : nullptr; }

bool CCalendarPane::ItemsMayChange() const { return fObject && (fObject->GetObjFlags() & kAccessMayChange); }

// Takes the value from the local item, so the field must be written before this is called. The
// server is given the item's fIndex rather than its row in the list. Without the right to change,
// or for a row that has gone, it returns without sending and without telling the caller.
void CCalendarPane::XmitField(int32_t row, int16_t field) {
    CMessageListData* data = DataSource();
    if (!ItemsMayChange() || !data || row < 0 || row >= data->GetRows()) return;
    const tMLItem* item = data->GetMLItemPtr(row);
    if (!item) return;
    const int32_t value = item->GetMLLong(field);
    fObject->SendFieldDataToServer(field, item->fIndex, &value, 4, 14);
}

void CCalendarPane::RowChanged(int32_t row) {
    if (fObject) fObject->BroadcastItemHasChanged(row, kItemChanged | kItemChangedByUser, nullptr);
}

std::vector<CCalendarItem*> CCalendarPane::EventBoxes(int16_t groupId) const {
    std::vector<CCalendarItem*> out;
    CGroup* group = GetGroupPtr(groupId);
    if (!group) return out;
    for (int32_t i = 0; i < group->GetNumChildren(); ++i) {
        CBox* b = group->GetNthChild(i);
        if (b && b->IsA(CCalendarItem::kClassID)) out.push_back(static_cast<CCalendarItem*>(b));
    }
    return out;
}

// Goes through the day lists in order and then today's list. An item comes up once for each of its
// selected pieces, so callers that want items rather than occurrences must remove the repeats
// themselves.
std::vector<CCalendarItem*> CCalendarPane::SelectedEventBoxes() const {
    std::vector<CCalendarItem*> out;
    auto take = [&](int16_t id) {
        for (CCalendarItem* b : EventBoxes(id))
            if (b->GetSelect()) out.push_back(b);
    };
    for (int n = 0; n < kCells; ++n) take(static_cast<int16_t>(2000 + n));
    take(kTodayList);
    return out;
}

// Opcode 0 takes the selected boxes and 1 takes them selected or not; other values give -1. The
// rows are gathered before the first callback, so a callback that changes the folder does not
// disturb the walk over the boxes. The set keeps an item with several pieces from being handled
// twice.
int32_t CCalendarPane::ForItems(CMLItemCallBack* callback, int opcode, int) {
    if (opcode != 0 && opcode != 1) return -1;
    if (!callback || !fObject) return 0;
    std::set<int32_t> taken;
    std::vector<int32_t> rows;
    auto take = [&](int16_t id) {
        for (CCalendarItem* b : EventBoxes(id)) {
            const int32_t row = b->GetCalcdMeeting().itemIndex;
            if (row >= 0 && (opcode == 1 || b->GetSelect()) && taken.insert(row).second) rows.push_back(row);
        }
    };
    for (int n = 0; n < kCells; ++n) take(static_cast<int16_t>(2000 + n));
    take(kTodayList);
    for (int32_t row : rows)
        if (!callback->ForOneItem(fObject, row)) break;
    return callback->GetItemCount();
}

void CCalendarPane::Summary(tMLSummary* summary) {
    // Cleared before the first return, so the caller can read the counts even when there is no
    // list.
    std::memset(summary, 0, sizeof *summary);
    CMessageListData* data = DataSource();
    if (!data) return;
    std::set<int32_t> selected;
    for (CCalendarItem* b : SelectedEventBoxes()) selected.insert(b->GetCalcdMeeting().itemIndex);
    for (int32_t row = 0; row < data->GetRows(); ++row)
        if (tMLItem* item = data->GetMLItemPtr(row)) item->Summarize(summary, selected.count(row) ? 1 : 0, 1);
}

// The row is given just when the selection comes down to one item. Two occurrences of one series
// still count as one, while no selection or several items give -1.
CQVObject* CCalendarPane::GetFLCmdHdlrQVObject(int32_t* dataRow) {
    if (dataRow) {
        std::set<int32_t> rows;
        for (CCalendarItem* b : SelectedEventBoxes()) rows.insert(b->GetCalcdMeeting().itemIndex);
        *dataRow = rows.size() == 1 ? *rows.begin() : -1;
    }
    return fObject;
}

// Like the other folder messages below, this sets a flag instead of refilling at once. Many
// messages can arrive between two ticks, and the timer answers them together with one TurnTo.
void CCalendarPane::NewItems(const int32_t*, int32_t) { fNeedsRefill = true; }

void CCalendarPane::ItemHasChanged(int32_t row, uint32_t flags, const tMLItem* previous) {
    if (!(flags & kItemChanged)) return;
    CMessageListData* data = DataSource();
    if (!data || row < 0 || row >= data->GetRows()) return;
    // If the item is the same as before, the message does not cost a refill.
    if (previous && data->IsEqualMLItem(row, *previous)) return;
    fNeedsRefill = true;
}

void CCalendarPane::ItemHasBeenDeleted(int32_t) { fNeedsRefill = true; }

void CCalendarPane::AllItemsIn() { fNeedsRefill = true; }

void CCalendarPane::TimeZoneChanged() { fNeedsRefill = true; }

void CCalendarPane::ShowHideDeleted(bool show) {
    fShowDeleted = show;
    TurnTo(fCurrentTime);
}

void CCalendarPane::ReBuildReSort(int, int) { TurnTo(fCurrentTime); }

void CCalendarPane::QVObjectCloseEar() {
    CQVPObjListener::QVObjectCloseEar();
    InitFLCommandHandler(nullptr);
}

// Runs at each tick but looks for a change of day once a minute. The flag is cleared before
// TurnTo, so that a message arriving during the refill is kept for the next tick.
void CCalendarPane::TimerUpdate() {
    const uint32_t now = TQConvertTime(GetCurrentServerTime(), fStoredZone, fDisplayZone);
    const uint32_t minute = now / 60;
    if (minute != fClockMinute) {
        fClockMinute = minute;
        if (BeginningOfDay(now) != fClockDay) fNeedsRefill = true;
    }
    if (!fNeedsRefill) return;
    fNeedsRefill = false;
    TurnTo(fCurrentTime);
}

void CCalendarPane::SaveLayout(int toServer, CFieldStore* fieldData) {
    const int field = fPaneID + kViewFieldOffset;
    const int32_t value = fViewForm;
    if (fieldData) fieldData->SetLong(field, value);
    if (toServer && fObject) fObject->SendFieldDataToServer(field, 0, &value, 4, 14);
}

void CCalendarPane::ConstructViewFromFieldData(CFieldStore* fieldData) {
    if (!fieldData) return;
    const auto stored = fieldData->GetLong(fPaneID + kViewFieldOffset);
    // A stored number that is no view form is refused inside RebuildWithNewForm, so the current
    // view stays.
    if (stored && *stored != fViewForm) RebuildWithNewForm(*stored);
}

int CCalendarPane::OpenNext(int, int) {
    CMessageListData* data = DataSource();
    if (!data || !fObject) return 1;
    for (int32_t row = 0; row < data->GetRows(); ++row) {
        tMLItem* item = data->GetMLItemPtr(row);
        if (!item || !(item->Status() & kStatusUnread) || IsFolder(item->fEntry.objType)) continue;
        OpenTheItem(*item, fConn, nullptr, fObject, GetWind(), kOpenNoWait, nullptr, 0, 0, this, nullptr, nullptr);
        tMeetingInfo m;
        const uint32_t start = GetMeetingInfo(*item, &m, ServerVersion());
        TurnTo(start ? TQConvertTime(start, fStoredZone, fDisplayZone) : Today());
        return row;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Commands, keys and the mouse

namespace {
// The commands the calendar pane carries out itself.
constexpr long kCalendarCommands[] = {kCmdMonthView, kCmdWeekView, kCmdDayView, kCmdDayView2, kCmdTodayView,
                                      kCmdPrint, kCmdNewTask, kCmdNewEvent};
}  // namespace

bool CCalendarPane::PaneCarriesOut(long command) {
    if (std::find(std::begin(kCalendarCommands), std::end(kCalendarCommands), command) != std::end(kCalendarCommands))
        return true;
    return CMessageList::Carries(command);
}

// The pane's own commands come first. Delete and open are then tried here and go on to the shared
// list handling when they report false, as delete does on a server without single occurrences. The
// form gets what is left.
long CCalendarPane::DoCommand(long command) {
    switch (command) {
        case kCmdMonthView:
        case kCmdWeekView:
        case kCmdDayView:
        case kCmdDayView2:
        case kCmdTodayView:
            RebuildWithNewForm(ViewFormOfCommand(command));
            return 1;
        case kCmdPrint:
            fPrint.DoPrintCommand(gCmdArg);
            return 1;
        case kCmdNewTask:
        case kCmdNewEvent: {
            CBox* focus = GetFocus();
            const uint32_t at = focus ? BoxToTime(focus) : Today() + fPrefs.dayStart;
            NewCalendarEvent(TQConvertTime(at, fDisplayZone, fStoredZone),
                             command == kCmdNewTask ? 0 : fPrefs.defaultDuration, command);
            return 1;
        }
        default:
            break;
    }
    if (command == kCmdDeleteItems && DeleteSelected()) return 1;
    if (command == kCmdOpenSelected && OpenSelected()) return 1;
    long result = 0;
    if (HandleDoCommand(command, &result)) return result;
    return CForm::DoCommand(command);
}

// Returns false when there is nothing to open, which lets DoCommand try its other handlers. For a
// repeating item the start of the chosen occurrence goes along, turned back into stored time,
// because the item alone does not tell which one was meant.
bool CCalendarPane::OpenSelected() {
    CMessageListData* data = DataSource();
    const std::vector<CCalendarItem*> boxes = SelectedEventBoxes();
    if (!data || !fObject || !fConn || boxes.empty()) return false;
    for (CCalendarItem* box : boxes) {
        const tCalcdMeeting& piece = box->GetCalcdMeeting();
        tMLItem* item = box->GetMLItemPtr();
        if (!item) continue;
        tMeetingInfo m;
        GetMeetingInfo(*item, &m, ServerVersion());
        if (MeetingHasRepeats(m, fStoredZone)) {
            // The window learns which occurrence it shows.
            auto* request = new CCalendarExceptionOSR(fConn, TQConvertTime(piece.occurrenceStart, fDisplayZone, fStoredZone));
            OpenTheItem(*item, fConn, nullptr, fObject, GetWind(), kOpenNoWait, nullptr, 0, 0, this, nullptr, request);
        } else {
            COpenItem open(fConn, nullptr, GetWind(), this);
            open.ForOneItem(fObject, piece.itemIndex);
        }
    }
    return true;
}

// False passes the command on to the general handling for older servers; true means it has been
// dealt with, also when the user declined or nothing could be deleted. The questions come before
// the first change. Several pieces of one item limit the delete to the picked occurrences;
// otherwise a suitable repeating item lets the user choose, and failing that whole items go after
// a plain question.
bool CCalendarPane::DeleteSelected() {
    const int version = ServerVersion();
    if (version <= kLastServerWithoutExceptions) return false;
    tMLSummary summary;
    Summary(&summary);
    CMessageListData* data = DataSource();
    if (summary.c[kSumDeletable] == 0 || !data || !fObject) return true;
    std::vector<tSelectedOccurrence> picked;
    std::set<int32_t> items;
    bool severalOfOne = false, suitable = false;
    for (CCalendarItem* box : SelectedEventBoxes()) {
        const tCalcdMeeting& piece = box->GetCalcdMeeting();
        tMLItem* item = piece.itemIndex >= 0 && piece.itemIndex < data->GetRows() ? data->GetMLItemPtr(piece.itemIndex) : nullptr;
        if (!item) return true;
        tMeetingInfo m;
        GetMeetingInfo(*item, &m, version);
        picked.push_back({piece.itemIndex, TQConvertTime(piece.occurrenceStart, fDisplayZone, fStoredZone)});
        if (!items.insert(piece.itemIndex).second) severalOfOne = true;
        if (MeetingIsSuitableForException(version, item->Status(), fObject->GetObjFlags(), MeetingHasRepeats(m, fStoredZone)))
            suitable = true;
    }
    tRepeatChoice choice = kRepeatAll;
    if (severalOfOne) {
        if (TQMessageBoxWithParameters(kBoxDeleteSelected) != 1) return true;
        choice = kRepeatCurrent;
    } else if (suitable) {
        // The dialog's answer is used as the choice itself, so its buttons must be numbered like
        // tRepeatChoice. An answer that is none of the three choices ends the method below.
        choice = static_cast<tRepeatChoice>(TQMessageBoxWithParameters(kBoxRepeatingEvent));
    } else if (TQMessageBoxWithParameters(kBoxDeleteSelected) != 1) {
        return true;
    }
    if (choice != kRepeatCurrent && choice != kRepeatFuture && choice != kRepeatAll) return true;
    if (summary.c[kSumOriginals] > 0 && TQMessageBoxWithParameters(kBoxDeleteOriginal) != 1) return true;
    // Whole items need no plan by occurrence. The command that does not ask is used because the
    // questions have been put by now.
    if (choice == kRepeatAll) {
        long result = 0;
        HandleDoCommand(kCmdDeleteNoAsk, &result);
        return true;
    }
    std::vector<tOccurrenceDelete> plan;
    const auto meetingOf = [&](int16_t row, tMeetingInfo* m) {
        tMLItem* item = row >= 0 && row < data->GetRows() ? data->GetMLItemPtr(row) : nullptr;
        if (item) GetMeetingInfo(*item, m, version);
        return item != nullptr;
    };
    // The plan is finished before an item is touched, because it reads the start and end dates of
    // the series that the loop then overwrites.
    if (!PlanOccurrenceDeletes(picked, choice, meetingOf, fStoredZone, &plan)) return true;
    std::vector<tSplitRecord> splits;
    for (const tOccurrenceDelete& d : plan) {
        tMLItem* item = data->GetMLItemPtr(d.row);
        if (!item) continue;
        switch (d.kind) {
            case kDeleteItem: {
                CDeleteItem del(fConn);
                del.ForOneItem(fObject, d.row);
                break;
            }
            case kEndSeriesBefore:
                item->SetMLLong(1004, static_cast<int32_t>(d.value));
                XmitRepeatUntilDate(d.row);
                break;
            case kStartSeriesAt:
                item->SetMLLong(1001, static_cast<int32_t>(d.value));
                XmitMeetingTime(d.row);
                break;
            case kSplitSeries:
                // Occurrences from the middle of a series: the server splits
                // it, through a special open of the item.
                splits.push_back({d.row, d.value, d.kept});
                break;
        }
    }
    if (!splits.empty()) new (std::nothrow) CDeleteSplitter(fObject, std::move(splits));
    fNeedsRefill = true;
    return true;
}

// Return opens items just when an event box has the focus and otherwise keeps its meaning in the
// form. The page keys go through ids 5000 and 5001, so the step fits the view: a month, a week or
// a day.
void CCalendarPane::DoKeyDown(char ch, char key) {
    const int k = static_cast<unsigned char>(key);
    switch (k) {
        case VK_BACK:
        case VK_DELETE:
            DoCommand(kCmdDeleteItems);
            return;
        case VK_RETURN:
            if (GetFocus() && GetFocus()->IsA(CCalendarItem::kClassID)) {
                DoCommand(kCmdOpenSelected);
                return;
            }
            break;
        case VK_PRIOR:
            Navigate(5001, 0);
            return;
        case VK_NEXT:
            Navigate(5000, 0);
            return;
        case VK_HOME:
            Navigate(3010, 0);
            return;
        default:
            break;
    }
    CForm::DoKeyDown(ch, key);
}

void CCalendarPane::UpdateMenus() {
    CForm::UpdateMenus();
    if (!gMenuBar) return;
    DoUpdateMyMenus(false, nullptr);
    for (long c : {kCmdMonthView, kCmdWeekView, kCmdDayView, kCmdTodayView})
        if (PaneCarriesOut(c)) gMenuBar->EnableCmd(static_cast<int32_t>(c));
    gMenuBar->CheckCmd(static_cast<int32_t>(CommandOfViewForm(fViewForm)));
}

void CCalendarPane::FormActionHook(CBox* box, tFormActionInfo* info) {
    if (!info || info->action != kActionDoubleClick || !box) return;
    if (box->IsA(CCalendarItem::kClassID)) {
        DoCommand(kCmdOpenSelected);
        return;
    }
    // A double click on an empty place makes a new item there: a task from
    // today's list, a voice greeting in the voice greetings folder, else an
    // event.
    bool inTodayList = false;
    for (CBox* b = box; b; b = b->GetOwner())
        if (b->GetID() == kTodayList) inTodayList = true;
    const uint32_t at = TQConvertTime(BoxToTime(box), fDisplayZone, fStoredZone);
    if (inTodayList)
        NewCalendarEvent(at, 0, kCmdNewTask);
    else if (FolderSubType() == kGreetingsSubType)
        NewCalendarEvent(at, 0, kCmdNewGreeting);
    else
        NewCalendarEvent(at, fPrefs.defaultDuration, kCmdNewEvent);
}

void CCalendarPane::NewCalendarEvent(uint32_t start, uint32_t length, long command) {
    auto create = ObjectCommandHooks().createCalendarEntry;
    if (!create || !fConn) return;
    const int sub = FolderSubType();
    const bool calendar = sub == kGreetingsSubType || sub == 21 || sub == 22 || sub == 23 || sub == 28;
    // fObject needs no check of its own here: FolderSubType gives 0 without a folder, and 0 is not
    // among the calendar types.
    const int16_t container = calendar ? fObject->GetObjID() : kOwnCalendarID;
    // A voice greeting always goes to a voice greetings folder.
    const int16_t type = command == kCmdNewGreeting ? kGreetingsSubType
                         : calendar                  ? kAnyContainerType
                                                     : kCalendarContainerType;
    create(fConn, start, length, command, container, type);
}

int CCalendarPane::FolderSubType() const { return fObject ? fObject->GetOwnItem().fEntry.subType : 0; }

}  // namespace folders

namespace folders {

// ---------------------------------------------------------------------------
// Dragging event boxes to other days and times

namespace {

bool Hittable(CBox* box, void*) { return !box->IsProtected() && !box->MeOrAnyParentHidden(); }

bool IsNavigationControl(int id) {
    switch (id) {
        case 3001:
        case 3002:
        case 3006:
        case 3007:
        case 3011:
        case 3012:
        case 5000:
        case 5001:
            return true;
        default:
            return false;
    }
}

constexpr int kDropBarHeight = 3;
constexpr long kNavigationPauseTicks = 10;

}  // namespace

// Keeps the dragged box's start and length in the pane, where PointToDestTime and the drop find
// them; another pane on the same folder fetches them through GetDragTimes. The dragged row goes in
// first, followed by the selected ones.
CCalendarParcel* CCalendarPane::MakeDragParcel(CCalendarItem* dragged) {
    dragged->GetTimeAndDuration(&fDragStart, &fDragDuration);
    auto* parcel = new CCalendarParcel(this);
    auto add = [&](CCalendarItem* b) {
        const RECT& r = b->GetFullBounds();
        if (b->GetMLItemPtr()) parcel->AddRow(b->GetCalcdMeeting().itemIndex, TQPoint{r.left, r.top});
    };
    add(dragged);
    for (CCalendarItem* b : SelectedEventBoxes()) add(b);
    return parcel;
}

int CCalendarPane::DragBox(CBox* box) {
    if (!fWindow || !box || !box->IsA(CCalendarItem::kClassID) || gEvent.rightButton || !TQStillDown()) return 0;
    CParcel* held = MakeDragParcel(static_cast<CCalendarItem*>(box));
    DoDrag(&held, kDragMove | kDragCopy | kDragLink);
    // DoDrag gets the address of the pointer and may clear it, so the parcel is disposed of here
    // just if it is still held.
    if (held) held->Dispose();
    return 1;
}

// Finds the box to mark and the time to drop at. Over an event, the half the pointer is in decides
// between before and after it. Over the rest of a day the next free slot is taken, and over
// today's list it is midnight today. Elsewhere just the box id is filled in, by which DragOver
// recognises the navigation controls.
CCalendarPane::tDropTarget CCalendarPane::PointToDestTime(TQPoint where) const {
    tDropTarget target;
    CBox* box = HitChild(where, Hittable, nullptr);
    if (!box) return target;
    CGroup* owner = box->GetOwner();
    if (box->IsA(CCalendarItem::kClassID) && owner) {
        auto* event = static_cast<CCalendarItem*>(box);
        target.index = owner->IndexOf(box);
        if (owner->GetID() == kTodayList) {
            target.boxId = kTodayList;
            target.time = Today();
            return target;
        }
        target.boxId = owner->GetID();
        const RECT& b = box->GetFullBounds();
        target.above = where.y < (b.top + b.bottom) / 2;
        const tCalcdMeeting& piece = event->GetCalcdMeeting();
        uint32_t start = 0, length = 0;
        event->GetTimeAndDuration(&start, &length);
        uint32_t reference = start;
        // Tasks and unscheduled items have no hour to be placed beside, so another time stands in:
        // today for an unscheduled item, the piece's day for an open task, and for a completed
        // task its completion time if that is earlier than the start.
        if (!event->IsEvent()) {
            tMeetingInfo m;
            if (tMLItem* item = event->GetMLItemPtr()) GetMeetingInfo(*item, &m, ServerVersion());
            if (piece.notScheduled) {
                reference = Today();
            } else if (event->IsCompletedTask()) {
                const uint32_t done = TQConvertTime(m.completedTime, fStoredZone, fDisplayZone);
                if (m.completedTime != 0 && done < start) reference = done;
            } else {
                reference = piece.dayKey ? piece.dayKey : Today();
            }
        }
        target.time = TimeNextToEvent(reference, length, fDragDuration, target.above);
        // A time of 0 would make DragOver refuse the place, so the first free slot of the same day
        // is offered instead.
        if (target.time == 0) target.time = NextTimeSlot(BeginningOfDay(reference));
        return target;
    }
    const int id = box->GetID();
    if (id == kTodayList) {
        target.boxId = kTodayList;
        target.time = Today();
        return target;
    }
    int cell = -1;
    if (id >= 2000 && id < 2000 + kCells) cell = id - 2000;
    if (id >= 1000 && id < 1000 + kCells) cell = id - 1000;
    if (cell >= 0 && fViewForm != kTodayForm) {
        // The day's list and its number box are both reported as the number box, so the mark does
        // not change while the pointer moves between them.
        target.boxId = static_cast<int16_t>(1000 + cell);
        target.time = BoxToTime(box);
        return target;
    }
    target.boxId = static_cast<int16_t>(id);
    return target;
}

// Leaving, dropping and a refused position end in DropAreaOff. Without it the inverted pixels
// would stay on the display after the drag.
long CCalendarPane::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    switch (action) {
        case kDragEnter:
        case kDragOver: {
            const long result = DragOver(flags, where, parcel);
            if (result == kDragResultNone) DropAreaOff();
            return result;
        }
        case kDragDrop: {
            const long result = Drop(flags, where, parcel);
            DropAreaOff();
            return result;
        }
        default:
            DropAreaOff();
            return kDragResultNone;
    }
}

// Navigation controls are served before a refusal is returned, so turning works for a parcel that
// cannot be dropped here. The time found is kept in fDropTime, where DoPreSameViewDrop picks it
// up.
long CCalendarPane::DragOver(long flags, TQPoint where, CParcel* parcel) {
    long result = CalcStdDragResult(flags);
    const CCalendarParcel* own = CCalendarParcel::Of(parcel);
    // Only this folder's own items are placed by time here: a copy, or items
    // of another container, would need the server to make new rows first.
    if (!fObject || !(fObject->GetObjFlags() & kAccessMayAdd) || !own || !own->SourcePane() ||
        own->SourcePane()->fObject != fObject || result != kDragResultMove)
        result = kDragResultNone;
    const tDropTarget target = PointToDestTime(where);
    if (IsNavigationControl(target.boxId)) {
        // Resting on a turning control keeps turning, so that an item can be
        // carried to a month not shown.
        DropAreaOff();
        // The mark must be gone by now, because the turn changes the boxes it was worked out from.
        // Updating the window at once shows the new period, and the wait sets the pace while the
        // pointer rests.
        Navigate(target.boxId, 0);
        if (CWind* wind = GetWind()) wind->Update();
        TQWait(kNavigationPauseTicks);
        return kDragResultNone;
    }
    if (result == kDragResultNone) return result;
    fDropTime = target.time;
    if (target.time == 0) return kDragResultNone;
    HiliteDrop(target);
    return result;
}

// Runs DragOver once more so that fDropTime and the marked place match the drop point; its consent
// also means that own is not null below. The items are changed locally first, then sent, and the
// lists are refilled once at the end, so one drop of several items does not redraw the calendar
// for each.
long CCalendarPane::Drop(long flags, TQPoint where, CParcel* parcel) {
    if (DragOver(flags, where, parcel) == kDragResultNone) return kDragResultNone;
    CCalendarParcel* own = CCalendarParcel::Of(parcel);
    std::vector<int32_t> moved;
    for (const tCalendarDragEntry& e : own->Entries())
        if (DoPreSameViewDrop(e.row, own->SourcePane())) moved.push_back(e.row);
    for (int32_t row : moved) DoPostSameViewDrop(row);
    if (!moved.empty()) TurnTo(fCurrentTime);
    return moved.empty() ? kDragResultNone : kDragResultMove;
}

// Writes the new time into the local item and reports whether anything was set; sending waits for
// DoPostSameViewDrop. The start and the drop time are compared in display time, so the start is
// converted on the way in and the result on the way back. A completed task moves its completion
// time in field 1018, other items their start in 1001.
bool CCalendarPane::DoPreSameViewDrop(int32_t row, CCalendarPane* source) {
    CMessageListData* data = DataSource();
    tMLItem* item = data && row >= 0 && row < data->GetRows() ? data->GetMLItemPtr(row) : nullptr;
    if (!item) return false;
    tCalendarDropInput in;
    in.fromCalendar = source != nullptr;
    // A drag that began in another pane left its start and length there, so they are fetched
    // before the plan uses them.
    if (source && source != this) source->GetDragTimes(&fDragStart, &fDragDuration);
    tMeetingInfo m;
    GetMeetingInfo(*item, &m, ServerVersion());
    in.start = TQConvertTime(m.start, fStoredZone, fDisplayZone);
    in.spansDays = m.spansDays != 0;
    in.wholeDays = m.wholeDays != 0;
    in.taskLike = m.isTask || m.notScheduled;
    in.completedTask = m.isTask && m.taskStatus == 1;
    in.ownItem = (item->Status() & kStatusOwnItem) != 0;
    in.hasTaskField = !m.notScheduled;
    in.repeatUntil = m.repeatUntil;
    in.dragStart = fDragStart;
    in.dropTime = fDropTime;
    in.wholeBoxDrop = fDropSubIndex == -1;
    const tCalendarDropResult out = PlanCalendarDrop(in, fStoredZone, fDisplayZone);
    switch (out.kind) {
        case kDropCompletedTime:
            item->SetMLLong(1018, static_cast<int32_t>(TQConvertTime(out.value, fDisplayZone, fStoredZone)));
            return true;
        case kDropNewStart:
            item->SetMLLong(1001, static_cast<int32_t>(TQConvertTime(out.value, fDisplayZone, fStoredZone)));
            if (out.repeatUntil != m.repeatUntil) item->SetMLLong(1004, static_cast<int32_t>(out.repeatUntil));
            return true;
        default:
            return false;
    }
}

// Tells the cases apart by the same test the drop's plan was given for a completed task, so that
// the field written is the field sent. For other items the repeat end goes along with the start,
// even if the drop left it as it was.
void CCalendarPane::DoPostSameViewDrop(int32_t row) {
    CMessageListData* data = DataSource();
    tMLItem* item = data && row >= 0 && row < data->GetRows() ? data->GetMLItemPtr(row) : nullptr;
    if (!item) return;
    tMeetingInfo m;
    GetMeetingInfo(*item, &m, ServerVersion());
    if (m.isTask && m.taskStatus == 1) {
        XmitTaskCompletedTime(row);
        return;
    }
    XmitMeetingTime(row);
    XmitRepeatUntilDate(row);
}

// Works out the area to invert from the three drop fields: the whole box when no event index is
// set, else a bar 3 pixels high along the event's top or bottom edge. An index past the end of the
// list takes the bottom edge of the last event.
bool CCalendarPane::DropRect(RECT* r) const {
    if (fDropBoxId == 0) return false;
    if (fDropSubIndex < 0) {
        CBox* box = FindBox(fDropBoxId);
        if (!box) return false;
        *r = box->GetFullBounds();
        return true;
    }
    CGroup* group = GetGroupPtr(fDropBoxId);
    if (!group || group->GetNumChildren() == 0) return false;
    const bool past = fDropSubIndex >= group->GetNumChildren();
    CBox* event = group->GetNthChild(past ? group->GetNumChildren() - 1 : fDropSubIndex);
    if (!event) return false;
    const RECT& b = event->GetFullBounds();
    if (fDropAbove && !past) *r = RECT{b.left, b.top, b.right, b.top + kDropBarHeight};
    else *r = RECT{b.left, b.bottom - kDropBarHeight, b.right, b.bottom};
    return true;
}

// Inverting an area twice restores it, so the same method shows the mark and removes it. This
// holds as long as the drop fields and the box's place do not change between the two calls.
void CCalendarPane::InvertDrop() {
    RECT r;
    if (!DropRect(&r)) return;
    Prepare();
    TQInvertRect(&r);
    UnPrepare();
}

// An unchanged target returns at once, which avoids flicker while the pointer moves within one
// place. Otherwise the old mark is inverted away while the fields still describe it, and the new
// one is drawn after they have changed.
void CCalendarPane::HiliteDrop(const tDropTarget& target) {
    if (target.boxId == fDropBoxId && target.index == fDropSubIndex && target.above == fDropAbove) return;
    InvertDrop();
    fDropBoxId = target.boxId;
    fDropSubIndex = target.index;
    fDropAbove = target.above;
    InvertDrop();
}

// Removes the mark before clearing the fields it is worked out from. With a box id of 0 DropRect
// finds no area, so calling this again draws nothing.
void CCalendarPane::DropAreaOff() {
    InvertDrop();
    fDropBoxId = 0;
    fDropSubIndex = -1;
    fDropAbove = false;
}

}  // namespace folders
