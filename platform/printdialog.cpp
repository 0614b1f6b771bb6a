// The print dialog of the dialog manager.
#include "platform/printdialog.h"

#include <string>
#include <vector>

#include "platform/button.h"
#include "platform/cupsprint.h"
#include "platform/dialog.h"
#include "platform/edit.h"
#include "platform/listbox.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/winuser.h"

namespace {

// What the dialog procedure works on during one run. It lives on the stack of QvRunPrintDialog and
// the window holds only its address, so it has to outlast the modal loop.
struct PrintChoice {
    const PRINTDLGA* pd = nullptr;
    QvPrintAnswer* answer = nullptr;
    std::vector<std::string> printers;  // in list order; "PDF" for "PDF file"
    // Index into printers and also the row in the list box, which relies on the list keeping the
    // order in which rows are added.
    int chosen = 0;
};

void EnableRange(HWND dialog) {
    const bool range = IsDlgButtonChecked(dialog, kQvPrintRangeID) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, kQvPrintFromID), range);
    EnableWindow(GetDlgItem(dialog, kQvPrintToID), range);
}

// Checks the controls first and writes to c.answer only once they have all passed. On a bad entry
// the dialog stays open and the answer is untouched, so the user can correct it.
bool Accept(HWND dialog, PrintChoice& c) {
    const LRESULT at = SendDlgItemMessageA(dialog, kQvPrintPrintersID, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when no row is selected.
    if (at < 0 || static_cast<size_t>(at) >= c.printers.size()) {
        MessageBeep(MB_OK);
        return false;
    }
    BOOL ok = FALSE;
    const UINT copies = GetDlgItemInt(dialog, kQvPrintCopiesID, &ok, FALSE);
    if (!ok || copies < 1 || copies > 999) {
        MessageBoxA(dialog, "The number of copies must be between 1 and 999.", "Print", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Zero for both means all pages; PrintDlgA then clears PD_PAGENUMS.
    int from = 0, to = 0;
    if (IsDlgButtonChecked(dialog, kQvPrintRangeID) == BST_CHECKED) {
        BOOL okFrom = FALSE, okTo = FALSE;
        from = static_cast<int>(GetDlgItemInt(dialog, kQvPrintFromID, &okFrom, FALSE));
        to = static_cast<int>(GetDlgItemInt(dialog, kQvPrintToID, &okTo, FALSE));
        // A limit of 0 counts as not set: nMinPage 0 with nMaxPage 12 gives 1 to 12, and both 0
        // give 1 to 65535, the most a WORD page field holds.
        const int low = c.pd->nMinPage > 0 ? c.pd->nMinPage : 1;
        const int high = c.pd->nMaxPage > 0 ? c.pd->nMaxPage : 0xFFFF;
        // A number too large for int comes out negative from the casts above and is refused here
        // as well.
        if (!okFrom || !okTo || from < low || to < from || to > high) {
            MessageBoxA(dialog, ("The pages must be between " + std::to_string(low) + " and " + std::to_string(high) +
                                 ", the first not after the last.")
                                    .c_str(),
                        "Print", MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    c.answer->accept = true;
    c.answer->printer = c.printers[static_cast<size_t>(at)];
    c.answer->copies = static_cast<int>(copies);
    c.answer->fromPage = from;
    c.answer->toPage = to;
    EndDialog(dialog, IDOK);
    return true;
}

// WM_INITDIALOG stores the PrintChoice passed in lParam under DWLP_USER and fills the controls;
// later messages fetch it from there.
INT_PTR PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* c = reinterpret_cast<PrintChoice*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            c = reinterpret_cast<PrintChoice*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            HWND list = GetDlgItem(dialog, kQvPrintPrintersID);
            for (const std::string& p : c->printers) {
                const char* label = p == "PDF" ? kQvPdfFileLabel : p.c_str();
                SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
            }
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(c->chosen), 0);
            SetDlgItemInt(dialog, kQvPrintCopiesID, c->pd->nCopies > 0 ? c->pd->nCopies : 1, FALSE);
            // All pages first; the range offered is the caller's.
            CheckRadioButton(dialog, kQvPrintAllID, kQvPrintRangeID, kQvPrintAllID);
            SetDlgItemInt(dialog, kQvPrintFromID, c->pd->nFromPage > 0 ? c->pd->nFromPage : 1, FALSE);
            // Falls back from the caller's last page to the page limit, then to 1: nToPage 0 with
            // nMaxPage 12 shows 12.
            SetDlgItemInt(dialog, kQvPrintToID,
                          c->pd->nToPage > 0 ? c->pd->nToPage : (c->pd->nMaxPage > 0 ? c->pd->nMaxPage : 1), FALSE);
            if (c->pd->Flags & PD_NOPAGENUMS) EnableWindow(GetDlgItem(dialog, kQvPrintRangeID), FALSE);
            // Has to follow CheckRadioButton, because it reads the radio button's state to enable
            // the two page fields.
            EnableRange(dialog);
            SetFocus(list);
            // FALSE keeps the dialog manager from moving the focus away from the list.
            return FALSE;
        }
        case WM_COMMAND: {
            if (!c) return FALSE;
            switch (LOWORD(wParam)) {
                case IDOK: Accept(dialog, *c); return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                case kQvPrintAllID:
                case kQvPrintRangeID: EnableRange(dialog); return TRUE;
                case kQvPrintPrintersID:
                    if (HIWORD(wParam) == LBN_DBLCLK) Accept(dialog, *c);
                    return TRUE;
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}

}  // namespace

bool QvRunPrintDialog(const PRINTDLGA& pd, QvPrintAnswer* answer) {
    PrintChoice c;
    c.pd = &pd;
    c.answer = answer;
    std::string systemDefault;
    const std::vector<std::string> system = QvSystemPrinters(&systemDefault);
    c.printers = system;
    c.printers.push_back("PDF");
    // Starts on "PDF", the last entry; the loop moves the choice if the server's default is among
    // the printers. With two printers and the second as default, chosen goes from 2 to 1.
    c.chosen = static_cast<int>(c.printers.size()) - 1;
    for (size_t i = 0; i < system.size(); ++i)
        if (system[i] == systemDefault) c.chosen = static_cast<int>(i);
    // Blocks until EndDialog is called, so the address of the local c stays valid. Cancel and a
    // failure to create the dialog both give false.
    const INT_PTR code = DialogBoxParamA(QvProgramInstance(), MAKEINTRESOURCEA(kQvPrintDialogID), pd.hwndOwner,
                                         PrintDialogProc, reinterpret_cast<LPARAM>(&c));
    return code == IDOK;
}
