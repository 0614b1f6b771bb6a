/*
 * Wraps the MDI client window that fills the frame between its bars. IDeskTop creates it from the
 * frame's menu and usable area, and WindProc then holds it to that area, passing some messages
 * straight to the window's earlier procedure and the rest to CWin.
 */
#include "framework/windows/desktop.h"

#include "framework/globals.h"
#include "platform/mdi.h"

DeskTop* gpDeskTop = nullptr;

// The globals are cleared only if they still refer to this desktop, so another one's entries
// survive.
DeskTop::~DeskTop() {
    if (gpDeskTop == this) gpDeskTop = nullptr;
    if (hWndMDIClient == mHwnd) hWndMDIClient = nullptr;
}

int DeskTop::IDeskTop(CWin* frame) {
    mFrame = frame;
    HMENU bar = frame && frame->GetWindHnd() ? GetMenu(frame->GetWindHnd()) : nullptr;
    int count = bar ? GetMenuItemCount(bar) : 0;
    // The window list goes into the second menu from the right: with 7 menus, position 5. With
    // fewer than two menus there is no list.
    CLIENTCREATESTRUCT ccs{count >= 2 ? GetSubMenu(bar, count - 2) : nullptr, kFirstChildID};
    RECT bounds{0, 0, 0, 0};
    if (frame) frame->GetUseableRect(&bounds);
    mMDIChild = 0;
    return IWin("mdiclient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | MDIS_ALLCHILDSTYLES, 0,
                &ccs, nullptr, &bounds, kViewID, kWFChildPane, frame, frame, 0);
}

long DeskTop::DoCommand(long cmd) {
    // The desktop does not scroll by lines (the mouse wheel's commands).
    if (cmd == kCmdLineUp || cmd == kCmdLineDown || cmd == kCmdLineLeft || cmd == kCmdLineRight) return 1;
    return CWin::DoCommand(cmd);
}

LRESULT DeskTop::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_WINDOWPOSCHANGING: {
            // The client always fills the area between the frame's bars.
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            if (pos && mFrame) {
                RECT r;
                mFrame->GetUseableRect(&r);
                pos->x = r.left;
                pos->y = r.top;
                pos->cx = r.right - r.left;
                pos->cy = r.bottom - r.top;
                // With these flags set, Windows would ignore the position and size just written.
                pos->flags &= ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE);
            }
            break;
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_MDIACTIVATE:
            if (mOldProc) return CallWindowProcA(mOldProc, mHwnd, msg, wParam, lParam);
            return DefWindowProcA(mHwnd, msg, wParam, lParam);
        case WM_MDIREFRESHMENU: {
            // The refresh comes first, so that the redraw shows the new list. An lParam of 1 asks
            // for that redraw and is not passed on.
            LRESULT r = CWin::WindProc(msg, 0, 0);
            // The bar that shows the refreshed window list is the frame's.
            if (lParam == 1 && mFrame && mFrame->GetWindHnd()) DrawMenuBar(mFrame->GetWindHnd());
            return r;
        }
        default: break;
    }
    return CWin::WindProc(msg, wParam, lParam);
}
