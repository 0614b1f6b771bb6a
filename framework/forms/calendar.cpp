// The calendar pop-up.
#include "framework/forms/calendar.h"

#include <cstdio>
#include <cstring>

#include "foundation/calendar.h"
#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/colourchooser.h"
#include "framework/forms/datefield_time.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/win.h"
#include "platform/winuser.h"

namespace {

// Runs a pop-up month calendar that turns a chosen day, and optionally a time, into a seconds
// value for the field that opened it. ICalendar loads the form and calls Display, which fixes
// today's date before ShowMonth lays out mGrid and fills the day cells; the stepping buttons come
// back to ShowMonth through StepMonth. mSelected points at the chosen cell, and Calculate combines
// it with mGrid and the time box into mValue. The parent learns the outcome from a posted chosen
// or discard command. mValidateOnFocusLoss decides whether losing the focus counts as choosing.
constexpr TQOSType kQVftType = FourCC('Q', 'V', 'f', 't');
constexpr int16_t kMonthNamesList = 603;
constexpr char kReturn = 13;
constexpr char kEscape = 27;
constexpr char kTab = 9;
// These are the Windows virtual key codes of the arrows. They are consecutive, which the range
// test in DoKeyDown relies on.
constexpr char kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr uint32_t kItalic = 0x2;
constexpr uint32_t kBold = 0x1;

bool IsDayCell(CBox* box, void*) { return box != nullptr && CalendarMonthGrid::IsDayCell(box->GetID()); }

// The 12-hour text of the calendar's time box.
void TimeBoxText(int hour, int minute, char* out, size_t size) {
    // Midnight and noon both read as 12, so they are handled before the subtraction: 0:07 gives
    // 12:07 AM, 12:30 gives 12:30 PM and 15:05 gives 3:05 PM.
    if (hour == 0) std::snprintf(out, size, "12:%02d AM", minute);
    else if (hour == 12) std::snprintf(out, size, "12:%02d PM", minute);
    else if (hour > 12) std::snprintf(out, size, "%d:%02d PM", hour - 12, minute);
    else std::snprintf(out, size, "%d:%02d AM", hour, minute);
}

}  // namespace

CCalendarForm::CCalendarForm(CCommandHandler* notify, bool withTime) : CPopUpContent(notify), mWithTime(withTime) {}

// Without an application object or a parent the command is silently dropped.
void CCalendarForm::PostToParent(long command) {
    if (gApp != nullptr && GetParent() != nullptr) gApp->PostCommandToView(GetParent(), command, 0);
}

int CCalendarForm::ICalendar(uint32_t value, int allowNone, TQPoint where, CView* parent, CCommandHandler* boss,
                             CBox* source) {
    SetSourceField(source);
    // Stored directly rather than through SetData, so opening the calendar does not mark the form
    // dirty. A value of 0 stays 0 here even though Display then shows the current month.
    mValue = value;
    const int16_t id = mWithTime ? kCalendarTimeFormID : kCalendarFormID;
    tFormInfo info{};
    // The template's bounds are needed to place the pop-up, so they are read before the form is
    // created. A failure here returns -1, while errors from IGetForm are passed on unchanged.
    if (CForm::GetFormInfoRec(kQVftType, id, &info) != 0) return -1;
    RECT r;
    PlacePopUpForm(parent, where, info.bounds.right - info.bounds.left, info.bounds.bottom - info.bounds.top, &r);
    const int err = IGetForm(id, kPopUpFormFlags, &r, parent, boss, kQVftType, id, nullptr, 0);
    if (err != 0) return err;
    // The pop-up is a window of its own, shown without being activated.
    Show();
    if (allowNone) ShowHideField(kCalNoneID, 1);
    // The reset argument must be 1 on this first call, because today's date is still zero and
    // ShowMonth needs it to mark today's cell.
    Display(value, 1);
    if (GetWindHnd()) UpdateWindow(GetWindHnd());
    return 0;
}

// Changes only the selected bit and redraws at once. It does not move mSelected, which callers
// update themselves, and it accepts null so they can pass an mSelected that is not set.
void CCalendarForm::MarkCell(CBox* cell, int selected) {
    if (cell == nullptr) return;
    const uint32_t attrs = cell->GetAttrs();
    cell->SetAttrs(selected ? (attrs | kBoxSelected) : (attrs & ~static_cast<uint32_t>(kBoxSelected)));
    cell->DrawImmediate(kDrawAll);
}

void CCalendarForm::Display(uint32_t seconds, int reset) {
    if (seconds == 0) {
        unsigned long now = 0;
        TQGetDateTime(&now);
        seconds = static_cast<uint32_t>(now);
    }
    TQDateTimeRec date{};
    TQSecondsToDate(seconds, &date);
    int16_t selectDay = date.day;
    if (reset) {
        unsigned long now = 0;
        TQGetDateTime(&now);
        TQDateTimeRec today{};
        TQSecondsToDate(static_cast<uint32_t>(now), &today);
        mTodayYear = today.year;
        mTodayMonth = today.month;
        mTodayDay = today.day;
    } else if (mSelected != nullptr) {
        // Keeps the day number the user had, cut to the length of the new month: 31 becomes 30 in
        // April.
        int32_t shown = 0;
        mSelected->GetLong(&shown);
        const int16_t days = TQDaysInMonth(date.month, date.year);
        selectDay = static_cast<int16_t>(shown < 1 ? 1 : shown > days ? days : shown);
    }
    ShowMonth(date.year, date.month, selectDay, reset != 0, seconds);
}

void CCalendarForm::ShowMonth(int16_t year, int16_t month, int16_t selectDay, bool setTime, uint32_t seconds) {
    // The layout must come first, since the cell loop below and the later month steps read year,
    // month and cells from mGrid.
    LayoutCalendarMonth(year, month, selectDay, mTodayYear, mTodayMonth, mTodayDay, &mGrid);
    Str255 name;
    char title[272];
    // The month number serves directly as the index into the string list. If the lookup fails, the
    // Pascal length byte is cleared and the title shows just the year.
    if (!TQGetIndString(name, kMonthNamesList, month)) name[0] = 0;
    char cname[256];
    PtoCstrcpy(cname, name);
    std::snprintf(title, sizeof title, "%s %d", cname, year);
    SetText(kCalTitleID, title, static_cast<int32_t>(std::strlen(title)));
    if (CBox* t = GetBoxPtr(kCalTitleID)) t->Inval(kDrawAll);

    // The old pointer belongs to the previous layout, so it is cleared and set again only by the
    // cell the grid marks as selected.
    mSelected = nullptr;
    for (int i = 0; i < kCalendarCellCount; ++i) {
        const int16_t id = static_cast<int16_t>(kCalendarFirstCell + i);
        CBox* cell = GetBoxPtr(id);
        if (cell == nullptr) continue;
        const CalendarCell& c = mGrid.cells[i];
        // Cells are reused from month to month, so the three marks are cleared first while the
        // template's other attributes stay.
        uint32_t attrs = cell->GetAttrs() & ~(kBold | kItalic | static_cast<uint32_t>(kBoxSelected));
        if (c.outside) attrs |= kItalic;
        if (c.today) attrs |= kBold;
        if (c.selected) {
            attrs |= kBoxSelected;
            mSelected = cell;
        }
        cell->SetAttrs(attrs);
        SetLong(cell, c.day);
        cell->Inval(kDrawAll);
    }
    // Stepping through months passes setTime as false, so a time the user has typed is left alone.
    if (mWithTime && setTime) {
        TQDateTimeRec date{};
        TQSecondsToDate(seconds, &date);
        unsigned char text[256];
        if (Is24HourFormat()) {
            ConvertTo24Format(text, date.hour, date.minute);
        } else {
            char c[32];
            TimeBoxText(date.hour, date.minute, c, sizeof c);
            CtoPstrncpy(text, c, 255);
        }
        // The text is a Pascal string: its length is in byte 0 and the characters start at byte 1.
        SetText(kCalTimeBoxID, text + 1, text[0]);
    }
}

// The day is cut to the new month's length and the cut one becomes the selection. Going from 31
// January 2023 to February selects 28, and going back then selects 28 January, not 31.
void CCalendarForm::StepMonth(int16_t year, int16_t month) {
    int16_t selectDay = 1;
    if (mSelected != nullptr) {
        int32_t shown = 1;
        mSelected->GetLong(&shown);
        const int16_t days = TQDaysInMonth(month, year);
        selectDay = static_cast<int16_t>(shown < 1 ? 1 : shown > days ? days : shown);
    }
    ShowMonth(year, month, selectDay, false, 0);
}

void CCalendarForm::DisplayPreviousMonth() {
    int16_t y = mGrid.year, m = mGrid.month;
    // Going back from January wraps to December of the year before, unless that would pass the
    // first allowed year, in which case the display stays as it is.
    if (--m < 1) {
        if (y <= kFirstSteppingYear) return;  // seconds since 1904 hold no earlier month
        m = 12;
        --y;
    }
    StepMonth(y, m);
}

void CCalendarForm::DisplayNextMonth() {
    int16_t y = mGrid.year, m = mGrid.month;
    // December wraps to January of the next year, and December of the last allowed year is where
    // stepping stops.
    if (++m > 12) {
        if (y >= kLastSteppingYear) return;
        m = 1;
        ++y;
    }
    StepMonth(y, m);
}

void CCalendarForm::DisplayPreviousYear() {
    if (mGrid.year <= kFirstSteppingYear) return;
    StepMonth(static_cast<int16_t>(mGrid.year - 1), mGrid.month);
}

void CCalendarForm::DisplayNextYear() {
    if (mGrid.year >= kLastSteppingYear) return;
    StepMonth(static_cast<int16_t>(mGrid.year + 1), mGrid.month);
}

int CCalendarForm::Calculate(int showError) {
    if (mSelected == nullptr) return 0;
    // Commits a time still being typed, so that the GetText below reads the new text.
    if (GetEditor() != nullptr) ValidateEditorIntoFocus();
    int16_t year = 0, month = 0;
    // A cell at the edge of the grid may belong to the neighbouring month, so year and month come
    // from the cell rather than from the month shown.
    CalendarCellMonth(mGrid, mSelected->GetID(), &year, &month);
    int32_t day = 0;
    mSelected->GetLong(&day);
    Str255 time;
    bool hasTime = false;
    if (mWithTime) {
        if (CBox* box = GetBoxPtr(kCalTimeBoxID)) {
            char text[16];
            const int32_t n = box->GetText(text, 14);
            DatatoPstrncpy(time, text, n < 0 ? 0 : n, 14);
            hasTime = true;
        }
    }
    const uint32_t seconds = DateToSeconds(year, month, static_cast<int16_t>(day), hasTime ? time : nullptr);
    // Zero from DateToSeconds means no valid date, and mValue is then left unchanged.
    if (seconds != 0) {
        SetData(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(&seconds)), 4);
        return 1;
    }
    if (showError) {
        // The message box takes the focus away. Clearing the flag keeps LostFocus from validating
        // again and discarding the calendar while the user reads the message.
        mValidateOnFocusLoss = 0;
        TQMessageBoxWithParameters(kCalendarTimeErrorList);
    }
    return 0;
}

// The value is stored before the command is posted, so it is in place when the parent handles the
// command.
void CCalendarForm::CloseForm(uint32_t seconds) {
    SetData(reinterpret_cast<unsigned char*>(&seconds), 4);
    PostToParent(kCmdPopUpChosen);
}

long CCalendarForm::DoCommand(long command) {
    switch (command) {
        case kCmdCalToday: {
            Str255 time;
            bool hasTime = false;
            if (mWithTime) {
                if (CBox* box = GetBoxPtr(kCalTimeBoxID)) {
                    char text[24];
                    const int32_t n = box->GetText(text, 19);
                    DatatoPstrncpy(time, text, n < 0 ? 0 : n, 19);
                    hasTime = true;
                }
            }
            // Uses the date read at the last reset, whatever month is shown or day selected.
            CloseForm(DateToSeconds(mTodayYear, mTodayMonth, mTodayDay, hasTime ? time : nullptr));
            return 1;
        }
        case kCmdCalPrevMonth: DisplayPreviousMonth(); return 1;
        case kCmdCalNextMonth: DisplayNextMonth(); return 1;
        case kCmdCalPrevYear: DisplayPreviousYear(); return 1;
        case kCmdCalNextYear: DisplayNextYear(); return 1;
        case kCmdCalOK:
            // Calculate has already stored the result, so CloseForm sets the same value again and
            // in effect only posts the command. On failure the calendar stays open.
            if (Calculate(1)) CloseForm(mValue);
            return 1;
        case kCmdCalNone: CloseForm(0); return 1;
        case 23:
        case kCalTitleID: return 1;
        default: return CForm::DoCommand(command);
    }
}

void CCalendarForm::ChangeDateFocus(CBox* cell) {
    if (cell == nullptr) return;
    ChangeFocus(cell, kActionFocusByProgram);
    // When the cell is already the selected one, it is not unmarked first, which saves a redraw.
    if (mSelected != cell) MarkCell(mSelected, 0);
    mSelected = cell;
    MarkCell(cell, 1);
}

void CCalendarForm::DoKeyDown(char ch, char key) {
    if (ch == kReturn) DoCommand(kCmdCalOK);
    else if (ch == kEscape) PostToParent(kCmdPopUpDiscard);
    CBox* focus = GetFocus();
    if (focus == nullptr) {
        CForm::DoKeyDown(ch, key);
        return;
    }
    const int16_t id = focus->GetID();
    if (ch == kTab) {
        const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // The day grid acts as one stop in the tab order: Tab from the next-year button or
        // Shift-Tab from Today lands on the selected day, or on the first cell if there is none.
        if ((!shift && id == kCalNextYearID) || (shift && id == kCalTodayID)) {
            ChangeDateFocus(mSelected ? mSelected : GetBoxPtr(kCalendarFirstCell));
            return;
        }
        CForm::DoKeyDown(ch, key);
        return;
    }
    if (ch == 0 && key >= kLeft && key <= kDown) {
        int16_t target = 0;
        // Day cells run from 1010 to 1051 in rows of seven, and the limits keep each target inside
        // that range. Down from 1044 reaches 1051, while from 1045 it does nothing. Left from 1017
        // goes to 1016, the end of the row above, and the month never changes.
        if (key == kLeft && id >= 1011 && id <= 1051) target = static_cast<int16_t>(id - 1);
        else if (key == kRight && id >= 1010 && id <= 1050) target = static_cast<int16_t>(id + 1);
        else if (key == kUp && id >= 1017 && id <= 1051) target = static_cast<int16_t>(id - 7);
        else if (key == kDown && id >= 1010 && id <= 1044) target = static_cast<int16_t>(id + 7);
        if (target != 0) ChangeDateFocus(GetBoxPtr(target));
        return;
    }
    CForm::DoKeyDown(ch, key);
}

CBox* CCalendarForm::DayCellAt(TQPoint where) const {
    CBox* hit = HitChild(where, IsDayCell, nullptr);
    return IsDayCell(hit, nullptr) ? hit : nullptr;  // the root answers when no cell is hit
}

void CCalendarForm::Click(TQPoint where) {
    CBox* cell = DayCellAt(where);
    if (cell == nullptr) {
        gEvent.shift = 1;
    } else {
        mSelected = cell;
        // Lets DeSelectAll run the full base version during this click; at other times it leaves
        // the day cells alone.
        mNotInDayClick = 0;
    }
    // Focus changes caused by the base click must not be taken as the user leaving the calendar,
    // so validation is off during the call and the previous setting is put back after it.
    const int saved = mValidateOnFocusLoss;
    mValidateOnFocusLoss = 0;
    CForm::Click(where);
    mValidateOnFocusLoss = saved;
    if (GetEditor() == nullptr && TQButton()) {
        CBox* under = nullptr;
        const HWND hwnd = GetWindHnd();
        Prepare();
        while (TQButton()) {
            if (hwnd != nullptr && WindowObject(hwnd) != this) {
                UnPrepare();
                return;
            }
            TQPoint now{};
            GetMousePos(&now);
            CBox* hit = DayCellAt(now);
            // Cells are redrawn only when the mouse crosses into another one, so the highlight
            // follows the drag without constant repainting.
            if (hit != under) {
                if (under != nullptr) MarkCell(under, 0);
                if (hit != nullptr) MarkCell(hit, 1);
                under = hit;
            }
        }
        UnPrepare();
        if (under != nullptr) {
            // The drag ended on another day than the one pressed, so the old selection loses its
            // mark before the new one takes over.
            if (mSelected != nullptr && mSelected != under) MarkCell(mSelected, 0);
            cell = under;
            mSelected = under;
        }
    }
    // If the button was released outside the day cells, cell is still the one first pressed, and
    // it gets its mark back here.
    if (cell != nullptr) {
        MarkCell(cell, 1);
        ChangeFocus(cell, kActionFocusByProgram);
    }
    mNotInDayClick = 1;
}

void CCalendarForm::DeSelectAll() {
    if (!mNotInDayClick) {
        CForm::DeSelectAll();
        return;
    }
    CPaneBox* root = GetPaneBox();
    if (root == nullptr) return;
    // The range spans the ids of the template's fields from 1000 to 1058, with the day cells among
    // them, so those are skipped to keep the chosen day marked.
    for (int16_t id = kCalPrevMonthID; id <= kCalPrevYearID; ++id) {
        if (CalendarMonthGrid::IsDayCell(id)) continue;
        CBox* box = GetBoxPtr(id);
        if (box != nullptr && box->GetSelect()) box->SetSelect(0);
    }
}

// Accepts exactly four bytes and returns 4, or 0 when it refuses. The form becomes dirty only when
// the value really changes.
long CCalendarForm::SetData(unsigned char* data, long length) {
    if (data == nullptr || length != 4) return 0;
    uint32_t value = 0;
    std::memcpy(&value, data, 4);
    if (value != mValue) {
        mValue = value;
        SetDirtyFlag(1);
    }
    return 4;
}

long CCalendarForm::GetData(unsigned char* buffer, long length) {
    if (buffer == nullptr || length != 4) return 0;
    std::memcpy(buffer, &mValue, 4);
    return 4;
}

void CCalendarForm::SetSourceFieldsData() {
    CBox* source = GetSourceField();
    if (source == nullptr) return;
    // The cast keeps the bits but not the sign: counted from 1904, dates after 19 January 1972
    // exceed the signed range and are passed as negative numbers.
    source->SetLong(static_cast<int32_t>(mValue));
    // Marks the form that holds the source field as changed, not the calendar itself.
    if (CForm* form = source->GetForm()) form->SetDirtyFlag(1);
}

// Returns 1 on every path, so an unreadable time only beeps here and does not hold the user in the
// box.
int CCalendarForm::Validate(CBox* box) {
    if (box == nullptr || box->GetID() != kCalTimeBoxID) return 1;
    int32_t value = 0;
    box->GetLong(&value);
    unsigned char text[256];
    int32_t seconds = -1;
    // A number of 100 or more is passed on as seconds with an empty text, so 900 goes through as
    // 900. Smaller numbers and 0x7FFFFFFF have the box's text parsed instead.
    if (value >= 100 && value != 0x7FFFFFFF) {
        seconds = value;
        text[0] = 0;
    } else {
        char raw[16];
        const int32_t n = box->GetText(raw, 14);
        DatatoPstrncpy(text, raw, n < 0 ? 0 : n, 14);
    }
    const tParseTime answer = ParseTimeString(text, nullptr, nullptr, 1, seconds);
    // The parser has put a tidied time into the buffer, which replaces what the user typed.
    if (answer == kParseTimeRewritten) SetText(box, text + 1, text[0]);
    else if (answer != kParseTimeValid) TQBeep();
    return 1;
}

void CCalendarForm::FormActionHook(CBox* box, tFormActionInfo* info) {
    CForm::FormActionHook(box, info);
    // A double-click reported by the base form acts like the OK button, but is posted so that it
    // runs after this hook has returned.
    if (info != nullptr && info->action == kActionDoubleClickEmpty && gApp != nullptr)
        gApp->PostCommandToView(this, kCmdCalOK, 0);
}

void CCalendarForm::LostFocus() {
    if (mValidateOnFocusLoss) {
        if (GetEditor() != nullptr) ValidateEditorIntoFocus();
        // Called without the error message: an invalid date here just beeps and discards the
        // pop-up. On success Calculate has stored the value, so only the command remains to be
        // posted.
        if (Calculate(0)) {
            PostToParent(kCmdPopUpChosen);
        } else {
            TQBeep();
            PostToParent(kCmdPopUpDiscard);
        }
    } else {
        // The flag suppresses a single loss of focus and is then armed again for the next one.
        mValidateOnFocusLoss = 1;
    }
    CForm::LostFocus();
}

void CCalendarForm::GotFocus() {
    if (GetEditor() != nullptr) ChuckEdit();
    CForm::GotFocus();
}

void CCalendarForm::CreateEdit() {
    // Opening an editor can move the focus off the form, and without this LostFocus would treat
    // that as leaving the calendar.
    mValidateOnFocusLoss = 0;
    CForm::CreateEdit();
}
