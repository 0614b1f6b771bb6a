// Tooltips: one small window that shows the tip of the region the mouse rests
// over. A delayed request is shown once the mouse has stayed in the region for
// more than kToolTipDelay ticks; a shown tip goes after kToolTipLife ticks and
// is not shown again for the same region until the mouse has been elsewhere.
// The timer runs from the slow idle pass on the tick clock.
#pragma once

#include <cstdint>

#include "framework/windows/timer.h"
#include "framework/windows/wind.h"

inline constexpr long kToolTipDelay = 42;
inline constexpr long kToolTipLife = 300;
inline constexpr unsigned long kToolTipInterval = 15;
inline constexpr int kToolTipMaxText = 256;
inline constexpr int kToolTipViewID = 5421;

class ToolTipWindow;

class ToolTipTimer : public CTimer {
public:
    explicit ToolTipTimer(ToolTipWindow* window);
    // The window forgets a timer that is deleted from outside (the timer list
    // emptied at shut-down).
    ~ToolTipTimer() override;

    // Keeps the pending text (at most 256 bytes) and where to show it.
    void StoreToolTip(const char* text, long length, int x, int y);
    void Restart();
    long PendingLength() const { return mLength; }
    const char* PendingText() const { return mText; }
    unsigned long Slice() override;

private:
    ToolTipWindow* mWindow;
    long mStart = 0;
    char mText[kToolTipMaxText] = {0};
    long mLength = 0;
    TQPoint mWhere{0, 0};
};

class ToolTipWindow : public CWind {
public:
    ToolTipWindow() = default;
    ~ToolTipWindow() override;

    // 0, or the window error.
    int IToolTipWind();
    void Hide() override;
    void Draw(RECT* r) override;

    // Records the view and region (screen coordinates) and shows or schedules.
    void SetToolTip(CView* view, const RECT* region, const char* text, long length, TQPoint where, int delayed);
    // Draws and shows the tip now at the screen point.
    void SetToolTip(const char* text, long length, int x, int y);
    // Whether the mouse is still in the region of a live, active view; when not,
    // the timer goes and the tip is hidden.
    bool CheckBounds();
    void ChuckTimer();
    void TimerGone(const ToolTipTimer* timer) {
        if (mTimer == timer) mTimer = nullptr;
    }

    ToolTipTimer* GetTimer() const { return mTimer; }
    const char* GetShownText() const { return mShown; }
    bool IsShown();

private:
    // The view of the tip, by handle: the timer looks it up long after the
    // request, when the view may have died and another taken its place.
    tViewHandle mView;
    RECT mRegion{0, 0, 0, 0};
    ToolTipTimer* mTimer = nullptr;
    char mShown[kToolTipMaxText + 1] = {0};
    long mShownLength = 0;
};

extern ToolTipWindow* gpToolTipWind;
// Set when a tip was taken down by its time or by a request without text.
extern int gTornDownByDelay;

// Shows or schedules a tip for a region of a view (rect and point in the view's
// coordinates); without rect, text or length it removes the tip.
void TQEasyToolTip(CView* view, const RECT* rect, const char* text, long length, int x, int y, int delayed);
// Shows a tip at once; length 0 removes it.
void TQSetToolTip(CView* view, const RECT* rect, const char* text, long length, int x, int y);
int TQToolTipIsUp();
// Forgets the last tip region (a new application start).
void ResetToolTipState();
