/*
 * Feeds a transfer's figures into a form and turns the close and cancel commands into one call
 * back to the transfer. IXfrProgressWind has to succeed first, since ShowProgress does nothing
 * without a form. Detach empties both callbacks, after which a close command closes the window
 * directly and the destructor reports nothing.
 */
#include "transfer/xfrprogresswind.h"

#include <utility>

#include "foundation/menubar.h"
#include "foundation/tqstrings.h"
#include "framework/forms/form.h"
#include "framework/windows/commands.h"


CXfrProgressWind::CXfrProgressWind(std::function<void()> onStop, std::function<void()> onGone)
    : fOnStop(std::move(onStop)), fOnGone(std::move(onGone)) {}

CXfrProgressWind::~CXfrProgressWind() {
    // The transfer forgets the window before it goes.
    if (auto gone = std::move(fOnGone)) gone();
}

int CXfrProgressWind::IXfrProgressWind(int16_t formId, const std::string& fileName, bool opensWhenDone) {
    if (int e = IFormDialog(formId, 0, 0)) return e;
    // The name field doubles as the test that the form really loaded, so the fills below can count
    // on it.
    if (!mForm || mForm->GetBoxPtr(kProgressNameField) == nullptr) return 4026;
    if (!fileName.empty()) {
        // A Pascal string: one length byte plus at most 255 characters.
        unsigned char name[256];
        CtoPstrncpy(name, fileName.c_str(), 255);
        mForm->SetString(mForm->GetBoxPtr(kProgressNameField), name);
        SetTitle(name);
    }
    mForm->SetLong(kProgressOpenWhenDoneField, opensWhenDone ? 1 : 0);
    return 0;
}

void CXfrProgressWind::ShowProgress(uint32_t total, uint32_t done, int32_t percent, int32_t secondsLeft,
                                    const std::string& title) {
    if (!mForm) return;
    mForm->SetLong(kProgressTotalField, static_cast<int32_t>(total));
    mForm->SetLong(kProgressDoneField, static_cast<int32_t>(done));
    mForm->SetLong(kProgressPercentField, percent);
    mForm->SetLong(kProgressGaugeField, percent);
    if (secondsLeft >= 0) mForm->SetLong(kProgressSecondsLeftField, secondsLeft);
    unsigned char t[256];
    CtoPstrncpy(t, title.c_str(), 255);
    SetTitle(t);
}

void CXfrProgressWind::Detach() {
    fOnStop = nullptr;
    fOnGone = nullptr;
}

long CXfrProgressWind::DoCommand(long command) {
    if (command == kCmdClose || command == kCmdDialogCancel) {
        // Stopping the transfer closes this window; without a transfer the
        // window just closes.
        if (auto stop = fOnStop) {
            // The callback runs from a local copy, so it stays alive even if it calls Detach or
            // disposes of this window; no member is touched afterwards.
            stop();
        } else if (CanClose()) {
            Close();
        }
        // Also returned when CanClose refuses, so the base class never sees either command.
        return 1;
    }
    return CFormDialog::DoCommand(command);
}

void CXfrProgressWind::UpdateMenus() {
    // The base runs first, so its update cannot undo the two commands enabled here.
    CFormDialog::UpdateMenus();
    if (gMenuBar) {
        gMenuBar->EnableCmd(kCmdClose);
        gMenuBar->EnableCmd(kCmdDialogCancel);
    }
}
