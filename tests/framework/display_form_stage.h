// The stage of the display tests of forms: a display session on a real X
// display (Xvfb under tools/test), the application started, the display driver
// running and a shown top-level window holding a form, all closed again after
// the test in the reverse order.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "foundation/handles.h"
#include "platform/display_sdl.h"
#include "tests/harness/form_harness.h"
#include "tests/harness/recording_app.h"
#include "tests/support/display_session.h"

namespace fwtest {

class DisplayFormTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (window != nullptr) window->Dispose();
        window = nullptr;
        ReleaseResources();
        if (staged) qvharness::CloseStage();
        if (started) QvDisplayStop();
    }
    // Resources a test opened for its form, released after the window went.
    virtual void ReleaseResources() {}

    // Opens the display session (the outside tools it needs must be there):
    // "" when the test can go on, else why it is skipped.
    std::string OpenSession(std::initializer_list<const char*> tools) { return session_.Open(tools); }
    bool StartApplication() {
        staged = true;
        return qvharness::OpenStage()->IApp(0) == 0;
    }
    bool StartDisplay() {
        started = QvDisplayStart();
        return started;
    }

    // The window (screen rect `bounds`) with a form pane of size `pane` made
    // from the template in `templ`; null when the form does not load.
    qvharness::CHarnessForm* FormFromHandle(const char* title, RECT bounds, RECT pane, TQHandle templ, int viewId,
                                            int16_t formId) {
        if (!MakeWindow(title, bounds)) return nullptr;
        auto* form = new qvharness::CHarnessForm;
        if (form->IByHandle(viewId, kWFChildPane, &pane, window, window, templ, formId) != 0) return nullptr;
        return form;
    }
    // The same with the template read from the current resources.
    qvharness::CHarnessForm* FormFromResources(const char* title, RECT bounds, RECT pane, TQOSType type,
                                               int16_t formId) {
        if (!MakeWindow(title, bounds)) return nullptr;
        auto* form = new qvharness::CHarnessForm;
        if (form->IGetForm(1001, kWFChildPane, &pane, window, window, type, formId, nullptr, 0) != 0) return nullptr;
        return form;
    }

    qvtest::DisplaySession session_;
    CWin* window = nullptr;
    bool staged = false;
    bool started = false;

private:
    bool MakeWindow(const char* title, RECT bounds) {
        window = new CWin;
        return window->IWin(title, &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp) == 0;
    }
};

}  // namespace fwtest
