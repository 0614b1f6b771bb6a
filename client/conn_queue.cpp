// The send-reply queue of a connection and the dispatch of what the server
// sends: replies pair with the head of the queue only (the server answers in
// order); replies that pair with nothing are unsolicited traffic or addressed
// to a server object by its id.
#include <cstring>

#include "client/connobject.h"
#include "client/protocol_shapes.h"
#include "client/objrequests.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/tqstrings.h"

namespace {

int16_t QueueGet16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void QueuePut16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// A queue entry: the request's own reply code and up to two more (0 none).
tSRQueue Entry(CQVSendReply* endpoint, int code1, int code2, int code3) {
    return tSRQueue{endpoint, static_cast<int16_t>(1 + (code2 != 0) + (code3 != 0)), {code1, code2, code3}};
}

void FailEndpoint(CQVSendReply* endpoint, int code, int32_t error) {
    tReplyData record{};
    QueuePut16(record.bytes, static_cast<int16_t>(error));
    endpoint->RequestFail(code, &record);
}

}  // namespace

int CQVConnObject::SendRequest(CQVSendReply* endpoint, tReqData* record, int code, int reply2, int reply3) {
    if (fState != kStateLoggedIn) {
        FailEndpoint(endpoint, code, kErrNotConnected);
        return kErrNotConnected;
    }
    if (!CodeIn(kQueuedRequestCodes, code)) {
        FailEndpoint(endpoint, code, kErrRequestNotHandled);
        return kErrRequestNotHandled;
    }
    int rc = SendZOV(code, record, false);
    // The entry is made whatever the link said: a failed link fails it later
    // with the link's error, and the pairing of what follows stays right.
    fQueue[fQueueTail] = Entry(endpoint, code, reply2, reply3);
    fQueueTail = (fQueueTail + 1) % fQueueSize;
    if (fQueueTail == fQueueHead) GrowQueue(fQueueSize);  // full
    ++endpoint->fPending;
    return rc;
}

// Grows the array by 16 entries: the `count` entries from the head come first,
// oldest first; the free entries follow.
void CQVConnObject::GrowQueue(int32_t count) {
    std::vector<tSRQueue> grown(fQueueSize + 16, tSRQueue{});
    for (int i = 0; i < count; ++i) grown[i] = fQueue[(fQueueHead + i) % fQueueSize];
    fQueue.swap(grown);
    fQueueHead = 0;
    fQueueTail = count;
    fQueueSize += 16;
}

void CQVConnObject::MatchNextReply(CQVSendReply* endpoint, int code1, int code2, int code3) {
    int before = (fQueueHead - 1 + fQueueSize) % fQueueSize;
    if (before == fQueueTail && !QueueEmpty()) {
        // No free entry before the head: make room at the end, then step back.
        GrowQueue(QueueLength());
        before = fQueueSize - 1;
    }
    fQueueHead = before;
    fQueue[fQueueHead] = Entry(endpoint, code1, code2, code3);
    ++endpoint->fPending;
}

tSRQueue* CQVConnObject::GetLastReqest() {
    if (QueueEmpty()) return nullptr;
    return &fQueue[(fQueueTail - 1 + fQueueSize) % fQueueSize];
}

void CQVConnObject::RemoveHeadFromQueue() {
    fQueue[fQueueHead] = tSRQueue{};
    fQueueHead = (fQueueHead + 1) % fQueueSize;
}

void CQVConnObject::RemoveFromQueue(CQVSendReply* endpoint) {
    for (tSRQueue& e : fQueue)
        if (e.endpoint == endpoint) e.endpoint = nullptr;
}

void CQVConnObject::FailQueue(int32_t error) {
    while (!QueueEmpty()) {
        tSRQueue e = fQueue[fQueueHead];
        RemoveHeadFromQueue();
        if (!e.endpoint) continue;
        --e.endpoint->fPending;
        FailEndpoint(e.endpoint, e.codes[0], error);
        if (e.endpoint->fDispose) delete e.endpoint;
    }
}

bool CQVConnObject::DemuxReply(int code, tReplyData* reply) {
    if (QueueEmpty()) return false;
    tSRQueue e = fQueue[fQueueHead];
    bool match = false;
    for (int i = 0; i < 3; ++i)
        if (e.codes[i] && e.codes[i] == code) match = true;
    if (!match) return false;
    // Removed before the endpoint runs: it may send or wait again.
    RemoveHeadFromQueue();
    if (!e.endpoint) return true;
    --e.endpoint->fPending;
    e.endpoint->HandleReply(code, reply);
    if (e.endpoint->fDispose) delete e.endpoint;
    return true;
}

void CQVConnObject::DemuxRequest(int code, tReqData* record) {
    if (CodeIn(kObjectRequestCodes, code)) {
        int16_t id = QueueGet16(record->bytes);
        if (id >= 0) {
            if (CQVServObject* obj = ObjIDToCQVServObject(id)) {
                obj->HandleRequest(code, record);
                return;
            }
        }
    }
    HandleRequest(code, record);
}

// Reports the reply's error, when it has one; answers it.
int CQVConnObject::ReportReplyError(tReplyData* reply) {
    int16_t error = QueueGet16(reply->bytes);
    if (!error) return 0;
    if (error == kErrNotConnected) DropNotConnectedSession();
    unsigned char empty[1] = {0};
    ReportAnError(0, error, empty);
    return error;
}

// The server says this session no longer exists: the link is closed as well,
// so that nothing is left waiting on it and the next Connect opens a new one.
void CQVConnObject::DropNotConnectedSession() {
    fState = kStateNone;
    if (fLink) Disconnect(false);
}

// Object data of data type 44 or 1 that asks to be opened at once. The list
// part from byte 10 of a type-44 record is still in wire order (most
// significant byte first), except the list entry's status word, which travels
// in the client's own order; both record forms are read that way.
bool CQVConnObject::HandleAutoOpenNotice(const tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    int16_t type = QueueGet16(r + kObjDataType);
    auto autoOpen = [&](int at) { return (static_cast<uint16_t>(QueueGet16(r + at)) & kAutoOpenBit) != 0; };
    if (type == kObjDataListRow) return autoOpen(kListRowStatus);
    if (type != kObjDataFatList) return false;
    auto be16 = [&](int at) { return static_cast<uint16_t>(r[at] << 8 | r[at + 1]); };
    constexpr int at = kObjDataBytes;
    if (be16(at) != 0)
        return be16(at) == kListEntryField && be16(at + 2) == kListEntryLength && autoOpen(kFatShortFormStatus);
    // Long form: 0, field id, 32-bit index, 32-bit length.
    uint32_t length = static_cast<uint32_t>(be16(at + 8)) << 16 | be16(at + 10);
    return be16(at + 2) == kListEntryField && length == kListEntryLength && autoOpen(kFatLongFormStatus);
}

// A reply that should have paired with the head of the queue and did not:
// reported as the queue being out of step with the server.
int CQVConnObject::ReportQueueOutOfSync(int code) {
    TQprintf("Bad SR Queue, RTMS\n");
    if (!QueueEmpty()) {
        const tSRQueue& h = fQueue[fQueueHead];
        for (int i = 0; i < h.count && i < 3; ++i) TQprintf("%d ", h.codes[i]);
        TQprintf("QVSR: %8lX ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h.endpoint)));
    }
    char text[256];
    std::snprintf(text, sizeof text, "ZOVReply: %ld Head: %ld Tail: %ld", static_cast<long>(code),
                  static_cast<long>(fQueueHead), static_cast<long>(fQueueTail));
    unsigned char ptext[256];
    CtoPstrncpy(ptext, text, 255);
    ReportAnError(0, kErrQueueOutOfSync, ptext);
    return kErrQueueOutOfSync;
}

int CQVConnObject::HandleReply(int code, tReplyData* reply) {
    if (CodeIn(kMustPairReplyCodes, code)) {
        if (DemuxReply(code, reply)) return 0;
        if (QueueGet16(reply->bytes)) return ReportReplyError(reply);
        return ReportQueueOutOfSync(code);
    }
    if (CodeIn(kMayPairReplyCodes, code)) {
        if (DemuxReply(code, reply)) return 0;
        return ReportReplyError(reply);
    }
    if (CodeIn(kObjectReplyCodes, code)) {
        if (CQVServObject* obj = ObjIDToCQVServObject(QueueGet16(reply->bytes + kReplyObjectID))) {
            obj->HandleReply(code, reply);
            return 0;
        }
        return ReportReplyError(reply);
    }
    switch (code) {
        case kReqLogin:
            HandleLoginReply(reply);
            return 0;
        case kReqLogoff:
            if (fState == kStateLoggedIn) {
                fState = kStateNone;
                QueuePut16(fLoginReply.bytes + kLoginReplyVersion, 0);
                HandleLogoff(reply);
                Disconnect(false);
            }
            return 0;
        case kReplyPairedOrPacket:
            if (DemuxReply(code, reply)) return 0;
            return HandleReply(kReplyObjPacket, reply);
        case kReplyDownload:
            if (!DemuxReply(code, reply)) DoUnsolicitedDownload(reply);
            return 0;
        case kReplyOpenUnsolicited:
            if (!DemuxReply(code, reply)) HandleOpenUnsolicited(reply);
            return 0;
        case kReplyObjData: {
            if (DemuxReply(code, reply)) return 0;
            int16_t id = QueueGet16(reply->bytes);
            if (CQVServObject* obj = ObjIDToCQVServObject(id)) {
                obj->HandleObjData(reply);
            } else if (id == kChallengeObjID) {
                HandleChallengeData(reply);
            } else if (HandleAutoOpenNotice(reply)) {
                DoAutoOpen(reply);
            } else {
                HandleUnsolicitedObjData(reply);
            }
            return 0;
        }
        case kReqClose: {
            int16_t id = QueueGet16(reply->bytes + kReplyObjectID);
            int16_t error = QueueGet16(reply->bytes);
            if (fPendingCloseID != -1 && id == fPendingCloseID) {
                fPendingCloseID = -1;
                HandleObjCloseReply(id, error);
            }
            if (error == kErrObjectGone) return 0;
            if (error == 0 && id > 0) {
                if (CQVServObject* obj = ObjIDToCQVServObject(id)) {
                    obj->fObjID = -1;
                    if (obj->fDeleteWhenClosed) delete obj;
                }
            }
            return ReportReplyError(reply);
        }
        case kReplyIgnored:
            return 0;
        case kReplyWarnLogoff:
            HandleWarnLogoff(reply);
            return 0;
        case kReplyServerMessage: {
            // A length-prefixed text, no error word, in the server's charset.
            char text[256];
            PtoCstrncpy(text, reply->bytes + kServerMessageText, 255);
            uint16_t charset = static_cast<uint16_t>(QueueGet16(fLoginReply.bytes + kLoginReplyCharset));
            TQTranslate(text, charset, GetSystemCharset());
            unsigned char ptext[256];
            CtoPstrncpy(ptext, text, 255);
            ReportAnError(0, 0, ptext);
            return 0;
        }
        case kReplyNewNotify:
            HandleNewNotify(reply);
            return 0;
        default:
            return ReportReplyError(reply);
    }
}

// The connection's own answers to an unsolicited open or download: nobody
// takes it, so the server is told (request 12 with the refusal byte).
void CQVConnObject::HandleOpenUnsolicited(tReplyData* reply) {
    TQprintf("Unsolicited open not handled\n");
    tReqData record = MakeCloseRequest(QueueGet16(reply->bytes + kUnsolicitedOpenID), 1);
    SendZOV(kReqClose, &record, false);
}

void CQVConnObject::DoUnsolicitedDownload(tReplyData* reply) {
    TQprintf("Unsolicited Download not handled\n");
    tReqData record = MakeCloseRequest(QueueGet16(reply->bytes + kReplyObjectID), 1);
    SendZOV(kReqClose, &record, false);
}

