// Form dialogs: a top-level window that shows one form loaded from a program
// form template ('QVft'). It sizes and places itself from the template's window
// header and the saved window placements, hosts the form as its only pane and
// gives OK, Cancel and Esc their meaning. It is not modal: it lives in the main
// loop like any window, and its users act when it closes.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "framework/windows/commands.h"
#include "framework/windows/toolbarwind.h"

// The view id of the form inside a form dialog.
inline constexpr int kFormDialogFormViewID = 1001;
// Window attributes of a dialog whose template has no window header.
inline constexpr uint16_t kFormDialogDefaultAttrs = 377;

class CFormDialog : public CTBWind {
public:
    CFormDialog() = default;
    ~CFormDialog() override;

    // The short form: the template's window attributes, no toolbar, no status
    // bar, window option -1.
    int IFormDialog(int16_t formId, long zone, long dst);
    // Window attributes -1 take the template's attributes with 0x20 added.
    int IFormDialog(int16_t formId, int32_t windowAttrs, long toolbarID, long statusBarID, int windowOption, long zone,
                    long dst);

    // Moves data into the form (1, when the dialog opens) or out of it (0, on
    // OK); answering 0 on OK keeps the dialog open.
    virtual int GetSetItems(int intoForm) { return 1; }

    void GetTimeZonePrefs(long* zone, long* dst) override;
    long DoCommand(long cmd) override;
    void DoKeyDown(char ch, char key) override;

    CForm* GetForm() const { return mForm; }
    // A subclass may put its own form in place before initialisation.
    void SetForm(CForm* form) { mForm = form; }
    int16_t GetFormID() const { return mFormID; }

protected:
    // The key under which the window's placement is kept: the form id + 1000.
    virtual int16_t PlacementKeyFor(int16_t formId) const { return static_cast<int16_t>(formId + 1000); }

    CForm* mForm = nullptr;
    long mZone = 0;
    long mDst = 0;
    int16_t mFormID = 0;
};
