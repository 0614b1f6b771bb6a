// The client's application object in this process, started as the program's
// start-up starts it (transports registered, the connection layer initialised)
// and ended as the program ends it; and one pass of its main loop that never
// waits. The tests and benchmarks that drive it in-process share these.
#pragma once

#include "client/connobject.h"
#include "client/qvapp.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "link/transports/transports.h"
#include "platform/resources.h"
#include "platform/winuser.h"

namespace appstage {

// The program's own resources (its forms and strings) as the program has them.
inline void UseProgramResources() {
    static CWinResFile file;
    static const bool bound = file.IByInstance(QvProgramInstance()) == 0;
    (void)bound;
    gpAppResFile = &file;
}

// Not yet initialised: the caller runs IQVApp.
inline CQVApp* NewApp() {
    UseProgramResources();
    ZOVRegisterTransports();
    CQVConnObject::Initialize(10);
    QvResetWindowing();
    ClearPostedCommands();
    LastSlowIdleTime = TQTickCount();
    auto* app = new CQVApp;
    gApp = app;
    gQVApp = app;
    return app;
}

inline void EndApp(CQVApp* app) {
    delete app;
    gApp = nullptr;
    gGrunt = nullptr;
    if (gMenuBar) {
        gMenuBar->Dispose();
        gMenuBar = nullptr;
    }
    ClearPostedCommands();
    QvResetWindowing();
    CQVConnObject::ShutDown();
}

// The messages that wait (the link's notices among them), then the idle work.
inline void Pass(CApp* app) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    app->Idle();
}

}  // namespace appstage
