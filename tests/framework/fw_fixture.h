// Shared fixture of the framework tests: a fake clock, a clean window layer, and
// a started recording application object (the stand-in of the client's).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "framework/globals.h"
#include "foundation/menubar.h"
#include "framework/windows/app.h"
#include "framework/windows/timer.h"
#include "framework/windows/win.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/winuser.h"
#include "tests/harness/recording_app.h"

namespace fwtest {

using qvharness::CRecordingApp;
using qvharness::CRecordingTimer;
using qvharness::CRecordingWin;

inline std::vector<std::string>& Lines() { return qvharness::Log(); }

// The log lines that start with `prefix`, in order.
inline std::vector<std::string> LinesWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : Lines()) {
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
}

inline void CommandSink(const char* text) {
    long cmd = 0;
    if (std::sscanf(text, "Cmd Msg %ld", &cmd) == 1) qvharness::Record("DoTheCommand " + std::to_string(cmd));
}

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(1000000);
        QvResetWindowing();
        QvResetInput();
        ClearPostedCommands();
        LastSlowIdleTime = TQTickCount();
        LowIdleCount = 0;
        Lines().clear();
        TQSetDebugSink(CommandSink);
        app = new CRecordingApp;
        gApp = app;
        ASSERT_EQ(app->IApp(0), 0);
    }

    void TearDown() override {
        for (CView* v : roots) {
            if (IsValidView(v)) v->Dispose();
        }
        roots.clear();
        while (CTimer::gTimerList) delete CTimer::gTimerList;
        if (gApp) gApp->Dispose();
        gApp = nullptr;
        if (gMenuBar) {
            gMenuBar->Dispose();
            gMenuBar = nullptr;
        }
        gGrunt = nullptr;
        gMenusUpToDate = 0;
        TQSetDebugSink(nullptr);
        QvResetWindowing();
        QvResetInput();
        QvClockUseFake(false);
        Lines().clear();
    }

    // A shown top-level window.
    CRecordingWin* Window(const std::string& name, RECT r = {100, 100, 500, 400}, uint16_t extraFlags = 0) {
        auto* w = new CRecordingWin(name);
        EXPECT_EQ(w->IWin(name.c_str(), &r, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel | extraFlags,
                          nullptr, gApp),
                  0);
        roots.push_back(w);
        return w;
    }

    CRecordingWin* Pane(const std::string& name, CView* parent, RECT r = {10, 10, 110, 60}, uint16_t extra = 0) {
        auto* p = new CRecordingWin(name);
        EXPECT_EQ(p->IWin(name.c_str(), &r, 2, kWFChildPane | extra, parent, parent), 0);
        return p;
    }

    // Dispatches the waiting messages (painting included) without time passing.
    static void Drain() {
        MSG m;
        for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    // A menu bar with a "Test" menu holding the commands, and an empty Help menu.
    static void MakeMenu(const std::vector<long>& cmds) {
        if (!gMenuBar) gMenuBar = new CMenuBar;
        static const unsigned char kTest[] = "\x04Test";
        static const unsigned char kHelp[] = "\x04Help";
        gMenuBar->BuildBegin(0);
        gMenuBar->BuildBeginSubMenu(kTest, 0);
        for (long cmd : cmds) {
            std::string label = std::to_string(cmd);
            if (cmd >= 460 && cmd <= 470) {
                static const char* sizes[] = {"8", "9", "10", "12", "14", "18", "24", "36", "48", "60", "72"};
                label = sizes[cmd - 460];
            }
            unsigned char p[64];
            p[0] = static_cast<unsigned char>(label.size());
            std::memcpy(p + 1, label.data(), label.size());
            gMenuBar->BuildAppendNewItem(p, 0, 0, 0, static_cast<int32_t>(cmd));
        }
        gMenuBar->BuildEndSubMenu();
        gMenuBar->BuildBeginSubMenu(kHelp, 0);
        gMenuBar->BuildEndSubMenu();
        gMenuBar->BuildEnd();
    }

    CRecordingApp* app = nullptr;
    std::vector<CView*> roots;
};

}  // namespace fwtest
