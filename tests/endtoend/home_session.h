// The application in this process on the fake clock, connecting to a test
// server with the home document "home.qv" that logs user demo in
// automatically; the test drives the main loop one pass at a time.
#pragma once

#include <functional>
#include <string>

#include "client/clientconn.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/app_stage.h"

namespace appe2e {

// The first client connection that is logged in; none while there is none.
inline CQVClientConnObj* LoggedInClient() {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
        if (auto* client = dynamic_cast<CQVClientConnObj*>(c); client && c->GetSessionState() == kStateLoggedIn)
            return client;
    return nullptr;
}

struct HomeSession {
    // Starts the server with `world`, writes the home document (then lets
    // `prepare` add to it), starts the application and asks it to connect.
    // False with the reason.
    bool Start(const std::string& world, std::string* why, const std::function<void()>& prepare = {}) {
        if (!peer.Start(world, why)) return false;
        if (!home.Use(qvtest::Home(), peer.Port()) || !home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret"))) {
            *why = "cannot write the home document";
            return false;
        }
        if (prepare) prepare();
        QvClockUseFake(true);
        QvClockSetFake(1000000);
        app = appstage::NewApp();
        if (app->IQVApp("") != 0) {
            *why = "the application did not start";
            return false;
        }
        app->DoCommand(kCmdConnectToHome);
        return true;
    }
    void Pass() {
        appstage::Pass(app);
        QvPollDescriptors(1);
        QvClockAdvance(16);
    }
    bool PassUntil(const std::function<bool()>& done, int ms = 30000) {
        return WaitUntil([&] {
            Pass();
            return done();
        }, ms);
    }
    // Quits the application; true when the server saw the logoff.
    bool End() {
        app->DoCommand(kCmdAppQuit);
        appstage::EndApp(app);
        app = nullptr;
        QvClockUseFake(false);
        return peer.WaitFor("[1] logoff answered");
    }

    WorldPeer peer;
    ClientHome home;
    CQVApp* app = nullptr;
};

}  // namespace appe2e
