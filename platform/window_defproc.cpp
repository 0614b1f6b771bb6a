// The default window procedure: what a window does with a message its own
// procedure passes on, including the frame, caption and menu bar it draws.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/imm.h"
#include "platform/nonclient.h"
#include "platform/scrollbar.h"
#include "platform/wingdi.h"
#include "platform/window_internal.h"

namespace qvwin {
HBRUSH ClassBrush(Window* w);
HBRUSH BrushFromValue(HBRUSH b);
void DrawMenuBarInto(Window* w, HDC dc, const RECT& bar);
int SendDepth();
}  // namespace qvwin

using namespace qvwin;

namespace {

// Alt went down and no other key since: its release enters the menu bar.
bool gAltAlone = false;

int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }

// The right and bottom edges are outside, so rectangles that touch never both claim a point: with
// left 0 and right 10, x = 9 is in and x = 10 is not.
bool PtIn(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a window with
// only a border gets 0.
int CaptionHeight(const Window* w) {
    if ((w->style & WS_CAPTION) != WS_CAPTION) return 0;
    return GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// Turns a screen point into a hit code by testing the parts in a fixed order: client, frame,
// caption, menu bar, scroll bars. Each test relies on the earlier ones having returned, so moving
// one changes the result. The geometry must agree with PaintNonClient, or clicks would land beside
// what is drawn.
LRESULT HitTest(Window* w, POINT screen) {
    RECT wr = WindowRectScreen(w);
    if (!PtIn(wr, screen)) return HTNOWHERE;
    POINT p{screen.x - wr.left, screen.y - wr.top};
    RECT client = ClientRectLocal(w);
    if (PtIn(client, p)) return HTCLIENT;
    // A minimised window has no separate parts outside its client area, so the rest of it acts as
    // a caption.
    if (w->style & WS_MINIMIZE) return HTCAPTION;
    int fx = FrameWidth(w->style, w->exStyle);
    int fy = FrameHeight(w->style, w->exStyle);
    int width = W(wr), height = H(wr);
    if (w->style & WS_THICKFRAME) {
        // The corner zones run a caption's height along each edge, which makes them easier to grab
        // than the thin frame alone. With a 4-pixel frame and a corner of 19, the point (10, 2)
        // gives HTTOPLEFT and (30, 2), in a wide window, gives HTTOP.
        int corner = GetSystemMetrics(SM_CYCAPTION);
        bool left = p.x < fx, right = p.x >= width - fx, top = p.y < fy, bottom = p.y >= height - fy;
        if (top && p.x < corner) return HTTOPLEFT;
        if (top && p.x >= width - corner) return HTTOPRIGHT;
        if (bottom && p.x < corner) return HTBOTTOMLEFT;
        if (bottom && p.x >= width - corner) return HTBOTTOMRIGHT;
        if (left && p.y < corner) return HTTOPLEFT;
        if (left && p.y >= height - corner) return HTBOTTOMLEFT;
        if (right && p.y < corner) return HTTOPRIGHT;
        if (right && p.y >= height - corner) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    } else if (p.x < fx || p.x >= width - fx || p.y < fy || p.y >= height - fy) {
        // HTBORDER lies outside the HTLEFT to HTBOTTOMRIGHT range, so a press on a fixed frame
        // starts no sizing in WM_NCLBUTTONDOWN.
        return HTBORDER;
    }
    int cap = CaptionHeight(w);
    if (cap && p.y < fy + cap) {
        int button = GetSystemMetrics(SM_CXSIZE);
        // The buttons are measured leftwards from the inner edge of the frame. With width 200, a
        // frame of 4 and buttons 18 wide, close starts at 178, maximise at 160 and minimise at
        // 142.
        int x = width - fx;
        if (w->style & WS_SYSMENU) {
            if (p.x >= x - button) return HTCLOSE;
            x -= button;
            // Either box style reserves both places, so the minimise button keeps its position
            // when only one of the styles is set.
            if (w->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
                if (p.x >= x - button) return HTMAXBUTTON;
                x -= button;
                if (p.x >= x - button) return HTMINBUTTON;
            }
            if (p.x < fx + GetSystemMetrics(SM_CXSMICON) + 2) return HTSYSMENU;
        }
        return HTCAPTION;
    }
    // Only a window without WS_CHILD shows its menu as a bar; PaintNonClient uses the same
    // condition and height.
    int menu = (!(w->style & WS_CHILD) && w->menu) ? MenuBarHeight(w) : 0;
    if (menu && p.y < fy + cap + menu) return HTMENU;
    // The scroll bars lie just outside the client rectangle, to its right and below it; where both
    // exist, the square between them is HTSIZE.
    if ((w->style & WS_VSCROLL) && p.x >= client.right && p.y >= client.top && p.y < client.bottom) return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && p.y >= client.bottom && p.x >= client.left && p.x < client.right) return HTHSCROLL;
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL) && p.x >= client.right && p.y >= client.bottom)
        return HTSIZE;
    // What is left, such as the sunken client edge, is inside the window but belongs to no part.
    return HTNOWHERE;
}

// Empty or inverted rectangles are skipped, so callers may pass strips that came out with no width
// or height, such as a frame side of 0.
void Fill(HDC dc, const RECT& r, int color) {
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(color));
}

// Frame, caption, menu bar and the scroll-bar corner of a window.
void PaintNonClient(Window* w) {
    HWND h = w->handle;
    // A window that is visible itself but has a hidden ancestor must not draw either.
    if (!ReallyVisible(w)) return;
    HDC dc = GetWindowDC(h);
    if (!dc) return;
    // A window DC has its origin at the window's top-left corner, so every rectangle below starts
    // from (0, 0) and not from the position in the parent.
    RECT wr{0, 0, W(w->rect), H(w->rect)};
    RECT client = ClientRectLocal(w);
    int fx = FrameWidth(w->style, w->exStyle);
    int fy = FrameHeight(w->style, w->exStyle);
    // Outer frame.
    if (fx > 0 || fy > 0) {
        int border = (w->style & WS_THICKFRAME) ? (w->captionActive ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER)
                                                : COLOR_BTNFACE;
        // A plain WS_BORDER window, with no sizing, dialog or modal frame, gets the window-frame
        // colour in place of the button face.
        if ((w->style & (WS_THICKFRAME | WS_DLGFRAME)) == 0 && !(w->exStyle & WS_EX_DLGMODALFRAME) &&
            (w->style & WS_BORDER))
            border = COLOR_WINDOWFRAME;
        // The frame is filled as four strips, which leaves the client area untouched.
        Fill(dc, RECT{0, 0, wr.right, fy}, border);
        Fill(dc, RECT{0, wr.bottom - fy, wr.right, wr.bottom}, border);
        Fill(dc, RECT{0, 0, fx, wr.bottom}, border);
        Fill(dc, RECT{wr.right - fx, 0, wr.right, wr.bottom}, border);
        // The raised edge is two pixels deep, so a thinner frame keeps its flat colour.
        if (fx >= 2 && fy >= 2 && (w->style & (WS_THICKFRAME | WS_DLGFRAME))) {
            RECT edge = wr;
            DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
        }
        if (w->exStyle & WS_EX_CLIENTEDGE) {
            int ex = GetSystemMetrics(SM_CXEDGE), ey = GetSystemMetrics(SM_CYEDGE);
            // The sunken edge goes around the client area. The scroll bars are outside that
            // rectangle, so it is widened to enclose them as well.
            RECT edge{client.left - ex, client.top - ey, client.right + ex, client.bottom + ey};
            if (w->style & WS_VSCROLL) edge.right += GetSystemMetrics(SM_CXVSCROLL);
            if (w->style & WS_HSCROLL) edge.bottom += GetSystemMetrics(SM_CYHSCROLL);
            DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
        }
    }
    int cap = CaptionHeight(w);
    if (cap > 0) {
        // The last row of the caption height is kept as a separator in the button-face colour.
        // With fy 4 and a height of 19, the caption colour fills rows 4 to 21 and the separator is
        // row 22.
        RECT cr{fx, fy, wr.right - fx, fy + cap - 1};
        Fill(dc, cr, w->captionActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        Fill(dc, RECT{fx, fy + cap - 1, wr.right - fx, fy + cap}, COLOR_BTNFACE);
        if (!w->text.empty()) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(w->captionActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            RECT tr{cr.left + 4, cr.top, cr.right - 4, cr.bottom};
            // The title starts to the right of the system-menu icon.
            if (w->style & WS_SYSMENU) tr.left += GetSystemMetrics(SM_CXSMICON) + 2;
            DrawTextA(dc, w->text.c_str(), static_cast<int>(w->text.size()), &tr,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT | DT_END_ELLIPSIS);
            // The previous font goes back into the DC before it is released.
            SelectObject(dc, old);
        }
        // The buttons come after the title because the title's rectangle runs on beneath them.
        DrawCaptionButtons(h, dc, cr, 0);
    }
    int menu = (!(w->style & WS_CHILD) && w->menu) ? MenuBarHeight(w) : 0;
    if (menu > 0) {
        // The bar sits directly under the caption, in the same band that HitTest reports as
        // HTMENU.
        RECT bar{fx, fy + cap, wr.right - fx, fy + cap + menu};
        DrawMenuBarInto(w, dc, bar);
    }
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) {
        Fill(dc,
             RECT{client.right, client.bottom, client.right + GetSystemMetrics(SM_CXVSCROLL),
                  client.bottom + GetSystemMetrics(SM_CYHSCROLL)},
             COLOR_BTNFACE);
    }
    ReleaseDC(h, dc);
    QvDrawScrollBars(h);
}

}  // namespace

// Handles one message by its code, and often answers by sending another. A mouse press in the
// frame arrives with the hit code from WM_NCHITTEST, WM_NCLBUTTONDOWN turns most codes into
// WM_SYSCOMMAND, and that starts the move, size, menu or close action. Going through messages lets
// the window's own procedure see and change each step. Any message sent may destroy the window, so
// w must be fetched again with Get(hwnd) before it is used after a send.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            // The name may be an integer resource id in place of a pointer; such a value must not
            // be read as text.
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
            return TRUE;
        }
        // The proposed rectangle is left as it is; the code here takes the client area from
        // ClientRectLocal.
        case WM_NCCALCSIZE:
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // A null text clears the title; a std::string must not be assigned a null pointer.
            w->text = text ? text : "";
            if (IsTopLevel(w)) Notify(w, QV_WINDOW_TITLE, nullptr);
            // Only the non-client part is redrawn, so a window that shows its text in the client
            // area has to repaint that itself.
            if ((w->style & WS_CAPTION) == WS_CAPTION && ReallyVisible(w)) PaintNonClient(w);
            return TRUE;
        }
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(lParam);
            int max = static_cast<int>(wParam);
            if (!buf || max <= 0) return 0;
            // The buffer size includes the terminating zero. "Hello" with a size of 4 copies
            // "Hel", adds the zero and returns 3.
            int n = std::min(static_cast<int>(w->text.size()), max - 1);
            std::memcpy(buf, w->text.data(), static_cast<size_t>(n));
            buf[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_IME_COMPOSITION:
            // A window that does not show compositions itself gets chosen text
            // as typed characters.
            if (lParam & GCS_RESULTSTR) {
                HIMC context = ImmGetContext(hwnd);
                // The first call, with no buffer, only asks for the length in bytes; an error is
                // negative and, like an empty result, posts nothing.
                const LONG size = ImmGetCompositionStringA(context, GCS_RESULTSTR, nullptr, 0);
                if (size > 0) {
                    std::string chosen(static_cast<size_t>(size), '\0');
                    const LONG got = ImmGetCompositionStringA(context, GCS_RESULTSTR, chosen.data(), DWORD(size));
                    // Each byte becomes its own WM_CHAR, so a double-byte character arrives as two
                    // messages in order. The cast to unsigned char keeps bytes from 0x80 up from
                    // turning negative.
                    for (LONG i = 0; i < got; ++i)
                        PostMessageA(hwnd, WM_CHAR, static_cast<unsigned char>(chosen[size_t(i)]), 1);
                }
                ImmReleaseContext(hwnd, context);
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Beginning and ending a paint validates the update region even though nothing is
            // drawn; without it WM_PAINT would keep coming back.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = ClassBrush(w);
            HDC dc = reinterpret_cast<HDC>(wParam);
            // Returning 0 tells the sender that the background has not been erased.
            if (!brush || !dc) return 0;
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(dc, &r, brush);
            return 1;
        }
        case WM_NCPAINT:
            PaintNonClient(w);
            return 0;
        case WM_NCACTIVATE:
            // The flag is set first because PaintNonClient picks the caption and border colours
            // from it.
            w->captionActive = wParam != 0;
            if (w->style & WS_VISIBLE) PaintNonClient(w);
            return TRUE;
        case WM_ACTIVATE:
            // A nonzero high word means the window is minimised, and SetFocus would refuse it.
            // ApplyActivation has already recorded the new active window by this point, so
            // SetFocus does not activate it a second time.
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
            return 0;
        case WM_MOUSEACTIVATE:
            if ((w->style & WS_CHILD) && w->parent) {
                // The parent is asked first, and any nonzero answer from it is final.
                LRESULT r = SendMessageA(w->parent->handle, WM_MOUSEACTIVATE, wParam, lParam);
                if (r) return r;
            }
            return MA_ACTIVATE;
        case WM_SETCURSOR: {
            if ((w->style & WS_CHILD) && w->parent) {
                // The parent may set the cursor and end the matter with TRUE. Its handler may also
                // destroy this window, hence the new lookup.
                if (SendMessageA(w->parent->handle, WM_SETCURSOR, wParam, lParam)) return TRUE;
                if (!(w = Get(hwnd))) return FALSE;
            }
            if (LOWORD(lParam) == HTCLIENT) {
                if (w->cls->cursor) SetCursor(w->cls->cursor);
                return w->cls->cursor ? TRUE : FALSE;
            }
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return FALSE;
        }
        case WM_NCHITTEST:
            // The coordinates are signed, since a screen point can be negative: -5 must not be
            // read as 65531.
            return HitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!wp) return 0;
            // This bit in the flags suppresses WM_MOVE; 0x0800 below does the same for WM_SIZE.
            if (!(wp->flags & 0x1000)) {
                RECT c = ClientRectLocal(w);
                // WM_MOVE reports the client area's corner, not the window's: a window at 100 with
                // a client offset of 4 sends 104.
                int x = w->rect.left + c.left, y = w->rect.top + c.top;
                SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
                if (!(w = Get(hwnd))) return 0;
            }
            // A frame change also gets this far when the size bit is set, but WM_SIZE then goes
            // out only for a minimised or maximised window.
            if (!(wp->flags & 0x0800) || (wp->flags & SWP_FRAMECHANGED)) {
                RECT c = ClientRectLocal(w);
                // The minimised state wins when both style bits are set.
                WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                              : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                         : SIZE_RESTORED;
                if (!(wp->flags & 0x0800) || kind != SIZE_RESTORED)
                    SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(W(c), H(c)));
            }
            return 0;
        }
        case WM_SYSCOMMAND:
            // The low four bits carry a hit code or sizing edge and are masked off to find the
            // command: 0xF012 is SC_MOVE with HTCAPTION.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
                case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
                case SC_MOVE:
                case SC_SIZE: {
                    // From the system menu (no hit code) the keys work the loop.
                    bool keyboard = (wParam & 0x000F) == 0 && (wParam & 0xFFF0) == SC_MOVE
                                        ? true
                                        : ((wParam & 0xFFF0) == SC_SIZE && (wParam & 0x000F) == 0);
                    POINT start{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                    // A keyboard move has no press point in lParam, so the loop starts from the
                    // cursor's present position.
                    if (keyboard) GetCursorPos(&start);
                    RunMoveSize(hwnd, wParam, start, keyboard);
                    break;
                }
                case SC_MOUSEMENU: {
                    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                    if ((wParam & 0x000F) == HTSYSMENU) {
                        RECT r = WindowRectScreen(w);
                        // The system menu drops down from just below the caption, at the inner
                        // left edge of the frame.
                        int top = r.top + FrameHeight(w->style, w->exStyle) + GetSystemMetrics(SM_CYCAPTION);
                        TrackSystemMenu(hwnd, POINT{r.left + FrameWidth(w->style, w->exStyle), top}, false);
                    } else {
                        int item = MenuBarItemAt(hwnd, at);
                        // A negative index means that no item is under the point, and nothing
                        // opens.
                        if (item >= 0) TrackMenuBar(hwnd, item, true);
                    }
                    break;
                }
                // lParam is the typed character from WM_SYSCHAR, or 0 when Alt or F10 alone
                // entered the bar.
                case SC_KEYMENU: TrackMenuBarKey(hwnd, static_cast<char>(lParam)); break;
                default: break;
            }
            return 0;
        case WM_NCLBUTTONDOWN: {
            Window* top = TopLevelOf(w);
            // The top-level window is activated before any tracking starts. Activation sends
            // messages that can destroy this window, so w is looked up again afterwards.
            if (top && GetActiveWindow() != top->handle) SetActiveWindow(top->handle);
            if (!(w = Get(hwnd))) return 0;
            switch (wParam) {
                case HTCLOSE:
                case HTMINBUTTON:
                case HTMAXBUTTON: TrackCaptionButton(hwnd, wParam); break;
                case HTCAPTION: SendMessageA(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(SC_MOVE) | HTCAPTION, lParam); break;
                case HTMENU: SendMessageA(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(SC_MOUSEMENU) | HTMENU, lParam); break;
                case HTSYSMENU: SendMessageA(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(SC_MOUSEMENU) | HTSYSMENU, lParam); break;
                case HTVSCROLL:
                case HTHSCROLL: TrackScrollBar(hwnd, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); break;
                default:
                    // The sizing codes HTLEFT to HTBOTTOMRIGHT, 10 to 17, become edges 1 to 8 in
                    // the low bits. They are never 0, which is how SC_SIZE tells a mouse drag from
                    // the keyboard.
                    if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)
                        SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE | (wParam - HTLEFT + 1), lParam);
                    break;
            }
            return 0;
        }
        case WM_NCLBUTTONDBLCLK:
            // A quick second press on a caption button or a scroll bar is a press
            // all the same; on the system-menu box it closes the window.
            if (wParam == HTCLOSE || wParam == HTMINBUTTON || wParam == HTMAXBUTTON) {
                TrackCaptionButton(hwnd, wParam);
                return 0;
            }
            if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
                TrackScrollBar(hwnd, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                return 0;
            }
            if (wParam == HTSYSMENU) {
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
                return 0;
            }
            // Without a maximise box a double click on the caption does nothing; a maximised or
            // minimised window is restored, any other is maximised.
            if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
                SendMessageA(hwnd, WM_SYSCOMMAND, (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE,
                             lParam);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt pressed and let go alone, or F10, enters the menu bar.
            if (wParam != static_cast<WPARAM>(VK_MENU))
                gAltAlone = false;
            else if (!(lParam & 0x40000000))
                gAltAlone = true;  // the first press, not a repeat
            // This is bit 29 of lParam, set while Alt is held, so F4 closes the top-level window
            // only together with Alt.
            if (wParam == static_cast<WPARAM>(VK_F4) && (HIWORD(lParam) & 0x2000)) {
                Window* top = TopLevelOf(w);
                if (top) SendMessageA(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SYSKEYUP:
        case WM_KEYUP: {
            // After Alt down, F down, F up, Alt up the flag is already false, because F's key-down
            // cleared it, and the menu bar stays closed. F10 needs no flag.
            bool enter = (wParam == static_cast<WPARAM>(VK_MENU) && gAltAlone) || wParam == static_cast<WPARAM>(VK_F10);
            gAltAlone = false;
            if (enter && msg == WM_SYSKEYUP) {
                Window* top = TopLevelOf(w);
                if (top) SendMessageA(top->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
            }
            return 0;
        }
        case WM_SYSCHAR: {
            gAltAlone = false;
            // Alt with Enter or Escape is not a menu letter and is dropped.
            if (wParam == '\r' || wParam == 0x1B) return 0;
            Window* top = TopLevelOf(w);
            if (top) SendMessageA(top->handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam & 0xFF));
            return 0;
        }
        case WM_RBUTTONUP: {
            // A right click asks for the context menu, at the screen point.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The mouse message has client coordinates, while WM_CONTEXTMENU carries a screen
            // point.
            ClientToScreen(hwnd, &p);
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
            return 0;
        }
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL:
            // The message climbs unchanged from child to parent until a procedure handles it or a
            // window without WS_CHILD is reached, so wParam still names the window that was
            // clicked.
            if ((w->style & WS_CHILD) && w->parent) return SendMessageA(w->parent->handle, msg, wParam, lParam);
            return 0;
        case WM_SETICON: {
            int i = wParam == ICON_BIG ? 1 : 0;
            // The previous icon goes back to the sender; it is not destroyed here.
            HICON old = w->icons[i];
            w->icons[i] = reinterpret_cast<HICON>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(w->icons[wParam == ICON_BIG ? 1 : 0]);
        case WM_SETREDRAW:
            // Only the flag changes; turning redraw on again does not invalidate anything by
            // itself.
            w->redrawOff = wParam == 0;
            return 0;
        case WM_QUERYOPEN:
        case WM_QUERYENDSESSION:
            // TRUE is consent: the window may be opened from its icon, or the session may end.
            return TRUE;
        case WM_CHARTOITEM:
        case WM_VKEYTOITEM:
            // -1 tells the list box to carry out its own default action for the key.
            return -1;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
            if (dc) {
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                // The text background must match the returned brush, or the text would stand in
                // boxes of another colour. System colour brushes are shared, so the receiver must
                // not delete them.
                SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
            }
            return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
        }
        case WM_CANCELMODE:
            // Capture is released only if this window holds it, so another window's drag is not
            // cut short.
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        default:
            return 0;
    }
}
