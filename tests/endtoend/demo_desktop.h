// The demo world on the X display: the test server serving it, a home whose
// settings document logs in as demo by itself, and the program started on that
// home with its desktop shown and settled. The one opening the display tests of
// the demo share.
#pragma once

#include <csignal>
#include <memory>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"

namespace appe2e {

class DemoDesktop {
public:
    // Starts the server and the program, and waits for the desktop's window.
    // Empty, else what went wrong.
    std::string Start() {
        std::string why;
        if (!peer.Start(DemoWorld(), &why)) return "the server did not start: " + why;
        if (!home.Make(peer.Port()) || !home.WriteDoc("demo.qv", AutoLoginDoc("demo", "demo")))
            return "the home was not made";
        return StartClient(1, DemoRows());
    }
    // Starts the program (again) on the same home: empty when its desktop came
    // with `rows` rows on the server's connection `conn` and its window has
    // settled, else what went wrong.
    std::string StartClient(int conn, int rows) {
        client = std::make_unique<Client>(home, "demo");
        if (!client->StartOnDisplay({home.Doc("demo.qv")})) return "the program did not start";
        if (!peer.WaitFor("[" + std::to_string(conn) + "] desktop obj=50 opened with " + std::to_string(rows) +
                          " row(s)"))
            return peer.Text() + "--- the program said:\n" + client->ErrText();
        desktop = FindWindow(kDemoDesktopTitle);
        if (desktop.empty()) return "no desktop window\n" + client->ErrText();
        Settle(desktop);
        return {};
    }
    // Ends the program as the desktop's session would (SIGTERM): empty when it
    // ended well, else how it ended.
    std::string StopClient() {
        if (!client) return {};
        client->Signal(SIGTERM);
        const int status = client->Wait();
        std::string why =
            status == 0 ? "" : "the program ended with " + std::to_string(status) + "\n" + client->ErrText();
        client.reset();
        return why;
    }

    WorldPeer peer;
    ClientHome home;
    std::unique_ptr<Client> client;
    std::string desktop;  // the desktop's window, as xdotool names it
};

}  // namespace appe2e
