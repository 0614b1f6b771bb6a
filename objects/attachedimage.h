// The picture of a message body: a document image whose data are an
// attachment of the message. It finds its attachment by name, shows the
// attachment's own icon while it has no picture, and, when it cannot show
// the data itself, has the message fetch the attachment to be viewed or
// saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/docimage.h"

class CBody;
class CBodyImageUploadSite;

class CDocAttachedImage : public CDocImage {
public:
    explicit CDocAttachedImage(CBody* body);
    ~CDocAttachedImage() override;

    // The stored length when there is one, else the size of the embedded
    // attachment of the image's name; -1 (as unsigned) for none.
    uint32_t GetAttachedImageLen() const override;
    // The index of the embedded attachment of the image's name, or -1.
    int32_t GetAttachIndex() const override;
    // The image's own icon, or, when it is not downloading, the icon of its
    // attachment's row where that has one.
    int32_t GetIconID() const override;
    // A picture that can be shown is shown; otherwise the attachment is
    // fetched to be viewed.
    int View() override;
    // Data at hand are offered for saving; otherwise the attachment is
    // downloaded into the download folder.
    int Save(CFile* file, int launch) override;
    // A picture put into an editable body goes to the server as an
    // attachment of the message under the image's name, its bytes straight
    // from memory; the body's status line and the window's fill bar follow
    // the upload. 0, -1 when there is nothing to upload (no message, no
    // name, no data), or the upload's error.
    int AttachImage() override;
    // The picture left the text: its upload, if one runs, stops.
    void AbortAttachImage() override;
    // Whether the picture's upload is under way.
    bool IsUploading() const;

private:
    CBody* fBody;
    std::unique_ptr<CBodyImageUploadSite> fUploadSite;
};
