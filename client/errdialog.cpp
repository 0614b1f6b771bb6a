/*
 * Shows one modeless message window whose texts come from a string list. DisplayError finds the
 * open dialog through gErrDialog or makes one, then fills title, message and button with ListText,
 * which looks up an item and puts the parameters in. gErrDialog is set before the form opens and
 * cleared by the destructor, so later calls re-use the dialog until it is gone.
 */
#include "client/errdialog.h"

#include <string>

#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"

CErrDialog* CErrDialog::gErrDialog = nullptr;

namespace {

constexpr int16_t kMessageField = 1000;
constexpr int16_t kButtonField = 1001;
constexpr long kCmdCloseDialog = 4;
constexpr int kButtonMargin = 24;

}  // namespace

std::string ListText(int16_t list, int16_t item, const std::string& p0, const std::string& p1, const std::string& p2,
                     const std::string& p3) {
    unsigned char text[256];
    if (!TQGetIndString(text, list, item)) return "";
    unsigned char params[4][256];
    const std::string* values[4] = {&p0, &p1, &p2, &p3};
    // Each parameter is cut to 255 characters, because a length-prefixed string keeps its length
    // in one byte.
    for (int i = 0; i < 4; ++i) CtoPstrncpy(params[i], values[i]->c_str(), 255);
    ParamString(text, 255, params[0], params[1], params[2], params[3]);
    return PtoCString(text);
}

CErrDialog::CErrDialog() = default;

CErrDialog::~CErrDialog() {
    if (gErrDialog == this) gErrDialog = nullptr;
}

int CErrDialog::IErrDialog() { return IFormDialog(kMessageDialogFormID, 0, 0); }

// The leading :: picks the free function; without it the method would call itself.
void CErrDialog::DisplayError(int16_t listID, const char* text) { ::DisplayError(listID, text); }

void DisplayError(int16_t listID, const char* text) {
    if (listID == 0) {
        // The close is posted as a command, not carried out here, so gErrDialog stays set until
        // the destructor runs.
        if (CErrDialog::gErrDialog && gApp) gApp->PostCommandToView(CErrDialog::gErrDialog, kCmdCloseDialog, 0);
        return;
    }
    CErrDialog* dialog = CErrDialog::gErrDialog;
    if (dialog) {
        dialog->Select();
    } else {
        dialog = new CErrDialog;
        CErrDialog::gErrDialog = dialog;
        if (dialog->IErrDialog() != 0) {
            // Cleared before Dispose so that no later call finds the dialog that failed to open.
            CErrDialog::gErrDialog = nullptr;
            dialog->Dispose();
            return;
        }
    }
    unsigned char title[256];
    CtoPstrncpy(title, ListText(listID, 1, text ? text : "").c_str(), 255);
    dialog->SetTitle(title);
    CForm* form = dialog->GetForm();
    if (!form) return;
    const std::string message = ListText(listID, 2, text ? text : "");
    const std::string button = ListText(listID, 3, text ? text : "");
    form->SetText(kMessageField, message.data(), static_cast<int32_t>(message.size()));
    form->SetText(kButtonField, button.data(), static_cast<int32_t>(button.size()));
    // The button is as wide as its text needs, its right edge where it was.
    if (CBox* box = form->GetBoxPtr(kButtonField)) {
        RECT bounds = box->GetBounds();
        RECT optimal{0, 0, 0, 0};
        if (box->GetOptimalSize(&optimal, kButtonMargin, 0) && optimal.right - optimal.left > 0) {
            const LONG width = optimal.right - optimal.left;
            // The button only grows: with edges at 200 and 280, a needed width of 110 moves the
            // left edge to 170, while 60 leaves both edges alone.
            if (width > bounds.right - bounds.left) bounds.left = bounds.right - width;
            box->SetBounds(&bounds);
        }
    }
    form->Inval();
}
