// The generic pane every object can be directed into, and the split bar that
// tells the director of its window when the user moved it. The pane sends its
// commands, menus, activation, closing question and drags to its view director
// when it has one; closing the pane lets go of the director and empties it.
#pragma once

#include "client/viewdirector.h"
#include "framework/windows/pane.h"
#include "framework/windows/splitbar.h"

class CQVEnclosingPane : public CPane, public CDirectedView {
public:
    static constexpr int32_t kClassID = 170;

    explicit CQVEnclosingPane(CViewDirector* director) : CDirectedView(director) {}
    // Detaches the director (it forgets this pane) and destroys it.
    ~CQVEnclosingPane() override;

    bool IsA(int32_t classId) const override { return classId == kClassID || CPane::IsA(classId); }
    const tPropListItem* GetPropertyTablePtr() const override;
    CQVEnclosingPane* GetEnclosingPane() override { return this; }
    CQVEnclosingWind* GetEnclosingWind() override;

    void Activate() override;
    // The director's commands; without one, Print (9) prints the pane.
    long DoCommand(long cmd) override;
    void UpdateMenus() override;
    int CanClose() override;
    void GetTimeZonePrefs(long* zone, long* dst) override;
    void Prepare() override;
    void UnPrepare() override;
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    void PrePrintActions(CPrint* job) override;
    // Lets go of the director (destroying it) and disposes every child view.
    void Close() override;
    // The first child that takes the focus gets it.
    void GotFocus() override;
    // Every child pane follows the change of the pane's size.
    void AdjustSize(int dx, int dy) override;
    void SetExteriorRect(RECT* r) override;

private:
    void ResizeChildren(int dx, int dy);
};

// The split bar of a directed window: after the user's click the director
// hears that the bar moved.
class CQVSplitBar : public CSplitBar {
public:
    explicit CQVSplitBar(CViewDirector* director) : fDirector(director) {}
    void Click(TQPoint where) override;
    CViewDirector* GetDirector() const { return fDirector; }
    void SetDirector(CViewDirector* director) { fDirector = director; }

private:
    CViewDirector* fDirector;
};

// The class registry's maker of an enclosing pane (without a director).
CPropertyRoot* ClassRegCQVEnclosingPane();
