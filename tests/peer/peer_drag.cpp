/*
 * Logs move, copy and link requests with their raw bytes and claims them; any other code is left
 * alone.
 */
#include "tests/peer/peer_drag.h"

#include "tests/peer/peer_records.h"
#include "tests/peer/peer_transport.h"

namespace peer {

bool TakeDragRequest(int cmd, const std::vector<uint8_t>& p, Transcript* out) {
    if (cmd != 15 && cmd != 16 && cmd != 17) return false;
    out->Log("drag request=%d len=%zu %s", cmd, p.size(), Hex(p.data(), p.size()).c_str());
    return true;
}

}  // namespace peer
