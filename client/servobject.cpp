#include "client/servobject.h"

#include <cstring>

#include "client/connobject.h"

CQVServObject::CQVServObject(CQVConnObject* conn) : CQVSendReply(conn) {
    if (fConn) fConn->AllocatingServerObject(this);
}

CQVServObject::~CQVServObject() {
    if (!fConn) return;
    fConn->DeletingServerObject(this);
    CloseObjectOnServer();
}

void CQVServObject::HandleObjData(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    int16_t type, index;
    uint16_t word;
    std::memcpy(&type, r + 2, 2);
    std::memcpy(&index, r + 4, 2);
    std::memcpy(&word, r + 8, 2);
    if (type < 1000) return;
    int32_t length = word & 0x7FFF;
    if (length > static_cast<int32_t>(sizeof reply->bytes) - 10) length = static_cast<int32_t>(sizeof reply->bytes) - 10;
    HandleFieldData(type, index, r + 10, length, 1);
}

void CQVServObject::HandleRequest(int, tReqData*) {}
void CQVServObject::HandleFieldData(int, int32_t, const uint8_t*, int32_t, int) {}
void CQVServObject::FlushToServer(int) {}

void CQVServObject::CloseObjectOnServer() {
    if (fObjID <= 0 || !fConn) return;
    tReqData record{};
    std::memcpy(record.bytes, &fObjID, 2);
    fConn->SendZOV(kReqClose, &record, false);
    fObjID = -1;
}

void CQVServObject::AbortXfr() {}
bool CQVServObject::IsUploader() { return false; }
void CQVServObject::DriveUpload() {}
bool CQVServObject::DeleteMeInIdle() { return false; }
