// The STATIC control.
#include "platform/static.h"

#include <map>
#include <string>

#include "platform/dialog.h"
#include "platform/icons.h"
#include "platform/wingdi.h"

namespace {

constexpr DWORD kSsNotify = 0x100;

// Both handles are borrowed: dropping the entry deletes neither the font nor the icon.
struct StaticState {
    HFONT font = nullptr;
    HICON icon = nullptr;
};

// Entries are keyed by window and made on first access, so a message that arrives before WM_CREATE
// also finds an empty state. WM_NCDESTROY removes the entry, which keeps a reused handle from
// inheriting an old font or icon.
std::map<HWND, StaticState>& States() {
    static std::map<HWND, StaticState> states;
    return states;
}

void PaintText(HWND hwnd, HDC dc, const RECT& client, DWORD style) {
    int n = GetWindowTextLengthA(hwnd);
    // One extra character leaves room for the terminator; n then becomes the length really copied,
    // which is what gets drawn.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    n = GetWindowTextA(hwnd, text.data(), n + 1);
    if (n <= 0) return;
    DWORD type = style & SS_TYPEMASK;
    UINT format = DT_EXPANDTABS;
    // The left, centred and right types wrap at word breaks; any other type that reaches this
    // point is drawn on a single left-aligned line.
    if (type == SS_CENTER)
        format |= DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT)
        format |= DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_LEFT)
        format |= DT_LEFT | DT_WORDBREAK;
    else
        format |= DT_LEFT | DT_SINGLELINE;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    RECT r = client;
    // The caller has already filled the background, so the glyphs are drawn without boxes of their
    // own.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    DrawTextA(dc, text.c_str(), n, &r, format);
}

// The type bits pick one way of drawing. Icon, rectangle, frame and owner-drawn types return from
// the switch; what is left is text, drawn over a button-face fill.
void Paint(HWND hwnd, HDC dc) {
    StaticState& st = States()[hwnd];
    RECT client{};
    GetClientRect(hwnd, &client);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD type = style & SS_TYPEMASK;
    switch (type) {
        case SS_ICON:
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            if (st.icon) DrawIconEx(dc, 0, 0, st.icon, 0, 0, 0, nullptr, DI_NORMAL);
            return;
        case SS_BLACKRECT: FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
        case SS_GRAYRECT: FillRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW)); return;
        case SS_WHITERECT: FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW)); return;
        case SS_BLACKFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
        case SS_GRAYFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW)); return;
        case SS_WHITEFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOW)); return;
        // The parent does all the drawing, into this same device context and within the client
        // rectangle; without a parent nothing is drawn.
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_STATIC;
            di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            di.itemAction = 1;  // ODA_DRAWENTIRE
            di.hwndItem = hwnd;
            di.hDC = dc;
            di.rcItem = client;
            if (HWND parent = GetParent(hwnd))
                SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
            return;
        }
        default: break;
    }
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // The previous font goes back after the text, so the caller's device context does not keep
    // this control's font selected.
    HGDIOBJ oldFont = SelectObject(dc, st.font ? st.font : GetStockObject(DEFAULT_GUI_FONT));
    PaintText(hwnd, dc, client, style);
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: States()[hwnd]; return 0;
        case WM_NCDESTROY: States().erase(hwnd); break;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case WM_NCHITTEST:
            // Without the notify style the control is transparent to the mouse, and the hit goes
            // to the window beneath it.
            if (!(GetWindowLongA(hwnd, GWL_STYLE) & kSsNotify)) return HTTRANSPARENT;
            break;
        case WM_SETFONT:
            States()[hwnd].font = reinterpret_cast<HFONT>(wParam);
            // The low word of lParam is the sender's redraw flag.
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(States()[hwnd].font);
        case STM_SETICON: {
            StaticState& st = States()[hwnd];
            // The earlier icon is handed back to the sender, since nothing here destroys it.
            HICON old = st.icon;
            st.icon = reinterpret_cast<HICON>(wParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON: return reinterpret_cast<LRESULT>(States()[hwnd].icon);
        case WM_SETTEXT:
        case WM_ENABLE: {
            // The default procedure runs first, so that the repaint sees the new text or enabled
            // state.
            LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        // Reports the erase as done; text and icon painting fill the client area themselves.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: QvPaintControl(hwnd, message, wParam, Paint); return 0;
        default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

bool QvRegisterStaticClass() {
    return QvRegisterControlClass("STATIC", StaticProc);
}
