/*
 * Runs the print layout dialog from opening to printing. Opening hands a form to the property
 * editor, then Initialize stores the view's handle, sets pictures, date ranges and buttons from
 * the field values, and picks the tab. From then on Validate refreshes the picture or range that a
 * changed field governs, and the print command checks the dates, applies the edits and posts the
 * close and print commands. The stored handle decides whether ranges are preset and which buttons
 * show, so it has to be set before the other setup steps.
 */
#include "folders/printlayoutform.h"

#include <cstdlib>
#include <memory>

#include "folders/calendarlayout.h"
#include "folders/calendarprint.h"
#include "foundation/dates.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/forms/box.h"
#include "framework/forms/propeditor.h"
#include "framework/forms/tabgroup.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/prefs.h"
#include "framework/windows/view.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "foundation/startup.h"

namespace folders {

namespace {

constexpr int kTabCount = 5;
// Fields shown only while the label layout is custom labels or whole forms.
constexpr int16_t kFirstCustomField = 4560;
constexpr int16_t kLastCustomField = 4567;
constexpr int32_t kCalendarPictures = 1030;
constexpr int16_t kSheetPictureItem = 9;
constexpr UINT kRangeMessage = 126;
constexpr UINT kRangeTitle = 127;
// Buttons: those of a plain preferences dialog, and the print button that
// takes their place when a view is to print.
constexpr int16_t kButtonsOfPreferences[] = {1003, 1005, 1010};
constexpr int16_t kPrintButton = 1006;

// The buffer starts zeroed, so an id without a string gives an empty text; a longer string is cut
// to 511 characters.
std::string ProgramString(UINT id) {
    char text[512] = {};
    LoadStringA(QvProgramInstance(), id, text, sizeof text);
    return text;
}

}  // namespace

int PrintLayoutForm::InitialBaseField = 0;

// Each call returns the same object, which the local static owns: callers must not delete it.
CGlobalPrefs* PrintLayoutForm::LayoutPrefs() {
    static const std::unique_ptr<CGlobalPrefs> prefs = std::make_unique<CGlobalPrefs>();
    return prefs.get();
}

// A missing field counts as hidden, as does one inside a hidden group; ValidateDates relies on
// this to find the range in use.
bool PrintLayoutForm::Visible(int16_t id) const {
    CBox* box = GetBoxPtr(id);
    return box != nullptr && !box->MeOrAnyParentHidden();
}

void PrintLayoutForm::Initialize(CView* view, int calendarForm, uint32_t date) {
    fView = view ? view->GetHandle() : tViewHandle{};
    SetLabelTab(GetLong(kFieldLabelLayout));
    if (calendarForm != 0) {
        // A form that is none of the three gives kind 0, for which SetCalendarTab hides all three
        // date ranges.
        const int32_t kind = calendarForm == kMonthForm ? 3 : calendarForm == kWeekForm ? 2 : calendarForm == kDayForm ? 1 : 0;
        SetLong(kPrefCalendarKind, kind);
        SetCalendarTab(kind, date);
    } else {
        unsigned long now = 0;
        TQGetDateTime(&now);
        // Without a calendar form the stored kind stands, and the ranges start from the current
        // time if there is a view.
        SetCalendarTab(GetLong(kPrefCalendarKind), static_cast<uint32_t>(now));
    }
    SetEnvelopePicture();
    SetDocumentPicture();
    const int initial = InitialBaseField;
    InitialBaseField = 0;
    // A value beyond 5 in either direction leaves the tab as it is. For example, -3 selects tab 2
    // and disables tabs 0, 1, 3 and 4.
    if (initial != 0 && std::abs(initial) <= kTabCount) {
        const int tab = std::abs(initial) - 1;
        if (auto* tabs = dynamic_cast<CMainTabGroup*>(GetGroupPtr(kFieldPrintTabs))) tabs->SetSelectedTabNum(tab, 1);
        if (initial < 0)
            for (int other = 0; other < kTabCount; ++other)
                if (other != tab) DisableTabGroup(kFieldPrintTabs, other, 1);
    }
    if (fView != tViewHandle{}) {
        for (int16_t id : kButtonsOfPreferences) ShowHideField(id, 0);
        ShowHideField(kPrintButton, 1);
        if (CBox* print = GetBoxPtr(kPrintButton)) {
            print->SetAttrs(print->GetAttrs() | kBoxDefaultButton);
            print->Inval(kDrawAll);
        }
    } else {
        ShowHideField(kPrintButton, 0);
    }
}

void PrintLayoutForm::SetLabelTab(int32_t layout) {
    if (layout == fLabelTab) return;
    char picture[256];
    // Layout 3 takes its picture number from item 9 of list 1203; if the lookup fails, the
    // previous picture stays.
    if (TQGetIndString(picture, static_cast<int16_t>(kLabelSheetLists + layout), kSheetPictureItem)) {
        SetLong(kFieldLabelPicture, std::atoi(picture));
        if (CBox* box = GetBoxPtr(kFieldLabelPicture)) box->Inval(kDrawAll);
    }
    // The custom fields change only when the layout crosses 2. fLabelTab starts at -1, which
    // counts as below 2, so a first layout of 4 hides them while a first layout of 0 leaves them
    // as they were.
    if ((fLabelTab < 2) != (layout < 2))
        for (int16_t id = kFirstCustomField; id <= kLastCustomField; ++id) ShowHideField(id, layout < 2 ? 1 : 0);
    ShowHideField(kFieldCustomLabelNote, layout == 0 ? 1 : 0);
    fLabelTab = layout;
}

void PrintLayoutForm::SetCalendarTab(int32_t kind, uint32_t date) {
    SetLong(kFieldCalendarPicture, kCalendarPictures + kind);
    // Validate passes date 0 when the user changes the kind, so ranges already entered survive the
    // switch.
    if (fView != tViewHandle{} && date != 0) {
        TQDateTimeRec d;
        TQSecondsToDate(date, &d);
        for (int16_t id : {kPrefFirstDay, kPrefLastDay, kPrefFirstWeek, kPrefLastWeek})
            SetLong(id, static_cast<int32_t>(date));
        SetLong(kPrefFirstMonth, d.month);
        SetLong(kPrefLastMonth, d.month);
        SetLong(kPrefFirstYear, d.year);
        SetLong(kPrefLastYear, d.year);
    }
    ShowHideField(kGroupDayRange, kind == 1 ? 1 : 0);
    ShowHideField(kGroupWeekRange, kind == 2 ? 1 : 0);
    ShowHideField(kGroupMonthRange, kind == 3 ? 1 : 0);
}

void PrintLayoutForm::SetEnvelopePicture() {
    const int32_t kind = GetLong(kFieldEnvelopeKind);
    SetLong(kFieldEnvelopePicture, kind == 1 ? 1010 : kNoPicture);
    // The return field takes precedence over the kind: when it is nonzero the second picture is
    // 1034, even for kind 1.
    SetLong(kFieldEnvelopePicture2,
            GetLong(kFieldEnvelopeReturn) != 0 ? 1034 : kind == 1 ? 1036 : kNoPicture);
}

void PrintLayoutForm::SetDocumentPicture() {
    const int32_t kind = GetLong(kFieldDocumentKind);
    SetLong(kFieldDocumentPicture, kind == 1 ? 1010 : kNoPicture);
    SetLong(kFieldDocumentPicture2,
            GetLong(kFieldDocumentHeader) != 0 ? 1037 : kind == 1 ? 1036 : kNoPicture);
}

bool PrintLayoutForm::ValidateDates() {
    // Dates are unsigned seconds kept in signed fields; without the casts, a value above
    // 0x7FFFFFFF would turn negative and compare as earlier.
    if (Visible(kPrefFirstDay))
        return static_cast<uint32_t>(GetLong(kPrefLastDay)) >= static_cast<uint32_t>(GetLong(kPrefFirstDay));
    if (Visible(kPrefFirstWeek))
        return static_cast<uint32_t>(GetLong(kPrefLastWeek)) >= static_cast<uint32_t>(GetLong(kPrefFirstWeek));
    if (Visible(kPrefFirstMonth)) {
        const int32_t firstYear = GetLong(kPrefFirstYear), lastYear = GetLong(kPrefLastYear);
        // Months count only within one year: month 12 of 2023 to month 1 of 2024 passes, though 1
        // is less than 12.
        if (lastYear < firstYear) return false;
        if (lastYear != firstYear) return true;
        return GetLong(kPrefLastMonth) >= GetLong(kPrefFirstMonth);
    }
    // With no range showing there is nothing to check, so printing may go ahead.
    return true;
}

int PrintLayoutForm::Validate(CBox* box) {
    switch (box != nullptr ? box->GetID() : 0) {
        case kFieldEnvelopeReturn:
        case kFieldEnvelopeKind:
            SetEnvelopePicture();
            return 1;
        case kFieldDocumentHeader:
        case kFieldDocumentKind:
            SetDocumentPicture();
            return 1;
        case kPrefCalendarKind:
            SetCalendarTab(GetLong(kPrefCalendarKind), 0);
            return 1;
        case kFieldLabelLayout:
            SetLabelTab(GetLong(kFieldLabelLayout));
            return 1;
        default:
            return CForm::Validate(box);
    }
}

// A refused range returns before anything is applied or posted, so the dialog stays open for
// correction. Without a live view, the command still applies the edits and closes the dialog.
long PrintLayoutForm::DoCommand(long command) {
    if (command != kCmdPrint) return CForm::DoCommand(command);
    if (!ValidateDates()) {
        const std::string text = ProgramString(kRangeMessage), title = ProgramString(kRangeTitle);
        MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    // The edits are applied first, so that the preferences are up to date before they are handed
    // to the view.
    CForm::DoCommand(kCmdDialogApply);
    CView* view = ViewToPrint();
    if (view != nullptr) view->SetPrintingPrefs(LayoutPrefs());
    if (gApp != nullptr) {
        // Both commands are posted, not run here, with the close ahead of the print.
        gApp->PostCommandToView(this, kCmdClose, 0);
        if (view != nullptr) gApp->PostCommandToView(view, kCmdPrint, 0);
    }
    return 1;
}

void PrintLayoutForm::UpdateMenus() {
    if (gMenuBar != nullptr) {
        gMenuBar->EnableCmd(kCmdPrint);
        gMenuBar->EnableCmd(kCmdClose);
    }
    CForm::UpdateMenus();
}

CPropEditDlg* OpenPrintLayoutDialog(CGlobalPrefs* prefs, CView* view, int calendarForm, uint32_t date,
                                    int initialTab) {
    if (prefs == nullptr) return nullptr;
    auto* form = new PrintLayoutForm;
    CPropEditDlg* dialog = TQUserEditThesePrefs(prefs, kPrintLayoutFormID, form);
    if (dialog == nullptr) return nullptr;
    // Set only once the dialog exists, so a failed opening leaves no tab behind for the next one;
    // Initialize then consumes it.
    PrintLayoutForm::InitialBaseField = initialTab;
    form->Initialize(view, calendarForm, date);
    return dialog;
}

}  // namespace folders
