// Uploads of a message body's attachments: a picture's bytes go to the
// server as an attachment of the message, from a file or straight from
// memory. They show no progress window of their own: the body's status line
// and the message window's fill bar follow them, and an upload that stops
// part-way deletes the half-sent attachment on the server and takes the
// picture out of the body again.
#pragma once

#include <cstdint>

#include "client/attachuploadsite.h"
#include "foundation/handles.h"
#include "transfer/filexfr.h"

class CQVAttachmentFileXfr : public CFileXfr, public CAttachUploadLink {
public:
    // `site` reports to the body (may be null); it is linked to this
    // transfer until either of them goes.
    CQVAttachmentFileXfr(CQVConnObject* conn, int16_t uploadTarget, CAttachUploadSite* site);
    ~CQVAttachmentFileXfr() override;

    int CreateProgressWindow() override;
    void UpdateProgressWindow(bool force) override;
    void CloseProgressWindow() override;
    void AbortXfr() override;

    void SiteGone() override { fSite = nullptr; }
    void StopUpload() override { AbortXfr(); }

protected:
    // The site, when its body still holds the picture.
    CAttachUploadSite* UsableSite() const;

    CAttachUploadSite* fSite;
};

class CQVMemFileXfr : public CQVAttachmentFileXfr {
public:
    using CQVAttachmentFileXfr::CQVAttachmentFileXfr;
    ~CQVMemFileXfr() override;

    // Uploads the bytes of `*data` as a file named `name` (local character
    // set) into object `containerID`: request 27 with the memory option when
    // `memoryOption` is set. The transfer takes the handle over (*data
    // becomes 0). 1209 without a connection, a name or data (nothing is sent
    // and the handle stays the caller's), else 0 or the send's error.
    int UploadMemoryAsAFile(int16_t containerID, const char* name, TQHandle* data, int memoryOption,
                            TQOSType fileType, TQOSType creator);
    void DriveUpload() override;
    // Bytes of the handle not yet moved into the staging buffer.
    uint32_t Remaining() const { return fRemaining; }

protected:
    int ReadStaging(LONG* got, bool* last) override;
    int SeekSource(uint32_t offset) override;

private:
    TQHandle fData = 0;
    uint32_t fRemaining = 0;
};

// Starts a memory upload for the transfer hooks: 0, or an error (reported
// where the transfer reports; nothing is left).
int UploadAttachmentFromMemory(CQVConnObject* conn, int16_t objectID, const std::string& name, TQHandle* data,
                               CAttachUploadSite* site);
