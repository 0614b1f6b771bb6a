/*
 * Recognizes a few requests by their code and the leading numbers of the payload, writes one
 * transcript line for each and sends no answer. Whatever it does not recognize, or finds too
 * short, gets false and no log line, so the caller can offer it elsewhere.
 */
#include "tests/peer/peer_conncommands.h"

#include <algorithm>

#include "client/protocol_shapes.h"
#include "tests/peer/peer_records.h"

namespace peer {

namespace {
constexpr int16_t kSessionObject = -3;
}  // namespace

bool ConnCommandsServer::Take(int cmd, const std::vector<uint8_t>& p) {
    if (cmd == 39 && !p.empty()) {
        const size_t length = std::min<size_t>(p[0], p.size() - 1);
        out_->Log("broadcast text=%s", std::string(p.begin() + 1, p.begin() + 1 + static_cast<long>(length)).c_str());
        return true;
    }
    if (cmd == 46) {
        out_->Log("config requested");
        return true;
    }
    if (cmd == 9 && p.size() >= 12 && static_cast<int16_t>(Be16(&p[0])) == kSessionObject && Be16(&p[2]) == 20) {
        const size_t length = std::min<size_t>(Be16(&p[10]), p.size() - 12);
        out_->Log("chat codes %s", Hex(&p[12], length).c_str());
        return true;
    }
    if (cmd == 9 && p.size() >= 4 && static_cast<int16_t>(Be16(&p[0])) == prefsObject_) {
        const int field = Be16(&p[2]);
        const tReq9Layout l = Req9LayoutOf(field);
        // The two bytes at the value's offset are its type word, read below, so they must be
        // present.
        if (l.shape == tReq9Shape::kOwn || p.size() < static_cast<size_t>(l.valueOffset) + 2) return false;
        const size_t length = Be16(&p[l.lengthOffset]);
        // The length counts the type word: a length of 6 logs 4 value bytes.
        if (length < 2 || l.valueOffset + length > p.size()) return false;
        out_->Log("pref-edit obj=%d id=%d type=%d value=%s", prefsObject_, field, Be16(&p[l.valueOffset]),
                  Hex(&p[l.valueOffset + 2], length - 2).c_str());
        return true;
    }
    return false;
}

}  // namespace peer
