// The priority hint: the server is told (request 18 with the object's id)
// which object's window the user brought to the front, so that it serves that
// object's data first. The pair last told is remembered and not told again.
#pragma once

#include <cstdint>

class CQVConnObject;
class CQVServObject;

inline constexpr int kReqObjPriority = 18;

// Sends the hint for the object when its connection or id differs from the
// pair remembered, and remembers it.
void CheckForObjPrio(CQVServObject* obj);
// Remembers the pair without telling the server (a window just made for the
// object: the server serves the object it opened anyway).
void SetObjPrio(CQVConnObject* conn, int16_t objID);
// Forgets the pair: the next window to come to the front is told again.
void ResetObjPrio();
// Forgets the pair when it is of this connection (the connection goes).
void ForgetObjPrio(CQVConnObject* conn);
