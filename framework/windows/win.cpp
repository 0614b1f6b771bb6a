/*
 * Connects view objects to real windows. QVStubWinProc looks up the object for a window handle in
 * HashTable and passes the message to its WindProc, which turns it into view calls such as Click,
 * DoKeyDown or Activate, or leaves it to the default procedure. IWin creates the window and then
 * enters it in the table; the destructor takes it out before the window is destroyed. Many calls
 * here can end in the object's own destruction, so the handle is kept in a local and
 * WindowObject(hwnd) is compared with this before members are used again. Global flags hold back
 * move and size handling during shows, closes and drags.
 */
#include "framework/windows/win.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/hashtable.h"
#include "framework/globals.h"
#include "foundation/startup.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/contextmenu.h"
#include "framework/windows/mdiframe.h"
#include "platform/mdi.h"
#include "platform/scrollbar.h"
#include "platform/wingdi.h"

// The object whose window is being created. Its handle is not in the table yet, so QVStubWinProc
// uses this to deliver WM_CREATE.
CWin* CreateObjPtr = nullptr;
// The view the mouse last moved over. It may have died since, so WindProc tests it with
// IsValidView before calling CursorLeave.
CView* spLastView = nullptr;
int gCursorObscured = 0;
// While this or DoingAClose is set, WindProc skips its own handling of WM_MOVE and WM_SIZE.
int gDoingAShow = 0;
int DoingAClose = 0;
// Set between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE. Moves and sizes in between only set the two
// flags below, so WindowChanged runs once for each kind at the end of the drag.
int gInsideSizeMove = 0;
int gDidMove = 0;
int gDidSize = 0;
int gTurnOffEraseBackground = 0;
// The place of the last button release in screen coordinates; the time below is in units of 16
// milliseconds.
POINT gMouseUpPt = {0, 0};
long gMouseUpTime = 0;
// Hooks for clipboard data rendered on demand. While they are null, the render messages are
// answered without doing anything.
int (*gpRenderType)(int) = nullptr;
int (*gpWinCBToDropData)(UINT) = nullptr;
void (*gpRenderAllTypes)() = nullptr;
int gMenuItemHeight = 0;

namespace {

constexpr int kMinTrackWidth = 80;
constexpr int kMinTrackHeight = 20;
constexpr int kOverlapSlack = 2;
constexpr int kOverlapStepX = 3;
constexpr int kOverlapStepY = 20;
constexpr int kOverlapMaxMoves = 150;
constexpr int kDragSlop = 8;

bool IsColourMenuItem(UINT id) { return id >= 451 && id <= 459; }

}  // namespace

// Also serves as the test for survival: once an object's destructor has run, its handle no longer
// leads to it, and the comparison with this follows no pointer into the object.
CWin* WindowObject(HWND hwnd) {
    if (!hwnd) return nullptr;
    return static_cast<CWin*>(HashTable.KeyToData(reinterpret_cast<uintptr_t>(hwnd)));
}

LRESULT QVStubWinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CWin* win = WindowObject(hwnd)) return win->WindProc(msg, wParam, lParam);
    // Messages that come before WM_CREATE find neither a table entry nor this case and get the
    // default treatment. The handle is stored first because WindProc works from mHwnd.
    if (msg == WM_CREATE && CreateObjPtr) {
        CreateObjPtr->mHwnd = hwnd;
        return CreateObjPtr->WindProc(msg, wParam, lParam);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Construction and destruction

CWin::CWin() = default;

CWin::~CWin() {
    // The sub-views go while this window still exists, so panes are destroyed before the window
    // that contains them.
    ChuckSubViewsAndRemoveFromVisualHierarchy();
    if (spLastView == this) spLastView = nullptr;
    while (mPrepareCount > 0 || mPrepareOverflow > 0) UnPrepare();
    if (mDC) {
        // gDC must not go on naming a device context that is about to be released.
        if (gDC == mDC) gDC = nullptr;
        if (mHwnd) ReleaseDC(mHwnd, mDC);
        mDC = nullptr;
    }
    if (mHwnd) {
        HWND hwnd = mHwnd;
        // The window's remaining messages must not reach this half-destroyed
        // object: a subclassed window gets its own procedure back, and the handle
        // leaves the table before the window is destroyed.
        if (mSubclassed && mOldProc) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mOldProc));
        // Repeats until the lookup fails, so a handle entered more than once is gone completely.
        while (HashTable.KeyToData(reinterpret_cast<uintptr_t>(hwnd)))
            HashTable.RemoveFromHashTable(reinterpret_cast<uintptr_t>(hwnd));
        mHwnd = nullptr;
        // The MDI client keeps its own record of its children, so they are destroyed through it.
        // If the client has already gone, the window is destroyed directly.
        if (mMDIChild && hWndMDIClient && IsWindow(hWndMDIClient)) {
            SendMessageA(hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
        } else {
            DestroyWindow(hwnd);
        }
    }
}

const tPropListItem* CWin::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CWin", kPropCString, 0, 0, kClassID},
        {"WindPaneRect", kPropRect, QV_PROPERTY_OFFSET(CWin, mExterior), 0, 2},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CWin, mFlags), 0, 77},
        {"hSizing", kPropInt16, QV_PROPERTY_OFFSET(CWin, mHSizing), 0, 78},
        {"vSizing", kPropInt16, QV_PROPERTY_OFFSET(CWin, mVSizing), 0, 79},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CWin, mID), 0, 1},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CWin::IsA(int32_t classId) const { return classId == kClassID || CView::IsA(classId); }

// The first matching group of flags sets the base style, so a child pane stays WS_CHILD whatever
// else is set; the later tests add to it. A document with caption, border and resizable flags gets
// WS_CLIPCHILDREN, WS_CAPTION and WS_THICKFRAME, and is an MDI child unless it is top-level, a
// topmost tool or the program runs as SDI. Both output pointers may be null.
DWORD CWin::StyleForFlags(uint16_t flags, DWORD* exStyle, int* mdiChild) {
    DWORD style;
    DWORD ex = 0;
    int mdi = 0;
    if (flags & kWFChildPane) {
        style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    } else if (flags & (kWFDialogFrame | kWFPopupCaption)) {
        style = WS_POPUP;
    } else if (flags & kWFDocument) {
        style = WS_CLIPCHILDREN;
        mdi = !(flags & kWFTopLevel) && !(gApp && gApp->IsSDI());
    } else {
        style = WS_POPUP | WS_CLIPSIBLINGS;
    }
    if (flags & kWFTopmostTool) {
        mdi = 0;
        ex |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    }
    if (flags & kWFSmallCaption) {
        style |= WS_CAPTION;
        // The low byte of GetVersion is the major version; these extended styles are used from
        // version 4 on.
        if ((GetVersion() & 0xFF) >= 4) ex |= WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;
    }
    if (flags & (kWFCaption | kWFPopupCaption)) style |= WS_CAPTION;
    if (flags & kWFBorder) style |= (flags & kWFResizable) ? WS_THICKFRAME : WS_BORDER;
    if (flags & kWFDialogFrame) ex |= WS_EX_DLGMODALFRAME;
    if (flags & kWFMinBox) {
        style |= WS_SYSMENU | WS_MINIMIZEBOX;
        // A maximize box needs both the minimize-box and the resizable flag.
        if (flags & kWFResizable) style |= WS_MAXIMIZEBOX;
    }
    if (flags & kWFSysMenu) style |= WS_SYSMENU;
    if (exStyle) *exStyle = ex;
    if (mdiChild) *mdiChild = mdi;
    return style;
}

int CWin::IWin(const char* title, const RECT* bounds, int id, uint16_t flags, CView* parent,
               CCommandHandler* boss) {
    DWORD ex = 0;
    int mdi = 0;
    DWORD style = StyleForFlags(flags, &ex, &mdi);
    // The longer IWin reads this and may still clear it, so it has to be set before the call.
    mMDIChild = mdi;
    return IWin(nullptr, title, style, ex, nullptr, nullptr, bounds, id, flags, parent, boss, 0);
}

// Returns 0 on success and -1 when no window could be made or registered. The bounds describe the
// wanted client area, and without them mExterior is used. If the object already has a window, that
// window is only moved and resized, and its place in the view tree stays as it is.
int CWin::IWin(const char* className, const char* title, DWORD style, DWORD exStyle, void* param,
               HINSTANCE instance, const RECT* bounds, int id, uint16_t flags, CView* parent,
               CCommandHandler* boss, int hasMenu) {
    if (!instance) instance = gWinAppInstance;
    if (!className) {
        className = kFrameworkWindowClass;
        mSubclassed = 0;
    } else {
        mSubclassed = 1;
    }
    // Without an MDI client there is nothing to be a child of, and a pane (a
    // control of a foreign class included) lives inside its parent view's window.
    if (!hWndMDIClient || (flags & kWFChildPane)) mMDIChild = 0;
    RECT rect = bounds ? *bounds : mExterior;
    mCanTakeFocus = parent ? parent->CanTakeFocus() : 1;
    mFlags = flags;
    const bool isPane = (flags & kWFChildPane) != 0;
    const bool isFrame = gApp && gApp->GetMainFrame() == this;

    // Grows the rectangle from client area to outer frame, so the placement steps below work with
    // the size the window has on the screen.
    AdjustWindowRectEx(&rect, style, hasMenu, exStyle);
    if (isFrame) rect.top -= 1;
    if (!isPane) {
        RECT owner;
        int desktop = (gApp && gApp->IsSDI()) || (flags & (kWFTopmostTool | kWFTopLevel)) || !mMDIChild;
        GetOwnerBounds(&owner, desktop, isFrame);
        ForcePlaceInsideBounds(&rect, &owner, flags & kWFResizable, mHwnd);
        CheckForWindowOverlap(mMDIChild ? hWndMDIClient : GetDesktopWindow(), &rect, &owner, flags & kWFResizable,
                              mHwnd);
    }
    // Returns before IView, which would forget the sub-views and link the view into its parent a
    // second time.
    if (mHwnd) {
        SetExteriorRect(&rect);
        return 0;
    }
    IView(id, parent, boss);

    HWND parentHwnd = nullptr;
    int x = rect.left;
    int y = rect.top;
    if (parent && parent != this && parent->IsA(kClassID)) {
        auto* pw = static_cast<CWin*>(parent);
        parentHwnd = pw->mHwnd;
        // The bounds of a pane are in the parent's local coordinates, while the window needs
        // client coordinates. With a parent whose mPaneRect.left is 200, a pane at 250 is created
        // at x = 50.
        x -= pw->mPaneRect.left;
        y -= pw->mPaneRect.top;
    }
    // Has to be set before the creation call, because WM_CREATE arrives while that call is still
    // running.
    CreateObjPtr = this;
    HWND hwnd = nullptr;
    if (mMDIChild && hWndMDIClient) {
        MDICREATESTRUCTA mdi{className, title ? title : "", gWinAppInstance, x, y, rect.right - rect.left,
                             rect.bottom - rect.top, style, 0};
        hwnd = reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mdi)));
    } else {
        hwnd = CreateWindowExA(exStyle, className, title ? title : "", style, x, y, rect.right - rect.left,
                               rect.bottom - rect.top, parentHwnd, nullptr, instance, param);
    }
    if (hwnd) mHwnd = hwnd;
    // The frame computed beforehand can differ from the real one, for instance when a menu wraps
    // onto a second row, so the client area is measured and corrected. If 300 rows were wanted and
    // 280 came out, dh is 20 and the top moves up by 20 while the bottom stays.
    // ForcePlaceInsideBounds then brings the window back if that put it outside.
    if (hwnd && !isPane) {
        RECT client;
        GetClientRect(hwnd, &client);
        RECT want = bounds ? *bounds : mExterior;
        int dw = (want.right - want.left) - client.right;
        int dh = (want.bottom - want.top) - client.bottom;
        if (dw || dh) {
            rect.left -= dw;
            rect.top -= dh;
            RECT owner;
            GetOwnerBounds(&owner, 1, isFrame);
            ForcePlaceInsideBounds(&rect, &owner, flags & kWFResizable, hwnd);
            MoveWindow(hwnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
        }
    }
    // Cleared on success and on failure alike, so a later WM_CREATE for some unknown window is not
    // sent to this object.
    CreateObjPtr = nullptr;
    if (!hwnd) {
        mHwnd = nullptr;
        return -1;
    }
    SetSizing(0, 0);
    RECT client;
    GetClientRect(hwnd, &client);
    mPaneRect = RECT{0, 0, client.right, client.bottom};
    mExterior = rect;
    if (!HashTable.AddToHashTable(reinterpret_cast<uintptr_t>(hwnd), this)) {
        TQprintf("HWND HashTable full\n");
        // A window nobody can find again is destroyed rather than left behind.
        mHwnd = nullptr;
        DestroyWindow(hwnd);
        return -1;
    }
    // Only roots are registered; sub-views are found by walking down from them.
    if (!mParent) RegisterLiveViewTree(this);
    if (mSubclassed) {
        auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
        // If the class already uses our procedure, nothing is kept: RunDefProc would otherwise
        // call QVStubWinProc, which would lead straight back to WindProc without end.
        mOldProc = old == QVStubWinProc ? nullptr : old;
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&QVStubWinProc));
    }
    if (isPane && parentHwnd) {
        // A pane appears at once and follows its parent's active state. Other windows stay hidden
        // here and are shown by WindowCreated.
        ShowWindow(hwnd, SW_SHOW);
        if (parent->IsActive() && !mActive) Activate();
    }
    if (mMDIChild && hWndMDIClient) PostMessageA(hWndMDIClient, WM_MDIREFRESHMENU, 0, 1);
    return 0;
}

// Run once the sub-views exist: it lets them adjust their bounds, shows the window and gives it a
// focus. The last sub-view that can take the focus gets it, unless the window already has a
// current one.
void CWin::WindowCreated() {
    CView* focusable = nullptr;
    for (CView* v = mFirstSub; v; v = v->GetNextSibling()) {
        v->AdjustBounds();
        if (v->CanTakeFocus()) focusable = v;
    }
    PlayWindowSound(this);
    // A window that cannot be resized by hand gets back client height lost during the show. With
    // 200 rows before and 181 after, lost is 19 and the outer rectangle grows by 19 at the bottom.
    // An after height of 0 is left alone.
    const bool fixedFrame = !(GetWindowLongA(mHwnd, GWL_STYLE) & WS_THICKFRAME);
    RECT before;
    GetClientRect(mHwnd, &before);
    Show();
    if (fixedFrame && mHwnd) {
        RECT after;
        GetClientRect(mHwnd, &after);
        int lost = before.bottom - after.bottom;
        if (lost > 0 && after.bottom != 0) {
            RECT r;
            GetExteriorRect(&r);
            r.bottom += lost;
            SetExteriorRect(&r);
        }
    }
    if (!(mFlags & kWFTopmostTool)) Select();
    if (!mCurrentSub && focusable) focusable->BecomeFocus();
}

// ---------------------------------------------------------------------------
// View operations

int CWin::IsVisible() {
    if (!mHwnd) return 0;
    // On paper a shown pane prints whether or not its window is on the
    // screen: the forms of a print job live in hidden windows.
    if (DrawingToPrinter()) return (GetWindowLongA(mHwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    return IsWindowVisible(mHwnd);
}

void CWin::Inval() {
    // A double-buffered window is invalidated without erasing its background.
    if (mHwnd) InvalidateRect(mHwnd, nullptr, !mDoubleBuffered);
}

void CWin::InvalRect(RECT* r) {
    if (!mHwnd || !r) return;
    // Works on a copy, because the shift from local to client coordinates must not show in the
    // caller's rectangle.
    RECT c = *r;
    MoveRect(&c, -mPaneRect.left, -mPaneRect.top);
    InvalidateRect(mHwnd, &c, !mDoubleBuffered);
}

void CWin::GetMousePos(TQPoint* pt) {
    POINT p;
    GetCursorPos(&p);
    TQPoint q{p.x, p.y};
    GlobalToLocal(&q);
    *pt = q;
}

// Local coordinates start at mPaneRect's corner, not at the client corner. With mPaneRect.top at
// 200, local y 230 is client y 30, which is then moved to the screen. GlobalToLocal takes the same
// steps in reverse.
void CWin::LocalToGlobal(TQPoint* pt) {
    POINT p{pt->x - mPaneRect.left, pt->y - mPaneRect.top};
    if (mHwnd) ClientToScreen(mHwnd, &p);
    *pt = TQPoint{p.x, p.y};
}

void CWin::GlobalToLocal(TQPoint* pt) {
    POINT p{pt->x, pt->y};
    if (mHwnd) ScreenToClient(mHwnd, &p);
    *pt = TQPoint{p.x + mPaneRect.left, p.y + mPaneRect.top};
}

// A child window is reported in its parent's local coordinates, other windows in screen
// coordinates. Without a window, or when the query fails, the last stored rectangle is returned.
void CWin::GetExteriorRect(RECT* r) {
    if (!mHwnd) {
        *r = mExterior;
        return;
    }
    if (!GetWindowRect(mHwnd, r)) {
        *r = mExterior;
        return;
    }
    // The style is tested because GetParent returns the owner for a popup, and a popup's position
    // is not relative to its owner.
    HWND parent = (GetWindowLongA(mHwnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(mHwnd) : nullptr;
    if (parent) {
        POINT tl{r->left, r->top};
        POINT br{r->right, r->bottom};
        ScreenToClient(parent, &tl);
        ScreenToClient(parent, &br);
        *r = RECT{tl.x, tl.y, br.x, br.y};
        if (CWin* pw = WindowObject(parent)) MoveRect(r, pw->mPaneRect.left, pw->mPaneRect.top);
    }
}

// Takes the same coordinates that GetExteriorRect returns, so a rectangle read there can be
// changed and passed back here.
void CWin::SetExteriorRect(RECT* r) {
    mExterior = *r;
    if (!mHwnd) return;
    RECT at = *r;
    HWND parent = (GetWindowLongA(mHwnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(mHwnd) : nullptr;
    if (CWin* pw = WindowObject(parent)) MoveRect(&at, -pw->mPaneRect.left, -pw->mPaneRect.top);
    const HWND hwnd = mHwnd;
    // A negative height is passed as 0. The call sends its size and move messages before it
    // returns, and their handlers may destroy this object; that is why the check below uses the
    // saved handle.
    SetWindowPos(hwnd, nullptr, at.left, at.top, at.right - at.left, std::max(0L, static_cast<long>(at.bottom - at.top)),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (WindowObject(hwnd) != this) return;
    CalcPaneRect();
    AdjustBounds();
}

// The client area in screen coordinates, or relative to the MDI client for an MDI child. Without a
// window the result is empty.
void CWin::GetInteriorRect(RECT* r) {
    if (!mHwnd) {
        *r = RECT{0, 0, 0, 0};
        return;
    }
    GetClientRect(mHwnd, r);
    POINT tl{0, 0};
    ClientToScreen(mHwnd, &tl);
    MoveRect(r, tl.x, tl.y);
    const bool frame = gApp && gApp->GetMainFrame() == this;
    if (mMDIChild && !frame && !(mFlags & kWFTopLevel) && hWndMDIClient) {
        POINT origin{0, 0};
        ClientToScreen(hWndMDIClient, &origin);
        MoveRect(r, -origin.x, -origin.y);
    }
}

void CWin::Close() {
    if (!CanClose()) return;
    // Keeps moves and sizes sent during the teardown from being handled. After Dispose no member
    // is touched, since the object may no longer exist.
    DoingAClose = 1;
    Dispose();
    DoingAClose = 0;
}

// Only posts a request, so the window is not yet in front when this returns. WindProc finishes the
// job for kMsgSelectWindow.
void CWin::Select() {
    if (!mHwnd) return;
    if (mMDIChild && hWndMDIClient) {
        PostMessageA(hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(mHwnd), 0);
    } else {
        PostMessageA(mHwnd, kMsgSelectWindow, 0, 0);
    }
}

void CWin::Show() {
    if ((mFlags & kWFNeverShow) || !mHwnd) return;
    // ShowWindow sends size and move messages before it returns; with the flag set they do not
    // count as changes made by the user.
    gDoingAShow = 1;
    ShowWindow(mHwnd, (mFlags & (kWFTopmostTool | kWFTopLevel)) ? SW_SHOWNOACTIVATE : SW_SHOW);
    gDoingAShow = 0;
}

void CWin::Hide() {
    if (mHwnd) ShowWindow(mHwnd, SW_HIDE);
}

void CWin::SetTitle(const unsigned char* title) {
    if (!mHwnd || !title) return;
    char text[256];
    // The title starts with its length byte. At most 255 characters plus the closing zero exactly
    // fill the buffer.
    std::memcpy(text, title + 1, title[0]);
    text[title[0]] = 0;
    SetWindowTextA(mHwnd, text);
}

// Writes a length byte and up to 255 characters, so the caller's buffer needs room for 256 bytes.
// Without a window the title is empty.
void CWin::GetTitle(unsigned char* title) {
    char text[256] = {0};
    int n = mHwnd ? GetWindowTextA(mHwnd, text, 256) : 0;
    if (n < 0) n = 0;
    if (n > 255) n = 255;
    title[0] = static_cast<unsigned char>(n);
    std::memcpy(title + 1, text, n);
}

void CWin::UpdateCursor(TQPoint) {
    static const unsigned char kEmpty[1] = {0};
    if (gApp) gApp->SetHelpText(kEmpty, nullptr);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

long CWin::DoCommand(long cmd) {
    // A scroll command that ScrollAction does not accept goes on to CView and so can still reach
    // the boss.
    if (cmd >= kCmdLineUp && cmd <= kCmdThumbH && ScrollAction(cmd, 0)) return 1;
    return CView::DoCommand(cmd);
}

int CWin::BecomeFocus() {
    if (mHwnd && IsWindowVisible(mHwnd)) {
        HWND hwnd = mHwnd;
        // SetFocus sends WM_SETFOCUS back into WindProc before it returns, and a handler there may
        // destroy this object, so the path is marked only after the check.
        SetFocus(hwnd);
        if (WindowObject(hwnd) == this) CView::BecomeFocus();
    } else if (mParent) {
        // A window that is not visible cannot take the focus now. It is remembered as the parent's
        // current sub-view, so the parent's WM_SETFOCUS handling finds it through
        // InnermostCurrent.
        mParent->SetCurrentSubView(this);
    }
    return 1;
}

void CWin::Update() {
    if (mHwnd) UpdateWindow(mHwnd);
}

// Reports a change only for a visible window that is neither minimized nor maximized. The stored
// rectangle is refreshed in every case while there is a window.
void CWin::CallWindowChanged(tWindowChanged kind) {
    if (mHwnd && IsWindowVisible(mHwnd) && !IsIconic(mHwnd) && !IsZoomed(mHwnd)) {
        if (gInsideSizeMove) {
            (kind == kWindowMoved ? gDidMove : gDidSize) = 1;
        } else {
            WindowChanged(kind);
        }
    }
    if (mHwnd) GetExteriorRect(&mExterior);
}

// ---------------------------------------------------------------------------
// Messages

bool CWin::IsDispatchedKey(WPARAM vkey) {
    // The keys that WM_KEYDOWN passes on as key codes, in the second argument of DoKeyDown.
    // Characters come through WM_CHAR and use the first argument; the unused one is 0.
    switch (vkey) {
        case VK_BACK: case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT:
        case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        case VK_INSERT: case VK_DELETE: case VK_HELP: case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

void CWin::SetEventModifiers() {
    // Message time is in milliseconds, so dividing by 16 gives ticks of about a sixtieth of a
    // second: 1600 becomes 100.
    gEvent.when = static_cast<long>(GetMessageTime() / 16);
    gEvent.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    gEvent.control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// Takes the focus, fills gEvent and then runs Click between Prepare and UnPrepare. Either the
// focus change or the click may destroy the window, so each is followed by a check.
LRESULT CWin::OnMouseDown(UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = mHwnd;
    CApp::RightMouseMenuDisplayed = msg == WM_RBUTTONDOWN;
    if (static_cast<CCommandHandler*>(this) != gGrunt && mCanTakeFocus) {
        BecomeFocus();
        if (WindowObject(hwnd) != this) return 0;
    }
    gEvent.when = static_cast<long>(GetMessageTime() / 16);
    gEvent.rightButton = msg == WM_RBUTTONDOWN;
    gEvent.shift = (wParam & MK_SHIFT) != 0;
    gEvent.control = (wParam & MK_CONTROL) != 0;
    // Comes before the conversion below, which maps the point through whatever gDC is current at
    // that moment.
    Prepare();
    POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT local = client;
    if (gDC) DPtoLP(gDC, &local, 1);
    POINT screen = client;
    ClientToScreen(hwnd, &screen);
    gEvent.where = TQPoint{screen.x, screen.y};
    gpViewHandlingClick = this;
    Click(TQPoint{local.x, local.y});
    // If the click destroyed the window, the destructors have already undone the Prepare and
    // cleared gpViewHandlingClick, so nothing is left to do here.
    if (WindowObject(hwnd) != this) return 0;
    gpViewHandlingClick = nullptr;
    UnPrepare();
    return 0;
}

// Turns the scroll bar's code into a scroll command plus a position, which matters for the thumb
// commands. Codes outside the list, such as the end of scrolling, are ignored.
LRESULT CWin::OnScroll(UINT msg, WPARAM wParam) {
    const bool vertical = msg == WM_VSCROLL;
    long cmd;
    switch (LOWORD(wParam)) {
        case SB_LINEUP: cmd = vertical ? 84 : 92; break;
        case SB_LINEDOWN: cmd = vertical ? 85 : 93; break;
        case SB_PAGEUP: cmd = vertical ? 86 : 94; break;
        case SB_PAGEDOWN: cmd = vertical ? 87 : 95; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: cmd = vertical ? kCmdThumbV : kCmdThumbH; break;
        default: return 0;
    }
    long position = HIWORD(wParam);
    int minPos = 0;
    int maxPos = 0;
    GetScrollRange(mHwnd, vertical ? SB_VERT : SB_HORZ, &minPos, &maxPos);
    if (maxPos > 0x7FFF) {
        // The 16-bit position cannot carry the range: the thumb is where the
        // cursor is.
        POINT cursor;
        GetCursorPos(&cursor);
        ScreenToClient(mHwnd, &cursor);
        RECT client;
        GetClientRect(mHwnd, &client);
        const int64_t thumb = GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
        const int64_t offset = vertical ? cursor.y : cursor.x;
        const int64_t extent = vertical ? client.bottom : client.right;
        // Three thumb lengths come off the extent: the two arrow buttons and the thumb itself.
        // With an extent of 460, a thumb of 20 and a maximum of 100000, the divisor is 400 and a
        // cursor at 220 gives 200 * 100000 / 400 = 50000. The 64-bit type keeps the product from
        // overflowing, and a bar too short for the formula gives 0.
        const int64_t divisor = extent - 3 * thumb;
        position = divisor > 0 ? static_cast<long>((offset - thumb) * maxPos / divisor) : 0;
    }
    ScrollAction(cmd, position);
    return 0;
}

LRESULT CWin::OnWheel(WPARAM wParam) {
    // The wheel acts on the view that has the focus, not on the window that got the message.
    CView* view = FindLiveView(gGrunt);
    if (!view) return 0;
    auto emptyRange = [](CView* v) {
        if (!v->IsA(kClassID)) return true;
        int lo = 0;
        int hi = 0;
        GetScrollRange(static_cast<CWin*>(v)->mHwnd, SB_VERT, &lo, &hi);
        return lo == hi;
    };
    // A view with nothing to scroll hands the wheel to its parent, one level up and no further.
    if (emptyRange(view) && view->GetParent()) view = view->GetParent();
    if (!view->IsA(kClassID)) return 0;
    // The delta is signed: a high word of 0xFF88 becomes -120 and scrolls down. Only the sign
    // counts, so a message scrolls one line step whatever its size.
    short delta = static_cast<short>(HIWORD(wParam));
    // The registered wheel message carries the delta in the whole wParam.
    if (gRegisteredMouseWheelMsg && mLastMessage == gRegisteredMouseWheelMsg) delta = static_cast<short>(wParam);
    if (delta == 0) return 0;
    static_cast<CWin*>(view)->ScrollAction(delta > 0 ? kCmdLineUp : kCmdLineDown, 0);
    return 0;
}

LRESULT CWin::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Saved because many handlers below can destroy this object, after which mHwnd must not be
    // read. Cases that break go on to the default procedure at the end; cases that return have
    // dealt with the message completely.
    const HWND hwnd = mHwnd;
    mLastMessage = msg;
    switch (msg) {
        case WM_DESTROY:
            if (mSubclassed && mOldProc) {
                SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mOldProc));
            }
            break;
        case WM_MOVE:
            if (!gDoingAShow && !DoingAClose) CallWindowChanged(kWindowMoved);
            break;
        case WM_SIZE:
            if (!gDoingAShow && !DoingAClose) {
                // Minimizing does not lay the contents out again, since the size it reports is not
                // the one the window will return to.
                if (wParam != SIZE_MINIMIZED) {
                    ResizeWindow(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
                }
                if (WindowObject(hwnd) != this) return 0;
                CallWindowChanged(kWindowResized);
            }
            break;
        case WM_ACTIVATE:
            if (!mCanTakeFocus) return 0;
            if (LOWORD(wParam) == WA_INACTIVE) {
                Deactivate();
            } else {
                Activate();
            }
            break;
        case WM_SETFOCUS: {
            if (!mCanTakeFocus) return 0;
            GotFocus();
            if (mParent) mParent->SetCurrentSubView(this);
            // Focus goes back to the view that had it last, which may be several levels down. For
            // an inner CWin that is visible, BecomeFocus calls SetFocus, so the focus leaves this
            // window while this message is still being handled.
            CView* inner = InnermostCurrent();
            gGrunt = inner;
            if (inner == this) {
                // The window itself has the focus: only its path is marked.
                CView::BecomeFocus();
            } else if (!inner->BecomeFocus()) {
                gGrunt = this;
            }
            if (WindowObject(hwnd) != this) return 0;
            break;
        }
        case WM_KILLFOCUS:
            LostFocus();
            if (WindowObject(hwnd) != this) return 0;
            break;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_CLOSE:
            Close();
            return 0;
        case WM_ERASEBKGND:
            // Returning 1 tells the system that the background is done, which keeps the default
            // procedure from filling it.
            if (!mEraseBackground || gTurnOffEraseBackground) return 1;
            break;
        case WM_MOUSEACTIVATE:
            if (!mCanTakeFocus) return MA_NOACTIVATE;
            break;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            if (info) info->ptMinTrackSize = POINT{kMinTrackWidth, kMinTrackHeight};
            break;
        }
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // The same test as in WM_MEASUREITEM below, so the items measured there are the ones
            // drawn here. Items of controls are passed to the control's own object.
            if (item && item->CtlType == ODT_MENU && IsColourMenuItem(item->itemID)) {
                DrawColourMenuItem(item);
                return 0;
            }
            if (!item || item->CtlType == ODT_MENU) break;
            CWin* control = WindowObject(item->hwndItem);
            return control ? static_cast<uint16_t>(control->WMDrawItem(item)) : 0;
        }
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item && item->CtlType == ODT_MENU && IsColourMenuItem(item->itemID)) {
                item->itemWidth = 100;
                item->itemHeight = static_cast<UINT>(gMenuItemHeight);
                return 0;
            }
            break;
        }
        case WM_WINDOWPOSCHANGING:
            // The default procedure is not called, so a requested position or size goes through
            // without being held to the minimum track size.
            return 0;
        case WM_NCACTIVATE: {
            if (wParam && !mCanTakeFocus) return 0;
            if (!wParam) break;
            // The caption is painted once, after the activation, not twice.
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            // Without WS_VISIBLE the default procedure changes the activation state but paints
            // nothing. The saved style is then put back, and WM_NCPAINT with region 1 draws the
            // whole frame.
            SetWindowLongA(hwnd, GWL_STYLE, style & ~static_cast<LONG>(WS_VISIBLE));
            LRESULT r = RunDefProc(msg, wParam, lParam);
            if (WindowObject(hwnd) != this) return r;
            SetWindowLongA(hwnd, GWL_STYLE, style);
            SendMessageA(hwnd, WM_NCPAINT, 1, 0);
            return r;
        }
        case WM_NCMOUSEMOVE:
            UnObscureCursor();
            // The pointer has moved from a client area onto a window frame, so the view it was
            // over before is told that it left.
            if (spLastView && spLastView != this) {
                if (IsValidView(spLastView)) spLastView->CursorLeave();
                spLastView = nullptr;
            }
            return 0;
        case WM_NCLBUTTONDOWN:
            // A Control-click on the caption goes to HandleCommandTitleBarClick first and becomes
            // an ordinary caption click if that declines. A press on any other part of the frame
            // takes the focus.
            if (wParam == HTCAPTION && (GetKeyState(VK_CONTROL) & 0x8000)) {
                if (HandleCommandTitleBarClick(TQPoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) return 0;
            } else if (wParam != HTCAPTION) {
                BecomeFocus();
                if (WindowObject(hwnd) != this) return 0;
            }
            break;
        case WM_KEYDOWN:
            if (IsDispatchedKey(wParam)) {
                SetEventModifiers();
                DoKeyDown(0, static_cast<char>(wParam));
            }
            return 0;
        case WM_CHAR:
            SetEventModifiers();
            DoKeyDown(static_cast<char>(wParam), 0);
            return 0;
        case WM_COMMAND:
            // A high word of 1 marks an accelerator key. No menu was opened to bring its items up
            // to date, so they are marked stale before the command runs. Notification codes above
            // 1 are ignored.
            if (HIWORD(wParam) == 1) {
                gMenusUpToDate = 0;
                DoTheCommand(LOWORD(wParam));
            } else if (HIWORD(wParam) == 0) {
                DoTheCommand(LOWORD(wParam));
            }
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            return OnScroll(msg, wParam);
        case WM_MOUSEMOVE: {
            UnObscureCursor();
            UpdateCursor(TQPoint{GET_X_LPARAM(lParam) + mPaneRect.left, GET_Y_LPARAM(lParam) + mPaneRect.top});
            if (WindowObject(hwnd) != this) return 0;
            if (spLastView != this) {
                if (spLastView && IsValidView(spLastView)) spLastView->CursorLeave();
                // Set before CursorEnter, so a mouse message arriving during that call does not
                // enter the view a second time.
                spLastView = this;
                CursorEnter();
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            return OnMouseDown(msg, wParam, lParam);
        case WM_CONTEXTMENU: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (p.x < 0 || p.y < 0) {
                // From the keyboard: at the window's own origin.
                TQPoint origin{mPaneRect.left, mPaneRect.top};
                LocalToGlobal(&origin);
                BuildAndTrackRightMouseMenu(origin.x, origin.y, this);
                return 0;
            }
            RECT interior;  // on the screen
            GetInteriorRect(&interior);
            if (p.x >= interior.left && p.x < interior.right && p.y >= interior.top && p.y < interior.bottom) {
                BuildAndTrackRightMouseMenu(p.x, p.y, this);
                gEvent.rightButton = 0;
                return 0;
            }
            break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            CApp::RightMouseMenuDisplayed = 0;
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &p);
            gMouseUpPt = p;
            gMouseUpTime = static_cast<long>(GetMessageTime() / 16);
            // The release still goes to the default procedure, which produces WM_CONTEXTMENU from
            // a right-button release.
            break;
        }
        case WM_MOUSEWHEEL:
            return OnWheel(wParam);
        case WM_MDIACTIVATE:
            // Both windows of a switch get this message, and lParam names the one being activated.
            if (reinterpret_cast<HWND>(lParam) == hwnd) {
                CView* inner = InnermostCurrent();
                // The MDI client itself is not given the focus here, even when it is the innermost
                // current view.
                if (!(inner->IsA(kClassID) && static_cast<CWin*>(inner)->mHwnd == hWndMDIClient)) inner->BecomeFocus();
                if (WindowObject(hwnd) != this) return 0;
                Activate();
            } else {
                Deactivate();
            }
            break;
        case WM_ENTERSIZEMOVE:
            gInsideSizeMove = 1;
            gDidMove = gDidSize = 0;
            return 0;
        case WM_EXITSIZEMOVE:
            gInsideSizeMove = 0;
            if (gDidMove) CallWindowChanged(kWindowMoved);
            // Handling the move may have destroyed the window, so the object is checked before it
            // is used again.
            if (gDidSize && WindowObject(hwnd) == this) CallWindowChanged(kWindowResized);
            return 0;
        case WM_RENDERFORMAT:
            if (gpRenderType && gpWinCBToDropData) {
                int type = gpWinCBToDropData(static_cast<UINT>(wParam));
                // Type 0 means the requested clipboard format has no counterpart here, and nothing
                // is rendered.
                if (type) gpRenderType(type);
            }
            return 0;
        case WM_RENDERALLFORMATS:
            if (gpRenderAllTypes) gpRenderAllTypes();
            return 0;
        case WM_QUERYNEWPALETTE:
        case WM_PALETTECHANGED:
            // The program runs on a true-colour surface: no palette to realise.
            return 0;
        case kMsgSelectWindow:
            // A minimized window is restored first, since bringing it to the front would leave it
            // an icon.
            if (IsIconic(hwnd)) OpenIcon(hwnd);
            SetForegroundWindow(hwnd);
            return 0;
        case kMsgWakeLoop:
            return 0;
        default:
            // The number of a registered message is known only at run time, so it cannot be a case
            // label.
            if (gRegisteredMouseWheelMsg && msg == gRegisteredMouseWheelMsg) return OnWheel(wParam);
            break;
    }
    // When the table does not lead to this object, it was destroyed by a handler or is not entered
    // yet. RunDefProc reads members, so the message goes to the system by handle alone.
    if (WindowObject(hwnd) != this) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return RunDefProc(msg, wParam, lParam);
}

// A subclassed control needs its class's own procedure to work as that control, so this comes
// first. An MDI child needs the MDI version, which handles activation and menus among the
// children.
LRESULT CWin::RunDefProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (mOldProc) return CallWindowProcA(mOldProc, mHwnd, msg, wParam, lParam);
    if (mMDIChild && hWndMDIClient) return DefMDIChildProcA(mHwnd, msg, wParam, lParam);
    return DefWindowProcA(mHwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Free functions

void InvalidateThisAndKids(HWND hwnd) {
    // Windows without an object are not invalidated themselves, but their children are still
    // visited.
    if (WindowObject(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) InvalidateThisAndKids(c);
}

void PlayWindowSound(CWin*) {
    // Window titles name sounds only once the sound channel exists.
}

void GetScreenWorkArea(RECT* r) {
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, r, 0)) {
        *r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
}

// The area a window may be placed in: the screen's work area, or the main frame's usable area for
// an MDI child. With a work area from 0 to 1040 and a caption of 23, the desktop result runs from
// 23 to 1039, and the main frame also leaves room for its menu bar.
void GetOwnerBounds(RECT* r, int desktop, int isFrame) {
    if (desktop || !gApp || !gApp->GetMainFrame()) {
        GetScreenWorkArea(r);
        r->bottom -= 1;
        r->top += GetSystemMetrics(SM_CYCAPTION);
        if (isFrame) r->top += GetSystemMetrics(SM_CYMENU);
        return;
    }
    gApp->GetMainFrame()->GetUseableRect(r);
    r->top += GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    r->left += GetSystemMetrics(SM_CXFRAME);
    r->right -= GetSystemMetrics(SM_CXFRAME);
    r->bottom -= GetSystemMetrics(SM_CXFRAME);
}

// A resizable window is first cut down to the size of the bounds, then moved inside; a fixed one
// is only moved. Left and top are corrected last, so a window that is too large keeps its upper
// left corner in view. In bounds 0 to 100, a fixed window from 20 to 140 moves to -20 to 100 and
// then to 0 to 120.
void ForcePlaceInsideBounds(RECT* r, const RECT* bounds, int resizable, HWND hwnd) {
    LONG style = hwnd ? GetWindowLongA(hwnd, GWL_STYLE) : 0;
    if (resizable) {
        bool widthCut = false;
        if (r->right - r->left > bounds->right - bounds->left) {
            r->right = r->left + (bounds->right - bounds->left);
            widthCut = true;
            // A window cut in width will show its horizontal scroll bar, so the height grows by
            // the bar. The height test below then sees the larger value.
            if (style & WS_HSCROLL) r->bottom += GetSystemMetrics(SM_CYHSCROLL);
        }
        if (r->bottom - r->top > bounds->bottom - bounds->top) {
            r->bottom = r->top + (bounds->bottom - bounds->top);
            if ((style & WS_VSCROLL) && !widthCut) r->right += GetSystemMetrics(SM_CXVSCROLL);
        }
    }
    if (r->right > bounds->right) MoveRect(r, bounds->right - r->right, 0);
    if (r->bottom > bounds->bottom) MoveRect(r, 0, bounds->bottom - r->bottom);
    if (r->left < bounds->left) MoveRect(r, bounds->left - r->left, 0);
    if (r->top < bounds->top) MoveRect(r, 0, bounds->top - r->top);
}

// Keeps a new window from lying exactly on top of another. A corner within 2 pixels of an existing
// one in both directions moves the new window 3 right and 20 down: beside a window at 100, 100,
// one at 101, 99 goes to 104, 119.
void CheckForWindowOverlap(HWND parent, RECT* r, const RECT* bounds, int resizable, HWND self) {
    if (!parent) return;
    int moves = 0;
    bool restart = true;
    // After a move the search starts over, because the new place may match a window already
    // passed. The limit of 150 moves ends the loop when the bounds keep pushing the window back to
    // a taken place.
    while (restart && moves < kOverlapMaxMoves) {
        restart = false;
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (c == self) continue;
            CWin* w = WindowObject(c);
            if (!w || !w->IsA(77)) continue;
            RECT other;
            w->GetExteriorRect(&other);
            if (std::abs(other.left - r->left) <= kOverlapSlack && std::abs(other.top - r->top) <= kOverlapSlack) {
                MoveRect(r, kOverlapStepX, kOverlapStepY);
                ForcePlaceInsideBounds(r, bounds, resizable, self);
                ++moves;
                restart = true;
                break;
            }
        }
    }
}

void TQObscureCursor() {
    // ShowCursor counts its calls, so the flag makes sure that one hide is matched by one show.
    if (gCursorObscured) return;
    ShowCursor(FALSE);
    gCursorObscured = 1;
}

void UnObscureCursor() {
    if (!gCursorObscured) return;
    ShowCursor(TRUE);
    gCursorObscured = 0;
}

int TQButton() {
    // GetAsyncKeyState reports the physical buttons, so with swapped buttons the main one is the
    // right.
    const int vk = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (!(GetAsyncKeyState(vk) & 0x8000)) return 0;
    // While the button is down, a look at the queue lets the display deliver
    // the input that came in: some loops that track the mouse ask this and
    // nothing else, and without it they never saw the release. This pass
    // still counts as down, so that a loop reads the pointer once more and
    // the place of a release that came with its moves counts; the next call
    // sees the release.
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    return 1;
}

int TQStillDown() { return TQButton(); }

// Waits while the button is held and returns 1 once the pointer is more than 8 pixels away in
// either direction; exactly 8 still counts as no movement. Returns 0 when the button is released
// first.
int TQMouseMoved() {
    POINT start;
    GetCursorPos(&start);
    while (TQButton()) {
        POINT now;
        GetCursorPos(&now);
        if (std::abs(now.x - start.x) > kDragSlop || std::abs(now.y - start.y) > kDragSlop) return 1;
        // A look at the queue lets the display deliver the next input.
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
    return 0;
}

void TQGetMouse(TQPoint* pt) {
    POINT p;
    GetCursorPos(&p);
    *pt = TQPoint{p.x, p.y};
}

// In the same units of 16 milliseconds as gEvent.when: 500 milliseconds become 31.
long TQGetDblTime() { return static_cast<long>(GetDoubleClickTime() / 16); }

// The fields narrow to 16 bits, so coordinates outside -32768 to 32767 do not survive the
// conversion.
void TQToMacRect(const RECT* r, MacRect* m) {
    m->top = static_cast<int16_t>(r->top);
    m->left = static_cast<int16_t>(r->left);
    m->bottom = static_cast<int16_t>(r->bottom);
    m->right = static_cast<int16_t>(r->right);
}

void TQFromMacRect(RECT* r, const MacRect* m) { *r = RECT{m->left, m->top, m->right, m->bottom}; }
