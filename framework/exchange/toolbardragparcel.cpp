/*
 * Tracks which of four strips along a window's sides the pointer is over. AdjustToDragOverPt sets
 * mChosen, FrameItems brings the drawn outline into step with it, and GetData hands out the
 * matching command.
 */
#include "framework/exchange/toolbardragparcel.h"

#include <cstdint>

#include "foundation/handles.h"
#include "framework/exchange/dragdroptypes.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/toolbar.h"

namespace {

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

CToolBarDragParcel::CToolBarDragParcel(const RECT& a) {
    const int t = kZoneThickness;
    // In the order the pointer is tested: top, left, right, bottom.
    mZones[0] = RECT{a.left, a.top, a.right, a.top + t};
    mZoneCommands[0] = kCmdDockTop;
    // For an area of 200 by 100 at 0,0 the strips are {0,0,200,23}, {0,24,23,76}, {177,24,200,76}
    // and {0,77,200,100}. At a height of 48 or less the side strips are empty.
    mZones[1] = RECT{a.left, a.top + t + 1, a.left + t, a.bottom - t - 1};
    mZoneCommands[1] = kCmdDockLeft;
    mZones[2] = RECT{a.right - t, a.top + t + 1, a.right, a.bottom - t - 1};
    mZoneCommands[2] = kCmdDockRight;
    mZones[3] = RECT{a.left, a.bottom - t, a.right, a.bottom};
    mZoneCommands[3] = kCmdDockBottom;
}

int CToolBarDragParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    if (type != dtQVToolBarPlace) return kParcelNoSuchKind;
    if (!handle) return 0;
    const int32_t cmd = static_cast<int32_t>(GetChosenCommand());
    return TQPtrToXHandle(&cmd, handle, sizeof cmd) == 0 ? 0 : kParcelNoMemory;
}

void CToolBarDragParcel::FrameItems(int32_t, int32_t) {
    if (mShown == mChosen) return;
    if (mShown >= 0) TQFrameRect(&mZones[mShown]);
    // Inverting an outline twice restores the screen, so mShown must name what is drawn, even
    // after ResetChoice.
    if (mChosen >= 0) TQFrameRect(&mZones[mChosen]);
    mShown = mChosen;
}

long CToolBarDragParcel::AdjustToDragOverPt(POINT screen) {
    for (int i = 0; i < kZoneCount; ++i) {
        if (Contains(mZones[i], screen)) {
            mChosen = i;
            return kDragResultMove;
        }
    }
    mChosen = -1;
    return kDragResultNone;
}
