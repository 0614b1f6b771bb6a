// The split bar: a thin pane between two panes of a window. The user drags it to
// move the split (the outline follows the mouse along the split axis only); a
// Control-click places it by the panes' optimal sizes; after the window is resized
// it is placed again, once per burst of resizes, so it stays inside the window.
// Static functions split a rectangle into first pane, bar and second pane for
// windows that lay out their panes themselves.
#pragma once

#include <cstdint>

#include "framework/windows/win.h"

// How AutoPosition places the bar.
enum tSplitAlgorithm : int {
    kSplitProportional = 0,  // by the panes' optimal sizes
    kSplitKeepSnapTiny = 1,  // keep the split, snap to a tiny pane
    kSplitKeep = 2,          // keep the split, only kept inside the window
};

inline constexpr long kCmdReplaceSplit = 259;
inline constexpr int kSplitBarWidth = 4;

class CSplitBar : public CWin {
public:
    static constexpr int32_t kClassID = 79;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override { return classId == kClassID || CWin::IsA(classId); }
    int IsAPane() override { return 1; }
    void Draw(RECT* r) override;
    void Click(TQPoint where) override;
    void UpdateCursor(TQPoint where) override;
    void AdjustSize(int dx, int dy) override;
    long DoCommand(long cmd) override;

    // 0, or the window wrapper's error.
    int ISplitBar(int id, const RECT* bounds, CView* parent, CWin* first, CWin* second, int vertical);
    void SetVertical(int vertical);
    void SetSplitPanes(CWin* first, CWin* second);
    int GetSplit();
    void SetSplit(int split);
    void AutoPosition(tSplitAlgorithm algorithm);
    void CalcVisible() { mVisible = 1; }
    int GetSplitPercent() const { return 50; }
    int IsVertical() const { return mSplitKind == 1; }
    int IsReplacePending() const { return mReplacePending; }

    static int MedianPercent(int a, int b, int percent);
    static void SplitRect(const RECT* r, int offset, RECT* first, RECT* second, RECT* bar, int vertical, int barWidth);
    static void SplitBarRect(const RECT* r, int percent, RECT* first, RECT* second, RECT* bar, int vertical,
                             int barWidth);
    static void SplitARect(const RECT* r, int offset, RECT* first, RECT* second, int vertical);

protected:
    // The size a pane would like on the split axis. Panes have no optimal size
    // of their own yet: it is the size of the pane as it stands.
    virtual void GetOptimalPaneRect(CWin* pane, RECT* r);

private:
    int Near(const RECT& r) const { return IsVertical() ? r.left : r.top; }
    int Far(const RECT& r) const { return IsVertical() ? r.right : r.bottom; }

    int16_t mSplitKind = 1;
    CWin* mFirst = nullptr;
    CWin* mSecond = nullptr;
    int mVisible = 1;
    int mReplacePending = 0;
};

// Moves a rect so that its top-left is the point.
void AnchorRect(RECT* r, TQPoint p);
