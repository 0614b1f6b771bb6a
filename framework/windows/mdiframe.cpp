#include "framework/windows/mdiframe.h"

#include "framework/windows/app.h"

namespace {
// Where the frame opens when nothing else is known.
constexpr RECT kDefaultFrameRect = {40, 40, 840, 640};
}  // namespace

int CMdiFrame::IMdiFrame(const char* title) {
    RECT r = kDefaultFrameRect;
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    mMDIChild = 0;
    return IWin(nullptr, title, style, 0, nullptr, nullptr, &r, -1, kWFResizable | kWFBorder | kWFTopLevel, nullptr,
                gApp, 0);
}

LRESULT CMdiFrame::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_TIMER:
            if (wParam == kFrameTimerID && gApp) {
                gApp->Idle();
                return 0;
            }
            break;
        case kMsgWakeLoop:
            return 0;
        case WM_CLOSE:
            DoTheCommand(kCmdQuit);
            return 0;
        default:
            break;
    }
    return CWin::WindProc(msg, wParam, lParam);
}

void CMdiFrame::GetUseableRect(RECT* r) {
    if (!mHwnd) {
        *r = RECT{0, 0, 0, 0};
        return;
    }
    GetClientRect(mHwnd, r);
    POINT tl{0, 0};
    ClientToScreen(mHwnd, &tl);
    MoveRect(r, tl.x, tl.y);
}
