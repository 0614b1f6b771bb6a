// What a world's server tells a logged-in session unasked: logoff warnings
// (reply 38), scripted in the world file per user:
//   user ... warn=REASON:SECONDS[,REASON:SECONDS...]
// sends each warning once the user's desktop is open.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace peer {

using WorldWarnings = std::vector<std::pair<int, int>>;

// Parses "r:s,r:s"; false for anything else (reason 0-255, seconds 0-65535).
bool ParseWarnings(const std::string& text, WorldWarnings* out);

// Reply 38: the reason in byte 2 and the seconds left at byte 4, big-endian.
std::vector<uint8_t> EncodeWarnLogoff(int reason, int seconds);

}  // namespace peer
