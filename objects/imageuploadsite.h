// What a picture's upload from a message body reports to: the body's status
// line, the message window's fill bar, and, when the upload stops part-way,
// the message (its half-sent attachment is deleted on the server) and the
// body (the picture leaves it).
#pragma once

#include "client/attachuploadsite.h"

class CBody;
class CDocImage;
class CQVEnclosingWind;

class CBodyImageUploadSite : public CAttachUploadSite {
public:
    CBodyImageUploadSite(CBody* body, CDocImage* image) : fBody(body), fImage(image) {}

    bool BodyHoldsImage() override;
    bool SetFillEnable(bool on) override;
    void SetFillPercent(int percent) override;
    void SetStatusLine(const std::string& text) override;
    void UploadStopped() override;

private:
    CQVEnclosingWind* MessageWindow() const;

    CBody* fBody;
    CDocImage* fImage;
};
