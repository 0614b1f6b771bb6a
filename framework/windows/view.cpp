/*
 * Keeps views in a tree of parent, sibling and first-child links and tears that tree down again.
 * The focus is kept as a path: BecomeFocus marks the way from a view up to its root, and
 * InnermostCurrent follows the marks back down. WalkNode gives the pre-order that NextPane uses to
 * choose the next view for the focus. A shared list of root views lets IsValidView and
 * FindLiveView search by address, so a view can be found there only while it hangs under a
 * registered root.
 */
#include "framework/windows/view.h"

#include <algorithm>
#include <vector>

#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"

CView* gpViewHandlingClick = nullptr;

namespace {

// The list is built at the first call, so it can be used whatever the order in which static
// objects are initialised.
std::vector<CView*>& LiveTrees() {
    static std::vector<CView*> trees;
    return trees;
}

// Commands that move the focus to the next pane.
bool IsNextPaneCommand(long cmd) { return (cmd >= 80 && cmd <= 83) || cmd == 110; }
constexpr long kCmdConsumed = 607;

}  // namespace

CPropertyRoot* ClassRegCView() { return new CView; }

CView::CView() : mHandle(TakeViewHandle(this)) {}

CView::~CView() {
    ChuckSubViewsAndRemoveFromVisualHierarchy();
    if (gpViewHandlingClick == this) gpViewHandlingClick = nullptr;
    // Does nothing for a view that was never registered as a root, so sub-views can pass through
    // here too.
    UnregisterLiveViewTree(this);
    ReleaseViewHandle(mHandle);
}

const tPropListItem* CView::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CView", kPropCString, 0, 0, kClassID},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CView, mID), 0, 1},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CView, mFrameAttrs), 0, 77},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CView::IsA(int32_t classId) const { return classId == kClassID || CCommandHandler::IsA(classId); }

int32_t CView::SaveProperties(CPropertyStream* stream) {
    int32_t e = CPropertyRoot::SaveProperties(stream);
    // A view without sub-views writes no list at all. Otherwise the sub-views are nested between
    // the list marks, and the first error ends the loop and is returned without the closing mark.
    if (e || !mFirstSub) return e;
    e = stream->WriteListBegin();
    for (CView* v = mFirstSub; v && !e; v = v->mNext) e = v->SaveProperties(stream);
    if (!e) e = stream->WriteListEnd();
    return e;
}

int32_t CView::AppendSubObject(CPropertyRoot** child) {
    if (!child || !*child || !(*child)->IsA(kClassID)) return kPropErrNoSubObjects;
    CView* view = static_cast<CView*>(*child);
    view->mParent = this;
    LinkSubView(view);
    view->ICommandHandler(this);
    return 0;
}

// Clears the links before joining the parent, since LinkSubView sets mPrev. It also forgets the
// sub-views, so it has to run before any are attached.
void CView::IView(int id, CView* parent, CCommandHandler* boss) {
    mID = static_cast<int16_t>(id);
    mActive = 0;
    mCurrentSub = nullptr;
    mNext = mPrev = nullptr;
    mFirstSub = nullptr;
    mParent = parent;
    if (parent) parent->LinkSubView(this);
    ICommandHandler(boss);
}

void CView::LinkSubView(CView* view) {
    view->mNext = nullptr;
    if (!mFirstSub) {
        mFirstSub = view;
        view->mPrev = nullptr;
        return;
    }
    CView* last = mFirstSub;
    while (last->mNext) last = last->mNext;
    last->mNext = view;
    view->mPrev = last;
}

void CView::ChuckSubViewsAndRemoveFromVisualHierarchy() {
    while (mFirstSub) {
        CView* first = mFirstSub;
        first->Dispose();
        // A sub-view that failed to unlink itself must not stall the loop.
        if (mFirstSub == first) mFirstSub = first->mNext;
    }
    if (mPrev) mPrev->mNext = mNext;
    if (mNext) mNext->mPrev = mPrev;
    if (mParent) {
        if (mParent->mFirstSub == this) mParent->mFirstSub = mNext;
        if (mParent->mCurrentSub == this) mParent->mCurrentSub = nullptr;
    }
    // With the links cleared, a second run finds nothing to unlink. CWin's destructor relies on
    // this: it runs the method first and CView's destructor runs it again.
    mParent = mNext = mPrev = nullptr;
}

long CView::DoCommand(long cmd) {
    if (IsNextPaneCommand(cmd)) {
        // The command counts as handled even when no pane can take the focus, so it does not
        // travel on to the boss.
        if (CView* next = NextPane(this)) next->BecomeFocus();
        return 1;
    }
    if (cmd == kCmdConsumed) return 1;
    return CCommandHandler::DoCommand(cmd);
}

int CView::BecomeFocus() {
    CCommandHandler::BecomeFocus();
    // Marks the whole path, not just the nearest parent: for a field in a pane in a window, the
    // pane's current sub-view becomes the field and the window's becomes the pane.
    for (CView* v = this; v->mParent; v = v->mParent) v->mParent->mCurrentSub = v;
    return 1;
}

CView* CView::InnermostCurrent() {
    CView* v = this;
    while (v->mCurrentSub) v = v->mCurrentSub;
    return v;
}

void CView::Activate() {
    mActive = 1;
    for (CView* v = mFirstSub; v; v = v->mNext) v->Activate();
}

void CView::Deactivate() {
    mActive = 0;
    for (CView* v = mFirstSub; v; v = v->mNext) v->Deactivate();
}

void CView::Hide() {
    if (mVisible) {
        Inval();
        mVisible = 0;
    }
}

void CView::Show() {
    if (!mVisible) {
        Inval();
        mVisible = 1;
    }
}

void CView::Print(int withDialog) {
    auto* job = new CPrint;
    job->PrintAView(this, gEvent.control, withDialog);
}

void CView::GetTimeZonePrefs(long* zone, long* dst) {
    if (!zone || !dst) return;
    *zone = 0;
    *dst = 0;
    if (mParent) mParent->GetTimeZonePrefs(zone, dst);
}

void CView::EnumViews(CView** out, int max, int* count, tViewFilter filter) {
    // The count is shared by the whole recursion and is not reset here. The caller sets it
    // beforehand, at or below max, because the limit is tested with != and a larger start would
    // never meet it.
    for (CView* v = this; v && *count != max; v = v->mNext) {
        if (filter && !filter(v)) continue;
        if (v->IsAPane()) out[(*count)++] = v;
        if (v->mFirstSub && *count != max) v->mFirstSub->EnumViews(out, max, count, filter);
    }
}

int WalkNode(CView* root, tWalkNodeProc callback, void* data) {
    int result = callback(root, data);
    // The next sibling is read after the callback has run on the view, so a callback must not
    // destroy the view it is given.
    for (CView* v = root->GetFirstSubView(); v && result; v = v->GetNextSibling()) {
        result = WalkNode(v, callback, data);
    }
    return result;
}

namespace {

struct CNextPaneCallBack {
    CView* start;
    CView* found;
    CView* first;
    int passedStart;
};

// Called in pre-order. For focusable panes 1, 2, 3 and a start at 2, it notes 1 as the first,
// passes 2 and stops at 3. From 3 nothing is found and NextPane falls back to 1. The start itself
// is never stored as found, yet a lone pane gets itself back as the first.
int NextPaneStep(CView* view, void* data) {
    auto* rec = static_cast<CNextPaneCallBack*>(data);
    bool candidate = view->IsAPane() && view->CanTakeFocus();
    if (candidate && !rec->first) rec->first = view;
    if (view == rec->start) {
        rec->passedStart = 1;
        return 1;
    }
    if (candidate && rec->passedStart) {
        rec->found = view;
        return 0;
    }
    return 1;
}

}  // namespace

CView* NextPane(CView* view) {
    if (!view) return nullptr;
    // The walk covers the whole tree of the view's window.
    CView* root = view;
    while (root->GetParent()) root = root->GetParent();
    CNextPaneCallBack rec{view, nullptr, nullptr, 0};
    WalkNode(root, NextPaneStep, &rec);
    if (rec.found) return rec.found;
    return rec.first;
}

void RegisterLiveViewTree(CView* root) {
    auto& trees = LiveTrees();
    if (std::find(trees.begin(), trees.end(), root) == trees.end()) trees.push_back(root);
}

void UnregisterLiveViewTree(CView* root) {
    auto& trees = LiveTrees();
    trees.erase(std::remove(trees.begin(), trees.end(), root), trees.end());
}

int IsValidSubView(const CView* root, const CView* candidate) {
    if (!root) return 0;
    if (root == candidate) return 1;
    for (const CView* v = root->GetFirstSubView(); v; v = v->GetNextSibling()) {
        if (IsValidSubView(v, candidate)) return 1;
    }
    return 0;
}

// A new view built at the address of a dead one passes this test. Code that must tell the two
// apart keeps a handle instead.
int IsValidView(const CView* view) {
    if (!view) return 0;
    for (CView* root : LiveTrees()) {
        if (IsValidSubView(root, view)) return 1;
    }
    return 0;
}

namespace {
CView* FindInTree(CView* root, const CCommandHandler* handler) {
    // The view is converted to its handler base before the comparison, so both sides are addresses
    // of the same kind of subobject.
    if (static_cast<const CCommandHandler*>(root) == handler) return root;
    for (CView* v = root->GetFirstSubView(); v; v = v->GetNextSibling()) {
        if (CView* found = FindInTree(v, handler)) return found;
    }
    return nullptr;
}
}  // namespace

CView* FindLiveView(const CCommandHandler* handler) {
    if (!handler) return nullptr;
    for (CView* root : LiveTrees()) {
        if (CView* found = FindInTree(root, handler)) return found;
    }
    return nullptr;
}
