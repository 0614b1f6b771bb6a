// A message window: the envelope above, the body below, a split bar between.
// The message passes the body's object data on to the body and flushes the
// body before the form.
#pragma once

#include <memory>

#include "objects/body.h"
#include "objects/formdoc.h"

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
    long DoCommand(long command) override;
    void UpdateMenus() override;
    // The voice pane goes between the envelope and the body.
    int AddVoicePane() override;

    // Send (152) and Send and Close (369): the focused name is completed
    // first; with uploads running the user is asked whether the send waits
    // for them. False when nothing was sent or scheduled.
    bool Send(bool close);
    // Asks for the path of a file and uploads it as an attachment.
    void AskAndAttach();

    CBody* GetBody() const { return fBody.get(); }

private:
    std::unique_ptr<CBody> fBody;
    CSplitBar* fSplitBar = nullptr;
};
