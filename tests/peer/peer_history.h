// The world's item histories.
//
//   history [kind=N] [date=N] name=TEXT
//                     one record of every item's history, in the order given:
//                     what was done (kind), when (seconds since 1904) and by
//                     whom
//
// Request 57 (the history of a container's row, the container and the row
// most significant byte first) answers an open reply (7) of a new history
// object (type 13), one history record (object data 21) a history line, and the
// end of data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/peer/peer_runner.h"

namespace peer {

struct WorldHistory {
    uint8_t kind = 1;
    uint32_t date = 0;
    std::string name;
};

// Takes a "history" line (its words after the first); false with a reason.
bool ParseHistoryLine(const std::vector<std::string>& words, std::vector<WorldHistory>* out, std::string* error);

class HistoryServer {
public:
    HistoryServer(const std::vector<WorldHistory>& records, Peer* peer, Transcript* out)
        : records_(records), peer_(peer), out_(out) {}
    // True when the request was a history request, which it answered.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);

private:
    const std::vector<WorldHistory>& records_;
    Peer* peer_;
    Transcript* out_;
};

}  // namespace peer
