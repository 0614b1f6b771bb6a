#include "client/errdialog.h"

#include <string>

#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"

CErrDialog* CErrDialog::gErrDialog = nullptr;

namespace {

constexpr int16_t kMessageField = 1000;
constexpr int16_t kButtonField = 1001;
constexpr long kCmdCloseDialog = 4;
constexpr int kButtonMargin = 24;

std::string Item(int16_t list, int16_t item, const char* text) {
    char s[256] = "";
    TQGetIndString(s, list, item, 255);
    std::string out = s;
    const std::string with = text ? text : "";
    for (size_t at = out.find("^0"); at != std::string::npos; at = out.find("^0", at + with.size()))
        out.replace(at, 2, with);
    return out.substr(0, 255);
}

}  // namespace

CErrDialog::CErrDialog() = default;

CErrDialog::~CErrDialog() {
    if (gErrDialog == this) gErrDialog = nullptr;
}

int CErrDialog::IErrDialog() { return IFormDialog(kMessageDialogFormID, 0, 0); }

void CErrDialog::DisplayError(int16_t listID, const char* text) { ::DisplayError(listID, text); }

void DisplayError(int16_t listID, const char* text) {
    if (listID == 0) {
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
            CErrDialog::gErrDialog = nullptr;
            dialog->Dispose();
            return;
        }
    }
    unsigned char title[256];
    CtoPstrncpy(title, Item(listID, 1, text).c_str(), 255);
    dialog->SetTitle(title);
    CForm* form = dialog->GetForm();
    if (!form) return;
    const std::string message = Item(listID, 2, text);
    const std::string button = Item(listID, 3, text);
    form->SetText(kMessageField, message.data(), static_cast<int32_t>(message.size()));
    form->SetText(kButtonField, button.data(), static_cast<int32_t>(button.size()));
    // The button is as wide as its text needs, its right edge where it was.
    if (CBox* box = form->GetBoxPtr(kButtonField)) {
        RECT bounds = box->GetBounds();
        RECT optimal{0, 0, 0, 0};
        if (box->GetOptimalSize(&optimal, kButtonMargin, 0) && optimal.right - optimal.left > 0) {
            const LONG width = optimal.right - optimal.left;
            if (width > bounds.right - bounds.left) bounds.left = bounds.right - width;
            box->SetBounds(&bounds);
        }
    }
    form->Inval();
}
