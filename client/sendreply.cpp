/*
 * Builds fixed-layout request records, passes them to the connection with the reply codes that may
 * answer them, and can block until an answer arrives. The Send methods all go through SendRequest.
 * fPending, which this code only reads, links sending to waiting: WaitForReply sees an answer as a
 * change in that count.
 */
#include "client/sendreply.h"

#include <cstring>

#include "client/connobject.h"
#include "foundation/errors.h"
#include "foundation/tqstrings.h"
#include "task/timers.h"

CQVSendReply::CQVSendReply(CQVConnObject* conn) : fConn(conn) {}

CQVSendReply::~CQVSendReply() {
    // Its queue entries stay, without it, so later replies still pair with
    // the right requests.
    if (fPending > 0 && fConn) fConn->RemoveFromQueue(this);
}

void CQVSendReply::HandleReply(int, tReplyData*) {}

void CQVSendReply::RequestFail(int, tReplyData* reply) {
    int16_t error;
    // The error is the record's first two bytes, in host order; memcpy avoids an unaligned read.
    std::memcpy(&error, reply->bytes, 2);
    unsigned char empty[1] = {0};
    ReportAnError(0, error, empty);
    fDispose = 1;
}

void CQVSendReply::ReportAnError(int kind, int32_t code, const unsigned char* text) {
    char c[256];
    PtoCstrncpy(c, text ? text : reinterpret_cast<const unsigned char*>(""), 255);
    TQReport(code, kind, 0, "%s", c);
}

int CQVSendReply::SendRequest(int code, tReqData* record, int reply2, int reply3) {
    return fConn->SendRequest(this, record, code, reply2, reply3);
}

int CQVSendReply::SendObjOpen(int16_t objID, int16_t subID, int16_t mode) {
    // Zeroed first, so the bytes after the three packed 16-bit fields go out as 0.
    tReqData record{};
    std::memcpy(record.bytes, &objID, 2);
    std::memcpy(record.bytes + 2, &subID, 2);
    std::memcpy(record.bytes + 4, &mode, 2);
    return SendRequest(kReqObjOpen, &record, kReplyObjOpenRefused, 0);
}

int CQVSendReply::SendObjOpenSpecial(const uint8_t* record) {
    tReqData copy{};
    std::memcpy(copy.bytes, record, kObjOpenSpecialSize);
    return SendRequest(kReqObjOpenSpecial, &copy, kReplyObjOpenRefused, 0);
}

int CQVSendReply::SendNameValidate(const uint8_t* record) {
    tReqData copy{};
    std::memcpy(copy.bytes, record, kNameValidateSize);
    // Keeps the record's first four bytes so GetValidateID can later tell which validation this
    // endpoint sent last.
    std::memcpy(&fValidateID, record, 4);
    return SendRequest(kReqNameValidate, &copy, 0, 0);
}

int CQVSendReply::WaitForReply(uint32_t ticks) {
    // Waiting makes sense only while this endpoint owns the connection's newest request.
    tSRQueue* last = fConn->GetLastReqest();
    if (!last || last->endpoint != this || fPending <= 0) return 0;
    int32_t start = fPending;
    TQTimer timer(ticks, 0);
    while (!timer.IsExpired()) {
        // Any change ends the wait: with start 2, a drop to 1 returns 1.
        if (fPending != start) return 1;
        if (fWaitYield) fWaitYield(this);
    }
    // Catches a reply that came during the last yield, just as the time ran out.
    return fPending != start ? 1 : 0;
}
