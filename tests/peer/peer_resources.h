// What a world's server does with the requests of server forms and of the
// password: request 13 (a new object from a form) is logged with its kind,
// form id, value and form name; request 33 (a password change) checks the old
// password of the logged-in user, keeps the new one for the rest of the
// session and answers reply 33 with 0 or 1003. Passwords never reach the
// transcript: only whether the old one was right and the new one's length.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace peer {

class Peer;
class Transcript;
struct WorldUser;

inline constexpr int kPeerErrBadPassword = 1003;

class ResourceServer {
public:
    ResourceServer(Peer* peer, Transcript* out) : peer_(peer), out_(out) {}
    // True when the request was one of these. `user` is the logged-in user.
    bool Take(int cmd, const std::vector<uint8_t>& p, const WorldUser* user);
    // The user's password now: a changed one, else the world's.
    std::string PasswordOf(const WorldUser& user) const;

private:
    void Create(const std::vector<uint8_t>& p);
    void ChangePassword(const std::vector<uint8_t>& p, const WorldUser* user);

    Peer* peer_;
    Transcript* out_;
    std::map<std::string, std::string> changed_;
};

}  // namespace peer
