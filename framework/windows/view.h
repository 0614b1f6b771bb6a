// The view tree. Every window, pane and form is a CView: it sits in a tree (a
// window holds panes, a pane holds sub-panes) and is a command handler whose boss
// gets what it does not handle. CView declares the vocabulary of views with
// do-nothing defaults; CWin fills them in for real windows.
#pragma once

#include <cstdint>

#include "framework/exchange/dragdroptypes.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/viewhandle.h"
#include "platform/wintypes.h"

class CParcel;
class CWind;
class CGlobalPrefs;
class CPrint;
class CTextOutStream;

class CView : public CCommandHandler {
public:
    static constexpr int32_t kClassID = 74;

    CView();
    // Disposes the subtree, leaves the tree and moves the focus handler off.
    ~CView() override;
    // A view is one node of one tree and has a handle of its own: never copied.
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // Property object.
    int32_t SaveProperties(CPropertyStream* stream) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t AppendSubObject(CPropertyRoot** child) override;

    // Command handler.
    long DoCommand(long cmd) override;
    int BecomeFocus() override;

    virtual void IView(int id, CView* parent, CCommandHandler* boss);
    virtual void Prepare() {}
    virtual void UnPrepare() {}
    // Writes the view as plain text; the view tree writes nothing.
    virtual int SaveToStream(CTextOutStream* stream) { return 0; }
    virtual int IsAPane() { return 0; }
    virtual int IsVisible() { return mVisible; }
    virtual void Inval() {}
    virtual void InvalRect(RECT* r) {}
    virtual void GetMousePos(TQPoint* pt) {}
    virtual void LocalToGlobal(TQPoint* pt) {}
    virtual void GlobalToLocal(TQPoint* pt) {}
    virtual CWind* GetWind() { return mParent ? mParent->GetWind() : nullptr; }
    virtual void Activate();
    virtual void Deactivate();
    virtual void AdjustSize(int dx, int dy) {}
    virtual void AdjustBounds() {}
    virtual int CanClose() { return 1; }
    virtual void Close() {}
    virtual void Select() {}
    virtual void Hide();
    virtual void Show();
    // A new print job prints the view (with the print dialog when asked); the
    // Control key held asks for the job's option.
    virtual void Print(int withDialog);
    virtual void SetTitle(const unsigned char* title) {}
    virtual void GetTitle(unsigned char* title) { title[0] = 0; }
    virtual void SetFillIndicator(int16_t current, int16_t maximum) {}
    virtual void SetFillEnable(int on) {}
    virtual void GetTimeZonePrefs(long* zone, long* dst);
    virtual void GetInteriorRect(RECT* r) {}
    virtual void SetInteriorRect(RECT* r) {}
    virtual void GetExteriorRect(RECT* r) {}
    virtual void SetExteriorRect(RECT* r) {}
    virtual void GetUseableRect(RECT* r) {}
    virtual void SetUseableRect(RECT* r) {}
    virtual void GetPlacementRect(RECT* r) { GetInteriorRect(r); }
    // What a drop of the parcel here would do (enter, over), does (drop), or
    // removing the view's feedback (leave); `where` in the view's coordinates.
    virtual long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) { return 0; }
    virtual void HandlePreMouseDown() {}
    virtual void Click(TQPoint where) {}
    virtual void Draw(RECT* r) {}
    virtual void UpdateCursor(TQPoint where) {}
    virtual void CursorEnter() {}
    virtual void CursorLeave() {}
    // Printing: the job calls these on the printed view and on each printed pane
    // (PrintPane lays the pane out on the job's pages).
    virtual void PrePrintActions(CPrint* job) {}
    virtual void PostPrintActions(CPrint* job) {}
    virtual void PrintPane(CPrint* job) {}

    // Drag and drop (framework/exchange/dragdrop.cpp): the standard answer for
    // the allowed actions and keys of a drag; a drag of the parcel (taken; the
    // caller's pointer ends null) through the platform's loop when data transfer
    // runs, else the local loop; the local loop, restricted to `target` when given.
    static long CalcStdDragResult(long flags);
    long DoDrag(CParcel** parcel, long flags);
    long DoLocalDrag(CParcel** parcel, long flags, CView* target);

    int IsPrintable() const { return mPrintable; }
    // Whether Save As writes the view's text.
    int IsSavedAsText() const { return mSavedAsText; }
    void SetSavedAsText(int on) { mSavedAsText = on; }
    void SetPrintable(int on) { mPrintable = on; }
    // What names the view beyond the current message (framework/windows/viewhandle.h).
    tViewHandle GetHandle() const { return mHandle; }
    int16_t GetID() const { return mID; }
    void SetID(int16_t id) { mID = id; }
    CGlobalPrefs* GetPrintingPrefs() const { return mPrintingPrefs; }
    void SetPrintingPrefs(CGlobalPrefs* prefs) { mPrintingPrefs = prefs; }

    using tViewFilter = uint8_t (*)(CView*);
    // Stores the panes among this view, its following siblings and their
    // subtrees (pre-order) into out[*count...], stopping at max; views the filter
    // rejects are skipped with their subtrees.
    void EnumViews(CView** out, int max, int* count, tViewFilter filter);
    // Disposes every sub-view and unlinks this view from its parent and siblings.
    void ChuckSubViewsAndRemoveFromVisualHierarchy();

    CView* GetParent() const { return mParent; }
    CView* GetFirstSubView() const { return mFirstSub; }
    CView* GetNextSibling() const { return mNext; }
    CView* GetPrevSibling() const { return mPrev; }
    CView* GetCurrentSubView() const { return mCurrentSub; }
    void SetCurrentSubView(CView* v) { mCurrentSub = v; }
    // The innermost view on the focus path below this one (this when none).
    CView* InnermostCurrent();
    int IsActive() const { return mActive; }
    int CanTakeFocus() const { return mCanTakeFocus; }
    void SetCanTakeFocus(int on) { mCanTakeFocus = on; }

protected:
    // Appends `view` as the last sub-view.
    void LinkSubView(CView* view);

    int16_t mID = -1;
    int16_t mFrameAttrs = 0;
    CView* mParent = nullptr;
    CView* mNext = nullptr;
    CView* mPrev = nullptr;
    CView* mFirstSub = nullptr;
    CView* mCurrentSub = nullptr;
    int mActive = 0;
    int mPrintable = 1;
    int mSavedAsText = 1;
    int mCanTakeFocus = 1;
    int mVisible = 1;
    CGlobalPrefs* mPrintingPrefs = nullptr;

private:
    tViewHandle mHandle;
};

CPropertyRoot* ClassRegCView();

// The view whose Click runs (cleared when it is destroyed).
extern CView* gpViewHandlingClick;

using tWalkNodeProc = int (*)(CView* view, void* data);
// Pre-order walk; the callback returns 0 to stop. The last callback result.
int WalkNode(CView* root, tWalkNodeProc callback, void* data);
// The next pane of the view's window that can take the focus, wrapping to the
// first; null when the window has none.
CView* NextPane(CView* view);

// The trees that count as alive: every top-level framework window registers its
// root view here while it exists.
void RegisterLiveViewTree(CView* root);
void UnregisterLiveViewTree(CView* root);
// Whether `view` is still in a live tree. The pointer is only compared, never
// followed, so a stale pointer is safe to test.
int IsValidView(const CView* view);
int IsValidSubView(const CView* root, const CView* candidate);
// The live view that is this command handler, or null (the focus handler may be
// a view or another kind of handler).
CView* FindLiveView(const CCommandHandler* handler);
