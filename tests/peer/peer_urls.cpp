#include "tests/peer/peer_urls.h"

#include "tests/peer/peer_records.h"

namespace peer {

namespace {
constexpr int kFieldName = 1003;
constexpr int kFieldNumber = 40;
constexpr int kFieldUserName = 1008;
constexpr int kTypeText = 0;
constexpr int kTypeLong = 14;
}  // namespace

bool ReadOpenPath(const std::vector<uint8_t>& p, std::vector<PathComponent>* out) {
    out->clear();
    if (p.size() < 4) return false;
    const size_t used = Be16(&p[0]);
    if (4 + used > p.size()) return false;
    for (size_t at = 4; at + 6 <= 4 + used;) {
        const int field = Be16(&p[at]);
        const size_t length = Be16(&p[at + 2]);
        const int type = Be16(&p[at + 4]);
        if (length < 2 || at + 4 + length > 4 + used) return false;
        const uint8_t* value = &p[at + 6];
        const size_t valueLength = length - 2;
        PathComponent c;
        c.field = field;
        if (type == kTypeLong && valueLength == 4 && field == kFieldNumber) {
            c.number = static_cast<int32_t>(Be32(value));
        } else if (type == kTypeText && valueLength >= 1 && value[0] + 1u <= valueLength &&
                   (field == kFieldName || field == kFieldUserName)) {
            c.name.assign(reinterpret_cast<const char*>(value + 1), value[0]);
        } else if (field == kFieldName || field == kFieldUserName || field == kFieldNumber) {
            return false;
        } else {
            at += 4 + length;
            continue;  // the kind fields ahead of the path
        }
        out->push_back(c);
        at += 4 + length;
    }
    return true;
}

std::string DescribePath(const std::vector<PathComponent>& path) {
    std::string text;
    for (const PathComponent& c : path) {
        if (!text.empty()) text += ' ';
        text += std::to_string(c.field) + "=" + (c.field == kFieldNumber ? std::to_string(c.number) : c.name);
    }
    return text;
}

}  // namespace peer
