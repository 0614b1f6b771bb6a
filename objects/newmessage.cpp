/*
 * Creates a message on the server and fills it once both its data and its form are there. Each
 * constructor sends the creation request and keeps the send error for GetCreateError; the reply
 * goes on to AutoCreateHandleReply. HandleObjData waits for the end of the data and then has
 * AllDataIn run, at once or, while a form is still being fetched, later through FormArrived.
 * AllDataIn fills from one source only: the records if there are some, else the mailto text or the
 * listed content.
 */
#include "objects/newmessage.h"

#include "client/hostorder.h"
#include "foundation/debug_out.h"
#include "framework/forms/form.h"
#include "objects/envelope.h"

namespace {

constexpr int kMessageType = 4;

}  // namespace

CNewMessage::CNewMessage(CQVConnObject* conn, const std::string& mailto, const tMailToOrigin& origin)
    : CMessage(conn), CFormEnvelopeTarget(this), fMailTo(mailto), fOrigin(origin) {
    fCreateError = SendObjCreate(kMessageType, 0, 0, nullptr, 0, nullptr, nullptr, 0, -1);
}

CNewMessage::CNewMessage(CQVConnObject* conn, const tNewMessage& content, const tMailToOrigin& origin)
    : CMessage(conn), CFormEnvelopeTarget(this), fContent(content), fFromContent(true), fOrigin(origin) {
    fCreateError = SendObjCreate(kMessageType, 0, 0, nullptr, 0, nullptr, nullptr, 0, -1);
}

CNewMessage::CNewMessage(CQVConnObject* conn, std::unique_ptr<CRecordStream> records)
    : CMessage(conn), CFormEnvelopeTarget(this), fRecords(std::move(records)) {
    fCreateError = SendCreateFromRecords(fRecords.get(), this);
}

void CNewMessage::HandleReply(int code, tReplyData* reply) {
    AutoCreateHandleReply(code, reply, GetCQVConnObj(), this, this);
}

void CNewMessage::HandleObjData(tReplyData* reply) {
    CMessage::HandleObjData(reply);
    // The word at byte 2 tells what the packet carries. fFilled is set before the filling starts,
    // so a second end-of-data does not fill the message twice.
    if (HostGet16(reply->bytes + 2) == kODEndOfData && !fFilled) {
        fFilled = true;
        // Names, subject and body put into the placeholder would go with it.
        if (IsRetrievingForm())
            fFillWaiting = true;
        else
            AllDataIn();
    }
}

void CNewMessage::FormArrived() {
    if (!fFillWaiting) return;
    fFillWaiting = false;
    AllDataIn();
}

void CNewMessage::AllDataIn() {
    if (fRecords) {
        PutRecordsIntoMessage(fRecords.get(), this, this);
        return;
    }
    if (!fFromContent) {
        if (!fMailTo.empty()) HandleMailTo(fMailTo.c_str(), this, this, fOrigin);
        return;
    }
    const tNewMessage& c = fContent;
    for (const std::string& name : c.to) Validate1Name(kEnvTo, name);
    for (const std::string& name : c.cc) Validate1Name(kEnvCc, name);
    if (!c.bcc.empty()) ShowBcc();
    for (const std::string& name : c.bcc) Validate1Name(kEnvBcc, name);
    if (!c.subject.empty()) SetFieldText(kEnvSubject, 0, c.subject);
    if (!c.body.empty()) PasteStyledText(c.body);
    for (const std::string& path : c.attachments) {
        // Both conditions must hold: a path inside the spool folder is still refused when the
        // origin is not the mail shim. A refusal skips this file only; the message is still sent
        // if that was asked.
        if (!fOrigin.fromMailShim || !IsFileInFolder(path, fOrigin.spoolFolder)) {
            TQprintf("Attachment refused: not a file of the mail program's spool folder\n");
            continue;
        }
        AttachByPath(path);
    }
    if (!c.send) return;
    // With uploads still running only the flag is left behind and nothing is sent from here.
    if (GetUploads() > 0) {
        fSendAfterUploads = true;
        return;
    }
    FlushToServerEar(0);
    SendItem(false);
}

void CNewMessage::PasteStyledText(const std::string& text) {
    CDocEditPane* pane = GetBody() ? GetBody()->GetPane() : nullptr;
    if (!pane || text.empty()) return;
    pane->InsertContent(text.data(), static_cast<int32_t>(text.size()), nullptr, 1, 0, 1);
    MarkChanged();
}

void CNewMessage::BecomeFocus() {
    if (CDocEditPane* pane = GetBody() ? GetBody()->GetPane() : nullptr) pane->BecomeFocus();
}

CQVServObject* MakeMailToMessage(CQVConnObject* conn, const char* mailto, const tMailToOrigin& origin) {
    return new CNewMessage(conn, mailto ? std::string(mailto) : std::string(), origin);
}
