/*
 * Opens an item, lets the subclass write its fields once the reply is in, and then disposes of
 * itself. PerformOn sends the open; its answer arrives in RequestMatch or RequestFail.
 */
#include "client/fielddatapunchin.h"

#include <cstring>

#include "client/conn_codes.h"
#include "client/connobject.h"

namespace {

constexpr int kOpenFlagsAt = 6;
constexpr uint16_t kOpenForFieldData = 0x0008;

}  // namespace

int CFieldDataPunchIn::PerformOn(int16_t objectID, int16_t subID) {
    // Zeroed first, so the bytes not set below go out as 0.
    uint8_t record[kObjOpenSpecialSize] = {};
    std::memcpy(record, &objectID, 2);
    std::memcpy(record + 2, &subID, 2);
    const uint16_t flags = kOpenForFieldData;
    std::memcpy(record + kOpenFlagsAt, &flags, 2);
    return SendObjOpenSpecial(record);
}

int CFieldDataPunchIn::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    const int result = CQVServObject::RequestMatch(code, reply, sendReply);
    // A non-zero result of the base class ends the handling before any field is written.
    if (result != 0) return result;
    if (!PunchInFieldData()) SafeDisposeMe();
    return 0;
}

void CFieldDataPunchIn::RequestFail(int, tReplyData* reply) {
    int16_t error;
    std::memcpy(&error, reply->bytes, 2);
    const unsigned char empty[1] = {0};
    if (CQVConnObject* conn = GetCQVConnObj()) conn->ReportAnError(0, error, empty);
    SafeDisposeMe();
}
