/*
 * Sends a priority hint when the object in front changes, using one remembered pair of connection
 * and id for the whole program.
 */
#include "client/objprio.h"

#include "client/connobject.h"
#include "client/servobject.h"
#include "foundation/debug_out.h"
#include "client/hostorder.h"

namespace {
// Compared but not dereferenced here; a connection that goes away must be forgotten, or a new one
// at the same address could match.
CQVConnObject* sPrioConn = nullptr;
int16_t sPrioID = 0;
}  // namespace

void CheckForObjPrio(CQVServObject* obj) {
    if (!obj) return;
    CQVConnObject* conn = obj->GetCQVConnObj();
    const int16_t id = obj->GetObjID();
    if (!conn || (conn == sPrioConn && id == sPrioID)) return;
    // Stored before the login test, so a pair seen while logged out counts as told.
    sPrioConn = conn;
    sPrioID = id;
    if (conn->GetSessionState() != kStateLoggedIn) return;
    tReqData record{};
    HostPut16(record.bytes, id);
    TQprintf("Priority to object %d\n", id);
    conn->SendZOV(kReqObjPriority, &record, false);
}

void SetObjPrio(CQVConnObject* conn, int16_t objID) {
    sPrioConn = conn;
    sPrioID = objID;
}

void ResetObjPrio() {
    sPrioConn = nullptr;
    sPrioID = 0;
}

void ForgetObjPrio(CQVConnObject* conn) {
    if (conn == sPrioConn) ResetObjPrio();
}
