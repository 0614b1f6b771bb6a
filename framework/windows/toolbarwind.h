// Windows with toolbars and status bars: a document window that can host a
// docked toolbar and a status bar. Opening a bar grows the window by the bar's
// thickness so that the content keeps its size; closing it shrinks it back.
// The toolbar commands are broadcast to every window showing the same toolbar
// template, and the change is saved in the template's settings.
#pragma once

#include <cstdint>

#include "framework/windows/toolbar.h"
#include "framework/windows/wind.h"

class CBox;
class CStatusBar;

// The help text of a command (string 22400 + command, at most 256 bytes),
// after the prefix when one is given, as a length-prefixed string; empty when
// the command has none. The menu codes 0x8000008D and 0x8000008E stand for
// commands 641 and 642.
void CommandHelpText(long cmd, const unsigned char* prefix, unsigned char* text);

class CTBWind : public CWind {
public:
    static constexpr int32_t kClassID = 88;
    // Edge colour indexes of the bars' docked edge line.
    static constexpr int kFrameEdgeColour = 31;
    static constexpr int kWindowEdgeColour = 16;

    CTBWind() = default;
    ~CTBWind() override;

    bool IsA(int32_t classId) const override { return classId == kClassID || CWind::IsA(classId); }
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void SetFillIndicator(int16_t current, int16_t maximum) override;
    void SetFillEnable(int on) override;
    void EraseFillBar() override;
    void GetUseableRect(RECT* r) override;
    void GetPlacementRect(RECT* r) override;
    int GetStdRectIncludingToolbars(RECT* r) override;
    void ResizeWindow(int16_t width, int16_t height) override;
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Takes the toolbar's own drag: over the window the pointer chooses a side,
    // and a drop there docks the toolbar on that side.
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;

    virtual void OptimalResize() {}
    virtual bool ValidateTBControl(CBox*) { return false; }
    virtual void SetHelpText(long cmd, TQPoint* where, const unsigned char* prefix);
    virtual void SetHelpText(const unsigned char* text, TQPoint* where);
    virtual void Reposition(int) {}
    virtual void AdjustMeAndMyChildren(int dx, int dy, TBPos position, bool resizeMe, bool invalidate);

    int ITBWind(uint16_t flags, const RECT* bounds, CCommandHandler* boss, int placementKey, long toolbarID,
                long statusBarID, int menuMode);
    void OpenToolbar(TBPos position);
    void CloseToolbar(bool forget);
    void ShowStatusBar();
    void CloseStatusBar(int forget);
    void ChangeTBPos(TBPos position);
    void ChangeTBTextDisplay(bool text);
    void SetToolbarID(long id) { mToolbarTemplateID = id; }
    void SetStatusBarID(long id, int show);
    // 0 without a status bar.
    int UpdateStatusBar(int slot, void* data);
    int SetStatusContext(const unsigned char* text) { return UpdateStatusBar(2, const_cast<unsigned char*>(text)); }
    int SetStatusGauge(long value);
    CBox* GetTBControl(long id);
    void ChangeSizeNoChildUpdate(RECT* r);
    void AdjustChildren(int dx, int dy, TBPos position, bool invalidate);
    void AlertAll(long cmd);
    // Lets the user drag the docked toolbar to another side of the window while
    // the mouse button is held.
    void DragToolbar();

    ToolBar* GetToolbar() const { return mToolbar; }
    CStatusBar* GetStatusBar() const { return mStatusBar; }
    long GetToolbarTemplateID() const { return mToolbarTemplateID; }
    long GetStatusBarID() const { return mStatusBarID; }

protected:
    // The bar's thickness across its edge.
    static int Thickness(ToolBar* bar);
    void SaveSettings(bool toolbarOpen);

    ToolBar* mToolbar = nullptr;
    ToolBar* mSecondToolbar = nullptr;
    CStatusBar* mStatusBar = nullptr;
    long mToolbarListID = 0;
    long mStatusListID = 0;
    // The command whose help text is shown; -1 after a text was shown.
    long mLastHelpCmd = 0;
    long mToolbarTemplateID = 0;
    long mSecondTemplateID = 0;
    long mStatusBarID = 0;
    int mLastWidth = 0;
    int mLastHeight = 0;
    int mChangingSize = 0;
    uint8_t mReloadPending = 0;
};
