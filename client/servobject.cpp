#include "client/servobject.h"

#include <cstring>

#include "client/connobject.h"
#include "client/protocol_shapes.h"

CQVServObject::CQVServObject(CQVConnObject* conn) : CQVSendReply(conn) {
    if (fConn) fConn->AllocatingServerObject(this);
}

CQVServObject::~CQVServObject() {
    if (!fConn) return;
    fConn->DeletingServerObject(this);
    CQVServObject::CloseObjectOnServer();
}

void CQVServObject::HandleObjData(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    int16_t type, index;
    uint16_t word;
    std::memcpy(&type, r + kObjDataType, 2);
    std::memcpy(&index, r + kObjDataIndex, 2);
    std::memcpy(&word, r + kObjDataLength, 2);
    if (type < kObjDataFirstField) return;
    constexpr int32_t kRoom = static_cast<int32_t>(sizeof reply->bytes) - kObjDataBytes;
    int32_t length = word & ~kObjDataLastPart;
    if (length > kRoom) length = kRoom;
    HandleFieldData(type, index, r + kObjDataBytes, length, 1);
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
