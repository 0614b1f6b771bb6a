// The splash window of start-up: a borderless topmost window showing picture
// 'PICT' 999 over the frame, shown without activation, closed by the second
// pass of its timer, a click on the picture or command 133.
#pragma once

#include "framework/graphics/imagepane.h"
#include "framework/windows/timer.h"
#include "framework/windows/wind.h"

class CSplashTimer;

inline constexpr int16_t kSplashPictureID = 999;
inline constexpr int kSplashPlacementKey = 106;
inline constexpr int kSplashPaneID = 1235;
// Borderless topmost tool window, kept top-level in MDI mode.
inline constexpr uint16_t kSplashFlags = kWFTopLevel | kWFTopmostTool;

class CSplash : public CWind {
public:
    CSplash() = default;
    ~CSplash() override;

    // Builds and shows the window: 0, 6001, -1 (no usable picture 999) or the
    // window's error. On an error the caller disposes the object.
    int ISplash();
    CSplashTimer* GetTimer() const { return mTimer; }

private:
    CSplashTimer* mTimer = nullptr;
};

// Its picture: a click closes the splash window.
class CSplashImagePane : public CImagePane {
public:
    void Click(TQPoint where) override;
};

// Due at the first timer pass (as every new timer); the second pass closes the
// splash window.
class CSplashTimer : public CTimer {
public:
    static constexpr unsigned long kInterval = 60;
    CSplashTimer() = default;
    int Passes() const { return mPasses; }

protected:
    unsigned long Slice() override;

private:
    int mPasses = 0;
};

// The splash window while it exists.
extern CSplash* gpSplash;
