// The peer as the server of opened objects:
//
//   open-reply id=N [type=T] [sub=S] [rows=N] [flags=N] [charset=N] [error=N]
//              [code=N] [reply=R] [request=Q] [container=C] [row=W] [form=F]
//                        take the client's open (request Q: 7, or R for replies
//                        63 and 68) and answer reply R (7 unless given; 60 and
//                        62 alike): the object's id, type and sub type, the
//                        count of rows to follow, its flags and the charset of
//                        its text, the word at 6 (a chat's extension code) and
//                        the form id at 10 (a form document's open record);
//                        replies 63 and 68 also carry the container C and row W
//                        the object was opened from
//   rows ID COUNT [from=F] [status=S] [type=T] [name=PREFIX]
//                        send COUNT rows of container ID as fat list info, rows
//                        F.. named PREFIX<row>, with that status word
//   serve-rows ID COUNT [size=N] [times=T]
//                        T times (1 unless given): take an open (request 7) and
//                        send COUNT rows of container ID as fat list info of N
//                        bytes each (200 unless given), then the end of data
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
