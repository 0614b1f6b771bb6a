// The part of a server object the connection relies on: its place in the
// connection's registry, its server id, and the calls the connection makes on
// it (object data, replies addressed to it, requests from the server, closing,
// uploads, idle deletion). Each kind of server object builds on it.
#pragma once

#include <cstdint>

#include "client/sendreply.h"

class CQVServObject : public CQVSendReply {
public:
    explicit CQVServObject(CQVConnObject* conn);
    ~CQVServObject() override;

    // Object data (reply 8) for this object. Data of one field (data type 1000
    // and above) is handed to HandleFieldData; other data types are ignored
    // here.
    virtual void HandleObjData(tReplyData* reply);
    // A request the server sent for this object.
    virtual void HandleRequest(int code, tReqData* record);
    // One field value: its id, index, the value (type word first) and its
    // length, and whether it is the last one of the data.
    virtual void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last);
    // Writes pending changes to the server (kind as the caller gives it).
    virtual void FlushToServer(int kind);
    // Closes the object on the server (request 12) when it is open there; its
    // server id becomes -1.
    virtual void CloseObjectOnServer();
    virtual void AbortXfr();
    virtual bool IsUploader();
    virtual void DriveUpload();
    virtual bool DeleteMeInIdle();

    int16_t GetObjID() const { return fObjID; }
    void SetObjID(int16_t id) { fObjID = id; }
    // Deleted by the connection once the server confirms its close.
    void SetDeleteWhenClosed(bool on) { fDeleteWhenClosed = on ? 1 : 0; }
    bool GetIdleDelete() const { return fIdleDelete != 0; }
    uint32_t GetDeleteTime() const { return fDeleteTime; }

protected:
    int16_t fObjID = -1;

private:
    friend class CQVConnObject;

    CQVServObject* fNextObj = nullptr;  // older
    CQVServObject* fPrevObj = nullptr;  // newer
    int32_t fDeleteWhenClosed = 0;
    int32_t fIdleDelete = 0;
    uint32_t fDeleteTime = 0;
};
