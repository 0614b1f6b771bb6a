// The MDI client window class ("MDICLIENT") and the default procedures of an MDI
// frame and its children.
//
// The client is a child of the frame that holds the document windows (its MDI
// children). It makes and destroys them (WM_MDICREATE, WM_MDIDESTROY), keeps one
// of them active (WM_MDIACTIVATE, WM_MDINEXT, a click into a child), tiles,
// cascades and lines up their icons (WM_MDITILE, WM_MDICASCADE,
// WM_MDIICONARRANGE), keeps the list of children at the end of the window menu
// (ids from the first child id up, the active one checked), and shows a
// maximised child without its caption: the child's system menu becomes the first
// item of the frame's menu bar and its minimise, restore and close controls the
// last three. With WS_HSCROLL / WS_VSCROLL the client scrolls its children when
// they reach outside it.
#pragma once

#include "platform/winuser.h"

// The class name (matched without regard to case).
inline constexpr char kQvMdiClientClass[] = "MDICLIENT";

// Client style: the children get exactly the style asked for.
inline constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;

// WM_MDITILE wParam.
enum : WPARAM { MDITILE_VERTICAL = 0x0000, MDITILE_HORIZONTAL = 0x0001, MDITILE_SKIPDISABLED = 0x0002 };

// The creation parameter of the client (CreateWindowEx's last argument).
struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu;
    UINT idFirstChild;
};

// WM_MDICREATE's lParam. The child's creation parameter (lpCreateParams of its
// CREATESTRUCT) is this structure.
struct MDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HINSTANCE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
};

// The default procedure of a frame window whose client is `client`: menu choices
// of the window list activate that child; system commands from a maximised
// child's controls go to that child; the client fills the frame's client area
// when the frame is resized; the focus passes to the active child.
LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
// The default procedure of an MDI child: activation by a click, the system
// commands (maximise, minimise, restore, close, next window) through the client.
LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wParam, LPARAM lParam);

namespace qvwin {
// Registers the built-in class of that name when it is one (the MDI client);
// true when the class now exists.
bool RegisterBuiltInClass(LPCSTR className);
}  // namespace qvwin
