// Editor host tests: an editor host in a shown window over the fixed-metrics
// measurer, a recording host for a bare editing pane, and a menu bar that
// records the state the pane gives its commands.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/doceditor.h"
#include "foundation/menubar.h"
#include "foundation/resfile.h"
#include "platform/resources.h"
#include "framework/windows/prefs.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/editor/edit_fixture.h"
#include "tests/scripting/scripted_input.h"

namespace edtest {

// What the editing pane asks of its host, recorded.
class HookHost : public RecordingHost {
public:
    int OpenURL(const char* url, const char* target, unsigned short word) override {
        opened.push_back(url ? url : "(null)");
        return 0;
    }
    int RequestAttachmentByName(CDocImage*, int forSave) override {
        requested.push_back(forSave);
        return 0;
    }
    // The server connection the host is tied to (0: none).
    uint32_t MyConnectPtr() override { return connection; }
    std::vector<std::string> opened;
    std::vector<int> requested;
    uint32_t connection = 0;
};

// The states the pane sets, by command.
class RecordingMenuBar : public CMenuBar {
public:
    bool EnableCmd(int32_t command) override {
        enabled.insert(command);
        return true;
    }
    bool DisableCmd(int32_t command) override {
        enabled.erase(command);
        return true;
    }
    bool CheckCmd(int32_t command) override {
        checked.insert(command);
        return true;
    }
    void EnablePeers(int32_t command, int kind) override { peers.insert(command); }
    void SetMenuLabel(int32_t command, ConstStringPtr label) override {
        labels[command] = std::string(reinterpret_cast<const char*>(label + 1), label[0]);
    }
    void GetMenuLabel(int32_t command, StringPtr label, int16_t max) override {
        const std::string& s = labels[command];
        label[0] = uint8_t(std::min<size_t>(s.size(), size_t(max)));
        std::copy(s.begin(), s.begin() + label[0], label + 1);
    }
    bool On(int32_t command) const { return enabled.count(command) != 0; }
    std::set<int32_t> enabled, checked, peers;
    std::map<int32_t, std::string> labels;
};

class HostTest : public EditTest {
protected:
    // The program's own resources (templates, icons, menu texts) are read as
    // the program reads them.
    void SetUp() override {
        EditTest::SetUp();
        if (!gpAppResFile) {
            program = new CWinResFile;
            if (program->IByInstance(QvProgramInstance()) == 0) gpAppResFile = program;
        }
    }
    void TearDown() override {
        if (program) {
            if (gpAppResFile == program) gpAppResFile = nullptr;
            program->Dispose();
            program = nullptr;
        }
        if (menus) {
            gMenuBar = savedBar;
            delete menus;
            menus = nullptr;
        }
        gEvent = tTQEvent{};
        EditTest::TearDown();
    }

    // A host of the given size filling a window, with the given creation flags.
    CDocEditor* MakeHost(uint16_t flags, CGlobalPrefs* prefs = nullptr, int width = 500, int height = 300) {
        win = Window("Host", RECT{40, 40, 40 + width + 40, 40 + height + 60});
        editor = new CDocEditor(prefs);
        RECT r{0, 0, width, height};
        EXPECT_EQ(editor->IDocEditor(1, &r, win, win, flags), 0);
        win->Show();
        Drain();
        pane = editor->GetEditPane();
        return editor;
    }

    // The menu state the pane sets, in a fresh recording bar.
    RecordingMenuBar& Menus(int rightButton = 0) {
        if (!menus) {
            savedBar = gMenuBar;
            menus = new RecordingMenuBar;
            gMenuBar = menus;
        }
        menus->enabled.clear();
        menus->checked.clear();
        menus->peers.clear();
        gEvent.rightButton = rightButton;
        pane->UpdateMenus();
        gEvent.rightButton = 0;
        return *menus;
    }

    // The colour drawn at a point of a child window (0xRRGGBB).
    uint32_t Drawn(HWND child, int x, int y) const {
        POINT p{x, y};
        ClientToScreen(child, &p);
        HWND top = win->GetWindHnd();
        RECT tr;
        GetWindowRect(top, &tr);
        QvSurface* s = QvWindowSurface(top);
        return QvSurfacePixels(s)[size_t(p.y - tr.top) * (QvSurfaceStride(s) / 4) + size_t(p.x - tr.left)] & 0xFFFFFFu;
    }
    static uint32_t Rgb(COLORREF c) {
        return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
    }

    // Runs the message loop until the scripted input has all been given.
    static void PlayInput() {
        while (QvInputScriptActive()) {
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        Drain();
    }

    static RECT Exterior(CView* v) {
        RECT r{};
        v->GetExteriorRect(&r);
        return r;
    }

    CDocEditor* editor = nullptr;
    CWinResFile* program = nullptr;
    RecordingMenuBar* menus = nullptr;
    CMenuBar* savedBar = nullptr;
};

}  // namespace edtest
