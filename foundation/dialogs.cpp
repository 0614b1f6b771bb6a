/*
 * Runs modal dialogs from templates and moves data between callers and controls. The wrappers pack
 * the caller's data into a struct and go through DoGenericDialog to SuperDoGenericDialog, whose
 * block travels to DialogProc as the creation parameter. DialogProc calls the getSet callback once
 * to fill the controls and again on accepting commands to read them, then ends the dialog with the
 * command id, which the wrappers turn into their own result. ghLastDLog is shared by nested
 * dialogs and decides which window stays enabled. Errors are either shown at once or kept in the
 * Glob variables.
 */
#include "foundation/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "foundation/startup.h"
#include "platform/button.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/wingdi.h"

HWND ghLastDLog = nullptr;
int GlobMsgCode = 0;
int GlobErrCode = 0;
Str255 GlobErrStr = {0};
uint8_t GlobErrReported = 0;

namespace {

constexpr UINT kEmSetSel = 0x00B1;  // EM_SETSEL

// The result is null until WM_INITDIALOG has stored the block, and earlier messages can reach
// DialogProc, so its users check for null.
tTQGenericDialogBlock* BlockOf(HWND dialog) {
    return reinterpret_cast<tTQGenericDialogBlock*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

std::string ClassOf(HWND hwnd) {
    char name[64];
    int n = GetClassNameA(hwnd, name, sizeof name);
    return std::string(name, static_cast<size_t>(std::max(n, 0)));
}

// The control's rectangle in the dialog's client coordinates.
RECT ControlRect(HWND dialog, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // GetWindowRect gives screen coordinates; a null source window means the screen, and the count
    // of 2 maps the RECT as its two corner points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Draws an owner-drawn control as the bitmap resource of its id, and-ed into the
// control's rectangle from the bitmap's top left corner.
void DrawItemBitmap(const DRAWITEMSTRUCT* di) {
    HINSTANCE module = WinAppModule();
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(di->CtlID), RT_BITMAP);
    if (!res) return;
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, res)));
    DWORD size = SizeofResource(module, res);
    // A bitmap resource is a packed DIB: the header, the colour table, the rows.
    if (!bytes || size < sizeof(BITMAPINFOHEADER)) return;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.biSize < sizeof header || header.biSize > size) return;
    size_t colours = header.biClrUsed;
    // A zero biClrUsed means a full table for palette depths: 4 bits give 16 entries of 4 bytes,
    // so with a 40-byte header the rows start at 40 + 64 = 104.
    if (colours == 0 && header.biBitCount <= 8) colours = size_t{1} << header.biBitCount;
    // With BI_BITFIELDS three 4-byte colour masks sit between a plain header and the rows, hence
    // the 12.
    size_t offset = header.biSize + colours * 4 + (header.biCompression == BI_BITFIELDS ? 12 : 0);
    if (colours > 256 || offset > size) return;
    HBITMAP bitmap = CreateDIBitmap(di->hDC, &header, CBM_INIT, bytes + offset,
                                    reinterpret_cast<const BITMAPINFO*>(bytes), DIB_RGB_COLORS);
    if (!bitmap) return;
    HDC memory = CreateCompatibleDC(di->hDC);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Only what the bitmap covers is copied; beyond it the control keeps its pixels.
    int width = std::min<int>(di->rcItem.right - di->rcItem.left, header.biWidth);
    // A negative biHeight marks a bitmap stored top row first; its size is the absolute value.
    int height = std::min<int>(di->rcItem.bottom - di->rcItem.top, std::abs(header.biHeight));
    BitBlt(di->hDC, di->rcItem.left, di->rcItem.top, width, height, memory, 0, 0, SRCAND);
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// A null source gives an empty string, and the limit is held to the 0 to 255 that a length byte
// can express.
void CopyPString(StringPtr dst, ConstStringPtr src, int max) {
    if (src)
        pstrncpy(dst, src, std::clamp(max, 0, 255));
    else
        dst[0] = 0;
}

}  // namespace

// Runs one dialog and returns the id of the command that ended it. The block can live on this
// stack frame because DialogBoxParamA returns only once the dialog is over. Dialogs may nest: the
// outer handle is saved first and restored afterwards, since DialogProc overwrites ghLastDLog on
// opening and clears it on ending.
int SuperDoGenericDialog(int16_t templateId, TQGetSetProc getSet, TQItemHitProc itemHit, void* callerData,
                         int firstRadio, int lastRadio, int cancelResult) {
    HWND previous = ghLastDLog;
    tTQGenericDialogBlock block{callerData, cancelResult, firstRadio, lastRadio, getSet, itemHit, nullptr};
    INT_PTR code = DialogBoxParamA(WinAppModule(), MAKEINTRESOURCEA(static_cast<uint16_t>(templateId)),
                                   GetActiveWindow(), DialogProc, reinterpret_cast<LPARAM>(&block));
    ghLastDLog = previous;
    // Back in an outer dialog, the other windows must stay disabled and only that dialog usable;
    // when the outermost one has closed, everything is enabled again.
    if (previous && IsWindow(previous)) {
        EnableAllButThis(previous, FALSE);
        BringWindowToTop(previous);
    } else {
        EnableAllButThis(nullptr, TRUE);
    }
    return static_cast<int>(code);
}

int DoGenericDialog(int16_t templateId, TQGetSetProc getSet, void* callerData, int cancelResult) {
    return SuperDoGenericDialog(templateId, getSet, nullptr, callerData, -1, -1, cancelResult);
}

// Serves every dialog run by SuperDoGenericDialog. FALSE leaves a message to the dialog manager's
// default handling, except in WM_INITDIALOG, where it means that the focus has already been set
// here.
INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    tTQGenericDialogBlock* block = BlockOf(dialog);
    switch (message) {
        case WM_INITDIALOG: {
            block = reinterpret_cast<tTQGenericDialogBlock*>(lParam);
            // lParam carries the block in this message only, so it is stored in the window for
            // BlockOf to find later.
            SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(block));
            ghLastDLog = dialog;
            EnableAllButThis(dialog, FALSE);
            if (block) block->dialog = dialog;
            HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
            for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            // The callback runs after the fonts are set, because TQFixDialogSize measures text in
            // the control's font, and before the focus is chosen, because it may hide buttons or
            // fill the edit control whose text gets selected.
            if (block && block->getSet) block->getSet(dialog, block->callerData, 1);
            // Focus the first edit control among the first child and the five
            // controls after it, with its text selected.
            HWND c = GetWindow(dialog, GW_CHILD);
            for (int i = 0; c && i < 6; ++i, c = GetWindow(c, GW_HWNDNEXT)) {
                if (ClassOf(c) == "EDIT") {
                    SetFocus(c);
                    SendMessageA(c, kEmSetSel, 0, -1);
                    return FALSE;
                }
            }
            // Without one, the template's default button takes the focus when
            // it is shown, so that Return presses it (a message box's first
            // button); else the first tab stop.
            const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
            if (HIWORD(def) == DC_HASDEFID) {
                HWND button = GetDlgItem(dialog, LOWORD(def));
                const auto style = button ? static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)) : 0;
                if (button && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
                    SetFocus(button);
                    return FALSE;
                }
            }
            return TRUE;
        }
        case WM_ACTIVATEAPP:
            // Only the innermost dialog comes forward when the program is activated; an outer one
            // would cover the dialog that has to be answered.
            if (wParam && dialog == ghLastDLog) BringWindowToTop(dialog);
            return FALSE;
        case WM_DRAWITEM:
            if (lParam) DrawItemBitmap(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                int command = block ? block->cancelResult : 2;
                // Escape re-enters as a command with notification 0, so it passes through the same
                // read-back, itemHit and ending steps as a click.
                return DialogProc(dialog, WM_COMMAND, MAKEWPARAM(command, 0), 0);
            }
            return FALSE;
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            int notification = HIWORD(wParam);
            // Reading back comes before itemHit and EndDialog, so the callback's data is current
            // when itemHit looks at it and the controls still exist. Command 2 is not in the list,
            // so cancelling leaves the caller's data unread.
            if (notification == 0 && (id == 1 || id == 4 || id == 1001 || id == 1004) && block && block->getSet)
                block->getSet(dialog, block->callerData, 0);
            if (notification == 0 && block) {
                // Checks the clicked button and unchecks the rest of the group. A firstRadio of -1
                // turns this off.
                if (block->firstRadio != -1 && id >= block->firstRadio && id <= block->lastRadio)
                    for (int r = block->firstRadio; r <= block->lastRadio; ++r)
                        SendMessageA(GetDlgItem(dialog, r), BM_SETCHECK, r == id ? BST_CHECKED : BST_UNCHECKED, 0);
                // A non-zero answer keeps the dialog open, even for command 2.
                if (block->itemHit && block->itemHit(dialog, block->callerData, id)) return TRUE;
            }
            // Command 2 ends the dialog whether or not such a control exists. Any other id must
            // belong to a push button: check boxes and radio buttons share the BUTTON class, so
            // the style's type bits tell them apart.
            bool end = id == 2;
            if (!end) {
                HWND control = GetDlgItem(dialog, id);
                if (control && ClassOf(control) == "BUTTON") {
                    DWORD type = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) & BS_TYPEMASK;
                    end = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
                }
            }
            if (end) {
                // Cleared before the dialog goes away, so that WM_ACTIVATEAPP no longer raises it;
                // SuperDoGenericDialog then restores the outer handle.
                ghLastDLog = nullptr;
                EndDialog(dialog, id);
            }
            return TRUE;
        }
        default: return FALSE;
    }
}

// ---------------------------------------------------------------------------
// Control helpers

void EnableAllButThis(HWND window, BOOL enable) {
    HWND top = QvTopLevelOf(window);
    if (top) EnableWindow(top, TRUE);
    struct Args {
        HWND top;
        BOOL enable;
    } args{top, enable};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* a = reinterpret_cast<Args*>(param);
            if (hwnd != a->top) EnableWindow(hwnd, a->enable);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&args));
}

// Sets the box if asked, then returns the state read back from the control; 0 also stands for a
// missing control.
int GetSetCheck(HWND dialog, int id, int value, int set) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    if (set) SendMessageA(c, BM_SETCHECK, value ? 1 : 0, 0);
    return static_cast<int>(SendMessageA(c, BM_GETCHECK, 0, 0));
}

// The index counts from 0 at firstId. With ids 10 to 12, index 2 checks control 12 and returns 2,
// while index 3 returns -1. The group is cleared before the index is tested, so a bad index leaves
// no button checked.
int GetSetRadio(HWND dialog, int firstId, int lastId, int index, int set) {
    if (set) {
        for (int id = firstId; id <= lastId; ++id) SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, 0, 0);
        HWND c = GetDlgItem(dialog, firstId + index);
        if (!c || firstId + index > lastId || index < 0) return -1;
        SendMessageA(c, BM_SETCHECK, 1, 0);
        return SendMessageA(c, BM_GETCHECK, 0, 0) ? index : -1;
    }
    for (int id = firstId; id <= lastId; ++id) {
        HWND c = GetDlgItem(dialog, id);
        if (c && SendMessageA(c, BM_GETCHECK, 0, 0)) return id - firstId;
    }
    return -1;
}

long GetSetDItemNum(HWND dialog, int id, long value, int set) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    if (set) {
        char text[32];
        std::snprintf(text, sizeof text, "%ld", value);
        SetWindowTextA(c, text);
    }
    char text[64];
    GetWindowTextA(c, text, sizeof text);
    // The number is read back from the control even after a set. strtol stops at the first
    // character that doesn't fit, so "12ab" gives 12 and an empty field gives 0.
    return std::strtol(text, nullptr, 10);
}

// Moves a length-prefixed string to or from a control by way of a C string. maxLength limits
// reading only; a set writes the whole text. When the control is missing, the caller's text stays
// as it was.
void GetSetDItemStr(HWND dialog, int id, StringPtr text, int16_t maxLength, int set) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return;
    int max = std::clamp<int>(maxLength, 0, 255);
    if (set) {
        char ctext[256];
        PtoCstrcpy(ctext, text);
        SetWindowTextA(c, ctext);
    } else {
        char ctext[256];
        // The size passed to GetWindowTextA counts the terminating zero, hence max + 1; for max
        // 255 that fills ctext exactly.
        int n = GetWindowTextA(c, ctext, max + 1);
        DatatoPstrncpy(text, ctext, std::max(n, 0), max);
    }
}

void TQSetDlgTitle(HWND dialog, ConstStringPtr title) {
    char ctitle[256];
    PtoCstrcpy(ctitle, title);
    SetWindowTextA(dialog, ctitle);
}

void TQHideDlgItem(HWND dialog, int id) {
    if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, SW_HIDE);
}

// Resizes the control to its wrapped text and shifts what lies below by the change in height, d.
// If a label spans 20 to 36 and its text needs 48 units of height, d is 32: a button at 50 moves
// to 82 and the dialog grows by 32. A text that needs less room gives a negative d and pulls
// everything up.
void TQFixDialogSize(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return;
    RECT old = ControlRect(dialog, control);
    std::string text = QvWindowText(control);
    HDC dc = GetDC(control);
    if (!dc) return;
    auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
    // A context from GetDC starts with the system font, so the control's own font must be selected
    // or the measured size would be wrong.
    HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
    RECT measured{0, 0, old.right - old.left, old.bottom - old.top};
    // DT_CALCRECT draws nothing; it wraps the text at the old width and stores the space needed in
    // measured.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_WORDBREAK);
    if (previousFont) SelectObject(dc, previousFont);
    ReleaseDC(control, dc);

    RECT fitted{old.left, old.top, old.left + (measured.right - measured.left),
                old.top + (measured.bottom - measured.top)};
    int d = fitted.bottom - old.bottom;
    MoveWindow(control, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, TRUE);
    // Taking the smaller bottom edge means that controls below the label count as below it whether
    // it grew or shrank.
    int limit = std::min(old.bottom, fitted.bottom);
    for (int other = 1001; other <= 1009; ++other) {
        if (other == id) continue;
        HWND c = GetDlgItem(dialog, other);
        if (!c) continue;
        RECT r = ControlRect(dialog, c);
        if (r.top > limit) MoveWindow(c, r.left, r.top + d, r.right - r.left, r.bottom - r.top, TRUE);
    }
    RECT w{};
    GetWindowRect(dialog, &w);
    SetWindowPos(dialog, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + d, SWP_NOMOVE | SWP_NOZORDER);
}

// Only fills the control; the read-back call does nothing, so the caller's text never changes.
void GenDlgSetTextCallBack(HWND dialog, void* callerData, int set) {
    auto* data = static_cast<tTQSetTextData*>(callerData);
    if (set && data) GetSetDItemStr(dialog, data->controlId, data->text, data->maxLength, 1);
}

void GetSetStrAndLen(HWND dialog, void* callerData, int set) {
    auto* data = static_cast<tStrAndLen*>(callerData);
    if (data) GetSetDItemStr(dialog, 3, data->text, data->maxLength, set);
}

void GetSetLogin(HWND dialog, void* callerData, int set) {
    auto* data = static_cast<tTQLoginData*>(callerData);
    if (!data) return;
    GetSetDItemStr(dialog, data->firstId, data->first, data->firstMax, set);
    GetSetDItemStr(dialog, data->secondId, data->second, data->secondMax, set);
}

int Warning(int16_t templateId) { return DoGenericDialog(templateId, nullptr, nullptr, 2); }
int WarnUser(int16_t templateId) { return DoGenericDialog(templateId, nullptr, nullptr, 2); }

// The text is both the initial value and the result. Ending with command 2 skips the read-back, so
// the caller's string then stays unchanged.
int GetStr(int16_t templateId, StringPtr text, int16_t maxLength) {
    tStrAndLen data{text, maxLength};
    return DoGenericDialog(templateId, GetSetStrAndLen, &data, 2);
}

int LoginDialog(int16_t templateId, int firstId, StringPtr first, uint8_t firstMax, int secondId, StringPtr second,
                uint8_t secondMax) {
    tTQLoginData data{firstId, first, firstMax, secondId, second, secondMax};
    return DoGenericDialog(templateId, GetSetLogin, &data, 2);
}

// ---------------------------------------------------------------------------
// Parameters and message boxes

void ParamString(StringPtr s, int16_t maxLength, ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2,
                 ConstStringPtr p3) {
    ConstStringPtr params[4] = {p0, p1, p2, p3};
    int max = std::clamp<int>(maxLength, 0, 255);
    Str255 out;
    int n = 0;
    auto put = [&](unsigned char c) {
        if (n < max) out[++n] = c;
    };
    int length = s[0];
    for (int i = 1; i <= length; ++i) {
        unsigned char c = s[i];
        // A caret at the very end has nothing after it to select and is copied as it is.
        if (c == '^' && i < length) {
            unsigned char next = s[++i];
            if (next >= '0' && next <= '3') {
                ConstStringPtr p = params[next - '0'];
                if (p)
                    for (int k = 1; k <= p[0]; ++k) put(p[k]);
            } else {
                put(next);
            }
        } else {
            put(c);
        }
    }
    out[0] = static_cast<unsigned char>(n);
    pstrcpy(s, out);
}

namespace {

// Items of a list up to its first missing one (at most 10).
int CountItems(int16_t listId) {
    Str255 item;
    int n = 0;
    while (n < 10 && TQGetIndString(item, listId, static_cast<int16_t>(n + 1))) ++n;
    return n;
}

// A missing list item hides its control, which is how one template serves boxes with different
// numbers of buttons.
void SetItemText(HWND dialog, int controlId, int16_t listId, int item, ConstStringPtr* params) {
    Str255 text;
    if (!TQGetIndString(text, listId, static_cast<int16_t>(item))) {
        TQHideDlgItem(dialog, controlId);
        return;
    }
    if (params) ParamString(text, 255, params[0], params[1], params[2], params[3]);
    GetSetDItemStr(dialog, controlId, text, 255, 1);
}

// List item 1 is the title, item 2 the message in control 1006, and items 3 to 6 the buttons 1001
// to 1004. The size is fitted last because it depends on the message text just set.
void MessageBoxGetSet(HWND dialog, void* callerData, int set) {
    if (!set) return;
    auto* info = static_cast<tTQMessageBoxWithParametersInfo*>(callerData);
    Str255 title;
    if (TQGetIndString(title, info->listId, 1)) {
        if (info->params) ParamString(title, 255, info->params[0], info->params[1], info->params[2], info->params[3]);
        TQSetDlgTitle(dialog, title);
    }
    SetItemText(dialog, 1006, info->listId, 2, info->params);
    for (int b = 0; b < 4; ++b) SetItemText(dialog, 1001 + b, info->listId, 3 + b, info->params);
    TQFixDialogSize(dialog, 1006);
}

// The read-back goes into edited rather than the caller's string, so TQGetStringBox can decide by
// the ending command whether to keep it.
struct StringBoxData {
    tTQMessageBoxWithParametersInfo info;
    Str255 edited;
};

void StringBoxGetSet(HWND dialog, void* callerData, int set) {
    auto* data = static_cast<StringBoxData*>(callerData);
    tTQMessageBoxWithParametersInfo& info = data->info;
    if (!set) {
        GetSetDItemStr(dialog, 1007, data->edited, info.maxLength, 0);
        return;
    }
    Str255 title;
    if (TQGetIndString(title, info.listId, 1)) TQSetDlgTitle(dialog, title);
    SetItemText(dialog, 1005, info.listId, 2, nullptr);
    SetItemText(dialog, 1006, info.listId, 3, nullptr);
    for (int b = 0; b < 3; ++b) SetItemText(dialog, 1001 + b, info.listId, 4 + b, nullptr);
    // Fitting 1005 may move 1006, which is among the ids that follow a change of height; 1006 is
    // then measured at its new place, and the dialog takes up both changes.
    TQFixDialogSize(dialog, 1005);
    TQFixDialogSize(dialog, 1006);
    Str255 initial;
    CopyPString(initial, info.text, info.maxLength);
    GetSetDItemStr(dialog, 1007, initial, 255, 1);
}

}  // namespace

int TQMessageBoxWithParameters(int16_t listId, ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2,
                               ConstStringPtr p3) {
    Str255 title;
    if (!TQGetIndString(title, listId, 1)) return 2;
    // The title and the message are not buttons: a list of 5 items has 3.
    int buttons = std::clamp(CountItems(listId) - 2, 0, 4);
    ConstStringPtr params[4] = {p0, p1, p2, p3};
    tTQMessageBoxWithParametersInfo info{listId, params, nullptr, 0};
    int code = DoGenericDialog(1, MessageBoxGetSet, &info, buttons);
    // Button 1002 returns 2. Any other code, such as the 2 from closing the dialog, counts as the
    // last button.
    if (code >= 1001 && code <= 1004) return code - 1000;
    return buttons;
}

int TQGetStringBox(int16_t listId, StringPtr text, int16_t maxLength) {
    StringBoxData data{};
    data.info = tTQMessageBoxWithParametersInfo{listId, nullptr, text, maxLength};
    // Here three items come before the buttons: title, prompt and label.
    int buttons = std::clamp(CountItems(listId) - 3, 0, 3);
    int code = DoGenericDialog(2, StringBoxGetSet, &data, buttons);
    // Only button 1001 copies the edited text back; after any other ending the caller's string is
    // untouched.
    if (code == 1001 && text) CopyPString(text, data.edited, maxLength);
    if (code >= 1001 && code <= 1003) return code - 1000;
    return buttons;
}

// ---------------------------------------------------------------------------
// Error boxes and the deferred error

void ErrorDialog(int errorCode, ConstStringPtr text) { SuperErrorDialog(0, errorCode, text); }

// Formats the error twice into the same buffer, first for the debug output and then for the box.
void SuperErrorDialog(int messageCode, int errorCode, ConstStringPtr text) {
    static int RecursionCount = 0;
    static const unsigned char kEmpty[1] = {0};
    if (!text) text = kEmpty;
    char line[256];
    TQFormatErrStr(1, messageCode, errorCode, text, line);
    TQprintf("Msg: %s\n", line);
    TQFormatErrStr(0, messageCode, errorCode, text, line);
    // MessageBoxA handles messages while it waits, so a further error can arrive here before it
    // returns. The count keeps such errors from stacking up boxes without end; beyond the limit
    // they are still printed.
    if (RecursionCount >= 3) return;
    ++RecursionCount;
    MessageBoxA(nullptr, line, messageCode == 0 ? "" : nullptr, MB_OK | MB_TASKMODAL);
    --RecursionCount;
}

void ReportError(int errorCode, ConstStringPtr text) { SuperReportError(0, errorCode, text); }

// There is room for one pending error, so a later report replaces an earlier one. The text is
// copied, so the caller's string need not outlive the call, and the flag is set once the other
// three values are in place.
void SuperReportError(int messageCode, int errorCode, ConstStringPtr text) {
    if (text)
        pstrcpy(GlobErrStr, text);
    else
        GlobErrStr[0] = 0;
    GlobMsgCode = messageCode;
    GlobErrCode = errorCode;
    GlobErrReported = 1;
}
