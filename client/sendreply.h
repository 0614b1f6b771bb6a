// An endpoint of requests: whatever sends a request that the server answers.
// The connection queues the endpoint with the reply codes it waits for and hands
// it the reply that pairs with it (first in, first out), or fails it when the
// request cannot be sent or the link goes down.
#pragma once

#include <cstdint>
#include <functional>

#include "link/records.h"

class CQVConnObject;
class CQVSendReply;

// Called with the endpoint while it waits for a reply.
using tWaitYieldProc = std::function<void(CQVSendReply* endpoint)>;

class CQVSendReply {
public:
    explicit CQVSendReply(CQVConnObject* conn);
    virtual ~CQVSendReply();

    // The reply that paired with one of this endpoint's queued requests.
    virtual void HandleReply(int code, tReplyData* reply);
    // The request was not sent, or the link failed before its reply: reports
    // the record's error and marks the endpoint for deletion.
    virtual void RequestFail(int code, tReplyData* reply);
    virtual void ReportAnError(int kind, int32_t code, const unsigned char* text);

    int SendRequest(int code, tReqData* record, int reply2, int reply3);
    // Request 7 with object id, sub id and mode; answered by 7 or 62.
    int SendObjOpen(int16_t objID, int16_t subID, int16_t mode);
    // Request 63 with a copy of the 116-byte record; answered by 63 or 62.
    int SendObjOpenSpecial(const uint8_t* record);
    // Request 30 with a copy of the 211-byte record; answered by 30.
    int SendNameValidate(const uint8_t* record);
    // Waits at most `ticks` for the reply of this endpoint's most recent
    // request: 1 when it came (or failed), 0 on time-out or when there is
    // nothing to wait for.
    int WaitForReply(uint32_t ticks);

    CQVConnObject* GetCQVConnObj() const { return fConn; }
    // Requests of this endpoint still waiting in the queue.
    int32_t GetPending() const { return fPending; }
    // Whether the connection deletes the endpoint after the current reply or
    // failure.
    bool IsDisposing() const { return fDispose != 0; }
    void SetDispose() { fDispose = 1; }
    // A caller that waits for the reply keeps the endpoint and deletes it itself.
    void ClearDispose() { fDispose = 0; }
    void SetWaitYield(tWaitYieldProc yield) { fWaitYield = std::move(yield); }
    int32_t GetValidateID() const { return fValidateID; }

private:
    friend class CQVConnObject;
    friend class CQVServObject;

    int32_t fDispose = 0;
    int32_t fPending = 0;
    CQVConnObject* fConn;
    tWaitYieldProc fWaitYield;
    int32_t fValidateID = 0;
};
