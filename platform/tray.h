// The task-tray icon. The desktop has no tray here: the icon a program adds is
// recorded (tests and the harness read it back), never shown, and a click on it
// can be played to the owner window as the tray would send it.
#pragma once

#include <string>
#include <vector>

#include "platform/winuser.h"

enum : DWORD { NIM_ADD = 0x0, NIM_MODIFY = 0x1, NIM_DELETE = 0x2 };
enum : UINT { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4 };

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    char szTip[64];
};

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

// One recorded icon: what the last add or modify said.
struct QvTrayIcon {
    HWND owner;
    UINT id;
    UINT flags;
    UINT callbackMessage;
    HICON icon;
    std::string tip;
    DWORD size;  // cbSize as given
};

// The icons now in the tray, oldest first.
std::vector<QvTrayIcon> QvTrayIcons();
// Sends the owner the tray's callback for a mouse message (WM_LBUTTONDOWN ...) on
// the icon; false when there is no such icon or it asked for no callback.
bool QvTrayClick(HWND owner, UINT id, UINT mouseMessage);
// Empties the tray (tests).
void QvResetTray();
