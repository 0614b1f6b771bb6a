// The peer as the server of opened objects:
//
//   open-reply id=N [type=T] [sub=S] [rows=N] [flags=N] [charset=N] [error=N]
//              [code=N]
//                        take the client's open (request 7) and answer reply 7:
//                        the object's id, type and sub type, the count of rows
//                        to follow, its flags and the charset of its text, and
//                        the word at 6 (a chat's extension code)
//   rows ID COUNT [from=F] [status=S] [type=T] [name=PREFIX]
//                        send COUNT rows of container ID as fat list info, rows
//                        F.. named PREFIX<row>, with that status word
//   end-of-data ID       send object data type 24 for object ID
//   field ID FIELD [index=I] (text=TEXT | short=N | long=N)
//                        send one field of object ID as object data whose data
//                        type is the field id
//   take CODE [count=N]  take N requests of CODE and write each to the
//                        transcript as "take CODE <hex>"
//
// Records are built by the peer's own codec from the byte layouts.
#pragma once

#include "tests/peer/peer_runner.h"

namespace peer {

void AddObjectVerbs(Peer* peer, Transcript* out);

}  // namespace peer
