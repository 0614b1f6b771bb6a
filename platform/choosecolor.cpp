// The colour dialog of the dialog manager.
#include "platform/choosecolor.h"

#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/winuser.h"

namespace {

// Edits the CHOOSECOLORA whose address arrives with WM_INITDIALOG; DWLP_USER carries that address
// to the later messages, since the procedure keeps no state of its own.
INT_PTR ColourDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* choose = reinterpret_cast<CHOOSECOLORA*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            choose = reinterpret_cast<CHOOSECOLORA*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            // Without CC_RGBINIT the caller's rgbResult is not meant as a starting value, so the
            // boxes start at black (0, 0, 0).
            const COLORREF start = (choose->Flags & CC_RGBINIT) ? choose->rgbResult : 0;
            SetDlgItemInt(dialog, kQvColourRedID, GetRValue(start), FALSE);
            SetDlgItemInt(dialog, kQvColourGreenID, GetGValue(start), FALSE);
            SetDlgItemInt(dialog, kQvColourBlueID, GetBValue(start), FALSE);
            return TRUE;
        }
        case WM_COMMAND:
            // The pointer is null until WM_INITDIALOG has stored it, so an early command cannot
            // write through it.
            if (LOWORD(wParam) == IDOK && choose != nullptr) {
                UINT parts[3];
                const int ids[3] = {kQvColourRedID, kQvColourGreenID, kQvColourBlueID};
                // All three parts must pass before rgbResult is written: 10, 300, 5 stops at
                // green, with the colour unchanged and the dialog still open.
                for (int i = 0; i < 3; ++i) {
                    BOOL ok = FALSE;
                    parts[i] = GetDlgItemInt(dialog, ids[i], &ok, FALSE);
                    if (!ok || parts[i] > 255) {
                        MessageBeep(MB_OK);
                        return TRUE;
                    }
                }
                choose->rgbResult = RGB(parts[0], parts[1], parts[2]);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

BOOL QvRunColourDialog(CHOOSECOLORA* choose) {
    if (choose == nullptr) return FALSE;
    // The dialog works on a copy, so the caller's structure changes only after OK.
    CHOOSECOLORA working = *choose;
    const INT_PTR code = DialogBoxParamA(QvProgramInstance(), MAKEINTRESOURCEA(kQvColourDialogID), choose->hwndOwner,
                                         ColourDialogProc, reinterpret_cast<LPARAM>(&working));
    if (code != IDOK) return FALSE;
    // Only the colour is copied back, cut to its low 24 bits.
    choose->rgbResult = working.rgbResult & 0x00FFFFFFu;
    return TRUE;
}
