// Buttons, check boxes, radio buttons, icon strings, concatenations and
// marquees in a form, driven by real mouse and key input on the fake clock:
// the auto-repeat gaps, Return and space on a button, right clicks, the
// commands a server form may not post, URL buttons and the desktop handler,
// a missing icon asked for once, the check-box and radio state machines, the
// concatenated text and the scrolling marquee.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/forms/button.h"
#include "framework/forms/checkbox.h"
#include "framework/forms/iconstring.h"
#include "framework/forms/marquee.h"
#include "framework/forms/radio.h"
#include "platform/shellopen.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/buttons_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/harness/form_harness.h"
#include "tests/support/test_home.h"

using namespace buttonsfixtures;
using qvharness::FormLog;

namespace {

class CButtonsForm : public qvharness::CHarnessForm {
public:
    long DoCommand(long cmd) override {
        if (cmd == kRepeatCommand || cmd == 1) fired.push_back({TQTickCount(), gCmdArg});
        if (cmd == kRepeatCommand && closing != nullptr && fired.size() >= closeAfter) {
            // The command closes the form's window while the button is held.
            CWin* w = closing;
            closing = nullptr;
            if (closedAt != nullptr) *closedAt = TQTickCount();
            w->Dispose();
            return 1;
        }
        if (cmd == kRepeatCommand && removeAfter > 0 && fired.size() == removeAfter) {
            // The command takes the held button itself out of the form.
            CBox* button = GetBoxPtr(static_cast<int16_t>(gCmdArg), 0);
            if (button != nullptr && button->GetOwner() != nullptr) button->GetOwner()->DeleteChild(button);
            return 1;
        }
        return CHarnessForm::DoCommand(cmd);
    }
    int Validate(CBox* box) override {
        validatedAt.push_back(TQTickCount());
        return CHarnessForm::Validate(box);
    }
    void BoxIsMissingResource(CBox* box, TQOSType type, int16_t id) override {
        missing.push_back({box != nullptr ? box->GetID() : 0, id});
        (void)type;
    }
    std::vector<std::pair<long, long>> fired;  // (tick, gCmdArg)
    std::vector<long> validatedAt;
    std::vector<std::pair<int16_t, int16_t>> missing;
    size_t closeAfter = 0;     // the firing that closes `closing`
    CWin* closing = nullptr;
    long* closedAt = nullptr;  // the tick of that firing, kept outside the form
    size_t removeAfter = 0;    // the firing that deletes the button
};

class ButtonFormTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        win = Window("F", RECT{50, 50, 500, 400});
        form = new CButtonsForm;
        RECT r{0, 0, 420, 300};
        TQHandle h = formfixtures::ToHandle(ButtonsTemplate());
        ASSERT_EQ(form->IByHandle(1001, kWFChildPane, &r, win, win, h, kButtonsFormID), 0);
        TQDispose(&h);
        win->Show();
        form->BecomeFocus();
        Drain();
        ClearPostedCommands();
        FormLog().clear();
        fwtest::Lines().clear();
    }
    void TearDown() override {
        QvInputScriptEnd();
        QvResetInput();
        QvSetUrlOpener("");
        ClearPostedCommands();
        FormLog().clear();
        FrameworkTest::TearDown();
    }

    template <typename T = CBox>
    T* Box(int16_t id) {
        return static_cast<T*>(form->GetBoxPtr(id, 0));
    }
    // The screen point of a form point.
    POINT Screen(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(form->GetWindHnd(), &p);
        return p;
    }
    POINT Centre(int16_t id) {
        const RECT& b = Box(id)->GetFullBounds();
        return Screen((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    // Plays the script, delivering messages until it has run out.
    static void Play() {
        while (QvInputScriptActive()) {
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        Drain();
    }
    // A left click at the centre of a box.
    void ClickOn(int16_t id) {
        const POINT p = Centre(id);
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, p.x, p.y, 0);
        QvInputScriptMouse(5, p.x, p.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(40, p.x, p.y, 0);
        QvInputScriptMouse(45, p.x, p.y, 0);
        Play();
    }
    // Holds the mouse button at the screen point for `ticks` ticks from tick 1.
    static void HoldAt(POINT p, int ticks = 160) {
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, p.x, p.y, 0);
        QvInputScriptMouse(16, p.x, p.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(16 + 16 * ticks, p.x, p.y, 0);
        QvInputScriptMouse(16 + 16 * (ticks + 1), p.x, p.y, 0);
        Play();
    }
    int Validations(int16_t id) const {
        return static_cast<int>(std::count(FormLog().begin(), FormLog().end(), "validate " + std::to_string(id)));
    }

    CWin* win = nullptr;
    CButtonsForm* form = nullptr;
    qvharness::ScopedProgramResources program;
};

std::vector<long> Gaps(const std::vector<std::pair<long, long>>& fired) {
    std::vector<long> gaps;
    for (size_t i = 1; i < fired.size(); ++i) gaps.push_back(fired[i].first - fired[i - 1].first);
    return gaps;
}

TEST_F(ButtonFormTest, AHeldAutoRepeatButtonFiresFasterAndFasterDownToFourTicks) {
    HoldAt(Centre(kRepeatButton));
    ASSERT_GE(form->fired.size(), 12u);
    // The first firing comes at the press, with the button's field id.
    EXPECT_EQ(form->fired[0].second, kRepeatButton);
    const std::vector<long> gaps = Gaps(form->fired);
    const std::vector<long> first(gaps.begin(), gaps.begin() + 8);
    EXPECT_EQ(first, (std::vector<long>{30, 26, 22, 18, 14, 10, 6, 4}));
    for (size_t i = 8; i < gaps.size(); ++i) EXPECT_EQ(gaps[i], 4) << i;
    // The command ran at once each time; nothing was posted.
    EXPECT_EQ(PostedCommandCount(), 0);
}

TEST_F(ButtonFormTest, LeavingTheRepeatButtonMakesTheGapAfterTheNextFiringThirtyAgain) {
    const POINT in = Centre(kRepeatButton);
    const POINT out = Screen(10, 200);
    const DWORD t0 = 16;
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, in.x, in.y, 0);
    QvInputScriptMouse(t0, in.x, in.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(t0 + 16 * 60, out.x, out.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(t0 + 16 * 100, in.x, in.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(t0 + 16 * 170, in.x, in.y, 0);
    QvInputScriptMouse(t0 + 16 * 171, in.x, in.y, 0);
    Play();
    // Inside: 0, 30, 56; outside until 100, where the firing already due runs
    // at once; then 30 and 26 again.
    EXPECT_EQ(Gaps(form->fired), (std::vector<long>{30, 26, 44, 30, 26}));
}

TEST_F(ButtonFormTest, ARepeatButtonWhoseCommandClosesTheWindowStopsTrackingAtOnce) {
    // The third firing disposes the window, its form and the button itself
    // while the mouse button is still down: the tracking loop must not touch
    // any of them again (ASan reports it if it does) and ends at once.
    long closedAt = -1;
    form->closeAfter = 3;
    form->closing = win;
    form->closedAt = &closedAt;
    const HWND hwnd = win->GetWindHnd();
    const POINT p = Centre(kRepeatButton);
    const long start = TQTickCount();
    win = nullptr;
    form = nullptr;
    HoldAt(p);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(WindowObject(hwnd), nullptr);
    // Firings at 0, 30 and 56 ticks after the press: the third one closed it.
    EXPECT_EQ(closedAt - start, 1 + 56);
}

TEST_F(ButtonFormTest, ARepeatButtonWhoseCommandRemovesItStopsTrackingButTheFormLivesOn) {
    form->removeAfter = 2;
    HoldAt(Centre(kRepeatButton));
    // The firing that removed it was the last: the loop let go of the button.
    EXPECT_EQ(form->fired.size(), 2u);
    EXPECT_EQ(form->GetBoxPtr(kRepeatButton, 0), nullptr);
    // The rest of the form still works.
    ClickOn(kOKButton);
    RunPostedCommands();
    EXPECT_EQ(fwtest::LinesWith("app DoCommand 100"), std::vector<std::string>{"app DoCommand 100 arg 2001"});
}

// A busy program takes up the press only as the release comes in: the
// button's tracking may see the release at its very first look at the button.
// A release on the button is a click however soon after the press it comes; a
// release away from it, once the tracking saw the button held, is not.
TEST_F(ButtonFormTest, AClickWhoseReleaseComesAsThePressIsTakenUpStillActs) {
    const POINT on = Centre(kOKButton);
    const RECT& b = Box(kOKButton)->GetFullBounds();
    const POINT off = Screen(b.right + 40, b.bottom + 40);
    struct Case {
        int after;  // ms from the press to the release
        bool away;
    };
    std::vector<Case> cases;
    for (int after = 1; after <= 8; ++after) cases.push_back({after, false});
    // By now the button has the focus: its press is taken up at once, the
    // release comes while it is tracked.
    cases.push_back({300, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.away ? "released away " : "released on the button ") + std::to_string(c.after) +
                     " ms after the press");
        fwtest::Lines().clear();
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, on.x, on.y, 0);
        QvInputScriptMouse(5, on.x, on.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(5 + c.after, c.away ? off.x : on.x, c.away ? off.y : on.y, 0);
        Play();
        RunPostedCommands();
        EXPECT_EQ(fwtest::LinesWith("app DoCommand 100").size(), c.away ? 0u : 1u);
        // Apart, so that the next press is not a double click.
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, off.x, off.y, 0);
        QvInputScriptMouse(1000, off.x, off.y, 0);
        Play();
    }
}

TEST_F(ButtonFormTest, ReturnOrSpaceShowsTheButtonPressedForTenTicksThenActs) {
    form->SelectField(kPlainButton);
    const long before = TQTickCount();
    form->HandleKey(' ', ' ');
    ASSERT_EQ(form->validatedAt.size(), 1u);
    EXPECT_EQ(form->validatedAt[0] - before, 10);
    EXPECT_EQ(Validations(kPlainButton), 1);

    // The default button posts its command with its field id.
    form->SelectField(kFirstName);
    form->HandleKey(13, 13);
    RunPostedCommands();
    EXPECT_EQ(fwtest::LinesWith("app DoCommand 100"), std::vector<std::string>{"app DoCommand 100 arg 2001"});
}

TEST_F(ButtonFormTest, ARightClickOnAButtonNeitherTracksNorActs) {
    ClickOn(kOKButton);
    RunPostedCommands();
    EXPECT_EQ(fwtest::LinesWith("app DoCommand 100"), std::vector<std::string>{"app DoCommand 100 arg 2001"});
    fwtest::Lines().clear();
    const POINT p = Centre(kOKButton);
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, p.x, p.y, 0);
    QvInputScriptMouse(5, p.x, p.y, QV_MOUSE_RIGHT);
    QvInputScriptMouse(40, p.x, p.y, 0);
    QvInputScriptMouse(45, p.x, p.y, 0);
    Play();
    RunPostedCommands();
    EXPECT_TRUE(fwtest::LinesWith("app DoCommand 100").empty());
}

TEST_F(ButtonFormTest, AServerFormsButtonDoesNotPostACommandOfTheWholeProgram) {
    auto* ok = Box<CButton>(kOKButton);
    const int32_t quit = 1;
    ok->SetProperty(kBoxPropCmd, &quit, 4, kPropInt32);
    // A local form may.
    form->SelectField(kOKButton);
    form->HandleKey(' ', ' ');
    EXPECT_EQ(PostedCommandCount(), 1);
    ClearPostedCommands();

    form->SetServerTemplate(1);
    form->HandleKey(' ', ' ');
    EXPECT_EQ(PostedCommandCount(), 0);
    // Its own commands still go.
    const int32_t mine = 100;
    ok->SetProperty(kBoxPropCmd, &mine, 4, kPropInt32);
    form->HandleKey(' ', ' ');
    EXPECT_EQ(PostedCommandCount(), 1);
    ClearPostedCommands();

    // Nor does an auto-repeat button run one.
    auto* repeat = Box<CButton>(kRepeatButton);
    repeat->SetProperty(kBoxPropCmd, &quit, 4, kPropInt32);
    HoldAt(Centre(kRepeatButton), 50);
    EXPECT_TRUE(form->fired.empty());
}

TEST_F(ButtonFormTest, AURLButtonShowsItsURLAndOpensOnlyWhatTheLauncherAllows) {
    namespace fs = std::filesystem;
    const fs::path record = fs::path(qvtest::Home()) / "opened.txt";
    const fs::path opener = fs::path(qvtest::Home()) / "opener.sh";
    {
        std::ofstream o(opener);
        o << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    fs::remove(record);
    QvSetUrlOpener(opener.string());

    auto* url = Box<URLButton>(kURLButton);
    char tip[80];
    EXPECT_EQ(url->GetToolTip(tip, sizeof tip), static_cast<int32_t>(sizeof kSiteURL - 1));
    EXPECT_STREQ(tip, kSiteURL);

    const std::string longest = "https://example.com/" + std::string(235, 'a');  // 255 bytes
    const std::string tooLong = longest + "a";
    const std::string urls[] = {"file:///etc/passwd", "", tooLong, "javascript:alert(1)", longest, kSiteURL};
    for (const std::string& u : urls) {
        url->SetURL(u.data(), static_cast<int32_t>(u.size()));
        ClickOn(kURLButton);
    }
    std::ifstream in(record);
    std::vector<std::string> opened;
    for (std::string l; std::getline(in, l);) opened.push_back(l);
    EXPECT_EQ(opened, (std::vector<std::string>{longest, kSiteURL}));
}

TEST_F(ButtonFormTest, AMissingIconIsAskedForOnceUntilItIsSetAgain) {
    auto* button = Box<CButton>(kIconButton);
    button->SetLong(31999);  // no such icon
    button->DrawImmediate(kDrawAll);
    button->DrawImmediate(kDrawAll);
    EXPECT_EQ(form->missing, (std::vector<std::pair<int16_t, int16_t>>{{kIconButton, 31999}}));
    std::vector<uint8_t> record(20, 0);
    record[18] = 31999 >> 8;
    record[19] = 31999 & 0xFF;
    button->SetExtraData(kExtraButtonIcon, record.data(), 20);
    button->DrawImmediate(kDrawAll);
    EXPECT_EQ(form->missing.size(), 2u);
    // An icon that is there is not asked for.
    button->SetLong(15001);
    button->DrawImmediate(kDrawAll);
    EXPECT_EQ(form->missing.size(), 2u);
}

TEST_F(ButtonFormTest, ClicksCycleTheThreeStateCheckBoxAndValidateIt) {
    auto* box = Box<CCheckBox>(kThreeStateBox);
    std::vector<int32_t> states;
    for (int n = 0; n < 4; ++n) {
        ClickOn(kThreeStateBox);
        int32_t v = -1;
        box->GetLong(&v);
        states.push_back(v);
    }
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 0, 1}));
    EXPECT_EQ(Validations(kThreeStateBox), 4);
    EXPECT_TRUE(form->IsDirty());
    // Space toggles the focused box; a two-state box goes back to 0.
    form->SelectField(kPlainBox);
    form->HandleKey(' ', ' ');
    EXPECT_EQ(form->GetLong(int16_t{kPlainBox}), 0);
    form->HandleKey(' ', ' ');
    EXPECT_EQ(form->GetLong(int16_t{kPlainBox}), 1);
}

TEST_F(ButtonFormTest, ClickedRadioButtonsGiveTheGroupTheirValues) {
    auto* group = Box<CRadioGroup>(kRadioGroup);
    ASSERT_NE(group, nullptr);
    const int16_t second = kRadioFirst + 1, third = kRadioFirst + 2;
    ClickOn(second);
    int32_t v = 0;
    ASSERT_EQ(group->GetLong(&v), 1);
    EXPECT_EQ(v, 2);
    ClickOn(third);
    ASSERT_EQ(group->GetLong(&v), 1);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(Box<CRadioButton>(second)->GetState(), 0);
    EXPECT_EQ(Validations(third), 1);
    // A click on the button that is on does nothing; space runs it again.
    ClickOn(third);
    EXPECT_EQ(Validations(third), 1);
    form->HandleKey(' ', ' ');
    EXPECT_EQ(Validations(third), 2);
    EXPECT_EQ(form->GetLong(int16_t{kRadioGroup}), 3);
}

TEST_F(ButtonFormTest, AnIconStringRedrawsOnlyForANewIcon) {
    auto* icon = Box<CStringWithIcon>(kIconString);
    int32_t v = 0;
    EXPECT_EQ(icon->GetLong(&v), 1);
    EXPECT_EQ(v, 15001);
    EXPECT_EQ(icon->SetLong(15001), 0);
    EXPECT_EQ(icon->SetLong(15003), 1);
    EXPECT_EQ(icon->GetResourceID(), 15003);
    // Its editor starts after the icon.
    RECT size{0, 0, 0, 0};
    auto* plain = Box<CStringField>(kFirstName);
    plain->GetOptimalSize(&size, 0, 0);
    RECT withIcon{0, 0, 0, 0};
    icon->SetText("Ann", 3);
    icon->GetOptimalSize(&withIcon, 0, 0);
    EXPECT_EQ(withIcon.right - size.right, kIconStringTextOffset);
}

TEST_F(ButtonFormTest, AConcatenationShowsTheFieldsJoinedWhenDrawn) {
    auto* join = Box<CConcatenation>(kConcatenation);
    EXPECT_EQ(join->GetFieldIDs(), (std::vector<int16_t>{kFirstName, kLastName}));
    join->DrawImmediate(kDrawAll);
    char text[64] = {};
    EXPECT_EQ(std::string(text, static_cast<size_t>(join->GetText(text, 63))), "Ann, Bob");
    form->SetText(int16_t{kLastName}, "", 0);
    join->DrawImmediate(kDrawAll);
    EXPECT_EQ(std::string(text, static_cast<size_t>(join->GetText(text, 63))), "Ann, ");

    // Each id ends with a semicolon: without the last one only the first is read,
    // without any there is no list and the field keeps its own text.
    const struct {
        const char* ids;
        std::vector<int16_t> want;
        bool list;
    } cases[] = {{"1001;1002;", {1001, 1002}, true}, {"1001;1002", {1001}, true}, {"1001", {}, false}};
    for (const auto& c : cases) {
        auto* other = new CConcatenation;
        other->SetProperty(kConcatenationPropFieldIDs, c.ids, static_cast<int32_t>(std::strlen(c.ids)), kPropText);
        EXPECT_EQ(other->GetFieldIDs(), c.want) << c.ids;
        EXPECT_EQ(other->HasIDList(), c.list) << c.ids;
        other->Dispose();
    }
}

TEST(ConcatenationJoin, SeparatorsFollowNonEmptyTextsAndTheJoinStopsAt512Bytes) {
    EXPECT_EQ(JoinFieldTexts({"A", "", "C"}, ", "), "A, C");
    EXPECT_EQ(JoinFieldTexts({"A", "B", ""}, ", "), "A, B, ");
    EXPECT_EQ(JoinFieldTexts({"A"}, ", "), "A");
    const std::string x(300, 'x'), y(300, 'y');
    const std::string joined = JoinFieldTexts({x, y}, ", ");
    EXPECT_EQ(joined.size(), 512u);
    EXPECT_EQ(joined, x + ", " + std::string(210, 'y'));
    // A separator that does not fit whole is left out.
    const std::string nearly(511, 'n');
    EXPECT_EQ(JoinFieldTexts({nearly, "z"}, ", "), nearly + "z");
}

TEST_F(ButtonFormTest, AMarqueeEntersFromTheRightAndTakesANewTextOfAnotherLength) {
    auto* marquee = Box<CMarqueeField>(kMarquee);
    ASSERT_NE(marquee->GetTimer(), nullptr);
    marquee->DrawImmediate(kDrawAll);
    // 100 pixels wide: the text starts 96 pixels right of the content's left.
    EXPECT_EQ(marquee->GetOffset(), -96);
    const int32_t width = marquee->GetTextWidth();
    EXPECT_GT(width, 0);
    marquee->ScrollText();
    marquee->ScrollText();
    EXPECT_EQ(marquee->GetOffset(), -88);

    // The text is not held locked between drawings: a longer one is taken.
    const std::string longer = "A much longer line of scrolling news";
    EXPECT_EQ(marquee->SetText(longer.data(), static_cast<int32_t>(longer.size())),
              static_cast<int32_t>(longer.size()));
    marquee->DrawImmediate(kDrawAll);
    EXPECT_GT(marquee->GetTextWidth(), width);
    EXPECT_EQ(marquee->GetOffset(), -96);

    // Past the text's width it enters from the right again.
    while (marquee->GetOffset() <= marquee->GetTextWidth() - kMarqueeStep) marquee->ScrollText();
    marquee->ScrollText();
    EXPECT_EQ(marquee->GetOffset(), -96);

    // A read-only form stops it.
    form->SetMode(kFormReadOnly);
    marquee->ScrollText();
    EXPECT_EQ(marquee->GetOffset(), -96);
}

}  // namespace
