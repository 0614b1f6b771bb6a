#include "tests/peer/peer_session.h"

#include <cstdlib>
#include <sstream>

namespace peer {

bool ParseWarnings(const std::string& text, WorldWarnings* out) {
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == item.size()) return false;
        char* end = nullptr;
        const long reason = std::strtol(item.c_str(), &end, 10);
        if (end != item.c_str() + colon || reason < 0 || reason > 255) return false;
        const long seconds = std::strtol(item.c_str() + colon + 1, &end, 10);
        if (*end != 0 || seconds < 0 || seconds > 65535) return false;
        out->emplace_back(static_cast<int>(reason), static_cast<int>(seconds));
    }
    return !out->empty();
}

std::vector<uint8_t> EncodeWarnLogoff(int reason, int seconds) {
    std::vector<uint8_t> r(6, 0);
    r[2] = static_cast<uint8_t>(reason);
    r[4] = static_cast<uint8_t>(seconds >> 8);
    r[5] = static_cast<uint8_t>(seconds);
    return r;
}

}  // namespace peer
