/*
 * Runs a message box as a modal dialog and returns the chosen button's code. The entry function
 * gathers texts and buttons in one record on its stack, disables other windows where needed, and
 * blocks in DialogBoxParamA. The dialog procedure gets the record's address with WM_INITDIALOG,
 * keeps it in DWLP_USER and builds the controls from it. Each button's control id is its answer,
 * so the click, the dialog's result and the returned value are the same number.
 */
#include "platform/msgbox_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/button.h"
#include "platform/dialog.h"
#include "platform/dialogtemplate.h"
#include "platform/display_driver.h"
#include "platform/display_sdl.h"
#include "platform/msgbox.h"
#include "platform/popupmenu.h"
#include "platform/resources.h"
#include "platform/static.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"

namespace {

// The box's template number, in a resource module of the platform's own. The
// template holds the frame only: the text and the buttons are laid out in
// pixels once the text is measured.
constexpr unsigned kBoxTemplate = kQvMessageBoxRunId;
// Kept apart from the answer codes, which serve as the buttons' control ids.
constexpr int kTextId = 0xFFFF;

constexpr int kMargin = 14;       // between the frame and the text, the buttons
constexpr int kTextButtonGap = 16;
constexpr int kButtonW = 75;
constexpr int kButtonH = 23;
constexpr int kButtonGap = 8;
// Bounds of the label's width; with the margins the client area is at least 180 + 2 * 14 = 208
// pixels wide.
constexpr int kTextMinW = 180;
constexpr int kTextMaxW = 440;

HINSTANCE BoxModule() {
    // Both statics are set up by the first box; later boxes reuse the registered module.
    static const std::vector<unsigned char> bytes = QvDialogTemplate(
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WS_EX_TOPMOST, 120, 60, "", {});
    static const HINSTANCE module = QvRegisterDialogTemplate(kBoxTemplate, bytes);
    return module;
}

// The dialog holds a bare pointer to this record, so it must outlive the modal call.
struct Box {
    std::string text;
    std::string caption;
    UINT type = 0;
    std::vector<QvBoxButton> buttons;
    HWND owner = nullptr;
};

// The text's size in the box's font: as wide as its longest line up to a
// limit, where it wraps.
SIZE MeasureText(HWND dialog, HFONT font, const std::string& text) {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    // The first pass, without wrapping, finds the longest line; the second wraps at the clamped
    // width to find the height. A 600 pixel line gives width 440 and wraps, a 100 pixel one gives
    // 180.
    RECT r{0, 0, kTextMaxW, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    const int width = std::clamp(static_cast<int>(r.right - r.left), kTextMinW, kTextMaxW);
    r = RECT{0, 0, width, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    // An empty text still gets a label one pixel high.
    return SIZE{width, std::max<LONG>(r.bottom - r.top, 1)};
}

void LayOut(HWND dialog, const Box& box) {
    SetWindowTextA(dialog, box.caption.c_str());
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const SIZE text = MeasureText(dialog, font, box.text);
    const int n = static_cast<int>(box.buttons.size());
    // Three buttons take 3 * 75 + 2 * 8 = 241 pixels, so beside a text 180 wide they set the
    // client width: 241 + 28 = 269.
    const int buttonsW = n * kButtonW + (n - 1) * kButtonGap;
    const int clientW = std::max<int>(text.cx, buttonsW) + 2 * kMargin;
    const int clientH = kMargin + text.cy + kTextButtonGap + kButtonH + kMargin;

    // SS_NOPREFIX matches the DT_NOPREFIX of the measuring: an '&' in the text is drawn as itself
    // and the measured size holds.
    HWND label = CreateWindowExA(0, "STATIC", box.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                 kMargin, kMargin, text.cx, text.cy, dialog,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kTextId)), nullptr, nullptr);
    if (label) SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    int x = (clientW - buttonsW) / 2;
    const int y = clientH - kMargin - kButtonH;
    HWND focus = nullptr;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        const QvBoxButton& b = box.buttons[i];
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        // Only the first button starts a group, so the arrow keys treat the whole row as one.
        if (i == 0) style |= WS_GROUP;
        HWND button = CreateWindowExA(0, "BUTTON", b.label, style, x, y, kButtonW, kButtonH, dialog,
                                      reinterpret_cast<HMENU>(static_cast<intptr_t>(b.answer)), nullptr, nullptr);
        if (button) SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (b.isDefault) {
            focus = button;
            SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(b.answer), 0);
        }
        x += kButtonW + kButtonGap;
    }

    // The frame around that client area, in the middle of the owner's window
    // (of the screen without one), kept on the screen.
    const DWORD style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE));
    RECT frame{0, 0, clientW, clientH};
    // The rectangle grows outwards from 0,0 and its left and top may turn negative, so the outer
    // size is taken from the differences.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT around{0, 0, sw, sh};
    // A hidden owner counts as none here: the box is centred on the screen.
    if (box.owner && IsWindowVisible(box.owner)) GetWindowRect(box.owner, &around);
    int left = around.left + (around.right - around.left - w) / 2;
    int top = around.top + (around.bottom - around.top - h) / 2;
    // The outer max wins: a box larger than the screen starts at 0, keeping its title bar's left
    // end in view.
    left = std::max(0, std::min(left, sw - w));
    top = std::max(0, std::min(top, sh - h));
    SetWindowPos(dialog, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    if (focus) SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
}

INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer; the cases below that use it check for that.
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            LayOut(dialog, *reinterpret_cast<Box*>(lParam));
            return FALSE;  // the default button has the focus
        case WM_COMMAND: {
            // BN_CLICKED is 0, which the dialog manager's own Escape command carries too, so keys
            // and clicks share this path.
            if (!box || HIWORD(wParam) != BN_CLICKED) return FALSE;
            const int id = LOWORD(wParam);
            for (const QvBoxButton& b : box->buttons)
                if (b.answer == id) {
                    EndDialog(dialog, id);
                    return TRUE;
                }
            // Escape: the button that backs out, where the box has one.
            if (id == IDCANCEL)
                for (const QvBoxButton& b : box->buttons)
                    if (b.isEscape) {
                        EndDialog(dialog, b.answer);
                        return TRUE;
                    }
            // No button matched and none backs out: the box stays open.
            return TRUE;
        }
        case WM_CLOSE:
            if (box) EndDialog(dialog, QvMessageBoxCancelAnswer(box->type));
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

int QvRunMessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type) {
    Box box;
    box.buttons = QvMessageBoxButtons(type);
    // Checked before any window is disabled, so this early return has nothing to restore.
    if (box.buttons.empty()) return 0;
    box.text = text ? text : "";
    box.caption = caption ? caption : "Error";
    box.type = type;
    while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
    // The loop above has climbed from a child window to its top-level one, which becomes the
    // dialog's owner.
    box.owner = owner;
    // A box of no window (or of the whole task) keeps every other window of
    // the program from taking input until it is answered.
    std::vector<HWND> disabled;
    if (!owner || (type & MB_TASKMODAL)) {
        HWND tops[256];
        // The count is capped at the array's size so that the loop stays inside it.
        const int n = std::min(QvVisibleTopLevelWindows(tops, 256), 256);
        // The owner is left to DialogBoxParamA, which disables and re-enables it itself. Windows
        // already disabled are not recorded, so they stay disabled afterwards.
        for (int i = 0; i < n; ++i)
            if (tops[i] != owner && IsWindowEnabled(tops[i]) && !QvPopupMenuOf(tops[i])) {
                EnableWindow(tops[i], FALSE);
                disabled.push_back(tops[i]);
            }
    }
    const INT_PTR answer = DialogBoxParamA(BoxModule(), MAKEINTRESOURCEA(kBoxTemplate), owner, BoxProc,
                                           reinterpret_cast<LPARAM>(&box));
    // A recorded window may have been destroyed while the box was up.
    for (HWND w : disabled)
        if (IsWindow(w)) EnableWindow(w, TRUE);
    // DialogBoxParamA returns -1 or 0 when the dialog could not be run.
    if (answer <= 0) return QvMessageBoxCancelAnswer(type);
    for (const QvBoxButton& b : box.buttons)
        if (b.answer == answer) return static_cast<int>(answer);
    return QvMessageBoxCancelAnswer(type);
}
