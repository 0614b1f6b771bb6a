// The edit control (window class "EDIT"): a box of plain text in the system
// charset that the user types into, single-line or multi-line.
//
// A multi-line control holds its line ends as CR LF and counts both bytes in
// its offsets; without ES_AUTOHSCROLL it wraps long lines at the last space that
// fits (or inside a word longer than the line). It keeps a selection (an anchor
// and an active end), shows a caret while it has the focus, scrolls to keep the
// caret in view, takes the mouse (press, drag, Shift+press, double-click word
// selection) and the keyboard (arrows, Home/End, Page keys, Ctrl for words and
// ends, Shift to extend, Backspace/Delete, Ctrl+C/X/V/Z/A, Shift+Delete,
// Ctrl+Insert, Shift+Insert), and offers one level of undo. It talks to the
// clipboard in CF_TEXT (reading CF_OEMTEXT as well).
//
// ES_PASSWORD shows every character as the password character and refuses to
// give its text away: WM_COPY and WM_CUT do nothing, and there is no drag out of
// it. ES_READONLY refuses every change from the user.
//
// The parent hears EN_* notifications through WM_COMMAND (the control's id in
// the low word of wParam, the code in the high word, the control in lParam).
// There is no input method: typed text arrives as WM_CHAR bytes.
#pragma once

#include "platform/winuser.h"

inline constexpr char kQvEditClass[] = "EDIT";

// Styles.
enum : DWORD {
    ES_LEFT = 0x0000,
    ES_CENTER = 0x0001,
    ES_RIGHT = 0x0002,
    ES_MULTILINE = 0x0004,
    ES_UPPERCASE = 0x0008,
    ES_LOWERCASE = 0x0010,
    ES_PASSWORD = 0x0020,
    ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080,
    ES_NOHIDESEL = 0x0100,
    ES_OEMCONVERT = 0x0400,
    ES_READONLY = 0x0800,
    ES_WANTRETURN = 0x1000,
    ES_NUMBER = 0x2000,
};

// Messages.
enum : UINT {
    EM_GETSEL = 0x00B0,
    EM_SETSEL = 0x00B1,
    EM_GETRECT = 0x00B2,
    EM_SCROLL = 0x00B5,
    EM_LINESCROLL = 0x00B6,
    EM_SCROLLCARET = 0x00B7,
    EM_GETMODIFY = 0x00B8,
    EM_SETMODIFY = 0x00B9,
    EM_GETLINECOUNT = 0x00BA,
    EM_LINEINDEX = 0x00BB,
    EM_GETHANDLE = 0x00BD,
    EM_LINELENGTH = 0x00C1,
    EM_REPLACESEL = 0x00C2,
    EM_GETLINE = 0x00C4,
    EM_LIMITTEXT = 0x00C5,
    EM_SETLIMITTEXT = 0x00C5,
    EM_CANUNDO = 0x00C6,
    EM_UNDO = 0x00C7,
    EM_LINEFROMCHAR = 0x00C9,
    EM_SETPASSWORDCHAR = 0x00CC,
    EM_EMPTYUNDOBUFFER = 0x00CD,
    EM_GETFIRSTVISIBLELINE = 0x00CE,
    EM_SETREADONLY = 0x00CF,
    EM_GETPASSWORDCHAR = 0x00D2,
    EM_SETMARGINS = 0x00D3,
    EM_GETMARGINS = 0x00D4,
    EM_GETLIMITTEXT = 0x00D5,
    EM_POSFROMCHAR = 0x00D6,
    EM_CHARFROMPOS = 0x00D7,
};

// EM_SETMARGINS wParam.
enum : WPARAM { EC_LEFTMARGIN = 0x0001, EC_RIGHTMARGIN = 0x0002, EC_USEFONTINFO = 0xFFFF };

// Notification codes (high word of WM_COMMAND's wParam).
enum : WORD {
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    EN_UPDATE = 0x0400,
    EN_ERRSPACE = 0x0500,
    EN_MAXTEXT = 0x0501,
    EN_HSCROLL = 0x0601,
    EN_VSCROLL = 0x0602,
};

// The text limit a control starts with (characters, line ends counting 2).
inline constexpr LRESULT kQvEditDefaultLimit = 32767;
// The limit EM_LIMITTEXT 0 sets.
inline constexpr LRESULT kQvEditMaxLimit = 0x7FFFFFFE;

namespace qvwin {
// Registers the class when `className` names it ("EDIT", any case); true when
// the class exists afterwards. Called by CreateWindowEx for unknown classes.
bool RegisterEditClass(LPCSTR className);
}  // namespace qvwin
