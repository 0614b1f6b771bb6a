// The server-side preferences of a connection: the user's preference object
// (object 6) on the server, read into the connection's own preference store
// when the login completes. The object reports to its connection when its data
// are complete or when it fails (an open refused, or the object going before
// its data came).
#pragma once

#include <cstdint>

#include "client/clientobject.h"
#include "framework/windows/prefs.h"

class CGlobalPrefs;
class CQVClientConnObj;

inline constexpr int16_t kPrefsObjectID = 6;

class CConnPrefsServObj : public CQVObject, public CRegisteredPref {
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

    // From now on the user's edits of the preferences go back: ids 1000-9999
    // to the server as field data, ids from 10000 into the local preferences.
    void StartEditing();
    void PreferenceChanged(int16_t fieldId, int16_t index, int32_t kind, const void* data, int32_t length) override;
    // The local preferences are saved once an edit has been heard through.
    void FinishedBroadcast(CPropertyRoot* edited) override;

    // Reset to Default on the server: request 11 with kind 20, a zero index
    // and -1.
    int SendResetToDefault();
    // The form showing the preferences closed: cancelled, the object is
    // closed on the server (request 12 with the byte 1); it goes in any case.
    void FormClosed(bool cancelled);
    // The connection the object reads for.
    CQVClientConnObj* GetClientConn() const { return fClientConn; }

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
