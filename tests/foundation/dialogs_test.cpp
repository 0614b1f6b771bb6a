#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/startup.h"
#include "foundation/tqstrings.h"
#include "platform/display_driver.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/dialog.h"
#include "tests/foundation/dialog_fixture.h"
#include "tests/support/scripted_display.h"

namespace {

using dialogtest::DialogsTest;
using dialogtest::FormDialogTest;
using dialogtest::P;

// Without a user (the program's own null driver) the box is not answered with its
// default button ("Yes", replace): it backs out with Cancel, and the log says so.
TEST_F(DialogsTest, FileReplaceBoxWithNobodyToAnswerTakesCancel) {
    Str255 name;
    CtoPstrcpy(name, "REPORT.TXT");
    const QvDisplayDriver* scripted = QvInstallDisplayDriver(nullptr);
    testing::internal::CaptureStderr();
    int answer = TQMessageBoxWithParameters(1116, name);
    std::string log = testing::internal::GetCapturedStderr();
    QvInstallDisplayDriver(scripted);
    EXPECT_EQ(answer, 4);  // "Cancel"
    EXPECT_NE(log.find("nobody to answer the dialog"), std::string::npos) << log;
    EXPECT_NE(log.find("Cancel path"), std::string::npos) << log;
    EXPECT_TRUE(TQRecordedDialogs().empty());  // the tests' driver was not asked
    // Whatever the Escape result, nobody answering closes the dialog: code 2.
    QvInstallDisplayDriver(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SuperDoGenericDialog(1, nullptr, nullptr, nullptr, -1, -1, 1003), 2);
    testing::internal::GetCapturedStderr();
    QvInstallDisplayDriver(scripted);
}

TEST_F(DialogsTest, FileReplaceBoxShowsFourButtonsAndAnswersThePressedOne) {
    Str255 name;
    CtoPstrcpy(name, "REPORT.TXT");
    struct Case {
        std::vector<TQDialogAnswer> answers;
        int want;
    } cases[] = {
        {{{1003}}, 3},                   // "No"
        {{{1001}}, 1},                   // "Yes"
        {{{1004}}, 4},                   // "Cancel"
        {{{2}}, 4},                      // closed: the last button
        {{}, 1},                         // no answer: the default button
        // Escape typed into the box gives command 4, which is no control of the box.
        {{{kTQDialogEscapeKey}, {1003}}, 3},
        {{{1005}, {1002}}, 2},           // the icon is no button: the box stays
    };
    for (auto& c : cases) {
        TQClearRecordedDialogs();
        TQScriptDialogAnswers(c.answers);
        EXPECT_EQ(TQMessageBoxWithParameters(1116, name), c.want);
        ASSERT_EQ(TQRecordedDialogs().size(), 1u);
    }
    const TQRecordedDialog d = TQRecordedDialogs().back();
    EXPECT_EQ(d.templateId, 1);
    EXPECT_EQ(d.title, "Confirm File Replace");
    const char* buttons[] = {"Yes", "Yes All", "No", "Cancel"};
    for (int i = 0; i < 4; ++i) {
        const TQRecordedControl* b = d.Control(1001 + i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text, buttons[i]);
        EXPECT_TRUE(b->visible);
    }
    EXPECT_NE(d.Control(1006)->text.find("\"REPORT.TXT\""), std::string::npos);
    EXPECT_EQ(ghLastDLog, nullptr);
}

TEST_F(DialogsTest, ParametersFillTitleTextAndButtonsMissingButtonsHide) {
    Str255 verb, count;
    CtoPstrcpy(verb, "open");
    CtoPstrcpy(count, "10");
    TQScriptDialogAnswers({{1002}});
    EXPECT_EQ(TQMessageBoxWithParameters(1102, verb, count), 2);
    const TQRecordedDialog d = TQRecordedDialogs().back();
    EXPECT_EQ(d.title, "Open Many");
    EXPECT_EQ(d.Control(1006)->text, "Do you really want to open 10 items ?");
    EXPECT_TRUE(d.Control(1002)->visible);
    EXPECT_FALSE(d.Control(1003)->visible);
    EXPECT_FALSE(d.Control(1004)->visible);

    // Closing a two-button box answers the second button.
    TQScriptDialogAnswers({{2}});
    EXPECT_EQ(TQMessageBoxWithParameters(1102, verb, count), 2);
    // A list without a title shows nothing and answers 2.
    size_t shown = TQRecordedDialogs().size();
    EXPECT_EQ(TQMessageBoxWithParameters(4321), 2);
    EXPECT_EQ(TQRecordedDialogs().size(), shown);
}

TEST_F(DialogsTest, LongMessageGrowsTheBoxAndMovesTheButtons) {
    Str255 shortName, longName;
    CtoPstrcpy(shortName, "A");
    std::string many;
    for (int i = 0; i < 30; ++i) many += "wordy name ";
    CtoPstrcpy(longName, many.c_str());
    TQMessageBoxWithParameters(1116, shortName);
    TQMessageBoxWithParameters(1116, longName);
    ASSERT_EQ(TQRecordedDialogs().size(), 2u);
    const TQRecordedDialog small = TQRecordedDialogs()[0];
    const TQRecordedDialog big = TQRecordedDialogs()[1];
    int textGrowth = big.Control(1006)->rect.bottom - small.Control(1006)->rect.bottom;
    int boxGrowth = (big.rect.bottom - big.rect.top) - (small.rect.bottom - small.rect.top);
    EXPECT_GT(textGrowth, 0);
    EXPECT_EQ(boxGrowth, textGrowth);
    for (int id = 1001; id <= 1004; ++id)
        EXPECT_EQ(big.Control(id)->rect.top - small.Control(id)->rect.top, textGrowth) << id;
    // The text keeps its top-left corner.
    EXPECT_EQ(big.Control(1006)->rect.top, small.Control(1006)->rect.top);
    EXPECT_EQ(big.Control(1006)->rect.left, small.Control(1006)->rect.left);
}

TEST_F(DialogsTest, TextEntryBoxReadsBackOnlyOnTheFirstButton) {
    Str255 text;
    CtoPstrcpy(text, "before");
    TQScriptDialogAnswers({{1002, {{1007, "typed"}}}});
    EXPECT_EQ(TQGetStringBox(1153, text, 23), 2);
    EXPECT_EQ(P(text), "before");
    const TQRecordedDialog d = TQRecordedDialogs().back();
    EXPECT_EQ(d.title, "Give Alias");
    EXPECT_EQ(d.Control(1005)->text, "Give an alias of the selected item to a user.");
    EXPECT_EQ(d.Control(1006)->text, "User ID:");
    EXPECT_EQ(d.Control(1001)->text, "Give Alias");
    EXPECT_EQ(d.Control(1002)->text, "Cancel");
    EXPECT_FALSE(d.Control(1003)->visible);

    TQScriptDialogAnswers({{1001, {{1007, "a user id that is far too long for the box"}}}});
    EXPECT_EQ(TQGetStringBox(1153, text, 23), 1);
    EXPECT_EQ(P(text), "a user id that is far t");
    // The edit box starts with the caller's text, cut to the maximum.
    TQScriptDialogAnswers({{1001}});
    EXPECT_EQ(TQGetStringBox(1153, text, 23), 1);
    EXPECT_EQ(TQRecordedDialogs().back().Control(1007)->text, "a user id that is far t");
    EXPECT_EQ(P(text), "a user id that is far t");
    TQScriptDialogAnswers({{2}});
    EXPECT_EQ(TQGetStringBox(1153, text, 23), 2);  // closed: the number of buttons
}

TEST(ParamStringTest, SubstitutesAndBounds) {
    Str255 p0, p1, p3;
    CtoPstrcpy(p0, "zero");
    CtoPstrcpy(p1, "one");
    CtoPstrcpy(p3, "three");
    struct Case {
        const char* in;
        int16_t max;
        const char* want;
    } cases[] = {
        {"^0 and ^1", 255, "zero and one"},
        {"^^", 255, "^"},
        {"a^5b", 255, "a5b"},
        {"[^2]", 255, "[]"},  // null parameter 2
        {"^3^3", 255, "threethree"},
        {"^0^0^0", 7, "zerozer"},
        {"end^", 255, "end^"},
        {"", 255, ""},
    };
    for (const auto& c : cases) {
        Str255 s;
        CtoPstrcpy(s, c.in);
        ParamString(s, c.max, p0, p1, nullptr, p3);
        EXPECT_EQ(P(s), c.want) << c.in;
    }
    // Never more than 255 characters, whatever the parameters.
    Str255 big, s;
    std::string b(200, 'x');
    CtoPstrcpy(big, b.c_str());
    CtoPstrcpy(s, "^0^0^0");
    ParamString(s, 1000, big, nullptr, nullptr, nullptr);
    EXPECT_EQ(s[0], 255);
}

TEST_F(DialogsTest, DeferredErrorKeepsOnlyTheLast) {
    Str255 a, b;
    CtoPstrcpy(a, "first");
    CtoPstrcpy(b, "second");
    GlobErrReported = 0;
    SuperReportError(4043, 0, a);
    ReportError(4105, b);
    EXPECT_EQ(GlobErrReported, 1);
    EXPECT_EQ(GlobMsgCode, 0);
    EXPECT_EQ(GlobErrCode, 4105);
    EXPECT_EQ(P(GlobErrStr), "second");
    EXPECT_TRUE(QvRecordedMessageBoxes().empty());  // nothing shown at once
    SuperReportError(1, 2, nullptr);
    EXPECT_EQ(GlobErrStr[0], 0);
    GlobErrReported = 0;
}

int gNested = 0;
int NestingPresenter(HWND, const char*, const char*, UINT) {
    Str255 t;
    CtoPstrcpy(t, "nested");
    if (++gNested < 6) SuperErrorDialog(0, 6001, t);
    return IDOK;
}

TEST_F(DialogsTest, ErrorBoxesNestAtMostThreeDeep) {
    QvSetMessageBoxPresenter(NestingPresenter);
    gNested = 0;
    Str255 t;
    CtoPstrcpy(t, "outer");
    SuperErrorDialog(4043, 4105, t);
    QvSetMessageBoxPresenter(nullptr);
    // Boxes are recorded as they close: the innermost first, the outer last.
    ASSERT_EQ(QvRecordedMessageBoxes().size(), 3u);
    const QvRecordedBox outer = QvRecordedMessageBoxes()[2];
    EXPECT_EQ(outer.text, "You must first open a Quenvar settings file.\n\nFile not found\n\nouter\n\n[4043:4105]");
    EXPECT_EQ(outer.caption, "Error");  // the system's default caption
    EXPECT_EQ(outer.type & MB_TASKMODAL, MB_TASKMODAL);
    EXPECT_EQ(outer.owner, nullptr);
    EXPECT_EQ(QvRecordedMessageBoxes()[0].caption, "");  // message code 0
    EXPECT_EQ(QvRecordedMessageBoxes()[0].text, "Out of Memory.\n\nnested\n\n[6001]");
    // A box shown again afterwards: the count went back down.
    ErrorDialog(6001, t);
    EXPECT_EQ(QvRecordedMessageBoxes().size(), 4u);
}

struct FormData {
    int check = 1;
    int radio = 2;
    long number = -42;
    std::vector<int> hits;
    bool consumeApply = true;
};

void FormGetSet(HWND dialog, void* data, int set) {
    auto* f = static_cast<FormData*>(data);
    f->check = GetSetCheck(dialog, 20, f->check, set);
    f->radio = GetSetRadio(dialog, 31, 33, f->radio, set);
    f->number = GetSetDItemNum(dialog, 10, f->number, set);
}

int FormHit(HWND, void* data, int command) {
    auto* f = static_cast<FormData*>(data);
    f->hits.push_back(command);
    return command == 7 && f->consumeApply;
}

TEST_F(FormDialogTest, GetSetCallbacksMoveDataInAndOut) {
    FormData f;
    // Radio 31 chosen, box unchecked, a number typed, Apply consumed, then OK.
    TQScriptDialogAnswers({{31}, {7, {{10, "-17"}}, {{20, 0}}}, {1}});
    EXPECT_EQ(SuperDoGenericDialog(500, FormGetSet, FormHit, &f, 31, 33, 2), 1);
    EXPECT_EQ(f.radio, 0);
    EXPECT_EQ(f.check, 0);
    EXPECT_EQ(f.number, -17);
    EXPECT_EQ(f.hits, (std::vector<int>{31, 7, 1}));
    const TQRecordedDialog d = TQRecordedDialogs().back();
    EXPECT_TRUE(d.Control(31)->checked);
    EXPECT_FALSE(d.Control(33)->checked);

    // Values are set at start-up: a dialog closed at once reports them unchanged.
    FormData g;
    TQScriptDialogAnswers({{2}});
    EXPECT_EQ(SuperDoGenericDialog(500, FormGetSet, nullptr, &g, 31, 33, 2), 2);
    EXPECT_TRUE(TQRecordedDialogs().back().Control(33)->checked);
    EXPECT_TRUE(TQRecordedDialogs().back().Control(20)->checked);
    EXPECT_EQ(TQRecordedDialogs().back().Control(10)->text, "-42");

    // Escape typed into the dialog window runs its cancel result as a command.
    TQScriptDialogAnswers({{kTQDialogEscapeKey}});
    EXPECT_EQ(SuperDoGenericDialog(500, nullptr, nullptr, &g, -1, -1, 7), 7);
    TQScriptDialogAnswers({{kTQDialogEscapeKey}});
    EXPECT_EQ(SuperDoGenericDialog(500, nullptr, nullptr, &g, -1, -1, 2), 2);

    // GetStr: edit control 3 moved in and back on OK.
    Str255 s;
    CtoPstrcpy(s, "start");
    TQScriptDialogAnswers({{1, {{3, "changed text"}}}});
    EXPECT_EQ(GetStr(500, s, 7), 1);
    EXPECT_EQ(P(s), "changed");
    EXPECT_EQ(Warning(4999), -1);  // no such template, no dialog
}

// Whichever radio button of the group the user chose, the first, one in the
// middle or the last, is read back as its place in the group.
TEST_F(FormDialogTest, EachRadioButtonOfAGroupIsReadBackAsItsPlace) {
    for (int chosen : {31, 32, 33}) {
        FormData f;
        f.radio = chosen == 31 ? 2 : 0;  // another one was on at the start
        TQScriptDialogAnswers({{chosen}, {1}});
        EXPECT_EQ(SuperDoGenericDialog(500, FormGetSet, FormHit, &f, 31, 33, 2), 1) << chosen;
        EXPECT_EQ(f.radio, chosen - 31) << chosen;
        const TQRecordedDialog d = TQRecordedDialogs().back();
        for (int id = 31; id <= 33; ++id) EXPECT_EQ(d.Control(id)->checked, id == chosen) << chosen << " " << id;
    }
}

TEST_F(FormDialogTest, LoginAndWarningWorkWithAnyTemplateOfTheProgram) {
    Str255 user, password;
    CtoPstrcpy(user, "anna");
    CtoPstrcpy(password, "old");
    TQScriptDialogAnswers({{1, {{11, "bertram"}, {12, "s3cret-and-long"}}}});
    EXPECT_EQ(LoginDialog(501, 11, user, 20, 12, password, 6), 1);
    EXPECT_EQ(P(user), "bertram");
    EXPECT_EQ(P(password), "s3cret");
    EXPECT_EQ(TQRecordedDialogs().back().title, "Log In");
    // Closed: nothing read back.
    TQScriptDialogAnswers({{2, {{11, "other"}}}});
    EXPECT_EQ(LoginDialog(501, 11, user, 20, 12, password, 6), 2);
    EXPECT_EQ(P(user), "bertram");
    TQScriptDialogAnswers({{7}});
    EXPECT_EQ(Warning(500), 7);  // Apply is a push button of its own
}

// Owner-drawn button 600 of template 501 shows bitmap 600 (4 x 2 pixels of black
// and white) and-ed into its top left corner.
struct Pixels {
    uint32_t inside[2][6];  // the control's first two rows, six pixels each
    uint32_t before;        // left of the control
};

void ReadOwnerDrawn(QvModalRun& run, void* ctx) {
    auto* p = static_cast<Pixels*>(ctx);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    RECT r{};
    GetWindowRect(GetDlgItem(run.window, 600), &r);
    RECT w{};
    GetWindowRect(run.window, &w);
    QvSurface* s = QvWindowSurface(run.window);
    const uint32_t* px = QvSurfacePixels(s);
    int stride = QvSurfaceStride(s) / 4;
    int x0 = r.left - w.left, y0 = r.top - w.top;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) p->inside[y][x] = px[(y0 + y) * stride + x0 + x] & 0xFFFFFF;
    p->before = px[y0 * stride + x0 - 1] & 0xFFFFFF;
    EndDialog(run.window, 1);
}

TEST_F(FormDialogTest, OwnerDrawnItemShowsItsBitmapAndedIn) {
    Pixels p{};
    TQSetDialogHandler(ReadOwnerDrawn, &p);
    Str255 a, b;
    a[0] = b[0] = 0;
    EXPECT_EQ(LoginDialog(501, 11, a, 20, 12, b, 20), 1);
    uint32_t background = p.before;
    // Black and anything gives black; white and the background the background;
    // beyond the bitmap nothing changes.
    const uint32_t want[2][6] = {{0, 0, background, background, background, background},
                                 {background, background, 0, 0, background, background}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(p.inside[y][x], want[y][x]) << x << "," << y;
    EXPECT_NE(background, 0u);
}

HWND gOther = nullptr;
bool gOtherWasEnabled = true;
HWND gSeenInside = nullptr;
int InsideHit(HWND dialog, void*, int) {
    gOtherWasEnabled = IsWindowEnabled(gOther);
    gSeenInside = ghLastDLog;
    (void)dialog;
    return 0;
}

TEST_F(FormDialogTest, OtherWindowsAreDisabledWhileADialogRuns) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DialogsTestOther";
    RegisterClassA(&wc);
    gOther = CreateWindowExA(0, "DialogsTestOther", "other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(gOther, nullptr);
    FormData f;
    TQScriptDialogAnswers({{1}});
    EXPECT_EQ(SuperDoGenericDialog(500, nullptr, InsideHit, &f, -1, -1, 2), 1);
    EXPECT_FALSE(gOtherWasEnabled);
    EXPECT_NE(gSeenInside, nullptr);
    EXPECT_TRUE(IsWindowEnabled(gOther));
    EXPECT_EQ(ghLastDLog, nullptr);
    DestroyWindow(gOther);
    UnregisterClassA("DialogsTestOther", nullptr);
}

}  // namespace
