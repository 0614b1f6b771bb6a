// The dialog manager: templates laid out in dialog units of their font and drawn
// there, the item helpers, the default button, modal runs and the Cancel path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/button.h"
#include "platform/dialog.h"
#include "platform/display_driver.h"
#include "platform/resources.h"
#include "platform/static.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/platform/win_fixture.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"

extern const QvResourceTable kQvTestResources;

namespace {

INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Ends the dialog with the id of any button clicked (not on other controls'
// notices, such as an edit control's).
INT_PTR CALLBACK EndingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Dispatches everything waiting, painting included.
void Drain() {
    MSG m;
    for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

RECT ClientRectOf(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class DialogTest : public wintest::WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        module_ = QvRegisterResourceModule(&kQvTestResources);
    }
    void TearDown() override {
        TQSetDialogHandler(nullptr, nullptr);
        QvUnregisterResourceModule(module_);
        WinTest::TearDown();
    }
    HINSTANCE module_ = nullptr;
};

// Templates use 8-point "MS Sans Serif", which the pinned fonts give as an
// 11-pixel font 12 pixels high with letters 6 pixels wide on average.
TEST_F(DialogTest, ControlsSitAtTheirDialogUnitsInPixels) {
    HWND dialog = CreateDialogParamA(QvProgramInstance(), MAKEINTRESOURCEA(1), nullptr, PlainProc, 0);
    ASSERT_NE(dialog, nullptr);
    auto font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    SIZE base = QvDialogBaseUnits(font);
    EXPECT_EQ(base.cx, 6);
    EXPECT_EQ(base.cy, 12);
    // Template 1, as x, y, cx, cy in dialog units -> pixels (x * 6 / 4, y * 12 / 8,
    // halves rounded up).
    struct Case {
        int id;
        RECT want;
    } cases[] = {
        {1006, {51, 6, 51 + 345, 6 + 86}},    // 34,4 230x57
        {1004, {48, 104, 48 + 81, 104 + 18}}, // 32,69 54x12
        {1003, {146, 104, 146 + 81, 104 + 18}},
        {1002, {233, 104, 233 + 81, 104 + 18}},  // 155 * 1.5 = 232.5
        {1001, {320, 104, 320 + 81, 104 + 18}},
        {1005, {6, 6, 6 + 30, 6 + 30}},
    };
    for (const Case& c : cases) {
        RECT r = ClientRectOf(dialog, c.id);
        EXPECT_EQ(r.left, c.want.left) << c.id;
        EXPECT_EQ(r.top, c.want.top) << c.id;
        EXPECT_EQ(r.right, c.want.right) << c.id;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.id;
    }
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 410);  // 273 dialog units
    EXPECT_EQ(client.bottom, 128);  // 85
    RECT mapped{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(dialog, &mapped));
    EXPECT_EQ(mapped.left, 6);
    EXPECT_EQ(mapped.bottom, 24);
    // The template's class, style and text come through.
    char cls[16];
    GetClassNameA(GetDlgItem(dialog, 1001), cls, sizeof cls);
    EXPECT_STREQ(cls, "BUTTON");
    // The focus starts on the first tab stop, button 1004, which shows the default
    // frame while it has the focus; the template's default stays 1001.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1004));
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, 1004), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, 1001), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(1001, DC_HASDEFID));
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, 1005), GWL_STYLE) & SS_TYPEMASK, SS_ICON);
    char text[32];
    EXPECT_EQ(GetDlgItemTextA(dialog, 1004, text, sizeof text), 8u);
    EXPECT_STREQ(text, "Button 4");
    DestroyWindow(dialog);
}

// Reads back the dialog as a PNG and finds each button's edge exactly where its
// dialog units put it: face colour outside, the button's frame on its first and
// last pixels.
void ExpectButtonsWhereTheyBelong(HWND dialog, const std::vector<int>& ids, const std::string& png) {
    Drain();
    ASSERT_TRUE(QvWriteWindowPng(dialog, png.c_str()));
    int w = 0, h = 0;
    std::vector<uint32_t> rgba;
    ASSERT_TRUE(gditest::ReadPng(png, w, h, rgba));
    RECT window{};
    GetWindowRect(dialog, &window);
    ASSERT_EQ(w, window.right - window.left);
    ASSERT_EQ(h, window.bottom - window.top);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    int ox = origin.x - window.left, oy = origin.y - window.top;
    COLORREF faceRef = GetSysColor(COLOR_BTNFACE);
    uint32_t face = GetRValue(faceRef) | (GetGValue(faceRef) << 8) | (GetBValue(faceRef) << 16);
    auto px = [&](int x, int y) { return rgba[static_cast<size_t>(y + oy) * w + (x + ox)] & 0xFFFFFF; };
    for (int id : ids) {
        RECT r = ClientRectOf(dialog, id);
        int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
        EXPECT_EQ(px(r.left - 1, my), face) << id;
        EXPECT_NE(px(r.left, my), face) << id;
        EXPECT_NE(px(r.right - 1, my), face) << id;
        EXPECT_EQ(px(r.right, my), face) << id;
        EXPECT_EQ(px(mx, r.top - 1), face) << id;
        EXPECT_NE(px(r.left + 1, r.top), face) << id;
        EXPECT_NE(px(r.left + 1, r.bottom - 1), face) << id;
        EXPECT_EQ(px(mx, r.bottom), face) << id;
    }
}

TEST_F(DialogTest, PicturesOfTheTwoGenericDialogsMatchTheirLayout) {
    HWND box = CreateDialogParamA(QvProgramInstance(), MAKEINTRESOURCEA(1), nullptr, PlainProc, 0);
    ASSERT_NE(box, nullptr);
    ShowWindow(box, SW_SHOW);
    ExpectButtonsWhereTheyBelong(box, {1001, 1002, 1003, 1004}, qvtest::Home() + "/dialog1.png");
    DestroyWindow(box);

    HWND entry = CreateDialogParamA(QvProgramInstance(), MAKEINTRESOURCEA(2), nullptr, PlainProc, 0);
    ASSERT_NE(entry, nullptr);
    ShowWindow(entry, SW_SHOW);
    // The edit box is framed like the buttons.
    ExpectButtonsWhereTheyBelong(entry, {1001, 1002, 1003, 1007}, qvtest::Home() + "/dialog2.png");
    RECT edit = ClientRectOf(entry, 1007);
    EXPECT_EQ(edit.left, 83);   // 55 dialog units
    EXPECT_EQ(edit.top, 42);    // 28
    EXPECT_EQ(edit.right - edit.left, 233);  // 155
    DestroyWindow(entry);
}

TEST_F(DialogTest, ItemHelpers) {
    HWND dialog = CreateDialogParamA(module_, MAKEINTRESOURCEA(500), nullptr, PlainProc, 0);
    ASSERT_NE(dialog, nullptr);
    struct IntCase {
        const char* text;
        BOOL isSigned;
        UINT want;
        BOOL ok;
    } ints[] = {
        {"42", TRUE, 42, TRUE},     {" -17 ", TRUE, static_cast<UINT>(-17), TRUE},
        {"-17", FALSE, 0, FALSE},   {"4294967295", FALSE, 4294967295u, TRUE},
        {"4294967296", FALSE, 0, FALSE}, {"2147483648", TRUE, 0, FALSE},
        {"12ab", TRUE, 0, FALSE},   {"", TRUE, 0, FALSE},
    };
    for (const IntCase& c : ints) {
        SetDlgItemTextA(dialog, 10, c.text);
        BOOL ok = !c.ok;
        EXPECT_EQ(GetDlgItemInt(dialog, 10, &ok, c.isSigned), c.want) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    SetDlgItemInt(dialog, 10, static_cast<UINT>(-5), TRUE);
    char text[16];
    GetDlgItemTextA(dialog, 10, text, sizeof text);
    EXPECT_STREQ(text, "-5");
    SetDlgItemInt(dialog, 10, static_cast<UINT>(-5), FALSE);
    GetDlgItemTextA(dialog, 10, text, sizeof text);
    EXPECT_STREQ(text, "4294967291");
    EXPECT_EQ(GetDlgItemTextA(dialog, 999, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");

    EXPECT_TRUE(CheckRadioButton(dialog, 31, 33, 32));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 31), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 32), BST_CHECKED);
    CheckRadioButton(dialog, 31, 33, 33);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 32), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 33), BST_CHECKED);
    EXPECT_TRUE(CheckDlgButton(dialog, 20, BST_CHECKED));
    EXPECT_EQ(SendDlgItemMessageA(dialog, 20, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_FALSE(CheckDlgButton(dialog, 999, BST_CHECKED));
    // Push buttons and group boxes have no check.
    CheckDlgButton(dialog, 1, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1), 0u);

    // The default button: the template's, then the one set.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(1, DC_HASDEFID));
    SendMessageA(dialog, DM_SETDEFID, 7, 0);
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(7, DC_HASDEFID));
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, 7), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, 1), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    DestroyWindow(dialog);
}

// Tab and group order skip hidden and disabled controls and wrap.
TEST_F(DialogTest, TabAndGroupOrder) {
    HWND dialog = CreateDialogParamA(module_, MAKEINTRESOURCEA(500), nullptr, PlainProc, 0);
    ASSERT_NE(dialog, nullptr);
    auto id = [&](HWND h) { return h ? GetDlgCtrlID(h) : 0; };
    auto item = [&](int i) { return GetDlgItem(dialog, i); };
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, nullptr, FALSE)), 3);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, item(20), FALSE)), 31);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, item(3), TRUE)), 7);  // wraps back to the last tab stop
    EnableWindow(item(10), FALSE);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, item(3), FALSE)), 20);
    ShowWindow(item(20), SW_HIDE);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, item(3), FALSE)), 31);
    // The radio group 31-33 ends where OK starts a group.
    EXPECT_EQ(id(GetNextDlgGroupItem(dialog, item(33), FALSE)), 31);
    EXPECT_EQ(id(GetNextDlgGroupItem(dialog, item(31), TRUE)), 33);
    EnableWindow(item(32), FALSE);
    EXPECT_EQ(id(GetNextDlgGroupItem(dialog, item(31), FALSE)), 33);
    DestroyWindow(dialog);
}

HWND gOwner = nullptr;
bool gOwnerEnabledInside = true;
void CheckOwnerAndPress(QvModalRun& run, void*) {
    gOwnerEnabledInside = IsWindowEnabled(gOwner);
    EXPECT_EQ(run.owner, gOwner);
    EXPECT_EQ(run.id, 500);
    PostMessageA(GetDlgItem(run.window, 7), WM_KEYDOWN, VK_SPACE, 0);
    PostMessageA(GetDlgItem(run.window, 7), WM_KEYUP, VK_SPACE, 0);
    QvPumpDialogMessages(run);
}

TEST_F(DialogTest, ModalRunDisablesTheOwnerUntilItEnds) {
    gOwner = Top();
    TQSetDialogHandler(CheckOwnerAndPress, nullptr);
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(500), gOwner, EndingProc, 0), 7);
    EXPECT_FALSE(gOwnerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(gOwner));
    // An owner that was already disabled stays so.
    EnableWindow(gOwner, FALSE);
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(500), gOwner, EndingProc, 0), 7);
    EXPECT_FALSE(IsWindowEnabled(gOwner));
    DestroyWindow(gOwner);
}

INT_PTR CALLBACK EndAtOnceProc(HWND dialog, UINT message, WPARAM, LPARAM param) {
    if (message == WM_INITDIALOG) EndDialog(dialog, param);
    return FALSE;
}

int gRuns = 0;
void CountRun(QvModalRun&, void*) { ++gRuns; }

TEST_F(DialogTest, EndedDuringSetUpNeverRunsAndNobodyToAnswerClosesIt) {
    gRuns = 0;
    TQSetDialogHandler(CountRun, nullptr);
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(500), nullptr, EndAtOnceProc, 77), 77);
    EXPECT_EQ(gRuns, 0);
    // A run that does not end: the dialog is closed, which a dialog turns into
    // IDCANCEL, so the procedure ends it with 2.
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(500), nullptr, EndingProc, 0), IDCANCEL);
    EXPECT_EQ(gRuns, 1);
    // A procedure that ignores IDCANCEL still gets its dialog ended.
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(500), nullptr, PlainProc, 0), IDCANCEL);
    // A missing template.
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(4999), nullptr, PlainProc, 0), -1);
}

// Every cut of a template is refused without reading past its end, and an
// unknown control class fails the dialog.
TEST_F(DialogTest, MalformedTemplatesAreRefused) {
    HRSRC res = FindResourceA(module_, MAKEINTRESOURCEA(500), RT_DIALOG);
    ASSERT_NE(res, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module_, res)));
    DWORD size = SizeofResource(module_, res);
    for (DWORD n = 0; n < size; ++n) {
        std::vector<unsigned char> cut(bytes, bytes + n);  // its own buffer, so reading past it is caught
        EXPECT_EQ(QvCreateDialogFromTemplate(module_, cut.data(), n, nullptr, PlainProc, 0), nullptr) << n;
    }
    HWND whole = QvCreateDialogFromTemplate(module_, bytes, size, nullptr, PlainProc, 0);
    EXPECT_NE(whole, nullptr);
    DestroyWindow(whole);
    std::vector<unsigned char> unknown(bytes, bytes + size);
    const char kEdit[] = "EDIT";
    auto at = std::search(unknown.begin(), unknown.end(), kEdit, kEdit + 5);
    ASSERT_NE(at, unknown.end());
    at[0] = 'X';  // "XDIT"
    testing::internal::CaptureStderr();
    EXPECT_EQ(QvCreateDialogFromTemplate(module_, unknown.data(), size, nullptr, PlainProc, 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("XDIT"), std::string::npos);
}

// Owner-drawn buttons are drawn by their parent.
std::vector<UINT> gDrawn;
INT_PTR CALLBACK DrawingProc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_DRAWITEM) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        gDrawn.push_back(di->CtlID);
        EXPECT_EQ(di->CtlType, static_cast<UINT>(ODT_BUTTON));
        EXPECT_EQ(di->rcItem.left, 0);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, OwnerDrawnButtonAsksItsParent) {
    gDrawn.clear();
    HWND dialog = CreateDialogParamA(module_, MAKEINTRESOURCEA(501), nullptr, DrawingProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    Drain();
    EXPECT_EQ(gDrawn, std::vector<UINT>{600});
    DestroyWindow(dialog);
}

}  // namespace
