// The BUTTON control: push buttons (the default one drawn with a heavier frame),
// check boxes, radio buttons, group boxes and owner-drawn buttons. A click (mouse
// press and release inside, Space while it has the focus, or BM_CLICK) sends
// WM_COMMAND BN_CLICKED to the parent; automatic check boxes and radio buttons
// change their own check first (an automatic radio button unchecks the automatic
// radio buttons of its group). Owner-drawn buttons are drawn by their parent
// through WM_DRAWITEM.
#pragma once

#include "platform/winuser.h"

inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_LEFTTEXT = 0x20;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;

inline constexpr WPARAM BST_UNCHECKED = 0x0;
inline constexpr WPARAM BST_CHECKED = 0x1;
inline constexpr WPARAM BST_INDETERMINATE = 0x2;
inline constexpr LRESULT BST_PUSHED = 0x4;
inline constexpr LRESULT BST_FOCUS = 0x8;

inline constexpr WORD BN_CLICKED = 0;

// Registers the class (done on first use of the class name).
bool QvRegisterButtonClass();
