/*
 * Runs the application's main frame window: it creates the MDI desktop, keeps a status bar or a
 * substitute status line at the bottom, and routes window messages to commands, idle work, sound
 * and menus. IMdiFrame builds the window, and its WM_CREATE handler connects the menu bar and
 * makes the desktop inside it. Changes to the bars end with the desktop being fitted again, and
 * that relies on GetUseableRect already counting the new state. In SDI mode the frame stays hidden
 * or minimised, and the tray functions at the end raise the application's windows or pop up its
 * menu.
 */
#include "framework/windows/mdiframe.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/exchange/soundchannel.h"
#include "framework/globals.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/desktop.h"
#include "framework/windows/placement.h"
#include "platform/mdi.h"
#include "platform/tray.h"
#include "platform/wingdi.h"

namespace {

constexpr uint16_t kFrameFlags = 0x579;
constexpr int16_t kCaptionList = 161;
// The list in BringAllToTop is a fixed array of this size; the window walk stops once it is full,
// so windows further down are not raised.
constexpr int kMaxBringToTop = 100;
constexpr UINT kMsgIgnored = 9912;
// Labels of list 1700: show and hide the toolbar and the status bar.
constexpr int16_t kShowToolbarLabel = 5;
constexpr int16_t kHideToolbarLabel = 6;
constexpr int16_t kShowStatusLabel = 7;
constexpr int16_t kHideStatusLabel = 8;

}  // namespace

void (*gpBuildAndTrackAppGlobalMenu)(int x, int y) = nullptr;

namespace {

// The wave, wave-in and MIDI device messages (MM_WOM_OPEN ... MM_MOM_DONE).
bool IsSoundMessage(UINT msg) { return (msg >= 0x3BB && msg <= 0x3C0) || (msg >= 0x3C7 && msg <= 0x3C9); }

}  // namespace

// ---------------------------------------------------------------------------
// The status line

int CStatusLine::IStatusLine(CWin* frame, const RECT* bounds) {
    mMDIChild = 0;
    int e = IWin(nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, nullptr, nullptr, bounds, kFrameStatusBarID,
                 kWFChildPane, frame, frame, 0);
    mCanTakeFocus = 0;
    return e;
}

// A null text clears the line. strncpy writes no terminator when the source fills the space, so
// the last byte is set by hand, and at most 255 characters are kept.
void CStatusLine::SetText(const char* text) {
    std::strncpy(mText, text ? text : "", sizeof mText - 1);
    mText[sizeof mText - 1] = 0;
    Inval();
}

// Paints into the global gDC and does nothing without one, so it depends on the caller having set
// up drawing. A dark row at 0 and a light row at 1 form the etched top edge; of the 20 pixels of
// height, the text gets rows 2 to 19.
void CStatusLine::Draw(RECT*) {
    HDC dc = gDC;
    if (!dc || !mHwnd) return;
    RECT r;
    GetClientRect(mHwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT top{r.left, r.top, r.right, r.top + 1};
    FillRect(dc, &top, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT light{r.left, r.top + 1, r.right, r.top + 2};
    FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT text{r.left + 6, r.top + 2, r.right - 6, r.bottom};
    // DT_NOPREFIX keeps an ampersand in the help text visible instead of turning it into an
    // underline.
    DrawTextA(dc, mText, static_cast<int>(std::strlen(mText)), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The old font goes back because the DC is shared with whatever is drawn next.
    SelectObject(dc, old);
}

// ---------------------------------------------------------------------------
// The frame

CMdiFrame::CMdiFrame() { mMDIChild = 0; }

CMdiFrame::~CMdiFrame() {
    if (mHwnd) {
        // The icon is removed while the handle is still valid, since the shell finds it by window
        // and id.
        RegisterShellTrayIcon(mHwnd, 0);
        // The window leaves the wrapper before it is destroyed, so its WM_DESTROY
        // never reaches WindProc: what it does is done here. The sound channel,
        // whose device reports to this window, is stopped, and the main loop
        // ends with its frame.
        CSoundChannel::SoundChannelMessage(WM_DESTROY, 0, 0);
    }
    if (gApp) gApp->MainFrameDestroyed(this);
    mStatus = nullptr;  // a sub-view: disposed with the frame's views
}

int CMdiFrame::IMdiFrame(const char* title) {
    // The menu comes first: the WM_CREATE handler runs while IWind makes the window, and it looks
    // at mMenuBar.
    InitializeMenu();
    IWind(kFrameFlags, nullptr, nullptr, kFramePlacementKey, 0);
    SetStatusBarID(kFrameStatusBarID, 0);
    if (mHwnd) OpenStatus();
    const bool sdi = gApp && gApp->IsSDI();
    if (sdi) {
        mCanTakeFocus = 0;
        // This may run before the check for a failed window below, because RegisterShellTrayIcon
        // returns at once for a null handle.
        RegisterShellTrayIcon(mHwnd, 1);
    }
    if (!mHwnd) return -1;
    // SetTitle takes a length-prefixed string: byte 0 holds the count, so a longer title is cut to
    // 255 characters. A null title gives an empty one.
    unsigned char pascal[256];
    size_t n = title ? std::strlen(title) : 0;
    if (n > 255) n = 255;
    pascal[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(pascal + 1, title, n);
    SetTitle(pascal);
    if (sdi) {
        ShowWindow(mHwnd, gUseTaskTray ? SW_HIDE : SW_SHOWMINIMIZED);
        if (!gUseTaskTray) PostMessageA(mHwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else {
        WindowCreated();
        // Maximising is sent and takes effect before this method returns; minimising is posted and
        // waits for the message loop.
        if (IsPlacementMaximized(kFramePlacementKey)) {
            SendMessageA(mHwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        } else if (IsPlacementMinimized(kFramePlacementKey)) {
            PostMessageA(mHwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        }
    }
    return 0;
}

int CMdiFrame::HasStatusLine() const { return mStatus != nullptr || GetStatusBar() != nullptr; }

// Shows at most one of the two. ShowStatusBar is tried first and its success is read back from
// GetStatusBar; only when no bar came up does the plain line take its place.
void CMdiFrame::OpenStatus() {
    if (GetStatusBar() || mStatus) return;
    ShowStatusBar();
    if (!GetStatusBar()) OpenStatusLine();
    FitDesktop();
}

void CMdiFrame::CloseStatus() {
    if (GetStatusBar()) CloseStatusBar(1);
    CloseStatusLine();
    FitDesktop();
}

// The zero position and size are not the wanted rectangle. The call only prompts the desktop to
// lay itself out again, so mStatus and the bars must be up to date before it is made.
void CMdiFrame::FitDesktop() {
    if (hWndMDIClient) SetWindowPos(hWndMDIClient, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMdiFrame::OpenStatusLine() {
    if (mStatus || !mHwnd) return;
    auto* line = new CStatusLine;
    if (!line) return;
    RECT client;
    GetClientRect(mHwnd, &client);
    RECT r{0, client.bottom - CStatusLine::kHeight, client.right, client.bottom};
    if (line->IStatusLine(this, &r) != 0) {
        // A line that failed to initialise is disposed here and never reaches mStatus, so the
        // layout methods do not reserve room for it.
        line->Dispose();
        return;
    }
    // Set before the frame grows: the resize comes back through WM_SIZE and ResizeWindow, which
    // must already find the line to move it and to leave room for it.
    mStatus = line;
    GrowBy(CStatusLine::kHeight);
    // Needed even after GrowBy, which changes nothing when the frame is maximised or minimised and
    // then causes no WM_SIZE.
    PlaceStatusLine();
    // The desktop gives the line its room (it takes the useable rect by itself).
    if (hWndMDIClient) SetWindowPos(hWndMDIClient, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMdiFrame::CloseStatusLine() {
    if (!mStatus) return;
    CStatusLine* line = mStatus;
    // Cleared before Dispose, so that layout calls made during the disposal or the shrinking below
    // do not use a line that is going away.
    mStatus = nullptr;
    line->Dispose();
    GrowBy(-CStatusLine::kHeight);
    if (hWndMDIClient) SetWindowPos(hWndMDIClient, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMdiFrame::GrowBy(int height) {
    // The content keeps its size: the frame grows or shrinks at the bottom,
    // but never below the work area.
    if (!mHwnd || IsZoomed(mHwnd) || IsIconic(mHwnd)) return;
    RECT r;
    GetWindowRect(mHwnd, &r);
    RECT work;
    GetScreenWorkArea(&work);
    // With the bottom at 700, a work area ending at 710 and a height of 20, the result is min(720,
    // 709) = 709: the frame gains 9 pixels, and the other 11 come out of the content.
    int bottom = std::min<int>(r.bottom + height, work.bottom - 1);
    // A frame that would end at or above its own top is left as it is.
    if (bottom <= r.top) return;
    SetWindowPos(mHwnd, nullptr, 0, 0, r.right - r.left, bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMdiFrame::PlaceStatusLine() {
    if (!mStatus || !mHwnd) return;
    RECT client;
    GetClientRect(mHwnd, &client);
    SetWindowPos(mStatus->GetWindHnd(), nullptr, 0, client.bottom - CStatusLine::kHeight, client.right,
                 CStatusLine::kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMdiFrame::GetUseableRect(RECT* r) {
    *r = RECT{0, 0, 0, 0};
    if (!mHwnd) return;
    CTBWind::GetUseableRect(r);
    // The clamp keeps the rectangle from turning inside out. In a client 15 pixels high the bottom
    // would be 15 - 20 = -5, and it becomes the top, 0, instead.
    if (mStatus) r->bottom = std::max(r->top, r->bottom - CStatusLine::kHeight);
}

void CMdiFrame::GetPlacementRect(RECT* r) {
    // The content area: the client less the bars or the status line, on the screen.
    CTBWind::GetPlacementRect(r);
    if (mStatus) r->bottom = std::max(r->top, r->bottom - CStatusLine::kHeight);
}

// The order matters: the base class lays out its own bars, then the line moves to the new bottom
// edge, and last the desktop fills what is left.
void CMdiFrame::ResizeWindow(int16_t width, int16_t height) {
    CTBWind::ResizeWindow(width, height);
    PlaceStatusLine();
    FitDesktop();
}

// One menu item serves each pair of commands. Its id and label are switched to the opposite of the
// present state, so with a status bar or line showing the item offers to hide it. Nothing is done
// in SDI mode or without a menu bar.
void CMdiFrame::UpdateStatusAndToolbar() {
    if (!gApp || gApp->IsSDI() || !gMenuBar) return;
    if (HasStatusLine()) {
        gMenuBar->ModifyMenuItem(kCmdShowStatusBar, kCmdHideStatusBar, kBarLabelList, kHideStatusLabel);
        gMenuBar->EnableCmd(kCmdHideStatusBar);
    } else {
        gMenuBar->ModifyMenuItem(kCmdHideStatusBar, kCmdShowStatusBar, kBarLabelList, kShowStatusLabel);
        gMenuBar->EnableCmd(kCmdShowStatusBar);
    }
    // The frame's toolbar, when the client gave it a template.
    if (GetToolbarTemplateID()) {
        if (GetToolbar()) {
            gMenuBar->ModifyMenuItem(kCmdFrameShowToolbar, kCmdFrameHideToolbar, kBarLabelList, kHideToolbarLabel);
            gMenuBar->EnableCmd(kCmdFrameHideToolbar);
        } else {
            gMenuBar->ModifyMenuItem(kCmdFrameHideToolbar, kCmdFrameShowToolbar, kBarLabelList, kShowToolbarLabel);
            gMenuBar->EnableCmd(kCmdFrameShowToolbar);
        }
    }
}

void CMdiFrame::UpdateMenus() {
    UpdateStatusAndToolbar();
    CWind::UpdateMenus();
}

long CMdiFrame::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdClose:
            return 1;  // the close command does not close the frame
        case kCmdShowStatusBar:
        case kCmdFrameShowStatusBar:
            // A status line shown for want of the template gives way to the
            // real bar once the template is there.
            if (mStatus && !GetStatusBar()) {
                // The line gives its room to the bar first: growing by the bar
                // and then shrinking by the line would lose the room the
                // frame could not grow by at the bottom of the work area.
                CloseStatusLine();
                ShowStatusBar();
                // The template can still fail to load; the line then comes back, so that the
                // command does not leave the frame with neither.
                if (!GetStatusBar()) OpenStatusLine();
                FitDesktop();
            }
            // After a successful swap this returns at once; it does the work when neither a bar
            // nor a line was showing.
            OpenStatus();
            return 1;
        case kCmdHideStatusBar:
        case kCmdFrameHideStatusBar:
            CloseStatus();
            return 1;
        case kCmdFrameShowToolbar:
            if (!GetToolbar()) {
                OpenToolbar(kTBTop);
                FitDesktop();
            }
            return 1;
        case kCmdFrameHideToolbar:
            if (GetToolbar()) {
                CloseToolbar(true);
                FitDesktop();
            }
            return 1;
        case kCmdUpdateBars:
            UpdateStatusAndToolbar();
            return 1;
        default:
            return CTBWind::DoCommand(cmd);
    }
}

LRESULT CMdiFrame::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Kept in a local because a handler may dispose this object; the handle can then still be
    // looked up without touching a member.
    const HWND hwnd = mHwnd;
    switch (msg) {
        case WM_CREATE: {
            if (mMenuBar) {
                mMenuBar->ConnectToWindow(hwnd);
                gMenuBar = mMenuBar;
            }
            auto* desk = new DeskTop;
            if (desk) {
                // Published before IDeskTop, so that code running during the desktop's creation
                // can find it, and taken back below if that fails.
                gpDeskTop = desk;
                if (desk->IDeskTop(this) == 0) {
                    hWndMDIClient = desk->GetWindHnd();
                    ShowWindow(hWndMDIClient, SW_SHOW);
                } else {
                    gpDeskTop = nullptr;
                    desk->Dispose();
                }
            }
            Activate();
            if (HDC dc = ::GetDC(hwnd)) {
                HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
                // The height of one letter in the GUI font serves as the height of a menu item;
                // without a DC gMenuItemHeight keeps its earlier value.
                SIZE size{0, 0};
                GetTextExtentPoint32A(dc, "H", 1, &size);
                gMenuItemHeight = size.cy;
                SelectObject(dc, old);
                ReleaseDC(hwnd, dc);
            }
            return CWind::WindProc(msg, wParam, lParam);
        }
        case WM_DESTROY:
            // 2 is the value of WM_DESTROY, the same message the destructor passes when it has to
            // stop the sound itself.
            CSoundChannel::SoundChannelMessage(2, wParam, lParam);
            PostQuitMessage(0);
            return CWind::WindProc(msg, wParam, lParam);
        case WM_MOVE:
            WindowChanged(kWindowMoved);
            break;
        case WM_SIZE:
            // While a close is under way neither the layout nor the change notice runs.
            if (!DoingAClose) {
                // A minimised window reports an empty client area, and laying the bars out in that
                // would squash them. The change notice is still sent.
                if (wParam != SIZE_MINIMIZED)
                    ResizeWindow(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
                CallWindowChanged(kWindowResized);
            }
            break;
        case WM_ACTIVATE:
            // When the frame is activated as an icon other than by a click, the next window below
            // it that belongs to the framework is raised.
            if (LOWORD(wParam) == WA_ACTIVE && IsIconic(hwnd)) {
                for (HWND h = GetWindow(hwnd, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT)) {
                    if (WindowObject(h)) {
                        BringWindowToTop(h);
                        break;
                    }
                }
            }
            break;
        case WM_CLOSE:
            // Returning 0 keeps the default handler from destroying the window, so the quit
            // command decides whether the frame goes.
            DoTheCommand(kCmdQuit);
            return 0;
        case WM_QUERYOPEN:
            // Answering 0 refuses to open the minimised window, which keeps the SDI frame an icon.
            if (gApp && gApp->IsSDI()) return 0;
            break;
        case WM_SYSCOLORCHANGE:
            TQSysColourChange();
            return 0;
        case WM_SETTINGCHANGE:
            return 0;
        case WM_SETFOCUS:
            if (mMenuBar) gMenuBar = mMenuBar;
            break;
        case WM_NCACTIVATE:
            // With DontActivate set, the caption goes on being drawn as active although the window
            // is losing activation.
            if (!wParam && DontActivate) wParam = TRUE;
            if (mMenuBar) gMenuBar = mMenuBar;
            break;
        case WM_NCMOUSEMOVE:
            UnObscureCursor();
            if (spLastView && spLastView != this) {
                // The last view may have been disposed since the cursor was over it, so it is
                // checked before it is called.
                if (IsValidView(spLastView)) spLastView->CursorLeave();
                spLastView = nullptr;
            }
            return 0;
        case WM_COMMAND:
            DoTheCommand(LOWORD(wParam));
            // The command may have disposed the frame. If it did, no member may be touched any
            // more; otherwise the message goes on to DefFrameProcA, which handles the MDI child
            // window items.
            if (WindowObject(hwnd) != this) return 0;
            break;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of wParam for itself, so they are masked off:
            // 0xF122 & 0xFFF0 gives 0xF120, which is SC_RESTORE.
            if (gApp && gApp->IsSDI() && ((wParam & 0xFFF0) == SC_RESTORE || (wParam & 0xFFF0) == SC_MAXIMIZE))
                PopupAppMenu();
            break;
        case WM_TIMER:
            // The timer drives the idle work, so Idle runs even when no other message arrives.
            if (gApp) gApp->Idle();
            return 0;
        case WM_MOUSEMOVE:
            UnObscureCursor();
            break;
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_INITMENU:
        case WM_QUERYNEWPALETTE:
        case WM_PALETTECHANGED:
            return CWind::WindProc(msg, wParam, lParam);
        case kTrayCallbackMessage:
            TrayMessage(wParam, lParam);
            return 0;
        case kMsgIgnored:
            return 0;
        default:
            if (IsSoundMessage(msg)) {
                CSoundChannel::SoundChannelMessage(msg, wParam, lParam);
                return 0;
            }
            break;
    }
    return RunDefProc(msg, wParam, lParam);
}

LRESULT CMdiFrame::RunDefProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MENUSELECT && gApp) {
        // For a pop-up the low word is a position and not a command id, so it must not be used to
        // look up help. Flags of 0xFFFF mean the menu has closed; they contain the MF_POPUP bit
        // too and are therefore told apart. Both cases pass 0 as the command.
        bool popup = (HIWORD(wParam) & MF_POPUP) != 0 && HIWORD(wParam) != 0xFFFF;
        gApp->SetHelpText(popup || HIWORD(wParam) == 0xFFFF ? 0 : static_cast<long>(LOWORD(wParam)), nullptr, nullptr);
    }
    return DefFrameProcA(mHwnd, hWndMDIClient, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The task-tray icon and the application menu

void RegisterShellTrayIcon(HWND frame, int add) {
    if (!gUseTaskTray || !frame) return;
    NOTIFYICONDATAA data{};
    data.cbSize = 88;
    data.hWnd = frame;
    data.uID = kTrayIconID;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMessage;
    if (add) {
        // The platform loads no icon resources yet: the tray shows the icon it
        // has for a window without one.
        data.hIcon = nullptr;
        // One byte less than the buffer is passed, which leaves room for the terminator; if the
        // string is not found the tip is empty.
        if (!TQGetIndString(data.szTip, kCaptionList, 1, sizeof data.szTip - 1)) data.szTip[0] = 0;
        Shell_NotifyIconA(NIM_ADD, &data);
    } else {
        Shell_NotifyIconA(NIM_DELETE, &data);
    }
}

// The shell puts the mouse message in lParam; wParam holds the icon id, which is not needed with a
// single icon.
void TrayMessage(WPARAM, LPARAM lParam) {
    switch (static_cast<UINT>(lParam)) {
        case WM_LBUTTONDOWN: BringAllToTop(); break;
        case WM_RBUTTONDOWN: PopupAppMenu(); break;
        default: break;
    }
}

void PopupAppMenu() {
    // Tracking a menu runs a message loop of its own, so a second click on the icon can arrive
    // here while the menu is still open. The flag turns that call away.
    static bool AlreadyUp = false;
    if (AlreadyUp || !gApp || !gApp->GetMainFrame()) return;
    AlreadyUp = true;
    HWND frame = gApp->GetMainFrame()->GetWindHnd();
    POINT at{0, 0};
    GetCursorPos(&at);
    // Without the foreground window being ours, a tray menu does not close when the user clicks
    // elsewhere; the message posted after tracking belongs to the same remedy.
    if (frame) SetForegroundWindow(frame);
    if (gpBuildAndTrackAppGlobalMenu) gpBuildAndTrackAppGlobalMenu(at.x, at.y);
    // The chosen command may have destroyed the frame, hence the test.
    if (frame && IsWindow(frame)) PostMessageA(frame, WM_USER, 0, 0);
    AlreadyUp = false;
}

// The windows are collected first because raising them changes the very order being walked. They
// are then raised from the bottom up: for A above B above C the calls go C, B, A, which leaves A
// on top and the order unchanged.
void BringAllToTop() {
    HWND list[kMaxBringToTop];
    int n = 0;
    for (HWND t = GetWindow(GetDesktopWindow(), GW_CHILD); t && n < kMaxBringToTop; t = GetWindow(t, GW_HWNDNEXT))
        if (IsWindowVisible(t) && WindowObject(t)) list[n++] = t;
    for (int i = n - 1; i >= 0; --i)
        if (IsWindow(list[i])) SetForegroundWindow(list[i]);
}
