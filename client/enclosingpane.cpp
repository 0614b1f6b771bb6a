/*
 * Puts a pane in front of its view director: each event looks up the director first and falls back
 * on CPane when there is none. Some calls are additive (activation, menus, prepare, printing), so
 * both sides run; others are exclusive (closing question, time zone, drags), so the director's
 * answer is final. Commands lie between: CPane sees those the director returns 0 for. Size changes
 * take a separate path, measured here and handed down to the child panes.
 */
#include "client/enclosingpane.h"

#include "client/enclosingwind.h"
#include "foundation/property.h"
#include "framework/graphics/print.h"

namespace {

constexpr long kCmdPrintPane = 9;

}  // namespace

// The pane starts without a director, so it behaves as a plain CPane until SetViewDirector gives
// it one.
CPropertyRoot* ClassRegCQVEnclosingPane() { return new CQVEnclosingPane(nullptr); }

const tPropListItem* CQVEnclosingPane::GetPropertyTablePtr() const {
    // A lookup by id takes the first match: id 77 of a pane is "Resizable".
    static const tPropListItem table[] = {
        {"CQVEnclosingPane", kPropCString, 0, 0, kClassID},
        {"Resizable", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingPane, mResizable), 0, 77},
        {"WindPaneRect", kPropRect, QV_PROPERTY_OFFSET(CQVEnclosingPane, mExterior), 0, 2},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingPane, mFlags), 0, 77},
        {"hSizing", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingPane, mHSizing), 0, 78},
        {"vSizing", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingPane, mVSizing), 0, 79},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingPane, mID), 0, 1},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CQVEnclosingPane, mFlags), 0, 77},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

CQVEnclosingPane::~CQVEnclosingPane() {
    // The links are cut in both directions before Destroy, so the director's teardown can't reach
    // a half-destroyed pane through them. The local pointer keeps the director reachable after the
    // first step. A pane that went through Close has no director left here, and the block is
    // skipped.
    if (CViewDirector* director = GetViewDirector()) {
        SetViewDirector(nullptr);
        director->SetDirectedPane(nullptr);
        director->Destroy();
    }
}

CQVEnclosingWind* CQVEnclosingPane::GetEnclosingWind() { return dynamic_cast<CQVEnclosingWind*>(GetWind()); }

void CQVEnclosingPane::Activate() {
    if (CViewDirector* d = GetViewDirector()) d->Activate();
    CPane::Activate();
}

long CQVEnclosingPane::DoCommand(long cmd) {
    if (CViewDirector* d = GetViewDirector()) {
        if (long r = d->DoCommand(cmd)) return r;
    } else if (cmd == kCmdPrintPane) {
        Print(1);
        return 1;
    }
    return CPane::DoCommand(cmd);
}

void CQVEnclosingPane::UpdateMenus() {
    if (CViewDirector* d = GetViewDirector()) d->UpdateMenus();
    CPane::UpdateMenus();
}

int CQVEnclosingPane::CanClose() {
    if (CViewDirector* d = GetViewDirector()) return d->CanClose();
    return CPane::CanClose();
}

void CQVEnclosingPane::GetTimeZonePrefs(long* zone, long* dst) {
    if (CViewDirector* d = GetViewDirector()) {
        d->GetTimeZonePrefs(zone, dst);
        return;
    }
    CPane::GetTimeZonePrefs(zone, dst);
}

// Must be paired with UnPrepare, which undoes the steps in reverse: the resource files are saved
// before the director switches to its settings file and restored only after CPane has finished.
void CQVEnclosingPane::Prepare() {
    SaveResourceFiles();
    if (CViewDirector* d = GetViewDirector()) d->PrepareSettingsFile();
    CPane::Prepare();
}

void CQVEnclosingPane::UnPrepare() {
    CPane::UnPrepare();
    RestoreResourceFiles();
}

long CQVEnclosingPane::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    // The director gets no point, so it has to find the pointer's position by itself.
    if (CViewDirector* d = GetViewDirector()) return d->DragAction(action, flags, parcel);
    return CPane::DragAction(action, flags, where, parcel);
}

void CQVEnclosingPane::PrePrintActions(CPrint* job) {
    if (CViewDirector* d = GetViewDirector()) {
        tBannerInfo header, footer;
        d->GetHeaderFooterInfo(&header, &footer);
        // The banners are set before CPane's own print preparation runs; a null job only skips
        // this step.
        if (job) job->SetBannerInfo(&header, &footer);
    }
    CPane::PrePrintActions(job);
}

void CQVEnclosingPane::Close() {
    if (CViewDirector* director = GetViewDirector()) {
        SetViewDirector(nullptr);
        director->SetDirectedPane(nullptr);
        director->Destroy();
    }
    for (CView* child = GetFirstSubView(); child;) {
        // The sibling is read before the delete, since the child's link is gone afterwards.
        CView* next = child->GetNextSibling();
        delete child;
        child = next;
    }
}

void CQVEnclosingPane::GotFocus() {
    CPane::GotFocus();
    for (CView* child = GetFirstSubView(); child; child = child->GetNextSibling()) {
        // Hidden children are passed over; if no child qualifies, the focus stays as
        // CPane::GotFocus left it.
        if (child->CanTakeFocus() && child->IsVisible()) {
            child->BecomeFocus();
            return;
        }
    }
}

// Takes differences, not sizes: a pane going from 400x300 to 460x280 passes 60 and -20 to each
// child pane. Children that aren't panes are left alone.
void CQVEnclosingPane::ResizeChildren(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    for (CView* child = GetFirstSubView(); child; child = child->GetNextSibling()) {
        if (!child->IsAPane()) continue;
        child->AdjustSize(dx, dy);
        child->AdjustBounds();
    }
}

void CQVEnclosingPane::AdjustSize(int dx, int dy) {
    RECT before{};
    GetExteriorRect(&before);
    CPane::AdjustSize(dx, dy);
    RECT after{};
    GetExteriorRect(&after);
    // The change is measured instead of passing on dx and dy, so the children follow what CPane
    // really did with the request.
    ResizeChildren((after.right - after.left) - (before.right - before.left),
                   (after.bottom - after.top) - (before.bottom - before.top));
}

void CQVEnclosingPane::SetExteriorRect(RECT* r) {
    RECT before{};
    GetExteriorRect(&before);
    CPane::SetExteriorRect(r);
    RECT after{};
    GetExteriorRect(&after);
    // A pure move gives 0 and 0: left and right going from 10, 210 to 30, 230 keep the width 200,
    // and the children aren't touched.
    ResizeChildren((after.right - after.left) - (before.right - before.left),
                   (after.bottom - after.top) - (before.bottom - before.top));
}

void CQVSplitBar::Click(TQPoint where) {
    CSplitBar::Click(where);
    // Runs after the base click, so the director sees the bar where the user left it.
    if (fDirector) fDirector->SplitBarMoved(this);
}
