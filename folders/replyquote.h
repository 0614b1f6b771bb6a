// Replying to a message is a short conversation with the server: the client
// asks it to make the reply (request 25); the server answers, then sends the
// new message as a list row marked for automatic opening (reply 8); the
// client opens that message (request 7) and hands it the quotation, the
// selected text of the message replied to and its header line.
#pragma once

#include <cstdint>

#include "client/openrequest.h"
#include "foundation/tqtypes.h"

class CDocParcel;
class CQVConnObject;
class CQVServObject;

namespace folders {

inline constexpr int kErrReplyNoMemory = 4022;

// Reply modes of request 25.
enum : int16_t { kReplyDefault = 0, kReplyAll = 1, kReplySender = 2, kReplyConferences = 3, kReplyFirstAuthor = 5 };

// The message windows take a quotation handed to a freshly opened message:
// the receiver takes the parcel over and answers true; without a receiver
// (or when it answers false) the quotation is disposed of.
struct tQuoteHooks {
    bool (*heresAQuote)(CQVServObject* message, CDocParcel* quotation, ConstStringPtr header) = nullptr;
};
tQuoteHooks& QuoteHooks();

class CQuotedSendReply : public CQVOpenSendReply {
public:
    explicit CQuotedSendReply(CQVConnObject* conn);
    ~CQuotedSendReply() override;

    // Keeps the request after its replies and takes over the quotation.
    int16_t IQuotedSendReply(void* targetView, CDocParcel* quotation, ConstStringPtr header);
    void HandleReply(int code, tReplyData* reply) override;

    bool HasQuotation() const { return fQuotation != nullptr; }

private:
    // Reply 8: the new message's row; false when it is no auto-open row.
    bool TakeNewRow(tReplyData* reply);
    void GiveUp(const char* why, int code);

    CDocParcel* fQuotation = nullptr;
    unsigned char fHeader[256] = {0};
    bool fOpening = false;
};

// Sends request 25 for the message (object id, sub id) in the reply mode and
// opens the reply that the server makes into the target view, handing it the
// quotation (taken over, the caller's pointer cleared, once the request
// exists). 0 when the request went out, 4022 when it could not be made.
int16_t ReplyToMessageWithQuote(void* targetView, CQVConnObject* conn, int16_t objectID, int16_t subID, int16_t mode,
                                CDocParcel** quotation, ConstStringPtr name);
int16_t ReplyToMessage(void* targetView, CQVConnObject* conn, int16_t objectID, int16_t subID, int16_t mode,
                       ConstStringPtr name);

}  // namespace folders
