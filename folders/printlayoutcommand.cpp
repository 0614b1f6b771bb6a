/*
 * Chooses between selecting a preferences dialog that is already open, where `section` has no
 * effect, and opening one over the shared layout preferences.
 */
#include "folders/printlayoutcommand.h"

#include "folders/printlayoutform.h"
#include "framework/forms/propeditor.h"
#include "framework/windows/prefs.h"

namespace folders {

void EditPrintLayout(CQVConnObject*, long, int section) {
    // One preferences dialog at a time.
    if (gpPrefDlg) {
        gpPrefDlg->Select();
        return;
    }
    OpenPrintLayoutDialog(PrintLayoutForm::LayoutPrefs(), nullptr, 0, 0, section);
}

}  // namespace folders
