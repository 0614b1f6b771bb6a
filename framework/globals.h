// Window handles the UI framework publishes for the lower layers.
#pragma once

#include "platform/wintypes.h"

// The application's main frame window; null before the frame exists and after
// it is gone. Transports and the debug console post the wake-up message to it;
// the menu bar redraws its bar.
extern HWND ghMainWindow;
// The frame's MDI client window; null before the frame creates it. Asked with
// WM_MDIGETACTIVE whether the active child window is maximized.
extern HWND hWndMDIClient;

// The message that only wakes the main loop (wParam -1; lParam 2 from the
// transports, 0 from the debug console).
inline constexpr UINT kWakeUpMessage = 9912;
