// Drag and drop. A view starts a drag by handing a parcel to CView::DoDrag; every
// view that may receive a drop answers through its DragAction hook. With data
// transfer started (DoOleInit) the drag runs through the platform's drag loop and
// one drop target registered on every framework window, which also receives what
// other programs drop; without it CView::DoLocalDrag runs the program's own loop
// (toolbars always use that one). Both loops poll the mouse, so scripted input
// drives them exactly.
#pragma once

#include "framework/exchange/datatransfer.h"
#include "framework/exchange/dragdroptypes.h"
#include "framework/windows/commands.h"
#include "framework/windows/view.h"

// Non-zero while a drag is in progress (raised by DoDrag, DoLocalDrag and each
// DragAction the drop target makes).
extern int gDoingADrag;
// Where the current outgoing drag started, in the source view's coordinates.
extern POINT gDragSrcPoint;

// Cursors of the drag loops.
enum : int {
    kDragCursorArrow = 137,
    kDragCursorRefused = 138,
    kDragCursorMove = 139,
    kDragCursorCopy = 140,
    kDragCursorWait = 4,
};

// How close to a view's edge a drag scrolls it.
inline constexpr int kDragScrollMargin = 10;

class CDropSource : public IDropSource {
public:
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override;
    // Escape cancels; a released left button drops.
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT GiveFeedback(DWORD effect) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    ~CDropSource() override = default;
    ULONG mRefs = 1;
};

class CDropTarget : public IDropTarget {
public:
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override;
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT screen, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINT screen, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, POINT screen, DWORD* effect) override;

    // The drag flags of an OLE key state and allowed effects.
    static long CalcOurKeyState(DWORD keyState, DWORD effect);
    // The effect for a view's answer after enter and over.
    static DWORD QueryDrop(long result, DWORD allowed);

private:
    ~CDropTarget() override;
    long CallDragAction(CView* view, tDragDropActions phase, long flags, POINT screen);
    void ForgetParcel();

    ULONG mRefs = 1;
    COleSrcParcel* mParcel = nullptr;
    CView* mView = nullptr;
    bool mFramesDrawn = false;
    POINT mFramesAt{};
};

// The one drop target (null until data transfer starts).
extern CDropTarget* gpDropTarget;
void CreateOleDropTarget();
// Register or revoke the drop target for a window (nothing without one).
void CallRegisterDragDrop(HWND window);
void CallRevokeDragDrop(HWND window);
