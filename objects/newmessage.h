// A message written on this client: the object is created on the server
// (request 13), opened at once in a message window, and filled once its data
// are in: from a "mailto:" text, or from a list of recipients, a subject, a
// body text and files to attach. Recipients are looked up in the server's
// directory one by one; files are attached only from the folder the origin
// allows (the mail program's spool folder).
//
// From code:
//
//   tNewMessage m;
//   m.to = {"Ann Lee"};
//   m.subject = "Figures";
//   m.body = "The figures for May.";
//   m.attachments = {spool / "may.xls"};
//   m.send = true;
//   new CNewMessage(conn, m, tMailToOrigin{true, spool});
//
// The object belongs to its connection from then on (as every object does);
// with `send` it is sent once filled and, with attachments, once their uploads
// have ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/autocreate.h"
#include "client/mailto.h"
#include "client/recordstream.h"
#include "objects/formenvelopetarget.h"
#include "objects/message.h"

struct tNewMessage {
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;
    bool send = false;
};

class CNewMessage : public CMessage,
                    public CAutoCreateHelper,
                    public CFormEnvelopeTarget,
                    public CMailBodyTarget {
public:
    // A message filled from the text after "mailto:" (may be empty).
    CNewMessage(CQVConnObject* conn, const std::string& mailto, const tMailToOrigin& origin = {});
    CNewMessage(CQVConnObject* conn, const tNewMessage& content, const tMailToOrigin& origin);
    // An object of the type, form and name the stream's first record gives,
    // filled from its further records (an imported file).
    CNewMessage(CQVConnObject* conn, std::unique_ptr<CRecordStream> records);

    int GetCreateError() const { return fCreateError; }

    // ---- The creation conversation ----
    void HandleReply(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    void AllDataIn() override;
    void FormArrived() override;

    // ---- The body being filled (the envelope is the form's) ----
    void PasteStyledText(const std::string& text) override;
    void BecomeFocus() override;

private:
    std::string fMailTo;
    tNewMessage fContent;
    bool fFromContent = false;
    tMailToOrigin fOrigin;
    std::unique_ptr<CRecordStream> fRecords;
    bool fFilled = false;
    // The data were all in while the form was still being fetched: what the
    // message is made with waits for the real form.
    bool fFillWaiting = false;
    int fCreateError = 0;
};

// The maker the client core uses for its New Message commands and mail texts.
CQVServObject* MakeMailToMessage(CQVConnObject* conn, const char* mailto, const tMailToOrigin& origin);
