// The customise dialog: opened by command 670, it turns the toolbars into
// customise mode for as long as it exists, offers the palettes of the toolbar
// categories and describes the command of the button under the mouse.
#include "foundation/menubar.h"
#include "framework/windows/app.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/tbcustom.h"
#include "framework/windows/toolbar.h"

namespace {

constexpr long kCmdFirstFrameBarCmd = 645;  // dock the toolbar at the top
constexpr long kCmdLastFrameBarCmd = 662;   // icons and text
constexpr int kHelpTextSize = 257;

}  // namespace

int TBCustomizeDlg::GlobCmd() {
    if (gTBDlg) {
        gTBDlg->Select();
        return 0;
    }
    auto* dialog = new TBCustomizeDlg;
    if (!dialog) return 6001;
    if (int e = dialog->InitTBDlg()) {
        dialog->Dispose();
        return e;
    }
    return 0;
}

int TBCustomizeDlg::InitTBDlg() {
    gToolBarEdit = 1;
    gTBDlg = this;
    mLastHelpCmd = -1;
    auto* form = new TBCustomizeForm;
    if (!form) return 6001;
    SetForm(form);
    mOpening = true;
    const int e = IFormDialog(kFormID, 0, 0);
    mOpening = false;
    if (e) return e;
    ToolBarApp* app = TheToolBarApp();
    form->InitTBForm(app ? app->GetTBExclusions() : nullptr);
    WindowCreated();
    return 0;
}

TBCustomizeDlg::~TBCustomizeDlg() {
    if (gTBDlg == this) {
        gTBDlg = nullptr;
        gToolBarEdit = 0;
    }
    // The bars show their commands' states again. While the focus is still
    // inside this dialog the next idle pass does it, once the focus moved on.
    ToolBarApp* app = TheToolBarApp();
    CView* focus = dynamic_cast<CView*>(gGrunt);
    if (app && gGrunt != this && !(focus && IsValidSubView(this, focus))) app->UpdateToolBars();
}

TBCustomizeForm* TBCustomizeDlg::GetCustomizeForm() const { return dynamic_cast<TBCustomizeForm*>(mForm); }

void TBCustomizeDlg::WindowCreated() {
    if (mOpening) return;
    CFormDialog::WindowCreated();
}

void TBCustomizeDlg::UpdateMenus() {
    CFormDialog::UpdateMenus();
    if (gMenuBar) gMenuBar->DisableCmd(kCmdCustomizeToolbars);
}

long TBCustomizeDlg::DoCommand(long cmd) {
    if (gApp && !gApp->IsSDI() && cmd >= kCmdFirstFrameBarCmd && cmd <= kCmdLastFrameBarCmd) {
        CMdiFrame* frame = gApp->GetMainFrame();
        return frame ? frame->DoCommand(cmd) : 1;
    }
    if (cmd == kCmdHideToolbar) return 1;
    return CFormDialog::DoCommand(cmd);
}

void TBCustomizeDlg::SetHelpText(const unsigned char* text, TQPoint*) {
    static const unsigned char kNone[1] = {0};
    if (!text) text = kNone;
    mLastHelpCmd = -1;
    if (mForm) mForm->SetText(TBCustomizeForm::kDescriptionBox, text + 1, text[0]);
    if (CBox* box = mForm ? mForm->GetBoxPtr(TBCustomizeForm::kDescriptionBox, 0) : nullptr) box->DrawImmediate(kDrawAll);
}

void TBCustomizeDlg::SetHelpText(long cmd, TQPoint* where, const unsigned char* prefix) {
    if (cmd == mLastHelpCmd) return;
    unsigned char text[kHelpTextSize] = {0};
    if (cmd != 0) CommandHelpText(cmd, prefix, text);
    SetHelpText(text, where);
    mLastHelpCmd = cmd;
}
