// The world's administration: the server's session monitor and its controls.
//
//   session port=N [kind=N] [action=N] [flags=N] [user=TEXT] [id=TEXT]
//           [last=TEXT] [open=HEX]
//                     one port of the server's session monitor, in the order
//                     given (the row is its place among the session lines)
//
// An administrator (privilege 0x80) opens the monitor as object 8 with sub id
// -1 (request 7): the open reply of an object of type 16, then one session
// record a port (object data 26) and the end of data. Request 53 (an
// administrative control, such as logging a user off) is recorded. A user who
// is not an administrator is refused.
//
// The directory administration lists the world's persons: a search (request
// 41) answers a new list object and one user entry (object data 11) for each
// person whose name (search by name) or user ID (by user ID) matches the
// pattern, then the end of data. A person's user ID is the first word of the
// name in lower case, its client id 1000 + its place among the persons.
// Deleting an entry (request 65) removes the person from later searches; the
// logged-in user's own entry is refused (error 1010).
//
// A résumé (request 52) is recorded with its object, row and kind and
// answered with error 1043 (none kept).
//
// A new directory entry (request 13 of type 21, the administrator's New User,
// New Gateway Route and New Remote Name) is recorded with its name and form
// and opens as a new object of type 17 on the server's form for that kind of
// entry (kUserEntryForm, kRouteEntryForm, kRemoteNameEntryForm; the create
// names 0, 107 or 108), then the end of its data, so that the entry's form
// opens in the client:
//   new entry name=NAME form=F
//   new entry obj=ID form=S opened
// A user who is not an administrator is refused (error 1010).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/peer/peer_compose.h"
#include "tests/peer/peer_runner.h"

namespace peer {

struct WorldSession {
    uint8_t kind = 0;
    uint16_t port = 0;
    uint8_t action = 0;
    uint16_t flags = 0;
    std::string user, id, last;
    std::vector<uint8_t> open;
};

// Takes a "session" line (its words after the first); false with a reason.
bool ParseSessionLine(const std::vector<std::string>& words, std::vector<WorldSession>* out, std::string* error);

// Object data 26 for one port: the record's fixed part from offset 8 (the
// port kind, the port number and the next word most significant byte first,
// the action, the status flags in the client's byte order), then the user's
// name, the user ID, the last object and the open objects as length-prefixed
// strings one after the other.
std::vector<uint8_t> EncodeSession(int16_t objID, int16_t row, const WorldSession& s);

// A person's user ID: the first word of the name in lower case.
std::string PersonUserID(const std::string& name);

// The server's forms of new directory entries ('QVuf' resources of the
// world, tools/gen_item_forms.py), and the form a create's form id (0 user,
// 107 gateway route, 108 remote name) opens on; 0 for any other.
inline constexpr int16_t kUserEntryForm = 2200;
inline constexpr int16_t kRouteEntryForm = 2207;
inline constexpr int16_t kRemoteNameEntryForm = 2208;
int16_t EntryFormFor(int16_t createForm);

class AdminServer {
public:
    AdminServer(const std::vector<WorldSession>& sessions, const std::vector<WorldPerson>& persons, Peer* peer,
                Transcript* out, int charset)
        : sessions_(sessions), persons_(persons), peer_(peer), out_(out), charset_(charset) {}
    // True when the request was the monitor's open, an administrative
    // control or one of the directory administration; `privileges` and
    // `user` are the logged-in user's.
    bool Take(int cmd, const std::vector<uint8_t>& p, uint32_t privileges, const std::string& user,
              int16_t* nextObject);

private:
    bool OpenMonitor(const std::vector<uint8_t>& p, uint32_t privileges, int16_t* nextObject);
    bool Search(const std::vector<uint8_t>& p, int16_t* nextObject);
    bool Delete(const std::vector<uint8_t>& p, const std::string& user);
    bool NewEntry(const std::vector<uint8_t>& p, uint32_t privileges, int16_t* nextObject);
    // Answers the request with the error; true.
    bool Refuse(int cmd, uint16_t error);

    const std::vector<WorldSession>& sessions_;
    const std::vector<WorldPerson>& persons_;
    std::vector<bool> deleted_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    int16_t monitor_ = -1;
};

}  // namespace peer
