/*
 * Gives a top-level window the behaviour of its view director, with CTBWind as the fallback or the
 * second step. Activation, menus and printing run through both, while the closing question, title
 * bar clicks and toolbar validation stop at the director if there is one. Commands and the
 * standard rectangle reach CTBWind only when the director returns 0. Changes of the window's
 * placement flow the other way, from the window to the director, which passes them to the server.
 */
#include "client/enclosingwind.h"

#include "client/enclosingpane.h"

#include "foundation/property.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"
#include "framework/graphics/print.h"
#include "framework/windows/commandhandler.h"

CPropertyRoot* ClassRegCQVEnclosingWind() { return new CQVEnclosingWind(nullptr); }

bool RegisterClientCoreClasses() {
    // RegisterClass returns 0 on success. Both results are stored before they are combined, so a
    // failure of the first doesn't keep the second class from being registered.
    const bool wind = CPropertyRoot::RegisterClass(CQVEnclosingWind::kClassID, ClassRegCQVEnclosingWind) == 0;
    const bool pane = CPropertyRoot::RegisterClass(CQVEnclosingPane::kClassID, ClassRegCQVEnclosingPane) == 0;
    return wind && pane;
}

const tPropListItem* CQVEnclosingWind::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CQVEnclosingWind", kPropCString, 0, 0, kClassID},
        {"WindPaneRect", kPropRect, QV_PROPERTY_OFFSET(CQVEnclosingWind, mExterior), 0, 2},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingWind, mFlags), 0, 77},
        {"hSizing", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingWind, mHSizing), 0, 78},
        {"vSizing", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingWind, mVSizing), 0, 79},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingWind, mID), 0, 1},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingWind, mFlags), 0, 77},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

CQVEnclosingWind::~CQVEnclosingWind() {
    if (CViewDirector* director = GetViewDirector()) {
        // The window forgets the director before destroying it, so nothing called during Destroy
        // can come back to it through this window.
        SetViewDirector(nullptr);
        director->SetDirectedWind(nullptr);
        director->Destroy();
    }
}

long CQVEnclosingWind::DoCommand(long cmd) {
    if (CViewDirector* d = GetViewDirector())
        if (long r = d->DoCommand(cmd)) return r;
    return CTBWind::DoCommand(cmd);
}

void CQVEnclosingWind::UpdateMenus() {
    if (CViewDirector* d = GetViewDirector()) d->UpdateMenus();
    CTBWind::UpdateMenus();
}

void CQVEnclosingWind::Activate() {
    if (CViewDirector* d = GetViewDirector()) d->Activate();
    CTBWind::Activate();
}

int CQVEnclosingWind::CanClose() {
    if (CViewDirector* d = GetViewDirector()) return d->CanClose();
    return CTBWind::CanClose();
}

void CQVEnclosingWind::Select() {
    CTBWind::Select();
    Show();
}

void CQVEnclosingWind::WindowChanged(tWindowChanged kind) {
    // While an operation on several windows runs, placements aren't reported to the director;
    // CTBWind still hears of every change.
    if (!gMultiWindowOperation) {
        if (CViewDirector* d = GetViewDirector()) {
            RECT placement;
            GetPlacementRect(&placement);
            d->PlaceWindowOnServer(placement);
            // Marks the director as having something to flush, after the new placement was handed
            // over.
            d->SetNeedsFlush(true);
        }
    }
    CTBWind::WindowChanged(kind);
}

int CQVEnclosingWind::HandleCommandTitleBarClick(TQPoint where) {
    if (CViewDirector* d = GetViewDirector()) return d->HandleCommandTitleBarClick(where.x, where.y);
    return CTBWind::HandleCommandTitleBarClick(where);
}

bool CQVEnclosingWind::ValidateTBControl(CBox* box) {
    if (CViewDirector* d = GetViewDirector()) return d->ValidateTBControl(box);
    return CTBWind::ValidateTBControl(box);
}

int CQVEnclosingWind::GetStdRect(RECT* r) {
    if (CViewDirector* d = GetViewDirector())
        if (d->GetStdRect(r)) return 1;
    return CTBWind::GetStdRect(r);
}

void CQVEnclosingWind::Zoom(tZoomCodes code) {
    CTBWind::Zoom(code);
    // The split is placed after the zoom because it has to fit the window's new size.
    if (CViewDirector* d = GetViewDirector()) d->AutoPositionSplit();
}

// The saved resource files are put back by UnPrepare, so each call needs its counterpart, with the
// CTBWind steps nested inside.
void CQVEnclosingWind::Prepare() {
    SaveResourceFiles();
    if (CViewDirector* d = GetViewDirector()) d->PrepareSettingsFile();
    CTBWind::Prepare();
}

void CQVEnclosingWind::UnPrepare() {
    CTBWind::UnPrepare();
    RestoreResourceFiles();
}

long CQVEnclosingWind::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    // Toolbar buttons dragged about belong to the toolbar.
    CViewDirector* d = GetViewDirector();
    // GetData returns 0 when the parcel holds the toolbar type; only that result is used, no data
    // is fetched. A null parcel counts as no toolbar drag and so goes to the director if there is
    // one.
    const bool toolbarPlace = parcel && parcel->GetData(0, 0, dtQVToolBarPlace) == 0;
    if (d && !toolbarPlace) return d->DragAction(action, flags, parcel);
    return CTBWind::DragAction(action, flags, where, parcel);
}

void CQVEnclosingWind::PrePrintActions(CPrint* job) {
    tBannerInfo header, footer;
    if (CViewDirector* d = GetViewDirector()) {
        d->GetHeaderFooterInfo(&header, &footer);
        // The director is asked for its banners even when job is null; only handing them over
        // needs a job.
        if (job) job->SetBannerInfo(&header, &footer);
    }
    CTBWind::PrePrintActions(job);
}

void CQVEnclosingWind::PostPrintActions(CPrint* job) {
    CTBWind::PostPrintActions(job);
    // The printing preferences are dropped last, so they are still in place while CTBWind finishes
    // the job.
    SetPrintingPrefs(nullptr);
}
