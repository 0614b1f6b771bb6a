/*
 * Shows one shared tip window for a screen region, either at once or after a delay. The request
 * functions convert the view's coordinates to screen coordinates and hand the tip to the window,
 * which creates a timer on demand. Each timer slice first checks that the mouse and view still
 * qualify, then either shows the pending text or hides a tip whose life has run out. The last
 * region and the torn-down flag together stop an expired tip from coming straight back.
 */
#include "framework/windows/tooltip.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/windows/app.h"
#include "platform/wingdi.h"

ToolTipWindow* gpToolTipWind = nullptr;
int gTornDownByDelay = 0;

namespace {

// Screen coordinates of the last request passed on to the window, whether or not its tip has
// appeared yet.
RECT sLastRegion{0, 0, 0, 0};
constexpr int16_t kTipFont = 1;
constexpr int16_t kTipPoints = 10;
constexpr int kTipOffsetX = 5;
constexpr int kTipOffsetY = 20;
constexpr int kTipPadding = 8;
// No frame of the window layer: the tip draws its own line inside its rect, so
// the rect placed on the screen is the whole window.
constexpr uint16_t kTipFlags = kWFTopLevel | kWFTopmostTool;

bool SameTipRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Edges count as inside.
bool InRect(const RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// A rect and a point of a view, on the screen.
void ToScreen(CView* view, const RECT& rect, int x, int y, RECT* region, TQPoint* at) {
    TQPoint tl{rect.left, rect.top}, br{rect.right, rect.bottom};
    *at = TQPoint{x, y};
    // Without a view, the rect and point are taken as screen coordinates already.
    if (view) {
        view->LocalToGlobal(&tl);
        view->LocalToGlobal(&br);
        view->LocalToGlobal(at);
    }
    *region = RECT{tl.x, tl.y, br.x, br.y};
}

}  // namespace

// ---------------------------------------------------------------------------

ToolTipTimer::ToolTipTimer(ToolTipWindow* window) : mWindow(window) { Restart(); }

ToolTipTimer::~ToolTipTimer() {
    // Clears the window's pointer only if it still names this timer; after ChuckTimer it is
    // already null.
    if (mWindow) mWindow->TimerGone(this);
}

void ToolTipTimer::Restart() { mStart = TQTickCount(); }

void ToolTipTimer::StoreToolTip(const char* text, long length, int x, int y) {
    // Length 0 means nothing is pending, so Slice then counts the tip's life instead of the delay.
    if (!text || length < 0) length = 0;
    length = std::min<long>(length, kToolTipMaxText);
    if (length) std::memcpy(mText, text, static_cast<size_t>(length));
    mLength = length;
    mWhere = TQPoint{x, y};
}

// mLength selects the phase: above zero the delay is running, at zero the life is. Both limits are
// exclusive, so a pending tip stays hidden at 42 elapsed ticks and appears at 43. CheckBounds may
// delete this timer, so no member may be touched after it returns false.
unsigned long ToolTipTimer::Slice() {
    ToolTipWindow* w = mWindow;
    if (!w->CheckBounds()) return kToolTipInterval;  // this timer is gone
    const long elapsed = TQTickDiff(static_cast<unsigned long>(TQTickCount()), static_cast<unsigned long>(mStart));
    if (mLength > 0) {
        if (elapsed > kToolTipDelay) {
            long n = mLength;
            // Emptied before showing, so that later slices count the life, which Restart begins
            // afresh.
            mLength = 0;
            w->SetToolTip(mText, n, mWhere.x, mWhere.y);
            Restart();
        }
    } else if (elapsed > kToolTipLife) {
        w->Hide();
        // Must follow Hide, which clears this flag when it takes down a visible tip.
        gTornDownByDelay = 1;
    }
    return kToolTipInterval;
}

// ---------------------------------------------------------------------------

ToolTipWindow::~ToolTipWindow() {
    ChuckTimer();
    CWind::DontActivate = 0;
    if (gpToolTipWind == this) gpToolTipWind = nullptr;
}

int ToolTipWindow::IToolTipWind() {
    RECT none{0, 0, 1, 1};
    int e = IWind(kTipFlags, &none, gApp, kToolTipViewID, -1);
    if (e) return e;
    mID = kToolTipViewID;
    mCanTakeFocus = 0;
    mTimer = nullptr;
    if (mHwnd) ShowWindow(mHwnd, SW_HIDE);
    return 0;
}

bool ToolTipWindow::IsShown() { return mHwnd && IsWindowVisible(mHwnd); }

void ToolTipWindow::Hide() {
    // With no tip visible, both flags keep their values, including a DontActivate set elsewhere.
    if (!IsShown()) return;
    CWind::DontActivate = 0;
    gTornDownByDelay = 0;
    ShowWindow(mHwnd, SW_HIDE);
}

void ToolTipWindow::ChuckTimer() {
    ToolTipTimer* t = mTimer;
    // Cleared before the delete, so the destructor's call to TimerGone finds no match.
    mTimer = nullptr;
    delete t;
}

bool ToolTipWindow::CheckBounds() {
    // Looked up by handle on each call, so a view that has died ends the tip.
    CView* view = ViewFromHandle(mView);
    bool alive = view && (view->IsActive() || (view->GetWind() && view->GetWind()->IsActive()));
    POINT p{0, 0};
    GetCursorPos(&p);
    if (alive && InRect(mRegion, p.x, p.y)) return true;
    ChuckTimer();
    Hide();
    return false;
}

void ToolTipWindow::SetToolTip(CView* view, const RECT* region, const char* text, long length, TQPoint where,
                               int delayed) {
    mView = view ? view->GetHandle() : tViewHandle{};
    mRegion = region ? *region : RECT{0, 0, 0, 0};
    // CheckBounds reads mView and mRegion, so both are stored first.
    if (delayed && !CheckBounds()) return;
    if (!mTimer) mTimer = new (std::nothrow) ToolTipTimer(this);
    if (delayed) {
        if (mTimer) mTimer->StoreToolTip(text, length, where.x, where.y);
    } else {
        // An immediate tip drops any pending text, leaving the timer to count only the life.
        if (mTimer) mTimer->StoreToolTip(nullptr, 0, 0, 0);
        SetToolTip(text, length, where.x, where.y);
    }
    if (mTimer) mTimer->Restart();
}

void ToolTipWindow::SetToolTip(const char* text, long length, int x, int y) {
    // A visible tip sets DontActivate itself, so the flag blocks only a tip that is not already
    // up.
    if (CWind::DontActivate && !IsShown()) return;
    gTornDownByDelay = 0;
    if (!text || length < 1 || !mHwnd) return;
    length = std::min<long>(length, kToolTipMaxText);
    std::memcpy(mShown, text, static_cast<size_t>(length));
    mShown[length] = 0;
    mShownLength = length;
    Prepare();
    // Same font and size as in Draw, so the measured size fits the drawn text.
    TQTextFont(kTipFont);
    TQTextSize(kTipPoints);
    RECT size;
    TQGetTextSize(mShown, mShownLength, &size, 0);
    UnPrepare();
    RECT placed;
    // For a point at 100,200 and text 60 wide, this asks for position 105,220 and width 68. The
    // padding widens the tip only; the height is the text's own.
    SmartPlaceDialog(&placed, TQPoint{x + kTipOffsetX, y + kTipOffsetY}, size.right - size.left + kTipPadding,
                     size.bottom - size.top, nullptr);
    CWind::DontActivate = 1;
    SetWindowPos(mHwnd, HWND_TOPMOST, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top, SWP_NOACTIVATE);
    ShowWindow(mHwnd, SW_SHOWNOACTIVATE);
    // A tip that is already visible may have new text, so it is invalidated and repainted at once.
    InvalidateRect(mHwnd, nullptr, TRUE);
    UpdateWindow(mHwnd);
}

void ToolTipWindow::Draw(RECT*) {
    if (!gDC || !mHwnd) return;
    RECT r;
    GetClientRect(mHwnd, &r);
    FillRect(gDC, &r, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(gDC, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    TQTextFont(kTipFont);
    TQTextSize(kTipPoints);
    SetBkMode(gDC, TRANSPARENT);
    SetTextColor(gDC, GetSysColor(COLOR_BTNTEXT));
    TQTextBox(mShown, mShownLength, &r, 1);
}

// ---------------------------------------------------------------------------

void TQEasyToolTip(CView* view, const RECT* rect, const char* text, long length, int x, int y, int delayed) {
    if (!gpToolTipWind) return;
    if (!rect || !text || length <= 0) {
        gpToolTipWind->Hide();
        // Set after Hide, which would otherwise clear it.
        gTornDownByDelay = 1;
        return;
    }
    RECT region;
    TQPoint at;
    ToScreen(view, *rect, x, y, &region, &at);
    if (!InRect(region, at.x, at.y)) return;
    // Ignores a repeat for the same region while its tip is up or has been torn down. While the
    // text is still pending, a repeat goes through and restarts the delay.
    if ((gpToolTipWind->IsShown() || gTornDownByDelay) && SameTipRect(region, sLastRegion)) return;
    sLastRegion = region;
    gpToolTipWind->SetToolTip(view, &region, text, length, at, delayed);
}

void TQSetToolTip(CView* view, const RECT* rect, const char* text, long length, int x, int y) {
    if (!gpToolTipWind) return;
    if (length <= 0 || !rect || !text) {
        // Dropping the timer also discards pending text, which could otherwise still appear after
        // the removal.
        gpToolTipWind->ChuckTimer();
        gpToolTipWind->Hide();
        return;
    }
    RECT region;
    TQPoint at;
    ToScreen(view, *rect, x, y, &region, &at);
    sLastRegion = region;
    gpToolTipWind->SetToolTip(view, &region, text, length, at, 0);
}

int TQToolTipIsUp() { return gpToolTipWind && gpToolTipWind->IsShown(); }

void ResetToolTipState() {
    sLastRegion = RECT{0, 0, 0, 0};
    gTornDownByDelay = 0;
}
