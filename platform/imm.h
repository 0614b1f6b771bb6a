// The input method: composition text a desktop input method (IBus, Fcitx, a
// compose key) shows while the user builds a character, offered to the program
// through the calls of the Windows input-method manager.
//
// The display driver feeds it (QvImeComposition, QvImeCommit) as the desktop
// reports what is being composed and what was chosen. A window learns of a
// change by WM_IME_COMPOSITION, posted in order with the key messages, and reads
// the current state through an input context. Chosen text reaches the focus
// window as ordinary WM_CHAR messages right after a WM_IME_COMPOSITION with no
// flags (the shown composition goes away); a composition the program completes
// itself (ImmNotifyIME with CPS_COMPLETE) is sent at once as a result string.
// Text is in the system charset throughout.
#pragma once

#include <string>

#include "platform/wintypes.h"

using HIMC = void*;

enum : UINT {
    WM_IME_STARTCOMPOSITION = 0x010D,
    WM_IME_ENDCOMPOSITION = 0x010E,
    WM_IME_COMPOSITION = 0x010F,
};

// What WM_IME_COMPOSITION's flags (lParam) say changed, and what
// ImmGetCompositionStringA reads.
enum : DWORD {
    GCS_COMPREADSTR = 0x0001,
    GCS_COMPSTR = 0x0008,
    GCS_COMPATTR = 0x0010,
    GCS_CURSORPOS = 0x0080,
    GCS_RESULTREADSTR = 0x0200,
    GCS_RESULTSTR = 0x0800,
};

// One attribute byte per character of the composition.
enum : BYTE {
    ATTR_INPUT = 0,
    ATTR_TARGET_CONVERTED = 1,
    ATTR_CONVERTED = 2,
    ATTR_TARGET_NOTCONVERTED = 3,
};

// ImmNotifyIME.
enum : DWORD {
    NI_COMPOSITIONSTR = 0x0015,
    CPS_COMPLETE = 0x0001,
    CPS_CANCEL = 0x0004,
};

// ImmGetCompositionStringA's failure answer.
constexpr LONG IMM_ERROR_GENERAL = -2;

// Where the desktop is to put its candidate list.
enum : DWORD { CFS_CANDIDATEPOS = 0x0040, CFS_EXCLUDE = 0x0080 };
struct CANDIDATEFORM {
    DWORD dwIndex;
    DWORD dwStyle;
    POINT ptCurrentPos;  // client coordinates of the window the context belongs to
    RECT rcArea;         // with CFS_EXCLUDE: the area to keep clear
};

// The window's input context; null while no input method is present.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// Copies what `index` names into `buffer` (at most `bytes`; 0 bytes asks for the
// size) and answers its length in bytes. GCS_CURSORPOS answers the cursor's
// character offset in the composition and copies nothing.
LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD bytes);
// NI_COMPOSITIONSTR with CPS_COMPLETE takes the composition as chosen text,
// CPS_CANCEL drops it; either way the desktop's input method starts afresh.
// FALSE when nothing is being composed.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
// The key an input method took for itself; none here (VK_PROCESSKEY is never made).
UINT ImmGetVirtualKey(HWND hwnd);
BOOL ImmSetCandidateWindow(HIMC context, CANDIDATEFORM* form);

// --- The display driver's side ------------------------------------------------
// What the driver can do on the desktop's input method.
struct QvImeDesktop {
    // Drops whatever the desktop's input method holds (after a completion or a
    // cancel made by the program).
    void (*reset)();
    // The candidate list goes near `screen` (screen coordinates), keeping clear
    // of `exclude` when it is not empty.
    void (*placeCandidates)(POINT screen, const RECT& exclude);
};
// A driver with a desktop input method installs itself (null: none). Input
// contexts exist only while one is installed.
void QvImeSetDesktop(const QvImeDesktop* desktop);
bool QvImeAvailable();
// The desktop shows `text` as the composition with the cursor at character
// `cursor`; characters [targetStart, targetStart + targetLength) are the part the
// input method is converting. Empty text ends the composition.
void QvImeComposition(const std::string& text, int cursor, int targetStart, int targetLength);
// The desktop's input method chose `text`. While a composition is shown it goes
// away first; the text then arrives as typed characters. False when nothing was
// being composed (the text is then the driver's to deliver as typing).
bool QvImeCommit(const std::string& text);
// Whether a composition is being shown.
bool QvImeComposing();
