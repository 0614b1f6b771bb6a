// Rows dropped on containers: requests 15 (move), 16 (copy) and 17 (link),
// each a 24-byte record, are taken without a reply and logged with the
// record's bytes as the wire carries them:
//   "drag request=15 len=24 0015ffff..."
// A world server also keeps the row in the target folder (peer_store.h:
// the move, copy and link records).
#pragma once

#include <cstdint>
#include <vector>

namespace peer {

class Transcript;

// True when the request was a move, copy or link.
bool TakeDragRequest(int cmd, const std::vector<uint8_t>& p, Transcript* out);

}  // namespace peer
