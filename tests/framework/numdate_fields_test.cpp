// The numeric, period, gauge, colour and date fields in a form: the spinner held
// on the fake clock, the numeric pane's scaling, keys and limit message, period
// texts, the gauge's fill, the colour swatch and chooser, date dragging, typed
// dates and the calendar pop-up.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dates.h"
#include "foundation/tqstrings.h"
#include "framework/forms/calendar.h"
#include "framework/forms/colourchooser.h"
#include "framework/forms/colourfield.h"
#include "framework/forms/datefield.h"
#include "framework/forms/datefield_drag.h"
#include "framework/forms/datefield_time.h"
#include "framework/forms/form.h"
#include "framework/forms/gauge.h"
#include "framework/forms/numeric.h"
#include "framework/forms/popup.h"
#include "framework/forms/period.h"
#include "framework/graphics/drawing.h"
#include "platform/clock.h"
#include "platform/colordialog.h"
#include "platform/input.h"
#include "platform/winuser.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/fw_fixture.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/numdate_fixtures.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/form_harness.h"
#include "tests/harness/harness_env.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"

using namespace numdatefixtures;

namespace {

// Records every value the spinner gives the field with the tick it came at.
std::vector<std::pair<long, int32_t>> gSteps;
// Stands in for every numeric field the template builds, the scaled one included. Overriding the
// virtual SetLong catches each new value whoever sets it, and the base class still does the real
// work.
class CRecordingNumeric : public CNumeric {
public:
    int SetLong(int32_t value) override {
        // The entry is made before the base class runs, so a value the base refuses would be
        // listed too. An empty list therefore means SetLong was not called at all.
        gSteps.push_back({TQTickCount(), value});
        return CNumeric::SetLong(value);
    }
};
// Has the form of a registry creation procedure, so that it can sit in the class slot of CNumeric.
CPropertyRoot* NewRecordingNumeric() { return new CRecordingNumeric; }

// The pixel at a client point of a window (0x00RRGGBB).
uint32_t Pixel(CWin* w, int x, int y) {
    POINT p{x, y};
    ClientToScreen(w->GetWindHnd(), &p);
    // The surface read below belongs to the top-level window, so the walk goes up through the
    // parents until there is none.
    HWND top = w->GetWindHnd();
    while (GetParent(top)) top = GetParent(top);
    RECT tr;
    GetWindowRect(top, &tr);
    QvSurface* s = QvWindowSurface(top);
    const uint32_t* px = QvSurfacePixels(s);
    // The screen point is made relative to the top window's corner. The stride is in bytes and a
    // pixel takes four, hence the division. With the window at (50, 50), screen point (60, 70) is
    // row 20, column 10. The mask drops the top byte, so colours compare as plain 0xRRGGBB.
    return px[static_cast<size_t>(p.y - tr.top) * (QvSurfaceStride(s) / 4) + (p.x - tr.left)] & 0xFFFFFF;
}

std::string TextOf(CBox* box) {
    char buffer[256];
    int32_t n = box->GetText(buffer, 255);
    // A length of zero or less gives an empty string; cast straight to size_t, a negative one
    // would become a huge count.
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// Builds a fresh form from a resource file for each test and plays scripted input to it. Tests
// find boxes with Field, turn form points into screen points with Screen, and call Play or Settle
// before they look at the outcome.
class NumDateForm : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        QvClearRecordedMessageBoxes();
        // The template's numeric fields are made as recording ones while the
        // test runs (the registry refuses a second registration, so the slot is
        // swapped and given back).
        savedNumeric = std::exchange(gRegClassProcs[CNumeric::kClassID], NewRecordingNumeric);
        const std::string path = qvtest::Home() + "/numdate.rsrc";
        // The asserts in SetUp stop it at the first failure, and gtest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(WriteResourceFile(path));
        rez = OpenResources(path);
        ASSERT_NE(rez, nullptr);
        win = Window("N", RECT{50, 50, 450, 400});
        form = new qvharness::CHarnessForm;
        RECT r{0, 0, 380, 330};
        ASSERT_EQ(form->IGetForm(1001, kWFChildPane, &r, win, win, FourCC('Q', 'V', 'f', 't'), kFieldsFormID,
                                 nullptr, 0),
                  0);
        win->Show();
        form->BecomeFocus();
        Settle();
        // Building and showing the form may already have set values; clearing here leaves only the
        // steps the test itself causes.
        gSteps.clear();
    }
    // Undoes SetUp and also the state that outlives a form: the input script, the prepared dialog
    // answer, the recorded message boxes and the remembered custom colour. Left alone, these would
    // carry over into the next test of the same process.
    void TearDown() override {
        QvInputScriptEnd();
        QvResetInput();
        QvClearColorDialogAnswer();
        QvClearRecordedMessageBoxes();
        CColourChooser::CustomColour = 0;
        FrameworkTest::TearDown();
        // The resources are closed after the base class has torn down, the reverse of the order in
        // SetUp, where the form was built from them.
        CloseResources(rez);
        // The class table is global, so without this later forms would go on making recording
        // fields.
        gRegClassProcs[CNumeric::kClassID] = savedNumeric;
        gSteps.clear();
    }

    // Finds a box by its ID and casts it without a check, so T must match the class the template
    // gives that ID. EXPECT is used because gtest's ASSERT cannot leave a function that returns a
    // value; a missing box is reported and then returned as null.
    template <class T>
    T* Field(int16_t id) {
        CBox* box = form->GetBoxPtr(id, 0);
        EXPECT_NE(box, nullptr) << id;
        return static_cast<T*>(box);
    }
    // The screen point of a point of the form.
    POINT Screen(LONG x, LONG y) {
        POINT p{x, y};
        ClientToScreen(form->GetWindHnd(), &p);
        return p;
    }
    // Plays the scripted mouse events until they are all applied.
    void Play() {
        qvharness::RunScriptedInput();
        Settle();
    }
    // Messages and posted commands (the pop-ups post theirs to the form).
    static void Settle() {
        // The second Drain handles the messages that the posted commands themselves cause, for
        // instance when one closes a pop-up.
        Drain();
        RunPostedCommands();
        Drain();
    }
    // Times count from the start of the script: button down at 5 ms, moved to the second point at
    // 10, released at 10 + holdMs. A hold of 1500 thus keeps the button down for 1505 ms. Pass the
    // same point twice for a press that does not move.
    void Press(POINT at, DWORD holdMs, POINT to) {
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, at.x, at.y, 0);
        QvInputScriptMouse(5, at.x, at.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(10, to.x, to.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(10 + holdMs, to.x, to.y, 0);
        Play();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so its resources are
    // there for the form's whole life.
    ProgramResourceChain program;  // the unit words of periods, the messages
    // What the class slot held before SetUp swapped it; TearDown puts it back.
    tClassRegProc savedNumeric = nullptr;
    CRezFmt* rez = nullptr;
    CWin* win = nullptr;
    qvharness::CHarnessForm* form = nullptr;
};

// The field starts at 9, steps by 2 and has the limits 1 and 10. The first press checks that a
// step past the limit is never tried, the second that the wait between steps shrinks by one tick
// each time.
TEST_F(NumDateForm, TheSpinnerStepsDownAfter20And19And18TicksAndStopsAtTheLimit) {
    auto* field = Field<CNumeric>(kNumericID);
    const RECT s = field->GetSpinnerRect();
    ASSERT_EQ(s.right - s.left, kSpinnerWidth);
    // The upper half: 11 would pass Max, nothing changes.
    const POINT upper = Screen(s.left + 6, s.top + 2);
    Press(upper, 400, upper);
    EXPECT_TRUE(gSteps.empty());
    int32_t v = 0;
    field->GetLong(&v);
    EXPECT_EQ(v, 9);

    // The lower half held for 1.5 s: 7 at once, then 5, 3, 1 after 20, 19, 18 ticks.
    const POINT lower = Screen(s.left + 6, s.bottom - 2);
    Press(lower, 1500, lower);
    // An ASSERT, because the lines below index the list and a shorter one would be read past its
    // end. Exactly four also shows that no fifth step was tried: from 1 it would have gone to -1,
    // below the minimum.
    ASSERT_EQ(gSteps.size(), 4u);
    EXPECT_EQ(gSteps[0].second, 7);
    EXPECT_EQ(gSteps[1].second, 5);
    EXPECT_EQ(gSteps[2].second, 3);
    EXPECT_EQ(gSteps[3].second, 1);
    // Only differences between ticks are compared, so the moment the press began does not matter.
    // The fourth step comes 20 + 19 + 18 = 57 ticks after the first.
    EXPECT_EQ(gSteps[1].first - gSteps[0].first, 20);
    EXPECT_EQ(gSteps[2].first - gSteps[1].first, 19);
    EXPECT_EQ(gSteps[3].first - gSteps[2].first, 18);
    field->GetLong(&v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(TextOf(field), "1");
}

// The stored value is the number shown times 100: typing 20 stores 2000, and -3 stands for -300.
// The editor works on the short number, while GetLong and GetNum give the full one.
TEST_F(NumDateForm, TheNumericPaneShowsScaledNumbersAndTakesOnlyDigitsAndMinus) {
    auto* field = Field<CNumeric>(kScaledID);
    form->SelectField(field);
    form->CreateEdit();
    auto* edit = static_cast<CNumEdit*>(form->GetEditor());
    ASSERT_NE(edit, nullptr);
    unsigned char text[32];
    // The qualified name calls the version in CEditPane itself, passing by any override in
    // CNumEdit, so the characters in the pane are read as they stand.
    long n = edit->CEditPane::GetData(text, 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)), "15");
    // The range reaches beyond the two characters present and so covers the whole text; the next
    // key replaces it.
    edit->SetSelection(0, 10);
    for (char c : std::string("2x0a")) edit->DoKeyDown(c, 0);
    n = edit->CEditPane::GetData(text, 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)), "20") << "letters are dropped";
    // Success closes the editor, so the old edit pointer must not be used after this. It is
    // fetched again once CreateEdit has made a new one.
    ASSERT_EQ(form->ValidateEditorIntoFocus(), 1);
    EXPECT_EQ(form->GetEditor(), nullptr);
    int32_t v = 0;
    field->GetLong(&v);
    EXPECT_EQ(v, 2000);
    EXPECT_EQ(TextOf(field), "20");

    // "-" is taken; the arrow keys step by the increment times the multiplier.
    form->CreateEdit();
    edit = static_cast<CNumEdit*>(form->GetEditor());
    ASSERT_NE(edit, nullptr);
    edit->SetSelection(0, 10);
    edit->DoKeyDown('-', 0);
    edit->DoKeyDown('3', 0);
    EXPECT_EQ(edit->GetNum(), -300);
    // 0x26 is the up arrow, passed as a key code with no character. One step adds 100: -300
    // becomes -200, shown as -2.
    edit->DoKeyDown(0, 0x26);
    EXPECT_EQ(edit->GetNum(), -200);
    n = edit->CEditPane::GetData(text, 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)), "-2");
}

// 40 lies above the maximum of 10, so validation returns 0, one message is recorded and the same
// editor object stays open. Typing 7 into that editor then passes.
TEST_F(NumDateForm, ANumberOutOfTheLimitsIsReportedAndTheEditorStays) {
    auto* field = Field<CNumeric>(kNumericID);
    form->SelectField(field);
    form->CreateEdit();
    auto* edit = static_cast<CNumEdit*>(form->GetEditor());
    ASSERT_NE(edit, nullptr);
    edit->SetSelection(0, 10);
    edit->DoKeyDown('4', 0);
    edit->DoKeyDown('0', 0);
    EXPECT_EQ(form->ValidateEditorIntoFocus(), 0);
    EXPECT_EQ(form->GetEditor(), edit);
    const std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
    // SetUp emptied the record, so the single box can only come from this test.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("between 1 and 10, inclusive!"), std::string::npos) << boxes[0].text;
    edit->SetSelection(0, 10);
    edit->DoKeyDown('7', 0);
    EXPECT_EQ(edit->ValidateData(), 1);
}

// The value is held in seconds. A bare 3 is read in the field's default unit, days: 3 * 86400 =
// 259200.
TEST_F(NumDateForm, PeriodTextsFollowTheDefaultUnitAndTheDisplayUnits) {
    auto* period = Field<CPeriod>(kPeriodID);
    period->SetText("3", 1);
    int32_t v = 0;
    period->GetLong(&v);
    EXPECT_EQ(v, 259200);
    EXPECT_EQ(TextOf(period), "3 days");
    // The beep count runs on through the process, so the test compares against the count taken
    // just before.
    const int beeps = QvMessageBeepCount();
    period->SetText("soon", 4);
    period->GetLong(&v);
    EXPECT_EQ(v, 259200) << "an unreadable text leaves the value";
    EXPECT_EQ(QvMessageBeepCount(), beeps + 1);
    EXPECT_EQ(TextOf(period), "3 days");
    period->SetText("0", 1);
    EXPECT_EQ(TextOf(period), "0");

    // A set of unit bits. With 0x6 the text is made of days and hours: 90000 = 86400 + 3600, one
    // day and one hour.
    int32_t units = 0x6;
    period->SetProperty(kPeriodPropDisplayUnits, &units, 4, kPropInt32);
    period->SetLong(90000);
    EXPECT_EQ(TextOf(period), "1 day 1 hour");
}

TEST_F(NumDateForm, TheGaugeFillsHalfItsWidthAtFifty) {
    auto* gauge = Field<CGauge>(kGaugeID);
    EXPECT_EQ(gauge->GetAttrs() & kBoxEditable, 0u);
    const RECT c = gauge->GetContentsRect();
    // The right edge counts as part of the gauge, hence the + 1.
    const int width = c.right - c.left + 1;
    // The filled part is teal (0, 160, 160): count it along the middle row.
    auto teal = [&] {
        // Drawing straight into the form needs Prepare before it and UnPrepare after it. The
        // pixels are read only once both are done.
        form->Prepare();
        gauge->Draw(kDrawAll);
        form->UnPrepare();
        int n = 0;
        for (int x = 0; x < width; ++x)
            if (Pixel(form, c.left + x, (c.top + c.bottom) / 2) == 0x00A0A0) ++n;
        return n;
    };
    // A global that other tests see too. The checks up to the restoring line are EXPECTs, which do
    // not leave the function; an ASSERT among them could skip the restore.
    const int saved = g3DLook;
    g3DLook = 0;
    // Half the width, rounded to the nearest pixel: a width of 100 gives 5050 / 100 = 50, a width
    // of 101 gives 5100 / 100 = 51.
    EXPECT_EQ(teal(), (width * 50 + 50) / 100) << "width " << width;
    g3DLook = 1;
    EXPECT_EQ(teal(), (width * 50 + 50) / 100 - 2) << "the 3-D button frame takes a pixel on each side";
    gauge->SetLong(0);
    EXPECT_EQ(teal(), 0);
    g3DLook = saved;
}

}  // namespace

namespace {

// Adds what the date tests share: a field brought to a known, painted value, a drag over it, and a
// click that opens its calendar.
class DateFieldForm : public NumDateForm {
protected:
    // A press on a point of the field, moved by (dx, dy), held, released.
    // With `via`, the pointer first stops `via` pixels down.
    void Drag(CBox* field, LONG x, LONG dy, LONG dx = 0, LONG via = 0) {
        // Here x is a place in the form, while dx, dy and via are distances from the press. The
        // press is made at half the field's height, and dy comes before dx in the parameters.
        const RECT c = field->GetContentsRect();
        const POINT at = Screen(x, (c.top + c.bottom) / 2);
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, at.x, at.y, 0);
        QvInputScriptMouse(5, at.x, at.y, QV_MOUSE_LEFT);
        if (via) QvInputScriptMouse(20, at.x, at.y + via, QV_MOUSE_LEFT);
        QvInputScriptMouse(40, at.x + dx, at.y + dy, QV_MOUSE_LEFT);
        QvInputScriptMouse(80, at.x + dx, at.y + dy, 0);
        Play();
    }
    CDateField* Ready(int16_t id, uint32_t value) {
        auto* field = Field<CDateField>(id);
        // Dates are unsigned 32-bit seconds but fields take a signed value. The cast keeps the
        // bits, and readers cast back before comparing.
        field->SetLong(static_cast<int32_t>(value));
        // UpdateWindow paints at once whatever is waiting, so the field shows its new value before
        // a test presses on it.
        UpdateWindow(form->GetWindHnd());
        Settle();
        return field;
    }
    CCalendarForm* OpenCalendar(CDateField* field) {
        const RECT d = field->GetDropDownRect();
        const POINT at = Screen((d.left + d.right) / 2, (d.top + d.bottom) / 2);
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, at.x, at.y, 0);
        QvInputScriptMouse(5, at.x, at.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(10, at.x, at.y, 0);
        Play();
        // Null when no editor opened or when another kind did, so callers assert the result before
        // they use it.
        return dynamic_cast<CCalendarForm*>(form->GetEditor());
    }
};

// Typing into a focused date field: keys as the window receives them, each
// character with its key code, the last one Return.
class TypedDateForm : public DateFieldForm {
protected:
    void SetUp() override {
        DateFieldForm::SetUp();
        const char* old = std::getenv("LC_ALL");
        // A variable that was not set must later be removed, not set to an empty text, so its
        // presence is kept apart from its value. The value is copied because setenv may invalidate
        // the pointer getenv returned.
        hadLocale = old != nullptr;
        savedLocale = old ? old : "";
        // LC_ALL outranks the other locale variables, so the date order does not depend on the
        // machine running the test.
        setenv("LC_ALL", "C", 1);  // month/day/year
    }
    void TearDown() override {
        if (hadLocale) setenv("LC_ALL", savedLocale.c_str(), 1);
        else unsetenv("LC_ALL");
        DateFieldForm::TearDown();
    }
    // Plays each character as a key press and a release, 5 ms apart, on one rising clock. The text
    // 1 followed by Return gives events at 5, 10, 15 and 20 ms. Without Return the editor is left
    // open for the next call.
    void Type(const std::string& text, bool thenReturn = true) {
        QvInputScriptBegin(1);
        DWORD t = 0;
        auto key = [&](int vk, char ch) {
            QvInputScriptKey(t += 5, vk, true, ch);
            QvInputScriptKey(t += 5, vk, false);
        };
        for (char c : text) {
            // For digits, letters, space and backspace the key code equals the upper-case
            // character code. Punctuation differs: '/' is 0x2F, which as a key code is Help, so it
            // is mapped below. A test typing another mark needs a mapping of its own.
            int vk = std::toupper(static_cast<unsigned char>(c));
            if (c == '/') vk = 0xBF;
            else if (c == '-') vk = 0xBD;
            else if (c == ':') vk = 0xBA;
            key(vk, c);
        }
        if (thenReturn) key(0x0D, 13);
        Play();
    }
    uint32_t ValueOf(CDateField* field) {
        int32_t v = 0;
        field->GetLong(&v);
        return static_cast<uint32_t>(v);
    }
    bool hadLocale = false;
    std::string savedLocale;
};

TEST_F(TypedDateForm, ATypedDateReplacesTheTextAndReturnTakesIt) {
    auto* field = Ready(kDateID, Seconds(2004, 3, 10));
    form->SelectField(field);
    Settle();
    // Nothing has opened an editor yet: the first character typed into the selected field does so
    // and replaces the shown date. The two-digit year 26 is read as 2026.
    Type("12/25/26");
    EXPECT_EQ(ValueOf(field), Seconds(2026, 12, 25));
    EXPECT_EQ(TextOf(field), "12/25/26");
    EXPECT_EQ(form->GetEditor(), nullptr);
    // The year-month-day form, into a field with a time: the time typed after it.
    auto* both = Ready(kDateTimeID, Seconds(2004, 3, 10, 9, 0));
    form->SelectField(both);
    Settle();
    Type("2027-01-31 14:30");
    EXPECT_EQ(ValueOf(both), Seconds(2027, 1, 31, 14, 30));
}

TEST_F(TypedDateForm, ATextThatIsNoDateBeepsKeepsTheValueAndTheEditorStaysOpen) {
    auto* field = Ready(kDateTimeID, Seconds(2004, 3, 10, 9, 0));
    form->SelectField(field);
    Settle();
    const int beeps = QvMessageBeepCount();
    // February has no 30th day, so Return refuses the text instead of rolling it over into March.
    Type("2/30/26");
    EXPECT_EQ(QvMessageBeepCount(), beeps + 1);
    EXPECT_EQ(ValueOf(field), Seconds(2004, 3, 10, 9, 0));
    CEditor* editor = form->GetEditor();
    ASSERT_NE(editor, nullptr) << "the typed text stays for mending";
    unsigned char text[64];
    const long n = editor->GetData(text, 63);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)), "2/30/26");
    // The whole text is selected: the next characters replace it.
    Type("3/1/26");
    EXPECT_EQ(ValueOf(field), Seconds(2026, 3, 1, 9, 0)) << "the time of day is kept";
    EXPECT_EQ(form->GetEditor(), nullptr);
}

// A click on the text that does not drag edits the text, all of it selected;
// the button still opens the calendar.
TEST_F(TypedDateForm, AClickOnTheTextOpensTheTextEditorAndTheButtonTheCalendar) {
    auto* field = Ready(kDateID, Seconds(2004, 3, 10));
    const RECT c = field->GetContentsRect();
    const POINT at = Screen(c.left + 3, (c.top + c.bottom) / 2);
    // Both points are the same, so the pointer never moves while the button is down and the press
    // does not count as a drag.
    Press(at, 10, at);
    CEditor* editor = form->GetEditor();
    ASSERT_NE(dynamic_cast<CDateEdit*>(editor), nullptr);
    // Starting from -1 shows whether GetSelection really filled in both ends.
    long start = -1, end = -1;
    editor->GetSelection(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, static_cast<long>(TextOf(field).size()));
    // Return takes the date and closes the text editor, which leaves the field free to open its
    // calendar below.
    Type("7/4/26");
    EXPECT_EQ(ValueOf(field), Seconds(2026, 7, 4));
    EXPECT_NE(OpenCalendar(field), nullptr);
}

// The 1 opens the editor and replaces the date, then backspace empties the text and Return offers
// it. The first field accepts this as no date and stores 0; the second beeps, keeps its value and
// leaves the editor open.
TEST_F(TypedDateForm, AnEmptyTextClearsOnlyAFieldThatAllowsNoDate) {
    auto* clearable = Ready(kDateID, Seconds(2004, 3, 10));
    form->SelectField(clearable);
    Settle();
    Type("1", false);
    ASSERT_NE(form->GetEditor(), nullptr);
    Type("\b");
    EXPECT_EQ(ValueOf(clearable), 0u);
    EXPECT_EQ(TextOf(clearable), "");
    EXPECT_EQ(form->GetEditor(), nullptr);

    auto* needed = Ready(kDateTimeID, Seconds(2004, 3, 10, 9, 0));
    form->SelectField(needed);
    Settle();
    const int beeps = QvMessageBeepCount();
    Type("1", false);
    Type("\b");
    EXPECT_EQ(QvMessageBeepCount(), beeps + 1);
    EXPECT_EQ(ValueOf(needed), Seconds(2004, 3, 10, 9, 0));
    EXPECT_NE(form->GetEditor(), nullptr);
}

TEST_F(DateFieldForm, DatesPastDecember2039AreRefused) {
    auto* field = Ready(kDateID, Seconds(2004, 3, 10, 12, 0));
    // Tests both sides of the limit: one second past the last value returns 0 and changes nothing,
    // the last value itself returns 1.
    EXPECT_EQ(field->SetLong(static_cast<int32_t>(kLastDateFieldValue + 1)), 0);
    int32_t v = 0;
    field->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 3, 10, 12, 0));
    EXPECT_EQ(field->SetLong(static_cast<int32_t>(kLastDateFieldValue)), 1);
    field->SetLong(0);
    EXPECT_EQ(TextOf(field), "") << "no date, no text";
}

TEST_F(DateFieldForm, DraggingTenPixelsDownOverTheDateMovesThreeDays) {
    auto* field = Ready(kDateID, Seconds(2004, 3, 10, 12, 0));
    ASSERT_GT(field->GetDatePartWidth(), 0);
    const std::string before = TextOf(field);
    Drag(field, field->GetContentsRect().left + 3, 10);
    int32_t v = 0;
    field->GetLong(&v);
    // Ten pixels down move the 10th to the 13th, and the time of day stays at noon.
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 3, 13, 12, 0));
    EXPECT_NE(TextOf(field), before);
    EXPECT_EQ(form->GetEditor(), nullptr) << "a drag opens no calendar";
    // Sideways by more than 30 pixels: back to the start.
    Drag(field, field->GetContentsRect().left + 3, 10, 40);
    field->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 3, 13, 12, 0));
}

TEST_F(DateFieldForm, DraggingOverTheTimeSnapsToQuarterHours) {
    auto* field = Ready(kDateTimeID, Seconds(2004, 3, 10, 9, 7));
    // Eight pixels past the date part lies over the time; the assert below makes sure the point is
    // still inside the field.
    const LONG timeX = field->GetContentsRect().left + field->GetDatePartWidth() + 8;
    ASSERT_LT(timeX, field->GetContentsRect().right);
    Drag(field, timeX, 3);
    int32_t v = 0;
    field->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 3, 10, 9, 15));
    // Each drag changes the value, so 9:07 is set again before the next one.
    field->SetLong(static_cast<int32_t>(Seconds(2004, 3, 10, 9, 7)));
    Settle();
    Drag(field, timeX, -3);
    field->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 3, 10, 9, 0));
    field->SetLong(static_cast<int32_t>(Seconds(2004, 3, 10, 9, 7)));
    Settle();
    // The stop at 3 pixels snaps 9:07 to 9:15. The remaining 6 pixels are two steps of 15 minutes,
    // which gives 9:45.
    Drag(field, timeX, 9, 0, 3);
    field->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 3, 10, 9, 45)) << "snap, then 15 minutes per 3 pixels";
}

// Day cells are numbered from 1010 in rows of seven, Sunday first. With the 1st in 1016, the 31st
// is 1016 + 30 = 1046, and (1046 - 1010) / 7 = 5 full rows stand before it.
TEST_F(DateFieldForm, TheButtonOpensTheCalendarOnTheMonthOfTheValue) {
    auto* field = Ready(kDateID, Seconds(2004, 5, 31, 12, 0));
    CCalendarForm* calendar = OpenCalendar(field);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->GetYear(), 2004);
    EXPECT_EQ(calendar->GetMonth(), 5);
    // May 2004 starts on a Saturday: the 1st in cell 1016, the 31st in the sixth row.
    int32_t day = 0;
    calendar->GetBoxPtr(1016)->GetLong(&day);
    EXPECT_EQ(day, 1);
    ASSERT_NE(calendar->GetSelectedCell(), nullptr);
    EXPECT_EQ(calendar->GetSelectedCell()->GetID(), 1046);
    EXPECT_TRUE(calendar->GetBoxPtr(1010)->GetAttrs() & 0x2) << "April's days in italics";
    // Next month keeps the day, at most June's 30th.
    calendar->DoCommand(kCmdCalNextMonth);
    EXPECT_EQ(calendar->GetMonth(), 6);
    ASSERT_NE(calendar->GetSelectedCell(), nullptr);
    calendar->GetSelectedCell()->GetLong(&day);
    EXPECT_EQ(day, 30);
    // OK takes the selected day; the field takes it from the calendar.
    calendar->DoCommand(kCmdCalOK);
    // The choice reaches the field through a posted command, which runs here. The calendar is
    // closed by it, so its pointer must not be used afterwards.
    Settle();
    EXPECT_EQ(form->GetEditor(), nullptr);
    int32_t v = 0;
    field->GetLong(&v);
    // The field began at noon, but a day taken from this calendar, which has no time, is stored as
    // midnight.
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 6, 30, 0, 0));
}

// At the program's end a calendar still open closes with all its windows,
// through the form, which lets go of it; the field keeps its value.
TEST_F(DateFieldForm, ACalendarStillOpenAtTheEndClosesWithItsWindows) {
    for (int16_t id : {kDateID, kDateTimeID}) {
        SCOPED_TRACE(testing::Message() << "field " << id);
        auto* field = Ready(id, Seconds(2004, 5, 31, 12, 0));
        CCalendarForm* calendar = OpenCalendar(field);
        ASSERT_NE(calendar, nullptr);
        const HWND popUp = calendar->GetWindHnd();
        ASSERT_TRUE(IsWindow(popUp));
        std::vector<HWND> children;
        // The child handles are gathered while the pop-up exists, since a destroyed window can no
        // longer be walked.
        for (HWND c = GetWindow(popUp, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
        EXPECT_EQ(CPopUpContent::OpenCount(), 1);

        // No Settle comes between this and the checks, so the closing has to be complete when
        // CloseAll returns.
        CPopUpContent::CloseAll();
        EXPECT_EQ(CPopUpContent::OpenCount(), 0);
        EXPECT_EQ(form->GetEditor(), nullptr);
        EXPECT_FALSE(IsWindow(popUp));
        for (HWND c : children) EXPECT_FALSE(IsWindow(c));
        int32_t v = 0;
        field->GetLong(&v);
        EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 5, 31, 12, 0));
        Settle();
    }
    CPopUpContent::CloseAll();  // none open: nothing happens
    EXPECT_EQ(CPopUpContent::OpenCount(), 0);
}

TEST_F(DateFieldForm, NoneClearsTheFieldAndDecember2039IsTheLastMonth) {
    auto* field = Ready(kDateID, Seconds(2039, 12, 1, 12, 0));
    CCalendarForm* calendar = OpenCalendar(field);
    ASSERT_NE(calendar, nullptr);
    EXPECT_FALSE(calendar->GetBoxPtr(kCalNoneID)->GetAttrs() & kBoxHidden) << "AllowNoTime shows None";
    // The field is already in the last month allowed, so neither command may move the calendar.
    calendar->DoCommand(kCmdCalNextMonth);
    calendar->DoCommand(kCmdCalNextYear);
    EXPECT_EQ(calendar->GetYear(), 2039);
    EXPECT_EQ(calendar->GetMonth(), 12);
    calendar->DoCommand(kCmdCalNone);
    Settle();
    EXPECT_EQ(form->GetEditor(), nullptr);
    // Starts at 1 so that the 0 checked below can only have come from the field.
    int32_t v = 1;
    field->GetLong(&v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(TextOf(field), "");
}

TEST_F(DateFieldForm, ArrowKeysMoveTheDayAndADragOverTheGridPicksOne) {
    auto* field = Ready(kDateID, Seconds(2004, 2, 14, 12, 0));
    CCalendarForm* calendar = OpenCalendar(field);
    ASSERT_NE(calendar, nullptr);
    ASSERT_NE(calendar->GetSelectedCell(), nullptr);
    EXPECT_EQ(calendar->GetSelectedCell()->GetID(), 1023);  // February 2004 starts on a Sunday
    calendar->ChangeDateFocus(calendar->GetSelectedCell());
    struct Step {
        char key;
        int16_t cell;
    } steps[] = {{0x27, 1024}, {0x28, 1031}, {0x25, 1030}, {0x26, 1023}};
    for (const Step& s : steps) {
        calendar->DoKeyDown(0, s.key);
        ASSERT_NE(calendar->GetSelectedCell(), nullptr);
        EXPECT_EQ(calendar->GetSelectedCell()->GetID(), s.cell) << int(s.key);
        EXPECT_EQ(calendar->GetFocus(), calendar->GetSelectedCell());
    }
    // Up from the first row goes nowhere.
    calendar->ChangeDateFocus(calendar->GetBoxPtr(1012));
    calendar->DoKeyDown(0, 0x26);
    // Cell 1012 is the 3rd, in the first row; seven less would be 1005, ahead of the first day
    // cell, so the selection stays.
    EXPECT_EQ(calendar->GetSelectedCell()->GetID(), 1012);

    // Press on the 3rd, drag to the 4th, release: the 4th is chosen.
    auto centre = [&](int16_t id) {
        const RECT& b = calendar->GetBoxPtr(id)->GetFullBounds();
        POINT p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        ClientToScreen(calendar->GetWindHnd(), &p);
        return p;
    };
    const POINT third = centre(1012), fourth = centre(1013);
    QvClockAdvance(2000);  // well after the opening click: no double click
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, third.x, third.y, 0);
    QvInputScriptMouse(5, third.x, third.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(30, fourth.x, fourth.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(60, fourth.x, fourth.y, 0);
    Play();
    ASSERT_EQ(form->GetEditor(), calendar) << "a click on a day keeps the calendar";
    ASSERT_NE(calendar->GetSelectedCell(), nullptr);
    EXPECT_EQ(calendar->GetSelectedCell()->GetID(), 1013);
    // The drag must take the selection off the cell where it began, so that a single day is
    // marked.
    EXPECT_FALSE(calendar->GetBoxPtr(1012)->GetAttrs() & kBoxSelected);
    calendar->DoKeyDown(13, 0);
    Settle();
    EXPECT_EQ(form->GetEditor(), nullptr);
    int32_t v = 0;
    field->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 2, 4, 0, 0));
}

TEST_F(DateFieldForm, ACalendarWithTimeReadsItsTimeBox) {
    // Fixes the twelve-hour form, so 14:30 reads 2:30 PM whatever the system's setting. The -1 at
    // the end lifts this again.
    SetHourFormatForTesting(0);
    auto* field = Ready(kDateTimeID, Seconds(2004, 3, 10, 14, 30));
    CCalendarForm* calendar = OpenCalendar(field);
    ASSERT_NE(calendar, nullptr);
    CBox* box = calendar->GetBoxPtr(kCalTimeBoxID);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(box), "2:30 PM");
    // A dot is accepted between hours and minutes: 9.15 is read as 9:15, and OK joins it to the
    // selected 10 March.
    calendar->SetText(box, "9.15", 4);
    calendar->DoCommand(kCmdCalOK);
    Settle();
    int32_t v = 0;
    field->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), Seconds(2004, 3, 10, 9, 15));
    SetHourFormatForTesting(-1);
}

TEST_F(NumDateForm, AProtectedColourFieldShowsTheButtonFace) {
    auto* colour = Field<CColourField>(kColourID);
    const RECT c = colour->GetContentsRect();
    const int x = c.left + 2, y = (c.top + c.bottom) / 2;
    form->Prepare();
    colour->Draw(kDrawAll);
    form->UnPrepare();
    // The field's value is 0xFF000000, with red in the top byte, while Pixel gives 0xRRGGBB; both
    // mean pure red.
    EXPECT_EQ(Pixel(form, x, y), 0xFF0000u);
    colour->SetAttrs(colour->GetAttrs() | kBoxProtected);
    form->Prepare();
    colour->Draw(kDrawAll);
    form->UnPrepare();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in its lowest byte, so the three parts are put in the opposite order to
    // match Pixel.
    EXPECT_EQ(Pixel(form, x, y), (uint32_t{GetRValue(face)} << 16) | (GetGValue(face) << 8) | GetBValue(face));
}

// Opens the chooser four times over one field. Each round depends on the value and the remembered
// colour the one before it left, so the order of the parts matters.
TEST_F(NumDateForm, TheChooserTakesASwatchReturnsOrCancelsAndRemembersACustomColour) {
    auto* colour = Field<CColourField>(kColourID);
    auto open = [&]() -> CColourChooser* {
        form->SelectField(colour);
        form->CreateEdit();
        return dynamic_cast<CColourChooser*>(form->GetEditor());
    };
    CColourChooser* chooser = open();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->GetBoxPtr(kCustomSwatchID)->GetAttrs() & kBoxHidden);
    // Return with no swatch selected cancels: the value stays.
    chooser->DoKeyDown(13, 0);
    Settle();
    EXPECT_EQ(form->GetEditor(), nullptr);
    int32_t v = 0;
    colour->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), 0xFF000000u);

    // A swatch's colour from the dialog makes no custom colour.
    chooser = open();
    ASSERT_NE(chooser, nullptr);
    const uint32_t swatch = formfixtures::SwatchColour(5);
    // The answer is set before the command, which then takes it in place of a user's choice. The
    // shifts turn the field's 0xRRGGBB00 into a COLORREF: 0xFF000000 would become RGB(255, 0, 0).
    QvSetColorDialogAnswer(true, RGB((swatch >> 24) & 0xFF, (swatch >> 16) & 0xFF, (swatch >> 8) & 0xFF));
    chooser->DoCommand(kCmdOtherColour);
    Settle();
    EXPECT_EQ(CColourChooser::CustomColour, 0u);
    colour->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), swatch);

    // Another colour is remembered and offered, focused and selected, next time.
    chooser = open();
    ASSERT_NE(chooser, nullptr);
    QvSetColorDialogAnswer(true, RGB(1, 2, 3));
    chooser->DoCommand(kCmdOtherColour);
    Settle();
    // RGB(1, 2, 3) comes back in the field's order, one byte each for red, green and blue, and a
    // zero last byte.
    EXPECT_EQ(CColourChooser::CustomColour, 0x01020300u);
    colour->GetLong(&v);
    EXPECT_EQ(static_cast<uint32_t>(v), 0x01020300u);
    chooser = open();
    ASSERT_NE(chooser, nullptr);
    CBox* custom = chooser->GetBoxPtr(kCustomSwatchID);
    EXPECT_FALSE(custom->GetAttrs() & kBoxHidden);
    EXPECT_TRUE(custom->GetSelect());
    EXPECT_EQ(static_cast<uint32_t>(custom->GetBackColour()), 0x01020300u);
    EXPECT_EQ(chooser->GetFocus(), custom);
    // Escape cancels.
    chooser->DoKeyDown(27, 0);
    Settle();
    EXPECT_EQ(form->GetEditor(), nullptr);
}

}  // namespace
