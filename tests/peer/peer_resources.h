// What a world's server does with the requests of server forms and of the
// password: request 13 (a new object from a form) is logged with its kind,
// form id, value and form name; request 33 (a password change) checks the old
// password of the logged-in user, keeps the new one for the rest of the
// session and answers reply 33 with 0 or 1003. Passwords never reach the
// transcript: only whether the old one was right and the new one's length.
// Request 68 with the fetch items (1010 = {4, 0}) asks for one of the world's
// resources: answered with reply 68, the file information (object data 43),
// the bytes in chunks (12) and the end (24), or refused with 1081.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace peer {

class Peer;
class Transcript;
struct World;
struct WorldUser;

// "resource type=QVuf id=2001 [sub=N] [name=...] [file=...] data=PATH
// [chunk=N] [info-type=0]".
bool ParseResourceDirective(const std::vector<std::string>& words, World* world, std::string* why);

inline constexpr int kPeerErrBadPassword = 1003;

class ResourceServer {
public:
    ResourceServer(Peer* peer, Transcript* out, const World* world) : peer_(peer), out_(out), world_(world) {}
    // True when the request was one of these. `user` is the logged-in user.
    bool Take(int cmd, const std::vector<uint8_t>& p, const WorldUser* user);
    // The user's password now: a changed one, else the world's.
    std::string PasswordOf(const WorldUser& user) const;

private:
    void Create(const std::vector<uint8_t>& p);
    void ChangePassword(const std::vector<uint8_t>& p, const WorldUser* user);
    // Request 68 carrying the fetch flags; false for an open by path.
    bool Fetch(const std::vector<uint8_t>& p);

    Peer* peer_;
    Transcript* out_;
    const World* world_;
    int16_t nextFetch_ = 700;
    std::map<std::string, std::string> changed_;
};

}  // namespace peer
