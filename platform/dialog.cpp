// The dialog manager: templates, the dialog window, modal runs and keyboard
// navigation.
#include "platform/dialog.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/asciitext.h"
#include "platform/button.h"
#include "platform/icons.h"
#include "platform/modaldepth.h"
#include "platform/msgbox.h"
#include "platform/static.h"
#include "platform/wingdi.h"

namespace {

// Sent with 0 and -1 by FocusControl, which selects the whole text of a field that takes the
// focus.
constexpr UINT kEmSetSel = 0x00B1;
constexpr WORD kFwNormal = 400;
constexpr DWORD kDsAbsAlign = 0x1;

// ---- Templates ----

struct ItemTemplate {
    DWORD style = 0, exStyle = 0;
    // In dialog units, as in the layout; QvCreateDialogFromTemplate turns them into pixels once
    // the font is known.
    int x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    std::string className;
    bool ordinal = false;  // the text is a resource id (an icon's)
    // Meaningful only while `ordinal` is set; `text` stays empty then.
    WORD textId = 0;
    std::string text;
};

struct DialogTemplate {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int pointSize = 0, weight = 0;
    bool italic = false;
    int charset = 1;
    std::string menu, className, caption, face;
    std::vector<ItemTemplate> items;
};

// Reads the compiled layout, checking every length against the bytes there are.
class TemplateReader {
public:
    // The reader keeps a pointer, not a copy, so the bytes must outlive it. Each read checks the
    // bytes left before it touches them, which keeps pos_ from passing n_.
    TemplateReader(const unsigned char* p, size_t n) : p_(p), n_(n) {}
    bool U8(unsigned& v) {
        if (pos_ + 1 > n_) return false;
        v = p_[pos_++];
        return true;
    }
    bool U16(unsigned& v) {
        if (pos_ + 2 > n_) return false;
        // Low byte first: the bytes 34 12 read as 0x1234.
        v = p_[pos_] | (p_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool S16(int& v) {
        unsigned u;
        if (!U16(u)) return false;
        // The cast restores the sign: 0xFFFF becomes -1, so a control may lie left of or above the
        // dialog's origin.
        v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(DWORD& v) {
        unsigned lo, hi;
        // The low half comes first. When only that half is there, the position has already moved
        // by two and `v` is untouched, so a caller has to give up at the first failure, as
        // ParseTemplate does.
        if (!U16(lo) || !U16(hi)) return false;
        v = static_cast<DWORD>(lo | (hi << 16));
        return true;
    }
    bool Sz(std::string& s) {
        // The search for the closing zero stops at the end of the bytes, so a text without one
        // fails instead of running on.
        const void* end = pos_ < n_ ? std::memchr(p_ + pos_, 0, n_ - pos_) : nullptr;
        if (!end) return false;
        size_t len = static_cast<const unsigned char*>(end) - (p_ + pos_);
        s.assign(reinterpret_cast<const char*>(p_ + pos_), len);
        // Steps over the zero as well; an empty text still takes one byte.
        pos_ += len + 1;
        return true;
    }

private:
    const unsigned char* p_;
    size_t n_;
    size_t pos_ = 0;
};

// The order of the reads is the layout's format. The || chains run from left to right and stop at
// the first read that fails. On false `t` may be half filled and has to be dropped; bytes after
// the last item are ignored.
bool ParseTemplate(const void* bytes, DWORD size, DialogTemplate& t) {
    if (!bytes) return false;
    TemplateReader r(static_cast<const unsigned char*>(bytes), size);
    // Read just to step over its four bytes; nothing uses the value.
    DWORD helpId;
    unsigned count, pointSize, weight, italic, charset;
    if (!r.U32(t.style) || !r.U32(t.exStyle) || !r.U32(helpId) || !r.S16(t.x) || !r.S16(t.y) || !r.S16(t.cx) ||
        !r.S16(t.cy) || !r.U16(count) || !r.U16(pointSize) || !r.U16(weight) || !r.U8(italic) || !r.U8(charset) ||
        !r.Sz(t.menu) || !r.Sz(t.className) || !r.Sz(t.caption) || !r.Sz(t.face))
        return false;
    t.pointSize = static_cast<int>(pointSize);
    t.weight = static_cast<int>(weight);
    t.italic = italic != 0;
    t.charset = static_cast<int>(charset);
    // The count is not trusted for memory: items are added one by one, so a count larger than the
    // data ends in a failed read.
    for (unsigned i = 0; i < count; ++i) {
        ItemTemplate it;
        unsigned id, kind;
        if (!r.U32(it.style) || !r.U32(it.exStyle) || !r.U32(helpId) || !r.S16(it.x) || !r.S16(it.y) ||
            !r.S16(it.cx) || !r.S16(it.cy) || !r.U16(id) || !r.Sz(it.className) || !r.U8(kind))
            return false;
        // 0xFFFF becomes -1, the usual id of labels, while other ids stay unsigned: 0xFFFE remains
        // 65534, not -2.
        it.id = static_cast<int>(static_cast<int16_t>(id)) == -1 ? -1 : static_cast<int>(id);
        // The kind byte decides what follows: 1 a 16-bit resource id, 0 a text. Another value
        // makes the rest unreadable, so the whole template is refused.
        if (kind == 1) {
            unsigned textId;
            if (!r.U16(textId)) return false;
            it.ordinal = true;
            it.textId = static_cast<WORD>(textId);
        } else if (kind == 0) {
            if (!r.Sz(it.text)) return false;
        } else {
            return false;
        }
        t.items.push_back(std::move(it));
    }
    return true;
}

// ---- The dialogs that exist ----

struct DialogInfo {
    // One record per dialog made by QvCreateDialogFromTemplate, from just after its window exists
    // until WM_NCDESTROY. This font is freed there if `ownsFont` is set; a stock font is not.
    HFONT font = nullptr;
    bool ownsFont = false;
    // Pixels that 4 horizontal and 8 vertical dialog units take in the dialog's font.
    SIZE base{};  // dialog base units
    // The id Return presses when no push button has the focus; 0 means none was set.
    int defId = 0;
    // The control to give the focus back to. It may have been destroyed since, so readers check it
    // with IsChild first.
    HWND lastFocus = nullptr;
    // Kept here as well as in the run, because the procedure may call EndDialog during
    // WM_INITDIALOG, before DialogBoxParamA has attached a run.
    bool ended = false;
    INT_PTR result = 0;
    // Points at a local of DialogBoxParamA, which clears it before returning; null for a modeless
    // dialog.
    QvModalRun* run = nullptr;
    std::vector<HICON> icons;  // loaded for its icon controls
};

std::map<HWND, DialogInfo>& Dialogs() {
    // A std::map keeps its entries in place when others are added or erased, so a nested dialog
    // does not move the record of the one below it.
    static std::map<HWND, DialogInfo> dialogs;
    return dialogs;
}

// Null for a window without a record. The pointer dies with the dialog, and a sent message may
// destroy the dialog, so look it up again after sending one.
DialogInfo* Info(HWND dialog) {
    auto it = Dialogs().find(dialog);
    return it == Dialogs().end() ? nullptr : &it->second;
}

// Rounds halves away from zero and forms the product in 64 bits. 7 * 6 / 4 is 10.5: (42 + 2) / 4
// gives 11, and for -7 (-42 - 2) / 4 gives -11. The denominator must be positive.
int MulDivRound(int value, int numerator, int denominator) {
    long long p = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(p >= 0 ? (p + half) / denominator : (p - half) / denominator);
}

// A control Tab, arrows and mnemonics can reach: shown (by its own style, as the
// dialog itself may not be shown yet) and enabled.
bool Usable(HWND c) { return (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(c); }
DWORD StyleOf(HWND c) { return static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE)); }
// The control itself says what it is and which keys it wants. With `key` and `msg` given it can
// decide for that one key press.
LRESULT CodeOf(HWND c, WPARAM key = 0, MSG* msg = nullptr) {
    return SendMessageA(c, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(msg));
}

// A snapshot in window order, so a loop over it keeps its course when a message it sends changes
// the siblings.
std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

// Climbs from a window nested in a control to the control that is the dialog's own child. Null for
// the dialog itself and for windows outside it.
HWND DirectChild(HWND dialog, HWND hwnd) {
    while (hwnd && GetParent(hwnd) != dialog) {
        // A window without WS_CHILD is top-level, and GetParent would lead on to its owner; the
        // climb ends here instead.
        if (!(StyleOf(hwnd) & WS_CHILD)) return nullptr;
        hwnd = GetParent(hwnd);
    }
    return hwnd;
}

// Push buttons show the default frame on the button that Return would press: the
// focused push button, else the dialog's default.
void ShowDefault(HWND dialog, HWND focus) {
    DialogInfo* info = Info(dialog);
    // Either code marks a push button, with or without the default frame at the moment.
    bool focusIsPush = focus && (CodeOf(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
    int defId = info ? info->defId : 0;
    for (HWND c : Children(dialog)) {
        LRESULT code = CodeOf(c);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        bool wantDefault = focusIsPush ? c == focus : GetDlgCtrlID(c) == defId;
        bool isDefault = (code & DLGC_DEFPUSHBUTTON) != 0;
        // Just the buttons whose frame has to change get the message; TRUE asks them to redraw.
        if (wantDefault != isDefault) SendMessageA(c, BM_SETSTYLE, wantDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

void FocusControl(HWND dialog, HWND target) {
    if (!target) return;
    SetFocus(target);
    if (CodeOf(target) & DLGC_HASSETSEL) SendMessageA(target, kEmSetSel, 0, -1);
    // Looked up after the messages above, since their handlers may have destroyed the dialog.
    if (DialogInfo* info = Info(dialog)) info->lastFocus = target;
    ShowDefault(dialog, target);
}

void Press(HWND dialog, int id) {
    // A disabled control beeps and sends nothing. A missing one still sends the command, with a
    // null handle, so Escape cancels a dialog that has no Cancel button.
    HWND control = GetDlgItem(dialog, id);
    if (control && !IsWindowEnabled(control)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// The character marked with "&" in a control's text (0 for none).
int MnemonicOf(HWND c) {
    // A longer text is cut to 255 bytes, so a mark beyond that is not found.
    char text[256];
    int n = GetWindowTextA(c, text, sizeof text);
    // Ends one before the last byte, so a closing "&" marks nothing. In "Cut && &Paste" the pair
    // is skipped as a literal "&" and the answer is 'P'.
    for (int i = 0; i + 1 < n; ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::toupper(static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

// Acts on the control whose mnemonic is `ch`, searching from the one after `from`.
bool Mnemonic(HWND dialog, HWND from, WPARAM ch) {
    int want = std::toupper(static_cast<int>(ch & 0xFF));
    // MnemonicOf answers 0 for a control without a mark, so a zero character would match every
    // such control.
    if (want == 0) return false;
    std::vector<HWND> children = Children(dialog);
    if (children.empty()) return false;
    HWND fromChild = DirectChild(dialog, from);
    // Stays 0, the first child, when `from` is not inside a child. Otherwise the search wraps
    // round and tries the starting control last: with four children and the focus on number 1 the
    // order is 2, 3, 0, 1. Pressing a letter again can thus reach the next control that shares it.
    size_t start = 0;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == fromChild) start = i + 1;
    for (size_t k = 0; k < children.size(); ++k) {
        HWND c = children[(start + k) % children.size()];
        if (!Usable(c)) continue;
        LRESULT code = CodeOf(c);
        // The SS_NOPREFIX bit has this meaning in static controls alone; a button uses the same
        // bit for another style, so the dialog code is checked too.
        if ((StyleOf(c) & SS_NOPREFIX) && (code & DLGC_STATIC) && !(code & DLGC_BUTTON)) continue;
        if (MnemonicOf(c) != want) continue;
        if (code & DLGC_STATIC) {
            // A label or a group box: the control after it takes the focus.
            size_t i = std::find(children.begin(), children.end(), c) - children.begin();
            // Does not wrap round. A label with no usable control after it moves no focus, yet the
            // key counts as handled.
            for (size_t j = i + 1; j < children.size(); ++j) {
                HWND next = children[j];
                if (Usable(next) && !(CodeOf(next) & DLGC_STATIC)) {
                    FocusControl(dialog, next);
                    break;
                }
            }
        } else if (code & DLGC_BUTTON) {
            // A push button is clicked without being given the focus here; a check box or radio
            // button takes it first.
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) FocusControl(dialog, c);
            SendMessageA(c, BM_CLICK, 0, 0);
        } else {
            FocusControl(dialog, c);
        }
        return true;
    }
    return false;
}

bool IsSpecialResult(UINT message) {
    // For these messages the procedure's return value is itself the answer, such as a brush or an
    // item index. For others it just says "handled", and the answer lies in DWLP_MSGRESULT.
    return message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
           message == WM_COMPAREITEM || message == WM_VKEYTOITEM || message == WM_CHARTOITEM ||
           message == 0x0037;  // WM_QUERYDRAGICON
}

LRESULT DefaultDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null while the window is being created, because the record is made after CreateWindowExA
    // returns; the cases below allow for that.
    DialogInfo* info = Info(dialog);
    switch (message) {
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(dialog, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_SETFONT:
            if (info) info->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT: return info ? reinterpret_cast<LRESULT>(info->font) : 0;
        case WM_CLOSE: {
            // Closing does not destroy the window: it becomes a Cancel command, and the procedure
            // decides whether to end the dialog. A disabled Cancel button therefore blocks closing
            // too.
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return 0;
            }
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_NEXTDLGCTL: {
            HWND target;
            // A non-zero low word means wParam is the control to focus; otherwise wParam is the
            // direction, non-zero for backwards.
            if (LOWORD(lParam))
                target = reinterpret_cast<HWND>(wParam);
            else
                target = GetNextDlgTabItem(dialog, DirectChild(dialog, GetFocus()), wParam != 0);
            FocusControl(dialog, target);
            return 0;
        }
        case DM_GETDEFID: {
            // The high word tells a real id from the plain 0 returned when there is none. Without
            // a stored id, the first button that shows the default frame counts.
            if (info && info->defId) return MAKELRESULT(info->defId, DC_HASDEFID);
            for (HWND c : Children(dialog))
                if (CodeOf(c) & DLGC_DEFPUSHBUTTON) return MAKELRESULT(GetDlgCtrlID(c), DC_HASDEFID);
            return 0;
        }
        case DM_SETDEFID:
            if (info) {
                info->defId = static_cast<int>(wParam);
                // A focused push button keeps the frame; the new default shows it once the focus
                // is elsewhere.
                ShowDefault(dialog, DirectChild(dialog, GetFocus()));
            }
            return TRUE;
        case WM_SETFOCUS: {
            // The dialog window does not keep the focus: it goes to the control that had it last,
            // or to the first tab stop if that one is gone, hidden or disabled.
            HWND target = info && info->lastFocus && IsChild(dialog, info->lastFocus) && Usable(info->lastFocus)
                              ? info->lastFocus
                              : GetNextDlgTabItem(dialog, nullptr, FALSE);
            if (target) FocusControl(dialog, target);
            return 0;
        }
        case WM_ACTIVATE:
            // A low word of 0 means the dialog is losing activation: the focused control is noted
            // now, and the branch below gives the focus back on the next activation.
            if (LOWORD(wParam) == 0) {
                HWND focus = GetFocus();
                if (info && focus && IsChild(dialog, focus)) info->lastFocus = focus;
            } else if (info && info->lastFocus && IsChild(dialog, info->lastFocus)) {
                SetFocus(info->lastFocus);
            }
            return 0;
        case WM_NCDESTROY:
            if (info) {
                if (info->ownsFont && info->font) DeleteObject(info->font);
                for (HICON icon : info->icons) DestroyIcon(icon);
                // Destroyed without EndDialog: the modal run has to be told, or it would wait for
                // a window that is gone.
                if (info->run && !info->ended) {
                    info->run->ended = true;
                    info->run->code = IDCANCEL;
                }
                // `info` dangles from here on, so the erase comes last and nothing after the break
                // uses it.
                Dialogs().erase(dialog);
            }
            break;
        default: break;
    }
    return DefWindowProcA(dialog, message, wParam, lParam);
}

HFONT DialogFont(const DialogTemplate& t, bool& owned) {
    // Tells the caller whether the font is its to delete: true for a font made here, false for the
    // stock font of the fallbacks.
    owned = false;
    if (!(t.style & DS_SETFONT) || t.pointSize <= 0) return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    if (dpi <= 0) dpi = 96;
    // A negative height asks for the character height without internal leading. 8 points at 96 dpi
    // are 8 * 96 / 72 = 10.67, rounded to 11 pixels. A weight of 0 in the template means normal.
    HFONT font = CreateFontA(-MulDivRound(t.pointSize, dpi, 72), 0, 0, 0, t.weight ? t.weight : kFwNormal,
                             t.italic, 0, 0, static_cast<DWORD>(t.charset), 0, 0, 0, 0, t.face.c_str());
    if (!font) return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    owned = true;
    return font;
}

}  // namespace

// ---------------------------------------------------------------------------
// Classes

bool QvRegisterControlClass(LPCSTR name, WNDPROC proc, UINT style) {
    WNDCLASSA existing{};
    // A class already there counts as success, so this may be called repeatedly; the procedure
    // registered first stays in place.
    if (GetClassInfoA(nullptr, name, &existing)) return true;
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS | style;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

// True when the message was a paint request and has been served; on false the control's procedure
// goes on with it. One `paint` function serves both the screen and a caller's own device context.
bool QvPaintControl(HWND hwnd, UINT message, WPARAM wParam, void (*paint)(HWND hwnd, HDC dc)) {
    if (message == WM_PRINTCLIENT) {
        paint(hwnd, reinterpret_cast<HDC>(wParam));
        return true;
    }
    if (message != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) paint(hwnd, dc);
    // Called even when BeginPaint gave no context, so that the two stay paired.
    EndPaint(hwnd, &ps);
    return true;
}

bool QvRegisterDialogClass(LPCSTR className) {
    // A class given as an atom has no text to compare. False here, as at the end, means the name
    // is not one of the classes this function knows.
    if (!className || IS_INTRESOURCE(className)) return false;
    std::string name = QvAsciiUpper(className);
    if (name == kQvDialogClass) {
        WNDCLASSA existing{};
        if (GetClassInfoA(nullptr, kQvDialogClass, &existing)) return true;
        WNDCLASSA wc{};
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
        // DefDlgProcA reads the dialog procedure and the message result from the window's extra
        // bytes, so it and cbWndExtra belong together.
        wc.lpfnWndProc = DefDlgProcA;
        wc.cbWndExtra = DLGWINDOWEXTRA;  // the only class of these with extra bytes
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kQvDialogClass;
        return RegisterClassA(&wc) != 0;
    }
    if (name == "BUTTON") return QvRegisterButtonClass();
    if (name == "STATIC") return QvRegisterStaticClass();
    return false;
}

SIZE QvDialogBaseUnits(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    // The answer when no device context can be made or the measuring fails.
    SIZE out{8, 16};
    if (!dc) return out;
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE s{};
    TEXTMETRICA tm{};
    if (GetTextExtentPoint32A(dc, kLetters, 52, &s) && GetTextMetricsA(dc, &tm)) {
        // The average width of the 52 letters, rounded: a total of 390 pixels gives 390 / 26 = 15,
        // then (15 + 1) / 2 = 8 for an average of 7.5.
        out.cx = (s.cx / 26 + 1) / 2;
        out.cy = tm.tmHeight;
    }
    // The old font goes back before the context is deleted, so the measured font is not left
    // selected anywhere.
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

LONG GetDialogBaseUnits() {
    // Measured in the system font, so these units do not fit a dialog with its own font;
    // MapDialogRect uses that dialog's units.
    SIZE s = QvDialogBaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    return static_cast<LONG>(MAKELRESULT(s.cx, s.cy));
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    DialogInfo* info = Info(dialog);
    if (!info || !rect) return FALSE;
    // Each edge is rounded by itself: with a base width of 7, a left edge of 10 units is 70 / 4 =
    // 17.5, so 18 pixels.
    rect->left = MulDivRound(rect->left, info->base.cx, 4);
    rect->right = MulDivRound(rect->right, info->base.cx, 4);
    rect->top = MulDivRound(rect->top, info->base.cy, 8);
    rect->bottom = MulDivRound(rect->bottom, info->base.cy, 8);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The dialog procedure convention

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Still null during creation, as it is stored after CreateWindowExA returns; those first
    // messages go straight to the default handling.
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (proc) {
        // Cleared before each call, so a procedure that handles a message without setting a result
        // answers 0, not the result of an earlier message.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(dialog, message, wParam, lParam);
        if (r) {
            if (IsSpecialResult(message)) return r;
            // The procedure may have destroyed the dialog, and its extra bytes with it.
            return IsWindow(dialog) ? GetWindowLongPtrA(dialog, DWLP_MSGRESULT) : 0;
        }
        if (!IsWindow(dialog)) return 0;
    }
    return DefaultDialog(dialog, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Creation

HWND QvCreateDialogFromTemplate(HINSTANCE instance, const void* bytes, DWORD size, HWND owner, DLGPROC proc,
                                LPARAM param) {
    DialogTemplate t;
    // Parsed completely before any window is made, so a damaged layout leaves nothing to undo.
    if (!ParseTemplate(bytes, size, t)) return nullptr;
    QvRegisterDialogClass(kQvDialogClass);
    bool ownsFont = false;
    HFONT font = DialogFont(t, ownsFont);
    // The font comes first, because every size and position below depends on its measured units.
    SIZE base = QvDialogBaseUnits(font);
    auto px = [&](int dluX) { return MulDivRound(dluX, base.cx, 4); };
    auto py = [&](int dluY) { return MulDivRound(dluY, base.cy, 8); };

    // Hidden until the controls exist and WM_INITDIALOG is done; the end of this function shows
    // the dialog if the template asked for it.
    DWORD style = t.style & ~WS_VISIBLE;
    DWORD exStyle = t.exStyle;
    if (t.style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    // A menu named in the template is not loaded: no dialog of the program has one.
    HMENU menu = nullptr;
    // The template gives the client area. AdjustWindowRectEx widens the rectangle by the frame,
    // which can make left and top negative, so the size is taken as a difference.
    RECT frame{0, 0, px(t.cx), py(t.cy)};
    AdjustWindowRectEx(&frame, style, menu != nullptr, exStyle);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Top-level dialogs belong to the owner's top-level window.
    while (owner && (StyleOf(owner) & WS_CHILD)) owner = GetParent(owner);
    int x, y;
    if (t.style & DS_CENTER) {
        RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        // Centred on a visible owner, else on the screen: an owner from 100 to 500 and a width of
        // 300 give x = 100 + (400 - 300) / 2 = 150.
        if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &around);
        x = around.left + (around.right - around.left - width) / 2;
        y = around.top + (around.bottom - around.top - height) / 2;
    } else {
        POINT origin{0, 0};
        // Template positions count from the owner's client area, unless the style asks for screen
        // coordinates.
        if (owner && !(t.style & kDsAbsAlign)) ClientToScreen(owner, &origin);
        x = origin.x + px(t.x);
        y = origin.y + py(t.y);
    }
    const char* className = t.className.empty() ? kQvDialogClass : t.className.c_str();
    HWND dialog = CreateWindowExA(exStyle, className, t.caption.c_str(), style, x, y, width, height, owner, menu,
                                  instance, nullptr);
    if (!dialog) {
        // No record owns the font yet, so it is freed here. Once the record below exists,
        // destroying the window frees it.
        if (ownsFont) DeleteObject(font);
        return nullptr;
    }
    DialogInfo& info = Dialogs()[dialog];
    info.base = base;
    info.font = font;
    info.ownsFont = ownsFont;
    // Set before the first message sent from here, so the procedure sees WM_SETFONT, if sent, and
    // later WM_INITDIALOG.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (t.style & DS_SETFONT) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if (DialogInfo* i = Info(dialog)) i->font = font;  // the font stays the dialog's to free

    for (const ItemTemplate& it : t.items) {
        const char* text = it.ordinal ? "" : it.text.c_str();
        // An icon control with a text names its icon resource by that text; it goes to LoadIconA
        // below and is not shown as a caption.
        bool iconByName = !it.ordinal && QvAsciiUpper(it.className.c_str()) == "STATIC" &&
                          (it.style & SS_TYPEMASK) == SS_ICON;
        if (iconByName) text = "";
        // For a child window the menu argument carries its id; the cast through intptr_t keeps -1
        // as -1 at pointer width.
        HWND c = CreateWindowExA(it.exStyle | WS_EX_NOPARENTNOTIFY, it.className.c_str(), text,
                                 it.style | WS_CHILD, px(it.x), py(it.y), px(it.cx), py(it.cy), dialog,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(it.id)), instance, nullptr);
        if (!c) {
            std::fprintf(stderr, "dialog \"%s\": cannot create a control of class \"%s\"\n", t.caption.c_str(),
                         it.className.c_str());
            // One missing control fails the whole dialog. WM_NCDESTROY then releases the font and
            // the icons loaded so far.
            DestroyWindow(dialog);
            return nullptr;
        }
        if (t.style & DS_SETFONT) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (it.ordinal || iconByName) {
            HICON icon = LoadIconA(instance, it.ordinal ? MAKEINTRESOURCEA(it.textId) : it.text.c_str());
            // An icon that cannot be loaded leaves the control without one; the dialog is still
            // made.
            if (icon) {
                if (DialogInfo* i = Info(dialog)) i->icons.push_back(icon);
                SendMessageA(c, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            }
        }
        DialogInfo* di = Info(dialog);
        // The first default push button in template order wins, as defId is no longer 0 for later
        // ones.
        if (di && !di->defId && (CodeOf(c) & DLGC_DEFPUSHBUTTON)) di->defId = it.id;
    }

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // A non-zero answer leaves the initial focus to this function; `first` is the control it
    // proposes.
    LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may destroy its dialog while initialising it; the caller then gets null, as
    // for a failed creation.
    if (!IsWindow(dialog)) return nullptr;
    DialogInfo* after = Info(dialog);
    HWND focus = GetFocus();
    // A focus the procedure has already set inside the dialog is kept, whatever it returned.
    if (after && focus && IsChild(dialog, focus)) {
        after->lastFocus = focus;
        ShowDefault(dialog, focus);
    } else if (after && setFocus) {
        // The procedure may have hidden or disabled controls (a message box hides
        // the buttons its question does not use): the focus goes to the first tab
        // stop still usable, never to a hidden button that Return would press.
        if (first && !Usable(first)) first = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (first) {
            after->lastFocus = first;
            FocusControl(dialog, first);
        }
    }
    if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    HRSRC res = FindResourceA(instance, name, RT_DIALOG);
    if (!res) return nullptr;
    // The template is parsed into strings of its own, so nothing in the dialog points into the
    // resource afterwards.
    const void* bytes = LockResource(LoadResource(instance, res));
    return QvCreateDialogFromTemplate(instance, bytes, SizeofResource(instance, res), owner, proc, param);
}

// ---------------------------------------------------------------------------
// Modal runs

BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogInfo* info = Info(dialog);
    if (!info) return FALSE;
    // Just marks the end; the window stays valid, so the procedure calling this can finish its
    // message. DialogBoxParamA destroys it once the run has stopped.
    info->ended = true;
    info->result = result;
    if (info->run) {
        info->run->ended = true;
        // The run carries an int, so a wider result is cut to that here.
        info->run->code = static_cast<int>(result);
    } else {
        ShowWindow(dialog, SW_HIDE);
    }
    return TRUE;
}

void QvDispatchDialogMessage(QvModalRun& run, MSG& msg) {
    // On TRUE the message has already been dispatched or used up; dispatching it again would
    // deliver it twice.
    if (!IsDialogMessageA(run.window, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool QvPumpDialogMessages(QvModalRun& run) {
    MSG msg;
    // Both conditions are checked before each message, because handling the last one may have
    // ended or destroyed the dialog. Returns when the queue is empty instead of waiting.
    while (!run.ended && IsWindow(run.window) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Posted again for the loop outside, which has to see it as well. The break is needed,
            // or this loop would fetch the same message over and over.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        QvDispatchDialogMessage(run, msg);
    }
    return run.ended;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    while (owner && (StyleOf(owner) & WS_CHILD)) owner = GetParent(owner);
    HWND dialog = CreateDialogParamA(instance, name, owner, proc, param);
    // -1 tells a dialog that could not be made from a result its procedure chose.
    if (!dialog) return -1;
    DialogInfo* info = Info(dialog);
    QvModalRun run;
    run.window = dialog;
    run.owner = owner;
    // The resource number, or 0 for a dialog named by a string.
    run.id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 0;
    if (info) {
        info->run = &run;
        // The procedure already called EndDialog in WM_INITDIALOG; the result is copied over and
        // the modal loop below is skipped.
        if (info->ended) {
            run.ended = true;
            run.code = static_cast<int>(info->result);
        }
    }
    // The owner is disabled while the dialog runs (unless something already did).
    bool reenableOwner = owner && IsWindowEnabled(owner);
    if (reenableOwner) EnableWindow(owner, FALSE);
    if (!run.ended && IsWindow(dialog)) {
        ShowWindow(dialog, SW_SHOW);
        SetActiveWindow(dialog);
        // Showing and activating run handlers that may destroy the dialog, so the record is looked
        // up afresh.
        if (DialogInfo* i = Info(dialog); i && i->lastFocus && IsChild(dialog, i->lastFocus)) SetFocus(i->lastFocus);
        // A display driver without a dialog loop of its own falls back to the null driver's.
        auto runDialog = QvDisplay().runDialog ? QvDisplay().runDialog : QvNullDisplayDriver().runDialog;
        QvModalScope modal;
        if (!runDialog(run) && !run.ended && IsWindow(dialog)) {
            // Nobody can answer: closed as a user closing its window would.
            SendMessageA(dialog, WM_CLOSE, 0, 0);
            // WM_CLOSE may be refused, for example by a disabled Cancel button; with nobody to
            // answer, the run is ended as cancelled.
            if (!run.ended && IsWindow(dialog)) EndDialog(dialog, IDCANCEL);
        }
    }
    // Before the dialog is destroyed: a disabled window cannot be activated, so activation could
    // otherwise pass to some other window.
    if (reenableOwner) EnableWindow(owner, TRUE);
    // `run` is a local of this function. With the link cut, an EndDialog called while the window
    // is being destroyed no longer changes the answer.
    if (DialogInfo* i = Info(dialog)) i->run = nullptr;
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return run.ended ? run.code : IDCANCEL;
}

// ---------------------------------------------------------------------------
// Keyboard navigation

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> children = Children(dialog);
    if (children.empty()) return nullptr;
    // Reversing the list lets the one forward search below serve both directions.
    if (previous) std::reverse(children.begin(), children.end());
    HWND from = DirectChild(dialog, control);
    size_t start = 0;
    if (from) {
        auto it = std::find(children.begin(), children.end(), from);
        if (it != children.end()) start = static_cast<size_t>(it - children.begin()) + 1;
    }
    // Covers every child once, the starting one last. From B in A, B, C the order is C, A, B;
    // backwards it is A, C, B. A dialog with a single tab stop thus answers that same control.
    for (size_t k = 0; k < children.size(); ++k) {
        HWND c = children[(start + k) % children.size()];
        if (Usable(c) && (StyleOf(c) & WS_TABSTOP)) return c;
    }
    // No usable tab stop: the starting child, or null when the search had none.
    return from;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> children = Children(dialog);
    HWND from = DirectChild(dialog, control);
    auto it = std::find(children.begin(), children.end(), from);
    // No starting child to take a group from, so the first tab stop, or the last one when going
    // backwards, is the answer.
    if (it == children.end()) return GetNextDlgTabItem(dialog, nullptr, previous);
    size_t at = static_cast<size_t>(it - children.begin());
    // A group runs from a control with WS_GROUP up to, but not including, the next one with it;
    // the edges of the child list close it too.
    size_t first = at;
    while (first > 0 && !(StyleOf(children[first]) & WS_GROUP)) --first;
    size_t end = at + 1;
    while (end < children.size() && !(StyleOf(children[end]) & WS_GROUP)) ++end;
    size_t n = end - first;
    for (size_t k = 1; k < n; ++k) {
        // Moves within the group and wraps at its ends. With first = 2, n = 3 and at = 3, forwards
        // gives 2 + (1 + 1) % 3 = 4 and backwards 2 + (1 + 3 - 1) % 3 = 2. Adding n first keeps
        // the unsigned sum from going below zero.
        size_t i = previous ? first + (at - first + n - k) % n : first + (at - first + k) % n;
        if (Usable(children[i])) return children[i];
    }
    return from;
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
    if (!dialog || !msg || !IsWindow(dialog)) return FALSE;
    // FALSE leaves the message to the caller, here for windows outside the dialog. Past this point
    // the answer is TRUE, with the message used up or dispatched below.
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN: {
            LRESULT code = CodeOf(msg->hwnd, msg->wParam, msg);
            // The control claims this very key; leaving the switch delivers it as an ordinary
            // message.
            if (code & DLGC_WANTMESSAGE) break;
            switch (msg->wParam) {
                case VK_TAB:
                    if (code & DLGC_WANTTAB) break;
                    // GetKeyState is negative while Shift is down, which asks for the previous tab
                    // stop.
                    SendMessageA(dialog, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, 0);
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    // A control that moves a caret or a selection with the arrows keeps them.
                    if (code & DLGC_WANTARROWS) break;
                    HWND focus = DirectChild(dialog, GetFocus());
                    HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                    if (next && next != focus) {
                        FocusControl(dialog, next);
                        // Arrowing onto a radio button also chooses it, so focus and choice move
                        // together.
                        if (CodeOf(next) & DLGC_RADIOBUTTON) SendMessageA(next, BM_CLICK, 0, 0);
                    }
                    return TRUE;
                }
                case VK_RETURN: {
                    HWND focus = DirectChild(dialog, GetFocus());
                    int id;
                    // A focused push button is the one Return presses, whatever the default is;
                    // otherwise the default id, or IDOK when there is none.
                    if (focus && (CodeOf(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                        id = GetDlgCtrlID(focus);
                    } else {
                        LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                    }
                    Press(dialog, id);
                    return TRUE;
                }
                case VK_ESCAPE: Press(dialog, IDCANCEL); return TRUE;
                default: break;
            }
            break;
        }
        case WM_CHAR: {
            LRESULT code = CodeOf(msg->hwnd, msg->wParam, msg);
            // Without Alt, a letter is a mnemonic just where the focused control takes no
            // characters, such as a button; an edit field gets it as text.
            if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
            if (msg->wParam == '\t' && (code & DLGC_WANTTAB)) break;
            // Tab, Return and Escape did their work as keys.
            if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B) return TRUE;
            if (Mnemonic(dialog, msg->hwnd, msg->wParam)) return TRUE;
            break;
        }
        case WM_SYSCHAR:
            // With Alt held the control is not asked first, so mnemonics work from a text field
            // too. A letter nobody answers is dispatched as usual.
            if (Mnemonic(dialog, msg->hwnd, msg->wParam)) return TRUE;
            break;
        default: break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Controls by id

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int bufferMax) {
    // Emptied first, so the caller has a valid string even when the control does not exist.
    if (buffer && bufferMax > 0) buffer[0] = 0;
    HWND c = GetDlgItem(dialog, id);
    if (!c || !buffer || bufferMax <= 0) return 0;
    int n = GetWindowTextA(c, buffer, bufferMax);
    return static_cast<UINT>(std::max(n, 0));
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
    // The flag is what tells a real 0 from a failure, since each failure below returns 0 as well.
    if (ok) *ok = FALSE;
    char text[64];
    if (GetDlgItemTextA(dialog, id, text, sizeof text) == 0 && !GetDlgItem(dialog, id)) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return 0;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value has to go
    // first.
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p) return 0;
    while (*end == ' ' || *end == '\t') ++end;
    // Blanks around the number are allowed, other text after it is not: " 12 " is 12, "12 px"
    // fails.
    if (*end || errno == ERANGE) return 0;
    // "4294967295" passes as unsigned and fails as signed; "-5" does the reverse.
    if (isSigned ? (v < INT_MIN || v > INT_MAX) : (v < 0 || v > static_cast<long long>(UINT_MAX))) return 0;
    if (ok) *ok = TRUE;
    // A negative value comes back in unsigned form, -5 as 4294967291; the caller casts it to int.
    return static_cast<UINT>(v);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    char text[32];
    // The same bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    // 0 also stands for a missing control, the same answer as for an unchecked one.
    return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int check) {
    // Both ends are included and ids without a control are skipped. A `check` outside the range
    // clears the whole group.
    for (int id = firstId; id <= lastId; ++id)
        if (HWND c = GetDlgItem(dialog, id)) SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessageA(c, message, wParam, lParam) : 0;
}
