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
#include "framework/forms/form.h"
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

// The text a form's box shows; empty when it shows none.
inline std::string BoxText(CForm* form, int16_t id) {
    char buf[256];
    int32_t length = 255;
    if (!form->GetText(form->GetBoxPtr(id), buf, &length)) return "";
    return std::string(buf, static_cast<size_t>(length));
}

// A window's title.
inline std::string TitleOf(CWin* w) {
    unsigned char t[256];
    w->GetTitle(t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// The log lines that start with `prefix`, in order.
inline std::vector<std::string> LinesWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : Lines()) {
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
}

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = qvharness::OpenStage();
        ASSERT_EQ(app->IApp(0), 0);
    }

    void TearDown() override {
        for (CView* v : roots) {
            if (IsValidView(v)) v->Dispose();
        }
        roots.clear();
        qvharness::CloseStage();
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

    static void Drain() { qvharness::DrainMessages(); }
    static void MakeMenu(const std::vector<long>& cmds) { qvharness::BuildTestMenu(cmds); }

    CRecordingApp* app = nullptr;
    std::vector<CView*> roots;
};

}  // namespace fwtest
