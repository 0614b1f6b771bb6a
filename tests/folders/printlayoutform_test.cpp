// The print layout dialog over the program's own form 180: the pictures and
// fields each layout shows, the calendar tab opened alone for a calendar, the
// date ranges it accepts and refuses, and what its print button hands the
// view that is to print.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "folders/calendarlayout.h"
#include "folders/calendarprint.h"
#include "folders/printlayoutform.h"
#include "framework/forms/box.h"
#include "framework/forms/calendar.h"
#include "framework/forms/choice.h"
#include "framework/forms/popup.h"
#include "framework/forms/propeditor.h"
#include "framework/forms/tabgroup.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/pictimage.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "client/enclosingwind.h"
#include "folders/messagelist.h"
#include "framework/windows/prefs.h"
#include "tests/folders/calendar_times.h"
#include "tests/folders/folder_window_fixture.h"
#include "tests/harness/choice_harness.h"
#include "tests/harness/recording_app.h"
#include "platform/input.h"
#include "tests/scripting/scripted_input.h"
#include "tests/support/scripted_display.h"

using namespace folders;
using calendartest::At;

namespace {

class PrintLayout : public windowtest::FolderWindowTest {
protected:
    void TearDown() override {
        QvInputScriptEnd();
        QvResetInput();
        if (dialog) dialog->Dispose();
        qvharness::DrainMessages();
        FolderWindowTest::TearDown();
    }
    PrintLayoutForm* OpenOn(CView* view, int calendarForm, uint32_t date, int tab) {
        dialog = OpenPrintLayoutDialog(&prefs, view, calendarForm, date, tab);
        EXPECT_NE(dialog, nullptr);
        return dialog ? dynamic_cast<PrintLayoutForm*>(dialog->GetForm()) : nullptr;
    }
    // The window of a calendar folder, the view a print goes to.
    CView* CalendarWindow() {
        Open(2, 21, 0, 0, 0, 0x68);
        End();
        return windowtest::gMade ? windowtest::gMade->GetDirectedWind() : nullptr;
    }
    static bool Shown(PrintLayoutForm* form, int16_t id) {
        CBox* box = form->GetBoxPtr(id);
        return box != nullptr && !box->MeOrAnyParentHidden();
    }
    // Sets a field as the user does: the value, then the form's check of it.
    static void Choose(PrintLayoutForm* form, int16_t id, int32_t value) {
        form->SetLong(id, value);
        form->Validate(form->GetBoxPtr(id));
    }

    CGlobalPrefs prefs;
    CPropEditDlg* dialog = nullptr;
};

TEST_F(PrintLayout, ACalendarOpensTheCalendarTabAloneWithItsKindDateAndPrintButton) {
    CView* view = CalendarWindow();
    PrintLayoutForm* form = OpenOn(view, kDayForm, At(2027, 3, 9, 15), -3);
    ASSERT_NE(form, nullptr);
    auto* tabs = dynamic_cast<CMainTabGroup*>(form->GetGroupPtr(kFieldPrintTabs));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetSelectedTabNum(), 2);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ((tabs->GetTab(t)->GetAttrs() & kBoxProtected) != 0, t != 2) << "tab " << t;
    EXPECT_EQ(PrintLayoutForm::InitialBaseField, 0);
    EXPECT_EQ(form->GetLong(kPrefCalendarKind), 1);
    EXPECT_EQ(form->GetLong(kFieldCalendarPicture), 1031);
    EXPECT_EQ(static_cast<uint32_t>(form->GetLong(kPrefFirstDay)), At(2027, 3, 9, 15));
    EXPECT_EQ(static_cast<uint32_t>(form->GetLong(kPrefLastWeek)), At(2027, 3, 9, 15));
    EXPECT_EQ(form->GetLong(kPrefFirstMonth), 3);
    EXPECT_EQ(form->GetLong(kPrefLastYear), 2027);
    EXPECT_TRUE(Shown(form, kGroupDayRange));
    EXPECT_FALSE(Shown(form, kGroupWeekRange));
    EXPECT_FALSE(Shown(form, kGroupMonthRange));
    for (int16_t id : {1003, 1005, 1010}) EXPECT_FALSE(Shown(form, id)) << id;
    EXPECT_TRUE(Shown(form, 1006));
    EXPECT_NE(form->GetBoxPtr(1006)->GetAttrs() & kBoxDefaultButton, 0u);

    // Another kind shows its own range and picture.
    Choose(form, kPrefCalendarKind, 3);
    EXPECT_EQ(form->GetLong(kFieldCalendarPicture), 1033);
    EXPECT_FALSE(Shown(form, kGroupDayRange));
    EXPECT_TRUE(Shown(form, kGroupMonthRange));
}

TEST_F(PrintLayout, OnlyARangeThatEndsOnOrAfterItsStartIsValid) {
    PrintLayoutForm* form = OpenOn(CalendarWindow(), kWeekForm, At(2027, 3, 9), -3);
    ASSERT_NE(form, nullptr);
    struct Case {
        const char* what;
        int kind;
        std::vector<std::pair<int16_t, int32_t>> fields;
        bool valid;
    } cases[] = {
        {"days 5 to 3", 1, {{kPrefFirstDay, int32_t(At(2027, 3, 5))}, {kPrefLastDay, int32_t(At(2027, 3, 3))}}, false},
        {"one day", 1, {{kPrefFirstDay, int32_t(At(2027, 3, 5))}, {kPrefLastDay, int32_t(At(2027, 3, 5))}}, true},
        {"weeks back", 2, {{kPrefFirstWeek, int32_t(At(2027, 3, 9))}, {kPrefLastWeek, int32_t(At(2027, 3, 8))}}, false},
        {"weeks on", 2, {{kPrefFirstWeek, int32_t(At(2027, 3, 9))}, {kPrefLastWeek, int32_t(At(2027, 4, 8))}}, true},
        {"December to January", 3, {{kPrefFirstMonth, 12}, {kPrefFirstYear, 2026}, {kPrefLastMonth, 1}, {kPrefLastYear, 2027}}, true},
        {"March back to February", 3, {{kPrefFirstMonth, 3}, {kPrefFirstYear, 2027}, {kPrefLastMonth, 2}, {kPrefLastYear, 2027}}, false},
        {"a year back", 3, {{kPrefFirstMonth, 1}, {kPrefFirstYear, 2027}, {kPrefLastMonth, 12}, {kPrefLastYear, 2026}}, false},
        {"the same month", 3, {{kPrefFirstMonth, 5}, {kPrefFirstYear, 2027}, {kPrefLastMonth, 5}, {kPrefLastYear, 2027}}, true},
        // Today's list has no range to check.
        {"today list", 0, {{kPrefFirstDay, int32_t(At(2027, 3, 5))}, {kPrefLastDay, int32_t(At(2027, 3, 3))}}, true},
    };
    for (const Case& c : cases) {
        Choose(form, kPrefCalendarKind, c.kind);
        for (const auto& [id, value] : c.fields) form->SetLong(id, value);
        EXPECT_EQ(form->ValidateDates(), c.valid) << c.what;
    }
}

TEST_F(PrintLayout, PrintRefusesABackwardRangeWithTheMessageAndHandsAGoodOneToTheView) {
    CView* view = CalendarWindow();
    PrintLayoutForm* form = OpenOn(view, kDayForm, At(2027, 3, 9), -3);
    ASSERT_NE(form, nullptr);
    form->SetLong(kPrefFirstDay, static_cast<int32_t>(At(2027, 3, 5)));
    form->SetLong(kPrefLastDay, static_cast<int32_t>(At(2027, 3, 3)));
    QvClearRecordedMessageBoxes();
    form->DoCommand(folders::kCmdPrint);
    const std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Printing Calendar");
    EXPECT_EQ(boxes[0].text,
              "The selected range of dates is not valid. Please ensure that the start date occurs on or before the "
              "end date.");
    EXPECT_EQ(view->GetPrintingPrefs(), nullptr);
    int32_t stored = 0;
    EXPECT_FALSE(prefs.GetLong(kPrefFirstDay, 0, &stored)) << "nothing saved";

    form->SetLong(kPrefLastDay, static_cast<int32_t>(At(2027, 3, 7)));
    form->DoCommand(folders::kCmdPrint);
    EXPECT_EQ(QvRecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(view->GetPrintingPrefs(), PrintLayoutForm::LayoutPrefs());
    ASSERT_TRUE(prefs.GetLong(kPrefLastDay, 0, &stored));
    EXPECT_EQ(static_cast<uint32_t>(stored), At(2027, 3, 7));
    ASSERT_TRUE(prefs.GetLong(kPrefCalendarKind, 0, &stored));
    EXPECT_EQ(stored, 1);
    view->SetPrintingPrefs(nullptr);
}

TEST_F(PrintLayout, AWindowClosedWhileTheDialogIsOpenIsNotPrintedNorTouched) {
    PrintLayoutForm* form = OpenOn(CalendarWindow(), kDayForm, At(2027, 3, 9), -3);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->ViewToPrint(), nullptr);
    delete object;  // its close takes the window with it
    object = nullptr;
    windowtest::gMade = nullptr;
    qvharness::DrainMessages();
    EXPECT_EQ(form->ViewToPrint(), nullptr);
    form->DoCommand(folders::kCmdPrint);
    RunPostedCommands();
    qvharness::DrainMessages();
    dialog = nullptr;  // the print button closed it
    EXPECT_EQ(gpPrefDlg, nullptr);
}

TEST_F(PrintLayout, TheLabelLayoutShowsItsSheetAndTheCustomFieldsOnlyForCustomLabelsAndWholeForms) {
    PrintLayoutForm* form = OpenOn(nullptr, 0, 0, 4);
    ASSERT_NE(form, nullptr);
    // Without a view the plain buttons stay and the print button is hidden.
    EXPECT_TRUE(Shown(form, 1003));
    EXPECT_FALSE(Shown(form, 1006));
    struct Step {
        int layout;
        int32_t picture;
        bool custom, note;
    } steps[] = {
        {3, 1014, false, false}, {4, 1015, false, false}, {1, 1012, true, false},
        {2, 1013, false, false}, {0, 1011, true, true},   {7, 1018, false, false},
    };
    for (const Step& s : steps) {
        Choose(form, kFieldLabelLayout, s.layout);
        EXPECT_EQ(form->LabelTab(), s.layout);
        EXPECT_EQ(form->GetLong(kFieldLabelPicture), s.picture) << s.layout;
        EXPECT_EQ(Shown(form, 4561), s.custom) << s.layout;
        EXPECT_EQ(Shown(form, kFieldCustomLabelNote), s.note) << s.layout;
    }
}

// A group's boxes stand in the group's own coordinates: the date ranges and
// the custom label measures lie inside their groups, where the mouse finds
// them (a box outside its group is drawn below it and never hit), and they
// can be edited (a field is editable only inside editable groups).
TEST_F(PrintLayout, TheRangeAndCustomLabelFieldsLieInsideTheirGroupsAndCanBeEdited) {
    for (int tab : {-3, 4}) {
        PrintLayoutForm* form = OpenOn(tab < 0 ? CalendarWindow() : nullptr, tab < 0 ? kWeekForm : 0, At(2027, 3, 9), tab);
        ASSERT_NE(form, nullptr);
        const std::vector<int16_t> ids = tab < 0 ? std::vector<int16_t>{4549, 4550, 4551, 4552, 4553, 4554, 4555, 4556}
                                                 : std::vector<int16_t>{4569, 4570, 4571, 4572, 4573, 4574, 4575, 4576};
        for (int16_t id : ids) {
            CBox* box = form->GetBoxPtr(id);
            ASSERT_NE(box, nullptr) << id;
            CGroup* group = box->GetOwner();
            ASSERT_NE(group, nullptr) << id;
            const RECT& b = box->GetBounds();
            const RECT& g = group->GetBounds();
            EXPECT_GE(b.top, 0) << id;
            EXPECT_GE(b.left, 0) << id;
            EXPECT_LE(b.bottom, g.bottom - g.top) << id;
            EXPECT_LE(b.right, g.right - g.left) << id;
            // The group hands a point in the middle of the box to the box.
            const TQPoint middle{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
            EXPECT_EQ(group->HitChild(middle, nullptr, nullptr), box) << id;
            EXPECT_TRUE(box->IsEditable()) << id;
        }
        dialog->Dispose();
        dialog = nullptr;
        qvharness::DrainMessages();
    }
}

TEST_F(PrintLayout, EnvelopeAndDocumentChoicesPickTheirPictures) {
    PrintLayoutForm* form = OpenOn(nullptr, 0, 0, 1);
    ASSERT_NE(form, nullptr);
    struct Case {
        int32_t first, kind;
        int32_t picture, envelope2, document2;
    } cases[] = {
        {0, 0, kNoPicture, kNoPicture, kNoPicture},
        {0, 1, 1010, 1036, 1036},
        {1, 0, kNoPicture, 1034, 1037},
        {1, 1, 1010, 1034, 1037},
    };
    for (const Case& c : cases) {
        Choose(form, kFieldEnvelopeReturn, c.first);
        Choose(form, kFieldEnvelopeKind, c.kind);
        EXPECT_EQ(form->GetLong(kFieldEnvelopePicture), c.picture) << c.first << c.kind;
        EXPECT_EQ(form->GetLong(kFieldEnvelopePicture2), c.envelope2) << c.first << c.kind;
        Choose(form, kFieldDocumentHeader, c.first);
        Choose(form, kFieldDocumentKind, c.kind);
        EXPECT_EQ(form->GetLong(kFieldDocumentPicture), c.picture) << c.first << c.kind;
        EXPECT_EQ(form->GetLong(kFieldDocumentPicture2), c.document2) << c.first << c.kind;
    }
}

// The application's own command edits the local print preferences in the
// form as a plain preferences form: no print button, and the ranges do not
// lie over one another.
TEST_F(PrintLayout, AsAPlainPreferencesFormItShowsNoPrintButtonAndOneRange) {
    dialog = TQUserEditThesePrefs(&prefs, kPrintLayoutFormID, nullptr);
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    ASSERT_NE(form, nullptr);
    auto shown = [&](int16_t id) {
        CBox* box = form->GetBoxPtr(id);
        return box != nullptr && !box->MeOrAnyParentHidden();
    };
    EXPECT_FALSE(shown(1006));
    for (int16_t id : {1003, 1004, 1005, 1010}) EXPECT_TRUE(shown(id)) << id;
    auto* tabs = dynamic_cast<CMainTabGroup*>(form->GetGroupPtr(kFieldPrintTabs));
    ASSERT_NE(tabs, nullptr);
    tabs->SetSelectedTabNum(2, 0);
    EXPECT_EQ(form->GetLong(kPrefCalendarKind), 2);
    EXPECT_FALSE(shown(kGroupDayRange));
    EXPECT_TRUE(shown(kGroupWeekRange));
    EXPECT_FALSE(shown(kGroupMonthRange));
}

}  // namespace

namespace {

// A click of the left button at a point of the screen, played as the user's.
void ClickOnScreen(POINT p) {
    QvInjectMouse(p.x, p.y, 0);
    qvharness::PlayMouseSteps({{1, p, QV_MOUSE_LEFT}, {2, p, 0}});
}

}  // namespace

// Printing from the month view opens the dialog with its month range shown;
// a click on a month field drops the twelve months under it, with the field's
// month selected, and a click on one of them makes it the field's month. The
// months chosen so (November to February) are what the print job reads: four
// month pages.
TEST_F(PrintLayout, AClickOnAMonthFieldDropsTheTwelveMonthsAndTheOneChosenIsPrinted) {
    CView* view = CalendarWindow();
    PrintLayoutForm* form = OpenOn(view, kMonthForm, At(2026, 12, 16), -3);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Shown(form, kGroupMonthRange));
    form->SetLong(kPrefFirstYear, 2026);
    form->SetLong(kPrefLastYear, 2027);
    struct Pick {
        int16_t field;
        int month;
    } picks[] = {{kPrefFirstMonth, 11}, {kPrefLastMonth, 2}};
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.field);
        auto* field = dynamic_cast<CFieldWithChoices*>(form->GetBoxPtr(pick.field));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(form->GetLong(pick.field), 12);
        const RECT& c = field->GetContentsRect();
        ClickOnScreen(qvharness::FormToScreen(form, (c.left + c.right) / 2, (c.top + c.bottom) / 2));
        auto* list = dynamic_cast<CListEditor*>(form->GetEditor());
        ASSERT_NE(list, nullptr) << "the click opened nothing";
        EXPECT_EQ(list->GetCount(), 12);
        int32_t selected = -1;
        EXPECT_EQ(list->GetData(reinterpret_cast<unsigned char*>(&selected), 4), 4);
        EXPECT_EQ(selected, 11) << "December, the field's month";
        const int h = list->GetCellHeight();
        POINT row{10, (pick.month - 1) * h + h / 2};
        ClientToScreen(list->GetWindHnd(), &row);
        ClickOnScreen(row);
        EXPECT_EQ(form->GetEditor(), nullptr);
        EXPECT_EQ(form->GetLong(pick.field), pick.month);
    }
    form->DoCommand(folders::kCmdPrint);
    const tCalendarPrintRange range = ReadCalendarPrintRange(&prefs);
    EXPECT_EQ(range.firstMonth, 11);
    EXPECT_EQ(range.lastMonth, 2);
    EXPECT_EQ(PlanCalendarPrint(kPrintLayoutRange, range, kMonthForm, 0, 0, 1).pages, 4);
    view->SetPrintingPrefs(nullptr);
}

namespace {

void PressKey(int vk, char ch) {
    QvInjectKey(vk, true, ch);
    qvharness::DrainMessages();
    QvInjectKey(vk, false, ch);
    qvharness::DrainMessages();
    RunPostedCommands();
    qvharness::DrainMessages();
}

}  // namespace

// From the keyboard: Tab goes from the kind straight to the range's first
// field (the captions and the layout's picture are no stops), and Space opens
// it: the twelve months of a month field, the calendar of a date field.
TEST_F(PrintLayout, TabFromTheKindReachesTheRangeAndSpaceOpensItsField) {
    struct Case {
        int viewForm;
        int16_t first;
        bool months;  // else dates
    } cases[] = {{kMonthForm, kPrefFirstMonth, true}, {kWeekForm, kPrefFirstWeek, false}, {kDayForm, kPrefFirstDay, false}};
    CView* view = CalendarWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewForm);
        PrintLayoutForm* form = OpenOn(view, c.viewForm, At(2026, 12, 16), -3);
        ASSERT_NE(form, nullptr);
        form->BecomeFocus();
        form->SelectField(form->GetBoxPtr(kPrefCalendarKind));
        qvharness::DrainMessages();
        PressKey(VK_TAB, '\t');
        ASSERT_NE(form->GetFocus(), nullptr);
        EXPECT_EQ(form->GetFocus()->GetID(), c.first);
        PressKey(VK_SPACE, ' ');
        if (c.months) {
            auto* list = dynamic_cast<CListEditor*>(form->GetEditor());
            ASSERT_NE(list, nullptr) << "Space opened nothing";
            EXPECT_EQ(list->GetCount(), 12);
        } else {
            EXPECT_NE(dynamic_cast<CCalendarForm*>(form->GetEditor()), nullptr) << "Space opened no calendar";
        }
        form->ChuckEdit();
        dialog->Dispose();
        dialog = nullptr;
        qvharness::DrainMessages();
    }
}

// Every picture a choice of the dialog names is one of the program's own: the
// envelope's and document's layouts, each label sheet and each calendar kind
// show a 64 x 64 picture that loads and is not blank.
TEST_F(PrintLayout, EveryPictureAChoiceNamesLoads) {
    PrintLayoutForm* form = OpenOn(nullptr, 0, 0, 1);
    ASSERT_NE(form, nullptr);
    std::set<int32_t> named;
    for (int first : {0, 1})
        for (int kind : {0, 1}) {
            Choose(form, kFieldEnvelopeReturn, first);
            Choose(form, kFieldEnvelopeKind, kind);
            Choose(form, kFieldDocumentHeader, first);
            Choose(form, kFieldDocumentKind, kind);
            for (int16_t box : {kFieldEnvelopePicture, kFieldEnvelopePicture2, kFieldDocumentPicture, kFieldDocumentPicture2})
                named.insert(form->GetLong(box));
        }
    for (int layout = 0; layout < 8; ++layout) {
        Choose(form, kFieldLabelLayout, layout);
        named.insert(form->GetLong(kFieldLabelPicture));
    }
    for (int kind = 0; kind < 4; ++kind) {
        Choose(form, kPrefCalendarKind, kind);
        named.insert(form->GetLong(kFieldCalendarPicture));
    }
    named.erase(kNoPicture);
    // 1010 and 1034-1037 for envelopes and documents, 1011-1018 for the label
    // sheets, 1030-1033 for the calendar's kinds.
    EXPECT_EQ(named.size(), 16u);
    for (int32_t id : named) {
        CPictImage image;
        ASSERT_EQ(image.IImageByResID(static_cast<int16_t>(id)), 0) << id;
        RECT bounds;
        image.GetBounds(&bounds);
        EXPECT_EQ(bounds.right - bounds.left, 64) << id;
        EXPECT_EQ(bounds.bottom - bounds.top, 64) << id;
        std::unique_ptr<CDIBitmap> bitmap(image.RenderToTQDIBitmap());
        ASSERT_NE(bitmap, nullptr) << id;
        std::set<uint32_t> colours;
        for (int y = 0; y < bitmap->GetHeight(); ++y)
            for (int x = 0; x < bitmap->GetWidth(); ++x) {
                uint8_t r = 0, g = 0, b = 0, a = 0, index = 0;
                if (bitmap->GetPixel(x, y, index)) {
                    const _RGBColorTable& c = bitmap->GetColourTable()[index];
                    r = c.red, g = c.green, b = c.blue;
                } else {
                    bitmap->GetPixel(x, y, r, g, b, a);
                }
                colours.insert(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
            }
        // White paper with black and coloured lines on it.
        EXPECT_GE(colours.size(), 3u) << id;
        EXPECT_EQ(colours.count(0xFFFFFF), 1u) << id;
    }
}

// No other box of a page lies over a picture (a box drawn after it would hide
// it): for every label layout and calendar kind, each picture is clear of the
// page's other shown boxes.
TEST_F(PrintLayout, NoShownBoxCoversAPicture) {
    PrintLayoutForm* form = OpenOn(nullptr, 0, 0, 1);
    ASSERT_NE(form, nullptr);
    auto clear = [&](int16_t id, const std::string& state) {
        CBox* picture = form->GetBoxPtr(id);
        ASSERT_NE(picture, nullptr) << id;
        CGroup* page = picture->GetOwner();
        ASSERT_NE(page, nullptr) << id;
        const RECT& p = picture->GetBounds();
        for (int i = 0; i < page->GetNumChildren(); ++i) {
            CBox* other = page->GetNthChild(i);
            // Shown on its page, whichever page is in front.
            if (other == picture || (other->GetAttrs() & kBoxHidden)) continue;
            const RECT& o = other->GetBounds();
            const bool overlap = o.left < p.right && p.left < o.right && o.top < p.bottom && p.top < o.bottom;
            EXPECT_FALSE(overlap) << "box " << other->GetID() << " over picture " << id << " (" << state << ")";
        }
    };
    for (int16_t id : {kFieldEnvelopePicture, kFieldEnvelopePicture2, kFieldDocumentPicture, kFieldDocumentPicture2})
        clear(id, "");
    for (int layout = 0; layout < 8; ++layout) {
        Choose(form, kFieldLabelLayout, layout);
        clear(kFieldLabelPicture, "layout " + std::to_string(layout));
    }
    for (int kind = 0; kind < 4; ++kind) {
        Choose(form, kPrefCalendarKind, kind);
        clear(kFieldCalendarPicture, "kind " + std::to_string(kind));
    }
}
