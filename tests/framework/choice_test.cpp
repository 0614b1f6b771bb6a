// Fields with choices, their pop-down list and the combo box fields in a form:
// values and texts through the list of choices, number formats, the drop-down
// opened with a held button and dragged into (275 ms), cancel and re-click,
// list-only enums, the always-open combo list and the size selector.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/forms/choice.h"
#include "framework/forms/combo.h"
#include "framework/forms/form.h"
#include "framework/forms/popup.h"
#include "framework/windows/app.h"
#include "framework/windows/listpane.h"
#include "framework/windows/textedit.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/choice_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/harness/choice_harness.h"
#include "tests/harness/form_harness.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"
#include "platform/locations.h"

using namespace choicefixtures;

namespace {

// A form that records the commands it is given.
class CCommandForm : public qvharness::CHarnessForm {
public:
    // The command is recorded without its flag bits and then passed on unchanged, so the form
    // still behaves as a plain harness form.
    long DoCommand(long cmd) override {
        commands.push_back(cmd & kCmdMask);
        return CHarnessForm::DoCommand(cmd);
    }
    // True when the command came at least once since the list was last cleared; order and repeats
    // are not looked at.
    bool Got(long cmd) const { return std::find(commands.begin(), commands.end(), cmd) != commands.end(); }
    std::vector<long> commands;
};

// Opens the choice template in a child form of a real window and drives it with injected mouse and
// key input. Each test gets a fresh form, and the helpers turn form coordinates into the screen
// points that the input calls take.
class ChoiceFormTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Buttons or keys left down by an earlier test would otherwise leak into this one.
        QvResetInput();
        win = Window("Choices", RECT{50, 50, 500, 450});
        form = new CCommandForm;
        RECT r{0, 0, 420, 340};
        TQHandle h = formfixtures::ToHandle(ChoiceFieldsTemplate());
        // The handle remains the test's own: it is disposed right after the form has been built
        // from it.
        ASSERT_EQ(form->IByHandle(1001, kWFChildPane, &r, win, win, h, 400), 0);
        TQDispose(&h);
        win->Show();
        form->BecomeFocus();
        Drain();
        // Opening and focusing the form may issue commands of their own; dropping them leaves just
        // what the test causes.
        form->commands.clear();
    }
    void TearDown() override {
        // The script is ended and the input reset while the windows still exist, before the base
        // class tears them down.
        QvInputScriptEnd();
        QvResetInput();
        FrameworkTest::TearDown();
    }

    // The cast is unchecked: the id must belong to a field with choices. An unknown id for which
    // GetBoxPtr returns null stays null, which the tests assert on.
    CFieldWithChoices* Field(int id) { return static_cast<CFieldWithChoices*>(form->GetBoxPtr(static_cast<int16_t>(id), 0)); }
    // The buffer is one byte larger than the room offered, and the text is taken by the returned
    // count, not by a terminator. A negative count, an error, reads as an empty string. The box
    // must exist.
    std::string TextOf(int id) {
        char text[256];
        const int32_t n = form->GetBoxPtr(static_cast<int16_t>(id), 0)->GetText(text, 255);
        return std::string(text, static_cast<size_t>(std::max(n, 0)));
    }
    // The result code is ignored, so a GetLong that fails without writing reads as 0.
    int32_t LongOf(int id) {
        int32_t v = 0;
        form->GetBoxPtr(static_cast<int16_t>(id), 0)->GetLong(&v);
        return v;
    }
    POINT Screen(int x, int y) { return qvharness::FormToScreen(form, x, y); }
    static POINT CentreOf(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }
    static TQPoint Middle(const RECT& r) { return TQPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // Plays scripted mouse states (ms after now, point, buttons) to their end.
    static void Play(const std::vector<qvharness::tMouseStep>& steps) { qvharness::PlayMouseSteps(steps); }
    // The first drain handles waiting input, which may post commands; those are then run, and the
    // last drain handles the messages they caused in turn.
    static void Settle() {
        Drain();
        RunPostedCommands();
        Drain();
    }
    // The pointer is first moved to the point with no button down, so the press at 1 ms and the
    // release at 2 ms happen in one place and are no drag.
    static void ClickAt(POINT p) {
        QvInjectMouse(p.x, p.y, 0);
        Play({{1, p, QV_MOUSE_LEFT}, {2, p, 0}});
    }
    // The press is drained before the release is injected, but posted commands run only after
    // both. An action a key merely posts has therefore taken effect when this returns.
    static void Key(int vk, char ch = 0) {
        QvInjectKey(vk, true, ch);
        Drain();
        QvInjectKey(vk, false, ch);
        Settle();
    }
    // The mouse rests, no button down, on the field's drop-down button: its screen point.
    POINT RestOnButton(CFieldWithChoices* field) {
        // GetDropDownRect answers in form coordinates, so its middle must go through Screen before
        // it can be injected.
        const TQPoint b = Middle(field->GetDropDownRect());
        const POINT p = Screen(b.x, b.y);
        QvInjectMouse(p.x, p.y, 0);
        return p;
    }
    // The screen centres of the rows of the field's pop-down.
    std::vector<POINT> PopDownRows(CFieldWithChoices* field, int rows) {
        // The rows are wanted before the real press, because a script lays out all its points in
        // advance. Commands recorded while they are being found are dropped, so a test sees those
        // of its own drag alone.
        std::vector<POINT> out = qvharness::PopDownRowCentres(form, field, rows);
        form->commands.clear();
        return out;
    }

    CWin* win = nullptr;
    CCommandForm* form = nullptr;
};

TEST_F(ChoiceFormTest, ValuesAndTextsFollowTheListOfChoices) {
    CFieldWithChoices* f = Field(kChoiceField);
    ASSERT_NE(f, nullptr);
    struct Case {
        int32_t value;
        const char* text;
    };
    // Numbering starts at 0 and "Medium=5" restarts it, so "High" gets 6. No choice has the value
    // 7, and an editable field then shows the number itself.
    for (const Case& c : {Case{6, "High"}, Case{5, "Medium"}, Case{0, "Low"}, Case{7, "7"}}) {
        f->SetLong(c.value);
        EXPECT_EQ(TextOf(kChoiceField), c.text) << c.value;
    }
    // The match ignores case, so "medium" finds the value 5, yet the text keeps the spelling it
    // was given.
    f->SetText("medium", 6);
    EXPECT_EQ(LongOf(kChoiceField), 5);
    EXPECT_EQ(TextOf(kChoiceField), "medium");
    f->SetText("Very high", 9);
    EXPECT_EQ(LongOf(kChoiceField), kNoChoiceValue);
    // The drop-down button is the last 13 pixels of the content.
    const RECT button = f->GetDropDownRect();
    EXPECT_EQ(button.right - button.left, kDropDownWidth);
    EXPECT_EQ(button.left, f->GetContentsRect().right);
    // A list-only field keeps its text when its value is no choice.
    CFieldWithChoices* e = Field(kEnumField);
    // The separator uses up a number: in "A;-;B" A is 0, the dash 1 and B 2.
    e->SetLong(2);
    EXPECT_EQ(TextOf(kEnumField), "B");
    EXPECT_EQ(e->SetLong(9), 0);
    EXPECT_EQ(LongOf(kEnumField), 9);
    EXPECT_EQ(TextOf(kEnumField), "B");
    int32_t id = 0, kind = 0;
    // An editable field is represented by its text, since that may be no choice at all; a
    // list-only field by its value.
    f->GetPrimaryProperty(&id, &kind);
    EXPECT_EQ(id, kChoicePropText);
    e->GetPrimaryProperty(&id, &kind);
    EXPECT_EQ(id, kChoicePropValue);
}

TEST_F(ChoiceFormTest, NumbersAreShownThroughTheMultiplierAndASafelyParsedFormat) {
    // The value is divided by the multiplier with truncation towards zero, so -250 by 100 shows as
    // -2 and not -3.
    struct Shown {
        int id;
        int32_t value;
        const char* text;
    };
    // "%s%n" is no integer format: the value shows in plain decimal.
    for (const Shown& c : {Shown{kScaledField, 1500, "15"}, Shown{kPercentField, 1500, "15%"},
                           Shown{kScaledField, -250, "-2"}, Shown{kUnsafeFormat, 42, "42"}}) {
        Field(c.id)->SetLong(c.value + 1);  // a value equal to the current one changes nothing
        Field(c.id)->SetLong(c.value);
        EXPECT_EQ(TextOf(c.id), c.text) << c.id;
    }
    struct Case {
        const char* format;
        int32_t value;
        std::string text;
    };
    // A format is used only when it holds exactly one conversion that fits a 32-bit integer, with
    // "%%" allowed beside it. Two conversions, a "*" that needs a further argument, "%lld" with
    // its wider type, a width of 999 and a format without a conversion all fall back to plain
    // decimal. "%u" takes -1 as its 32 unsigned bits, 4294967295.
    const Case cases[] = {
        {"%5d", 42, "   42"},        {"%-4d|", 7, "7   |"},          {"Total: %ld items", 3, "Total: 3 items"},
        {"%x", 255, "ff"},           {"%X", 255, "FF"},             {"%o", 8, "10"},
        {"%u", -1, "4294967295"},    {"%.3d", 5, "005"},            {"%+d", 5, "+5"},
        {"%d%%", 50, "50%"},         {"%s", 42, "42"},              {"%n", 42, "42"},
        {"%d %d", 42, "42"},         {"%*d", 42, "42"},             {"%999d", 42, "42"},
        {"100%%", 42, "42"},         {"%", 42, "42"},               {"%lld", 42, "42"},
        {"", -12, "-12"},            {"%f", 1, "1"},
    };
    for (const Case& c : cases) {
        char out[256];
        // The format is passed with its length and the text is read back by the returned count, so
        // neither side relies on a terminator.
        const int32_t n = FormatLongValue(c.format, static_cast<int32_t>(std::strlen(c.format)), c.value, out, 255);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.text) << c.format;
    }
    // The text never grows past 255 bytes.
    char out[256];
    // Eight letters and a field 255 wide would make 263 bytes; the result is cut to the 255
    // offered.
    const std::string wide = "abcdefgh%255d";
    EXPECT_EQ(FormatLongValue(wide.c_str(), static_cast<int32_t>(wide.size()), 1, out, 255), 255);
}

TEST_F(ChoiceFormTest, ADragIntoTheDropDownAfter275MsChoosesTheRowReleasedOn) {
    CFieldWithChoices* f = Field(kChoiceField);
    // Fetched before the press, since the script below needs all its points up front.
    const std::vector<POINT> rows = PopDownRows(f, 3);
    ASSERT_EQ(rows.size(), 3u);
    const POINT button = RestOnButton(f);
    // The press is at 1 ms. The move at 50 ms comes too early to count, the one at 300 ms is past
    // the limit and presses in the list, and the release at 400 ms takes the third row.
    Play({{1, button, QV_MOUSE_LEFT},
          {50, rows[0], QV_MOUSE_LEFT},
          {300, rows[1], QV_MOUSE_LEFT},
          {350, rows[2], QV_MOUSE_LEFT},
          {400, rows[2], 0}});
    EXPECT_EQ(LongOf(kChoiceField), 6);
    EXPECT_EQ(TextOf(kChoiceField), "High");
    // The list was the form's editor while open; choosing a row must close it.
    EXPECT_EQ(form->GetEditor(), nullptr);
    EXPECT_TRUE(form->Got(kCmdPopUpOpened));
    EXPECT_TRUE(form->Got(kCmdPopUpChosen));
    EXPECT_FALSE(form->Got(kCmdPopUpCancelled)) << "a choice posts no cancel";
    // This counter or flag is shared by all windows, so it has to be back at 0 once the pop-up is
    // gone.
    EXPECT_EQ(CWind::DontActivate, 0);
}

TEST_F(ChoiceFormTest, MovesWithin275MsPressNothingAndTheListStaysOpen) {
    CFieldWithChoices* f = Field(kChoiceField);
    // With 5 as the value, the list opens with row 1, "Medium", selected, which tells a kept
    // selection apart from the default first row.
    f->SetLong(5);
    const std::vector<POINT> rows = PopDownRows(f, 3);
    ASSERT_EQ(rows.size(), 3u);
    const POINT button = RestOnButton(f);
    Play({{1, button, QV_MOUSE_LEFT}, {50, rows[0], QV_MOUSE_LEFT}, {100, rows[2], QV_MOUSE_LEFT}, {150, rows[2], 0}});
    auto* list = dynamic_cast<CListEditor*>(form->GetEditor());
    ASSERT_NE(list, nullptr) << "a release without a press in the list keeps it open";
    // A string list gives its selected index in the width asked for, here two bytes; -1 would show
    // that nothing was written.
    int16_t row = -1;
    list->GetData(reinterpret_cast<unsigned char*>(&row), 2);
    EXPECT_EQ(row, 1) << "the row of the current value stays selected";
    // The selected row is drawn highlighted in the pop-up's window.
    list->Update();
    // The list is a child of the pop-up's window, and the pixels belong to that outer window's
    // surface.
    const HWND host = GetParent(list->GetWindHnd());
    QvSurface* surface = QvWindowSurface(host);
    ASSERT_NE(surface, nullptr);
    const int h = list->GetCellHeight();
    // Samples a point 3 pixels in and 1 below the top of row r, near the cell's corner. The point
    // goes through screen coordinates to become relative to the host window's top left, where the
    // surface starts. The stride is in bytes, hence the division by 4, and the mask drops the top
    // byte, which is no colour.
    auto pixel = [&](int r) {
        POINT p{3, r * h + 1};
        ClientToScreen(list->GetWindHnd(), &p);
        RECT w{};
        GetWindowRect(host, &w);
        return QvSurfacePixels(surface)[(p.y - w.top) * (QvSurfaceStride(surface) / 4) + (p.x - w.left)] & 0xFFFFFF;
    };
    // GetSysColor keeps red in the lowest byte while the surface keeps blue there, so the three
    // parts are put together again in the surface's order.
    EXPECT_EQ(pixel(1), GetRValue(GetSysColor(COLOR_HIGHLIGHT)) << 16 | GetGValue(GetSysColor(COLOR_HIGHLIGHT)) << 8 |
                            GetBValue(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(pixel(0), 0xFFFFFFu & (GetRValue(GetSysColor(COLOR_WINDOW)) << 16 | GetGValue(GetSysColor(COLOR_WINDOW)) << 8 |
                                     GetBValue(GetSysColor(COLOR_WINDOW))));
    EXPECT_EQ(LongOf(kChoiceField), 5);
    // A plain click on a row of the open list chooses it.
    ClickAt(rows[0]);
    // This click presses in the open list itself, so the 275 ms rule for drags from the button
    // does not hold it back.
    EXPECT_EQ(LongOf(kChoiceField), 0);
    EXPECT_EQ(TextOf(kChoiceField), "Low");
    EXPECT_EQ(form->GetEditor(), nullptr);
}

TEST_F(ChoiceFormTest, ReleasingOutsideTheListCancelsAndPostsTheCancelToTheFocusedHandler) {
    CFieldWithChoices* f = Field(kChoiceField);
    f->SetLong(5);
    const std::vector<POINT> rows = PopDownRows(f, 3);
    ASSERT_EQ(rows.size(), 3u);
    const POINT button = RestOnButton(f);
    // 200 to the right of and 100 below the last row's centre, which is outside the list.
    const POINT away{rows[2].x + 200, rows[2].y + 100};
    // At 300 ms the list takes the press, so from then on it follows the button. Leaving it with
    // the button down and releasing outside is a cancel, unlike the early release that leaves the
    // list open.
    Play({{1, button, QV_MOUSE_LEFT}, {300, rows[2], QV_MOUSE_LEFT}, {350, away, QV_MOUSE_LEFT}, {400, away, 0}});
    EXPECT_EQ(form->GetEditor(), nullptr);
    // The cancel must leave both value and text as they were, although row 3 was under the pointer
    // for a while.
    EXPECT_EQ(LongOf(kChoiceField), 5);
    EXPECT_EQ(TextOf(kChoiceField), "Medium");
    EXPECT_TRUE(form->Got(kCmdPopUpDiscard));
    EXPECT_TRUE(form->Got(kCmdPopUpCancelled));
}

// A pop-up whose view went first (the window closed, or the program quit, while
// it was open) tells nobody when it goes, and never touches the freed view.
TEST_F(ChoiceFormTest, APopUpThatOutlivesTheViewItTellsPostsNothingWhenItGoes) {
    // The smallest concrete pop-up: it has nothing to give back to a field, so just the messages
    // of its opening and closing are exercised.
    struct CBarePopUp : CPopUpContent {
        using CPopUpContent::CPopUpContent;
        void SetSourceFieldsData() override {}
    };
    // A second form in the same window, which can be deleted while the fixture's own form lives
    // on.
    auto* other = new CCommandForm;
    RECT r{0, 0, 40, 20};
    TQHandle h = formfixtures::ToHandle(ChoiceFieldsTemplate());
    ASSERT_EQ(other->IByHandle(1002, kWFChildPane, &r, win, win, h, 400), 0);
    TQDispose(&h);
    auto* live = new CBarePopUp(form);
    auto* orphan = new CBarePopUp(other);
    // The opening is reported straight from the constructor; no posted commands have been run yet.
    EXPECT_TRUE(other->Got(kCmdPopUpOpened));
    // The order matters: the view goes before its pop-up, while the other pop-up still has a live
    // view when it is deleted.
    delete other;
    delete orphan;  // reading the freed view's class here is a use after free
    delete live;
    // The cancel is posted and arrives only with RunPostedCommands below, so clearing here removes
    // just the earlier commands.
    form->commands.clear();
    RunPostedCommands();
    EXPECT_TRUE(form->Got(kCmdPopUpCancelled)) << "the live view still hears its pop-up go";
}

TEST_F(ChoiceFormTest, EscapeClosesTheListAndTheButtonFoldsItAwayOrTheTextTakesOver) {
    CFieldWithChoices* f = Field(kChoiceField);
    f->SetLong(6);
    const std::vector<POINT> rows = PopDownRows(f, 3);
    ASSERT_EQ(rows.size(), 3u);
    // The button's middle is kept in form coordinates and turned into a screen point anew for each
    // click.
    const TQPoint b = Middle(f->GetDropDownRect());
    ClickAt(Screen(b.x, b.y));
    ASSERT_NE(dynamic_cast<CListEditor*>(form->GetEditor()), nullptr);
    Key(VK_ESCAPE);
    EXPECT_EQ(form->GetEditor(), nullptr);
    EXPECT_EQ(LongOf(kChoiceField), 6);
    // The second click on the button folds the list away.
    ClickAt(Screen(b.x, b.y));
    ASSERT_NE(dynamic_cast<CListEditor*>(form->GetEditor()), nullptr);
    ClickAt(Screen(b.x, b.y));
    EXPECT_EQ(form->GetEditor(), nullptr);
    // A click on the text of a field whose list is open opens the text editor,
    // its whole text selected.
    ClickAt(Screen(b.x, b.y));
    ASSERT_NE(dynamic_cast<CListEditor*>(form->GetEditor()), nullptr);
    // The contents rectangle ends where the drop-down button begins, so its middle is on the text.
    const TQPoint t = Middle(f->GetContentsRect());
    ClickAt(Screen(t.x, t.y));
    auto* text = dynamic_cast<CEditPane*>(form->GetEditor());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetID(), kEditorViewID);
    // Both start at -1, which no real selection gives, so a call that writes nothing would fail
    // the checks.
    long start = -1, end = -1;
    text->GetSelection(&start, &end);
    // From 0 to 4 covers the four letters of "High", so the next key typed replaces the whole
    // text.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    // Return takes a typed choice: its value follows the text.
    Key('M', 'm');
    Key(VK_RETURN, '\r');
    // The typed letter replaced "High". Only a whole choice matches, so "m" does not stand for
    // "Medium" and the field holds the value for no choice.
    EXPECT_EQ(TextOf(kChoiceField), "m");
    EXPECT_EQ(LongOf(kChoiceField), kNoChoiceValue);
}

TEST_F(ChoiceFormTest, AListOnlyEnumOpensOnSpaceSkipsSeparatorsAndTakesTheRowsValue) {
    CFieldWithChoices* e = Field(kEnumField);
    // The field must have the focus inside the form, and the commands of that change must have
    // run, before a key can reach it.
    form->SelectField(e);
    Settle();
    Key(VK_SPACE, ' ');
    auto* list = dynamic_cast<CListEditor*>(form->GetEditor());
    ASSERT_NE(list, nullptr);
    // "A;-;B" gives two rows: the separator is not among them.
    EXPECT_EQ(list->GetCount(), 2);
    const int h = list->GetCellHeight();
    // One and a half cell heights down is the middle of the second row. That row is B, whose value
    // is 2 although its index is 1, so the value must come from the choice and not from the row.
    ClickAt(CentreOf(list->GetWindHnd(), 10, h + h / 2));
    EXPECT_EQ(LongOf(kEnumField), 2);
    EXPECT_EQ(TextOf(kEnumField), "B");
    // Without choices there is nothing to open.
    e->SetExtraData(kExtraChoiceText, nullptr, 0);
    // With its choice text removed, the field reports no choices, and the space key below must not
    // open an empty list.
    EXPECT_EQ(e->HasChoices(), 0);
    Key(VK_SPACE, ' ');
    EXPECT_EQ(form->GetEditor(), nullptr);
}

TEST_F(ChoiceFormTest, TheAlwaysOpenComboListLiesUnderTheTextLine) {
    auto* combo = static_cast<CComboBoxField*>(form->GetBoxPtr(kComboField, 0));
    ASSERT_NE(combo, nullptr);
    CComboListEditor* list = combo->GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 3);
    // Gives the list's rectangle in the form's coordinates, either its inside or its outside with
    // the border. A client rectangle starts at 0,0, so its origin is first moved to the screen;
    // GetWindowRect answers in screen coordinates already. Both corners are then mapped into the
    // form.
    auto paneRect = [&](bool client) {
        RECT w{};
        if (client) {
            GetClientRect(list->GetWindHnd(), &w);
            POINT o{0, 0};
            ClientToScreen(list->GetWindHnd(), &o);
            w = RECT{o.x, o.y, o.x + w.right, o.y + w.bottom};
        } else {
            GetWindowRect(list->GetWindHnd(), &w);
        }
        POINT a{w.left, w.top}, z{w.right, w.bottom};
        ScreenToClient(form->GetWindHnd(), &a);
        ScreenToClient(form->GetWindHnd(), &z);
        return RECT{a.x, a.y, z.x, z.y};
    };
    // Bounds 200,160-300,240: the list's inside lies 10 in on the left (and the
    // list pane's own pixel), 2 in on the right and 19 below the top; its
    // border lies one pixel outside that.
    RECT r = paneRect(true);
    EXPECT_EQ(r.left, 200 + 10 + 1);
    EXPECT_EQ(r.right, 300 - 2);
    EXPECT_EQ(r.top, 160 + 19);
    EXPECT_EQ(r.bottom, 240);
    r = paneRect(false);
    EXPECT_EQ(r.top, 160 + 18);
    // Moved to the same bounds, the list's outside is placed 18 below the top.
    const RECT bounds = combo->GetBounds();
    combo->SetBounds(&bounds);
    r = paneRect(false);
    EXPECT_EQ(r.top, 160 + 18);
    // As made, the inside of the list ended at 298 and 240; after the move its outside does, so
    // the two placements differ by the border.
    EXPECT_EQ(r.left, 200 + 10);
    EXPECT_EQ(r.right, 300 - 2);
    EXPECT_EQ(r.bottom, 240);
}

TEST_F(ChoiceFormTest, PickingInTheComboListSetsTheTextAndKeysMoveAlongIt) {
    auto* combo = static_cast<CComboBoxField*>(form->GetBoxPtr(kComboField, 0));
    CComboListEditor* list = combo->GetList();
    ASSERT_NE(list, nullptr);
    const int h = list->GetCellHeight();
    // The middle of the second row, "Green".
    ClickAt(CentreOf(list->GetWindHnd(), 10, h + h / 2));
    EXPECT_EQ(TextOf(kComboField), "Green");
    // The combo box has no number for its choices: even a text that is in the list reads as -1.
    EXPECT_EQ(LongOf(kComboField), -1);
    EXPECT_EQ(combo->GetList(), list) << "the list stays";
    // The click left the keys with the list, so Down moves on from "Green" and the text follows
    // without a Return.
    Key(VK_DOWN);
    EXPECT_EQ(TextOf(kComboField), "Blue");
    // Tab leaves the list for the next field.
    Key(VK_TAB, '\t');
    EXPECT_EQ(form->GetFocus(), form->GetBoxPtr(kAfterCombo, 0));
    // Down on the combo box moves into its list.
    form->SelectField(combo);
    Settle();
    form->BecomeFocus();
    Key(VK_DOWN);
    // The list is cast to the handler base before the comparison, because a base part may lie at
    // another address than the whole object.
    EXPECT_EQ(gGrunt, static_cast<CCommandHandler*>(list));
    // Type 2 drops the always-open list.
    const int16_t two = kComboPopDown;
    // The local pointer is out of date after this; the list has to be asked for again through
    // GetList.
    combo->SetProperty(kComboPropType, &two, 2, kPropInt16);
    EXPECT_EQ(combo->GetList(), nullptr);
}

TEST_F(ChoiceFormTest, AListBoxMakesItsListOverItsWholeHeightWhenDrawn) {
    auto* box = static_cast<CListBoxField*>(form->GetBoxPtr(kListBoxField, 0));
    ASSERT_NE(box, nullptr);
    // The list is fetched at each call, because it is dropped and made again between the two uses.
    auto top = [&]() {
        POINT o{0, 0};
        ClientToScreen(box->GetList()->GetWindHnd(), &o);
        ScreenToClient(form->GetWindHnd(), &o);
        return o.y;
    };
    ASSERT_NE(box->GetList(), nullptr);
    EXPECT_EQ(box->GetList()->GetCount(), 2);
    // Loaded as type 1, it was made below a text line like a combo box's.
    EXPECT_EQ(top(), box->GetFullBounds().top + kComboListTopWhenMade);
    // Type 2 drops the list; the next drawing makes it again, as high as the box.
    const int16_t two = kComboPopDown;
    box->SetProperty(kComboPropType, &two, 2, kPropInt16);
    EXPECT_EQ(box->GetList(), nullptr);
    box->DrawImmediate(kDrawAll);
    ASSERT_NE(box->GetList(), nullptr);
    EXPECT_EQ(top(), box->GetFullBounds().top);
    EXPECT_EQ(box->CreateEditor(), nullptr);
}

TEST_F(ChoiceFormTest, TheSizeSelectorSendsTheTypedSizeToTheFocusedView) {
    auto* size = static_cast<CSizeSelector*>(form->GetBoxPtr(kSizeField, 0));
    ASSERT_NE(size, nullptr);
    const TQPoint t = Middle(size->GetContentsRect());
    ClickAt(Screen(t.x, t.y));
    // The size selector has an editor class of its own, so a plain text editor here would fail the
    // cast.
    auto* editor = dynamic_cast<CSizeEditor*>(form->GetEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetID(), kSizeEditorViewID);
    // The size goes to the view that had the focus when the editor opened, here the form, which
    // records it.
    EXPECT_EQ(editor->GetNotifyView(), form);
    Key('1', '1');
    Key('4', '4');
    Key('X', 'x');  // no letters in a size
    // 1 and 4 were taken and the x was refused, which leaves the number 14.
    EXPECT_EQ(editor->GetNum(), 14);
    form->commands.clear();
    Key(VK_RETURN, '\r');
    // The size travels inside the command number: the first size command plus 14.
    EXPECT_TRUE(form->Got(kCmdFirstPointSize + 14));
    EXPECT_EQ(form->GetEditor(), nullptr);
    char tip[64];
    // What the tip says is not checked, just that asking for it with this room does not fail.
    EXPECT_GE(size->GetToolTip(tip, sizeof tip), 0);
}

// The list pane on its own, as a plain child list.
class ListPaneTest : public fwtest::FrameworkTest {
protected:
    CListPane* Make(long flags) {
        win = Window("L", RECT{50, 50, 400, 300});
        auto* pane = new CListPane;
        RECT r{10, 10, 200, 200};
        // EXPECT is used because the ASSERT macros of GoogleTest return without a value and so do
        // not compile in a function that returns a pointer.
        EXPECT_EQ(pane->IListPane(7, flags, &r, win, win), 0);
        return pane;
    }
    CWin* win = nullptr;
};

TEST_F(ListPaneTest, StringListsSelectByIndexAndAppendCells) {
    CListPane* list = Make(kListStrings);
    list->AppendItem("Alpha");
    // A Pascal string: the first byte is the length, 4. The literal is split because B is a hex
    // digit and would otherwise be read as part of the escape.
    list->AppendItem(reinterpret_cast<const unsigned char*>("\x04" "Beta"));
    list->SetCellData(0, 0, "Gamma", 5);  // appends: the row is not used
    ASSERT_EQ(list->GetCount(), 3);
    char text[16];
    // The result is the number of bytes copied, and no terminator is counted, so the text is
    // compared by length.
    EXPECT_EQ(list->GetCellData(2, 0, text, 16), 5);
    EXPECT_EQ(std::string(text, 5), "Gamma");
    EXPECT_EQ(list->GetCellData(1, 0, text, 2), 2);  // cut to the room given
    // A row past the end gives 0 bytes and is no error.
    EXPECT_EQ(list->GetCellData(9, 0, text, 16), 0);
    list->SetRows(9);  // string lists ignore it
    EXPECT_EQ(list->GetCount(), 3);
    // A pattern that no index would produce, to show that with nothing selected GetData returns 0
    // and leaves the buffer alone.
    int32_t untouched = 0x5A5A5A5A;
    EXPECT_EQ(list->GetData(reinterpret_cast<unsigned char*>(&untouched), 4), 0);
    EXPECT_EQ(untouched, 0x5A5A5A5A);
    int16_t row = 1;
    // The index goes in as two bytes and comes out as four: a string list accepts either width.
    list->SetData(reinterpret_cast<unsigned char*>(&row), 2);
    int32_t got = -1;
    EXPECT_EQ(list->GetData(reinterpret_cast<unsigned char*>(&got), 4), 4);
    EXPECT_EQ(got, 1);
    // A beginning is enough and case is ignored, so "ga" finds "Gamma" in row 2.
    EXPECT_EQ(list->SelectString("ga"), 2);
    EXPECT_EQ(list->SelectString("zeta"), -1);
    EXPECT_EQ(list->GetSelectionCount(), 0) << "no match clears the selection";
    EXPECT_EQ(list->GetData(reinterpret_cast<unsigned char*>(&got), 3), 3) << "other lengths write nothing";
}

TEST_F(ListPaneTest, OwnerDrawnListsHoldValuesAndGrowToTheRowsAsked) {
    CListPane* list = Make(kListOwnerDraw);
    for (long v : {10L, 20L, 30L}) list->AppendItem(v);
    // SetRows only ever adds rows here: 3 become 5, and asking for 2 afterwards leaves 5.
    list->SetRows(5);
    EXPECT_EQ(list->GetCount(), 5);
    list->SetRows(2);
    EXPECT_EQ(list->GetCount(), 5);
    // A two-byte value is widened when stored, so reading four bytes back gives 77 with no stray
    // upper half.
    const int16_t low = 77;
    list->SetCellData(3, 0, &low, 2);
    int32_t value = 0;
    EXPECT_EQ(list->GetCellData(3, 0, &value, 4), 4);
    EXPECT_EQ(value, 77);
    // An owner-drawn list exchanges values where a string list exchanges indexes: 20 is the value
    // of row 1, and 20 is also what comes back.
    int32_t wanted = 20;
    list->SetData(reinterpret_cast<unsigned char*>(&wanted), 4);  // selects by value
    int32_t got = 0;
    list->GetData(reinterpret_cast<unsigned char*>(&got), 4);
    EXPECT_EQ(got, 20);
    // The first differing byte decides; when there is none, the shorter text sorts first. So "ab"
    // comes before "abc", while "b" comes after it despite its length.
    EXPECT_EQ(list->CompareItems(const_cast<char*>("ab"), 2, const_cast<char*>("abc"), 3), -1);
    EXPECT_EQ(list->CompareItems(const_cast<char*>("abc"), 3, const_cast<char*>("abc"), 3), 0);
    EXPECT_EQ(list->CompareItems(const_cast<char*>("b"), 1, const_cast<char*>("abc"), 3), 1);
}

TEST_F(ListPaneTest, MultipleSelectionReportsTheCaretItem) {
    CListPane* list = Make(kListStrings | kListMultiSelect);
    for (const char* t : {"a", "b", "c", "d"}) list->AppendItem(t);
    // The range takes rows 1 and 2 and the next call adds row 3 without clearing them, which makes
    // three.
    EXPECT_EQ(list->SelectRange(1, 2, 1), 1);
    EXPECT_EQ(list->SelectIndex(3, 1), 1);
    int out[8];
    EXPECT_EQ(list->GetSelections(out, 8), 3);
    EXPECT_EQ(list->GetSelectionCount(), 3);
    int32_t got = -1;
    // Four bytes have room for one index. With several rows selected it is the caret's, and the
    // caret is on row 3, the last one touched.
    list->GetData(reinterpret_cast<unsigned char*>(&got), 4);
    EXPECT_EQ(got, 3);
    // A second argument of 0 takes the row out of the selection and leaves the others in.
    EXPECT_EQ(list->SelectIndex(3, 0), 1);
    EXPECT_EQ(list->GetSelectionCount(), 2);
}

}  // namespace

namespace {

// A resource file of forms: the forms field lists them.
class FormsFieldTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        const std::string native = qvtest::Home() + "/formsfield.rsrc";
        // A file left by an earlier run would get in the way of creating this one; removing a file
        // that is not there does no harm.
        std::filesystem::remove(native);
        std::string folder;
        // The file classes take a Windows path, so the native folder is mapped first and the name
        // is joined with a backslash.
        ASSERT_TRUE(QvWinFolder(std::filesystem::path(native).parent_path().string(), folder));
        CFile* file = NewDiskFile();
        ASSERT_EQ(file->IByPath((folder + "\\formsfield.rsrc").c_str()), 0);
        rez = new CRezFmt;
        ASSERT_EQ(rez->CreateFile(&file, 0, 0), 0);
        // Adds one form whose template holds only bounds and a title. The name is turned into a
        // Pascal string in 64 bytes, so it may have at most 63 characters; null adds the resource
        // without a name.
        auto add = [&](uint32_t type, int16_t id, const char* name, const char* title) {
            formfixtures::PropStream s;
            s.Class(13).Rect(2, 0, 0, 50, 50).PString(25, title);
            TQHandle h = formfixtures::ToHandle(s.Finish());
            unsigned char pname[64] = {0};
            if (name != nullptr) {
                pname[0] = static_cast<unsigned char>(std::strlen(name));
                std::memcpy(pname + 1, name, pname[0]);
            }
            ASSERT_EQ(rez->AddResource(h, type, id, name != nullptr ? pname : nullptr), 0);
        };
        add(FourCC('Q', 'V', 'f', 't'), 500, "Orders", "Order form");
        add(FourCC('Q', 'V', 'f', 't'), 501, nullptr, "Untitled");
        add(FourCC('Q', 'V', 'u', 'f'), 600, "Mine;=1", "User form");
        // The current resource file is global, so the previous one is kept for TearDown to put
        // back.
        saved = GetCurrentResFile();
        TQSetCurrentResFile(rez);
    }
    void TearDown() override {
        // The old file is made current before this one is disposed, so the global never points at
        // a disposed file. The null check covers a SetUp that stopped before the file was made.
        TQSetCurrentResFile(saved);
        if (rez != nullptr) rez->Dispose();
        FrameworkTest::TearDown();
    }
    // The list is read by the handle's size, as it has no terminator to go by; no handle reads as
    // an empty list.
    static std::string ListOf(CFormsField* f) {
        const TQHandle h = f->GetEnumHandle();
        if (h == 0) return {};
        return std::string(static_cast<const char*>(TQLock(h, nullptr)), TQGetHandleSize(h));
    }
    static void SetTypes(CFormsField* f, int32_t types) { f->SetProperty(kChoicePropFormTypes, &types, 4, kPropInt32); }

    CRezFmt* rez = nullptr;
    CResFile* saved = nullptr;
};

TEST_F(FormsFieldTest, TheListNamesEachChosenFormWithItsIdAndIsRebuiltOnlyWhenTheTypesChange) {
    // The field is made through the class registry and belongs to no form, so the test has to
    // dispose it itself at the end.
    auto* f = static_cast<CFormsField*>(CPropertyRoot::NewRegisteredClass(CFormsField::kClassID));
    ASSERT_NE(f, nullptr);
    SetTypes(f, kFormTypesCurrentFile | kFormTypesQVft);
    // A form without a resource name is listed by its template's title.
    EXPECT_EQ(ListOf(f), "Orders (500)=500;Untitled (501)=501;");
    const TQHandle first = f->GetEnumHandle();
    // Setting equal types must not rebuild the list; the same handle as before is the proof.
    SetTypes(f, kFormTypesCurrentFile | kFormTypesQVft);
    EXPECT_EQ(f->GetEnumHandle(), first) << "the same types keep the cached list";
    // The choice is looked up in the generated list, so the id 501 gives the text in front of
    // "=501".
    f->SetLong(501);
    char text[64];
    EXPECT_EQ(std::string(text, static_cast<size_t>(f->GetText(text, 64))), "Untitled (501)");
    // A name holding the list's separators stays one entry.
    SetTypes(f, kFormTypesCurrentFile | kFormTypesQVuf);
    // In "Mine;=1" the semicolon and the equals sign each become a space, hence the two spaces
    // before the 1.
    EXPECT_EQ(ListOf(f), "Mine  1 (600)=600;");
    // No form of this type is found there, so the field ends up with no choices at all.
    SetTypes(f, kFormTypesAppFile | kFormTypesQVfs);
    EXPECT_EQ(f->HasChoices(), 0);
    f->Dispose();
}

}  // namespace
