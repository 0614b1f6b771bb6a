// The application's main frame window. For now a plain top-level framework
// window: it carries the frame timer that runs the application's idle work, and
// answers the loop's wake-up message and the close box; the MDI client, the
// window menu and the task-tray icon come with the MDI frame.
#pragma once

#include "framework/windows/win.h"

class CMdiFrame : public CWin {
public:
    static constexpr int32_t kClassID = 47;

    bool IsA(int32_t classId) const override { return classId == kClassID || CWin::IsA(classId); }
    // Makes the frame window with the title (a C string). 0 or -1.
    int IMdiFrame(const char* title);
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The frame's client area in screen coordinates.
    void GetUseableRect(RECT* r) override;
};
