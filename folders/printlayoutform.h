// The print layout dialog's form (template 180): five tabs that set how
// envelopes, documents, calendars, labels and other things print. It edits a
// preferences object through the property editor dialog, shows the chosen
// layouts as pictures, and, when a calendar is to print, offers the calendar's
// date range and refuses a range that ends before it starts.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "framework/windows/viewhandle.h"

class CGlobalPrefs;
class CPropEditDlg;
class CView;

namespace folders {

inline constexpr int16_t kPrintLayoutFormID = 180;

// Fields of the form.
enum : int16_t {
    kFieldEnvelopeReturn = 4508,
    kFieldEnvelopeKind = 4509,
    kFieldDocumentHeader = 4528,
    kFieldDocumentKind = 4529,
    kFieldLabelLayout = 4568,
    kFieldPrintTabs = 1017,
    kFieldCalendarPicture = 1001,
    kFieldEnvelopePicture = 1011,
    kFieldEnvelopePicture2 = 1020,
    kFieldDocumentPicture = 1015,
    kFieldDocumentPicture2 = 1016,
    kFieldLabelPicture = 1048,
    kFieldCustomLabelNote = 1063,
    kGroupDayRange = 10400,
    kGroupWeekRange = 10403,
    kGroupMonthRange = 10406,
};
inline constexpr int32_t kNoPicture = 0x7FFF;
// The string list of a label layout's sheet is this + the layout.
inline constexpr int16_t kLabelSheetLists = 1200;

class PrintLayoutForm : public CForm {
public:
    PrintLayoutForm() = default;

    // The print layout preferences that calendar printing uses, made at first use.
    static CGlobalPrefs* LayoutPrefs();
    // The tab to open with: 1-5 select tab 0-4; -1 to -5 select it and disable
    // the others; read and reset to 0 by Initialize.
    static int InitialBaseField;

    // Sets the form up for a view to print (or none) and, for a calendar, its
    // view form and date.
    void Initialize(CView* view, int calendarForm, uint32_t date);
    void SetLabelTab(int32_t layout);
    void SetCalendarTab(int32_t kind, uint32_t date);
    void SetEnvelopePicture();
    void SetDocumentPicture();
    // Whether the visible date range starts on or before its end.
    bool ValidateDates();

    long DoCommand(long command) override;
    void UpdateMenus() override;
    int Validate(CBox* box) override;

    int32_t LabelTab() const { return fLabelTab; }
    // The view that is to print, while it exists.
    CView* ViewToPrint() const { return ViewFromHandle(fView); }

private:
    bool Visible(int16_t id) const;

    int32_t fLabelTab = -1;
    // The view is kept by handle: it may close while the dialog is open.
    tViewHandle fView;
};

// Opens the print layout dialog over the preferences, for the view to print
// (or none) on the tab InitialBaseField names; null when it cannot open.
CPropEditDlg* OpenPrintLayoutDialog(CGlobalPrefs* prefs, CView* view, int calendarForm, uint32_t date,
                                    int initialTab);

}  // namespace folders
