// A message window: the envelope above, the body below, a split bar between.
// The message passes the body's object data on to the body and flushes the
// body before the form.
#pragma once

#include <memory>
#include <string>

#include "objects/body.h"
#include "objects/formdoc.h"

class CDocEditPane;
class CDocParcel;
class CEnvelope;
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
    // The window was taken over by the message reopened into it (Revert):
    // this message, now without a window, goes at the next idle time.
    void DoSafeDelete() override;
    // A dirty body marks the message changed; a message being written whose
    // text was not sent asks whether to keep it (Cancel keeps the window).
    int CanClose() override;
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

    // Unsend (155): the sent message comes back to be written again, its
    // name lines open. False when it may not be unsent.
    bool Unsend();
    // Shows the Internet header in a pane between the envelope and the body,
    // or takes that pane away; the choice carries over to messages opened
    // later.
    void DoShowInternetHeader();
    bool IsInternetHeaderShown() const { return fHeaderPane != nullptr; }
    CDocEditPane* GetInternetHeaderPane() const { return fHeaderPane; }
    bool IsBccShown() const { return fBccShown; }
    // The commands on the message as an item and on what the window shows,
    // enabled as the table says; the reply commands where the server has
    // them.
    void OfferMessageCommands();

private:
    struct tItemCommand {
        long command;
        bool (CMessage::*offered)() const;
        void (CMessage::*run)(long command);
    };
    static const tItemCommand* ItemCommands(size_t* count);
    // Runs a command of the table (when it is offered): true when the
    // command is one of them.
    bool DoItemCommand(long command);
    void UpdateItemMenus();
    bool IsOutgoing() const;
    bool IsSent() const;
    bool IsMessageKind() const;
    bool MayRevert() const;
    bool MayFollowThread() const;
    bool MayForward() const;
    bool MayUnsend() const;
    bool MayToggleBcc() const;
    bool MayApprove() const;
    bool MayShowInternetHeader() const;
    bool MaySave() const;
    void Revert(long command);
    void FollowThread(long command);
    void Forward(long command);
    void UnsendCommand(long command);
    void ToggleBcc(long command);
    void Approve(long command);
    void ToggleInternetHeader(long command);
    // Save (6): the text, its styles and the field being edited go to the
    // server now; the message counts as unchanged from here.
    void SaveNow(long command);
    // What follows the end of the data: links styled, the jump to where the
    // item says, the character set of a new message (`filled`: the bytes of
    // body that came), the header pane.
    void AllDataArrived(int32_t filled);

    // The body's progress on the window's gauge: what came of the whole.
    void ShowBodyFill();

    // The author line, the quotation and an empty line at the start of the
    // body; the quotation is gone afterwards.
    void InsertQuotation();

    // A child view of the window, which deletes it.
    CBody* fBody = nullptr;
    std::unique_ptr<CDocParcel> fQuotation;
    std::string fQuotedAuthor;
    CSplitBar* fSplitBar = nullptr;
    // The Internet header pane and the bar above it, children of the window.
    CDocEditPane* fHeaderPane = nullptr;
    CSplitBar* fHeaderBar = nullptr;
    bool fBccShown = false;
    // The message was written in this window (it is outgoing).
    bool fWrittenHere = false;
    // The user answered whether to keep the unsent text of this close.
    bool fAsked = false;
    // Reverted: the saved version is being opened into this window, which
    // it takes over; this message then goes.
    bool fHandingOverWindow = false;
    // Whether messages show their Internet header.
    static bool sShowInternetHeader;
};

// Shows the label and the name field and gives the field an empty line when
// it has none.
void ShowNameField(CEnvelope* envelope, int16_t field, int16_t label);
// Removes the LF bytes in place; the new length.
int32_t StripLineFeeds(char* bytes, int32_t length);

// Hands a quotation to a freshly opened message: true when the object is a
// message window, which then owns the parcel.
bool GiveMessageAQuote(CQVServObject* object, CDocParcel* quotation, ConstStringPtr author);
