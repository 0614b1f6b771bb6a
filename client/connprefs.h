// The server-side preferences of a connection: the user's preference object
// (object 6) on the server, read into the connection's own preference store
// when the login completes. The object reports to its connection when its data
// are complete or when it fails (an open refused, or the object going before
// its data came).
#pragma once

#include <cstdint>

#include "client/clientobject.h"

class CGlobalPrefs;
class CQVClientConnObj;

inline constexpr int16_t kPrefsObjectID = 6;

class CConnPrefsServObj : public CQVObject {
public:
    CConnPrefsServObj(CQVClientConnObj* conn, CGlobalPrefs* prefs);
    ~CConnPrefsServObj() override;

    // Request 7 for object 6, sub id -1; 0 or an error.
    int Open();

    void HandleReply(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    // Ids below 10000 go into the preference store: numbers as longs, text as
    // text, binary values as they are.
    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;

    bool ActionPending() const { return fPending; }
    // The open was never sent: the object goes without reporting.
    void SetPendingDone() { fPending = false; }
    // The 22 bytes of object information of the open reply.
    const uint8_t* ObjectInfo() const { return fInfo; }

private:
    void Completed();

    CQVClientConnObj* fClientConn;
    CGlobalPrefs* fPrefs;
    bool fPending = true;
    uint8_t fInfo[22] = {};
};
