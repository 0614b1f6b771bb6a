// The list box control (window class "LISTBOX"): a vertical list of items, each
// a text, an item value (owner-drawn lists without strings) or both, of which
// none, one or several are selected.
//
// Single selection keeps at most one selected item; LBS_MULTIPLESEL toggles an
// item per click; LBS_EXTENDEDSEL selects a range with Shift and adds with
// Control. A press with the button held selects the rows the mouse moves over
// (drag-select) and scrolls when the mouse leaves the list at the top or the
// bottom. Up, Down, Page Up, Page Down, Home and End move the caret (and the
// selection in single or extended lists); Space toggles the caret item in a
// multiple-selection list; a typed character selects the next item starting
// with it. LBS_MULTICOLUMN lays the items out in columns of the list's height
// and scrolls horizontally.
//
// Owner-drawn lists (LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE) ask their parent
// for item heights with WM_MEASUREITEM and draw through WM_DRAWITEM; the others
// draw their texts in the list's font. The parent hears LBN_* codes through
// WM_COMMAND when the list has LBS_NOTIFY.
#pragma once

#include "platform/winuser.h"

inline constexpr char kQvListBoxClass[] = "LISTBOX";

// Styles.
enum : DWORD {
    LBS_NOTIFY = 0x0001,
    LBS_SORT = 0x0002,
    LBS_NOREDRAW = 0x0004,
    LBS_MULTIPLESEL = 0x0008,
    LBS_OWNERDRAWFIXED = 0x0010,
    LBS_OWNERDRAWVARIABLE = 0x0020,
    LBS_HASSTRINGS = 0x0040,
    LBS_USETABSTOPS = 0x0080,
    LBS_NOINTEGRALHEIGHT = 0x0100,
    LBS_MULTICOLUMN = 0x0200,
    LBS_WANTKEYBOARDINPUT = 0x0400,
    LBS_EXTENDEDSEL = 0x0800,
    LBS_DISABLENOSCROLL = 0x1000,
    LBS_NOSEL = 0x4000,
};

// Messages.
enum : UINT {
    LB_ADDSTRING = 0x0180,
    LB_INSERTSTRING = 0x0181,
    LB_DELETESTRING = 0x0182,
    LB_RESETCONTENT = 0x0184,
    LB_SETSEL = 0x0185,
    LB_SETCURSEL = 0x0186,
    LB_GETSEL = 0x0187,
    LB_GETCURSEL = 0x0188,
    LB_GETTEXT = 0x0189,
    LB_GETTEXTLEN = 0x018A,
    LB_GETCOUNT = 0x018B,
    LB_SELECTSTRING = 0x018C,
    LB_GETTOPINDEX = 0x018E,
    LB_FINDSTRING = 0x018F,
    LB_GETSELCOUNT = 0x0190,
    LB_GETSELITEMS = 0x0191,
    LB_SETCOLUMNWIDTH = 0x0195,
    LB_SETTOPINDEX = 0x0197,
    LB_GETITEMRECT = 0x0198,
    LB_GETITEMDATA = 0x0199,
    LB_SETITEMDATA = 0x019A,
    LB_SELITEMRANGE = 0x019B,
    LB_SETANCHORINDEX = 0x019C,
    LB_GETANCHORINDEX = 0x019D,
    LB_SETCARETINDEX = 0x019E,
    LB_GETCARETINDEX = 0x019F,
    LB_SETITEMHEIGHT = 0x01A0,
    LB_GETITEMHEIGHT = 0x01A1,
    LB_FINDSTRINGEXACT = 0x01A2,
    LB_ITEMFROMPOINT = 0x01A9,
};

// Results.
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;

// Notification codes (high word of WM_COMMAND's wParam).
enum : WORD {
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    LBN_SELCANCEL = 3,
    LBN_SETFOCUS = 4,
    LBN_KILLFOCUS = 5,
};
inline constexpr WORD LBN_ERRSPACE = 0xFFFE;

namespace qvwin {
// Registers the class when `className` names it ("LISTBOX", any case); true when
// the class exists afterwards. Called by CreateWindowEx for unknown classes.
bool RegisterListBoxClass(LPCSTR className);
}  // namespace qvwin
