/*
 * Opens a window around one form template and settles how it closes. Initialisation reads the
 * template's header, chooses rectangle and attributes, creates the window, and only then builds
 * the form, because the form fills the usable area of an existing window. GetSetItems runs at both
 * ends: with 1 once the boxes exist, with 0 on OK before the window may close. Esc posts the
 * Cancel command, so both leave through DoCommand and its CanClose test.
 */
#include "framework/forms/formdialog.h"

#include <cstring>

#include "framework/windows/app.h"

namespace {

constexpr TQOSType kFormTemplateType = FourCC('Q', 'V', 'f', 't');
constexpr uint16_t kDocumentAttr = 0x20;
constexpr uint16_t kFormPaneFlags = 0x7000;
constexpr char kFormDialogKeyEscape = 27;
constexpr long kCmdAboutThisWindow = 278;

}  // namespace

CFormDialog::~CFormDialog() {
    // A form that never became a pane of the window (its template was missing)
    // is not disposed with the window's views.
    if (mForm != nullptr && mForm->GetParent() != this) mForm->Dispose();
    mForm = nullptr;
}

int CFormDialog::IFormDialog(int16_t formId, long zone, long dst) {
    return IFormDialog(formId, -1, 0, 0, -1, zone, dst);
}

int CFormDialog::IFormDialog(int16_t formId, int32_t windowAttrs, long toolbarID, long statusBarID, int windowOption,
                             long zone, long dst) {
    mZone = zone;
    mDst = dst;
    mFormID = formId;

    tFormInfo info{};
    RECT rect{0, 0, 0, 0};
    uint16_t templateAttrs = kFormDialogDefaultAttrs;
    bool templateSize = false;
    if (CForm::GetFormInfoRec(kFormTemplateType, formId, &info) == 0) {
        rect = info.bounds;
        templateAttrs = static_cast<uint16_t>(info.frameAttrs);
        // An empty template rectangle counts as no size, so a saved placement is then used whole.
        templateSize = rect.right > rect.left && rect.bottom > rect.top;
    } else {
        info.title[0] = 0;
    }

    // Where the user left the dialog last time, with the template's size.
    const int16_t placementKey = PlacementKeyFor(formId);
    RECT saved{0, 0, 0, 0};
    if (!CWind::LookupPlacement(placementKey, &saved, nullptr)) {
        CWind::Centre(&rect);
    } else if (templateSize) {
        const LONG width = rect.right - rect.left;
        const LONG height = rect.bottom - rect.top;
        // With a saved corner at 100,80 and a template of 300 by 200, the window opens at
        // 100,80,400,280, whatever its saved size was.
        rect = RECT{saved.left, saved.top, saved.left + width, saved.top + height};
    } else {
        rect = saved;
    }

    // The default 377 is 0x179 and already holds 0x20, so the OR alters only templates without
    // that bit.
    const uint16_t attrs =
        windowAttrs == -1 ? static_cast<uint16_t>(templateAttrs | kDocumentAttr) : static_cast<uint16_t>(windowAttrs);
    if (int e = ITBWind(attrs, &rect, gApp, placementKey, toolbarID, statusBarID, windowOption)) return e;

    if (mForm == nullptr) {
        mForm = new CForm;
        if (mForm == nullptr) return 6001;
    }
    RECT usable;
    GetUseableRect(&usable);
    if (int e = mForm->IGetForm(kFormDialogFormViewID, kFormPaneFlags, &usable, this, this, kFormTemplateType, formId,
                                nullptr, 0))
        return e;

    mForm->SetEditable(1);
    GetSetItems(1);
    SetTitle(info.title);
    // A focus set while the form was built or filled is kept.
    if (mForm->GetFocus() == nullptr) mForm->SelectFirstEditable(1, nullptr);
    WindowCreated();
    return 0;
}

void CFormDialog::GetTimeZonePrefs(long* zone, long* dst) {
    if (zone != nullptr && dst != nullptr) {
        *zone = mZone;
        *dst = mDst;
    }
}

long CFormDialog::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdDialogOK:
            if (mForm != nullptr) mForm->FldComplete();
            // A refusal still counts as a handled command: 1 is returned and the window stays
            // open.
            if (!GetSetItems(0)) return 1;
            if (CanClose()) Close();
            return 1;
        case kCmdDialogCancel:
            if (CanClose()) Close();
            return 1;
        case kCmdAboutThisWindow:
            // An argument that is already set is kept; only 0 is replaced, before the base class
            // acts on it.
            if (gCmdArg == 0 && mForm != nullptr) gCmdArg = mForm->GetResourceID();
            return CTBWind::DoCommand(cmd);
        default:
            return CTBWind::DoCommand(cmd);
    }
}

void CFormDialog::DoKeyDown(char ch, char key) {
    if (key == kFormDialogKeyEscape || ch == kFormDialogKeyEscape) {
        if (gApp != nullptr) gApp->PostCommandToView(this, kCmdDialogCancel, 0);
        return;
    }
    CTBWind::DoKeyDown(ch, key);
}
