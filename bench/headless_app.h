// The application object of the window and pane benchmarks: the platform
// headless on the fake clock, a started application, and top-level windows that
// go with it when the benchmark ends. A benchmark may hold several at once (two
// documents side by side): the first one sets the platform up and the last one
// takes it down, so that no stage's windows vanish under another.
#pragma once

#include <cstdlib>
#include <vector>

#include "framework/windows/app.h"
#include "framework/windows/win.h"
#include "platform/clock.h"
#include "platform/winuser.h"

namespace qvbench {

class BenchApp : public CApp {};

class HeadlessApp {
public:
    HeadlessApp() {
        if (Live()++ > 0) {
            app = static_cast<BenchApp*>(gApp);
            return;
        }
        setenv("QV_DISPLAY", "headless", 0);
        QvClockUseFake(true);
        QvClockSetFake(1000000);
        QvResetWindowing();
        app = new BenchApp;
        gApp = app;
        app->IApp(0);
    }
    ~HeadlessApp() {
        for (CWin* w : windows_) w->Dispose();
        if (--Live() > 0) return;
        app->Dispose();
        gApp = nullptr;
        gGrunt = nullptr;
        QvResetWindowing();
        QvClockUseFake(false);
    }
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    // A top-level window with a caption at r (not yet shown).
    CWin* Window(RECT r) {
        auto* w = new CWin;
        w->IWin("bench", &r, 1, kWFCaption | kWFTopLevel, nullptr, gApp);
        windows_.push_back(w);
        return w;
    }

    BenchApp* app;

private:
    static int& Live() {
        static int live = 0;
        return live;
    }
    std::vector<CWin*> windows_;
};

}  // namespace qvbench
