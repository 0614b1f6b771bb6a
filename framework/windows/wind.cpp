/*
 * Gives framework windows their frame behaviour: creation and placement, menu bar, saving as text,
 * zooming to the content, a progress line in the frame, the icon and message handling. IWind
 * settles the rect, menu bar and style before IWin makes the window, and WindProc then connects
 * the bar on WM_CREATE. A window owns its mMenuBar, while gMenuBar points to the bar in current
 * use and changes with activation and focus. WM_DESTROY or the destructor, whichever comes first,
 * disposes of the bar and clears the shared pointer. WindProc passes what it does not finish
 * itself to CWin.
 */
#include "framework/windows/wind.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "framework/exchange/dragdrop.h"
#include "framework/globals.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/icons.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/textoutstream.h"
#include "platform/icons.h"
#include "platform/wingdi.h"

// Nonzero while the body of the destructor runs, and back to zero before the base class is torn
// down.
int CWind::DoingADestroy = 0;
int CWind::DontActivate = 0;

namespace {

// Smart zoom does not ask for a client area smaller than these two.
constexpr int kMinZoomWidth = 80;
constexpr int kMinZoomHeight = 20;
constexpr int kZoomTries = 10;
// Limits the MDI children and top-level windows together, not each list by itself.
constexpr int kMaxForEach = 1000;
constexpr int kFillSegment = 15;
constexpr int kFillStep = 16;
constexpr int32_t kToolBarFormClass = 45;
constexpr int32_t kStatusBarFormClass = 57;
// SaveAs ends without a message when it gets this code.
constexpr int kCancelled = 4109;
// Save As: a title keeps its own extension when at most this many characters
// follow its first dot; otherwise it is cut to kNameKept characters and ".txt"
// is added.
constexpr size_t kMaxExtension = 5;
constexpr size_t kNameKept = 59;

// The window whose menu bar was last redrawn on a non-client mouse move.
HWND shLastMenuWindow = nullptr;

// The frame indicator's pens, made once.
HPEN RedPen = nullptr;
HPEN ErasePen = nullptr;
int cBarHeight = 0;
int cxMargin = 0;

// The pens and measures are made on first use and then kept, so later changes to the system
// metrics or colours do not reach them. With a frame 8 high the bar is 6 thick. The margin
// includes half that, since the line's round ends reach past its end points.
void MakeFillPens() {
    if (RedPen) return;
    cBarHeight = std::max(1, GetSystemMetrics(SM_CYFRAME) - 2);
    cxMargin = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXSIZE) + cBarHeight / 2;
    RedPen = CreatePen(PS_SOLID, cBarHeight, RGB(255, 0, 0));
    ErasePen = CreatePen(PS_SOLID, cBarHeight, GetSysColor(COLOR_INACTIVEBORDER));
}

// The class test is what makes the cast to CWind in ForEach valid.
bool IsFrameworkWind(HWND h) {
    CWin* w = WindowObject(h);
    return w && w->IsA(CWind::kClassID);
}

}  // namespace

CWind::CWind() {
    mCanClose = 1;
    mFrameIndicatorOn = 1;
    if (gApp && gApp->IsSDI()) mMDIChild = 0;
}

CWind::~CWind() {
    DoingADestroy = 1;
    // Clears the pointer that refers to this window from elsewhere, so that it does not dangle.
    if (mGlobalPtr) *mGlobalPtr = nullptr;
    if (mIcon) {
        DestroyIcon(mIcon);
        mIcon = nullptr;
    }
    // Serves a window whose bar is still there; WM_DESTROY disposes of it too and sets the member
    // to null, so this cannot happen twice.
    if (mMenuBar) {
        if (mHwnd) mMenuBar->DisconnectFromWindow(mHwnd);
        if (gMenuBar == mMenuBar) gMenuBar = nullptr;
        mMenuBar->Dispose();
        mMenuBar = nullptr;
    }
    // The system may reuse the handle for a new window, which would then miss its first menu
    // redraw.
    if (shLastMenuWindow == mHwnd) shLastMenuWindow = nullptr;
    DoingADestroy = 0;
}

const tPropListItem* CWind::GetPropertyTablePtr() const {
    // The entry with a null name ends the table. WindPaneRect fills mExterior, the rect that IWind
    // falls back on when it gets no bounds, and not the scrolled pane rect.
    static const tPropListItem table[] = {
        {"CWind", kPropCString, 0, 0, kClassID},
        {"WindPaneRect", kPropRect, QV_PROPERTY_OFFSET(CWind, mExterior), 0, 2},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CWind, mFlags), 0, 77},
        {"hSizing", kPropInt16, QV_PROPERTY_OFFSET(CWind, mHSizing), 0, 78},
        {"vSizing", kPropInt16, QV_PROPERTY_OFFSET(CWind, mVSizing), 0, 79},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CWind, mID), 0, 1},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

// Creates the window and returns 0 or the error from IWin. The rect comes from bounds or else
// mExterior; if that is empty, from the stored placement, and failing that from a default.
int CWind::IWind(uint16_t flags, const RECT* bounds, CCommandHandler* boss, int placementKey, int menuMode) {
    mCanTakeFocus = !(flags & kWFTopmostTool);
    mFillEnableCount = 0;
    const bool isFrame = gApp && gApp->GetMainFrame() == this;
    RECT rect = bounds ? *bounds : mExterior;
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        if (!LookupPlacement(static_cast<int16_t>(placementKey), &rect, nullptr)) {
            if (isFrame) {
                GetScreenWorkArea(&rect);
                // Leaves room for two captions and a margin of 10: a work area of {0,0,1920,1040}
                // with captions of 23 gives {10,56,1910,1030}.
                rect.top += 2 * GetSystemMetrics(SM_CYCAPTION);
                rect.left += 10;
                rect.top += 10;
                rect.right -= 10;
                rect.bottom -= 10;
            } else {
                rect = kDefaultWindRect;
            }
        }
    }
    // A minimised main frame is restored first, since a new child would otherwise be created out
    // of sight inside it.
    if (gApp && !gApp->IsSDI() && !(flags & kWFTopLevel) && !isFrame) {
        CMdiFrame* frame = gApp->GetMainFrame();
        if (frame && frame->GetWindHnd() && IsIconic(frame->GetWindHnd()))
            SendMessageA(frame->GetWindHnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    if (!boss) boss = gApp;
    mMenuMode = menuMode;
    // The bar has to exist before IWin is called, because it decides the last argument there and
    // is connected while the window is being created.
    if (gApp && gApp->IsSDI() && !(flags & kWFTopmostTool) && menuMode == 0 && !mMenuBar) InitializeMenu();

    DWORD ex = 0;
    int mdi = 0;
    DWORD style = StyleForFlags(flags, &ex, &mdi);
    mMDIChild = mdi;
    int e = IWin(nullptr, nullptr, style, ex, nullptr, nullptr, &rect, placementKey, flags, nullptr, boss,
                 mMenuBar ? 1 : 0);
    if (e) return e;
    HMENU sys = GetSystemMenu(mHwnd, FALSE);
    if (sys && (flags & kWFTopmostTool)) {
        char text[128] = {};
        GetMenuStringA(sys, SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
        // Cuts the shortcut from the Close item: the text up to the tab stays, the key name after
        // it goes.
        if (char* tab = std::strchr(text, '\t')) {
            *tab = 0;
            ModifyMenuA(sys, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, text);
        }
    }
    // Without the system menu flag the window loses its Close command, and the redraw makes the
    // frame show it.
    if (sys && !(flags & kWFSysMenu)) {
        DeleteMenu(sys, SC_CLOSE, MF_BYCOMMAND);
        DrawMenuBar(mHwnd);
    }
    return 0;
}

// The window owns the new bar; gMenuBar merely refers to it and must be cleared before the bar is
// disposed of.
int CWind::InitializeMenu() {
    auto* bar = new CMenuBar;
    if (!bar) return 0;
    bar->IMenuBar();
    mMenuBar = bar;
    gMenuBar = bar;
    return 1;
}

// Mode -1 detaches the bar from the window without disposing of it; other modes are just recorded.
void CWind::SetWindowMenu(int menuMode) {
    mMenuMode = menuMode;
    if (menuMode == -1 && mMenuBar && mHwnd) mMenuBar->DisconnectFromWindow(mHwnd);
}

// Only switches commands on, because WM_INITMENU has turned everything off beforehand.
void CWind::UpdateMenus() {
    if (gMenuBar) {
        if (mFlags & kWFSysMenu) gMenuBar->EnableCmd(kCmdClose);
        gMenuBar->EnableCmd(kCmdSaveAsText);
        gMenuBar->EnableCmd(kCmdSaveAs);
        gMenuBar->EnableCmd(kCmdPrint);
        if (mFlags & kWFResizable) gMenuBar->EnableCmd(kCmdResizeWindow);
    }
    CWin::UpdateMenus();
}

long CWind::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdClose:
        case kCmdDialogCancel:
            // The command counts as handled even when CanClose refuses. After Close the object may
            // be gone, so only a constant is returned.
            if (CanClose()) Close();
            return 1;
        case kCmdSaveAs:
        case kCmdSaveAsText:
            SaveAs();
            return 1;
        case kCmdPrint:
            Print(gCmdArg == 0);
            return 1;
        case kCmdZoom:
            Zoom(kZoomSmart);
            return 1;
        default:
            return CWin::DoCommand(cmd);
    }
}

// Both names carry their length in the first byte. "notes.txt" is kept, as 3 characters follow the
// dot; "Report.v2 final" has 8 after it and becomes "Report.v2 final.txt". A cut name is at most
// 59 + 4 = 63 characters long.
void SaveAsFileName(const unsigned char* title, unsigned char* name) {
    std::string text(reinterpret_cast<const char*>(title + 1), title[0]);
    const size_t dot = text.find('.');
    if (dot == std::string::npos || text.size() - dot - 1 > kMaxExtension) {
        if (text.size() > kNameKept) text.resize(kNameKept);
        text += ".txt";
    }
    name[0] = static_cast<unsigned char>(text.size());
    std::memcpy(name + 1, text.data(), text.size());
}

// Writes the child views that can be saved as text, in sibling order, each followed by a new line.
// The first error ends the loop.
void CWind::SaveAs() {
    unsigned char title[256] = {0};
    GetTitle(title);
    unsigned char name[256] = {0};
    SaveAsFileName(title, name);
    CFile* none = nullptr;
    int error = 0;
    auto* stream = new CFileTextOutStream(&none, name, &error);
    if (error == 0) {
        for (CView* v = mFirstSub; v && error == 0; v = v->GetNextSibling()) {
            if (!v->IsSavedAsText()) continue;
            error = v->SaveToStream(stream);
            if (error == 0) error = stream->WriteNewLine();
        }
        // A failure on closing is reported only if nothing went wrong earlier, so the first cause
        // is the one shown.
        const int closed = stream->Close();
        if (error == 0) error = closed;
    }
    delete stream;
    if (error != 0 && error != kCancelled) ReportError(error, reinterpret_cast<ConstStringPtr>("\0"));
}

void CWind::WindowChanged(tWindowChanged) {
    RECT r;
    GetPlacementRect(&r);
    PutPlacement(mID, &r, 0);
}

void CWind::GetPlacementRect(RECT* r) {
    // The client area: in the MDI client's coordinates for its children, on the
    // screen for the others.
    *r = RECT{0, 0, 0, 0};
    if (!mHwnd) return;
    GetClientRect(mHwnd, r);
    POINT tl{0, 0};
    ClientToScreen(mHwnd, &tl);
    if (mMDIChild && hWndMDIClient) ScreenToClient(hWndMDIClient, &tl);
    MoveRect(r, tl.x, tl.y);
}

// Finds the client area that a maximised or minimised window will have once restored. For a window
// in its normal state it returns false and leaves r alone.
bool CWind::NormalPlacementRect(RECT* r) {
    if (!mHwnd) return false;
    WINDOWPLACEMENT wp{};
    // The system call fails unless the length is filled in.
    wp.length = sizeof wp;
    if (!GetWindowPlacement(mHwnd, &wp)) return false;
    if (wp.showCmd != SW_SHOWMAXIMIZED && wp.showCmd != SW_SHOWMINIMIZED) return false;
    // The normal window rectangle less the frame: the restored client area.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(mHwnd, GWL_STYLE)), GetMenu(mHwnd) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(mHwnd, GWL_EXSTYLE)));
    *r = wp.rcNormalPosition;
    // The frame was computed around an empty rect, so its left and top are negative. A frame of
    // {-8,-31,8,8} turns {100,100,500,400} into {108,131,492,392}.
    r->left -= frame.left;
    r->top -= frame.top;
    r->right -= frame.right;
    r->bottom -= frame.bottom;
    return true;
}

// Acts on resizable windows only. Three codes go straight to the system, while the smart one sizes
// the client area to the content and keeps it within the owner's bounds.
void CWind::Zoom(tZoomCodes code) {
    if (!(mFlags & kWFResizable) || !mHwnd) return;
    switch (code) {
        case kZoomMaximize: ShowWindow(mHwnd, SW_SHOWMAXIMIZED); return;
        case kZoomMinimize: ShowWindow(mHwnd, SW_SHOWMINIMIZED); return;
        case kZoomRestore: ShowWindow(mHwnd, SW_RESTORE); return;
        case kZoomSmart: break;
        default: TQprintf("Undefined Zoom Code\n"); return;
    }
    RECT want;
    if (!GetStdRectIncludingToolbars(&want)) return;
    if (want.right - want.left < kMinZoomWidth) want.right = want.left + kMinZoomWidth;
    if (want.bottom - want.top < kMinZoomHeight) want.bottom = want.top + kMinZoomHeight;
    const int wantW = want.right - want.left, wantH = want.bottom - want.top;
    RECT outer = RECT{0, 0, wantW, wantH};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(mHwnd, GWL_STYLE)), GetMenu(mHwnd) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(mHwnd, GWL_EXSTYLE)));
    RECT now;
    GetExteriorRect(&now);
    // Keeps the present top-left corner, so the window grows or shrinks from there before being
    // fitted into the owner.
    MoveRect(&outer, now.left - outer.left, now.top - outer.top);
    RECT owner;
    GetOwnerBounds(&owner, !mMDIChild, gApp && gApp->GetMainFrame() == this);
    owner.left += 1;
    owner.top += 1;
    owner.right -= 1;
    owner.bottom -= 1;
    ForcePlaceInsideBounds(&outer, &owner, 1, mHwnd);
    SetExteriorRect(&outer);
    // A wrapped menu bar, for one, makes the client area differ from the prediction, so the
    // shortfall is added and measured again. The count ends the loop when the bounds prevent an
    // exact fit.
    for (int i = 0; i < kZoomTries && mHwnd; ++i) {
        RECT client;
        GetClientRect(mHwnd, &client);
        int dw = wantW - client.right, dh = wantH - client.bottom;
        if (!dw && !dh) break;
        outer.right += dw;
        outer.bottom += dh;
        ForcePlaceInsideBounds(&outer, &owner, 1, mHwnd);
        SetExteriorRect(&outer);
    }
}

// Picks the child pane with the largest area, leaving out the two bar classes. The first of equals
// wins, and starting at -1 lets a pane of zero area count. Without a candidate r stays all zero.
int CWind::GetStdRect(RECT* r) {
    *r = RECT{0, 0, 0, 0};
    long best = -1;
    for (CView* v = mFirstSub; v; v = v->GetNextSibling()) {
        if (!v->IsAPane() || v->IsA(kToolBarFormClass) || v->IsA(kStatusBarFormClass)) continue;
        // A pane's optimal size is its document's; without one of its own it is
        // the pane as it stands.
        RECT p;
        v->GetInteriorRect(&p);
        long area = static_cast<long>(p.right - p.left) * (p.bottom - p.top);
        if (area > best) {
            best = area;
            *r = p;
        }
    }
    return 1;
}

// Draws progress along the top frame. Equal values erase the bar, and a maximum of 0 means the
// total is unknown, shown as a short moving segment.
void CWind::SetFillIndicator(int16_t current, int16_t maximum) {
    if (!mHwnd || IsIconic(mHwnd)) return;
    if (current == maximum) {
        EraseFillBar();
        return;
    }
    if (!mFrameIndicatorOn) return;
    MakeFillPens();
    HDC dc = GetWindowDC(mHwnd);
    if (!dc) return;
    RECT wr;
    GetWindowRect(mHwnd, &wr);
    int w = (wr.right - wr.left) - 2 * cxMargin;
    int y = (cBarHeight + 1) / 2 + 1;
    HGDIOBJ old = SelectObject(dc, RedPen);
    if (maximum != 0) {
        MoveToEx(dc, cxMargin, y, nullptr);
        LineTo(dc, cxMargin + static_cast<int>(static_cast<long>(w) * current / maximum), y);
    } else {
        // The segment moves, so the whole track is wiped before it is drawn at its new place.
        SelectObject(dc, ErasePen);
        MoveToEx(dc, cxMargin, y, nullptr);
        LineTo(dc, cxMargin + w, y);
        // For a track of 400 and a current of 30 the segment starts at 480 % 384 = 96. The test
        // keeps the divisor from being zero or negative on a narrow window.
        int at = w - kFillStep < 1 ? 0 : (current * kFillStep) % (w - kFillStep);
        SelectObject(dc, RedPen);
        MoveToEx(dc, cxMargin + at, y, nullptr);
        LineTo(dc, cxMargin + at + kFillSegment, y);
    }
    SelectObject(dc, old);
    ReleaseDC(mHwnd, dc);
}

// Has the window repaint just the top strip of its frame, which covers the bar. The region is in
// screen coordinates, as WM_NCPAINT requires, and can be deleted afterwards because SendMessage
// returns only when the painting is done.
void CWind::EraseFillBar() {
    if (!mHwnd) return;
    RECT wr;
    GetWindowRect(mHwnd, &wr);
    HRGN strip = CreateRectRgn(wr.left, wr.top, wr.right, wr.top + GetSystemMetrics(SM_CYFRAME));
    SendMessageA(mHwnd, WM_NCPAINT, reinterpret_cast<WPARAM>(strip), 0);
    DeleteObject(strip);
}

// Counts nested requests and erases only when the count leaves zero or returns to it. Surplus
// calls to switch off are ignored.
void CWind::SetFillEnable(int on) {
    int before = mFillEnableCount;
    if (on)
        ++mFillEnableCount;
    else if (mFillEnableCount > 0)
        --mFillEnableCount;
    if ((before == 0 && mFillEnableCount == 1) || (before > 0 && mFillEnableCount == 0)) EraseFillBar();
}

namespace {

// The icon's colour image (black where the mask is clear, as icons are drawn by
// and-ing the mask and exclusive-oring the image) and its mask (set where
// transparent), from the colour icon's picture.
HICON IconFromPicture(const CDIBitmap& picture) {
    const int32_t w = picture.GetWidth(), h = picture.GetHeight();
    if (w <= 0 || h <= 0) return nullptr;
    const int32_t clear = picture.GetTransparentIndex();
    const _RGBColorTable* table = picture.GetColourTable();
    // Mask rows are padded to 16 bits as CreateBitmap expects: a width of 20 takes 4 bytes.
    const size_t maskStride = static_cast<size_t>((w + 15) / 16) * 2;
    std::vector<uint8_t> colour(static_cast<size_t>(w) * h * 4, 0);
    std::vector<uint8_t> mask(maskStride * h, 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = picture.GetRowPtr(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t index = row[x];
            if (index == clear) {
                // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in the second byte of
                // the row.
                mask[y * maskStride + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
                continue;
            }
            uint8_t* px = &colour[(static_cast<size_t>(y) * w + x) * 4];
            px[0] = table[index].blue;
            px[1] = table[index].green;
            px[2] = table[index].red;
        }
    }
    HBITMAP colourBitmap = CreateBitmap(w, h, 1, 32, colour.data());
    HBITMAP maskBitmap = CreateBitmap(w, h, 1, 1, mask.data());
    HICON icon = nullptr;
    if (colourBitmap && maskBitmap) {
        ICONINFO info{TRUE, 0, 0, maskBitmap, colourBitmap};
        icon = CreateIconIndirect(&info);
    }
    // The icon gets its own copies of both bitmaps, so these are deleted whether or not it was
    // made.
    if (colourBitmap) DeleteObject(colourBitmap);
    if (maskBitmap) DeleteObject(maskBitmap);
    return icon;
}

}  // namespace

// Replaces the window's icon by the colour icon resource with this id. A missing or unreadable
// resource leaves the present icon in place.
void CWind::SetWindowIcon(int16_t id) {
    if (!mHwnd) return;
    TQHandle resource = TQGetMacIcon(id);
    if (!resource) return;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(resource, &state));
    if (!data) return;
    CDIBitmap picture;
    const int read = Cicn2Image(data, TQGetHandleSize(resource), &picture);
    TQUnLock(resource, state);
    if (read != 0) return;
    HICON icon = IconFromPicture(picture);
    if (!icon) return;
    SendMessageA(mHwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(mHwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // The old icon is destroyed only once the window has been given the new one. The window object
    // owns mIcon until its destructor runs.
    if (mIcon) DestroyIcon(mIcon);
    mIcon = icon;
}

// Moves r by the distance between the two midpoints and keeps its size: in an owner of 0..1000,
// 100..300 becomes 400..600. The owner is the main frame's interior if there is one and the
// application is not SDI, else the screen's work area.
void CWind::Centre(RECT* r) {
    RECT owner;
    if (gApp && gApp->IsSDI()) {
        GetScreenWorkArea(&owner);
    } else if (gApp && gApp->GetMainFrame()) {
        gApp->GetMainFrame()->GetInteriorRect(&owner);
    } else {
        GetScreenWorkArea(&owner);
    }
    int cx = (owner.left + owner.right) / 2 - (r->left + r->right) / 2;
    int cy = (owner.top + owner.bottom) / 2 - (r->top + r->bottom) / 2;
    MoveRect(r, cx, cy);
}

// Collects the handles before the first call, because a callback may close or reorder windows and
// upset a running walk. MDI children come before top-level windows. A callback result of 1 stops
// the walk, and the returned count includes that window.
int CWind::ForEach(tForEachProc callback, void* data) {
    std::vector<HWND> list;
    if (hWndMDIClient && IsWindow(hWndMDIClient))
        for (HWND c = GetWindow(hWndMDIClient, GW_CHILD); c && list.size() < kMaxForEach; c = GetWindow(c, GW_HWNDNEXT))
            if (IsFrameworkWind(c)) list.push_back(c);
    for (HWND t = GetWindow(GetDesktopWindow(), GW_CHILD); t && list.size() < kMaxForEach; t = GetWindow(t, GW_HWNDNEXT))
        if (IsFrameworkWind(t)) list.push_back(t);
    int visited = 0;
    for (HWND h : list) {
        // A callback may have closed windows further down the list.
        if (!IsFrameworkWind(h)) continue;
        ++visited;
        if (callback(static_cast<CWind*>(WindowObject(h)), data) == 1) break;
    }
    return visited;
}

namespace {

// The line between the menu bar and the client area.
void DrawLineBelowMenuBar(HWND hwnd) {
    if (!IsWindowVisible(hwnd)) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    RECT client;
    GetClientRect(hwnd, &client);
    POINT tl{0, 0};
    ClientToScreen(hwnd, &tl);
    // Drawing on the window context starts at the window's corner, not the client's. If the client
    // area begins 51 below the window's top, the line goes at 50.
    const int x = tl.x - wr.left, y = tl.y - wr.top - 1;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, y, nullptr);
    LineTo(dc, x + client.right, y);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(hwnd, dc);
}

}  // namespace

// Handles the frame and menu messages, then mostly lets CWin go on with them. The handle is kept
// in a local because handlers may detach or destroy the object.
LRESULT CWind::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = mHwnd;
    switch (msg) {
        case WM_CREATE:
            CallRegisterDragDrop(hwnd);
            if (mMenuBar && !GetMenu(hwnd)) mMenuBar->ConnectToWindow(hwnd);
            break;
        case WM_DESTROY:
            CallRevokeDragDrop(hwnd);
            if (mMenuBar) {
                mMenuBar->DisconnectFromWindow(hwnd);
                if (gMenuBar == mMenuBar) gMenuBar = nullptr;
                mMenuBar->Dispose();
                mMenuBar = nullptr;
            }
            break;
        case WM_ACTIVATE:
        case WM_SETFOCUS:
            // Makes the shared pointer follow the active window, so that menu updates reach the
            // right bar.
            if (mMenuBar) gMenuBar = mMenuBar;
            break;
        case WM_NCPAINT:
            if (mMenuBar && GetMenu(hwnd)) {
                // The default painting must come first, as it would cover the line.
                LRESULT r = RunDefProc(msg, wParam, lParam);
                if (WindowObject(hwnd) == this) DrawLineBelowMenuBar(hwnd);
                return r;
            }
            break;
        case WM_NCACTIVATE:
        case WM_SETTEXT:
            // Both draw the frame again, the menu bar with it, over the line.
            if (mMenuBar && GetMenu(hwnd)) {
                LRESULT r = CWin::WindProc(msg, wParam, lParam);
                if (IsWindow(hwnd) && WindowObject(hwnd) == this && GetMenu(hwnd)) DrawLineBelowMenuBar(hwnd);
                return r;
            }
            break;
        case WM_NCMOUSEMOVE:
            // Redraws only when the pointer reaches the menu of another window than last time, not
            // on every move.
            if (wParam == HTMENU && mMenuBar && shLastMenuWindow != hwnd) {
                shLastMenuWindow = hwnd;
                DrawMenuBar(hwnd);
            }
            break;
        case WM_INITMENU:
            // The order matters: everything is turned off, the command handlers enable what
            // applies now, and then the menus are marked up to date. While a right-button menu is
            // showing, the states are left alone.
            if (!CApp::RightMouseMenuDisplayed) {
                if (mMenuBar) gMenuBar = mMenuBar;
                if (gMenuBar) gMenuBar->TurnOffAll();
                if (gGrunt) gGrunt->UpdateMenus();
                gMenusUpToDate = 1;
            }
            break;
        default: break;
    }
    // If a handler has detached the object, the base class must not touch its members and the
    // system's default takes over. WM_CREATE is exempt, so its base handling runs whatever the
    // handle maps to at that point.
    if (WindowObject(hwnd) != this && msg != WM_CREATE) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return CWin::WindProc(msg, wParam, lParam);
}
