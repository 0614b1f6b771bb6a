// Moving and sizing a window with the mouse or the arrow keys, and the caption
// buttons.
#include <unistd.h>

#include <algorithm>

#include "platform/input.h"
#include "platform/nonclient.h"
#include "platform/wingdi.h"
#include "platform/window_state.h"

namespace {

constexpr int kKeyStep = 8;  // pixels per arrow key

// Bits, so that a corner is two edges joined. No bits set means a move, or a keyboard sizing whose
// edge has not been picked yet.
enum : int { kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 4, kEdgeBottom = 8 };

// The edges a WMSZ code moves.
int EdgesOf(int wmsz) {
    // The code is the low four bits of the sizing command: 8 gives bottom and right, 0 gives no
    // edge.
    switch (wmsz) {
        case 1: return kEdgeLeft;
        case 2: return kEdgeRight;
        case 3: return kEdgeTop;
        case 4: return kEdgeTop | kEdgeLeft;
        case 5: return kEdgeTop | kEdgeRight;
        case 6: return kEdgeBottom;
        case 7: return kEdgeBottom | kEdgeLeft;
        case 8: return kEdgeBottom | kEdgeRight;
        default: return 0;
    }
}

// The window rectangle in its parent's client coordinates.
RECT RectInParent(HWND hwnd) {
    // SetWindowPos takes a child's position in its parent's client area, so a child's screen
    // corners are converted first. Other windows stay in screen coordinates.
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) {
        HWND parent = GetParent(hwnd);
        POINT tl{r.left, r.top};
        POINT br{r.right, r.bottom};
        ScreenToClient(parent, &tl);
        ScreenToClient(parent, &br);
        r = RECT{tl.x, tl.y, br.x, br.y};
    }
    return r;
}

// Applies the whole offset to the starting rectangle instead of adding to the last result, so a
// pointer that overshoots a limit and comes back meets the edge where it left it.
RECT Shaped(const RECT& from, int edges, int dx, int dy, const MINMAXINFO& mmi) {
    RECT r = from;
    // A move shifts all four sides and keeps the size, so the tracking limits play no part.
    if (!edges) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        return r;
    }
    int minW = mmi.ptMinTrackSize.x, minH = mmi.ptMinTrackSize.y;
    // A maximum of zero or less counts as no limit, replaced by 1048576. std::clamp needs its low
    // bound not above its high one, so a minimum must not exceed its maximum.
    int maxW = mmi.ptMaxTrackSize.x > 0 ? mmi.ptMaxTrackSize.x : 1 << 20;
    int maxH = mmi.ptMaxTrackSize.y > 0 ? mmi.ptMaxTrackSize.y : 1 << 20;
    // The opposite side stays fixed. With left 100, right 300, a minimum width of 120 and dx 150,
    // the left edge stops at 180 instead of 250.
    if (edges & kEdgeLeft) r.left = std::clamp(from.left + dx, from.right - maxW, from.right - minW);
    if (edges & kEdgeRight) r.right = std::clamp(from.right + dx, from.left + minW, from.left + maxW);
    if (edges & kEdgeTop) r.top = std::clamp(from.top + dy, from.bottom - maxH, from.bottom - minH);
    if (edges & kEdgeBottom) r.bottom = std::clamp(from.bottom + dy, from.top + minH, from.top + maxH);
    return r;
}

void DrawGlyph(HDC dc, const RECT& b, WPARAM which) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // The glyph's half size is a quarter of the shorter side, but at least 2: a 16 by 14 button
    // gives 3.
    int s = std::max(2, std::min(b.right - b.left, b.bottom - b.top) / 4);
    switch (which) {
        case HTCLOSE:
            // Two passes one pixel apart thicken the strokes. LineTo leaves out its end point,
            // hence the extra pixel at each end.
            for (int k = 0; k < 2; ++k) {
                MoveToEx(dc, cx - s + k, cy - s, nullptr);
                LineTo(dc, cx + s + 1 + k, cy + s + 1);
                MoveToEx(dc, cx + s + k, cy - s, nullptr);
                LineTo(dc, cx - s - 1 + k, cy + s + 1);
            }
            break;
        case HTMINBUTTON: {
            RECT bar{cx - s, cy + s - 1, cx + s + 1, cy + s + 1};
            FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNTEXT));
            break;
        }
        case HTMAXBUTTON: {
            RECT box{cx - s, cy - s, cx + s + 1, cy + s + 1};
            FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNTEXT));
            RECT top{box.left, box.top, box.right, box.top + 2};
            FillRect(dc, &top, GetSysColorBrush(COLOR_BTNTEXT));
            break;
        }
        default: break;
    }
    // The pen has to be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace

namespace qvwin {

// Paces the modal loops. False means there is no idle hook, and callers then end their run instead
// of spinning. Timed input returns at once, without sleeping.
bool WaitForInput() {
    if (QvTimedInputActive()) return true;
    if (!QvDisplay().idle) return false;
    int ms = QvDisplay().idleSleepMs > 0 ? QvDisplay().idleSleepMs : 5;
    usleep(static_cast<useconds_t>(ms) * 1000);
    return true;
}

// Runs a modal loop that takes messages off the queue, turns them into a total offset from the
// start, and places the window by it. The low four bits of the command carry the sizing edge, so
// they are masked off to tell a move from a sizing: 0xF008 is a sizing by the bottom right corner.
void RunMoveSize(HWND hwnd, WPARAM command, POINT start, bool keyboard) {
    Window* w = Get(hwnd);
    if (!w) return;
    bool move = (command & 0xFFF0) == SC_MOVE;
    // A maximized window can be neither moved nor sized; a minimized one can still be moved.
    if ((w->style & WS_MAXIMIZE) || (!move && (w->style & WS_MINIMIZE))) return;
    if (!move && !(w->style & WS_THICKFRAME)) return;
    int edges = move ? 0 : EdgesOf(static_cast<int>(command & 0x000F));
    MINMAXINFO mmi{};
    GetMinMax(w, &mmi);
    // The handle is tested again after each step that may run the window's own code, since that
    // code can destroy it. The pointer w is not used past this point.
    if (!IsWindow(hwnd)) return;
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    if (!IsWindow(hwnd)) return;
    SetCapture(hwnd);
    // Stays unchanged for the whole run: offsets are applied to it and a cancel returns to it. The
    // rectangle last asked for is kept in shown, so an unchanged result costs no SetWindowPos.
    const RECT original = RectInParent(hwnd);
    RECT shown = original;
    POINT keyOffset{0, 0};
    // Where the pointer stood by the last mouse message taken from the queue.
    // The move follows the messages in their order, not where the pointer is
    // by the time they are read: a program that takes up a click on the
    // caption late finds the release, and whatever the pointer did after it,
    // already queued, and the window must not follow the pointer past the
    // release.
    POINT at = start;
    // Setting done alone keeps the window where it is; cancel also puts the original rectangle
    // back.
    bool cancel = false;
    bool done = false;
    while (!done && IsWindow(hwnd)) {
        MSG msg;
        bool any = false;
        while (!done && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) {
                // Posted again so that the outer message loop still sees the quit.
                PostQuitMessage(static_cast<int>(msg.wParam));
                done = cancel = true;
                break;
            }
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
                switch (msg.wParam) {
                    case VK_ESCAPE: done = cancel = true; break;
                    case VK_RETURN: done = true; break;
                    case VK_LEFT:
                    case VK_RIGHT:
                    case VK_UP:
                    case VK_DOWN: {
                        int dx = msg.wParam == VK_LEFT ? -kKeyStep : msg.wParam == VK_RIGHT ? kKeyStep : 0;
                        int dy = msg.wParam == VK_UP ? -kKeyStep : msg.wParam == VK_DOWN ? kKeyStep : 0;
                        if (!move && !edges) {
                            // Sizing from the keyboard: the first arrow picks the edge.
                            edges = dx < 0 ? kEdgeLeft : dx > 0 ? kEdgeRight : dy < 0 ? kEdgeTop : kEdgeBottom;
                        }
                        // Presses add up: two Rights make 16 pixels. Once Left has picked the left
                        // edge, Up still changes the y offset, but Shaped ignores it because
                        // neither the top nor the bottom edge is set.
                        keyOffset.x += dx;
                        keyOffset.y += dy;
                        break;
                    }
                    default: break;
                }
                continue;
            }
            // Key releases and typed characters are dropped, so they do not reach the window
            // during the run.
            if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) continue;
            const bool client = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
            if (client || (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONDBLCLK)) {
                if (keyboard) {
                    // From the keyboard a click ends the move where it is.
                    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP) done = true;
                    continue;
                }
                // With the mouse the move ends where the button was let go.
                at = msg.pt;
                if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) done = true;
                continue;
            }
            // Other messages, such as paints and timers, still go out, so the rest of the program
            // keeps working. Their handlers may destroy the window, hence the check after the
            // loop.
            DispatchMessageA(&msg);
        }
        // A release read from the queue still moves the window to where it
        // was let go; Escape and the keyboard's ends leave it where it is.
        if (cancel || (done && keyboard) || !IsWindow(hwnd)) break;
        int dx = keyOffset.x, dy = keyOffset.y;
        if (!keyboard) {
            // A release that left no message in the queue ends the move too.
            if (!done && !any && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) done = true;
            // From a start of (100, 50), a pointer at (130, 45) gives an offset of 30 and -5.
            dx = at.x - start.x;
            dy = at.y - start.y;
        }
        RECT want = Shaped(original, edges, dx, dy, mmi);
        if (want.left != shown.left || want.top != shown.top || want.right != shown.right ||
            want.bottom != shown.bottom) {
            shown = want;
            SetWindowPos(hwnd, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            // SetWindowPos sends messages to the window, whose handlers may destroy it.
            if (!IsWindow(hwnd)) break;
            // Painting at once, from the parent where there is one, also refreshes the area the
            // window has just uncovered. Setting any then makes the loop look at the queue again
            // before it sleeps.
            UpdateWindow(GetParent(hwnd) ? GetParent(hwnd) : hwnd);
            any = true;
        }
        // Waits only after a pass with no message and no change of place.
        if (!done && !any && !WaitForInput()) done = true;
    }
    if (!IsWindow(hwnd)) return;
    if (cancel && (shown.left != original.left || shown.top != original.top || shown.right != original.right ||
                   shown.bottom != original.bottom))
        SetWindowPos(hwnd, nullptr, original.left, original.top, original.right - original.left,
                     original.bottom - original.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The capture may have passed to another window meanwhile, and that one must keep it.
    if (GetCapture() == hwnd) ReleaseCapture();
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// Holds the run while the left button is down, drawing the caption button sunken only while the
// pointer is over it. The command is sent only if the release comes over the same button.
void TrackCaptionButton(HWND hwnd, WPARAM hit) {
    if (!IsWindow(hwnd)) return;
    SetCapture(hwnd);
    bool over = true;
    auto paint = [&](bool pressed) {
        // Looked up on each paint, as messages dispatched in between may have destroyed the
        // window.
        Window* w = Get(hwnd);
        if (!w) return;
        HDC dc = GetWindowDC(hwnd);
        if (!dc) return;
        int fx = FrameWidth(w->style, w->exStyle);
        int fy = FrameHeight(w->style, w->exStyle);
        int cap = GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
        // Window coordinates, with the origin at the window's top left corner, to suit the DC from
        // GetWindowDC.
        RECT caption{fx, fy, Width(w->rect) - fx, fy + cap - 1};
        DrawCaptionButtons(hwnd, dc, caption, pressed ? hit : 0);
        ReleaseDC(hwnd, dc);
    };
    paint(true);
    while (IsWindow(hwnd)) {
        MSG msg;
        bool any = false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // Input messages are discarded because the pointer and the button are polled below,
            // unlike in RunMoveSize, which follows the queue.
            if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONDBLCLK) ||
                (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
                continue;
            DispatchMessageA(&msg);
        }
        if (!IsWindow(hwnd)) return;
        POINT at{};
        GetCursorPos(&at);
        // The window's own hit test decides, so a window that answers it differently is tracked by
        // its answer.
        bool now = static_cast<WPARAM>(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y))) == hit;
        if (now != over) {
            over = now;
            paint(over);
        }
        // The high bit is set while the button is held.
        if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;
        if (!any && !WaitForInput()) break;
    }
    if (!IsWindow(hwnd)) return;
    if (GetCapture() == hwnd) ReleaseCapture();
    // The button is raised again before the command goes out, since the command may close the
    // window.
    paint(false);
    if (!over) return;
    Window* w = Get(hwnd);
    // A hit other than close or minimize counts as the maximize box, which restores a window
    // already maximized.
    UINT command = hit == HTCLOSE      ? SC_CLOSE
                   : hit == HTMINBUTTON ? SC_MINIMIZE
                   : (w && (w->style & WS_MAXIMIZE)) ? SC_RESTORE
                                                     : SC_MAXIMIZE;
    SendMessageA(hwnd, WM_SYSCOMMAND, command, 0);
}

// Takes the hit code of the button to draw sunken, or 0 for none. Buttons are laid from the right
// edge leftwards, each call of one moving x on by a button's width.
void DrawCaptionButtons(HWND hwnd, HDC dc, const RECT& caption, WPARAM pressed) {
    Window* w = Get(hwnd);
    if (!w || !(w->style & WS_SYSMENU)) return;
    int button = GetSystemMetrics(SM_CXSIZE);
    int h = caption.bottom - caption.top;
    int x = caption.right;
    auto one = [&](WPARAM which) {
        // With x at 200 and a width of 18, the button spans 184 to 198 and the next starts from
        // 182.
        RECT b{x - button + 2, caption.top + 2, x - 2, caption.top + h - 2};
        FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
        RECT edge = b;
        DrawEdge(dc, &edge, pressed == which ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        RECT glyph = b;
        if (pressed == which) {
            // The glyph shifts one pixel right and down to follow the sunken face.
            ++glyph.left;
            ++glyph.right;
            ++glyph.top;
            ++glyph.bottom;
        }
        DrawGlyph(dc, glyph, which);
        x -= button;
    };
    one(HTCLOSE);
    // Either style brings both boxes, the maximize box next to the close button and the minimize
    // box left of it.
    if (w->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
        one(HTMAXBUTTON);
        one(HTMINBUTTON);
    }
    // The system-menu box at the left.
    int box = std::min(GetSystemMetrics(SM_CXSMICON), h - 4);
    // Centred in the caption's height: with h 18 and a small icon width of 16, the box is 14 and
    // sits 2 pixels down.
    RECT sys{caption.left + 2, caption.top + (h - box) / 2, caption.left + 2 + box, caption.top + (h - box) / 2 + box};
    FillRect(dc, &sys, GetSysColorBrush(COLOR_BTNFACE));
    RECT bar{sys.left + 2, (sys.top + sys.bottom) / 2 - 1, sys.right - 2, (sys.top + sys.bottom) / 2 + 1};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNTEXT));
}

}  // namespace qvwin
