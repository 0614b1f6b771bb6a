// The application's one frame window. In MDI mode it is the visible main window
// with the menu bar, the status bar and the MDI client (the desktop) that holds
// the document windows; in SDI mode it stays hidden behind a task-tray icon. It
// turns the frame timer into idle passes and WM_CLOSE into the quit command.
//
// The frame is a window with toolbars: it shows the status bar of template 758
// and, when the client gives it one, a toolbar. Where the status-bar template is
// not to be had (the application is no toolbar application, or no template
// 758 is found), the frame carries a plain status line of its own at the bottom
// of its client area instead.
#pragma once

#include "framework/windows/toolbarwind.h"

class DeskTop;
class CStatusLine;

class CMdiFrame : public CTBWind {
public:
    static constexpr int32_t kClassID = 47;

    CMdiFrame();
    ~CMdiFrame() override;

    bool IsA(int32_t classId) const override { return classId == kClassID || CTBWind::IsA(classId); }
    virtual int32_t ClassID() const { return kClassID; }
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT RunDefProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The client area less the bars (or the status line), in client coordinates.
    void GetUseableRect(RECT* r) override;
    void GetPlacementRect(RECT* r) override;
    void ResizeWindow(int16_t width, int16_t height) override;

    // Makes the frame with the title (a C string). 0, or -1 when the window
    // could not be made.
    int IMdiFrame(const char* title);
    void UpdateStatusAndToolbar();
    int HasStatusLine() const;
    CStatusLine* GetStatusLine() const { return mStatus; }

private:
    // The real status bar when its template loads, else the status line.
    void OpenStatus();
    void CloseStatus();
    // The desktop takes the room the bars leave.
    void FitDesktop();
    void OpenStatusLine();
    void CloseStatusLine();
    void PlaceStatusLine();
    void GrowBy(int height);

    CStatusLine* mStatus = nullptr;
};

// A line of text at the bottom of the frame: the help text of the menu item or
// command the user points at.
class CStatusLine : public CWin {
public:
    static constexpr int kHeight = 20;

    int IStatusLine(CWin* frame, const RECT* bounds);
    void Draw(RECT* r) override;
    void SetText(const char* text);
    const char* GetText() const { return mText; }

private:
    char mText[256] = {0};
};

// The frame's status-bar id and the menu commands that show and hide it.
inline constexpr int kFrameStatusBarID = 758;
enum : long {
    kCmdShowToolbar = 650,
    kCmdHideToolbar = 651,
    kCmdShowStatusBar = 655,
    kCmdHideStatusBar = 656,
    kCmdFrameShowToolbar = 657,
    kCmdFrameHideToolbar = 658,
    kCmdFrameShowStatusBar = 659,
    kCmdFrameHideStatusBar = 660,
    kCmdUpdateBars = 675,
};
inline constexpr UINT kTrayCallbackMessage = 2280;
inline constexpr UINT kTrayIconID = 1234;
inline constexpr int16_t kBarLabelList = 1700;

// The task-tray icon of the SDI frame (nothing unless gUseTaskTray).
void RegisterShellTrayIcon(HWND frame, int add);
void TrayMessage(WPARAM wParam, LPARAM lParam);
void PopupAppMenu();
// Builds and tracks the application's pop-up menu at a screen point; installed by
// the menus code (null: the tray's application menu shows nothing).
extern void (*gpBuildAndTrackAppGlobalMenu)(int x, int y);
void BringAllToTop();
