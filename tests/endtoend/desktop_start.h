// The start the program's display tests share: the test server on a world, a
// home that logs in as "demo", the program on the display, and its desktop
// window once the desktop's row arrived.
#pragma once

#include <poll.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"

namespace appe2e {

struct ShownDesktop {
    WorldPeer peer;
    ClientHome home;
    std::unique_ptr<Client> client;
    std::string window;
    Geometry geometry;

    // Empty when the desktop is on the screen and settled, else what went wrong.
    // `program`, when given, is the program file to run; `rows` is the number
    // of the world's desktop rows; `title` the desktop window's title ("Desktop",
    // and after a slash the user's name when the world gives the user one).
    std::string Start(const std::string& world, const std::string& program = {}, int rows = 1,
                      const std::string& title = "Desktop") {
        std::string why;
        if (!peer.Start(world, &why)) return why;
        if (!home.Make(peer.Port())) return "the home was not made";
        if (!home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret"))) return "the settings document was not written";
        client = std::make_unique<Client>(home, "client");
        if (!program.empty()) client->UseProgram(program);
        if (!client->StartOnDisplay()) return "the program did not start";
        if (!peer.WaitFor("[1] desktop obj=50 opened with " + std::to_string(rows) + " row(s)"))
            return peer.Text() + "--- the program said:\n" + client->ErrText();
        window = FindWindow(title);
        if (window.empty()) return "no desktop window";
        Settle(window);
        geometry = GeometryOf(window);
        return {};
    }

    // Double-clicks the desktop's first row, waits for the server's `opened`
    // line and the window titled `title`, and gives that window's geometry in
    // `g` once it settled. Empty, else what went wrong.
    std::string OpenFirstRow(const std::string& opened, const std::string& title, Geometry* g) {
        const std::string at = std::to_string(geometry.x + 80) + " " + std::to_string(geometry.y + 61);
        if (std::system(("xdotool mousemove " + at + " click --repeat 2 --delay 80 1").c_str()) != 0)
            return "xdotool failed";
        if (!peer.WaitFor(opened)) return peer.Text() + "--- the program said:\n" + client->ErrText();
        const std::string w = FindWindow(title);
        if (w.empty()) return "no window titled " + title;
        Settle(w);
        *g = GeometryOf(w);
        return {};
    }

    // Ends the program (SIGTERM) and then the server, when the program was
    // started. Empty when both ended cleanly, else what went wrong.
    std::string Stop() {
        if (!client) return {};
        client->Signal(SIGTERM);
        std::string why;
        if (const int status = client->Wait(); status != 0)
            why = "the program ended with " + std::to_string(status) + "\n" + client->ErrText();
        if (const int status = peer.Stop(); status != 0) why += "the server ended with " + std::to_string(status);
        client.reset();
        return why;
    }
};

}  // namespace appe2e
