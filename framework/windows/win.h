// The window wrapper. A CWin binds one window handle to one view of the tree.
// Every framework window is made on the class "TQWindow", whose procedure finds
// the object in the handle table and calls its WindProc; WindProc turns window
// messages into the views' vocabulary (focus, activation, clicks with the drawing
// state prepared, keys, scroll commands, size and move notices, paint) and ends in
// RunDefProc. Windows of foreign classes are subclassed onto the same procedure.
#pragma once

#include <cstdint>

#include "framework/graphics/drawstate.h"
#include "framework/windows/commands.h"
#include "framework/windows/view.h"
#include "platform/winuser.h"

class CResFile;

// Window flags (WindowFrameAttrs).
enum : uint16_t {
    kWFResizable = 0x1,
    kWFDialogFrame = 0x2,
    kWFTopmostTool = 0x4,
    kWFSysMenu = 0x8,
    kWFMinBox = 0x10,
    kWFDocument = 0x20,
    kWFBorder = 0x40,
    kWFPopupCaption = 0x80,
    kWFCaption = 0x100,
    kWFSmallCaption = 0x200,
    kWFTopLevel = 0x400,
    kWFHScroll = 0x1000,
    kWFVScroll = 0x2000,
    kWFChildPane = 0x4000,
    kWFNeverShow = 0x8000,
};

// What WindowChanged reports.
enum tWindowChanged : int { kWindowMoved = 0, kWindowResized = 1 };

// How a child pane follows its parent's resize (hSizing, vSizing).
enum : int16_t {
    kSizeStretch = 0,        // the right (bottom) edge follows
    kSizeMoveWithRight = 2,  // the pane moves with the parent's right edge
    kSizeMoveWithBottom = 4, // the pane moves with the parent's bottom edge
};

// Private messages.
inline constexpr UINT kMsgSelectWindow = 0x8E9;
inline constexpr UINT kMsgWakeLoop = 9912;

// Depth of the drawing-state stack that Prepare pushes on.
inline constexpr int kPrepareStackDepth = 10;

// One level of the drawing-state stack: what a Prepare replaced.
struct tGDIStackEntry {
    HDC dc;
    LOGFONTA logFont;
    int fontID;
};
// The drawing-state stack shared by all windows; DCStackIdx entries are in use.
extern tGDIStackEntry GDIStack[kPrepareStackDepth];
extern int DCStackIdx;
// The off-screen bitmap of the last double-buffered paint.
extern HBITMAP ghbmpNew;
// The marching-ants patterns: 8 frames of 8 rows, the pattern in each row's
// low byte; the frame drawn next.
extern const uint16_t sAntPat[8][8];
extern int sAntPatCount;

// Draws (or, drawn again, erases) a rubber band between two points.
using tRubberBandProc = void (*)(TQPoint anchor, TQPoint point, void* data);

class CWin : public CView {
public:
    static constexpr int32_t kClassID = 76;

    CWin();
    ~CWin() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;

    // View operations.
    void Prepare() override;
    void UnPrepare() override;
    int IsVisible() override;
    void Inval() override;
    void InvalRect(RECT* r) override;
    void GetMousePos(TQPoint* pt) override;
    void LocalToGlobal(TQPoint* pt) override;
    void GlobalToLocal(TQPoint* pt) override;
    int CanClose() override { return mCanClose; }
    void Close() override;
    void Select() override;
    void Hide() override;
    void Show() override;
    void SetTitle(const unsigned char* title) override;
    void GetTitle(unsigned char* title) override;
    void GetExteriorRect(RECT* r) override;
    void SetExteriorRect(RECT* r) override;
    void GetInteriorRect(RECT* r) override;
    void UpdateCursor(TQPoint where) override;
    long DoCommand(long cmd) override;
    int BecomeFocus() override;

    // Window operations.
    virtual void WindowCreated();
    virtual void WindowChanged(tWindowChanged kind) {}
    virtual void GetSelRect(RECT* r) { *r = RECT{0, 0, 0, 0}; }
    virtual int HandleCommandTitleBarClick(TQPoint where) { return 0; }
    // Paints the update area: the view draws it with the drawing state
    // prepared, through an off-screen bitmap when double buffered.
    virtual void Paint();
    // The client area got a new size: the pane rect and the exterior rect
    // follow, the pane sub-views follow by their sizing options and then adjust
    // their bounds.
    virtual void ResizeWindow(int16_t width, int16_t height);
    // Carries out a scroll command (84-98; the thumb commands with `position`):
    // 1 for a scroll command (also when the origin does not change), else 0.
    virtual int ScrollAction(long cmd, long position);

    // Geometry in pane coordinates: the pane rect's top-left is the scroll origin.
    virtual void GetPaneOrigin(TQPoint* pt);
    // Scrolls the contents so that (x, y) becomes the origin.
    virtual void SetPaneOrigin(int x, int y);
    virtual void GetMinPaneRect(RECT* r);
    // Both scroll-bar positions from the pane origin.
    virtual void AdjustScroll();
    virtual void GetScrollRect(RECT* r) { GetUseableRect(r); }
    // Line step 16 pixels; page step the pane's height (width) less 16.
    virtual void GetScrollAmount(int vertical, int* line, int* page);
    void SetInteriorRect(RECT* r) override;
    void GetUseableRect(RECT* r) override;
    void SetUseableRect(RECT* r) override;
    void AdjustSize(int dx, int dy) override;
    // The marching-ants animation of the marquee.
    long Idle() override;
    // The drop-target highlight of panes; scrolling takes it off and puts it
    // back. Windows have none.
    virtual void HiliteDropArea(int on) {}
    virtual int IsDropAreaHilited() const { return 0; }
    virtual LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT RunDefProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int16_t WMDrawItem(DRAWITEMSTRUCT* item) { return 0; }

    // Full form: -1 when the window cannot be made or registered.
    int IWin(const char* className, const char* title, DWORD style, DWORD exStyle, void* param, HINSTANCE instance,
             const RECT* bounds, int id, uint16_t flags, CView* parent, CCommandHandler* boss, int hasMenu);
    // Short form: the style follows from the window flags.
    int IWin(const char* title, const RECT* bounds, int id, uint16_t flags, CView* parent, CCommandHandler* boss);

    HWND GetWindHnd() const { return mHwnd; }
    void Update();
    // The pane rect's right and bottom from the client size.
    void CalcPaneRect();
    void SetVScroll(int pos);
    void SetHScroll(int pos);
    void SetVScrollMinMax(int minPos, int maxPos);
    void SetHScrollMinMax(int minPos, int maxPos);
    // Scrolls the pixels of a pane-coordinate rect, invalidating what is uncovered.
    void ScrollPane(RECT* r, int dx, int dy);
    // Scrolls just enough to show r (the selection rect when null).
    void ShiftIntoView(RECT* r);
    // Validates a rect given in pane coordinates.
    void ValidateRect(RECT* r);
    // Tracks a rubber band from `anchor` while the button is down (the window
    // prepared); the release point goes to *point.
    void RubberBand(TQPoint anchor, TQPoint* point, tRubberBandProc proc, void* data);
    // Clears the marquee; with the button still down, a new one is dragged out
    // from the point (1), else 0.
    int DoMarchAntClick(TQPoint where);
    // Copies a rect of the window's drawing to the clipboard as a bitmap.
    int BitMapToClipboard(RECT* r, long maxRight, long maxBottom);
    void AddScrollBars(int, int) {}
    const RECT& GetPaneRect() const { return mPaneRect; }
    const RECT& GetMarquee() const { return mMarquee; }
    void SetDoubleBuffered(int on) { mDoubleBuffered = on; }
    int IsDoubleBuffered() const { return mDoubleBuffered; }
    int GetWidthDeficit() const { return mWidthDeficit; }
    int GetHeightDeficit() const { return mHeightDeficit; }
    int16_t GetHSizing() const { return mHSizing; }
    int16_t GetVSizing() const { return mVSizing; }
    void SetResFile(CResFile* file) { mResFile = file; }
    void SetSizing(int16_t h, int16_t v) {
        mHSizing = h;
        mVSizing = v;
    }
    void CallWindowChanged(tWindowChanged kind);
    uint16_t GetFlags() const { return mFlags; }
    int IsMDIChild() const { return mMDIChild; }
    int GetPrepareCount() const { return mPrepareCount; }
    HDC GetDC() const { return mDC; }
    // While the window is prepared, gets its drawing context again. A context
    // clips to what was visible when it was got: after a child window went
    // away (an in-place editor), the old one still hides the area the child
    // covered, and what is drawn there would never show.
    void RenewDC();
    void SetCanClose(int on) { mCanClose = on; }
    void SetEraseBackground(int on) { mEraseBackground = on; }

    // The window style for a set of flags (the short form of IWin); sets
    // *mdiChild to whether the window would be an MDI child.
    static DWORD StyleForFlags(uint16_t flags, DWORD* exStyle, int* mdiChild);

protected:
    // The window or pane grew by (dx, dy): the panes it holds follow by their
    // sizing options, then adjust their bounds.
    void SizeSubPanes(int dx, int dy);
    // The drawing attributes Prepare gives a context: palette, text
    // alignment, background mode and colours.
    static void SetUpDrawingDC(HDC dc);

    // Keys that reach DoKeyDown as keys (the rest only as characters).
    static bool IsDispatchedKey(WPARAM vkey);
    LRESULT OnMouseDown(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnScroll(UINT msg, WPARAM wParam);
    LRESULT OnWheel(WPARAM wParam);
    void SetEventModifiers();

    RECT mExterior = {0, 0, 0, 0};
    uint16_t mFlags = 0;
    int16_t mHSizing = 0;
    int16_t mVSizing = 0;
    CResFile* mResFile = nullptr;
    int mEraseBackground = 1;
    WNDPROC mOldProc = nullptr;
    int mSubclassed = 0;
    int mMDIChild = 1;
    int mCanClose = 1;
    RECT mMarquee = {0, 0, 0, 0};
    int mWidthDeficit = 0;
    int mHeightDeficit = 0;
    int mPrepareCount = 0;
    HDC mDC = nullptr;
    // Ticks of the last marquee animation step.
    long mMarqueeTime = 0;
    HWND mHwnd = nullptr;
    RECT mPaneRect = {0, 0, 0, 0};
    int mDoubleBuffered = 0;
    // Prepares refused because the drawing-state stack was full, counted so
    // that their UnPrepares match.
    int mPrepareOverflow = 0;
    UINT mLastMessage = 0;

    friend LRESULT QVStubWinProc(HWND, UINT, WPARAM, LPARAM);
};

LRESULT QVStubWinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void InvalidateThisAndKids(HWND hwnd);
void PlayWindowSound(CWin* win);
void GetScreenWorkArea(RECT* r);
void GetOwnerBounds(RECT* r, int desktop, int isFrame);
void ForcePlaceInsideBounds(RECT* r, const RECT* bounds, int resizable, HWND hwnd);
void CheckForWindowOverlap(HWND parent, RECT* r, const RECT* bounds, int resizable, HWND self);
void TQObscureCursor();
void UnObscureCursor();
int TQMouseMoved();
void TQGetMouse(TQPoint* pt);
int TQStillDown();
int TQButton();
long TQGetDblTime();
void TQToMacRect(const RECT* r, MacRect* m);
void TQFromMacRect(RECT* r, const MacRect* m);
// Selects the stock system font into the DC and deletes the font it replaces.
void PurgeGDIObjs(HDC dc);
// The default rubber band: the frame of the rect the two points span.
void RectFrameProc(TQPoint anchor, TQPoint point, void* data);
// A bitmap holding the pixels of dc at r; null for an empty rect.
HBITMAP CopyScreenToBitmap(RECT* r, HDC dc);
// The framework window of a handle, or null.
CWin* WindowObject(HWND hwnd);

extern CWin* CreateObjPtr;
extern CView* spLastView;
extern int gCursorObscured;
extern int gDoingAShow;
extern int DoingAClose;
extern int gInsideSizeMove;
extern int gDidMove;
extern int gDidSize;
extern int gTurnOffEraseBackground;
extern POINT gMouseUpPt;
extern long gMouseUpTime;
// Clipboard rendering callbacks, installed by the clipboard code.
extern int (*gpRenderType)(int dropType);
extern int (*gpWinCBToDropData)(UINT format);
extern void (*gpRenderAllTypes)();
extern int gMenuItemHeight;
// The window class of every framework window.
inline constexpr char kFrameworkWindowClass[] = "TQWindow";
