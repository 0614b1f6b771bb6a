// A plain single-line EDIT control for dialogs, registered only while the program
// has no other EDIT class. It types, deletes and moves the caret, selects all of
// its text on EM_SETSEL, keeps at most its limit of characters and scrolls
// sideways to keep the caret in view. It has no clipboard, undo or mouse
// selection: the full edit control replaces it.
#include <algorithm>
#include <map>
#include <string>

#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/wingdi.h"

namespace {

constexpr UINT kEmGetSel = 0x00B0;
constexpr UINT kEmSetSel = 0x00B1;
constexpr UINT kEmLimitText = 0x00C5;
constexpr DWORD kEsPassword = 0x20;
constexpr DWORD kEsReadOnly = 0x800;
constexpr WORD kEnChange = 0x0300;

// The caret and anchor count bytes of the window text, which the window itself holds. Equal values
// mean no selection. Both must stay within the text, because Replace cuts the string at them.
struct LineEdit {
    int caret = 0;
    int anchor = 0;  // the other end of the selection
    int scroll = 0;  // pixels scrolled to the left
    int limit = 30000;
    HFONT font = nullptr;
};

// One entry per live edit, made at WM_CREATE and erased at WM_NCDESTROY. Looking up a window that
// has no entry makes a default one.
std::map<HWND, LineEdit>& Edits() {
    static std::map<HWND, LineEdit> edits;
    return edits;
}

// The buffer has one extra byte for the terminating null, and the final resize drops it again.
std::string TextOf(HWND hwnd) {
    int n = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    n = GetWindowTextA(hwnd, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

// A password keeps its length when masked, so caret and anchor positions index the shown string
// just as they do the real text.
std::string Shown(HWND hwnd, const std::string& text) {
    if (GetWindowLongA(hwnd, GWL_STYLE) & kEsPassword) return std::string(text.size(), '*');
    return text;
}

void Notify(HWND hwnd, WORD code) {
    if (HWND parent = GetParent(hwnd))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Every typed or deleted character ends up here: the selection is swapped for `insert` and the
// caret lands after it. The parent is told last, since its handler may change or destroy this
// edit, and destroying it erases the entry `e` refers to.
void Replace(HWND hwnd, LineEdit& e, const std::string& insert) {
    std::string text = TextOf(hwnd);
    int from = std::min(e.caret, e.anchor), to = std::max(e.caret, e.anchor);
    // Room is the limit less what stays outside the selection. With limit 10, 9 characters and 2
    // selected, 10 - (9 - 2) leaves 3. The outer max covers text already longer than a lowered
    // limit, where the difference is negative.
    std::string kept = insert.substr(0, static_cast<size_t>(std::max(0, e.limit - (static_cast<int>(text.size()) - (to - from)))));
    text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), kept);
    // Goes straight to the default handling, because this control's own WM_SETTEXT would put caret
    // and scroll back to 0.
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    e.caret = e.anchor = from + static_cast<int>(kept.size());
    if (kept.size() < insert.size()) MessageBeep(0);
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, kEnChange);
}

void Paint(HWND hwnd, HDC dc) {
    LineEdit& e = Edits()[hwnd];
    RECT client{};
    GetClientRect(hwnd, &client);
    bool enabled = IsWindowEnabled(hwnd);
    FillRect(dc, &client, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    RECT inner = client;
    if (GetWindowLongA(hwnd, GWL_STYLE) & WS_BORDER) {
        RECT edge = client;
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
        inner.left += 2, inner.top += 2, inner.right -= 2, inner.bottom -= 2;
    }
    // The font has to be selected before anything is measured, as the scroll and caret positions
    // below come from text widths in this DC.
    HGDIOBJ oldFont = SelectObject(dc, e.font ? e.font : GetStockObject(DEFAULT_GUI_FONT));
    std::string shown = Shown(hwnd, TextOf(hwnd));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    auto widthTo = [&](int chars) {
        SIZE s{};
        if (chars > 0) GetTextExtentPoint32A(dc, shown.c_str(), chars, &s);
        return static_cast<int>(s.cx);
    };
    int caretX = widthTo(e.caret);
    // Two pixels are set aside, one as left margin and one for the caret. If `inner` runs from 0
    // to 100, room is 98; a caret at 130 makes scroll 32 and is drawn at 1 - 32 + 130 = 99, the
    // last visible column.
    int room = std::max(1, static_cast<int>(inner.right - inner.left) - 2);
    if (caretX - e.scroll > room) e.scroll = caretX - room;
    if (caretX < e.scroll) e.scroll = caretX;
    int x0 = inner.left + 1 - e.scroll;
    int y0 = inner.top + std::max(0, static_cast<int>(inner.bottom - inner.top - tm.tmHeight) / 2);
    // Scrolled text starts left of `inner` and may run past its right side, so clipping keeps it
    // off the border. The DC takes a copy of the region, which is why `clip` is deleted
    // separately.
    HRGN clip = CreateRectRgn(inner.left, inner.top, inner.right, inner.bottom);
    SelectClipRgn(dc, clip);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    TextOutA(dc, x0, y0, shown.c_str(), static_cast<int>(shown.size()));
    bool focused = GetFocus() == hwnd;
    int from = std::min(e.caret, e.anchor), to = std::max(e.caret, e.anchor);
    // The selected part is painted a second time over the plain text. A selection takes the place
    // of the caret, and without the focus neither is drawn.
    if (focused && from != to) {
        RECT sel{x0 + widthTo(from), y0, x0 + widthTo(to), y0 + tm.tmHeight};
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutA(dc, sel.left, y0, shown.c_str() + from, to - from);
    } else if (focused) {
        RECT caret{x0 + caretX, y0, x0 + caretX + 1, y0 + tm.tmHeight};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    SelectObject(dc, oldFont);
}

// Callers may pass a position one step outside the text, such as -1 for Left at the start; the
// clamp handles it. With `extend` the anchor stays put, so the selection grows or shrinks.
// Scrolling is left to the next Paint.
void MoveCaret(HWND hwnd, LineEdit& e, int to, bool extend) {
    int length = GetWindowTextLengthA(hwnd);
    e.caret = std::clamp(to, 0, length);
    if (!extend) e.anchor = e.caret;
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK LineEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: Edits()[hwnd]; return 0;
        case WM_NCDESTROY: Edits().erase(hwnd); break;
        // Arrow keys and characters are claimed from the dialog's keyboard navigation, but Tab is
        // not, so it still moves between controls.
        case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_SETFONT:
            Edits()[hwnd].font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(Edits()[hwnd].font);
        // Null counts as empty text and anything over the limit is cut off. Unlike Replace, this
        // sends no kEnChange to the parent.
        case WM_SETTEXT: {
            LineEdit& e = Edits()[hwnd];
            std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            if (static_cast<int>(text.size()) > e.limit) text.resize(static_cast<size_t>(e.limit));
            LRESULT r = DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
            e.caret = e.anchor = 0;
            e.scroll = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case kEmGetSel: {
            LineEdit& e = Edits()[hwnd];
            int from = std::min(e.caret, e.anchor), to = std::max(e.caret, e.anchor);
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
            // The return value holds just the low 16 bits of each position; the two optional
            // pointers receive them in full.
            return MAKELRESULT(from, to);
        }
        case kEmSetSel: {
            LineEdit& e = Edits()[hwnd];
            int length = GetWindowTextLengthA(hwnd);
            int start = static_cast<int>(static_cast<INT_PTR>(wParam));
            int end = static_cast<int>(static_cast<INT_PTR>(lParam));
            if (start < 0) {
                e.anchor = e.caret = std::min(e.caret, e.anchor);  // -1: no selection
            } else {
                // A negative end means the end of the text: 0 and -1 on five characters give
                // anchor 0 and caret 5. Both ends are held to the length so that Replace can rely
                // on them.
                if (end < 0 || end > length) end = length;
                e.anchor = std::min(start, length);
                e.caret = end;
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        // Zero restores the default. Text already in the control is not shortened.
        case kEmLimitText: Edits()[hwnd].limit = wParam ? static_cast<int>(wParam) : 30000; return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
        case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
        case WM_KEYDOWN: {
            LineEdit& e = Edits()[hwnd];
            bool shift = GetKeyState(VK_SHIFT) < 0;
            bool readOnly = GetWindowLongA(hwnd, GWL_STYLE) & kEsReadOnly;
            switch (wParam) {
                case VK_LEFT: MoveCaret(hwnd, e, e.caret - 1, shift); return 0;
                case VK_RIGHT: MoveCaret(hwnd, e, e.caret + 1, shift); return 0;
                case VK_HOME: MoveCaret(hwnd, e, 0, shift); return 0;
                case VK_END: MoveCaret(hwnd, e, GetWindowTextLengthA(hwnd), shift); return 0;
                case VK_DELETE:
                    if (readOnly) return 0;
                    // With nothing selected, the character after the caret is selected first, so
                    // Replace has one case to handle. At the end of the text nothing happens and
                    // the parent hears nothing.
                    if (e.caret == e.anchor) {
                        if (e.caret >= GetWindowTextLengthA(hwnd)) return 0;
                        e.anchor = e.caret + 1;
                    }
                    Replace(hwnd, e, "");
                    return 0;
                default: break;
            }
            break;
        }
        case WM_CHAR: {
            LineEdit& e = Edits()[hwnd];
            if (GetWindowLongA(hwnd, GWL_STYLE) & kEsReadOnly) return 0;
            // Unsigned, so that characters from 0x80 up pass the test against 0x20 instead of
            // comparing as negative.
            auto c = static_cast<unsigned char>(wParam);
            if (c == '\b') {
                // Backspace selects the character before the caret: in "abc" with the caret at 2,
                // the anchor becomes 1, "b" goes and the caret ends at 1.
                if (e.caret == e.anchor) {
                    if (e.caret == 0) return 0;
                    e.anchor = e.caret - 1;
                }
                Replace(hwnd, e, "");
            } else if (c >= 0x20 && c != 0x7F) {
                Replace(hwnd, e, std::string(1, static_cast<char>(c)));
            }
            return 0;
        }
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: QvPaintControl(hwnd, message, wParam, Paint); return 0;
        default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// Called by the dialog manager: registers this edit when no EDIT class exists.
bool QvRegisterDialogLineEdit() {
    return QvRegisterControlClass("EDIT", LineEditProc);
}
