// The drag loops, the drop source and the program's drop target.
#include "framework/exchange/dragdrop.h"

#include <new>

#include "foundation/sysservices.h"
#include "framework/graphics/drawstate.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/win.h"
#include "framework/windows/wind.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

// A count and not a flag, because drags nest: DoDrag raises it, DoLocalDrag raises it again, and
// CallDragAction does so around each call into a view. Each way out must lower it once.
int gDoingADrag = 0;
// Where the drag began, in the coordinates of the view that started it. DoDrag sets it, and the
// frames of an in-process source are placed relative to it.
POINT gDragSrcPoint = {0, 0};
CDropTarget* gpDropTarget = nullptr;

namespace {

// The high bit means the key is down now; the other bits are masked off.
bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

long KeyFlags() {
    long flags = 0;
    if (KeyDown(VK_SHIFT)) flags |= kDragShiftKey;
    if (KeyDown(VK_CONTROL)) flags |= kDragCtrlKey;
    if (KeyDown(VK_MENU)) flags |= kDragAltKey;
    return flags;
}

// GetAsyncKeyState reports physical buttons, so with swapped buttons the main one is the right
// button.
bool ButtonDown() {
    int vk = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return KeyDown(vk);
}

TQPoint ToView(CView* view, POINT screen) {
    TQPoint p{screen.x, screen.y};
    if (view) view->GlobalToLocal(&p);
    return p;
}

// Draws the parcel's item frames inverted on the screen: twice at one place erases.
void DrawGrayedItems(CParcel* parcel, POINT offset) {
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    // FrameItems is given no device context, so gDC is pointed at the screen for the call and put
    // back afterwards. R2_NOT inverts the pixels whatever the pen's colour, which is what lets a
    // second pass erase the first.
    HDC saved = gDC;
    gDC = screen;
    int old = SetROP2(screen, R2_NOT);
    parcel->FrameItems(offset.x, offset.y);
    SetROP2(screen, old);
    gDC = saved;
    ReleaseDC(nullptr, screen);
}

// The rectangle of a view in its own coordinates.
RECT ViewRect(CView* view) {
    if (auto* win = dynamic_cast<CWin*>(view)) return win->GetPaneRect();
    RECT r{};
    view->GetInteriorRect(&r);
    return r;
}

}  // namespace

// ---- CView's part ----

long CView::CalcStdDragResult(long flags) {
    // Move comes first, then copy, then link; a modifier changes the choice only if its action is
    // allowed. With move and copy allowed, Ctrl gives copy; with move alone, Ctrl still gives
    // move. If all three are allowed and both keys are held, Ctrl wins and the result is copy.
    const bool ctrl = flags & kDragCtrlKey;
    const bool shift = flags & kDragShiftKey;
    if (flags & kDragMove) {
        if (ctrl && (flags & kDragCopy)) return kDragResultCopy;
        if (shift && (flags & kDragLink)) return kDragResultLink;
        return kDragResultMove;
    }
    if (flags & kDragCopy) {
        if (shift && (flags & kDragLink)) return kDragResultLink;
        return kDragResultCopy;
    }
    return (flags & kDragLink) ? kDragResultLink : kDragResultNone;
}

// Runs the whole drag before it returns. Without data transfer started, the local loop serves this
// program's views only; otherwise the parcel passes to a CDataObject, and the effect reported by
// DoDragDrop is turned back into one drag result.
long CView::DoDrag(CParcel** parcel, long flags) {
    TQPoint start = gEvent.where;
    GlobalToLocal(&start);
    gDragSrcPoint = POINT{start.x, start.y};
    ++gDoingADrag;
    if (!gOleInited) {
        long result = DoLocalDrag(parcel, flags, nullptr);
        --gDoingADrag;
        return result;
    }
    auto* source = new (std::nothrow) CDropSource();
    if (!source) {
        --gDoingADrag;
        return kDragResultFailure;
    }
    auto* data = new (std::nothrow) CDataObject(parcel);
    if (!data) {
        source->Release();
        --gDoingADrag;
        return kDragResultNone;
    }
    DWORD allowed = 0;
    if (flags & kDragMove) allowed |= DROPEFFECT_MOVE;
    if (flags & kDragCopy) allowed |= DROPEFFECT_COPY;
    if (flags & kDragLink) allowed |= DROPEFFECT_LINK;
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = DoDragDrop(data, source, allowed, &effect);
    data->Release();
    long result = kDragResultNone;
    // DRAGDROP_S_CANCEL is a success code, so a cancelled drag does not count as a failure here;
    // the effect alone decides the result. Copy is tested first, so it wins if several bits are
    // set.
    if (FAILED(hr)) {
        result = kDragResultFailure;
    } else if (effect & DROPEFFECT_COPY) {
        result = kDragResultCopy;
    } else if (effect & DROPEFFECT_MOVE) {
        result = kDragResultMove;
    } else if (effect & DROPEFFECT_LINK) {
        result = kDragResultLink;
    }
    // The data object clears *parcel when it takes the parcel, so this disposes only of one that
    // was not taken.
    if (parcel && *parcel) {
        (*parcel)->Dispose();
        *parcel = nullptr;
    }
    source->Release();
    --gDoingADrag;
    return result;
}

// Polls the mouse until the main button is up and plays both source and target. The parcel is
// taken from the caller and disposed of at the end, so a view must take what it needs during the
// drop call. With a target given, that view gets every action wherever the pointer is. A press and
// release without movement reaches no view and returns kDragResultNone.
long CView::DoLocalDrag(CParcel** parcel, long flags, CView* target) {
    ++gDoingADrag;
    CParcel* held = TakeParcel(parcel);
    POINT start{};
    GetCursorPos(&start);
    TQPoint origin{0, 0};
    LocalToGlobal(&origin);
    POINT last = start;
    CView* previous = nullptr;
    long result = kDragResultNone;
    bool framesDrawn = false;
    POINT framesAt{};
    // Keeps only the permitted actions; the modifier keys are read afresh at each movement and
    // added to them in current.
    const long allowed = flags & (kDragMove | kDragCopy | kDragLink);
    long current = allowed;
    while (ButtonDown()) {
        POINT now{};
        GetCursorPos(&now);
        if (now.x != last.x || now.y != last.y) {
            last = now;
            current = allowed | KeyFlags();
            CView* view = target ? target : PointToView(TQPoint{now.x, now.y});
            if (view != previous) {
                // A view may be destroyed while it handles an action, so the old one is checked
                // before it is told that the pointer left.
                if (previous && IsValidView(previous))
                    result = previous->DragAction(kDragLeave, current, ToView(previous, now), held);
                result = kDragResultNone;
                if (view) result = view->DragAction(kDragEnter, current, ToView(view, now), held);
                previous = view;
            } else if (view) {
                result = view->DragAction(kDragOver, current, ToView(view, now), held);
            }
            // Erasing works only at the place of the last drawing, so it must come before framesAt
            // gets its new value.
            if (framesDrawn && held) DrawGrayedItems(held, framesAt);
            framesDrawn = false;
            // A view may answer with an action the source did not permit; move and copy are then
            // turned into a refusal. A link answer is kept, but shows the refused cursor and gets
            // no drop on release.
            if (result == kDragResultMove && !(allowed & kDragMove)) result = kDragResultNone;
            if (result == kDragResultCopy && !(allowed & kDragCopy)) result = kDragResultNone;
            if (result != kDragResultMove && result != kDragResultCopy) result = result == kDragResultLink ? result : kDragResultNone;
            TQSetCursor(result == kDragResultMove   ? kDragCursorMove
                        : result == kDragResultCopy ? kDragCursorCopy
                                                    : kDragCursorRefused);
            if ((result == kDragResultMove || result == kDragResultCopy) && held) {
                // Item frames are in the source view's coordinates, so the offset is that view's
                // origin on the screen plus the distance moved. With the origin at (100,50), a
                // start at (120,80) and the pointer at (150,90), it is (130,60).
                framesAt = POINT{origin.x + now.x - start.x, origin.y + now.y - start.y};
                DrawGrayedItems(held, framesAt);
                framesDrawn = true;
            }
        }
        // A look at the queue lets the display (or the test script) deliver input.
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
    if (previous && IsValidView(previous)) {
        // The drop uses the position and keys of the last movement seen. The view's answer to this
        // last call becomes the result of the drag.
        if (result == kDragResultMove || result == kDragResultCopy) {
            TQSetCursor(kDragCursorWait);
            result = previous->DragAction(kDragDrop, current, ToView(previous, last), held);
        } else {
            result = previous->DragAction(kDragLeave, current, ToView(previous, last), held);
        }
    }
    TQSetCursor(kDragCursorArrow);
    if (framesDrawn && held) DrawGrayedItems(held, framesAt);
    if (held) held->Dispose();
    --gDoingADrag;
    return result;
}

// ---- CDropSource ----

ULONG CDropSource::Release() {
    ULONG n = --mRefs;
    if (n == 0) delete this;
    return n;
}

// Escape is tested first, so it cancels even when the button comes up at the same moment.
HRESULT CDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    if (escapePressed) return DRAGDROP_S_CANCEL;
    if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
    return S_OK;
}

// ---- CDropTarget ----

CDropTarget::~CDropTarget() { ForgetParcel(); }

ULONG CDropTarget::Release() {
    ULONG n = --mRefs;
    if (n == 0) {
        // Cleared before the delete, so that later registrations do not pick up a dead target and
        // CreateOleDropTarget can make a new one.
        if (gpDropTarget == this) gpDropTarget = nullptr;
        delete this;
    }
    return n;
}

// Frames on the screen are forgotten here, not erased: erasing them needs the parcel.
// CallDragAction must therefore run first while they are showing.
void CDropTarget::ForgetParcel() {
    if (mParcel) mParcel->Dispose();
    mParcel = nullptr;
    mFramesDrawn = false;
}

// Packs the keys and the effects the source allows into one word, the same form that
// CalcStdDragResult reads.
long CDropTarget::CalcOurKeyState(DWORD keyState, DWORD effect) {
    long flags = 0;
    if (keyState & MK_CONTROL) flags |= kDragCtrlKey;
    if (keyState & MK_SHIFT) flags |= kDragShiftKey;
    if (keyState & MK_ALT) flags |= kDragAltKey;
    if (effect & DROPEFFECT_COPY) flags |= kDragCopy;
    if (effect & DROPEFFECT_MOVE) flags |= kDragMove;
    if (effect & DROPEFFECT_LINK) flags |= kDragLink;
    return flags;
}

DWORD CDropTarget::QueryDrop(long result, DWORD allowed) {
    switch (result) {
        case kDragResultCopy: {
            DWORD actions = allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
            // A source that allows only links gets copy and link together, so the answer still
            // holds an effect it allows. If copy or move is allowed too, the answer is copy alone.
            return actions == DROPEFFECT_LINK ? (DROPEFFECT_COPY | DROPEFFECT_LINK) : DROPEFFECT_COPY;
        }
        case kDragResultMove: return DROPEFFECT_MOVE;
        case kDragResultLink: return DROPEFFECT_LINK;
        default: return DROPEFFECT_NONE;
    }
}

// The single way from the drop target into a view. It erases the old frames, passes the action on,
// scrolls if the pointer is near an edge, then draws the frames anew. The view must be the one the
// frames were drawn in, which is why a leave to the old view precedes an enter to the new one.
long CDropTarget::CallDragAction(CView* view, tDragDropActions phase, long flags, POINT screen) {
    if (!view || !mParcel) return kDragResultNone;
    TQPoint local = ToView(view, screen);
    // Erased before the view acts, since drawing or scrolling in between would change the inverted
    // pixels and a second inversion would then leave marks.
    if (mFramesDrawn) {
        view->Prepare();
        mParcel->InvertFrameItems(mFramesAt);
        view->UnPrepare();
        mFramesDrawn = false;
    }
    ++gDoingADrag;
    long result = view->DragAction(phase, flags, local, mParcel);
    --gDoingADrag;
    if ((phase == kDragEnter || phase == kDragOver) && IsValidView(view)) {
        RECT r = ViewRect(view);
        r.left += kDragScrollMargin;
        r.top += kDragScrollMargin;
        r.right -= kDragScrollMargin;
        r.bottom -= kDragScrollMargin;
        // Each call scrolls at most one step per direction, and a corner scrolls both ways. If the
        // margin were 10 in a pane from 0 to 200, y from 190 up would scroll down and y below 10
        // would scroll up.
        if (local.y >= r.bottom) view->DoCommand(kCmdLineDown);
        else if (local.y < r.top) view->DoCommand(kCmdLineUp);
        if (local.x >= r.right) view->DoCommand(kCmdLineRight);
        else if (local.x < r.left) view->DoCommand(kCmdLineLeft);
        // The scroll commands run view code, so the view is checked again before it is used for
        // drawing.
        if (!IsValidView(view)) return result;
        // Pending repaints are done now; done later, they would paint over the new frames and
        // spoil the next erase.
        if (auto* win = dynamic_cast<CWin*>(view->GetWind())) win->Update();
        // Data from another program has no source parcel here, so there are no frames to draw.
        if (mParcel->SourceParcel()) {
            mFramesAt = POINT{local.x, local.y};
            view->Prepare();
            mParcel->InvertFrameItems(mFramesAt);
            view->UnPrepare();
            mFramesDrawn = true;
        }
    }
    return result;
}

// On entry *effect holds what the source allows, on return what would happen here. The parcel made
// here serves the following DragOver calls until a leave or drop disposes of it.
HRESULT CDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINT screen, DWORD* effect) {
    const DWORD allowed = effect ? *effect : 0;
    long flags = CalcOurKeyState(keyState, allowed);
    ForgetParcel();
    mParcel = new COleSrcParcel(data);
    CView* view = PointToView(TQPoint{screen.x, screen.y});
    long result = CallDragAction(view, kDragEnter, flags, screen);
    mView = view;
    if (effect) *effect = QueryDrop(result, allowed);
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD keyState, POINT screen, DWORD* effect) {
    const DWORD allowed = effect ? *effect : 0;
    long flags = CalcOurKeyState(keyState, allowed);
    CView* view = PointToView(TQPoint{screen.x, screen.y});
    long result = kDragResultNone;
    // While the pointer stays in one view that view gets an over; a changed or destroyed view ends
    // in a leave for the old one, if it still exists, and an enter for the new one.
    if (view == mView && view && IsValidView(view)) {
        result = CallDragAction(view, kDragOver, flags, screen);
    } else {
        if (mView && IsValidView(mView)) CallDragAction(mView, kDragLeave, flags, screen);
        mView = nullptr;
        if (view && IsValidView(view)) {
            result = CallDragAction(view, kDragEnter, flags, screen);
            mView = view;
        }
    }
    if (effect) *effect = QueryDrop(result, allowed);
    return S_OK;
}

HRESULT CDropTarget::DragLeave() {
    // No position or keys come with this call, hence the zeros. The action goes out before
    // ForgetParcel because it needs the parcel, also to erase the frames.
    if (mView && IsValidView(mView)) CallDragAction(mView, kDragLeave, 0, POINT{0, 0});
    mView = nullptr;
    ForgetParcel();
    return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* data, DWORD keyState, POINT screen, DWORD* effect) {
    const DWORD allowed = effect ? *effect : 0;
    long flags = CalcOurKeyState(keyState, allowed);
    // Normally the parcel from DragEnter is still there; it is made now only if there is none.
    if (!mParcel) mParcel = new COleSrcParcel(data);
    CView* view = PointToView(TQPoint{screen.x, screen.y});
    long result = kDragResultNone;
    if (view && view == mView && IsValidView(view)) {
        result = CallDragAction(view, kDragDrop, flags, screen);
    } else {
        if (mView && IsValidView(mView)) CallDragAction(mView, kDragLeave, flags, screen);
        // A view that was not the last one entered gets an enter first, so that it never sees a
        // drop without one. It may be gone after that, hence the second check.
        if (view) {
            CallDragAction(view, kDragEnter, flags, screen);
            if (IsValidView(view)) result = CallDragAction(view, kDragDrop, flags, screen);
        }
    }
    mView = nullptr;
    ForgetParcel();
    // Reports what was done, as one effect at most, and so does not go through QueryDrop, which
    // can answer with two.
    if (effect) {
        *effect = result == kDragResultCopy   ? DROPEFFECT_COPY
                  : result == kDragResultMove ? DROPEFFECT_MOVE
                  : result == kDragResultLink ? DROPEFFECT_LINK
                                              : DROPEFFECT_NONE;
    }
    return S_OK;
}

// Calling it again changes nothing. If memory runs out the pointer stays null, and
// CallRegisterDragDrop then skips every window.
void CreateOleDropTarget() {
    if (!gpDropTarget) gpDropTarget = new (std::nothrow) CDropTarget();
}

// All windows share the one target, which finds the view under the pointer from the screen
// position.
void CallRegisterDragDrop(HWND window) {
    if (gOleInited && gpDropTarget && window) RegisterDragDrop(window, gpDropTarget);
}

void CallRevokeDragDrop(HWND window) {
    if (gOleInited && window) RevokeDragDrop(window);
}
