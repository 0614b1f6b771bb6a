// Where an attachment upload started from a message body reports: the body's
// status line and the message window's fill bar show its progress, and an
// upload that stops part-way takes its picture out of the body again. The
// body's picture makes the site; the transfer holds it while it runs.
#pragma once

#include <string>

class CAttachUploadSite;

// The transfer as its site sees it.
class CAttachUploadLink {
public:
    // The site is going: the transfer stops reporting to it.
    virtual void SiteGone() = 0;
    // Stops the upload (the site's picture left the body).
    virtual void StopUpload() = 0;

protected:
    ~CAttachUploadLink() = default;
};

class CAttachUploadSite {
public:
    virtual ~CAttachUploadSite() {
        if (fLink) fLink->SiteGone();
    }
    // The body is still shown and still holds the picture.
    virtual bool BodyHoldsImage() = 0;
    // Turns the message window's fill bar on or off; false when the window is
    // gone (the upload then runs without one).
    virtual bool SetFillEnable(bool on) = 0;
    // The fill bar at `percent` of 100.
    virtual void SetFillPercent(int percent) = 0;
    // The body's status line; empty clears it.
    virtual void SetStatusLine(const std::string& text) = 0;
    // The upload stopped after it had started: the half-sent attachment is
    // deleted on the server and the picture leaves the body. The site may be
    // gone when this returns.
    virtual void UploadStopped() = 0;

    // The transfer the site reports to (none once it ended).
    CAttachUploadLink* Link() const { return fLink; }
    void SetLink(CAttachUploadLink* link) { fLink = link; }

private:
    CAttachUploadLink* fLink = nullptr;
};
