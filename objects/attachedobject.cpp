/*
 * Asks the server to open an item by its place in the object that holds it. A URL item gets a
 * request object of its own; other items get an open request that carries a packed reference of
 * object id, sub id and index. Files, a missing connection, a failed login check and a bad index
 * end with -1 before a request is made.
 */
#include "objects/attachedobject.h"

#include <new>

#include "client/connobject.h"
#include "client/mlitem.h"
#include "client/openrequest.h"
#include "client/openurl.h"
#include "link/records.h"
#include "objects/bodyattach.h"

namespace {

constexpr uint16_t kStatusURLItem = 0x0200;
constexpr int kTypeAttachment = 6;
constexpr int kTypeFile = 35;
// The reference names the attachment by its index in the object itself.
constexpr int16_t kAttachmentSubID = -1;

}  // namespace

bool IsFileAttachment(const tMLItem& item) {
    return item.fEntry.objType == kTypeAttachment || item.fEntry.objType == kTypeFile;
}

int OpenAttachedObject(CQVConnObject* conn, int16_t objectID, const tMLItem& item, int32_t index) {
    // The reference carries the index as a signed 16-bit number, so anything above 0x7FFF would
    // change its value in the cast below.
    if (!conn || IsFileAttachment(item) || index < 0 || index > 0x7FFF) return -1;
    if (!conn->CheckLogin()) return -1;
    const auto at = static_cast<int16_t>(index);
    if (item.Status() & kStatusURLItem) {
        // The URL item's own object answers with its address and goes.
        auto* url = new (std::nothrow) CQVOpenURL(conn, objectID, at);
        return url ? url->SendError() : -1;
    }
    auto* request = new (std::nothrow) CQVOpenSendReply(conn);
    if (!request) return -1;
    request->IOpenSendReply(item.fEntry.objType, item.GetObjName(), nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    request->SetItem(item);
    tReqData record{};
    int error = PackAttachmentOOQ(&record, objectID, kAttachmentSubID, at);
    if (!error)
        error = request->SendRequest(kReqOpenAttachment, &record, kReplyAttachmentOpen, kReplyAttachmentOpenOther);
    // Only a request that failed is deleted here; one that went out has to live on for its reply.
    if (error) delete request;
    return error;
}
