// What a world's server tells a logged-in session: the user's preference
// object (object 6, opened by request 7 with sub id -1) and logoff warnings
// (reply 38), and the session's values (object -3), scripted in the world file:
//   server ... display=TEXT
//   user ... first=TEXT last=TEXT warn=REASON:SECONDS[,REASON:SECONDS...]
// sends each warning once the user's desktop is open.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace peer {

using WorldWarnings = std::vector<std::pair<int, int>>;

// The preferences every user of a world has: field 1150 (a number, 1) and
// field 2097 (a number, 3).
inline constexpr int kPrefsObject = 6;

struct PeerReply {
    int code;
    std::vector<uint8_t> bytes;
};

// The replies to the open of the preference object that gets the id: reply 7
// (its 22 bytes of object information at byte 8), one reply 8 per field, and
// the end of the data (reply 8, data type 24).
std::vector<PeerReply> PrefsObjectReplies(int16_t id, int charset);
// The same for the special open of the preference object (request 63): the
// open record from offset 8 of reply 63.
std::vector<PeerReply> PrefsSpecialOpenReplies(int16_t id, int charset);

// The session object's (-3) values sent right after a login: fields 7001 and
// 7003 (the user's first and last name) and, when given, 7004 (the display
// name of the connection), each as one field of object data; empty values are
// not sent. A desktop style above 0 goes as field 1276 (2: the explorer).
std::vector<PeerReply> SessionDataReplies(const std::string& first, const std::string& last,
                                          const std::string& display, int style = 0);

// Parses "r:s,r:s"; false for anything else (reason 0-255, seconds 0-65535).
bool ParseWarnings(const std::string& text, WorldWarnings* out);

// Reply 38: the reason in byte 2 and the seconds left at byte 4, big-endian.
std::vector<uint8_t> EncodeWarnLogoff(int reason, int seconds);

}  // namespace peer
