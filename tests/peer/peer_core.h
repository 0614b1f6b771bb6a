// The peer as a server of the client core's login and requests:
//
//   login [user=U] [password=P] [method=N] [response=TEXT] [address=TEXT]
//                        take the client's field data (request 9) and its login
//                        record (request 4); check the user ID, the method, the
//                        password (method 0) and the answer in field 1002
//   login-reply [error=N] [version=N] [flags=N] [stand=N] [desktop=N]
//               [charset=N] [site=TEXT]
//                        answer reply 4 (the 78-byte login reply)
//   challenge TEXT [split=N]
//                        send the challenge as object data for object -6 (field
//                        1006, raw bytes); with split, in two records, the first
//                        N bytes of the value without the "last" mark
//   serve CODES count=N [size=S]
//                        take N requests of the codes (comma-separated) and
//                        answer each, in the order they came, with a reply of its
//                        own code: error 0, the request's first two numbers at
//                        4 and 6, padded to S bytes (at least 36)
//   logoff               take request 5 and answer reply 5
//
// Records are read and built by the peer's own codec; the request-9 header
// shapes come from the one table the client builds them from.
#pragma once

#include "tests/peer/peer_runner.h"

namespace peer {

void AddCoreVerbs(Peer* peer, Transcript* out);

}  // namespace peer
