// A message window: the envelope above, the body below, a split bar between.
// The message passes the body's object data on to the body and flushes the
// body before the form.
#pragma once

#include <memory>
#include <string>

#include "objects/body.h"
#include "objects/formdoc.h"

class CDocParcel;
class CSplitBar;

class CMessage : public CFormDoc {
public:
    explicit CMessage(CQVConnObject* conn);
    ~CMessage() override;

    void HandleObjData(tReplyData* reply) override;
    int LoadLayout(uint32_t kind, int16_t formId, bool keepWindow) override;
    int32_t CalculateSplit() override;
    void ReleaseViewPointers() override;
    void ReleaseDirectedView() override;
    void FlushToServerEar(int reason) override;
    // A new message of this kind gets the user's signature (messages, and
    // forms other than the two that never take one).
    bool TakesSignature() const;
    long DoCommand(long command) override;
    void UpdateMenus() override;
    // The options of a message being written (priority 300-302, sensitivity
    // 308-311, receipts and switches 316-322), enabled and checked as the
    // status record has them, where the server offers them.
    void OfferOptions();
    // The voice pane goes between the envelope and the body.
    int AddVoicePane() override;

    // Send (152) and Send and Close (369): the focused name is completed
    // first; with uploads running the user is asked whether the send waits
    // for them. False when nothing was sent or scheduled.
    bool Send(bool close);
    // Asks for the path of a file and uploads it as an attachment.
    void AskAndAttach();

    CBody* GetBody() const { return fBody; }

    // The box of that id in the window's toolbar, or in its status bar; null
    // without a window or such a box.
    CBox* GetTBControl(long id) const;
    CBox* GetSBControl(long id) const;
    // The view-scale box (command 1024) zooms the body to its value in
    // percent (100 when it has none) and gives the body the focus; other
    // boxes are the form document's.
    bool ValidateTBControl(CBox* box) override;

    // Takes over the text quoted into this new reply (the caller's pointer
    // is cleared) and the name of its author; the quotation goes into the
    // body once all data are in.
    void HeresAQuote(CDocParcel** quotation, ConstStringPtr author);
    bool HasQuotation() const { return fQuotation != nullptr; }
    // Asks the server for a reply in the mode, quoting the body's selection,
    // or with `quote` and no selection the whole body.
    void DoReply(int16_t mode, bool quote);

private:
    // The author line, the quotation and an empty line at the start of the
    // body; the quotation is gone afterwards.
    void InsertQuotation();

    // A child view of the window, which deletes it.
    CBody* fBody = nullptr;
    std::unique_ptr<CDocParcel> fQuotation;
    std::string fQuotedAuthor;
    CSplitBar* fSplitBar = nullptr;
};

// Hands a quotation to a freshly opened message: true when the object is a
// message window, which then owns the parcel.
bool GiveMessageAQuote(CQVServObject* object, CDocParcel* quotation, ConstStringPtr author);
