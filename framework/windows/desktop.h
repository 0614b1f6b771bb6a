// The desktop: the MDI client window inside the frame, wrapped as a pane. It
// always fills the frame's useable area; the platform's MDI client procedure
// stays its default procedure (tiling, cascading, the window menu, scrolling the
// document windows with its scroll bars).
#pragma once

#include "framework/windows/win.h"

class DeskTop : public CWin {
public:
    static constexpr int16_t kViewID = 12312;
    // The window list's ids (nine windows and "More Windows...") lie above every
    // command of the program, so that choosing a window never also runs a
    // command of the same number (110 "Next Pane" shares the Window menu) and
    // no command item activates a window.
    static constexpr UINT kFirstChildID = 0xE000;

    ~DeskTop() override;

    // 0 or -1.
    int IDeskTop(CWin* frame);
    long DoCommand(long cmd) override;
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    long DragAction(tDragDropActions, long, TQPoint, CParcel*) override { return 0; }
    virtual void GetDocBounds(RECT* r) { *r = RECT{0, 0, 0, 0}; }

private:
    CWin* mFrame = nullptr;
};

extern DeskTop* gpDeskTop;
