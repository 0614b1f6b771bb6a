/*
 * Sends a reply request for a message and carries a quotation along until the window of the new
 * message is open. ReplyToMessageWithQuote creates the request object and sends it; HandleReply
 * then takes the answers in a fixed order: the reply's result, the data of the new row, and the
 * answer to opening that row. fOpening separates the last stage from the first two, and an answer
 * out of turn ends the request. The object owns the quotation until the quote hook accepts it, and
 * marks itself for disposal when it is done or has failed.
 */
#include "folders/replyquote.h"

#include <cstring>
#include <new>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/mlitem.h"
#include "client/protocol_shapes.h"
#include "document/docparcel.h"
#include "foundation/debug_out.h"
#include "foundation/tqstrings.h"

namespace folders {

namespace {

constexpr int kReqReply = 25;
constexpr int kReplyOpenRefusedOrOpen = 62;
constexpr int kObjTypeMessage = 4;
constexpr int kLoginReplyCharset = 32;

uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The list entry's status word of a type-44 record, or null when the record
// does not start with the list entry (short or long form).
uint8_t* FatStatus(uint8_t* r) {
    constexpr int at = kObjDataBytes;
    // A non-zero first word is the field number of the short form, with its length in the next
    // word. A zero first word means the long form, with the field number second and a 32-bit
    // length in bytes 8 to 11. The result points into the record, so the caller can change the
    // status in place.
    if (BE16(r + at) != 0)
        return BE16(r + at) == kListEntryField && BE16(r + at + 2) == kListEntryLength ? r + kFatShortFormStatus
                                                                                         : nullptr;
    const uint32_t length = static_cast<uint32_t>(BE16(r + at + 8)) << 16 | BE16(r + at + 10);
    return BE16(r + at + 2) == kListEntryField && length == kListEntryLength ? r + kFatLongFormStatus : nullptr;
}

}  // namespace

tQuoteHooks& QuoteHooks() {
    static tQuoteHooks hooks;
    return hooks;
}

CQuotedSendReply::CQuotedSendReply(CQVConnObject* conn) : CQVOpenSendReply(conn) {}

// Frees a quotation that no window took; HandleReply clears the pointer once the hook has accepted
// it.
CQuotedSendReply::~CQuotedSendReply() { delete fQuotation; }

int16_t CQuotedSendReply::IQuotedSendReply(void* targetView, CDocParcel* quotation, ConstStringPtr header) {
    ClearDispose();
    fQuotation = quotation;
    if (header) pstrncpy(fHeader, header, 255);
    IOpenSendReply(-1, nullptr, targetView, nullptr, 0, nullptr, 0, 0);
    return 0;
}

void CQuotedSendReply::GiveUp(const char* why, int code) {
    TQprintf(why, code);
    SetDispose();
}

bool CQuotedSendReply::TakeNewRow(tReplyData* reply) {
    CQVConnObject* conn = GetCQVConnObj();
    uint8_t* r = reply->bytes;
    const int16_t id = HostGet16(r);
    const int16_t type = HostGet16(r + kObjDataType);
    CQVServObject* container = conn ? conn->ObjIDToCQVServObject(id) : nullptr;
    uint16_t charset = 0;
    // The container need not be open on this client; the character set then comes from the login
    // reply of the connection.
    if (container) {
        charset = container->GetServerCharset();
    } else if (conn) {
        std::memcpy(&charset, conn->GetLoginReplyPtr()->bytes + kLoginReplyCharset, 2);
    }
    tMLItem item;
    if (type == kObjDataFatList) {
        uint8_t* status = FatStatus(r);
        if (!status || !item.InitFromFatListInfo(reply, charset, 1, 1)) return false;
        // The row must not open a second time by itself.
        HostPut16(status, static_cast<int16_t>(static_cast<uint16_t>(HostGet16(status)) & ~kAutoOpenBit));
    } else {
        uint8_t* status = r + kListRowStatus;
        // A plain list row is accepted only with its auto-open bit set, which marks it as the row
        // this reply made. The bit is cleared in the record itself, before the container gets to
        // see it.
        if (type != kObjDataListRow || !(static_cast<uint16_t>(HostGet16(status)) & kAutoOpenBit)) return false;
        HostPut16(status, static_cast<int16_t>(static_cast<uint16_t>(HostGet16(status)) & ~kAutoOpenBit));
        if (!item.InitFromListInfo(r + 8, -1, charset, 1)) return false;
    }
    item.fContainerID = id;
    item.fIndex = HostGet16(r + kObjDataIndex);
    SetItem(item);
    // A conference window open on this client shows the new row first.
    if (container) container->HandleObjData(reply);
    return true;
}

void CQuotedSendReply::HandleReply(int code, tReplyData* reply) {
    CQVConnObject* conn = GetCQVConnObj();
    if (code == kReqReply && !fOpening) {
        const int16_t error = HostGet16(reply->bytes);
        if (error != 0) {
            unsigned char empty[1] = {0};
            if (conn) conn->ReportAnError(0, error, empty);
            SetDispose();
            return;
        }
        // A zero result just means the reply was accepted. The new row arrives as a separate
        // record, so the request has to ask for the next one of that kind.
        if (conn) conn->MatchNextReply(this, kReplyObjData, 0, 0);
        return;
    }
    if (code == kReplyObjData && !fOpening) {
        if (!TakeNewRow(reply)) {
            GiveUp("CQuotedOpenSendReply: that's odd, expected an autoopen ObjData\n", 0);
            return;
        }
        // Set before the open request goes out, so that its answer is taken by the last branch and
        // not as another reply result or row.
        fOpening = true;
        if (SendObjOpen(HostGet16(reply->bytes), HostGet16(reply->bytes + kObjDataIndex), 0) != 0) SetDispose();
        return;
    }
    if (fOpening && (code == kReqObjOpen || code == kReplyOpenRefusedOrOpen)) {
        CQVOpenSendReply::HandleReply(code, reply);
        CQVServObject* opened = GetOpenedQVServObject();
        if (opened && fQuotation && opened->GetObjType() == kObjTypeMessage) {
            auto give = QuoteHooks().heresAQuote;
            // Ownership passes only when the hook returns true. Without a hook, or when it
            // declines, the quotation stays here and the destructor deletes it.
            if (give && give(opened, fQuotation, fHeader)) fQuotation = nullptr;
        }
        SetDispose();
        return;
    }
    GiveUp("CQuotedOpenSendReply: ZOV Reply %d out of sequence\n", code);
}

int16_t ReplyToMessageWithQuote(void* targetView, CQVConnObject* conn, int16_t objectID, int16_t subID, int16_t mode,
                                CDocParcel** quotation, ConstStringPtr name) {
    auto* request = new (std::nothrow) CQuotedSendReply(conn);
    if (!request) return kErrReplyNoMemory;
    CDocParcel* quote = nullptr;
    if (quotation) {
        // From here on the request owns the quotation and the caller's pointer is null, even if
        // sending fails. On the early return for lack of memory the caller still has it.
        quote = *quotation;
        *quotation = nullptr;
    }
    request->IQuotedSendReply(targetView, quote, name);
    tReqData record{};
    HostPut16(record.bytes, objectID);
    HostPut16(record.bytes + 2, subID);
    HostPut16(record.bytes + 4, mode);
    // A request that cannot go out is failed, reported and deleted by the
    // connection's queue.
    request->SetDispose();
    const int error = request->SendRequest(kReqReply, &record, 0, 0);
    if (error == 0) request->ClearDispose();
    // A failed send also gives 0, since the queue reports it; the only error returned is the one
    // for lack of memory.
    return 0;
}

int16_t ReplyToMessage(void* targetView, CQVConnObject* conn, int16_t objectID, int16_t subID, int16_t mode,
                       ConstStringPtr name) {
    return ReplyToMessageWithQuote(targetView, conn, objectID, subID, mode, nullptr, name);
}

}  // namespace folders
