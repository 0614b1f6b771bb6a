// A region of the drawing surface: rectangles united and cut out, then used
// to clip, frame, fill or invalidate. Empty regions hold no handle.
#pragma once

#include "framework/windows/fwtypes.h"
#include "platform/wingdi.h"

class TQRegion {
public:
    TQRegion() = default;
    explicit TQRegion(const RECT* rect);
    explicit TQRegion(const TQRegion* other);
    virtual ~TQRegion() { Reset(); }
    TQRegion(const TQRegion&) = delete;
    TQRegion& operator=(const TQRegion&) = delete;

    void Reset();
    bool IsEmpty() const { return region == nullptr; }
    int AddRect(const RECT* rect);
    int AddRgn(const TQRegion* other);
    int ExcludeRect(const RECT* rect);
    // Takes the drawing context's clip region (only into an existing region).
    int CopyFromClipRegion();
    int UseAsClipRegion() const;
    int RectInside(const RECT* rect) const;
    int PointInside(TQPoint point) const;
    // Frames the region with a one-pixel border (black unless told otherwise).
    int Frame(COLORREF colour = RGB(0, 0, 0)) const;
    int Invert() const;
    int Paint(TQRGBColour colour) const;
    int Erase() const { return Paint(TQRGBColour{255, 255, 255, 0}); }
    int Inval(HWND window) const;
    HRGN Handle() const { return region; }

private:
    HRGN region = nullptr;
};
