// The connection's own commands as the served world sees them: the server
// controls of the administration menu (request 53), the server configuration
// form (request 46), an administrator's message to every user (request 39),
// and the user's edits of the preferences object sent
// back as field data.
//
// Transcript lines: "control code=C", "config requested", "pref-edit obj=O
// id=I type=T value=HEX", "broadcast text=T", "chat codes HEX" (the packed fields the session
// object hears).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/peer/peer_transport.h"

namespace peer {

class ConnCommandsServer {
public:
    ConnCommandsServer(Transcript* out, int16_t prefsObject) : out_(out), prefsObject_(prefsObject) {}
    // True when the request was one of these (request 53 and 46 are taken
    // without an answer; field data of the preferences object are logged).
    bool Take(int cmd, const std::vector<uint8_t>& p);

private:
    Transcript* out_;
    int16_t prefsObject_;
};

}  // namespace peer
