// The parcel of a docked toolbar being dragged to another side of its window.
// It carries no data of its own: it knows the window's content area (in screen
// coordinates) and the four strips along its sides where the toolbar can be
// dropped, and which of them the pointer is over. Dropped, it answers the
// docking command of that strip.
#pragma once

#include "framework/exchange/parcel.h"

class CToolBarDragParcel : public CParcel {
public:
    // How thick each drop strip is; the side strips keep this far (plus one
    // pixel) from the top and bottom edges.
    static constexpr int kZoneThickness = 23;
    static constexpr int kZoneCount = 4;

    // `area`: the window's content area without the toolbar, in screen
    // coordinates.
    explicit CToolBarDragParcel(const RECT& area);

    // Item 0 as dtQVToolBarPlace only: the chosen docking command (645 .. 648,
    // or -1 while the pointer is over no strip) as 4 bytes.
    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    // Inverts the outline of the chosen strip after inverting back the one shown
    // before; nothing when they are the same. The offset is not used: the strips
    // are in screen coordinates already.
    void FrameItems(int32_t dx, int32_t dy) override;

    // Chooses the strip under a screen point (tested top, left, right, bottom):
    // 2 (a move) when there is one, 0 when the point is over none.
    long AdjustToDragOverPt(POINT screen);
    // The chosen docking command, or -1.
    long GetChosenCommand() const { return mChosen < 0 ? -1 : mZoneCommands[mChosen]; }
    // Forgets the choice (after the drop).
    void ResetChoice() { mChosen = -1; }

private:
    RECT mZones[kZoneCount]{};
    long mZoneCommands[kZoneCount]{};
    int mChosen = -1;
    int mShown = -1;
};
