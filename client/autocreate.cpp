/*
 * Turns a record stream into a create request, steps through the server's replies until the new
 * object is open, and copies the remaining records into a message. The helper carries the new ids
 * from the create reply to the later open and link steps. Both stream functions rewind first, so
 * neither depends on where the other stopped reading.
 */
#include "client/autocreate.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/mailto.h"
#include "client/recordstream.h"
#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "foundation/tqstrings.h"

namespace {

// Replies of the conversation besides the connection's own codes.
constexpr int kReplyItemDeleted = 11;
constexpr int kReplyCreate = 13;
// Byte offsets into the create reply, whose first two bytes hold the error.
constexpr int kCreateReplyObjID = 2;
constexpr int kCreateReplySubID = 6;
constexpr int32_t kOldMessageType = 3;
constexpr int32_t kMessageType = 4;

}  // namespace

void AutoCreateHandleReply(int code, tReplyData* reply, CQVConnObject* conn, CQVObject* obj, CAutoCreateHelper* helper) {
    if (!reply || !conn || !obj || !helper) return;
    uint8_t* r = reply->bytes;
    // These two bytes are an error in create and open replies but the container's object id in
    // object data, so that case must not test them as an error.
    const int16_t error = HostGet16(r);
    switch (code) {
        case kReplyCreate:
            if (error) {
                helper->fCreateFailed = true;
                const unsigned char empty[1] = {0};
                conn->ReportAnError(0, error, empty);
                return;
            }
            helper->fNewObjID = HostGet16(r + kCreateReplyObjID);
            helper->fNewSubID = HostGet16(r + kCreateReplySubID);
            // The object data case returns early unless this object is the pending creation, so
            // without this mark the open would never be sent.
            conn->SetPendingCreation(obj);
            conn->MatchNextReply(obj, kReplyObjData, 0, 0);
            return;
        case kReplyObjData:
            if (conn->GetPendingCreation() != obj) return;
            if (HostGet16(r + kObjDataType) == kObjDataFatList) {
                // The new row shows in its container, not opened a second time.
                const uint8_t* d = r + kObjDataBytes;
                // Clears the top bit of the second status byte, so 0x85 becomes 0x05. The change
                // is made in the reply itself, before both the item and the container read it.
                if (GetBE16(d) == kListEntryField && GetBE16(d + 2) == kListEntryLength) r[kFatShortFormStatus + 1] &= 0x7F;
                const uint16_t charset = static_cast<uint16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes + kLoginReplyCharset));
                if (obj->OwnItem().InitFromFatListInfo(reply, charset, 1, 1))
                    if (CQVServObject* container = conn->ObjIDToCQVServObject(HostGet16(r))) container->HandleObjData(reply);
            }
            // Reached even when the data is no fat list or the item could not be set up from it:
            // the open needs only the ids saved from the create reply.
            conn->SetPendingCreation(nullptr);
            obj->SendObjOpen(helper->fNewObjID, helper->fNewSubID, 0);
            return;
        case kReqObjOpen:
            if (error) return;
            // The qualified call runs the base class handler directly, so an override that
            // forwards its replies here is not entered again.
            obj->CQVObject::HandleReply(code, reply);
            obj->LinkToParent({helper->fNewObjID, helper->fNewSubID, nullptr}, 0);
            return;
        case kReplyObjPacket:
        case kReplyItemDeleted:
        case kReqClose:
            return;
        default:
            TQprintf("CAutoCreate: ZOV Reply %d out of sequence\n", code);
            return;
    }
}

int SendCreateFromRecords(CRecordStream* stream, CQVObject* obj) {
    if (!stream || !obj) return -1;
    stream->ResetRead();
    int32_t type = 0, form = 0, dataType = 0, length = 0;
    const uint8_t* data = stream->ReadRecord(&type, &form, &dataType, &length);
    if (!data) return -1;
    if (type == kOldMessageType) type = kMessageType;
    unsigned char name[kCreateNameChars + 1] = {0};
    // The name is a Pascal string: a 30-byte name record is cut to 23 characters after the length
    // byte, and a first record of another data type gives an empty name.
    const int n = std::min<int32_t>(dataType == kRecordName ? length : 0, kCreateNameChars);
    name[0] = static_cast<unsigned char>(n);
    std::memcpy(name + 1, data, static_cast<size_t>(n));
    return obj->SendObjCreate(type, 0, static_cast<int16_t>(form), name, 0, nullptr, nullptr, 0, -1);
}

void PutRecordsIntoMessage(CRecordStream* stream, CMailEnvelopeTarget* envelope, CMailBodyTarget* body) {
    if (!stream || !envelope) return;
    int32_t id = 0, index = 0, dataType = 0, length = 0;
    // The first record named the object itself.
    stream->ResetRead();
    if (!stream->ReadRecord(&id, &index, &dataType, &length)) return;
    while (const uint8_t* data = stream->ReadRecord(&id, &index, &dataType, &length)) {
        TQprintf("ID:%d, Index:%d, DataType:%d, DataLen:%d \n", id, index, dataType, length);
        switch (dataType) {
            case kRecordText:
                PutTextIntoMessage(id, index, reinterpret_cast<const char*>(data), length, envelope, body);
                break;
            case kRecordLong: {
                // A shorter record is skipped, as the copy below always reads four bytes; memcpy
                // also spares the data from having to be aligned.
                if (length < 4) break;
                int32_t value;
                std::memcpy(&value, data, 4);
                envelope->SetFieldLong(id, index, value);
                break;
            }
            case kRecordBinary:
                envelope->SetFieldBinary(id, index, data, length);
                break;
            default:
                TQprintf("CQVObjectCreator data type:%d not yet handled\n", dataType);
                break;
        }
    }
}
