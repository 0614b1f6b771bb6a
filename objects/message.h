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

    CBody* GetBody() const { return fBody.get(); }

private:
    std::unique_ptr<CBody> fBody;
    CSplitBar* fSplitBar = nullptr;
};
