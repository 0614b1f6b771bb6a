// The dialog manager: dialogs built from DIALOG resources (tools/qvrc) with their
// controls laid out in dialog units of the dialog's font, the dialog procedure
// convention (DefDlgProcA calls the DLGPROC and falls back to the default
// handling), keyboard navigation (IsDialogMessageA: Tab and Shift+Tab through the
// tab stops, arrow keys within a group, Return to the default button, Escape to
// IDCANCEL, Alt+letter and plain letters to the control whose text marks that
// letter with "&"), and modal runs.
//
// A modal dialog (DialogBoxParamA) disables its owner and is run by the display
// driver's dialog slot (platform/display_driver.h) until EndDialog. When the
// driver cannot let anybody answer, the dialog is closed as a user closing its
// window would (WM_CLOSE, which a dialog turns into IDCANCEL).
#pragma once

#include "platform/display_driver.h"
#include "platform/resources.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog window class.
inline constexpr char kQvDialogClass[] = "#32770";

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_CENTER = 0x800;

// Window extra bytes of the dialog class: the message result, the procedure and
// the user's value.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
inline constexpr int DLGWINDOWEXTRA = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));

inline constexpr UINT DM_GETDEFID = 0x0400;  // WM_USER
inline constexpr UINT DM_SETDEFID = 0x0401;
inline constexpr WORD DC_HASDEFID = 0x534B;

// Creates a modeless dialog from the template `name` (an id through
// MAKEINTRESOURCEA, or a name) of `instance`. WM_INITDIALOG gets `param`. The
// dialog shows when its template has WS_VISIBLE. Null when the template is
// missing or malformed.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
// The same from template bytes in the compiled layout (platform/resources.h).
HWND QvCreateDialogFromTemplate(HINSTANCE instance, const void* bytes, DWORD size, HWND owner, DLGPROC proc,
                                LPARAM param);
// Runs a modal dialog and returns the result given to EndDialog; -1 when the
// dialog cannot be created.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBoxA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
    return DialogBoxParamA(instance, name, owner, proc, 0);
}
// Ends a modal dialog (its run returns `result`); a modeless dialog is hidden.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Handles keyboard navigation for `dialog`; true when the message was meant for
// the dialog or one of its controls (it has then been dispatched).
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int bufferMax);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// The control's text as a number (leading and trailing blanks allowed); `ok`
// (may be null) says whether it was one that fits.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks every other button with an id from first to last.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int check);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog units of the dialog's font to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// Dialog base units of the system font: width in the low word, height in the high.
LONG GetDialogBaseUnits();

// Dialog base units of a font (the average width of the letters A-Z and a-z,
// rounded, and the font's height), as the dialog manager computes them.
SIZE QvDialogBaseUnits(HFONT font);

// Drivers run a modal dialog by passing each message of the queue to
// QvDispatchDialogMessage until the run ends.
void QvDispatchDialogMessage(QvModalRun& run, MSG& msg);
// Handles every message now in the queue as a modal run would (tests). Returns
// whether the run has ended.
bool QvPumpDialogMessages(QvModalRun& run);

// For the standard controls: registers a global class of that name with the
// arrow cursor unless one exists; true when the class is there.
bool QvRegisterControlClass(LPCSTR name, WNDPROC proc, UINT style = 0);
// Answers WM_PAINT (between BeginPaint and EndPaint) and WM_PRINTCLIENT through
// `paint`; false for other messages.
bool QvPaintControl(HWND hwnd, UINT message, WPARAM wParam, void (*paint)(HWND hwnd, HDC dc));

// Registers the dialog class, the BUTTON and STATIC controls, or a plain
// single-line EDIT while no other is registered, by class name. Window creation
// calls it for names it does not know; true when `className` is one of them.
bool QvRegisterDialogClass(LPCSTR className);
