// The generic window every object can be directed into: a toolbar window whose
// commands, menus, activation, closing question and placement go to its view
// director when it has one.
#pragma once

#include "client/viewdirector.h"
#include "framework/windows/toolbarwind.h"

class CQVEnclosingWind : public CTBWind, public CDirectedView {
public:
    static constexpr int32_t kClassID = 171;

    explicit CQVEnclosingWind(CViewDirector* director) : CDirectedView(director) {}
    // Detaches the director (it forgets this window) and destroys it.
    ~CQVEnclosingWind() override;

    bool IsA(int32_t classId) const override { return classId == kClassID || CTBWind::IsA(classId); }
    const tPropListItem* GetPropertyTablePtr() const override;
    CQVEnclosingWind* GetEnclosingWind() override { return this; }
    long DoCommand(long cmd) override;
    void UpdateMenus() override;
    void Activate() override;
    int CanClose() override;
    void Select() override;
    void WindowChanged(tWindowChanged kind) override;
    int HandleCommandTitleBarClick(TQPoint where) override;
    int GetStdRect(RECT* r) override;
    // A changed toolbar or status-bar box goes to the director.
    bool ValidateTBControl(CBox* box) override;
    // The split bar places itself again after the zoom.
    void Zoom(tZoomCodes code) override;
    // Drawing runs with the object's settings document current; the files
    // current before come back afterwards.
    void Prepare() override;
    void UnPrepare() override;
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    // The print job gets the director's banners; after printing the window's
    // printing preferences are let go.
    void PrePrintActions(CPrint* job) override;
    void PostPrintActions(CPrint* job) override;

    int16_t GetFrameAtrrs() const { return mFrameAttrs; }
    void* GetSourceWindow() const { return fSourceWindow; }
    void SetSourceWindow(void* window) { fSourceWindow = window; }

private:
    void* fSourceWindow = nullptr;
};

// The class registry's maker of an enclosing window (without a director).
CPropertyRoot* ClassRegCQVEnclosingWind();
// Registers the client core's property classes; false when one is refused.
bool RegisterClientCoreClasses();
