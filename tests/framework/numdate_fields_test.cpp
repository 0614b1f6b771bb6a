// The numeric, period, gauge, colour and date fields in a form: the spinner held
// on the fake clock, the numeric pane's scaling, keys and limit message, period
// texts, the gauge's fill, the colour swatch and chooser, date dragging and the
// calendar pop-up.
#include <gtest/gtest.h>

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
#include "framework/forms/form.h"
#include "framework/forms/gauge.h"
#include "framework/forms/numeric.h"
#include "framework/forms/period.h"
#include "framework/graphics/drawing.h"
#include "platform/clock.h"
#include "platform/colordialog.h"
#include "platform/input.h"
#include "platform/winuser.h"
#include "tests/framework/fw_fixture.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/numdate_fixtures.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/form_harness.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"

using namespace numdatefixtures;

namespace {

// Records every value the spinner gives the field with the tick it came at.
std::vector<std::pair<long, int32_t>> gSteps;
class CRecordingNumeric : public CNumeric {
public:
    int SetLong(int32_t value) override {
        gSteps.push_back({TQTickCount(), value});
        return CNumeric::SetLong(value);
    }
};
CPropertyRoot* NewRecordingNumeric() { return new CRecordingNumeric; }

uint32_t Seconds(int y, int mo, int d, int h = 0, int mi = 0) {
    TQDateTimeRec rec{int16_t(y), int16_t(mo), int16_t(d), int16_t(h), int16_t(mi), 0, 0};
    DWORD s = 0;
    EXPECT_TRUE(TQDateToSeconds(&rec, &s));
    return s;
}

// The pixel at a client point of a window (0x00RRGGBB).
uint32_t Pixel(CWin* w, int x, int y) {
    POINT p{x, y};
    ClientToScreen(w->GetWindHnd(), &p);
    HWND top = w->GetWindHnd();
    while (GetParent(top)) top = GetParent(top);
    RECT tr;
    GetWindowRect(top, &tr);
    QvSurface* s = QvWindowSurface(top);
    const uint32_t* px = QvSurfacePixels(s);
    return px[static_cast<size_t>(p.y - tr.top) * (QvSurfaceStride(s) / 4) + (p.x - tr.left)] & 0xFFFFFF;
}

std::string TextOf(CBox* box) {
    char buffer[256];
    int32_t n = box->GetText(buffer, 255);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

class NumDateForm : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        qvharness::EnsureFormStandIns();
        QvClearRecordedMessageBoxes();
        CPropertyRoot::RegisterClass(CNumeric::kClassID, NewRecordingNumeric);
        const std::string path = qvtest::Home() + "/numdate.rsrc";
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
        Drain();
        gSteps.clear();
    }
    void TearDown() override {
        QvInputScriptEnd();
        QvResetInput();
        QvClearColorDialogAnswer();
        QvClearRecordedMessageBoxes();
        CColourChooser::CustomColour = 0;
        FrameworkTest::TearDown();
        CloseResources(rez);
        CPropertyRoot::RegisterClass(CNumeric::kClassID, ClassRegCNumeric);
        gSteps.clear();
    }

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
        while (QvInputScriptActive()) {
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        Drain();
    }
    void Press(POINT at, DWORD holdMs, POINT to) {
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, at.x, at.y, 0);
        QvInputScriptMouse(5, at.x, at.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(10, to.x, to.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(10 + holdMs, to.x, to.y, 0);
        Play();
    }

    ProgramResourceChain program;  // the unit words of periods, the messages
    CRezFmt* rez = nullptr;
    CWin* win = nullptr;
    qvharness::CHarnessForm* form = nullptr;
};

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
    ASSERT_EQ(gSteps.size(), 4u);
    EXPECT_EQ(gSteps[0].second, 7);
    EXPECT_EQ(gSteps[1].second, 5);
    EXPECT_EQ(gSteps[2].second, 3);
    EXPECT_EQ(gSteps[3].second, 1);
    EXPECT_EQ(gSteps[1].first - gSteps[0].first, 20);
    EXPECT_EQ(gSteps[2].first - gSteps[1].first, 19);
    EXPECT_EQ(gSteps[3].first - gSteps[2].first, 18);
    field->GetLong(&v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(TextOf(field), "1");
}

TEST_F(NumDateForm, TheNumericPaneShowsScaledNumbersAndTakesOnlyDigitsAndMinus) {
    auto* field = Field<CNumeric>(kScaledID);
    form->SelectField(field);
    form->CreateEdit();
    auto* edit = static_cast<CNumEdit*>(form->GetEditor());
    ASSERT_NE(edit, nullptr);
    unsigned char text[32];
    long n = edit->CEditPane::GetData(text, 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)), "15");
    edit->SetSelection(0, 10);
    for (char c : std::string("2x0a")) edit->DoKeyDown(c, 0);
    n = edit->CEditPane::GetData(text, 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)), "20") << "letters are dropped";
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
    edit->DoKeyDown(0, 0x26);
    EXPECT_EQ(edit->GetNum(), -200);
    n = edit->CEditPane::GetData(text, 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)), "-2");
}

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
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("between 1 and 10, inclusive!"), std::string::npos) << boxes[0].text;
    edit->SetSelection(0, 10);
    edit->DoKeyDown('7', 0);
    EXPECT_EQ(edit->ValidateData(), 1);
}

TEST_F(NumDateForm, PeriodTextsFollowTheDefaultUnitAndTheDisplayUnits) {
    auto* period = Field<CPeriod>(kPeriodID);
    period->SetText("3", 1);
    int32_t v = 0;
    period->GetLong(&v);
    EXPECT_EQ(v, 259200);
    EXPECT_EQ(TextOf(period), "3 days");
    const int beeps = QvMessageBeepCount();
    period->SetText("soon", 4);
    period->GetLong(&v);
    EXPECT_EQ(v, 259200) << "an unreadable text leaves the value";
    EXPECT_EQ(QvMessageBeepCount(), beeps + 1);
    EXPECT_EQ(TextOf(period), "3 days");
    period->SetText("0", 1);
    EXPECT_EQ(TextOf(period), "0");

    int32_t units = 0x6;
    period->SetProperty(kPeriodPropDisplayUnits, &units, 4, kPropInt32);
    period->SetLong(90000);
    EXPECT_EQ(TextOf(period), "1 day 1 hour");
}

TEST_F(NumDateForm, TheGaugeFillsHalfItsWidthAtFifty) {
    auto* gauge = Field<CGauge>(kGaugeID);
    EXPECT_EQ(gauge->GetAttrs() & kBoxEditable, 0u);
    const RECT c = gauge->GetContentsRect();
    const int width = c.right - c.left + 1;
    // The filled part is teal (0, 160, 160): count it along the middle row.
    auto teal = [&] {
        form->Prepare();
        gauge->Draw(kDrawAll);
        form->UnPrepare();
        int n = 0;
        for (int x = 0; x < width; ++x)
            if (Pixel(form, c.left + x, (c.top + c.bottom) / 2) == 0x00A0A0) ++n;
        return n;
    };
    const int saved = g3DLook;
    g3DLook = 0;
    EXPECT_EQ(teal(), (width * 50 + 50) / 100) << "width " << width;
    g3DLook = 1;
    EXPECT_EQ(teal(), (width * 50 + 50) / 100 - 2) << "the 3-D button frame takes a pixel on each side";
    gauge->SetLong(0);
    EXPECT_EQ(teal(), 0);
    g3DLook = saved;
}

}  // namespace
