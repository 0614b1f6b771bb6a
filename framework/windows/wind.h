// The document window: a top-level window of the framework, in MDI mode usually
// a child of the frame's MDI client, in SDI mode a window of its own with its own
// menu bar. It adds to the window wrapper the menu bar, the placement by key
// (remembered on every move and resize), zooming, the list of all framework
// windows, and the progress line in its frame.
#pragma once

#include <cstdint>

#include "framework/windows/win.h"

class CMenuBar;

// Zoom codes.
enum tZoomCodes : int { kZoomMaximize = 0, kZoomMinimize = 1, kZoomRestore = 2, kZoomSmart = 3 };

// The file name Save As proposes for a window's title (length-prefixed): the
// title itself when it ends in a dot and up to five characters, else its first
// 59 characters and ".txt".
void SaveAsFileName(const unsigned char* title, unsigned char* name);

// Where a window opens when nothing else is known (client area).
inline constexpr RECT kDefaultWindRect = {80, 80, 620, 300};

class CWind : public CWin {
public:
    static constexpr int32_t kClassID = 77;

    CWind();
    ~CWind() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override { return classId == kClassID || CWin::IsA(classId); }
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    CWind* GetWind() override { return this; }
    void SetFillIndicator(int16_t current, int16_t maximum) override;
    void SetFillEnable(int on) override;
    void WindowChanged(tWindowChanged kind) override;
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void GetPlacementRect(RECT* r) override;

    // Writes the text of the window's panes to a file the user picks; the
    // window's title proposes the name.
    virtual void SaveAs();
    virtual void Zoom(tZoomCodes code);
    virtual void EraseFillBar();
    virtual int GetStdRect(RECT* r);
    virtual int GetStdRectIncludingToolbars(RECT* r) { return GetStdRect(r); }

    // 0, or the window wrapper's error.
    int IWind(uint16_t flags, const RECT* bounds, CCommandHandler* boss, int placementKey, int menuMode);
    int IsCreated() const { return mHwnd != nullptr; }
    // A menu bar of the window's own; 0 when out of memory.
    int InitializeMenu();
    void SetWindowMenu(int menuMode);
    void SetGlobPtr(CWind** p) { mGlobalPtr = p; }
    // The colour icon 'cicn' id becomes the window's icon (small and big); the
    // window keeps the previous one when the resource is missing or unusable.
    void SetWindowIcon(int16_t id);
    HICON GetWindowIcon() const { return mIcon; }
    CMenuBar* GetMenuBar() const { return mMenuBar; }
    // The restored placement rect of a maximised or minimised window; false
    // when the window is in its normal state.
    bool NormalPlacementRect(RECT* r);

    static void Centre(RECT* r);
    using tForEachProc = int (*)(CWind* w, void* data);
    // Every framework window: the MDI client's children, then the top-level
    // windows, in z-order; stops when the callback returns 1. The number visited.
    static int ForEach(tForEachProc callback, void* data);

    // Placements (framework/windows/placement.h).
    static int PutPlacement(int16_t key, RECT* rect, long value);
    static int LookupPlacement(int16_t key, RECT* rect, long* value);
    static int IsPlacementVisible(int16_t key);
    static int IsPlacementMaximized(int16_t key);
    static int IsPlacementMinimized(int16_t key);
    static void LoadPlacementTable();
    static void WritePlacementTable();

    static int DoingADestroy;
    static int DontActivate;

protected:
    CMenuBar* mMenuBar = nullptr;
    CWind** mGlobalPtr = nullptr;
    int mFrameIndicatorOn = 1;
    int mFillEnableCount = 0;
    HICON mIcon = nullptr;
    int mMenuMode = 0;
};
