// The BUTTON control.
#include "platform/button.h"

#include <map>
#include <string>

#include "platform/dialog.h"
#include "platform/wingdi.h"

namespace {

constexpr UINT kOdaDrawEntire = 0x0001;

// What a button remembers between messages, one entry per window in States(), from WM_CREATE to
// WM_NCDESTROY. The font is the handle given by WM_SETFONT and is not deleted here; null means the
// default GUI font.
struct ButtonState {
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;    // drawn pressed (mouse held inside, or Space down)
    bool tracking = false;  // the mouse went down on it and is captured
    bool spaceDown = false;
    HFONT font = nullptr;
};

void Inflate(RECT* r, int dx, int dy) {
    r->left -= dx;
    r->top -= dy;
    r->right += dx;
    r->bottom += dy;
}
void Offset(RECT* r, int dx, int dy) { r->left += dx, r->right += dx, r->top += dy, r->bottom += dy; }

// Looking up a window that has no entry creates one with default values. Handlers hold references
// into the map while they send messages; std::map keeps these valid when other buttons come and
// go, but not when this button's own entry is erased.
std::map<HWND, ButtonState>& States() {
    static std::map<HWND, ButtonState> states;
    return states;
}

// The type is read from the style each time and not cached, so a BM_SETSTYLE takes effect with the
// next message.
DWORD TypeOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadioType(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsPushType(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }

// The parent's handler runs before this returns and may destroy the button, so callers do this
// last and touch no state afterwards.
void Notify(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// The automatic radio buttons of the group around `hwnd`, other than it.
void UncheckGroupSiblings(HWND hwnd) {
    // A group starts at a control with WS_GROUP, or at the first sibling if none before it has the
    // style, and ends before the next control that has it. With A(group) B C D(group), a click on
    // C walks back to A and then clears A and B, stopping at D.
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    HWND start = hwnd;
    // Back to the first control of the group.
    while (!(GetWindowLongA(start, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(start, GW_HWNDPREV);
        if (!prev) break;
        start = prev;
    }
    for (HWND c = start; c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (c != start && (GetWindowLongA(c, GWL_STYLE) & WS_GROUP)) break;
        if (c != hwnd && TypeOf(c) == BS_AUTORADIOBUTTON) SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The one path for a completed click, whether by mouse, Space or BM_CLICK. The automatic types
// change their own check before the parent is told, so a BN_CLICKED handler that sends BM_GETCHECK
// reads the new value. The other types only notify and leave the check to the parent.
void Click(HWND hwnd) {
    DWORD type = TypeOf(hwnd);
    if (type == BS_GROUPBOX) return;
    ButtonState& st = States()[hwnd];
    if (type == BS_AUTOCHECKBOX) {
        SendMessageA(hwnd, BM_SETCHECK, st.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
        SendMessageA(hwnd, BM_SETCHECK, (st.check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroupSiblings(hwnd);
    }
    Notify(hwnd, BN_CLICKED);
}

void SetPushed(HWND hwnd, bool pushed) {
    ButtonState& st = States()[hwnd];
    // Mouse moves and key repeats ask for the same state again and again; returning here spares a
    // repaint for each.
    if (st.pushed == pushed) return;
    st.pushed = pushed;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void DrawLabel(HDC dc, HWND hwnd, RECT r, UINT format) {
    std::string text = QvWindowText(hwnd);
    if (text.empty()) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// A default button gets a black frame first, and the rest is drawn one pixel further in. When
// pressed, the raised edge gives way to a flat shadow frame and the label moves one pixel right
// and down.
void PaintPush(HDC dc, HWND hwnd, const RECT& client, const ButtonState& st, bool isDefault) {
    RECT r = client;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (isDefault) {
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        Inflate(&r, -1, -1);
    }
    if (st.pushed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        RECT e = r;
        DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
    }
    RECT text = r;
    if (st.pushed) Offset(&text, 1, 1);
    DrawLabel(dc, hwnd, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (GetFocus() == hwnd) {
        RECT f = r;
        Inflate(&f, -3, -3);
        DrawFocusRect(dc, &f);
    }
}

void PaintCheckOrRadio(HDC dc, HWND hwnd, const RECT& client, const ButtonState& st, bool radio) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const int box = 13;
    // Centres the box vertically: in a client area 21 high, (21 - 13) / 2 = 4, so it covers rows 4
    // to 16.
    int top = client.top + (client.bottom - client.top - box) / 2;
    bool leftText = (GetWindowLongA(hwnd, GWL_STYLE) & BS_LEFTTEXT) != 0;
    int left = leftText ? client.right - box : client.left;
    RECT b{left, top, left + box, top + box};
    HBRUSH face = GetSysColorBrush(st.pushed || !IsWindowEnabled(hwnd) ? COLOR_BTNFACE : COLOR_WINDOW);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    if (radio) {
        HGDIOBJ oldBrush = SelectObject(dc, face);
        Ellipse(dc, b.left, b.top, b.right - 1, b.bottom - 1);
        if (st.check == BST_CHECKED) {
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
            // Measured from the box's corner, the ring's rectangle runs from 0 to 12 and the dot's
            // from 4 to 8, which leaves the same margin of 4 on both sides.
            Ellipse(dc, b.left + 4, b.top + 4, b.right - 5, b.bottom - 5);
        }
        SelectObject(dc, oldBrush);
    } else {
        RECT e = b;
        FillRect(dc, &e, face);
        DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
        // The indeterminate state shows the same tick as the checked one, but in grey.
        if (st.check != BST_UNCHECKED) {
            HPEN pen = CreatePen(0, 1, GetSysColor(st.check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            HGDIOBJ prev = SelectObject(dc, pen);
            // A tick, three pixels thick.
            for (int dy = 0; dy < 3; ++dy) {
                MoveToEx(dc, b.left + 3, b.top + 5 + dy, nullptr);
                LineTo(dc, b.left + 5, b.top + 7 + dy);
                LineTo(dc, b.left + 10, b.top + 2 + dy);
            }
            // The pen must be out of the device context before it is deleted, as GDI does not
            // delete a selected pen.
            SelectObject(dc, prev);
            DeleteObject(pen);
        }
    }
    SelectObject(dc, oldPen);
    RECT text = client;
    if (leftText)
        text.right = b.left - 4;
    else
        text.left = b.right + 4;
    DrawLabel(dc, hwnd, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (GetFocus() == hwnd) {
        RECT f = text;
        // DT_CALCRECT draws nothing; it only fits the rectangle to the text, so that the focus
        // frame surrounds the label and not the whole client area.
        DrawTextA(dc, QvWindowText(hwnd).c_str(), -1, &f, DT_CALCRECT | DT_SINGLELINE);
        f.top = text.top + (text.bottom - text.top - (f.bottom - f.top)) / 2;
        f.bottom = f.top + (f.bottom - f.top);
        Inflate(&f, 1, 1);
        DrawFocusRect(dc, &f);
    }
}

void PaintGroupBox(HDC dc, HWND hwnd, const RECT& client) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    RECT frame = client;
    // The frame starts half a text line down, so its top edge runs through the middle of the
    // caption: with a height of 16 it lies 8 pixels below the client's top.
    frame.top += tm.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    std::string text = QvWindowText(hwnd);
    if (text.empty()) return;
    RECT t{client.left + 8, client.top, client.right - 8, client.top + tm.tmHeight};
    DrawTextA(dc, text.c_str(), -1, &t, DT_CALCRECT | DT_SINGLELINE);
    // Covers the part of the edge behind the caption, with two pixels to spare on either side. It
    // has to come after the edge and before the label.
    RECT back{t.left - 2, t.top, t.right + 2, t.bottom};
    FillRect(dc, &back, GetSysColorBrush(COLOR_BTNFACE));
    DrawLabel(dc, hwnd, t, DT_LEFT | DT_SINGLELINE);
}

// The parent does the drawing, inside the SendMessage call. The structure lives on this stack
// frame, so its address is good only until the handler returns.
void PaintOwnerDrawn(HDC dc, HWND hwnd, const RECT& client, const ButtonState& st) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    di.itemAction = kOdaDrawEntire;
    UINT state = 0;
    if (st.pushed) state |= ODS_SELECTED;
    if (GetFocus() == hwnd) state |= ODS_FOCUS;
    if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
    di.itemState = state;
    di.hwndItem = hwnd;
    di.hDC = dc;
    di.rcItem = client;
    if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

void Paint(HWND hwnd, HDC dc) {
    ButtonState& st = States()[hwnd];
    RECT client{};
    GetClientRect(hwnd, &client);
    // Selected before the type is looked at, because the painters measure text as well as draw it.
    // The old font goes back at the end, since the device context belongs to the caller.
    HGDIOBJ oldFont = SelectObject(dc, st.font ? st.font : GetStockObject(DEFAULT_GUI_FONT));
    DWORD type = TypeOf(hwnd);
    if (IsPushType(type))
        PaintPush(dc, hwnd, client, st, type == BS_DEFPUSHBUTTON);
    else if (IsCheckType(type))
        PaintCheckOrRadio(dc, hwnd, client, st, false);
    else if (IsRadioType(type))
        PaintCheckOrRadio(dc, hwnd, client, st, true);
    else if (type == BS_GROUPBOX)
        PaintGroupBox(dc, hwnd, client);
    else if (type == BS_OWNERDRAW)
        PaintOwnerDrawn(dc, hwnd, client, st);
    SelectObject(dc, oldFont);
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // While the mouse is captured it can be left of or above the button, so the halves must be
    // read as signed: 0xFFFB is -5, not 65531.
    POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    return p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom;
}

// Mouse and Space follow the same course: the press sets a flag (tracking or spaceDown) and the
// pushed look, and the release clears both and then calls Click. Losing the capture or the focus
// clears the flag without a click.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: States()[hwnd]; return 0;
        case WM_NCDESTROY: States().erase(hwnd); break;
        case WM_GETDLGCODE: {
            DWORD type = TypeOf(hwnd);
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        }
        case BM_GETCHECK: return static_cast<LRESULT>(States()[hwnd].check);
        case BM_SETCHECK: {
            DWORD type = TypeOf(hwnd);
            if (!IsCheckType(type) && !IsRadioType(type)) return 0;
            WPARAM check = wParam;
            // Values a type cannot show become checked: 2 on a two-state box or a radio button,
            // and anything above 2 on every type.
            if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
            if (check > BST_INDETERMINATE) check = BST_CHECKED;
            ButtonState& st = States()[hwnd];
            if (st.check != check) {
                st.check = check;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            // A checked radio button is the one Tab stops at in its group.
            if (type == BS_AUTORADIOBUTTON) {
                LONG style = GetWindowLongA(hwnd, GWL_STYLE);
                SetWindowLongA(hwnd, GWL_STYLE, check == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
            }
            return 0;
        }
        case BM_GETSTATE: {
            ButtonState& st = States()[hwnd];
            // The check value and the flags share one result: a checked button that is pressed and
            // has the focus gives 1 | 4 | 8 = 13.
            return static_cast<LRESULT>(st.check) | (st.pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
        }
        case BM_SETSTATE: SetPushed(hwnd, wParam != 0); return 0;
        case BM_SETSTYLE: {
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            // Only the type bits are replaced; the other style bits, such as WS_TABSTOP and
            // WS_GROUP, stay as they were.
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
            if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case BM_CLICK:
            if (IsWindowEnabled(hwnd) && IsWindowVisible(hwnd)) Click(hwnd);
            return 0;
        case WM_SETFONT:
            States()[hwnd].font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(States()[hwnd].font);
        case WM_SETTEXT:
        case WM_ENABLE: {
            // The default handling stores the new text or state first, so the repaint shows it.
            LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (message == WM_KILLFOCUS) {
                ButtonState& st = States()[hwnd];
                st.spaceDown = false;
                // During a mouse press the pushed look belongs to the tracking code, so only a
                // press by Space is undone here.
                if (!st.tracking) SetPushed(hwnd, false);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (TypeOf(hwnd) == BS_GROUPBOX) return 0;
            SetFocus(hwnd);
            SetCapture(hwnd);
            // Set after SetFocus and SetCapture, whose own messages can reach this procedure
            // before they return.
            States()[hwnd].tracking = true;
            SetPushed(hwnd, true);
            return 0;
        case WM_MOUSEMOVE:
            if (States()[hwnd].tracking) SetPushed(hwnd, Inside(hwnd, lParam));
            return 0;
        case WM_LBUTTONUP: {
            ButtonState& st = States()[hwnd];
            if (!st.tracking) return 0;
            bool inside = Inside(hwnd, lParam);
            // Cleared before ReleaseCapture, so that the WM_CAPTURECHANGED it brings finds no
            // press left to cancel.
            st.tracking = false;
            ReleaseCapture();
            SetPushed(hwnd, false);
            // Last, because the parent may destroy the button in response. A release outside the
            // button ends the press without a click.
            if (inside) Click(hwnd);
            return 0;
        }
        case WM_CAPTURECHANGED: {
            ButtonState& st = States()[hwnd];
            // Still tracking here means that the capture was taken away in mid-press, so the press
            // is dropped and the parent hears nothing.
            if (st.tracking) {
                st.tracking = false;
                SetPushed(hwnd, false);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && TypeOf(hwnd) != BS_GROUPBOX) {
                States()[hwnd].spaceDown = true;
                SetPushed(hwnd, true);
                return 0;
            }
            break;
        case WM_KEYUP:
            if (wParam == VK_SPACE) {
                ButtonState& st = States()[hwnd];
                // The release counts only if the key went down here and the focus stayed; a Space
                // pressed in another control and released in this one does nothing.
                if (st.spaceDown) {
                    st.spaceDown = false;
                    SetPushed(hwnd, false);
                    Click(hwnd);
                }
                return 0;
            }
            break;
        // Claims the background as done, so it is not erased before each paint; the push, check
        // and radio painters fill the client area themselves.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: QvPaintControl(hwnd, message, wParam, Paint); return 0;
        default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

bool QvRegisterButtonClass() {
    // With CS_DBLCLKS the second press of a quick pair arrives as WM_LBUTTONDBLCLK, which
    // ButtonProc treats like a first press, so two fast clicks notify the parent twice.
    return QvRegisterControlClass("BUTTON", ButtonProc, CS_DBLCLKS);
}
