// The colour common dialog. There is no system dialog to show: the answer comes
// from the display driver's user or, in tests, from a scripted answer; without
// either the dialog is cancelled.
#pragma once

#include "platform/wingdi.h"
#include "platform/wintypes.h"

inline constexpr DWORD CC_RGBINIT = 0x00000001;
inline constexpr DWORD CC_FULLOPEN = 0x00000002;
inline constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
inline constexpr DWORD CC_SHOWHELP = 0x00000008;
inline constexpr DWORD CC_ANYCOLOR = 0x00000100;
inline constexpr DWORD CC_SOLIDCOLOR = 0x00000080;

struct CHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;  // sixteen custom colours, kept by the caller
    DWORD Flags;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};

// TRUE and rgbResult set when the user chose a colour; FALSE when cancelled.
BOOL ChooseColorA(CHOOSECOLORA* choose);

// Tests: the answer of the next dialogs (accept with `colour`, or cancel), and
// the number of dialogs shown so far with the initial colour of the last one.
void QvSetColorDialogAnswer(bool accept, COLORREF colour);
void QvClearColorDialogAnswer();
int QvColorDialogCount();
COLORREF QvLastColorDialogStart();
