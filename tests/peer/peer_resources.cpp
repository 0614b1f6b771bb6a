#include "tests/peer/peer_resources.h"

#include <algorithm>
#include <cctype>

#include "tests/peer/peer_records.h"
#include "tests/peer/peer_runner.h"
#include "tests/peer/peer_world.h"

namespace peer {

namespace {

constexpr int kReplyBit = 0x80;
constexpr size_t kCreateNameAt = 2;
constexpr size_t kCreateFormAt = 28;
constexpr size_t kCreateValueAt = 30;
constexpr size_t kCreateContainerAt = 46;
constexpr size_t kOldPasswordAt = 0;
constexpr size_t kNewPasswordAt = 13;
constexpr size_t kPasswordMax = 12;

std::string Counted(const std::vector<uint8_t>& p, size_t at, size_t room) {
    if (at >= p.size()) return "";
    size_t n = std::min<size_t>(p[at], room);
    n = std::min(n, p.size() - at - 1);
    return std::string(reinterpret_cast<const char*>(&p[at + 1]), n);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool ResourceServer::Take(int cmd, const std::vector<uint8_t>& p, const WorldUser* user) {
    if (cmd == 13 && p.size() >= 50) {
        Create(p);
        return true;
    }
    if (cmd == 33) {
        ChangePassword(p, user);
        return true;
    }
    return false;
}

std::string ResourceServer::PasswordOf(const WorldUser& user) const {
    auto it = changed_.find(Upper(user.name));
    return it == changed_.end() ? user.password : it->second;
}

void ResourceServer::Create(const std::vector<uint8_t>& p) {
    const int container = Be16(&p[kCreateContainerAt]) ? static_cast<int16_t>(Be16(&p[kCreateContainerAt + 2])) : -1;
    out_->Log("create kind=%d form=%d value=%d container=%d name=%s len=%zu", p[0],
              static_cast<int16_t>(Be16(&p[kCreateFormAt])), static_cast<int16_t>(Be16(&p[kCreateValueAt])),
              container, Counted(p, kCreateNameAt, 23).c_str(), p.size());
}

void ResourceServer::ChangePassword(const std::vector<uint8_t>& p, const WorldUser* user) {
    uint8_t r[36] = {};
    int error = kPeerErrBadPassword;
    if (user && p.size() > kNewPasswordAt) {
        const std::string old = Counted(p, kOldPasswordAt, kPasswordMax);
        const std::string typed = Counted(p, kNewPasswordAt, kPasswordMax);
        const bool right = Upper(old) == Upper(PasswordOf(*user).substr(0, kPasswordMax));
        if (right && !typed.empty()) {
            changed_[Upper(user->name)] = typed;
            error = 0;
        }
        out_->Log("password user=%s old=%s new-length=%zu %s", user->name.c_str(), right ? "right" : "wrong",
                  typed.size(), error ? "kept" : "changed");
    } else {
        out_->Log("password refused len=%zu", p.size());
    }
    PutBe16(r, static_cast<uint16_t>(error));
    peer_->Xmit(33 | kReplyBit, r, sizeof r);
}

}  // namespace peer
