// The window manager, message queue, input state, menus and system metrics of the
// platform layer, in the shape of the Windows user interface calls: names, argument
// orders, structure fields and constant values as Windows has them. Everything runs
// on the one program thread; windows live in memory and paint into the surface of
// their top-level window (platform/surface.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/resources.h"
#include "platform/surface.h"
#include "platform/wintypes.h"

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

using UINT_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using INT_PTR = intptr_t;

// Handles owned by this layer. HBRUSH and HRGN are owned by the drawing layer
// (platform/wingdi.h): here they are only declared.
QV_DECLARE_HANDLE(HICON);
using HCURSOR = HICON;
// Declared without a body: a pointer to an incomplete type is enough here. QV_DECLARE_HANDLE would
// define the struct as well, and a second definition in the drawing layer's header would not
// compile.
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HRGN__;
using HRGN = HRGN__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETREDRAW = 0x000B,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_QUIT = 0x0012,
    WM_QUERYOPEN = 0x0013,
    WM_ERASEBKGND = 0x0014,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_ENDSESSION = 0x0016,
    WM_SHOWWINDOW = 0x0018,
    WM_WININICHANGE = 0x001A,
    // The same value as WM_WININICHANGE, so a switch can hold a case for one of them but not both.
    WM_SETTINGCHANGE = 0x001A,
    WM_ACTIVATEAPP = 0x001C,
    WM_CANCELMODE = 0x001F,
    WM_SETCURSOR = 0x0020,
    WM_MOUSEACTIVATE = 0x0021,
    WM_CHILDACTIVATE = 0x0022,
    WM_GETMINMAXINFO = 0x0024,
    WM_NEXTDLGCTL = 0x0028,
    WM_DRAWITEM = 0x002B,
    WM_MEASUREITEM = 0x002C,
    WM_DELETEITEM = 0x002D,
    WM_VKEYTOITEM = 0x002E,
    WM_CHARTOITEM = 0x002F,
    WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031,
    WM_COMPAREITEM = 0x0039,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_WINDOWPOSCHANGED = 0x0047,
    WM_NOTIFY = 0x004E,
    WM_HELP = 0x0053,
    WM_CONTEXTMENU = 0x007B,
    WM_STYLECHANGING = 0x007C,
    WM_STYLECHANGED = 0x007D,
    WM_GETICON = 0x007F,
    WM_SETICON = 0x0080,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_NCCALCSIZE = 0x0083,
    WM_NCHITTEST = 0x0084,
    WM_NCPAINT = 0x0085,
    WM_NCACTIVATE = 0x0086,
    WM_GETDLGCODE = 0x0087,
    WM_NCMOUSEMOVE = 0x00A0,
    WM_NCLBUTTONDOWN = 0x00A1,
    WM_NCLBUTTONUP = 0x00A2,
    WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_NCRBUTTONDOWN = 0x00A4,
    WM_NCRBUTTONUP = 0x00A5,
    WM_NCRBUTTONDBLCLK = 0x00A6,
    // WM_KEYFIRST and WM_KEYLAST are bounds for the filters of GetMessageA and PeekMessageA:
    // together they take 0x0100 to 0x0108, key and character messages alike. WM_KEYFIRST repeats
    // WM_KEYDOWN's value, so the two cannot both be case labels.
    WM_KEYFIRST = 0x0100,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_DEADCHAR = 0x0103,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_SYSDEADCHAR = 0x0107,
    WM_KEYLAST = 0x0108,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_INITMENU = 0x0116,
    WM_INITMENUPOPUP = 0x0117,
    WM_MENUSELECT = 0x011F,
    WM_MENUCHAR = 0x0120,
    WM_ENTERIDLE = 0x0121,
    WM_CTLCOLORMSGBOX = 0x0132,
    WM_CTLCOLOREDIT = 0x0133,
    WM_CTLCOLORLISTBOX = 0x0134,
    WM_CTLCOLORBTN = 0x0135,
    WM_CTLCOLORDLG = 0x0136,
    WM_CTLCOLORSCROLLBAR = 0x0137,
    WM_CTLCOLORSTATIC = 0x0138,
    WM_MOUSEFIRST = 0x0200,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_MOUSELAST = 0x020A,
    WM_PARENTNOTIFY = 0x0210,
    WM_ENTERMENULOOP = 0x0211,
    WM_EXITMENULOOP = 0x0212,
    WM_SIZING = 0x0214,
    WM_CAPTURECHANGED = 0x0215,
    WM_MOVING = 0x0216,
    WM_MDICREATE = 0x0220,
    WM_MDIDESTROY = 0x0221,
    WM_MDIACTIVATE = 0x0222,
    WM_MDIRESTORE = 0x0223,
    WM_MDINEXT = 0x0224,
    WM_MDIMAXIMIZE = 0x0225,
    WM_MDITILE = 0x0226,
    WM_MDICASCADE = 0x0227,
    WM_MDIICONARRANGE = 0x0228,
    WM_MDIGETACTIVE = 0x0229,
    WM_MDISETMENU = 0x0230,
    WM_ENTERSIZEMOVE = 0x0231,
    WM_EXITSIZEMOVE = 0x0232,
    WM_DROPFILES = 0x0233,
    WM_MDIREFRESHMENU = 0x0234,
    WM_CUT = 0x0300,
    WM_COPY = 0x0301,
    WM_PASTE = 0x0302,
    WM_CLEAR = 0x0303,
    WM_UNDO = 0x0304,
    WM_RENDERFORMAT = 0x0305,
    WM_RENDERALLFORMATS = 0x0306,
    WM_DESTROYCLIPBOARD = 0x0307,
    WM_QUERYNEWPALETTE = 0x030F,
    WM_PALETTEISCHANGING = 0x0310,
    WM_PALETTECHANGED = 0x0311,
    WM_HOTKEY = 0x0312,
    WM_PRINT = 0x0317,
    WM_PRINTCLIENT = 0x0318,
    // Windows leaves 0x0400 to 0x7FFF to the window class that defines the message, so one number
    // can mean different things to two classes. Messages for the whole program start at WM_APP
    // instead.
    WM_USER = 0x0400,
    WM_APP = 0x8000,
};

// WM_ACTIVATE
enum : UINT { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// WM_MOUSEACTIVATE answers
enum : int { MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4 };
// WM_SIZE
enum : UINT { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2, SIZE_MAXSHOW = 3, SIZE_MAXHIDE = 4 };
// WM_SETICON / WM_GETICON
enum : UINT { ICON_SMALL = 0, ICON_BIG = 1 };
// WM_SHOWWINDOW lParam
enum : UINT { SW_PARENTCLOSING = 1, SW_OTHERZOOM = 2, SW_PARENTOPENING = 3, SW_OTHERUNZOOM = 4 };

// WM_NCHITTEST answers
enum : int {
    HTERROR = -2,
    HTTRANSPARENT = -1,
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTSYSMENU = 3,
    HTGROWBOX = 4,
    HTSIZE = 4,
    HTMENU = 5,
    HTHSCROLL = 6,
    HTVSCROLL = 7,
    HTMINBUTTON = 8,
    HTMAXBUTTON = 9,
    // The eight sizing edges and corners run from 10 to 17 without a gap, which allows one range
    // test from HTLEFT to HTBOTTOMRIGHT. HTBORDER (18) is the edge of a window that cannot be
    // sized.
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
    HTBORDER = 18,
    HTREDUCE = 8,
    HTZOOM = 9,
    HTCLOSE = 20,
    HTHELP = 21,
};

// WM_SYSCOMMAND
enum : UINT {
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so mask before comparing:
    // 0xF012 & 0xFFF0 gives 0xF010, SC_MOVE, while a plain comparison of 0xF012 misses it.
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_NEXTWINDOW = 0xF040,
    SC_PREVWINDOW = 0xF050,
    SC_CLOSE = 0xF060,
    SC_VSCROLL = 0xF070,
    SC_HSCROLL = 0xF080,
    SC_MOUSEMENU = 0xF090,
    SC_KEYMENU = 0xF100,
    SC_ARRANGE = 0xF110,
    SC_RESTORE = 0xF120,
    SC_TASKLIST = 0xF130,
    SC_SCREENSAVE = 0xF140,
    SC_HOTKEY = 0xF150,
    SC_ICON = SC_MINIMIZE,
    SC_ZOOM = SC_MAXIMIZE,
};

// ---------------------------------------------------------------------------
// Window styles, class styles, window longs
// ---------------------------------------------------------------------------
enum : DWORD {
    // Zero, so style & WS_OVERLAPPED is 0 for every style and tells nothing; an overlapped window
    // is one with neither WS_CHILD nor WS_POPUP.
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_MAXIMIZE = 0x01000000,
    // The bits of WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). A window with only
    // a border gives a non-zero style & WS_CAPTION, so a test for a caption must compare the
    // result with WS_CAPTION.
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    // This and WS_MAXIMIZEBOX are the same bits as WS_GROUP and WS_TABSTOP. On Windows the kind of
    // window decides the reading: grouping and tab order for controls in a dialog, caption buttons
    // for windows with a title bar.
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_TILED = WS_OVERLAPPED,
    WS_ICONIC = WS_MINIMIZE,
    WS_SIZEBOX = WS_THICKFRAME,
    WS_CHILDWINDOW = WS_CHILD,
    WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
    WS_TILEDWINDOW = WS_OVERLAPPEDWINDOW,
    // Comes to 0x80880000. WS_BORDER is only half of WS_CAPTION, so there is a system menu bit but
    // no title bar; Windows shows the menu once WS_CAPTION is added.
    WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU,
};

enum : DWORD {
    WS_EX_DLGMODALFRAME = 0x00000001,
    WS_EX_NOPARENTNOTIFY = 0x00000004,
    WS_EX_TOPMOST = 0x00000008,
    WS_EX_ACCEPTFILES = 0x00000010,
    WS_EX_TRANSPARENT = 0x00000020,
    WS_EX_MDICHILD = 0x00000040,
    WS_EX_TOOLWINDOW = 0x00000080,
    WS_EX_WINDOWEDGE = 0x00000100,
    WS_EX_CLIENTEDGE = 0x00000200,
    WS_EX_CONTEXTHELP = 0x00000400,
    WS_EX_RIGHT = 0x00001000,
    WS_EX_LEFT = 0x00000000,
    WS_EX_CONTROLPARENT = 0x00010000,
    WS_EX_STATICEDGE = 0x00020000,
    WS_EX_APPWINDOW = 0x00040000,
    WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE,
    WS_EX_PALETTEWINDOW = WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
};

enum : UINT {
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
    CS_DBLCLKS = 0x0008,
    CS_OWNDC = 0x0020,
    CS_CLASSDC = 0x0040,
    CS_PARENTDC = 0x0080,
    CS_NOCLOSE = 0x0200,
    CS_SAVEBITS = 0x0800,
    CS_BYTEALIGNCLIENT = 0x1000,
    CS_BYTEALIGNWINDOW = 0x2000,
    CS_GLOBALCLASS = 0x4000,
};

// The smallest int, -2147483648. On Windows it asks the system to choose the position or size of
// an overlapped window. Test for it before doing arithmetic on a coordinate, since subtracting 1
// from it overflows.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

enum : int {
    // Negative indices name the fixed fields of a window. Indices from 0 up are byte offsets into
    // the extra bytes that cbWndExtra reserved at class registration, so the two kinds cannot
    // collide.
    GWL_WNDPROC = -4,
    GWL_HINSTANCE = -6,
    GWL_HWNDPARENT = -8,
    GWL_ID = -12,
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
    GWL_USERDATA = -21,
    // The same numbers as the GWL_ names; what differs is the call. LONG is 32 bits in this
    // program, so on a 64-bit build a procedure, handle or pointer goes through GetWindowLongPtrA
    // and SetWindowLongPtrA, while GetWindowLongA suits styles and ids.
    GWLP_WNDPROC = -4,
    GWLP_HINSTANCE = -6,
    GWLP_HWNDPARENT = -8,
    GWLP_ID = -12,
    GWLP_USERDATA = -21,
};

enum : int {
    GCL_MENUNAME = -8,
    GCL_HBRBACKGROUND = -10,
    GCL_HCURSOR = -12,
    GCL_HICON = -14,
    GCL_HMODULE = -16,
    GCL_CBWNDEXTRA = -18,
    GCL_CBCLSEXTRA = -20,
    GCL_WNDPROC = -24,
    GCL_STYLE = -26,
    GCW_ATOM = -32,
    GCL_HICONSM = -34,
    // The class fields that hold a pointer or handle have a GCLP_ name for use with
    // GetClassLongPtrA and SetClassLongPtrA, since the plain calls return a 32-bit DWORD. The
    // style, the byte counts and the atom fit in that.
    GCLP_MENUNAME = -8,
    GCLP_HBRBACKGROUND = -10,
    GCLP_HCURSOR = -12,
    GCLP_HICON = -14,
    GCLP_HMODULE = -16,
    GCLP_WNDPROC = -24,
    GCLP_HICONSM = -34,
};

// ShowWindow
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_NORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_MAXIMIZE = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
    SW_FORCEMINIMIZE = 11,
};

// SetWindowPos
enum : UINT {
    // The first three bits tell SetWindowPos which arguments to ignore: with SWP_NOSIZE the passed
    // cx and cy have no effect. Without them size, place and stacking order are all applied, so
    // zeros passed for them are real values.
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_FRAMECHANGED = 0x0020,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_NOCOPYBITS = 0x0100,
    SWP_NOOWNERZORDER = 0x0200,
    SWP_NOSENDCHANGING = 0x0400,
    SWP_DRAWFRAME = SWP_FRAMECHANGED,
    SWP_NOREPOSITION = SWP_NOOWNERZORDER,
    SWP_DEFERERASE = 0x2000,
    SWP_ASYNCWINDOWPOS = 0x4000,
};

#define HWND_DESKTOP (static_cast<HWND>(nullptr))
// The same null handle as HWND_DESKTOP; the parameter decides the meaning: the top of the stacking
// order as insertAfter in SetWindowPos, screen coordinates as from or to in MapWindowPoints.
#define HWND_TOP (static_cast<HWND>(nullptr))
// From here to HWND_BROADCAST these are numbers in handle form, not windows, and must not be
// dereferenced. A reinterpret_cast is not allowed in a constant expression, so they could not be
// constexpr constants.
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<intptr_t>(0xFFFF)))

// GetWindow
enum : UINT { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5 };

// GetDCEx
enum : DWORD {
    DCX_WINDOW = 0x00000001,
    DCX_CACHE = 0x00000002,
    DCX_NORESETATTRS = 0x00000004,
    DCX_CLIPCHILDREN = 0x00000008,
    DCX_CLIPSIBLINGS = 0x00000010,
    DCX_PARENTCLIP = 0x00000020,
    DCX_EXCLUDERGN = 0x00000040,
    DCX_INTERSECTRGN = 0x00000080,
    DCX_LOCKWINDOWUPDATE = 0x00000400,
    DCX_VALIDATE = 0x00200000,
};

// RedrawWindow
enum : UINT {
    RDW_INVALIDATE = 0x0001,
    RDW_INTERNALPAINT = 0x0002,
    RDW_ERASE = 0x0004,
    RDW_VALIDATE = 0x0008,
    RDW_NOINTERNALPAINT = 0x0010,
    RDW_NOERASE = 0x0020,
    RDW_NOCHILDREN = 0x0040,
    RDW_ALLCHILDREN = 0x0080,
    RDW_UPDATENOW = 0x0100,
    RDW_ERASENOW = 0x0200,
    RDW_FRAME = 0x0400,
    RDW_NOFRAME = 0x0800,
};

// WINDOWPLACEMENT flags
enum : UINT { WPF_SETMINPOSITION = 0x0001, WPF_RESTORETOMAXIMIZED = 0x0002 };

// ---------------------------------------------------------------------------
// Structures
// ---------------------------------------------------------------------------
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Milliseconds in 32 bits, wrapping after about 49.7 days, so compare by unsigned subtraction:
    // from 0xFFFFFFF0 to 0x00000010 the difference comes to 32 ms.
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

// Filled by BeginPaint and handed back unchanged to EndPaint; hdc is for use between the two.
// rcPaint is the area to redraw in client coordinates, and a non-zero fErase means that the
// handler still has to erase the background.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // Windows also accepts a system colour index plus 1 cast to a handle: COLOR_WINDOW (5) is
    // passed as 6. The added 1 keeps COLOR_SCROLLBAR (0) distinct from null, which means no
    // background brush.
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// What CreateWindowExA was given, reached through lParam of WM_NCCREATE and WM_CREATE. The height
// comes before the width and y before x, so a brace initialiser written in the usual order would
// swap them. lpCreateParams is the call's last argument.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// A handler may still edit these fields in WM_WINDOWPOSCHANGING; in WM_WINDOWPOSCHANGED they
// report what was done. Check flags before reading the numbers: with SWP_NOMOVE x and y carry no
// change, with SWP_NOSIZE cx and cy carry none.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    // The restored rectangle even while the window is minimised or maximised, which makes it the
    // one to save between runs. For ordinary top-level windows Windows measures it from the work
    // area, not the screen.
    RECT rcNormalPosition;
};

struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

// Owner-drawn items
enum : UINT { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5 };
enum : UINT { ODA_DRAWENTIRE = 0x0001, ODA_SELECT = 0x0002, ODA_FOCUS = 0x0004 };
enum : UINT {
    ODS_SELECTED = 0x0001,
    ODS_GRAYED = 0x0002,
    ODS_DISABLED = 0x0004,
    ODS_CHECKED = 0x0008,
    ODS_FOCUS = 0x0010,
    ODS_DEFAULT = 0x0020,
};

struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

// ---------------------------------------------------------------------------
// Window classes and windows
// ---------------------------------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* wc);
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc);
int GetClassNameA(HWND hwnd, LPSTR buffer, int bufferMax);
DWORD GetClassLongA(HWND hwnd, int index);
DWORD SetClassLongA(HWND hwnd, int index, LONG value);
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);

// On Windows the window procedure already runs before this returns: WM_NCCREATE and WM_CREATE
// arrive while the caller's HWND variable is still unset. With WS_CHILD the menu argument is the
// control's id instead of a menu, the number GetDlgItem looks for.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL OpenIcon(HWND hwnd);
BOOL CloseWindow(HWND hwnd);  // minimises, as on Windows

HWND GetDesktopWindow();
HWND GetParent(HWND hwnd);
// The top-level window that holds a window: its parents up to the first that is
// not a child window (null for a child window without a parent).
HWND QvTopLevelOf(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND hwnd);
inline HWND GetNextWindow(HWND hwnd, UINT relation) { return GetWindow(hwnd, relation); }
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
BOOL BringWindowToTop(HWND hwnd);

LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// By the Windows rule bufferMax counts the terminating zero: "Hello" into a buffer of 4 becomes
// "Hel" and the result is 3.
int GetWindowTextA(HWND hwnd, LPSTR buffer, int bufferMax);
int GetWindowTextLengthA(HWND hwnd);
// The window's whole text.
std::string QvWindowText(HWND hwnd);

// Gives screen coordinates, while GetClientRect measures from the client area's own corner: there
// left and top are 0, and right and bottom are the width and height.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
// Grows a wanted client rectangle to the window rectangle around it. Starting from 0, left and top
// usually turn negative, so the window size to ask for is right - left and bottom - top, not right
// and bottom.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// A RECT can be converted by passing it as two points with count 2, since its four LONGs lie in x,
// y, x, y order like two POINTs.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT point);

// Focus, activation, capture
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// During capture mouse coordinates can be negative or beyond the window's size, so read them with
// GET_X_LPARAM and GET_Y_LPARAM. Treat WM_CAPTURECHANGED as the end of a drag too, since another
// window can take the capture.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Painting
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// Call BeginPaint and EndPaint in pairs and only for WM_PAINT. On Windows BeginPaint validates the
// update area; a handler that leaves the area invalid is sent WM_PAINT again and again.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
// Scrolls the client area: moves the pixels and the child windows by (dx, dy) and
// invalidates the uncovered area.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect);

// ---------------------------------------------------------------------------
// The message queue
// ---------------------------------------------------------------------------
enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002 };

// Returns 0 for WM_QUIT and, on Windows, -1 for an error, so a loop tests for a result above 0:
// BOOL is int and -1 would count as true. A minimum and maximum of 0 mean no filter.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Takes the next message for `hwnd` or one of its children (posted, painting,
// timers) as PeekMessageA does, but runs no descriptor callback and no idle
// pump of the display: for a modal run during which nothing else of the
// program runs (a message box).
BOOL QvPeekWindowMessageOnly(MSG* msg, HWND hwnd, UINT removeFlags);
// Queues the message and returns, so lParam must not point to a caller's local variable, which may
// be gone when the message is handled. SendMessageA returns after the handler has run, so such
// pointers hold there.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessageA(const MSG* msg);
// Goes before DispatchMessageA: on Windows it turns key-down messages into WM_CHAR messages in the
// queue and leaves msg itself unchanged. Without it edit fields get no characters.
BOOL TranslateMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
BOOL WaitMessage();
DWORD GetMessageTime();
DWORD GetMessagePos();
LONG GetMessageExtraInfo();
BOOL InSendMessage();
UINT RegisterWindowMessageA(LPCSTR name);
// Obsolete queue sizing; always succeeds.
BOOL SetMessageQueue(int size);

// With a null proc the timer arrives as WM_TIMER with the id in wParam. With a null hwnd Windows
// returns a new id of its own, and that is the one KillTimer then needs.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------
enum : WPARAM {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};
// What a control answers to WM_GETDLGCODE: the keys it wants from the dialog manager.
enum : LRESULT {
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTTAB = 0x0002,
    DLGC_WANTALLKEYS = 0x0004,
    DLGC_WANTMESSAGE = 0x0004,
    DLGC_HASSETSEL = 0x0008,
    DLGC_DEFPUSHBUTTON = 0x0010,
    DLGC_UNDEFPUSHBUTTON = 0x0020,
    DLGC_RADIOBUTTON = 0x0040,
    DLGC_WANTCHARS = 0x0080,
    DLGC_STATIC = 0x0100,
    DLGC_BUTTON = 0x2000,
};
inline constexpr int WHEEL_DELTA = 120;
// The cast to short gives the direction: for w = 0xFF880000 the high word is 0xFF88, which becomes
// -120, one notch towards the user. HIWORD alone would give 65416.
inline constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }
// Goes through short to keep the sign: a low word of 0xFFFB gives -5, where LOWORD alone gives
// 65531.
inline constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<short>(LOWORD(static_cast<uintptr_t>(l))); }
inline constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<short>(HIWORD(static_cast<uintptr_t>(l))); }
// Each half keeps its low 16 bits: MAKELPARAM(-5, 10) is 0x000AFFFB, and GET_X_LPARAM and
// GET_Y_LPARAM give back -5 and 10. Values outside -32768 to 32767 do not survive that round trip.
inline constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}
inline constexpr WPARAM MAKEWPARAM(int lo, int hi) {
    return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}
// MAKELONG builds an unsigned 32-bit value that is then widened, so with a 64-bit LRESULT the
// result is not negative: MAKELRESULT(0, -1) is 0xFFFF0000, or 4294901760. Read it back by halves
// with LOWORD and HIWORD.
inline constexpr LRESULT MAKELRESULT(int lo, int hi) {
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}

enum : int {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SELECT = 0x29,
    VK_PRINT = 0x2A,
    VK_EXECUTE = 0x2B,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    // '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD1 = 0x61,
    VK_NUMPAD2 = 0x62,
    VK_NUMPAD3 = 0x63,
    VK_NUMPAD4 = 0x64,
    VK_NUMPAD5 = 0x65,
    VK_NUMPAD6 = 0x66,
    VK_NUMPAD7 = 0x67,
    VK_NUMPAD8 = 0x68,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    // Function key n is VK_F1 + n - 1: F12 is 0x70 + 11, or 0x7B.
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    VK_F13 = 0x7C,
    VK_F14 = 0x7D,
    VK_F15 = 0x7E,
    VK_F16 = 0x7F,
    VK_F17 = 0x80,
    VK_F18 = 0x81,
    VK_F19 = 0x82,
    VK_F20 = 0x83,
    VK_F21 = 0x84,
    VK_F22 = 0x85,
    VK_F23 = 0x86,
    VK_F24 = 0x87,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    // On Windows key messages carry VK_SHIFT, VK_CONTROL or VK_MENU without a side; these sided
    // codes are for GetKeyState and GetAsyncKeyState.
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
};

// Bit 15 set: the key is down now. Bit 0 (GetAsyncKeyState): pressed since the last
// call. Bit 0 (GetKeyState): toggle state (Caps Lock, Num Lock).
SHORT GetAsyncKeyState(int vkey);
// SHORT is signed and bit 15 is its sign, so a negative result means down. On Windows this is the
// state as of the message last taken from the queue, while GetAsyncKeyState answers for the
// present moment.
SHORT GetKeyState(int vkey);
// By the Windows contract keyState has room for 256 bytes, one for each virtual key code. Here the
// down state is bit 7 (0x80) of the byte, not bit 15; bit 0 is again the toggle.
BOOL GetKeyboardState(BYTE* keyState);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT ms);
BOOL SwapMouseButton(BOOL swap);

// Cursors. System cursor ids for LoadCursorA with a null instance.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
// MAKEINTRESOURCEA puts a number where a string pointer is expected: IDC_IBEAM is the pointer
// value 32513 (0x7F01). Code handed such a name must check for a value below 0x10000 before it
// reads characters.
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZE MAKEINTRESOURCEA(32640)
#define IDC_ICON MAKEINTRESOURCEA(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)

// Loads a system cursor (null instance, IDC_* id) or a cursor resource of the module.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);
// The resource id a cursor was loaded from (IDC_* number for system cursors), 0 if none.
unsigned QvCursorId(HCURSOR cursor);

// ---------------------------------------------------------------------------
// Menus and accelerators
// ---------------------------------------------------------------------------
enum : UINT {
    MF_INSERT = 0x00000000,
    // Some values in this list have several names, and the call or message tells which is meant:
    // 0x0080 is MF_CHANGE, MF_HILITE and MF_END, 0x0100 is MF_APPEND and MF_OWNERDRAW, 0x0200 is
    // MF_DELETE and MF_USECHECKBITMAPS, 0x1000 is MF_REMOVE and MF_DEFAULT.
    MF_CHANGE = 0x00000080,
    MF_APPEND = 0x00000100,
    MF_DELETE = 0x00000200,
    MF_REMOVE = 0x00001000,
    MF_BYCOMMAND = 0x00000000,
    MF_BYPOSITION = 0x00000400,
    MF_SEPARATOR = 0x00000800,
    // Zero, like MF_BYCOMMAND, MF_UNCHECKED, MF_STRING and MF_UNHILITE: such a name describes the
    // absence of the opposing bits. An item is enabled when state & (MF_GRAYED | MF_DISABLED) is
    // 0.
    MF_ENABLED = 0x00000000,
    MF_GRAYED = 0x00000001,
    MF_DISABLED = 0x00000002,
    MF_UNCHECKED = 0x00000000,
    MF_CHECKED = 0x00000008,
    MF_USECHECKBITMAPS = 0x00000200,
    MF_STRING = 0x00000000,
    MF_BITMAP = 0x00000004,
    MF_OWNERDRAW = 0x00000100,
    MF_POPUP = 0x00000010,
    MF_MENUBARBREAK = 0x00000020,
    MF_MENUBREAK = 0x00000040,
    MF_UNHILITE = 0x00000000,
    MF_HILITE = 0x00000080,
    MF_DEFAULT = 0x00001000,
    MF_SYSMENU = 0x00002000,
    MF_HELP = 0x00004000,
    MF_RIGHTJUSTIFY = 0x00004000,
    MF_MOUSESELECT = 0x00008000,
    MF_END = 0x00000080,
};

enum : UINT {
    TPM_LEFTBUTTON = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    TPM_LEFTALIGN = 0x0000,
    TPM_CENTERALIGN = 0x0004,
    TPM_RIGHTALIGN = 0x0008,
    TPM_TOPALIGN = 0x0000,
    TPM_VCENTERALIGN = 0x0010,
    TPM_BOTTOMALIGN = 0x0020,
    TPM_NONOTIFY = 0x0080,
    TPM_RETURNCMD = 0x0100,
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// For MF_POPUP items `idNewItem` is the sub-menu handle; for MF_OWNERDRAW items
// `newItem` is the item data (sent in WM_MEASUREITEM / WM_DRAWITEM), otherwise text.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem);
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem);
// On Windows this destroys the item's sub-menu too, while RemoveMenu only detaches it and leaves
// the handle for the caller to reuse or destroy. Deleting by MF_BYPOSITION moves later items up,
// so delete several from the highest position first.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Returns the previous state (MF_ENABLED/MF_GRAYED/MF_DISABLED; MF_CHECKED/MF_UNCHECKED),
// or (DWORD)-1 if the item does not exist.
BOOL EnableMenuItem(HMENU menu, UINT idEnableItem, UINT enable);
DWORD CheckMenuItem(HMENU menu, UINT idCheckItem, UINT check);
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT idItem, UINT hilite);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT idItem, LPSTR buffer, int bufferMax, UINT flags);
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
LONG GetMenuCheckMarkDimensions();
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd, const RECT* rect);
// The menu is shown as a window of its own (platform/popupmenu.h) and worked
// through the display driver; with nobody to work it, it is dismissed (0).

enum : BYTE { FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };

struct ACCEL {
    BYTE fVirt;
    // With FVIRTKEY set in fVirt this is a VK_ code; without it, a character code, where 'a' and
    // 'A' are different accelerators.
    WORD key;
    WORD cmd;
};

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count);
// A non-zero result means the message has been used up: skip TranslateMessage and
// DispatchMessageA, or the key is handled twice.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, MSG* msg);

// ---------------------------------------------------------------------------
// System metrics, colours, parameters
// ---------------------------------------------------------------------------
enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CYVTHUMB = 9,
    SM_CXHTHUMB = 10,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_CYMENU = 15,
    SM_CXFULLSCREEN = 16,
    SM_CYFULLSCREEN = 17,
    SM_CYKANJIWINDOW = 18,
    SM_MOUSEPRESENT = 19,
    SM_CYVSCROLL = 20,
    SM_CXHSCROLL = 21,
    SM_DEBUG = 22,
    SM_SWAPBUTTON = 23,
    SM_CXMIN = 28,
    SM_CYMIN = 29,
    SM_CXSIZE = 30,
    SM_CYSIZE = 31,
    SM_CXFRAME = 32,
    SM_CYFRAME = 33,
    SM_CXMINTRACK = 34,
    SM_CYMINTRACK = 35,
    SM_CXDOUBLECLK = 36,
    SM_CYDOUBLECLK = 37,
    SM_CXICONSPACING = 38,
    SM_CYICONSPACING = 39,
    SM_MENUDROPALIGNMENT = 40,
    SM_DBCSENABLED = 42,
    SM_CMOUSEBUTTONS = 43,
    SM_CXFIXEDFRAME = SM_CXDLGFRAME,
    SM_CYFIXEDFRAME = SM_CYDLGFRAME,
    SM_CXSIZEFRAME = SM_CXFRAME,
    SM_CYSIZEFRAME = SM_CYFRAME,
    SM_CXEDGE = 45,
    SM_CYEDGE = 46,
    SM_CXMINSPACING = 47,
    SM_CYMINSPACING = 48,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
    SM_CYSMCAPTION = 51,
    SM_CXSMSIZE = 52,
    SM_CYSMSIZE = 53,
    SM_CXMENUSIZE = 54,
    SM_CYMENUSIZE = 55,
    SM_ARRANGE = 56,
    SM_CXMINIMIZED = 57,
    SM_CYMINIMIZED = 58,
    SM_CXMAXTRACK = 59,
    SM_CYMAXTRACK = 60,
    SM_CXMAXIMIZED = 61,
    SM_CYMAXIMIZED = 62,
    SM_NETWORK = 63,
    SM_CLEANBOOT = 67,
    SM_CXDRAG = 68,
    SM_CYDRAG = 69,
    SM_SHOWSOUNDS = 70,
    SM_CXMENUCHECK = 71,
    SM_CYMENUCHECK = 72,
    SM_SLOWMACHINE = 73,
    SM_MIDEASTENABLED = 74,
    SM_MOUSEWHEELPRESENT = 75,
    // One more than the highest index above, 75, so it serves as a bound for tables and loops and
    // is not a metric itself.
    SM_CMETRICS = 76,
};

enum : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_DESKTOP = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_3DFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_3DSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_BTNHILIGHT = 20,
    COLOR_3DHIGHLIGHT = 20,
    COLOR_3DHILIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
};

enum : UINT {
    SPI_GETWORKAREA = 0x0030,
    SPI_SETWORKAREA = 0x002F,
    SPI_GETMENUSHOWDELAY = 0x006A,
};

int GetSystemMetrics(int index);
// The colour has the form 0x00BBGGRR with red in the lowest byte, so pure red is 0x000000FF. On
// Windows an unknown index gives 0, which is also black.
DWORD GetSysColor(int index);
// A stock brush of the system colour (never deleted by the caller).
HBRUSH GetSysColorBrush(int index);
// SPI_GETWORKAREA fills a RECT (screen coordinates); SPI_SETWORKAREA takes one.
// SPI_GETMENUSHOWDELAY fills a DWORD: how long (ms) the pointer rests on a menu
// item before its sub-menu opens (400).
BOOL SystemParametersInfoA(UINT action, UINT param, void* pvParam, UINT winIni);
// Windows version 4.0: low byte major version 4, next byte minor version 0.
DWORD GetVersion();

// Test and display hooks. The screen is 1280 x 1024 by default; the work area
// follows the screen unless set apart.
void QvSetScreenSize(int width, int height);
// Overrides one metric (SM_SWAPBUTTON for example); QvResetSystemMetrics undoes all.
void QvSetSystemMetric(int index, int value);
void QvResetSystemMetrics();

// Tests: destroys every window, empties the queue, kills every timer, forgets the
// registered classes and window messages, and resets focus, capture, the cursor,
// menus answers, input state and system metrics to their start values.
void QvResetWindowing();
