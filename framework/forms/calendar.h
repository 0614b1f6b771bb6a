// The calendar pop-up of date fields: a month grid with previous and next month
// and year buttons, Today, OK, an optional None and, for fields with a time, a
// time-of-day combo box. It lives as the date field's open editor.
#pragma once

#include <cstdint>

#include "framework/forms/calendar_grid.h"
#include "framework/forms/form.h"
#include "framework/forms/popup.h"

// Templates ('QVft') of the calendar without and with the time box.
inline constexpr int16_t kCalendarFormID = 152;
inline constexpr int16_t kCalendarTimeFormID = 400;

// Fields of the calendar templates.
enum : int16_t {
    kCalPrevMonthID = 1000,
    kCalNextMonthID = 1001,
    kCalTitleID = 1002,
    kCalFirstWeekdayID = 1003,
    kCalTodayID = 1052,
    kCalFrameID = 1053,
    kCalTimeBoxID = 1054,
    kCalOKID = 1055,
    kCalNoneID = 1056,
    kCalNextYearID = 1057,
    kCalPrevYearID = 1058,
};

// Commands of the calendar's buttons.
enum : long {
    kCmdCalToday = 264,
    kCmdCalPrevMonth = 265,
    kCmdCalNextMonth = 266,
    kCmdCalOK = 269,
    kCmdCalNone = 270,
    kCmdCalPrevYear = 271,
    kCmdCalNextYear = 272,
};

// The message of an unreadable time (string list 620).
inline constexpr int16_t kCalendarTimeErrorList = 620;

class CCalendarForm : public CPopUpContent, public CForm {
public:
    CCalendarForm(CCommandHandler* notify, bool withTime);

    // Loads the template (400 with the time box, 152 without) under the point
    // and shows the month of the value (seconds, display zone): 0 or the error.
    int ICalendar(uint32_t value, int allowNone, TQPoint where, CView* parent, CCommandHandler* boss,
                  CBox* source);

    long DoCommand(long command) override;
    void DoKeyDown(char ch, char key) override;
    void LostFocus() override;
    void GotFocus() override;
    int BecomeFocus() override { return 1; }
    void Click(TQPoint where) override;
    long SetData(unsigned char* data, long length) override;
    long GetData(unsigned char* buffer, long length) override;
    int Validate(CBox* box) override;
    void FormActionHook(CBox* box, tFormActionInfo* info) override;
    void DeSelectAll() override;
    void CreateEdit() override;
    void SetSourceFieldsData() override;

    // Shows the month of the seconds (0: now). With reset the day of the seconds
    // is selected and today is read afresh; otherwise the selected day stays.
    void Display(uint32_t seconds, int reset);
    void DisplayPreviousMonth();
    void DisplayNextMonth();
    void DisplayPreviousYear();
    void DisplayNextYear();
    // The date of the selected day (and the time box): 1 and the value set when
    // valid; 0 otherwise (with the message when asked).
    int Calculate(int showError);
    // Sets the value and tells the date field to take it.
    void CloseForm(uint32_t seconds);
    void ChangeDateFocus(CBox* cell);

    uint32_t GetValue() const { return mValue; }
    int16_t GetYear() const { return mGrid.year; }
    int16_t GetMonth() const { return mGrid.month; }
    const CalendarMonthGrid& GetGrid() const { return mGrid; }
    CBox* GetSelectedCell() const { return mSelected; }

protected:
    void ShowMonth(int16_t year, int16_t month, int16_t selectDay, bool setTime, uint32_t seconds);
    void StepMonth(int16_t year, int16_t month);
    CBox* DayCellAt(TQPoint where) const;
    void PostToParent(long command);
    void MarkCell(CBox* cell, int selected);

    bool mWithTime;
    int mValidateOnFocusLoss = 1;
    int mNotInDayClick = 1;
    uint32_t mValue = 0;
    int16_t mTodayYear = 0, mTodayMonth = 0, mTodayDay = 0;
    CalendarMonthGrid mGrid;
    CBox* mSelected = nullptr;
};
